// The activity sync end to end, all real: the service (its sign-in tokens in the desktop's
// wallet on a session bus of the test's own), the web-service simulator, a copy of the sample
// watch in a mount table of the test's own, and the simulated ANT stick with its watch. The test
// talks to the service as a tool does (over the IPC connection, not registered for callbacks)
// and reads what the simulator received.

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/sync/UploadRecords.h"
#include "core/updates/InstallRecords.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/e2e/Road.h"
#include "tests/support/SessionWallet.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kWatch = sample_device::kUnitId;
constexpr quint32 kAntWatch = 3'900'123'456u;

QString md5Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

IPCClient::Options toolConnection() {
  IPCClient::Options options;
  options.registerForCallbacks = false;
  return options;
}

class SyncRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString home = QDir::homePath();
    QDir(home + QStringLiteral("/volumes")).removeRecursively();
    emptyFolder(NonVol::deviceCachePath());
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setPersistentDomain({});
    simulator = std::make_unique<Simulator>(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    wallet = std::make_unique<SessionWallet>();
    ASSERT_TRUE(wallet->isRunning()) << wallet->failure().toStdString();
    signIn(kWatch);

    volume = home + QStringLiteral("/volumes/FORELAN245");
    table = home + QStringLiteral("/mounts");
    ASSERT_TRUE(copyFolder(sample_device::sourceFolder(sourceDir()), volume));
    writeFile(table, {});
    service().setString(table, kMountTablePathDefaultsKey);
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
        .setBool(false, QStringLiteral("open_application_on_device_connection"));
  }
  void TearDown() override {
    stopService();
    if (antsim.state() != QProcess::NotRunning) {
      antsim.write("quit\n");
      antsim.closeWriteChannel();
      if (!antsim.waitForFinished(10000)) antsim.kill();
    }
  }

  static platform::UserDefaults& service() {
    return platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
  }
  // The device's fitness-service token, where the service reads it (the simulator knows it).
  void signIn(quint32 unitID) {
    const QString token = QStringLiteral("sync-token-%1").arg(unitID);
    const QString secret = QStringLiteral("sync-secret-%1").arg(unitID);
    ASSERT_TRUE(wallet->put(OAuthUtil::authService(), QString::number(unitID),
                            OAuthInfo(token, secret, QStringLiteral("rider")).archive()));
  }

  void startService() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    wallet->addTo(environment);
    serviceProcess.setEnvironment(environment);
    ipc = std::make_unique<IPCClient>(toolConnection());
    ASSERT_TRUE(serviceProcess.start(*ipc));
  }
  void stopService() {
    ipc.reset();
    serviceProcess.stop();
  }
  void killService() {
    ipc.reset();
    serviceProcess.kill();
  }

  void plug() {
    if (!readFile(table).contains(mountTableLine(volume))) writeFile(table, readFile(table) + mountTableLine(volume));
  }
  // Plugs the watch in and adds it as the user's device search would, then starts its first
  // sync as the add-device wizard's last step does, once the service knows the watch's kind.
  void addTheWatch(bool deleteAfterTransfer = false) {
    plug();
    QString error;
    ASSERT_TRUE(e2e::addAttachedSampleDevice(30s, error)) << error.toStdString();
    if (deleteAfterTransfer) ipc->service()->setDeviceDeleteFitnessFilesAfterTransfer(true, kWatch);
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto device = ipc->service()->getManagedDeviceWithID(kWatch);
          return device && device->isSupportedByKinexa();
        },
        30s));
    ipc->service()->startKinexaSync(kWatch, true);
  }

  QStringList deviceActivities() const {
    return QDir(volume + QLatin1Char('/') + sample_device::kActivityFolder).entryList(QDir::Files, QDir::Name);
  }
  // The activities' records, each as the cache name it records (without the file's stamp).
  QSet<QString> recorded(quint32 unitID = kWatch) const {
    QSet<QString> names;
    for (const QString& record :
         upload_records::load(NonVol::deviceCachePath(unitID)).value(QStringLiteral("FIT_TYPE_4")))
      names.insert(upload_records::cacheNameOf(record));
    return names;
  }
  QJsonArray kept() const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/sync/uploads");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array() : QJsonArray();
  }
  QHash<QString, int> keptTimes() const {
    QHash<QString, int> out;
    for (const QJsonValue& v : kept())
      out.insert(v.toObject().value("md5").toString(), v.toObject().value("times").toInt());
    return out;
  }
  int uploadRequests() const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/requests");
    if (!res) return -1;
    int n = 0;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array())
      n += v.toObject().value("path").toString().startsWith(QStringLiteral("/upload-service/upload")) ? 1 : 0;
    return n;
  }
  // Waits until no operation runs for a while (a sync of upload and download has ended).
  bool waitForIdle(std::chrono::milliseconds limit = 60s) {
    int quiet = 0;
    return waitUntil(
        [&] {
          quiet = ipc->service()->getServiceStatus().updateStatus() == 0 ? quiet + 1 : 0;
          return quiet >= 5;
        },
        limit);
  }
  // The sync's last error as the user interface reads it (false when none came in time).
  bool lastSyncError(Error& error, quint32 unitID = kWatch) {
    return waitUntil(
        [&] {
          const auto last = ipc->service()->popLastSyncErrorForDevice(unitID);
          if (last) error = *last;
          return last.has_value();
        },
        20s);
  }

  // Starts the simulated ANT stick with the sample ANT watch in range and points the service at it.
  static QString antFolder() { return sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kAntFolderName; }
  void plugAntStick() {
    const QString folder = antFolder();
    const QString socket = QDir::home().filePath(QStringLiteral("antsim.sock"));
    antsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    antsim.start(programPath(QStringLiteral("antsim")),
                 {QStringLiteral("--socket"), socket, QStringLiteral("--device"), folder});
    ASSERT_TRUE(antsim.waitForStarted());
    ASSERT_TRUE(antsim.waitForReadyRead(10000));
    service().setString(socket, QStringLiteral("ant_simulated_stick_socket"));
  }

  std::unique_ptr<Simulator> simulator;
  std::unique_ptr<SessionWallet> wallet;
  std::unique_ptr<IPCClient> ipc;
  ServiceProcess serviceProcess;
  QProcess antsim;
  QString volume;
  QString table;
};

