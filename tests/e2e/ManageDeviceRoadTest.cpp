// The device management page end to end, with both programs and a copy of the sample device: the
// dashboard's tools pod opens the page; a nickname saved there is the name the hub shows;
// removing the device from the utilities tab takes it off the hub and out of the service. With
// a language file in the copy's description, the simulator offers its newer version as a
// language pack, which the optional-updates pod installs on the device. With a data type whose
// files the copy declares for backup, a backup made from the backup pod is listed there, and
// restoring it brings a file changed since back; a backup says what it left out, and a restore cut
// short is offered again. On a volume of a known size (a memory file
// system in the test's own mount table), the storage pod's gauge shows its size and contents.

#include "client/IPC/IPCClient.h"
#include "core/device/DeviceRecords.h"
#include "core/oauth/OAuthInfo.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"
#include "tools/devices/SampleNavigator.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;

QJsonObject tab(const QString& key) {
  return with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl")), QStringLiteral("click"),
              {{QStringLiteral("tabKey"), key}});
}

QJsonObject type(const QJsonObject& selector, const QString& text) {
  return with(selector, QStringLiteral("type"), {{QStringLiteral("typed"), text}});
}

// From the first start, the known device plugged in, to its management page.
QJsonArray toTheManagementPage() {
  return concat(toTheDashboard(),
                {
                    // Once the dashboard has its update check, the tools pod opens the management page.
                    wait(select({}, QStringLiteral("installButton"), QStringLiteral("QueuePodViewController")), 120000),
                    click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
                    wait(select(QStringLiteral("ManageDeviceViewController")), 60000),
                });
}

