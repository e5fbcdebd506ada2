#include "service/pellamService/app/ServiceAdapters.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/Garage.h"
#include "core/updates/SoftwareRequests.h"
#include "platform/Log.h"
#include "service/pellamService/reporting/AssetCollector.h"
#include "service/pellamService/devices/ServiceDeviceInfo.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/updates/ProgressMetrics.h"

namespace {

std::optional<ClientDevice> clientDeviceOf(const XMLDevicePtr& record) {
  if (!record) return std::nullopt;
  return record->clientDevice();
}

ClientDevice clientDeviceOf(const std::shared_ptr<DeviceRecord>& record) {
  const auto device = std::dynamic_pointer_cast<XMLDevice>(record);
  return device ? device->clientDevice() : ClientDevice();
}

QList<ClientDevice> clientDevicesOf(const QList<XMLDevicePtr>& records) {
  QList<ClientDevice> out;
  out.reserve(records.size());
  for (const XMLDevicePtr& record : records) {
    if (record) out.append(record->clientDevice());
  }
  return out;
}

QList<quint32> unitIDsOf(const QVariantList& list) {
  QList<quint32> out;
  for (const QVariant& value : list) out.append(value.toUInt());
  return out;
}

template <typename T>
std::optional<T> argumentAs(const QVariantList& arguments, qsizetype index) {
  if (index >= arguments.size()) return std::nullopt;
  const QVariant& value = arguments.at(index);
  if (value.metaType() == QMetaType::fromType<T>()) return value.value<T>();
  if constexpr (std::is_same_v<T, QString>) {
    if (value.canConvert<QString>()) return value.toString();
  }
  return std::nullopt;
}

::OperationService::TokenResult badArguments(const char* method) {
  return operationServiceError(kOperationNothingToQueueError,
                               QStringLiteral("The arguments of %1 do not name an operation").arg(QLatin1String(method)));
}

}  // namespace

ClientDeviceInfo clientDeviceInfoOf(const MutableDownloadedData& record) {
  const MountPointPtr mp = record.mountPoint();
  return ClientDeviceInfo::fromDeviceInfo(record, mp ? mp->mountType() : kMountTypeMassStorage, mp && mp->connected());
}

// ---- DeviceManagerBackend

