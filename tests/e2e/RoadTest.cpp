// The main road end to end, as a user walks it with both programs: the known sample device is
// plugged in, its hub item turns connected, its dashboard's queue pod offers the firmware from the
// simulator, Install takes the agreements, the intro, the software and the restart pages; the
// stand-in device consumes the header-stripped file and restarts with the new version; the pod
// ends up to date. The driver saves a PNG of each page under <build>/e2e-shots/<test>.

#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/updates/store/AvailableUpdates.h"
#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;

const QString kPod = QStringLiteral("QueuePodViewController");
// The banner at the end of a run whose device restarted on the new software.
const QString kNowRunsBanner =
    QStringLiteral("The update is done: your %1 now runs software 3.00.").arg(sample_device::kModel);

// From the start to the wizard's first page: past the welcome page of the first start, the
// device connects on the hub, its dashboard opens and the queue pod offers the firmware; Install,
// and the agreements accepted.
QJsonArray toTheWizard(bool firstStart = true) {
  QJsonArray welcome;
  if (firstStart) {
    welcome = {
        wait(select(QStringLiteral("WelcomeViewController")), 90000), grab(QStringLiteral("00-welcome.png")),
        click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted")))};
  }
  return concat(
      welcome,
      {wait(select(QStringLiteral("DeviceHubView"), QStringLiteral("DeviceHubView")), 90000),
       grab(QStringLiteral("01-hub.png")), mark(QStringLiteral("hub")),
       expectKey(select(QStringLiteral("DeviceHubView"), QStringLiteral("DeviceHubView")), QStringLiteral("toolTip"),
                 QStringLiteral("UsbConnected")),
       click(select(QStringLiteral("DeviceHubView"), QStringLiteral("DeviceHubView"))),
       wait(select({}, QStringLiteral("softwareUpdatesAvailableView"), kPod), 90000),
       grab(QStringLiteral("02-dashboard-update.png")), click(select({}, QStringLiteral("installButton"), kPod)),
       wait(select(QStringLiteral("EulaWindowController"))),
       grab(QStringLiteral("03-agreements.png"), select(QStringLiteral("EulaWindowController"))),
       click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept"))),
       wait(select(QStringLiteral("UpdateIntroViewController"))), grab(QStringLiteral("04-intro.png"))});
}

// Once the file is on the device the install is on record, as the service's store reads it:
// until the device comes back with a new description, which ends the records based on the old.
void expectTheInstallOnRecord(Road& road) {
  std::optional<CompletedUpdateModel> record;
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] {
        const auto records = AvailableUpdates(NonVol::appSupportPath()).completedRecords(sample_device::kUnitId);
        if (!records.isEmpty()) record = records.begin().value();
        return record.has_value();
      },
      300s))
      << QJsonDocument(road.driverLog()).toJson().toStdString();
  EXPECT_EQ(record->installedPartNumber(), sample_device::kPartNumber);
  const auto* key = record->updateKey().as<FirmwareUpdateKey>();
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(*key == FirmwareUpdateKey(sample_device::kPartNumber, QStringLiteral("300")))
      << key->identifier().toStdString();
}

// The size and MD5 the stand-in named for the file it consumed.
std::optional<std::pair<qint64, QByteArray>> consumed(const QStringList& lines) {
  for (const QString& line : lines) {
    static const QRegularExpression pattern(
        QStringLiteral("restarting with (\\d+) bytes of software \\(md5 ([0-9a-f]+)\\)"));
    const auto m = pattern.match(line);
    if (m.hasMatch()) return std::make_pair(m.captured(1).toLongLong(), m.captured(2).toLatin1());
  }
  return std::nullopt;
}