TEST(E2eManageDevice, ANicknameShowsOnTheHubAndRemovingTakesTheDeviceOff) {
  // Both programs keep their sign-in tokens in the desktop's wallet; the device has a store
  // sign-in there, as after a purchase.
  RoadOptions options;
  options.wallet = true;
  Road* started = nullptr;
  const QString storeToken = OAuthUtil::itAuthService() + QLatin1Char('/') + QString::number(sample_device::kUnitId);
  options.beforeService = [&](QString& error) {
    if (started->wallet()->put(OAuthUtil::itAuthService(), QString::number(sample_device::kUnitId),
                               ITServicesData().archive()))
      return true;
    error = QStringLiteral("the wallet did not take the device's store sign-in");
    return false;
  };
  Road road(options);
  started = &road;
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  ASSERT_TRUE(road.wallet()->entries().contains(storeToken));
  road.plug();
  const QString nickname = QStringLiteral("Trail Runner");
  const QString hub = QStringLiteral("DeviceHubView");
  const QString manage = QStringLiteral("ManageDeviceViewController");
  const QJsonArray steps = concat(
      toTheManagementPage(),
      {
          grab(QStringLiteral("01-information.png")),
          click(
              withTextKey(select({}, {}, QStringLiteral("GeneralInfoViewController")), QStringLiteral("EditNickname"))),
          wait(select(QStringLiteral("EditNicknameWindowController")), 30000),
          type(select(QStringLiteral("QLineEdit"), {}, QStringLiteral("EditNicknameWindowController")), nickname),
          click(withTextKey(select({}, {}, QStringLiteral("EditNicknameWindowController")), QStringLiteral("Save"))),
          waitGone(select(QStringLiteral("EditNicknameWindowController")), 30000),
          wait(withText(select({}, QStringLiteral("nicknameField"), QStringLiteral("GeneralInfoViewController")),
                        nickname),
               30000),
          // The hub shows the new name.
          click(select({}, QStringLiteral("homeButton"))),
          wait(withText(select({}, QStringLiteral("nameField"), hub), nickname), 60000),
          grab(QStringLiteral("02-hub.png")),
          click(select(hub, hub)),
          wait(select({}, QStringLiteral("installButton"), QStringLiteral("QueuePodViewController")), 120000),
          click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
          wait(select(manage), 60000),
          tab(QStringLiteral("TabUtilities")),
          wait(select(QStringLiteral("DeleteDevicePodViewController")), 30000),
          grab(QStringLiteral("03-utilities.png")),
          mark(QStringLiteral("utilities")),
          click(withTextKey(select(QStringLiteral("QPushButton"), {}, QStringLiteral("DeleteDevicePodViewController")),
                            QStringLiteral("DeleteButtonText"))),
          wait(select(QStringLiteral("DeleteDeviceWarningWindowController")), 30000),
          click(withTextKey(select({}, {}, QStringLiteral("DeleteDeviceWarningWindowController")),
                            QStringLiteral("Remove"))),
          waitGone(select(manage), 60000),
          waitGone(select(hub, hub), 60000),
          grab(QStringLiteral("04-removed.png")),
          quit(),
      });
  const auto meanwhile = [&] { ASSERT_TRUE(road.reachesMark(QStringLiteral("utilities"), 300s)); };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
  EXPECT_FALSE(managedDevice(sample_device::kUnitId).has_value()) << "the service no longer manages it";
  EXPECT_FALSE(road.wallet()->entries().contains(storeToken)) << "the service forgot its sign-in tokens with it";
  for (const char* shot : {"01-information.png", "02-hub.png", "03-utilities.png", "04-removed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

// The German language file of the sample device, at 1.00 on the device; the simulator has 1.10.
constexpr char kLanguageFile[] =
    "<UpdateFile><PartNumber>006-D2697-01</PartNumber><Version><Major>1</Major><Minor>0</Minor></Version>"
    "<Description>German language</Description></UpdateFile>";

TEST(E2eOptionalUpdates, ALanguagePackOfTheSimulatorIsInstalledFromTheOptionalUpdatesPod) {
  RoadOptions options;
  options.editDevice = [](const QString& volume) {
    replaceInFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), "</MassStorageMode>",
                  QByteArray(kLanguageFile) + "</MassStorageMode>");
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString pod = QStringLiteral("OptionalUpdatesPodViewController");
  const QJsonArray steps = concat(
      toTheManagementPage(),
      {
          tab(QStringLiteral("TabUtilities")),
          wait(select(pod), 30000),
          click(withTextKey(select(QStringLiteral("QToolButton"), {}, pod), QStringLiteral("OptionalUpdateLanguage"))),
          wait(withText(select(QStringLiteral("QCheckBox"), {}, pod), QStringLiteral("Deutsch")), 30000),
          grab(QStringLiteral("01-optional-updates.png")),
          click(withText(select(QStringLiteral("QCheckBox"), {}, pod), QStringLiteral("Deutsch"))),
          click(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("InstallNow"))),
          waitGone(withText(select(QStringLiteral("QCheckBox"), {}, pod), QStringLiteral("Deutsch")), 120000),
          grab(QStringLiteral("02-installed.png")),
          mark(QStringLiteral("installed")),
          quit(),
      });
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s));
  EXPECT_EQ(road.requestCount(QStringLiteral("/files/software/files/006-D2697-01_110.rgn")), 1);
  EXPECT_EQ(ostrel::test::readFile(road.volume() + QStringLiteral("/Dodoze/Text/DEU.LNG")),
            QByteArray("Forelan 245 German language 1.10\n"));
}

// A settings data type of the copy declared for backup: the watch's settings file comes from the
// device (what a backup copies) and goes to it at the same place (what a restore writes).
constexpr char kBackupDataType[] =
    "<DataType><Name>FitnessSettings</Name>"
    "<File><Location><Path>Dodoze/Settings</Path><BaseName>Settings</BaseName><FileExtension>fit</FileExtension>"
    "<Extensions xmlns:dtlx=\"http://www.dodoze.com/xmlschemas/DataTypeLocationExtension/v1\">"
    "<dtlx:SupportsBackup/></Extensions></Location><TransferDirection>OutputFromUnit</TransferDirection></File>"
    "<File><Location><Path>Dodoze/Settings</Path><BaseName>Settings</BaseName><FileExtension>fit</FileExtension>"
    "<Extensions xmlns:dtlx=\"http://www.dodoze.com/xmlschemas/DataTypeLocationExtension/v1\">"
    "<dtlx:SupportsBackup/></Extensions></Location><TransferDirection>InputToUnit</TransferDirection></File>"
    "</DataType>";