TEST_F(SyncRoadTest, ActivitiesReachTheServiceOnceAndStayOnTheWatch) {
  startService();
  addTheWatch();
  ASSERT_TRUE(waitUntil([&] { return recorded().size() == 3; }, 60s)) << recorded().size();
  ASSERT_TRUE(waitForIdle());
  QSet<QString> names;
  const auto times = keptTimes();
  for (const auto& [name, bytes] : sample_device::activityFiles()) {
    names.insert(sample_device::kActivityFolder + QLatin1Char('/') + name);
    EXPECT_EQ(times.value(md5Of(bytes)), 1) << name.toStdString();
  }
  EXPECT_EQ(times.size(), 3);
  EXPECT_EQ(recorded(), names);
  // The watch keeps them: the user did not ask to delete them.
  EXPECT_EQ(deviceActivities().size(), 3);

  // A second sync sends nothing.
  const int before = uploadRequests();
  ipc->service()->startKinexaSync(kWatch, true);
  ASSERT_TRUE(waitForIdle());
  EXPECT_EQ(uploadRequests(), before);
}

// What a sync says it sent is what the service received: a copy of a sent activity under a new
// name goes nowhere and is not counted; an activity the watch wrote anew under its old name is
// sent and counted.
TEST_F(SyncRoadTest, ARenamedCopyIsNeitherSentNorCountedAndAnActivityChangedInPlaceIsBoth) {
  const auto sentBySync = [&] {
    for (const DeviceOpProgress& progress : ipc->service()->getCurrentSyncProgressesForDevice(kWatch)) {
      if (progress.token().operationType() == kOperationTypeSyncUpload)
        return progress.info().syncUploadSent.value_or(-1);
    }
    return -1;
  };
  startService();
  addTheWatch();
  ASSERT_TRUE(waitUntil([&] { return recorded().size() == 3; }, 60s)) << recorded().size();
  ASSERT_TRUE(waitForIdle());
  EXPECT_EQ(sentBySync(), 3);

  const auto activities = sample_device::activityFiles();
  const QString folder = volume + QLatin1Char('/') + sample_device::kActivityFolder + QLatin1Char('/');
  ASSERT_TRUE(QFile::copy(folder + activities.first().first, folder + QStringLiteral("copy-of-the-first.fit")));
  int before = uploadRequests();
  ipc->service()->startKinexaSync(kWatch, true);
  ASSERT_TRUE(waitUntil([&] { return recorded().size() == 4; }, 60s)) << recorded().size();
  ASSERT_TRUE(waitForIdle());
  EXPECT_EQ(uploadRequests(), before);
  EXPECT_EQ(sentBySync(), 0);

  const QByteArray changed = sample_device::activityFit(1'101'234'567u, 4);
  writeFile(folder + activities.first().first, changed);
  QFile file(folder + activities.first().first);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
  file.close();
  before = uploadRequests();
  ipc->service()->startKinexaSync(kWatch, true);
  ASSERT_TRUE(waitUntil([&] { return keptTimes().value(md5Of(changed)) == 1; }, 60s));
  ASSERT_TRUE(waitForIdle());
  EXPECT_EQ(uploadRequests(), before + 1);
  EXPECT_EQ(sentBySync(), 1);
}

// The delete setting, and an activity the fitness service refuses (a good one with two bytes
// appended): the others are sent and leave the watch, and the sync succeeds, naming the refused
// one with the service's reason; it stays on the watch, its copy on the computer, and the next
// sync, with it alone on the watch, sends nothing and still names it.
TEST_F(SyncRoadTest, TheDeleteSettingAndARefusedActivity) {
  const QByteArray broken = sample_device::activityFit(1'100'400'000u, 40) + QByteArrayLiteral("\x00\x00");
  const QString brokenName = QStringLiteral("2024-11-13-00-00-00.fit");
  writeFile(volume + QLatin1Char('/') + sample_device::kActivityFolder + QLatin1Char('/') + brokenName, broken);
  // The upload's result as the user interface reads it: its phase and the files it set aside.
  const auto uploadResult = [&](QStringList& setAside) {
    for (const DeviceOpProgress& progress : ipc->service()->getCurrentSyncProgressesForDevice(kWatch)) {
      if (progress.token().operationType() != kOperationTypeSyncUpload) continue;
      for (const SetAsideUpload& entry : progress.info().syncUploadSetAside.value_or(QList<SetAsideUpload>()))
        setAside << entry.name + QLatin1Char('|') + entry.reason + QLatin1Char('|') + (entry.isNew ? "new" : "before");
      return progress.phase();
    }
    return -1;
  };
  startService();
  addTheWatch(true);
  ASSERT_TRUE(waitUntil([&] { return deviceActivities() == QStringList{brokenName}; }, 60s))
      << deviceActivities().join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(waitForIdle());
  EXPECT_EQ(kept().size(), 3);
  QStringList setAside;
  EXPECT_EQ(uploadResult(setAside), kPhaseSucceeded);
  const QString reason = QStringLiteral("The file is not a valid FIT file.");
  EXPECT_EQ(setAside, QStringList{brokenName + QLatin1Char('|') + reason + QStringLiteral("|new")});
  EXPECT_FALSE(ipc->service()->popLastSyncErrorForDevice(kWatch).has_value());
  EXPECT_EQ(readFile(NonVol::deviceCachePath(kWatch) + QStringLiteral("/RefusedSyncUploads/FIT_TYPE_4/") +
                     sample_device::kActivityFolder + QLatin1Char('/') + brokenName),
            broken);
  EXPECT_FALSE(recorded().contains(sample_device::kActivityFolder + QLatin1Char('/') + brokenName));

  // Alone on the watch now, it is not sent again; the sync still names it.
  const int before = uploadRequests();
  ipc->service()->startKinexaSync(kWatch, true);
  const QStringList stillSetAside{brokenName + QLatin1Char('|') + reason + QStringLiteral("|before")};
  qint32 phase = -1;
  EXPECT_TRUE(waitUntil(
      [&] {
        setAside.clear();
        phase = uploadResult(setAside);
        return setAside == stillSetAside && phase == kPhaseSucceeded;
      },
      60s))
      << phase << " " << setAside.join(QLatin1Char(',')).toStdString();
  ASSERT_TRUE(waitForIdle());
  EXPECT_EQ(uploadRequests(), before);
  EXPECT_EQ(deviceActivities(), QStringList{brokenName});
}

TEST_F(SyncRoadTest, AServiceKilledMidUploadFinishesEveryFileOnItsNextRun) {
  // The first upload is answered at once, the second held at the service while the test kills
  // the program.
  httplib::Client control("127.0.0.1", simulator->port());
  auto configure = [&](const QJsonObject& config) {
    const auto res =
        control.Post("/_sim/sync/config", QJsonDocument(config).toJson().toStdString(), "application/json");
    ASSERT_TRUE(res && res->status == 204);
  };
  configure({{"holdUploadsAfter", 1}, {"holdMs", 10000}});
  startService();
  addTheWatch();
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto res = control.Get("/_sim/sync/held");
        return res && res->body == "1";
      },
      60s));
  // The first file's record is written once its answer is in, beside the second upload's start.
  EXPECT_TRUE(waitUntil([&] { return !recorded().isEmpty(); }, 60s));
  EXPECT_EQ(recorded().size(), 1);
  killService();
  configure({{"holdMs", 0}});

  startService();
  // The watch is still plugged in: the new run syncs it at once.
  ASSERT_TRUE(waitUntil([&] { return recorded().size() == 3; }, 60s)) << recorded().size();
  ASSERT_TRUE(waitForIdle());
  // Each activity once at the service (the one that was on its way arrived again and was
  // answered "already there").
  const auto times = keptTimes();
  EXPECT_EQ(times.size(), 3);
  for (const auto& [name, bytes] : sample_device::activityFiles())
    EXPECT_TRUE(times.contains(md5Of(bytes))) << name.toStdString();
}