TEST(E2eRoad, PlugFindInstallAndUpToDate) {
  Road road;
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString before = road.deviceSoftwareVersion();
  ASSERT_EQ(before, sample_device::kSoftwareVersion);

  const QJsonArray steps =
      concat(toTheWizard(),
             {
                 click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
                 wait(select(QStringLiteral("SoftwareUpdateViewController"))),
                 grab(QStringLiteral("05-software.png")),
                 wait(select(QStringLiteral("RestartViewController")), 120000),
                 grab(QStringLiteral("06-restart.png")),
                 // The restart page hands over once the device is back with the new software; the wizard
                 // ends with its banner, which says what the device now runs, and a new check brings
                 // the pod to its up-to-date view.
                 wait(withText(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")),
                               kNowRunsBanner),
                      120000),
                 wait(select({}, QStringLiteral("noUpdateAvailableView"), kPod), 120000),
                 wait(withText(select(QStringLiteral("QLabel"), {}, kPod), QStringLiteral("3.00")), 60000),
                 grab(QStringLiteral("07-dashboard-up-to-date.png")),
                 mark(QStringLiteral("up-to-date")),
                 quit(),
             });
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 120s));
    road.plug();
    expectTheInstallOnRecord(road);
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 400s, meanwhile));
  EXPECT_TRUE(AvailableUpdates(NonVol::appSupportPath()).completedRecords(sample_device::kUnitId).isEmpty());

  // Downloaded once, MD5-checked; the device got exactly the stripped payload.
  EXPECT_EQ(road.requestCount(road.firmwareDownloadPath()), 1);
  const QByteArray payload = strippedPayload(road.firmware());
  ASSERT_FALSE(payload.isEmpty());
  const auto got = consumed(road.standInLines());
  ASSERT_TRUE(got.has_value()) << road.standInLines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(got->first, payload.size());
  EXPECT_EQ(got->second, QCryptographicHash::hash(payload, QCryptographicHash::Md5).toHex());
  EXPECT_EQ(road.deviceSoftwareVersion(), QStringLiteral("300"));
  EXPECT_FALSE(QFileInfo::exists(road.volume() + QStringLiteral("/Dodoze/RemoteSW/GUPDATE.GCD")));

  // The pages the reviewer looks at.
  for (const char* shot : {"04-intro.png", "05-software.png", "06-restart.png", "07-dashboard-up-to-date.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

}  // namespace

namespace {

const QByteArray kOldFirmware = QByteArrayLiteral("the software the device holds, 2.90\n");

QString remoteSoftwareFolder(const QString& volume) { return volume + QStringLiteral("/Dodoze/RemoteSW"); }

// The device as it was: the old software file byte for byte and nothing else in its folder, the
// old version, no record of an install and no restart.
void expectDeviceUntouched(Road& road, const QString& volume) {
  EXPECT_EQ(ostrel::test::readFile(remoteSoftwareFolder(volume) + QStringLiteral("/GUPDATE.GCD")), kOldFirmware);
  const QStringList names =
      QDir(remoteSoftwareFolder(volume)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  EXPECT_EQ(names.count(QStringLiteral("GUPDATE.GCD")), 1) << names.join(QLatin1Char(' ')).toStdString();
  const QString xml = QString::fromUtf8(ostrel::test::readFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<SoftwareVersion>") + sample_device::kSoftwareVersion +
                           QStringLiteral("</SoftwareVersion>")));
  EXPECT_TRUE(AvailableUpdates(NonVol::appSupportPath()).completedRecords(sample_device::kUnitId).isEmpty());
  EXPECT_FALSE(consumed(road.standInLines()).has_value());
}

// From the intro to the up-to-date pod, for a device that ends the road with software 3.00.
QJsonArray installToTheEnd(const QString& prefix) {
  return {click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
          wait(select(QStringLiteral("SoftwareUpdateViewController"))),
          wait(select(QStringLiteral("RestartViewController")), 180000),
          wait(withText(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")),
                        kNowRunsBanner),
               120000),
          wait(select({}, QStringLiteral("noUpdateAvailableView"), kPod), 120000),
          wait(withText(select(QStringLiteral("QLabel"), {}, kPod), QStringLiteral("3.00")), 60000),
          grab(prefix + QStringLiteral("-up-to-date.png")),
          quit()};
}

// After a broken-off install: a new Install from the pod brings the device up to date.
void installAgain(Road& road) {
  const auto meanwhile = [&] { expectTheInstallOnRecord(road); };
  ASSERT_NO_FATAL_FAILURE(road.drive(concat(toTheWizard(false), installToTheEnd(QStringLiteral("08-again"))),
                                     kTimeScale, 400s, meanwhile, QStringLiteral("again")));
  EXPECT_EQ(road.deviceSoftwareVersion(), QStringLiteral("300"));
  // One restart, for the new software: a device plugged back in with the file it already held
  // has nothing to install.
  const QStringList restarts = road.standInLines().filter(QStringLiteral("restarting with"));
  EXPECT_EQ(restarts.size(), 1) << restarts.join(QLatin1Char('\n')).toStdString();
  const auto got = consumed(road.standInLines());
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->first, kOldFirmware.size()) << "it restarted for the software it held";
}

TEST(E2eRoad, QuittingDuringTheDownloadCancelsAndLeavesTheDeviceAsItWas) {
  RoadOptions options;
  options.firmware = regionFile(4 * 1000 * 1000);
  options.oldFirmwareOnDevice = kOldFirmware;
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  // 4 MB at 100 kB/s: the download runs for about 40 seconds.
  ASSERT_TRUE(road.setDownloadRate(100 * 1000));
  const QString go = QDir::home().filePath(QStringLiteral("quit-now"));
  const QJsonArray steps =
      concat(toTheWizard(),
             {
                 click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
                 wait(select(QStringLiteral("SoftwareUpdateViewController"))),
                 mark(QStringLiteral("software")),
                 QJsonObject{{QStringLiteral("op"), QStringLiteral("waitFile")}, {QStringLiteral("path"), go}},
                 grab(QStringLiteral("05-downloading.png")),
                 trigger(QStringLiteral("MenuItemQuit")),
                 alert(QStringLiteral("QuitConfirmTitle"), 1),
             });
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 120s));
    road.plug();
    ASSERT_TRUE(road.reachesMark(QStringLiteral("software"), 120s));
    // Quit once the file is on its way.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return road.requestCount(road.firmwareDownloadPath()) >= 1; }, 60s));
    ostrel::test::writeFile(go, "now");
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 120s, meanwhile));
  ASSERT_TRUE(road.waitForServiceIdle(60s));
  expectDeviceUntouched(road, road.volume());

  ASSERT_TRUE(road.setDownloadRate(0));
  installAgain(road);
}