bool DeviceManagerBackend::isLoadingDevices() { return mManager->isLoadingDevices(); }
std::optional<ClientDevice> DeviceManagerBackend::getDevice(quint32 unitID) {
  return clientDeviceOf(mManager->getManagedDevice(unitID));
}
std::optional<ClientDeviceInfo> DeviceManagerBackend::getUnmanagedDevice(quint32 unitID) {
  const ServiceDeviceInfoPtr device = mManager->getUnmanagedDevice(unitID);
  if (!device) return std::nullopt;
  return device->clientDeviceInfo();
}
QList<ClientDevice> DeviceManagerBackend::getAllDevices() { return clientDevicesOf(mManager->getAllDevices()); }
QList<ClientDevice> DeviceManagerBackend::getManagedDevicesOfMountType(qint32 mountType) {
  return clientDevicesOf(mManager->getManagedDevicesOfMountType(mountType));
}
QList<UnsupportedDevice> DeviceManagerBackend::attachedUnsupportedDevices() {
  return mManager->attachedUnsupportedDevices();
}
QList<ClientDeviceInfo> DeviceManagerBackend::getNewDevices() {
  QList<ClientDeviceInfo> out;
  for (const ServiceDeviceInfoPtr& device : mManager->getNewDevices()) {
    if (device) out.append(device->clientDeviceInfo());
  }
  return out;
}
std::optional<ClientDevice> DeviceManagerBackend::addDevice(quint32 unitID) {
  return clientDeviceOf(mManager->addDevice(unitID));
}
std::optional<ClientDevice> DeviceManagerBackend::getFullDevice(quint32 unitID) {
  return clientDeviceOf(mManager->getFullDevice(unitID));
}
void DeviceManagerBackend::ignoreDevice(quint32 unitID) { mManager->ignoreDevice(unitID); }
void DeviceManagerBackend::deleteDevice(quint32 unitID, bool removeBackups) {
  mManager->deleteDevice(unitID, removeBackups);
}
void DeviceManagerBackend::clearNewDevices() { mManager->clearNewDevices(); }
void DeviceManagerBackend::refreshDevices(bool forgetIgnored) { mManager->refreshDevices(forgetIgnored); }
void DeviceManagerBackend::refreshManagedConnectedDevices() { mManager->refreshManagedConnectedDevices(); }
void DeviceManagerBackend::refreshNicknames() { mManager->refreshNicknames(); }
void DeviceManagerBackend::checkServerForNickname(const ClientDevice& device) {
  if (const XMLDevicePtr record = mManager->getManagedDevice(device.unitID())) mManager->checkServerForNickname(record);
}
void DeviceManagerBackend::authenticateDevice(quint32 unitID) { mManager->authenticateDevice(unitID); }
void DeviceManagerBackend::findNewAntDevice(const QVariantList& excludedDevices) {
  mManager->findNewAntDevice(unitIDsOf(excludedDevices));
}
qint32 DeviceManagerBackend::antHostStatus() { return mManager->antHostStatus(); }
QList<ImmutableBackup> DeviceManagerBackend::backupsForDevice(quint32 unitID) {
  return mManager->backupsForDevice(unitID);
}
bool DeviceManagerBackend::factoryResetDevice(quint32 unitID) { return mManager->factoryResetDevice(unitID); }
void DeviceManagerBackend::setRemountDodozeModeToMassStorage(bool remount) {
  mManager->setRemountDodozeModeToMassStorage(remount);
}
void DeviceManagerBackend::getNetworkDeviceInfosFromServer(quint32 unitID, const QVariantList& networkUnitIds) {
  mManager->getNetworkDeviceInfosFromServer(unitID, unitIDsOf(networkUnitIds));
}

bool DeviceManagerBackend::setSetting(Setting setting, const QVariant& value, quint32 unitID) {
  switch (setting) {
    case Setting::FriendlyName: return mManager->setFriendlyName(value.toString(), unitID);
    case Setting::HasIgnoredWifiNoKinexaAccountPrompt:
      return mManager->setHasIgnoredWifiNoKinexaAccountPrompt(value.toBool(), unitID);
    case Setting::HasIgnoredOAuthNoKinexaAccountPrompt:
      return mManager->setHasIgnoredOAuthNoKinexaAccountPrompt(value.toBool(), unitID);
    case Setting::DeviceRegistrationEmail: return mManager->setDeviceRegistrationEmail(value.toString(), unitID);
    case Setting::AutoBackupEnabled: return mManager->setAutoBackupEnabled(value.toBool(), unitID);
    case Setting::DeleteFitnessFilesAfterTransfer:
      return mManager->setDeleteFitnessFilesAfterTransfer(value.toBool(), unitID);
    case Setting::HasSeenActivityTrackerError: return mManager->setHasSeenActivityTrackerError(value.toBool(), unitID);
    case Setting::HasSeenLowBatteryAlert: return mManager->setHasSeenLowBatteryAlert(value.toBool(), unitID);
    case Setting::PendingWlcOrderId: return mManager->setPendingWlcOrderId(value.toString(), unitID);
    case Setting::IsDualFitnessWellness: return mManager->setIsDualFitnessWellness(value.toBool(), unitID);
  }
  return false;
}

// ---- DeviceIOBackend

MountPointPtr DeviceIOBackend::mountPointOf(quint32 unitID) const {
  const XMLDevicePtr record = mManager->getManagedDevice(unitID);
  return record ? record->mountPoint() : nullptr;
}

