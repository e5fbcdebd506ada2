#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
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

TEST(Bundle, HelperProgramsInstalledInLibexecElseBesideThePrograms) {
  const QString prefix = QDir::tempPath() + QStringLiteral("/prefix");
  const QString bin = prefix + QStringLiteral("/bin");
  QDir().mkpath(bin);
  // A build folder: the helpers lie beside the programs.
  EXPECT_EQ(Bundle::helperProgramPath(bin, QStringLiteral("crashreporter")), bin + QStringLiteral("/crashreporter"));
  // Installed: libexec/dodoze-ostrel, when the program is there and may be run.
  const QString installed = prefix + QStringLiteral("/libexec/dodoze-ostrel/crashreporter");
  ostrel::test::writeFile(installed, "#!/bin/sh\n");
  EXPECT_EQ(Bundle::helperProgramPath(bin, QStringLiteral("crashreporter")), bin + QStringLiteral("/crashreporter"));
  QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(Bundle::helperProgramPath(bin, QStringLiteral("crashreporter")), installed);
  EXPECT_EQ(Bundle::helperProgramPath(bin, QStringLiteral("upmender")), bin + QStringLiteral("/upmender"));
}