TEST(E2eBackups, ABackupIsListedAndRestoringItBringsAChangedFileBack) {
  const QByteArray original("Forelan 245 settings: zones 120/140/160\n");
  RoadOptions options;
  options.editDevice = [&](const QString& volume) {
    replaceInFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), "<MassStorageMode>",
                  "<MassStorageMode>" + QByteArray(kBackupDataType));
    ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/Settings/Settings.fit"), original);
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString pod = QStringLiteral("BackupPodViewController");
  const QString progress = QStringLiteral("OperationProgressWindowController");
  const QString restore = QStringLiteral("RestoreBackupWindowController");
  // The test changes the file once the backup is listed, and says so with this file.
  const QString changed = QDir::homePath() + QStringLiteral("/settings-changed");
  QFile::remove(changed);
  const QJsonObject banner = select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController"));
  const QJsonArray steps = concat(
      toTheManagementPage(),
      {
          tab(QStringLiteral("TabUtilities")),
          wait(select(pod), 30000),
          grab(QStringLiteral("01-backup-pod.png")),
          click(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("BackUpNow"))),
          wait(select(progress), 30000),
          grab(QStringLiteral("02-backing-up.png"), select(progress)),
          waitGone(select(progress), 120000),
          wait(withTextKey(banner, QStringLiteral("BackupSavedOneFile")), 30000),
          expectValue(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("RestoreFromBackup")),
                      QStringLiteral("enabled"), true, 30000),
          grab(QStringLiteral("03-backed-up.png")),
          mark(QStringLiteral("backed-up")),
          with(QJsonObject{{QStringLiteral("path"), changed}}, QStringLiteral("waitFile"),
               {{QStringLiteral("timeoutMs"), 60000}}),
          click(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("RestoreFromBackup"))),
          wait(select(restore), 30000),
          grab(QStringLiteral("04-restore-window.png"), select(restore)),
          click(withTextKey(select(QStringLiteral("QPushButton"), {}, restore), QStringLiteral("Restore"))),
          waitGone(select(restore), 120000),
          wait(withTextKey(banner, QStringLiteral("RestoreComplete")), 120000),
          grab(QStringLiteral("05-restored.png")),
          mark(QStringLiteral("restored")),
          quit(),
      });
  const QString settings = road.volume() + QStringLiteral("/Dodoze/Settings/Settings.fit");
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("backed-up"), 300s));
    // The backup on the computer holds the device's file.
    IPCClient::Options tool;
    tool.registerForCallbacks = false;
    {
      IPCClient ipc(tool);
      ASSERT_TRUE(ostrel::test::waitUntil([&] { return ipc.setupConnection(); }, 20s));
      EXPECT_EQ(ipc.service()->backupsForDevice(sample_device::kUnitId).size(), 1);
    }
    ostrel::test::writeFile(settings, "changed on the watch\n");
    ostrel::test::writeFile(changed, {});
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
  EXPECT_EQ(ostrel::test::readFile(settings), original);
}

// The sample navigator, none of whose folders to back up is on it: Back Up Now says there was
// nothing to save, no backup is made, and Restore stays off, the pod saying why.
TEST(E2eBackups, ABackupOfADeviceWithNothingToSaveSaysSoAndOffersNoRestore) {
  RoadOptions options;
  options.deviceFolder = sample_navigator::kFolderName;
  options.unitId = sample_navigator::kUnitId;
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString pod = QStringLiteral("BackupPodViewController");
  const QString progress = QStringLiteral("OperationProgressWindowController");
  const QJsonObject banner = select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController"));
  const QJsonObject restore =
      withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("RestoreFromBackup"));
  const QJsonArray steps =
      concat(toTheDashboard(),
             {
                 // The navigator has no update waiting: its tools pod opens the management page.
                 wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 120000),
                 click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
                 wait(select(QStringLiteral("ManageDeviceViewController")), 60000),
                 tab(QStringLiteral("TabUtilities")),
                 wait(select(pod), 30000),
                 expectValue(restore, QStringLiteral("enabled"), false, 30000),
                 expectKey(select({}, QStringLiteral("lastBackupText"), pod), QStringLiteral("text"),
                           QStringLiteral("NoBackupsYet"), 30000),
                 click(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("BackUpNow"))),
                 wait(select(progress), 30000),
                 waitGone(select(progress), 120000),
                 wait(withTextKey(banner, QStringLiteral("BackupNothingToSave")), 30000),
                 expectValue(restore, QStringLiteral("enabled"), false, 30000),
                 grab(QStringLiteral("01-nothing-saved.png")),
                 mark(QStringLiteral("nothing-saved")),
                 quit(),
             });
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("nothing-saved"), 300s));
    IPCClient::Options tool;
    tool.registerForCallbacks = false;
    IPCClient ipc(tool);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return ipc.setupConnection(); }, 20s));
    EXPECT_TRUE(ipc.service()->backupsForDevice(sample_navigator::kUnitId).isEmpty());
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
}