void DeviceIOBackend::refreshSD(const std::optional<ClientDevice>& device) {
  if (!device) return;
  if (const MountPointPtr mp = mountPointOf(device->unitID())) mIO.refreshSD(mp);
}

bool DeviceIOBackend::eject(const std::optional<ClientDevice>& device) {
  if (!device) return false;
  const MountPointPtr mp = mountPointOf(device->unitID());
  return mp && mIO.eject(mp);
}

DeviceStorageInfo DeviceIOBackend::storageInfo(const std::optional<ClientDevice>& device) {
  if (!device) return {};
  const MountPointPtr mp = mountPointOf(device->unitID());
  if (!mp) return {};
  Error error;
  const quint64 internalFree = mIO.freeInternalSpace(mp, &error);
  const quint64 internalTotal = mIO.totalInternalCapacity(mp, &error);
  const quint64 sdFree = mIO.freeSDSpace(mp, &error);
  const quint64 sdTotal = mIO.totalSDCapacity(mp, &error);
  return DeviceStorageInfo(internalFree, internalTotal, sdFree, sdTotal, sdTotal != 0 && mIO.isSDWritable(mp));
}

bool DeviceIOBackend::fileExistsAtStorageLocation(int location, const ClientDevice& device, const QString& path) {
  const MountPointPtr mp = mountPointOf(device.unitID());
  return mp && mIO.fileExistsAtStorageLocation(quint64(location), mp, path);
}

qint64 DeviceIOBackend::fileSizeAtStorageLocation(int location, const ClientDevice& device, const QString& path) {
  const MountPointPtr mp = mountPointOf(device.unitID());
  if (!mp) return 0;
  Error error;
  return qint64(mIO.fileSizeAtStorageLocation(quint64(location), mp, path, &error));
}

void DeviceIOBackend::keepAlive(double timeout) { mIO.keepAlive(timeout); }
void DeviceIOBackend::disableKeepAlive() { mIO.disableKeepAlive(); }

// ---- OperationServiceBackend

OperationServiceBackend::OperationServiceBackend(std::shared_ptr<::OperationService> service, DeviceLookup devices)
    : mService(std::move(service)), mDevices(std::move(devices)) {}

namespace {

using Service = ::OperationService;
using Entry = OperationServiceBackend::Entry;

// The entry named `name` whose one argument is a record of type T (or text), then the device.
template <typename T>
std::pair<QByteArray, Entry> withArgument(const char* name,
                                          Service::TokenResult (Service::*method)(const T&, const Service::DevicePtr&)) {
  return {name, [method, name](Service& service, const QVariantList& arguments, const Service::DevicePtr& device) {
            const auto value = argumentAs<T>(arguments, 0);
            return value ? (service.*method)(*value, device) : badArguments(name);
          }};
}

// An entry point that takes the device only.
Entry deviceOnly(Service::TokenResult (Service::*method)(const Service::DevicePtr&)) {
  return [method](Service& service, const QVariantList&, const Service::DevicePtr& device) {
    return (service.*method)(device);
  };
}

}  // namespace

