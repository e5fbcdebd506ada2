#include "core/util/NonVol.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
QString dataHome() { return qEnvironmentVariable("XDG_DATA_HOME"); }
}  // namespace

TEST(NonVol, LayoutUnderTheApplicationSupportFolder) {
  const QString product = dataHome() + QStringLiteral("/Dodoze/Ostrel");
  EXPECT_EQ(NonVol::legacyAppSupportPath(), dataHome() + QStringLiteral("/Dodoze"));
  EXPECT_EQ(NonVol::appSupportPath(), product);
  EXPECT_EQ(NonVol::kinexaUploadsPath(), dataHome() + QStringLiteral("/Dodoze/DodozeKinexa"));
  EXPECT_EQ(NonVol::kessetAppDevicePath(), dataHome() + QStringLiteral("/Dodoze/Devices"));
  EXPECT_EQ(NonVol::overridesPath(), product + QStringLiteral("/overrides.plist"));
  EXPECT_EQ(NonVol::deviceCachePath(3000000000u), product + QStringLiteral("/RegisteredDevices/3000000000"));
  EXPECT_EQ(NonVol::deviceBackupPath(7), product + QStringLiteral("/RegisteredDevices/7/Backups"));
  EXPECT_FALSE(QFileInfo::exists(NonVol::deviceBackupPath(7)));  // asking creates nothing
  for (const QString& made : {NonVol::deviceCachePath(), NonVol::appUpdatePath(), NonVol::analyticCachePath()}) {
    EXPECT_TRUE(QFileInfo(made).isDir()) << made.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(NonVol::mapCachePath()));
}

TEST(NonVol, AFileInPlaceOfAFolderIsReplaced) {
  // The layout is made once per process, at its first use: the case runs in a fresh process of
  // this program (with a home of its own), whatever ran before it here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const QString registered = dataHome() + QStringLiteral("/Dodoze/Ostrel/RegisteredDevices");
        ostrel::test::writeFile(registered, "not a folder");
        ostrel::test::writeFile(dataHome() + QStringLiteral("/Dodoze/Ostrel/AppUpdates/keep.dmg"), "kept");
        EXPECT_EQ(NonVol::deviceCachePath(), registered);
        EXPECT_TRUE(QFileInfo(registered).isDir());
        EXPECT_EQ(ostrel::test::readFile(NonVol::appUpdatePath() + QStringLiteral("/keep.dmg")), "kept");
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