// What the files below the folder take on a memory file system: each its whole pages.
qint64 pagesTaken(const QString& folder) {
  const qint64 page = ::sysconf(_SC_PAGESIZE);
  qint64 taken = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) taken += (QFileInfo(it.next()).size() + page - 1) / page * page;
  return taken;
}

// The used bytes of the file system of the folder.
qint64 usedOn(const QString& folder) {
  struct statvfs figures {};
  if (::statvfs(QFile::encodeName(folder).constData(), &figures) != 0) return -1;
  return qint64(figures.f_blocks - figures.f_bavail) * qint64(figures.f_frsize);
}

TEST(E2eStorage, TheGaugeShowsTheSizeAndContentsOfTheDevicesVolume) {
  QString reason;
  if (!ostrel::test::PrivateMounts::enter(reason))
    GTEST_SKIP() << "the test volume needs a mount table of the test's own (root, or user namespaces): "
                 << reason.toStdString();
  // 8 MiB, of which the copy of the sample device and a filler take 6 MiB: 75 % used, 2 MiB free.
  constexpr qint64 kVolumeSize = 8 << 20;
  constexpr qint64 kUsed = 6 << 20;
  RoadOptions options;
  options.volumeSize = kVolumeSize;
  options.editDevice = [&](const QString& volume) {
    replaceInFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), "<MassStorageMode>",
                  "<MassStorageMode>" + QByteArray(kBackupDataType));
    ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/Settings/Settings.fit"), "zones 120/140/160\n");
    ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/Filler.bin"), QByteArray(kUsed - pagesTaken(volume), 'f'));
    // The volume is the test's: its size, and used exactly what its files take. Looked at before
    // the service starts: once it sees the volume it writes its 1 MiB transfer-rate test file
    // there for a moment.
    struct statvfs figures {};
    ASSERT_EQ(::statvfs(QFile::encodeName(volume).constData(), &figures), 0);
    EXPECT_EQ(qint64(figures.f_blocks) * qint64(figures.f_frsize), kVolumeSize);
    EXPECT_EQ(usedOn(volume), kUsed);
    EXPECT_EQ(pagesTaken(volume), kUsed);
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString pod = QStringLiteral("StoragePodViewController");
  const QJsonArray steps = concat(
      toTheManagementPage(),
      {
          tab(QStringLiteral("TabUtilities")),
          wait(select(pod), 30000),
          wait(withText(select(QStringLiteral("QLabel"), {}, pod), QStringLiteral("Internal storage: 75% used")),
               60000),
          wait(withText(select(QStringLiteral("QLabel"), {}, pod), QStringLiteral("2.0 MB free")), 10000),
          // The pod itself: it is the last of the tab, below the window's edge.
          with(select(pod), QStringLiteral("grab"),
               {{QStringLiteral("file"), QStringLiteral("01-storage.png")}, {QStringLiteral("widgetOnly"), true}}),
          mark(QStringLiteral("storage")),
          quit(),
      });
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s));
  // Still what the gauge showed: nothing the programs wrote since moved it.
  EXPECT_EQ(usedOn(road.volume()) * 100 / kVolumeSize, 75);
}

}  // namespace

