#pragma once
// The glue between the service's modules: each class here presents one real component in the
// shape another component asks for. The client proxy as the device manager's delegate and as
// the operation service's progress delegate; the device manager and the device I/O facade as
// the reports' neighbours; the device manager's records as the devices the web queries name.

#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/operations/OperationService.h"
#include "service/pellamService/query/KnownDevices.h"
#include "service/pellamService/reporting/ReportingNeighbours.h"

#include <memory>

class DeviceIO;

// What the user-interface program receives for a record of either kind.
ClientDeviceInfo clientDeviceInfoOf(const MutableDownloadedData& record);

// ---- The client proxy as a listener of the service's components.

// Sends the device manager's events to the user-interface program.
class ClientProxyDeviceEvents : public DeviceManagerDelegate {
 public:
  explicit ClientProxyDeviceEvents(std::shared_ptr<ClientProxy> proxy) : mProxy(std::move(proxy)) {}

  void devicesLoadedWithChanges(const QSet<quint32>& changedUnitIDs) override;
  void newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>& device) override;
  void newDeviceDisconnected(const std::shared_ptr<ServiceDeviceInfo>& device) override;
  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;
  void deviceConnectionFailed(quint32 unitID) override;
  void deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) override;
  void deviceDeleted(const std::shared_ptr<DeviceRecord>& device) override;
  void deviceUpdated(const std::shared_ptr<DeviceRecord>& device, qint32 reason) override;
  void newDeviceUpdated(const std::shared_ptr<ServiceDeviceInfo>& device, qint32 reason) override;
  void deviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& device, const Error& error) override;
  void antDeviceSearchComplete(bool foundNewDevice, const std::optional<Error>& error) override;
  void antStickConnectionChanged(bool connected) override;
  void deviceAuthenticationComplete(const std::shared_ptr<MutableDownloadedData>& device,
                                    const std::optional<Error>& error) override;
  void getNetworkDeviceInfosFromServerComplete(quint32 unitID, const QList<NetworkDeviceInfo>& networkDevices) override;
  void unsupportedDeviceConnected(const UnsupportedDevice& device) override;
  void unsupportedDeviceDisconnected(const UnsupportedDevice& device) override;
  // The SD-card manager's cards (a card that went unrecorded is not sent).
  void updatableSdCardConnected(const std::shared_ptr<SdCardRecord>& card) override;
  void updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) override;

 private:
  std::shared_ptr<ClientProxy> mProxy;
};

// Sends the operation service's status and progress reports to the user-interface program.
class ClientProxyProgress : public OperationProgressDelegate {
 public:
  explicit ClientProxyProgress(std::shared_ptr<ClientProxy> proxy) : mProxy(std::move(proxy)) {}
  void operationStatusChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void operationProgressChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void operationStatusChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) override;
  void operationProgressChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) override;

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
