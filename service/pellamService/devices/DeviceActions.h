#pragma once
// The device manager's actions on whole devices: adding a new device to the library, deleting
// and ignoring devices, the factory reset, ANT authentication and search, re-reading a device's
// files, refreshing the library against the attached devices and the proxy folders of the
// maker's other program.

#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QList>
#include <atomic>
#include <mutex>

class DeviceManager;

class DeviceActions {
 public:
  explicit DeviceActions(DeviceManager& manager) : mManager(manager) {}
  DeviceActions(const DeviceActions&) = delete;
  DeviceActions& operator=(const DeviceActions&) = delete;

  XMLDevicePtr addDevice(quint32 unitID);
  XMLDevicePtr getFullDevice(quint32 unitID);
  XMLDevicePtr convertUnmanagedDevice(quint32 unitID);
  // Forgets a managed device: the library, the account records, its folder (all of it, or all but
  // its backups) and its sign-in tokens; then tells the delegates. Nothing for another unit.
  void deleteDevice(quint32 unitID, bool removeBackups);
  void ignoreDevice(quint32 unitID);
  bool factoryResetDevice(quint32 unitID);
  void authenticateDevice(quint32 unitID);
  void findNewAntDevice(const QList<quint32>& leaveOut);
  bool updateDeviceFiles(quint32 unitID);
  void refreshDevices(bool forgetIgnored);
  void refreshManagedConnectedDevices();
  void updateKessetProxyDevice(quint32 unitID);

 private:
  DeviceManager& mManager;
  std::recursive_mutex mActionLock;  // refreshes and proxy folders
  mutable std::mutex mActionMutex;   // the two remembered devices below
  XMLDevicePtr mLastLoadedDevice;
  DodozeDevicePtr mLastAuthAntDevice;
  std::atomic<quint64> mAntSearches{0};  // the searches for a new ANT device asked for
};
