#pragma once
// Pieces of the upload sync's tests: a copy of the sample watch as a volume and its device record,
// a host that hands out upload settings and counts firmware requests, a clock the acknowledgement
// waits move, an agent that fails chosen copies, and running one operation to its end.

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/updates/InstallRecords.h"
#include "core/util/NonVol.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>

namespace synctest {

// The device record of a volume as the device reader reads it, a fitness watch on mass storage.
inline XMLDevicePtr deviceOnVolume(const QString& volume, qint32 marketSegment = kMarketSegmentFitness) {
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  Error error;
  StandardReaderFactory factory;
  const DeviceReaderPtr reader = factory.readerForMountPoint(mp, &error);
  EXPECT_NE(reader, nullptr) << error.localizedDescription().toStdString();
  if (!reader) return nullptr;
  const auto model = DodozeDevice::initWithReader(*reader, mp);
  if (!model) return nullptr;
  auto device = XMLDevice::initWithDevice(model);
  device->setCapabilities(Capabilities(marketSegment, false, kMountTypeMassStorage));
  return device;
}

class FakeHost : public SyncUploadHost {
 public:
  std::mutex mutex;
  QList<UploadSettingsDataType> settings;
  std::optional<Error> error;
  std::atomic<int> firmwareRequests{0};
  void getConsentedUnitUploadSettings(quint32, bool, SettingsCompletion completion) override {
    std::lock_guard lock(mutex);
    if (error) completion(std::nullopt, error);
    else completion(settings, std::nullopt);
  }
  void startAutoFirmwareUpdate(const std::shared_ptr<XMLDevice>&) override { ++firmwareRequests; }
};

// Passes every call to the real agent, failing the copies of the named device paths.
class FailingAgent : public DeviceAgent {
 public:
  FailingAgent(DeviceAgentPtr real, QHash<QString, Error> failures)
      : mReal(std::move(real)), mFailures(std::move(failures)) {}
  MountPointPtr mountPoint() const override { return mReal->mountPoint(); }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override {
    return mReal->enumerateStorageLocation(location, path, recursive, progress, error);
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    return mReal->readFileAtStorageLocation(location, path, error);
  }
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    for (const TransferObject& object : objects) {
      if (const auto it = mFailures.constFind(object.sourcePath()); it != mFailures.constEnd()) {
        if (error) *error = *it;
        return false;
      }
    }
    return mReal->transferFiles(objects, progress, error);
  }
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    return mReal->deleteFileAtStorageLocation(location, path, error);
  }
  bool eject() override { return false; }
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override {
    return mReal->fileAttributesAtStorageLocation(location, path, error);
  }

 private:
  DeviceAgentPtr mReal;
  QHash<QString, Error> mFailures;
};

struct Ended {
  qint32 phase = 0;
  std::optional<Error> error;
  QList<qint32> phases;  // every phase the operation reported, in order
  // The entries of all the files' lists the operation reported, added up.
  qint64 publishedEntries = 0;
};

class PhaseRecorder : public DeviceOpDelegate {
 public:
  void operationStatusChanged(const DeviceOpProgress& progress) override {
    std::lock_guard lock(mutex);
    if (phases.isEmpty() || phases.last() != progress.phase()) phases.append(progress.phase());
    count(progress);
  }
  void operationProgressChanged(const DeviceOpProgress& progress) override {
    std::lock_guard lock(mutex);
    count(progress);
  }
  std::mutex mutex;
  QList<qint32> phases;
  qint64 publishedEntries = 0;

 private:
  void count(const DeviceOpProgress& progress) {
    publishedEntries += progress.info().syncUploadFiles.value_or(QList<SyncFile>()).size();
  }
};

class SyncUploadTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    volume = QDir(home.path()).filePath(QStringLiteral("FORELAN"));
    ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
    device = deviceOnVolume(volume);
    ASSERT_TRUE(device);
    // The computer's side of the device starts empty in every test of the process.
    QDir(NonVol::deviceCachePath(device->unitID())).removeRecursively();
    signInDevice(device->unitID());
    host = std::make_shared<FakeHost>();
    host->settings = {activitySettings()};
    environment.host = host;
    environment.agents = [this](const MountPointPtr& mp) -> DeviceAgentPtr {
      DeviceAgentPtr real = DeviceIO::sharedInstance().agentFor(mp);
      if (copyFailures.isEmpty()) return real;
      return std::make_shared<FailingAgent>(real, copyFailures);
    };
    environment.setLastKinexaSync = [this](const QDateTime&, quint32) { ++lastSyncStored; };
    environment.notify = [this](const QString& title, const QString&, quint32 action, quint32) {
      std::lock_guard lock(mutex);
      notifications.append({title, action});
    };
    environment.recheckConsents = [this](const CheckConsentsRequest&) { ++consentRechecks; };
  }

  QString uploadUrl() const { return simulator->url(QStringLiteral("/upload-service/upload/.fit")).toString(); }
  UploadSettingsUploadLocation location(const QString& url = {}, bool analytic = false) const {
    return UploadSettingsUploadLocation(url.isEmpty() ? uploadUrl() : url, true, analytic, {});
  }
  UploadSettingsDataType activitySettings(QList<UploadSettingsUploadLocation> locations = {}) const {
    if (locations.isEmpty()) locations = {location()};
    return UploadSettingsDataType(QStringLiteral("FIT_TYPE_4"), locations, {}, false);
  }

  QString activityPath(const QString& name) const {
    return volume + QLatin1Char('/') + sample_device::kActivityFolder + QLatin1Char('/') + name;
  }
  QStringList deviceActivities() const {
    return QDir(volume + QLatin1Char('/') + sample_device::kActivityFolder).entryList(QDir::Files, QDir::Name);
  }
  QString deviceFolder() const { return NonVol::deviceCachePath(device->unitID()); }
  QString copyPath(const QString& name) const {
    return deviceFolder() + QStringLiteral("/PendingSyncUploads/") + sample_device::kActivityFolder + QLatin1Char('/') +
           name;
  }
  // The records of a data type, each as the cache name it records (without the file's stamp).
  QSet<QString> recorded(const QString& dataType = QStringLiteral("FIT_TYPE_4")) const {
    QSet<QString> names;
    for (const QString& record : upload_records::load(deviceFolder()).value(dataType))
      names.insert(upload_records::cacheNameOf(record));
    return names;
  }
  // The record of an activity of the watch's activity folder: its path on the watch.
  static QString recordOf(const QString& name) { return sample_device::kActivityFolder + QLatin1Char('/') + name; }

  // Runs a new operation on the device to its end.
  Ended sync(bool autoUpdate = false, std::shared_ptr<SyncUploadOperation>* kept = nullptr) {
    auto op = std::make_shared<SyncUploadOperation>(device, autoUpdate, environment);
    auto recorder = std::make_shared<PhaseRecorder>();
    op->setDelegate(recorder);
    auto ended = std::make_shared<Ended>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    op->startWithCompletionHandler([ended, done](qint32 phase, const std::optional<Error>& error) {
      ended->phase = phase;
      ended->error = error;
      done->store(true);
    });
    op->allowDeviceAccess();
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return done->load(); }, std::chrono::seconds(60)));
    // The last status report reaches the delegate on the main thread.
    ostrel::test::waitUntil(
        [&] {
          std::lock_guard lock(recorder->mutex);
          return !recorder->phases.isEmpty() && isCompletePhase(recorder->phases.last());
        },
        std::chrono::seconds(5));
    {
      std::lock_guard lock(recorder->mutex);
      ended->phases = recorder->phases;
      ended->publishedEntries = recorder->publishedEntries;
    }
    if (kept) *kept = op;
    return *ended;
  }

  // What the simulator keeps: MD5 to the number of times the bytes arrived.
  QHash<QString, int> kept() const {
    httplib::Client client("127.0.0.1", simulator->port());
    QHash<QString, int> out;
    const auto res = client.Get("/_sim/sync/uploads");
    if (!res) return out;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array())
      out.insert(v.toObject().value("md5").toString(), v.toObject().value("times").toInt());
    return out;
  }
  int uploadRequests() const {
    int n = 0;
    for (const auto& r : received()) n += r.path.startsWith(QStringLiteral("/upload-service/upload")) ? 1 : 0;
    return n;
  }
  void configure(const QJsonObject& config) const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Post("/_sim/sync/config", QJsonDocument(config).toJson().toStdString(), "application/json");
    ASSERT_TRUE(res && res->status == 204);
  }
  static QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  }
  QStringList failedFileNames(const Error& error) const {
    QStringList names;
    for (const QVariant& v : error.userInfo().value(QString::fromLatin1(kFailedFileInfosKey)).toList())
      names << v.value<FailedFileInfo>().dataType + QLatin1Char(':') + v.value<FailedFileInfo>().message;
    return names;
  }

  QTemporaryDir home;
  QString volume;
  XMLDevicePtr device;
  std::shared_ptr<FakeHost> host;
  SyncUploadEnvironment environment;
  QHash<QString, Error> copyFailures;
  std::atomic<int> lastSyncStored{0};
  std::atomic<int> consentRechecks{0};
  std::mutex mutex;
  QList<QPair<QString, quint32>> notifications;
};

}  // namespace synctest
