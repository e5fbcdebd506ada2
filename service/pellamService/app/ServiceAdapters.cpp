#include "service/pellamService/app/ServiceAdapters.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "service/pellamService/devices/DeviceIOUtilities.h"
#include "service/pellamService/devices/ServiceDeviceInfo.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/reporting/AssetCollector.h"
#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

ClientDeviceInfo clientDeviceInfoOf(const MutableDownloadedData& record) {
  const MountPointPtr mp = record.mountPoint();
  return ClientDeviceInfo::fromDeviceInfo(record, mp ? mp->mountType() : kMountTypeMassStorage, mp && mp->connected());
}

// ---- The wire forms the relays send

std::optional<ClientDevice> sentDevice(const std::shared_ptr<DeviceRecord>& record) {
  if (!record) return std::nullopt;
  const auto device = std::dynamic_pointer_cast<XMLDevice>(record);
  return device ? device->clientDevice() : ClientDevice();
}

std::optional<ClientDeviceInfo> sentDeviceInfo(const std::shared_ptr<ServiceDeviceInfo>& device) {
  if (!device) return std::nullopt;
  return device->clientDeviceInfo();
}

std::optional<ClientDeviceInfo> sentRecordInfo(const std::shared_ptr<MutableDownloadedData>& record) {
  if (!record) return std::nullopt;
  return clientDeviceInfoOf(*record);
}

ClientDeviceInfo recordInfoOrEmpty(const std::shared_ptr<MutableDownloadedData>& record) {
  return record ? clientDeviceInfoOf(*record) : ClientDeviceInfo();
}

QVariantList networkDeviceList(const QList<NetworkDeviceInfo>& devices) {
  QVariantList list;
  for (const NetworkDeviceInfo& info : devices) list.append(QVariant::fromValue(info));
  return list;
}

std::optional<DodozeUpdatableSdCard> sentCard(const std::shared_ptr<SdCardRecord>& card) {
  if (const auto recorded = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card)) return recorded->card();
  return std::nullopt;
}

// ---- ClientProxyDeviceEvents

void ClientProxyDeviceEvents::devicesLoadedWithChanges(const QSet<quint32>&) { mProxy->devicesLoaded(); }
void ClientProxyDeviceEvents::newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>& device) {
  if (const auto info = sentDeviceInfo(device)) mProxy->newDeviceConnectedAndOpen(*info);
}
void ClientProxyDeviceEvents::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) {
  if (const auto sent = sentDevice(device)) mProxy->deviceConnectedAndOpen(*sent, changed);
}
void ClientProxyDeviceEvents::newDeviceUpdated(const std::shared_ptr<ServiceDeviceInfo>& device, qint32 reason) {
  if (const auto info = sentDeviceInfo(device)) mProxy->newDeviceUpdatedAndOpen(*info, reason);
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
