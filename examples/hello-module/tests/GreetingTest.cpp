#include "examples/hello-module/Greeting.h"
#include "examples/hello-module/GreetingErrors.h"

#include <gtest/gtest.h>

namespace {

TEST(GreetingTest, GreetsATrimmedName) {
  Error error;
  EXPECT_EQ(hello::greeting(QStringLiteral("  Ada "), &error), QStringLiteral("Hello, Ada!"));
  EXPECT_TRUE(error.domain().isEmpty());
}

TEST(GreetingTest, RefusesNamesItCannotCarry) {
  struct Case {
    QString name;
    GreetingErrorCode code;
  };
  const Case cases[] = {
      {QString(), kGreetingEmptyNameError},
      {QStringLiteral(" \t "), kGreetingEmptyNameError},
      {QString(hello::kMaximumNameLength + 1, QLatin1Char('a')), kGreetingNameTooLongError},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_TRUE(hello::greeting(c.name, &error).isEmpty()) << c.name.toStdString();
    EXPECT_FALSE(hello::checkName(c.name));
    EXPECT_EQ(error.domain(), QLatin1String(kGreetingErrorDomain));
    EXPECT_EQ(error.code(), c.code);
  }
  EXPECT_FALSE(hello::greeting(QString(hello::kMaximumNameLength, QLatin1Char('a'))).isEmpty());
}

}  // namespace