const QHash<QByteArray, OperationServiceBackend::Entry>& OperationServiceBackend::entries() {
  using S = Service;
  static const QHash<QByteArray, Entry> table{
      {"queueBackupForDevice:", deviceOnly(&S::queueBackupForDevice)},
      withArgument("queueRestoreBackup:forDevice:", &S::queueRestoreBackup),
      withArgument("queueTransfer:toDevice:", &S::queueTransfer),
      withArgument("queueGarage:forDevice:", &S::queueGarage),
      withArgument("queueLanguagePack:forDevice:", &S::queueLanguagePack),
      withArgument("queueSoftware:forDevice:", &S::queueSoftware),
      withArgument("queueImportantSoftware:forDevice:", &S::queueImportantSoftware),
      withArgument("queuePrepareGarage:forDevice:", &S::queuePrepareGarage),
      withArgument("queueDeleteFile:forDevice:", &S::queueDeleteFile),
      withArgument("queueReadFileOperationForPath:device:", &S::queueReadFileOperationForPath),
      {"queueReadFitSettingsOperationForDevice:", deviceOnly(&S::queueReadFitSettingsOperationForDevice)},
      {"queueReadAppSettingsOperationForDevice:", deviceOnly(&S::queueReadAppSettingsOperationForDevice)},
      {"queueReadOauthSettingsOperationForDevice:", deviceOnly(&S::queueReadOauthSettingsOperationForDevice)},
      {"queueReadWifiSettingsOperationForDevice:", deviceOnly(&S::queueReadWifiSettingsOperationForDevice)},
      {"queueRemountToMassStorage:", deviceOnly(&S::queueRemountToMassStorage)},
      {"queueReadMediaFilesOperationForDevice:", deviceOnly(&S::queueReadMediaFilesOperationForDevice)},
      {"queueEnumerateHuntingAudioOperationForDevice:software:",
       [](S& s, const QVariantList& a, const S::DevicePtr& d) {
         return s.queueEnumerateHuntingAudioOperationForDevice(d, a.value(0));
       }},
      {"queueMarineBulkSoftwareUpdateOperation:",
       [](S& s, const QVariantList& a, const S::DevicePtr&) {
         return s.queueMarineBulkSoftwareUpdateOperation(a.value(0).toString());
       }},
      {"queueChartSubscriptionUpdateOperation:subscription:customerGuid:",
       [](S& s, const QVariantList& a, const S::DevicePtr&) {
         return s.queueChartSubscriptionUpdateOperation(a.value(0), a.value(1), a.value(2).toString());
       }},
  };
  return table;
}

bool OperationServiceBackend::knowsMethod(const QByteArray& method) { return entries().contains(method); }

bool OperationServiceBackend::isRunning() { return mService->isRunning(); }

// Every operation of every queue: the operation service selects them with all 64 type bits.
void OperationServiceBackend::cancelAllOperations() { mService->cancelAllOperations(); }

std::optional<OperationToken> OperationServiceBackend::queue(const ipcbackend::OperationRequest& request) {
  const auto entry = entries().constFind(request.method);
  if (entry == entries().cend()) {
    // Requests whose records belong to features that are not part of the build yet.
    DLOG_WARN("OperationService: {} is not available", QString::fromLatin1(request.method));
    return std::nullopt;
  }
  std::shared_ptr<DeviceRecord> device;
  if (request.device) {
    device = mDevices(request.device->unitID());
    if (!device) {
      DLOG_WARN("OperationService: {} for unknown device {}", QString::fromLatin1(request.method), request.device->unitID());
      return std::nullopt;
    }
  }
  ::OperationService::TokenResult result = (*entry)(*mService, request.arguments, device);
  if (!result) {
    DLOG_WARN("OperationService: {} not queued: {}", QString::fromLatin1(request.method), result.error().localizedDescription());
    return std::nullopt;
  }
  return result.value();
}

void OperationServiceBackend::continueOperation(const QByteArray& method, const QVariantList&) {
  // The operations that wait for these answers are not part of the build yet.
  DLOG_WARN("OperationService: {} has no waiting operation", QString::fromLatin1(method));
}

void OperationServiceBackend::cancelOperation(const OperationToken& token, quint32 unitID) {
  mService->cancelOperation(token, unitID);
}
void OperationServiceBackend::cancelOperation(const OperationToken& token, const QString& uniqueCardId) {
  mService->cancelOperation(token, uniqueCardId);
}
void OperationServiceBackend::cancelOperationsOfType(quint64 typeMask, quint32 unitID) {
  mService->cancelOperationsOfType(typeMask, unitID);
}

double ProgressMetricsBackend::downloadRateKB() { return ::ProgressMetrics::sharedMetrics().downloadRateKB(); }

// ---- ClientProxyDeviceEvents