TEST_F(SyncRoadTest, TheAntWatchsBeaconStartsASyncAndItsActivitiesArrive) {
  ASSERT_NO_FATAL_FAILURE(plugAntStick());
  signIn(kAntWatch);
  startService();
  ASSERT_TRUE(waitUntil([&] { return ipc->service()->antHostStatus() == 2; }, 30s));

  // Found, paired and added as the user's device search would.
  ipc->service()->findNewAntDevice({});
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const ClientDeviceInfo& info : ipc->service()->getNewDevices())
          if (info.unitID() == kAntWatch) return true;
        return false;
      },
      60s));
  ipc->service()->authenticateDevice(kAntWatch);
  ASSERT_TRUE(waitUntil([&] { return ipc->service()->addDevice(kAntWatch).has_value(); }, 60s));

  // Its beacon says it has new data: the sync starts and the activities arrive.
  QSet<QString> expected;
  for (const QString& name : QDir(antFolder() + QStringLiteral("/Activities")).entryList(QDir::Files))
    expected.insert(md5Of(readFile(antFolder() + QStringLiteral("/Activities/") + name)));
  ASSERT_EQ(expected.size(), 3);
  ASSERT_TRUE(waitUntil(
      [&] {
        QSet<QString> got;
        for (const QJsonValue& v : kept()) got.insert(v.toObject().value("md5").toString());
        return got.contains(expected);
      },
      180s));
  EXPECT_TRUE(waitUntil([&] { return recorded(kAntWatch).size() == 3; }, 60s));
}