TEST(E2eRoad, UnpluggingDuringTheCopyLeavesTheDeviceAsItWas) {
  RoadOptions options;
  // Big enough that the copy to the device is still running when the test pulls the volume.
  options.firmware = regionFile(qint64(512) * 1024 * 1024);
  options.oldFirmwareOnDevice = kOldFirmware;
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString aside = road.volume() + QStringLiteral(".aside");

  // The moment another file appears beside the old one, the device goes: out of the mount table
  // and its folder moved away.
  QFileSystemWatcher watcher({remoteSoftwareFolder(road.volume())});
  bool pulled = false;
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&](const QString& folder) {
    if (pulled) return;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (names == QStringList{QStringLiteral("GUPDATE.GCD")}) return;
    pulled = true;
    road.unplug();
    QDir().rename(road.volume(), aside);
  });

  const QJsonArray steps =
      concat(toTheWizard(),
             {
                 click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
                 wait(select(QStringLiteral("SoftwareUpdateViewController"))),
                 mark(QStringLiteral("software")),
                 waitGone(select(QStringLiteral("SoftwareUpdateViewController")), 240000),
                 // The run ends failed, never with the success banner, and says why.
                 wait(withTextKey(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")),
                                  QStringLiteral("InstallFailedBecause"))),
                 grab(QStringLiteral("05-after-unplug.png")),
                 waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
                 grab(QStringLiteral("06-dashboard-after-unplug.png")),
                 quit(),
             });
  ASSERT_TRUE(road.startInterface(steps, kTimeScale, error)) << error.toStdString();
  ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 120s));
  road.plug();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return pulled; }, 300s)) << "no temporary file appeared on the volume";
  QString report;
  ASSERT_TRUE(road.waitForDriver(300s, report)) << report.toStdString();
  road.waitForInterfaceExit(30s);
  ASSERT_TRUE(road.waitForServiceIdle(60s));
  expectDeviceUntouched(road, aside);

  // Plugged back in, it installs.
  ASSERT_TRUE(QDir().rename(aside, road.volume()));
  road.plug();
  installAgain(road);
}

// The device takes the file, is unplugged at the restart page and plugged back in without
// restarting: it comes back with the software it had and the file still on it, so it did not
// apply the update. The wizard says so and ends; the dashboard offers the update again (never
// "up to date" with the version the device did not take), and the service reports the device's
// own version.
TEST(E2eRoad, ADeviceBackWithItsOldSoftwareIsOfferedTheUpdateAgain) {
  RoadOptions options;
  options.standIn = false;
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString software = remoteSoftwareFolder(road.volume()) + QStringLiteral("/GUPDATE.GCD");
  const QString notApplied =
      QStringLiteral(
          "Your %1 came back with the software it had, so the update was not installed. Install it "
          "again and restart the device when asked.")
          .arg(sample_device::kModel);
  const QJsonArray steps =
      concat(toTheWizard(),
             {
                 click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
                 wait(select(QStringLiteral("SoftwareUpdateViewController"))),
                 wait(select(QStringLiteral("RestartViewController")), 180000),
                 grab(QStringLiteral("06-restart.png")),
                 mark(QStringLiteral("restart")),
                 wait(withText(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")),
                               notApplied),
                      120000),
                 waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
                 wait(select({}, QStringLiteral("softwareUpdatesAvailableView"), kPod), 120000),
                 wait(withText(select({}, QStringLiteral("updatesAvailableTitle"), kPod),
                               QStringLiteral("Software Update Available")),
                      60000),
                 expectKey(select({}, QStringLiteral("installButton"), kPod), QStringLiteral("text"),
                           QStringLiteral("Install")),
                 grab(QStringLiteral("07-dashboard-not-applied.png")),
                 quit(),
             });
  const auto connected = [](bool on) { return seesDeviceConnected(sample_device::kUnitId, on, 60s); };
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 120s));
    road.plug();
    ASSERT_TRUE(road.reachesMark(QStringLiteral("restart"), 300s));
    ASSERT_TRUE(QFileInfo::exists(software));
    road.unplug();
    ASSERT_TRUE(connected(false)) << "the service did not see the device go";
    road.plug();
    ASSERT_TRUE(connected(true)) << "the service did not see the device come back";
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 500s, meanwhile));
  // The device as the road left it: the old software, the new file waiting on it; the service
  // tells the version the device reports, and the install stays on record.
  EXPECT_EQ(road.deviceSoftwareVersion(), sample_device::kSoftwareVersion);
  EXPECT_TRUE(QFileInfo::exists(software));
  const auto device = managedDevice(sample_device::kUnitId);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->softwareVersion(), sample_device::kSoftwareVersion);
  EXPECT_EQ(AvailableUpdates(NonVol::appSupportPath()).completedRecords(sample_device::kUnitId).size(), 1);
  EXPECT_TRUE(QFileInfo::exists(road.runFolder() + QStringLiteral("/07-dashboard-not-applied.png")));
}