void ClientProxyDeviceEvents::devicesLoadedWithChanges(const QSet<quint32>&) { mProxy->devicesLoadedWithChanges(); }
void ClientProxyDeviceEvents::newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>& device) {
  if (device) mProxy->newDeviceConnectedAndOpen(device->clientDeviceInfo());
}
void ClientProxyDeviceEvents::newDeviceDisconnected(const std::shared_ptr<ServiceDeviceInfo>& device) {
  if (device) mProxy->newDeviceDisconnected(device->clientDeviceInfo());
}
void ClientProxyDeviceEvents::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) {
  if (device) mProxy->deviceConnected(clientDeviceOf(device), changed);
}
void ClientProxyDeviceEvents::deviceConnectionFailed(quint32 unitID) { mProxy->deviceConnectionFailed(unitID); }
void ClientProxyDeviceEvents::deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) {
  if (device) mProxy->deviceDisconnected(clientDeviceOf(device));
}
void ClientProxyDeviceEvents::deviceDeleted(const std::shared_ptr<DeviceRecord>& device) {
  if (device) mProxy->deviceDeleted(clientDeviceOf(device));
}
void ClientProxyDeviceEvents::deviceUpdated(const std::shared_ptr<DeviceRecord>& device, qint32 reason) {
  if (device) mProxy->deviceUpdated(clientDeviceOf(device), reason);
}
void ClientProxyDeviceEvents::newDeviceUpdated(const std::shared_ptr<ServiceDeviceInfo>& device, qint32 reason) {
  if (device) mProxy->newDeviceUpdatedAndOpen(device->clientDeviceInfo(), reason);
}
void ClientProxyDeviceEvents::deviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& device, const Error& error) {
  if (device) mProxy->deviceDetailsFailed(clientDeviceInfoOf(*device), error);
}
void ClientProxyDeviceEvents::antDeviceSearchComplete(bool foundNewDevice, const std::optional<Error>& error) {
  mProxy->antDeviceSearchComplete(foundNewDevice, error);
}
void ClientProxyDeviceEvents::antStickConnectionChanged(bool connected) { mProxy->antStickConnectionChanged(connected); }
void ClientProxyDeviceEvents::deviceAuthenticationComplete(const std::shared_ptr<MutableDownloadedData>& device,
                                                           const std::optional<Error>& error) {
  mProxy->deviceAuthenticationComplete(device ? clientDeviceInfoOf(*device) : ClientDeviceInfo(), error);
}
void ClientProxyDeviceEvents::getNetworkDeviceInfosFromServerComplete(quint32 unitID,
                                                                      const QList<NetworkDeviceInfo>& networkDevices) {
  QVariantList list;
  for (const NetworkDeviceInfo& info : networkDevices) list.append(QVariant::fromValue(info));
  mProxy->getNetworkDeviceInfosFromServerComplete(unitID, list);
}
void ClientProxyDeviceEvents::unsupportedDeviceConnected(const UnsupportedDevice& device) {
  mProxy->unsupportedDeviceConnected(device);
}
void ClientProxyDeviceEvents::unsupportedDeviceDisconnected(const UnsupportedDevice& device) {
  mProxy->unsupportedDeviceDisconnected(device);
}

// ---- ClientProxyProgress

void ClientProxyProgress::operationStatusChanged(const DeviceOpProgress& progress, quint32 unitID) {
  mProxy->operationStatusChanged(progress, unitID);
}
void ClientProxyProgress::operationProgressChanged(const DeviceOpProgress& progress, quint32 unitID) {
  mProxy->operationProgressChanged(progress, unitID);
}
void ClientProxyProgress::operationStatusChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) {
  mProxy->operationStatusChanged(progress, uniqueCardId);
}
void ClientProxyProgress::operationProgressChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) {
  mProxy->operationProgressChanged(progress, uniqueCardId);
}

// ---- The reports' neighbours