// The service ends promptly while a search for new ANT devices still waits on the stick (the
// only watch in range is left out, so the search would wait out its minute, as when the user
// searches again in the device search): the search ends with the service, and the service does
// not wait out the time it gives background work at its end.
TEST_F(SyncRoadTest, TheServiceEndsAtOnceWhileASearchForAntDevicesWaits) {
  ASSERT_NO_FATAL_FAILURE(plugAntStick());
  emptyFolder(NonVol::logsPath());
  startService();
  ASSERT_TRUE(waitUntil([&] { return ipc->service()->antHostStatus() == 2; }, 30s));
  const auto serviceLog = [] {
    QByteArray text;
    for (const QFileInfo& file : QDir(NonVol::logsPath()).entryInfoList({QStringLiteral("Service_*")}, QDir::Files))
      text += readFile(file.filePath());
    return text;
  };
  // The first search finds the watch; the next one leaves it out and waits for another.
  ipc->service()->findNewAntDevice({});
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const ClientDeviceInfo& info : ipc->service()->getNewDevices())
          if (info.unitID() == kAntWatch) return true;
        return false;
      },
      60s));
  ipc->service()->findNewAntDevice({kAntWatch});
  ASSERT_TRUE(waitUntil(
      [&] { return serviceLog().contains(QByteArrayLiteral("blacklist:{ ") + QByteArray::number(kAntWatch)); }, 30s));

  ipc.reset();
  EXPECT_TRUE(serviceProcess.stop(120s));
  const QByteArray log = serviceLog();
  EXPECT_TRUE(log.contains(QByteArrayLiteral("Dodoze Ostrel Service has stopped.")));
  EXPECT_FALSE(log.contains(QByteArrayLiteral("Background work is still running")));
}

}  // namespace