// Copies of one test may run at once (a loaded rerun, a search for a flaky test): each reads
// the log and the pages of its own interface, also when another copy's run began after its own
// ended and wrote where the runs of the test are published; its own run is published at the end.
TEST(E2eRoad, ARunReadsItsOwnLogAndPagesWhileAnotherCopyOfTheTestRuns) {
  auto road = std::make_unique<Road>();
  QString error;
  ASSERT_TRUE(road->setUp(error)) << error.toStdString();
  const QJsonArray steps{wait(select(QStringLiteral("WelcomeViewController")), 90000),
                         grab(QStringLiteral("00-welcome.png")), mark(QStringLiteral("welcome")), quit()};
  ASSERT_TRUE(road->startInterface(steps, kTimeScale, error)) << error.toStdString();
  ASSERT_EQ(road->waitForInterfaceExit(120s), 0);
  // The other copy starts its interface: a folder of its own for the run, a log of no steps yet.
  const QString published = road->shotsFolder() + QStringLiteral("/run");
  QDir(published).removeRecursively();
  ostrel::test::writeFile(published + QStringLiteral("/driver-log.json"),
                          R"({"done": false, "ok": true, "steps": [], "marks": [], "alerts": []})");
  QString report;
  EXPECT_TRUE(road->waitForDriver(10s, report)) << report.toStdString();
  EXPECT_TRUE(road->driverLog().value(QStringLiteral("marks")).toArray().contains(QStringLiteral("welcome")));
  EXPECT_GT(QFileInfo(road->runFolder() + QStringLiteral("/00-welcome.png")).size(), 0);

  // The road's end publishes its own run.
  road.reset();
  const QJsonObject log =
      QJsonDocument::fromJson(ostrel::test::readFile(published + QStringLiteral("/driver-log.json"))).object();
  EXPECT_TRUE(log.value(QStringLiteral("marks")).toArray().contains(QStringLiteral("welcome")))
      << QJsonDocument(log).toJson().toStdString();
  EXPECT_GT(QFileInfo(published + QStringLiteral("/00-welcome.png")).size(), 0);
}

TEST(E2eRoadSafety, OverridesMustPointAtThisMachineOnly) {
  const QString path = QDir::home().filePath(QStringLiteral("overrides.plist"));
  ostrel::test::Simulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(path);
  QString offending;
  EXPECT_TRUE(overridesAreLoopbackOnly(path, offending)) << offending.toStdString();

  struct Case {
    const char* key;
    const char* value;
  };
  for (const Case& c :
       {Case{"SsoBaseUrl", "https://sso.dodoze.com/"}, Case{"ArdleyBaseUrl", "http://10.0.0.1:8080/"},
        Case{"StaticCdnBaseUrl", "http://127.0.0.1.evil.example/"}, Case{"ExtraUrl", "ftp://example.com/"}}) {
    QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(path);
    overrides.insert(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
    const QString bad = QDir::home().filePath(QStringLiteral("bad.plist"));
    platform::PropertyList::write(bad, overrides);
    EXPECT_FALSE(overridesAreLoopbackOnly(bad, offending)) << c.key;
    EXPECT_TRUE(offending.contains(QString::fromLatin1(c.value))) << offending.toStdString();
  }
  // A base URL left out would reach the real service.
  QVariantMap missing = platform::PropertyList::readDictionaryOrEmpty(path);
  missing.remove(QStringLiteral("SsoBaseUrl"));
  platform::PropertyList::write(path, missing);
  EXPECT_FALSE(overridesAreLoopbackOnly(path, offending));
  EXPECT_FALSE(overridesAreLoopbackOnly(QDir::home().filePath(QStringLiteral("none.plist")), offending));
}

}  // namespace