namespace {

class ReportDeviceOfRecord : public ReportDevice {
 public:
  explicit ReportDeviceOfRecord(XMLDevicePtr record) : mRecord(std::move(record)) {}
  quint32 unitID() const override { return mRecord->unitID(); }
  QString model() const override { return mRecord->model(); }
  bool isMountPointConnected() const override { return mRecord->isMountPointConnected(); }
  qint32 mountType() const override { return mRecord->mountType(); }
  DataTypesByName nameToDataTypes() const override { return mRecord->nameToDataTypes(); }
  const XMLDevicePtr& record() const { return mRecord; }

 private:
  XMLDevicePtr mRecord;
};

MountPointPtr mountPointOfReportDevice(const ReportDevice& device, Error* error) {
  const XMLDevicePtr record = ReportDevices::recordOf(device);
  MountPointPtr mp = record ? record->mountPoint() : nullptr;
  if (!mp && error) {
    *error = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), 700, QStringLiteral("The device is not connected"));
  }
  return mp;
}

class ReportingDeviceAssetCollector : public DeviceAssetCollector {
 public:
  explicit ReportingDeviceAssetCollector(const XMLDevicePtr& device)
      : DeviceAssetCollector(device), mCollector(AssetCollector::create(std::make_shared<ReportDeviceOfRecord>(device))) {}
  void collectAssets() override {
    DeviceAssetCollector::collectAssets();  // logs when the device has gone
    mCollector->collectAssets();
  }
  void cancel() override { mCollector->cancel(); }

 private:
  std::shared_ptr<AssetCollector> mCollector;
};

}  // namespace

void useReportingAssetCollector() {
  DeviceAssetCollector::setFactory([](const XMLDevicePtr& device) -> std::shared_ptr<DeviceAssetCollector> {
    if (!device) return nullptr;
    return std::make_shared<ReportingDeviceAssetCollector>(device);
  });
}

XMLDevicePtr ReportDevices::recordOf(const ReportDevice& device) {
  const auto* adapter = dynamic_cast<const ReportDeviceOfRecord*>(&device);
  return adapter ? adapter->record() : nullptr;
}

QList<UnitDescription> KnownDeviceRecords::allDevices() const {
  QList<UnitDescription> out;
  const auto manager = mManager.lock();
  if (!manager) return out;
  for (const XMLDevicePtr& record : manager->getAllDevices()) {
    if (record) out.append(record->unitDescription());
  }
  return out;
}

QList<ReportDevicePtr> ReportDevices::getAllDevices() const {
  QList<ReportDevicePtr> out;
  const auto manager = mManager.lock();
  if (!manager) return out;
  for (const XMLDevicePtr& record : manager->getAllDevices()) {
    if (record) out.append(std::make_shared<ReportDeviceOfRecord>(record));
  }
  return out;
}

qint32 ReportDevices::antHostStatus() const {
  const auto manager = mManager.lock();
  return manager ? manager->antHostStatus() : 0;
}

std::optional<QStringList> ReportDeviceIOAdapter::enumerateStorageLocation(quint64 location, const ReportDevice& device,
                                                                           const QString& path, bool recursive,
                                                                           Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  if (!mp) return std::nullopt;
  return mIO.enumerateStorageLocation(location, mp, path, recursive, nullptr, error);
}

qint64 ReportDeviceIOAdapter::fileSizeAtStorageLocation(quint64 location, const ReportDevice& device,
                                                        const QString& path, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  return mp ? qint64(mIO.fileSizeAtStorageLocation(location, mp, path, error)) : 0;
}

std::optional<QByteArray> ReportDeviceIOAdapter::readFileAtStorageLocation(quint64 location, const ReportDevice& device,
                                                                           const QString& path, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  if (!mp) return std::nullopt;
  return mIO.readFileAtStorageLocation(location, mp, path, error);
}

bool ReportDeviceIOAdapter::deleteFileInternal(const ReportDevice& device, const QString& path, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  return mp && mIO.deleteFileInternal(mp, path, error);
}
