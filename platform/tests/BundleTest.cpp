#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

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

// A table read ahead on another thread is the one later lookups take: the file is not read again.
TEST(Bundle, ATableReadAheadOnAnotherThreadServesTheLaterLookups) {
  const QString resources = QDir::tempPath() + QStringLiteral("/ahead");
  const QString menu = resources + QStringLiteral("/en.lproj/Menu.strings");
  const QString plain = resources + QStringLiteral("/en.lproj/Localizable.strings");
  ostrel::test::writeFile(menu, "\"quit\" = \"Quit\";");
  ostrel::test::writeFile(plain, "\"hello\" = \"Hello\";");
  Bundle bundle(QDir::tempPath(), QStringLiteral("test.ahead"), QStringLiteral("1.0"), QStringLiteral("100"));
  bundle.setResourcePath(resources);
  std::thread reader([&] {
    bundle.readTable(QStringLiteral("Menu"));
    bundle.readTable(QString());
  });
  // Meanwhile a lookup of the same table waits for the read or reads it itself.
  EXPECT_EQ(bundle.localizedString(QStringLiteral("quit"), {}, QStringLiteral("Menu")), QStringLiteral("Quit"));
  reader.join();
  ostrel::test::writeFile(menu, "\"quit\" = \"Changed\";");
  ostrel::test::writeFile(plain, "\"hello\" = \"Changed\";");
  EXPECT_EQ(bundle.localizedString(QStringLiteral("quit"), {}, QStringLiteral("Menu")), QStringLiteral("Quit"));
  EXPECT_EQ(bundle.localizedString(QStringLiteral("hello")), QStringLiteral("Hello"));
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

// A program copied away from its shared data still finds its texts: the data folder beside it
// first, then the user's and the system's data folders, then the installed and the build tree's.
TEST(Bundle, FindsItsSharedDataWhereverTheProgramRuns) {
  const QString copied = QDir::tempPath() + QStringLiteral("/copied/bin");
  QDir().mkpath(copied);
  const QString data = QDir::tempPath() + QStringLiteral("/data");
  const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
  const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_HOME", QFile::encodeName(data));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(QDir::tempPath() + QStringLiteral("/nothing-here")));
  Bundle bundle(copied, QStringLiteral("test.bundle"), QStringLiteral("1.0"), QStringLiteral("100"));
  // Nothing beside it, nothing in the data folders: the build tree's.
  EXPECT_EQ(bundle.resourcePath(), ostrel::test::binaryDir() + QStringLiteral("/share/dodoze-ostrel"));
  EXPECT_TRUE(QFileInfo::exists(bundle.resourcePath() + QStringLiteral("/en.lproj/DodozeOstrel.strings")));
  // Installed into the user's data folder.
  ostrel::test::writeFile(data + QStringLiteral("/dodoze-ostrel/en.lproj/DodozeOstrel.strings"), "");
  EXPECT_EQ(bundle.resourcePath(), data + QStringLiteral("/dodoze-ostrel"));
  // Beside the program wins.
  const QString beside = QDir::tempPath() + QStringLiteral("/copied/share/dodoze-ostrel");
  ostrel::test::writeFile(beside + QStringLiteral("/en.lproj/DodozeOstrel.strings"), "");
  EXPECT_EQ(bundle.resourcePath(), beside);
  qputenv("XDG_DATA_HOME", oldHome);
  if (oldDirs.isEmpty()) qunsetenv("XDG_DATA_DIRS");
  else qputenv("XDG_DATA_DIRS", oldDirs);
}
