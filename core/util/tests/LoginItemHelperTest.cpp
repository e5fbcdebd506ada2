#include "core/util/LoginItemHelper.h"
#include "core/util/OstrelConstants.h"
#include "platform/Autostart.h"
#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Pretends to be a program installed in `folder`.
void runAs(const QString& identifier, const QString& folder) {
  platform::Bundle::setMain(identifier, QStringLiteral("1.0"), QStringLiteral("1"), folder);
}
// The cases of a program share its home: each starts without a login item an earlier one left.
void startWithoutLoginItem() { QFile::remove(platform::Autostart::entryPath(LoginItemHelper::loginItemId())); }
void makeProgram(const QString& path) {
  ostrel::test::writeFile(path, "#!/bin/sh\n");
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
}  // namespace

TEST(LoginItemHelper, RegistersTheInstalledServiceOnce) {
  startWithoutLoginItem();
  const QString bin = QDir::tempPath() + QStringLiteral("/install/bin");
  makeProgram(bin + QStringLiteral("/dodoze-ostrel"));
  makeProgram(bin + QStringLiteral("/dodoze-ostrel-service"));
  runAs(kVastelApplicationClientBundleId, bin);
  EXPECT_EQ(LoginItemHelper::serviceURL(), bin + QStringLiteral("/dodoze-ostrel-service"));
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());

  LoginItemHelper::setStartAtLogin(false);  // nothing to remove: nothing changes
  EXPECT_FALSE(QFile::exists(platform::Autostart::entryPath(LoginItemHelper::loginItemId())));
  LoginItemHelper::setStartAtLogin(true);
  LoginItemHelper::setStartAtLogin(true);
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  EXPECT_EQ(QDir(QFileInfo(platform::Autostart::entryPath(LoginItemHelper::loginItemId())).absolutePath())
                .entryList(QDir::Files)
                .size(),
            1);

  // The installed service sees the same entry.
  runAs(kVastelApplicationServiceBundleId, bin);
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  LoginItemHelper::setStartAtLogin(false);
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
}

TEST(LoginItemHelper, TrailingSlashInTheEntryStillMatches) {
  startWithoutLoginItem();
  const QString bin = QDir::tempPath() + QStringLiteral("/install/bin");
  makeProgram(bin + QStringLiteral("/dodoze-ostrel"));
  runAs(kVastelApplicationClientBundleId, bin);
  platform::Autostart::write(LoginItemHelper::loginItemId(), QStringLiteral("x"),
                             bin + QStringLiteral("/dodoze-ostrel-service/"));
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
}

TEST(LoginItemHelper, ServiceOutsideTheInstallGetsNoLoginItem) {
  startWithoutLoginItem();
  const QString loose = QDir::tempPath() + QStringLiteral("/loose");
  makeProgram(loose + QStringLiteral("/dodoze-ostrel-service"));
  runAs(kVastelApplicationServiceBundleId, loose);
  EXPECT_FALSE(LoginItemHelper::serviceURL());
  LoginItemHelper::setStartAtLogin(true);
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
  EXPECT_FALSE(QFile::exists(platform::Autostart::entryPath(LoginItemHelper::loginItemId())));

  runAs(QStringLiteral("com.example.other"), loose);
  EXPECT_FALSE(LoginItemHelper::serviceURL());
}

TEST(LoginItemHelper, ProgramsInABuildFolderGetNoLoginItem) {
  startWithoutLoginItem();
  const QString build = QDir::tempPath() + QStringLiteral("/build");
  const QString bin = build + QStringLiteral("/bin");
  makeProgram(bin + QStringLiteral("/dodoze-ostrel"));
  makeProgram(bin + QStringLiteral("/dodoze-ostrel-service"));
  ostrel::test::writeFile(build + QStringLiteral("/CMakeCache.txt"), "# the build's cache\n");
  for (const QString& program : {kVastelApplicationClientBundleId, kVastelApplicationServiceBundleId}) {
    runAs(program, bin);
    LoginItemHelper::setStartAtLogin(true);
    EXPECT_FALSE(QFile::exists(platform::Autostart::entryPath(LoginItemHelper::loginItemId())))
        << program.toStdString();
    EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
  }
  // An entry the user wrote for it by hand still counts, and can be removed.
  platform::Autostart::write(LoginItemHelper::loginItemId(), QStringLiteral("x"),
                             bin + QStringLiteral("/dodoze-ostrel-service"));
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  LoginItemHelper::setStartAtLogin(false);
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
  // The same programs once installed register under the application id.
  QFile::remove(build + QStringLiteral("/CMakeCache.txt"));
  runAs(kVastelApplicationClientBundleId, bin);
  LoginItemHelper::setStartAtLogin(true);
  EXPECT_EQ(QFileInfo(platform::Autostart::entryPath(LoginItemHelper::loginItemId())).fileName(),
            kApplicationId + QStringLiteral(".desktop"));
  EXPECT_EQ(platform::Autostart::programPath(kApplicationId), bin + QStringLiteral("/dodoze-ostrel-service"));
}

TEST(LoginItemHelper, AnEntryWithoutItsProgramCheckIsWrittenAnew) {
  startWithoutLoginItem();
  const QString bin = QDir::tempPath() + QStringLiteral("/checked/bin");
  makeProgram(bin + QStringLiteral("/dodoze-ostrel"));
  makeProgram(bin + QStringLiteral("/dodoze-ostrel-service"));
  runAs(kVastelApplicationClientBundleId, bin);
  const QString service = bin + QStringLiteral("/dodoze-ostrel-service");
  // An entry as an earlier version wrote it: no TryExec, so it would outlive the program.
  ostrel::test::writeFile(platform::Autostart::entryPath(LoginItemHelper::loginItemId()),
                          ("[Desktop Entry]\nType=Application\nName=x\nExec=" + service + "\n").toUtf8());
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  EXPECT_FALSE(platform::Autostart::tryExecPath(LoginItemHelper::loginItemId()));
  LoginItemHelper::setStartAtLogin(true);
  EXPECT_EQ(platform::Autostart::tryExecPath(LoginItemHelper::loginItemId()), service);
  EXPECT_EQ(platform::Autostart::programPath(LoginItemHelper::loginItemId()), service);
}
