#pragma once
// The glue between the service's modules: each class here presents one real component in the
// shape another component asks for. The client proxy as the device manager's delegate (on the
// relay generated from the IPC description, ClientProxyDeviceRelay, beside the operation
// service's progress relay); the device manager and the device I/O facade as the reports'
// neighbours; the device manager's records as the devices the web queries name.

#include "service/pellamService/app/ClientProxyDeviceRelay.h"
#include "service/pellamService/app/ClientProxyProgress.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/query/KnownDevices.h"
#include "service/pellamService/reporting/ReportingNeighbours.h"

#include <memory>

class DeviceIO;

// What the user-interface program receives for a record of either kind.
ClientDeviceInfo clientDeviceInfoOf(const MutableDownloadedData& record);

// ---- The client proxy as a listener of the service's components.

// The wire forms of the service's records that the relays send (core/IPC/areas/Device.ipc):
// nothing for a missing record or a card that went unrecorded.
std::optional<ClientDevice> sentDevice(const std::shared_ptr<DeviceRecord>& record);
std::optional<ClientDeviceInfo> sentDeviceInfo(const std::shared_ptr<ServiceDeviceInfo>& device);
std::optional<ClientDeviceInfo> sentRecordInfo(const std::shared_ptr<MutableDownloadedData>& record);
// An empty summary for a missing record (a failed authentication).
ClientDeviceInfo recordInfoOrEmpty(const std::shared_ptr<MutableDownloadedData>& record);
QVariantList networkDeviceList(const QList<NetworkDeviceInfo>& devices);
std::optional<DodozeUpdatableSdCard> sentCard(const std::shared_ptr<SdCardRecord>& card);

// Sends the device manager's events to the user-interface program: the generated relay, and the
// events that may open the program on the way.
class ClientProxyDeviceEvents : public ClientProxyDeviceRelay {
 public:
  explicit ClientProxyDeviceEvents(std::shared_ptr<ClientProxy> proxy)
      : ClientProxyDeviceRelay(proxy), mProxy(std::move(proxy)) {}

  void devicesLoadedWithChanges(const QSet<quint32>& changedUnitIDs) override;
  void newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>& device) override;
  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;
  void newDeviceUpdated(const std::shared_ptr<ServiceDeviceInfo>& device, qint32 reason) override;

 private:
  std::shared_ptr<ClientProxy> mProxy;
};

// ---- The web queries' devices.

// The device manager's records; held weakly, like the reports' devices.
class KnownDeviceRecords : public KnownDevices {
 public:
  explicit KnownDeviceRecords(std::weak_ptr<::DeviceManager> manager) : mManager(std::move(manager)) {}
  QList<UnitDescription> allDevices() const override;

 private:
  std::weak_ptr<::DeviceManager> mManager;
};

// ---- The reports' neighbours.

// Holds the manager weakly: the reports' environment outlives the service's components.
class ReportDevices : public ReportDeviceSource {
 public:
  explicit ReportDevices(std::weak_ptr<::DeviceManager> manager) : mManager(std::move(manager)) {}
  QList<ReportDevicePtr> getAllDevices() const override;
  qint32 antHostStatus() const override;
  // The record behind a device of getAllDevices() (null for another kind of device).
  static XMLDevicePtr recordOf(const ReportDevice& device);

 private:
  std::weak_ptr<::DeviceManager> mManager;
};

// The device-attached operation's asset collection, done by the reports' asset collector.
// Install once at start-up; operations made afterwards collect for real.
void useReportingAssetCollector();

class ReportDeviceIOAdapter : public ReportDeviceIO {
 public:
  explicit ReportDeviceIOAdapter(::DeviceIO& io) : mIO(io) {}
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                                      bool recursive, Error* error) override;
  qint64 fileSizeAtStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                   Error* error) override;
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                                      Error* error) override;
  bool deleteFileInternal(const ReportDevice& device, const QString& path, Error* error) override;
  // The device side's lookup over the device's agent.
  std::optional<QStringList> getInternalFilesMatchingDataTypes(const QList<DeviceDataType>& dataTypes,
                                                               const ReportDevice& device, Error* error) override;

 private:
  ::DeviceIO& mIO;
};
