#include "service/pellamService/app/ServiceAdapters.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "service/pellamService/devices/DeviceIOUtilities.h"
#include "service/pellamService/devices/ServiceDeviceInfo.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/reporting/AssetCollector.h"
#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

namespace {

ClientDevice clientDeviceOf(const std::shared_ptr<DeviceRecord>& record) {
  const auto device = std::dynamic_pointer_cast<XMLDevice>(record);
  return device ? device->clientDevice() : ClientDevice();
}

}  // namespace

ClientDeviceInfo clientDeviceInfoOf(const MutableDownloadedData& record) {
  const MountPointPtr mp = record.mountPoint();
  return ClientDeviceInfo::fromDeviceInfo(record, mp ? mp->mountType() : kMountTypeMassStorage, mp && mp->connected());
}

// ---- ClientProxyDeviceEvents

void ClientProxyDeviceEvents::devicesLoadedWithChanges(const QSet<quint32>&) { mProxy->devicesLoaded(); }
void ClientProxyDeviceEvents::newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>& device) {
  if (device) mProxy->newDeviceConnectedAndOpen(device->clientDeviceInfo());
}
void ClientProxyDeviceEvents::newDeviceDisconnected(const std::shared_ptr<ServiceDeviceInfo>& device) {
  if (device) mProxy->newDeviceDisconnected(device->clientDeviceInfo());
}
void ClientProxyDeviceEvents::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) {
  if (device) mProxy->deviceConnectedAndOpen(clientDeviceOf(device), changed);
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
void ClientProxyDeviceEvents::deviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& device,
                                                  const Error& error) {
  if (device) mProxy->deviceDetailsFailed(clientDeviceInfoOf(*device), error);
}
void ClientProxyDeviceEvents::antDeviceSearchComplete(bool foundNewDevice, const std::optional<Error>& error) {
  mProxy->antDeviceSearchComplete(foundNewDevice, error);
}
void ClientProxyDeviceEvents::antStickConnectionChanged(bool connected) {
  mProxy->antStickConnectionChanged(connected);
}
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
void ClientProxyDeviceEvents::updatableSdCardConnected(const std::shared_ptr<SdCardRecord>& card) {
  if (const auto recorded = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card)) {
    mProxy->updatableSdCardConnected(recorded->card());
  }
}
void ClientProxyDeviceEvents::updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) {
  if (const auto recorded = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card)) {
    mProxy->updatableSdCardDisconnected(recorded->card());
  }
}

// ---- ClientProxyProgress

void ClientProxyProgress::operationStatusChanged(const DeviceOpProgress& progress, quint32 unitID) {
  mProxy->updateStateChanged(progress, unitID);
}
void ClientProxyProgress::operationProgressChanged(const DeviceOpProgress& progress, quint32 unitID) {
  mProxy->updateProgress(progress, unitID);
}
void ClientProxyProgress::operationStatusChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) {
  mProxy->updateStateChanged(progress, uniqueCardId);
}
void ClientProxyProgress::operationProgressChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) {
  mProxy->updateProgress(progress, uniqueCardId);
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
    *error = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                    QStringLiteral("The device is not connected"));
  }
  return mp;
}

class ReportingDeviceAssetCollector : public DeviceAssetCollector {
 public:
  explicit ReportingDeviceAssetCollector(const XMLDevicePtr& device)
      : DeviceAssetCollector(device),
        mCollector(AssetCollector::create(std::make_shared<ReportDeviceOfRecord>(device))) {}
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
  return mIO.agentFor(mp)->enumerateStorageLocation(location, path, recursive, nullptr, error);
}

qint64 ReportDeviceIOAdapter::fileSizeAtStorageLocation(quint64 location, const ReportDevice& device,
                                                        const QString& path, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  return mp ? qint64(mIO.agentFor(mp)->fileSizeAtStorageLocation(location, path, error)) : 0;
}

std::optional<QByteArray> ReportDeviceIOAdapter::readFileAtStorageLocation(quint64 location, const ReportDevice& device,
                                                                           const QString& path, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  if (!mp) return std::nullopt;
  return mIO.agentFor(mp)->readFileAtStorageLocation(location, path, error);
}

bool ReportDeviceIOAdapter::deleteFileInternal(const ReportDevice& device, const QString& path, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  return mp && mIO.agentFor(mp)->deleteFileInternal(path, error);
}

std::optional<QStringList> ReportDeviceIOAdapter::getInternalFilesMatchingDataTypes(
    const QList<DeviceDataType>& dataTypes, const ReportDevice& device, Error* error) {
  const MountPointPtr mp = mountPointOfReportDevice(device, error);
  if (!mp) return std::nullopt;
  return ::getInternalFilesMatchingDataTypes(*mIO.agentFor(mp), dataTypes, device.unitID(), error);
}
