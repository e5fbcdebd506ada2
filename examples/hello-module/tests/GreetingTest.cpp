#include "examples/hello-module/Greeting.h"
#include "examples/hello-module/GreetingErrors.h"

#include <gtest/gtest.h>

namespace {

TEST(GreetingTest, GreetsATrimmedName) {
  const Expected<QString> text = hello::greeting(QStringLiteral("  Ada "));
  ASSERT_TRUE(text.hasValue());
  EXPECT_EQ(*text, QStringLiteral("Hello, Ada!"));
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
    const Expected<QString> text = hello::greeting(c.name);
    ASSERT_FALSE(text.hasValue()) << c.name.toStdString();
    EXPECT_EQ(text.error().domain(), QLatin1String(kGreetingErrorDomain));
    EXPECT_EQ(text.error().code(), c.code);
  }
  EXPECT_TRUE(hello::greeting(QString(hello::kMaximumNameLength, QLatin1Char('a'))).hasValue());
}

}  // namespace
