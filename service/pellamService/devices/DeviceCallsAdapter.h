#pragma once
// Serves the device calls of the user-interface program: the device manager's library and
// settings, and the device I/O facade on the mount point of the managed device a call names.
// Records go out as the client's device records; answers that take time (storage figures,
// server information) come back as the device area's callbacks, to whatever start-up hands in
// (the client proxy).

#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCDeviceCalls.h"

#include <memory>

class DeviceIO;
class DeviceManager;

class DeviceCallsAdapter : public ipc::DeviceCalls {
 public:
  DeviceCallsAdapter(std::shared_ptr<DeviceManager> manager, DeviceIO& io,
                     std::weak_ptr<ipc::DeviceCallbacks> callbacks)
      : mManager(std::move(manager)), mIO(io), mCallbacks(std::move(callbacks)) {}

  std::optional<ClientDevice> getManagedDeviceWithID(quint32 unitID) override;
  std::optional<ClientDeviceInfo> getUnmanagedDeviceWithID(quint32 unitID) override;
  QList<ClientDevice> getDevices() override;
  QList<ClientDevice> getManagedDevicesOfMountType(qint32 mountType) override;
  QList<UnsupportedDevice> getAttachedUnsupportedDevices() override;
  QList<ClientDeviceInfo> getNewDevices() override;
  std::optional<ClientDevice> addDevice(quint32 unitID) override;
  std::optional<ClientDevice> getFullDevice(quint32 unitID) override;
  void ignoreDevice(quint32 unitID) override;
  void deleteDevice(quint32 unitID, bool removeBackups) override;
  void clearNewDevices() override;
  void refreshDevices(bool forgetIgnored) override;
  void refreshManagedConnectedDevices() override;
  void refreshNickName(quint32 unitID) override;
  void authenticateDevice(quint32 unitID) override;
  void findNewAntDevice(const QVariantList& excludedDevices) override;
  qint32 antHostStatus() override;
  QList<ImmutableBackup> backupsForDevice(quint32 unitID) override;
  std::optional<QDateTime> unfinishedRestoreForDevice(quint32 unitID) override;
  bool factoryResetDevice(quint32 unitID) override;
  void setRemountDodozeModeToMassStorage(bool remount) override;
  void enableAntPingWithTimeout(double timeout) override;
  void disableAntPing() override;
  void getNetworkDeviceInfosFromServer(quint32 unitID, const QVariantList& networkUnitIds) override;
  void getDeviceInfoFromServer(quint32 unitID) override;
  bool setFriendlyName(const QString& name, quint32 device) override;
  bool setHasIgnoredWifiNoKinexaAccountPrompt(bool ignored, quint32 device) override;
  bool setHasIgnoredOAuthNoKinexaAccountPrompt(bool ignored, quint32 device) override;
  bool setDeviceRegistrationEmail(const QString& email, quint32 device) override;
  bool setDeviceAutoBackupEnabled(bool enabled, quint32 device) override;
  bool setDeviceDeleteFitnessFilesAfterTransfer(bool deleteFiles, quint32 device) override;
  bool setHasSeenActivityTrackerError(bool seen, quint32 device) override;
  bool setHasSeenLowBatteryAlert(bool seen, quint32 device) override;
  bool setPendingWlcOrderId(const QString& orderId, quint32 device) override;
  bool setIsDualFitnessWellness(bool isDual, quint32 unitID) override;
  void refreshSDForDevice(quint32 unitID) override;
  bool eject(quint32 unitID) override;
  void startGetDeviceStorageInfoForDevice(quint32 unitID) override;
  bool getFileExists(const QString& path, quint32 device, quint64 atStorageLocation) override;
  qint64 getSizeOfFile(const QString& path, quint32 device, quint64 atStorageLocation) override;
  qint64 getSizeOfFiles(const QStringList& paths, quint32 device, quint64 atStorageLocation) override;

 private:
  std::shared_ptr<DeviceManager> mManager;
  DeviceIO& mIO;
  std::weak_ptr<ipc::DeviceCallbacks> mCallbacks;
};
