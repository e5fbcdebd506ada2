#pragma once
// Pieces of the sync manager's tests: device records made from values, an operation service that
// queues fake operations and posts their notifications as the real one does, a consent service
// whose answers a test sets (or that never answers), a device manager and a delegate that record
// what they are told.

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/sync/SyncManager.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace syncmgrtest {

class BatteryReader : public ValueDeviceReader {
 public:
  qint64 battery = 0;
  bool getBatteryStatus(qint64* value, Error*) override {
    if (value) *value = battery;
    return true;
  }
};

struct DeviceSetup {
  DeviceSetup() = default;
  DeviceSetup(quint32 unit, qint32 segment = kMarketSegmentFitness, qint32 mount = kMountTypeMassStorage,
              QStringList types = {})
      : unitID(unit), marketSegment(segment), mountType(mount), dataTypes(std::move(types)) {}
  quint32 unitID = 3912345678u;
  qint32 marketSegment = kMarketSegmentFitness;
  qint32 mountType = kMountTypeMassStorage;
  QStringList dataTypes;  // besides FIT_TYPE_4
  qint64 battery = 0;
  UpdateFilesByPart updateFiles;
};

// A connected device set up as given (a volume in `folder`, or an ANT-FS link).
inline XMLDevicePtr makeDevice(const QString& folder, const DeviceSetup& setup = {}) {
  BatteryReader reader;
  reader.battery = setup.battery;
  reader.unitID = setup.unitID;
  reader.manufacturerID = 1;
  reader.deviceType = 2697;
  reader.model = QStringLiteral("Forelan 245");
  reader.softwarePartNumber = QStringLiteral("006-B2697-00");
  reader.softwareVersion = QStringLiteral("290");
  DataTypesByName types;
  for (const QString& name : QStringList{QStringLiteral("FIT_TYPE_4")} + setup.dataTypes)
    types.insert(name, DataTypeContainer(name));
  reader.dataTypes = types;
  reader.updateFiles = setup.updateFiles;
  reader.descriptionXml = QStringLiteral("<Device/>");
  MountPointPtr mp;
  if (setup.mountType == kMountTypeAntFS) {
    mp = std::make_shared<ANTFSMountPoint>(setup.unitID, 1, 1, QStringLiteral("Forelan 245"));
  } else {
    QDir().mkpath(folder);
    mp = MassStorageMountPoint::create(volumeUrlForPath(folder));
  }
  auto device = XMLDevice::initWithDevice(DodozeDevice::initWithReader(reader, mp));
  device->setCapabilities(Capabilities(setup.marketSegment, false, setup.mountType));
  return device;
}

inline OperationToken tokenFor(quint64 type, quint32 unitID) {
  const QString name = type == kOperationTypeSyncUpload       ? QStringLiteral("SyncUpload")
                       : type == kOperationTypeSyncDownload   ? QStringLiteral("SyncDownload")
                       : type == kOperationTypeTrueUp         ? QStringLiteral("TrueUp")
                       : type == kOperationTypeSoftwareUpdate ? QStringLiteral("Software")
                                                              : QStringLiteral("Other");
  return OperationToken(QStringLiteral("%1-%2").arg(name).arg(unitID), type);
}

inline DeviceOpProgress progressOf(const OperationToken& token, qint32 phase, const std::optional<Error>& error = {}) {
  MutableDeviceOpProgress progress(token);
  progress.setPhase(phase);
  if (error) progress.setInfo(ProgressInfo{.error = *error});
  return progress;
}

// Queues nothing real: each queued operation is a progress in phase 1, and the started
// notification goes out on the queuing thread.
class FakeOperations : public SyncOperations {
 public:
  std::mutex mutex;
  QStringList queued;     // "upload", "trueup", "download", "attached", "ephemeris", "software:<part>"
  QSet<QString> refused;  // kinds answered "not available"
  QHash<OperationToken, DeviceOpProgress> operations;
  quint64 runningTypes = 0;

  std::optional<OperationToken> queue(const QString& kind, quint64 type, quint32 unitID, Error* error,
                                      const QString& suffix = {}) {
    {
      std::lock_guard lock(mutex);
      if (refused.contains(kind)) {
        if (error) *error = operationNotAvailable(kind);
        return std::nullopt;
      }
      queued.append(suffix.isEmpty() ? kind : kind + QLatin1Char(':') + suffix);
    }
    OperationToken token = tokenFor(type, unitID);
    if (!suffix.isEmpty()) token = OperationToken(token.identifier() + QLatin1Char('-') + suffix, type);
    const DeviceOpProgress progress = progressOf(token, kPhasePreparing);
    {
      std::lock_guard lock(mutex);
      operations.insert(token, progress);
    }
    platform::NotificationCenter::defaultCenter().post(
        kOperationStartedNotification,
        QVariantMap{{kNotificationUnitIDKey, unitID}, {kNotificationProgressKey, QVariant::fromValue(progress)}});
    return token;
  }
  std::optional<OperationToken> queueSyncUploadForDevice(const XMLDevicePtr& d, bool, Error* e) override {
    return queue(QStringLiteral("upload"), kOperationTypeSyncUpload, d->unitID(), e);
  }
  std::optional<OperationToken> queueSyncTrueUp(const TrueUpRequest&, const XMLDevicePtr& d, const OperationToken&,
                                                Error* e) override {
    return queue(QStringLiteral("trueup"), kOperationTypeTrueUp, d->unitID(), e);
  }
  std::optional<OperationToken> queueSyncDownloadForDevice(const XMLDevicePtr& d, const OAuthInfo&, Error* e) override {
    return queue(QStringLiteral("download"), kOperationTypeSyncDownload, d->unitID(), e);
  }
  std::optional<OperationToken> queueDeviceAttached(const XMLDevicePtr& d, Error* e) override {
    return queue(QStringLiteral("attached"), kOperationTypeDeviceAttached, d->unitID(), e);
  }
  std::optional<OperationToken> queueEphemerisForDevice(const XMLDevicePtr& d, Error* e) override {
    return queue(QStringLiteral("ephemeris"), kOperationTypeEphemeris, d->unitID(), e);
  }
  std::optional<OperationToken> queueSoftware(const UpdateSoftwareRequest& r, const XMLDevicePtr& d,
                                              Error* e) override {
    return queue(QStringLiteral("software"), kOperationTypeSoftwareUpdate, d->unitID(), e,
                 r.update().updateKey().versionString());
  }
  std::optional<DeviceOpProgress> progressOfOperation(const OperationToken& token, quint32) override {
    std::lock_guard lock(mutex);
    const auto it = operations.constFind(token);
    if (it == operations.constEnd()) return std::nullopt;
    return *it;
  }
  quint64 runningOperationTypesForDevice(quint32) override {
    std::lock_guard lock(mutex);
    return runningTypes;
  }
  QStringList queuedNow() {
    std::lock_guard lock(mutex);
    return queued;
  }
};

// Answers on another thread, as the consent service does.
class FakeConsents : public SyncConsents {
 public:
  std::mutex mutex;
  ConsentResult privacy = kConsentResultGranted;  // types 6 and 7
  ConsentResult upload = kConsentResultGranted;   // types 1 and 2
  std::optional<Error> error;
  bool answers = true;
  QHash<ConsentType, ConsentState> states;  // getConsent; granted when missing
  QList<ConsentType> asked;
  std::atomic<int> rechecks{0};

  void checkConsents(const CheckConsentsRequest& request, CheckConsentsBlock completion) override {
    std::lock_guard lock(mutex);
    if (!answers) return;
    CheckConsentsResponse response;
    response.unitId = request.unitId;
    response.consentResult = request.consentTypes.contains(kConsentTypeKinexaPrivacy) ? privacy : upload;
    const auto e = error;
    platform::dispatchGlobal([completion, response, e] { completion(response, e); });
  }
  void getConsent(const GetConsentRequest& request, GetConsentBlock completion) override {
    std::lock_guard lock(mutex);
    asked.append(request.consentType);
    if (!answers) return;
    GetConsentResponse response;
    response.consentType = request.consentType;
    response.consentState = states.value(request.consentType, kConsentStateGranted);
    response.unitId = request.unitId;
    platform::dispatchGlobal([completion, response] { completion(response, std::nullopt); });
  }
  void recheckConsents(const CheckConsentsRequest&) override { ++rechecks; }
};

class FakeDevices : public SyncDevices {
 public:
  std::mutex mutex;
  QHash<quint32, XMLDevicePtr> devices;
  QSet<quint32> lowBatterySeen;
  quint64 freeSpace = quint64(1) << 40;
  XMLDevicePtr getDevice(quint32 unitID) override {
    std::lock_guard lock(mutex);
    return devices.value(unitID);
  }
  QList<XMLDevicePtr> getAllDevices() override {
    std::lock_guard lock(mutex);
    return devices.values();
  }
  void setHasSeenLowBatteryAlert(bool seen, quint32 unitID) override {
    std::lock_guard lock(mutex);
    if (seen) lowBatterySeen.insert(unitID);
    if (const auto d = devices.value(unitID)) d->setHasSeenLowBatteryAlert(seen);
  }
  void setLastKinexaSync(const QDateTime&, quint32) override {}
  void updateKessetProxyDevice(quint32) override {}
  void addDeviceManagerDelegate(DeviceManagerDelegate*) override {}
  void removeDeviceManagerDelegate(DeviceManagerDelegate*) override {}
  quint64 freeInternalSpace(const XMLDevicePtr&) override { return freeSpace; }
};

class RecordingDelegate : public SyncManagerDelegate {
 public:
  std::mutex mutex;
  QStringList calls;  // "started:<count>", "amended:<count>", "failed:<code>", "complete", "unknown:<types>"
  void add(const QString& call) {
    std::lock_guard lock(mutex);
    calls.append(call);
  }
  void syncStarted(const QList<DeviceOpProgress>& p, quint32) override {
    add(QStringLiteral("started:%1").arg(p.size()));
  }
  void syncAmended(const QList<DeviceOpProgress>& p, quint32) override {
    add(QStringLiteral("amended:%1").arg(p.size()));
  }
  void kinexaSyncFailedForDevice(quint32, const std::optional<Error>& e) override {
    add(QStringLiteral("failed:%1").arg(e ? e->code() : -1));
  }
  void kinexaSyncCompleteForDevice(quint32) override { add(QStringLiteral("complete")); }
  void unknownConsentsDetected(quint32, const QSet<ConsentType>& types) override {
    QList<ConsentType> sorted = types.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (ConsentType t : sorted) names << QString::number(t);
    add(QStringLiteral("unknown:") + names.join(QLatin1Char(',')));
  }
  QStringList now() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

class SyncManagerTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    operations = std::make_shared<FakeOperations>();
    consents = std::make_shared<FakeConsents>();
    devices = std::make_shared<FakeDevices>();
    recorder = std::make_shared<RecordingDelegate>();
    SyncManagerEnvironment environment;
    environment.operations = operations;
    environment.consents = consents;
    environment.devices = devices;
    environment.notify = [this](const QString& title, const QString&, quint32 action, quint32) {
      std::lock_guard lock(mutex);
      shown.append(QStringLiteral("%1/%2").arg(title).arg(action));
    };
    environment.antHostStatus = [this] { return antHostStatus.load(); };
    environment.cachedUpdates = [this](quint32) { return cachedUpdates; };
    environment.openUrl = [this](const QUrl& url) {
      std::lock_guard lock(mutex);
      opened.append(url);
    };
    manager = SyncManager::create(environment);
    manager->setDelegate(recorder);
  }
  void TearDown() override {
    manager->stop();
    manager.reset();
    webtest::SimulatorTest::TearDown();
  }

  XMLDevicePtr add(const DeviceSetup& setup = {}) {
    auto device = makeDevice(QDir(home.path()).filePath(QString::number(setup.unitID)), setup);
    std::lock_guard lock(devices->mutex);
    devices->devices.insert(setup.unitID, device);
    return device;
  }
  // Titles shown so far, with their action ("SyncFailed/0"), as the texts' keys read.
  QStringList shownNow() {
    std::lock_guard lock(mutex);
    return shown;
  }
  // Completes a tracked operation the way the device queue reports it, then waits for the sync
  // manager's queue.
  void complete(const OperationToken& token, quint32 unitID, qint32 phase, const std::optional<Error>& error = {}) {
    platform::NotificationCenter::defaultCenter().post(
        kOperationCompleteNotification,
        QVariantMap{{kNotificationUnitIDKey, unitID},
                    {kNotificationProgressKey, QVariant::fromValue(progressOf(token, phase, error))}});
    manager->drainQueue();
  }
  QString titleOf(const char* key) const { return DodozeBundles::getClientLocalizedString(QString::fromLatin1(key)); }

  QTemporaryDir home;
  std::shared_ptr<FakeOperations> operations;
  std::shared_ptr<FakeConsents> consents;
  std::shared_ptr<FakeDevices> devices;
  std::shared_ptr<RecordingDelegate> recorder;
  std::shared_ptr<SyncManager> manager;
  std::atomic<qint32> antHostStatus{2};
  std::optional<UpdateGroup> cachedUpdates;
  std::mutex mutex;
  QStringList shown;
  QList<QUrl> opened;
};

}  // namespace syncmgrtest