// The navigator with six large tracks, a track under a name that is no UTF-8 and a link to a
// file off the device in its archive, after a restore that the service's end cut short: the
// backup pod says the restore did not finish and offers it again, which makes the device whole;
// Back Up Now saves the two tracks it can and says how many it left out and why. The file off
// the device is never touched.
TEST(E2eBackups, ABackupSaysWhatItLeftOutAndARestoreCutShortIsOfferedAgain) {
  const QString home = QDir::homePath();
  const QString outside = home + QStringLiteral("/outside-the-device.gpx");
  ostrel::test::writeFile(outside, "the computer's own\n");
  const QString backups = NonVol::deviceBackupPath(sample_navigator::kUnitId);
  const QString cut = QStringLiteral("2026-01-02_10.00.00");
  RoadOptions options;
  options.deviceFolder = sample_navigator::kFolderName;
  options.unitId = sample_navigator::kUnitId;
  options.editDevice = [&](const QString& volume) {
    // Half restored: the first track is the backup's, the second still the device's own.
    ostrel::test::writeFile(volume + QStringLiteral("/Archive/Track1.gpx"), "saved track 1\n");
    ostrel::test::writeFile(volume + QStringLiteral("/Archive/Track2.gpx"), "the device's track 2\n");
    for (int i = 1; i <= 6; ++i)
      ostrel::test::writeFile(volume + QStringLiteral("/Archive/Long%1.gpx").arg(i), QByteArray(6 << 20, 'l'));
    const QByteArray raw = QFile::encodeName(volume) +
                           "/Archive/Tr\xff"
                           "ck.gpx";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(volume + QStringLiteral("/Archive/Elsewhere.gpx")).constData()),
              0);
  };
  options.beforeService = [&](QString&) {
    // The backup being restored, and the marker the restore wrote before its copy.
    ostrel::test::writeFile(backups + QLatin1Char('/') + cut + QStringLiteral("/Archive/Track1.gpx"),
                            "saved track 1\n");
    ostrel::test::writeFile(backups + QLatin1Char('/') + cut + QStringLiteral("/Archive/Track2.gpx"),
                            "saved track 2\n");
    ostrel::test::writeFile(
        NonVol::deviceCachePath(sample_navigator::kUnitId) + QStringLiteral("/RestoreInProgress.json"),
        QByteArray(R"({"backup":")") + cut.toUtf8() + R"("})");
    return true;
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString pod = QStringLiteral("BackupPodViewController");
  const QString progress = QStringLiteral("OperationProgressWindowController");
  const QJsonObject banner = select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController"));
  const QJsonObject unfinished = select({}, QStringLiteral("unfinishedRestoreText"), pod);
  const QJsonObject again = withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("RestoreAgain"));
  const QString leftOut = QStringLiteral(
      "The backup is done: 2 files were saved on this computer. Left out: 6 files larger than 5 MB, the most a backup "
      "keeps. Left out: 2 files that could not be read from the device or are links off it.");
  const QJsonArray steps =
      concat(toTheDashboard(),
             {
                 wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 120000),
                 click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
                 wait(select(QStringLiteral("ManageDeviceViewController")), 60000),
                 tab(QStringLiteral("TabUtilities")),
                 wait(select(pod), 30000),
                 wait(unfinished, 30000),
                 wait(again, 30000),
                 grab(QStringLiteral("01-restore-cut-short.png")),
                 click(again),
                 wait(select(progress), 30000),
                 waitGone(select(progress), 120000),
                 wait(withTextKey(banner, QStringLiteral("RestoreComplete")), 60000),
                 waitGone(unfinished, 30000),
                 waitGone(again, 30000),
                 grab(QStringLiteral("02-restored-again.png")),
                 click(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("BackUpNow"))),
                 wait(select(progress), 30000),
                 waitGone(select(progress), 120000),
                 wait(withText(banner, leftOut), 60000),
                 grab(QStringLiteral("03-backed-up-with-left-outs.png")),
                 mark(QStringLiteral("backed-up")),
                 quit(),
             });
  const QString volume = road.volume();
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("backed-up"), 300s));
    IPCClient::Options tool;
    tool.registerForCallbacks = false;
    IPCClient ipc(tool);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return ipc.setupConnection(); }, 20s));
    EXPECT_FALSE(ipc.service()->unfinishedRestoreForDevice(sample_navigator::kUnitId));
    const QList<ImmutableBackup> made = ipc.service()->backupsForDevice(sample_navigator::kUnitId);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made.first().files(),
              (QStringList{QStringLiteral("Archive/Track1.gpx"), QStringLiteral("Archive/Track2.gpx")}));
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
  EXPECT_EQ(ostrel::test::readFile(volume + QStringLiteral("/Archive/Track1.gpx")), QByteArray("saved track 1\n"));
  EXPECT_EQ(ostrel::test::readFile(volume + QStringLiteral("/Archive/Track2.gpx")), QByteArray("saved track 2\n"));
  EXPECT_EQ(ostrel::test::readFile(outside), QByteArray("the computer's own\n"));
  EXPECT_TRUE(QFileInfo(volume + QStringLiteral("/Archive/Elsewhere.gpx")).isSymLink());
}
