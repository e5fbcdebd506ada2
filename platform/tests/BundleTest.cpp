#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(Bundle, ParsesStringsTables) {
  const auto table =
      Bundle::parseStrings(QStringLiteral("/* comment */\n\"a\" = \"A\";\n// line comment\n\"quote\" = \"say "
                                          "\\\"hi\\\"\\n\";\nbroken line\n\"b\"=\"B\";\n\"c\" = ;\n\"d\" = \"D\";"));
  EXPECT_EQ(table.value(QStringLiteral("a")), QStringLiteral("A"));
  EXPECT_EQ(table.value(QStringLiteral("quote")), QStringLiteral("say \"hi\"\n"));
  EXPECT_EQ(table.value(QStringLiteral("b")), QStringLiteral("B"));
  EXPECT_FALSE(table.contains(QStringLiteral("c")));
  EXPECT_EQ(table.value(QStringLiteral("d")), QStringLiteral("D"));
}

TEST(Bundle, LooksUpTextsAndFallsBackToTheKey) {
  const QString resources = QDir::tempPath() + QStringLiteral("/res");
  ostrel::test::writeFile(resources + QStringLiteral("/en.lproj/Localizable.strings"), "\"hello\" = \"Hello\";");
  Bundle bundle(QDir::tempPath(), QStringLiteral("test.bundle"), QStringLiteral("1.0"), QStringLiteral("100"));
  bundle.setResourcePath(resources);
  EXPECT_EQ(bundle.localizedString(QStringLiteral("hello")), QStringLiteral("Hello"));
  EXPECT_EQ(bundle.localizedString(QStringLiteral("missing")), QStringLiteral("missing"));
  EXPECT_EQ(bundle.localizedString(QStringLiteral("missing"), QStringLiteral("fallback")), QStringLiteral("fallback"));
}
