#pragma once
// The devices the service knows: the managed devices (added by the user; XMLDevice), the new
// devices (connected, not added yet; ServiceDeviceInfo) and the unit ids the user chose to
// ignore, which persist in "IgnoredDevices.plist" of the application-support folder.
//
// A device is found by its unit id and by its mount point (any mount point equal to the one
// it was stored with). A unit id is in at most one of the two collections. Each collection
// has its own lock and no operation holds two of them at once; lists handed out are snapshots
// of shared records.

#include "service/pellamService/devices/ServiceDeviceInfo.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QHash>
#include <QSet>
#include <mutex>
#include <unordered_map>

class DeviceLibrary {
 public:
  // Reads the ignored-devices file once.
  DeviceLibrary();
  DeviceLibrary(const DeviceLibrary&) = delete;
  DeviceLibrary& operator=(const DeviceLibrary&) = delete;

  static QString ignoredDevicesFilePath();

  // Clears the unit id everywhere (also an ignore), then stores the device under its unit id
  // and mount point; a device without a mount point ends up absent.
  void addManagedDevice(const XMLDevicePtr& device);
  void addUnmanagedDevice(const ServiceDeviceInfoPtr& device);
  // Records the unit id as ignored (the file is rewritten) and forgets a new device with it.
  void ignoreDevice(quint32 unitID);
  bool ignored(quint32 unitID) const;
  QSet<quint32> ignoredDevices() const;

  XMLDevicePtr managedDeviceForUnitID(quint32 unitID) const;
  XMLDevicePtr managedDeviceForMountPoint(const MountPointPtr& mountPoint) const;
  ServiceDeviceInfoPtr unmanagedDeviceForUnitID(quint32 unitID) const;
  ServiceDeviceInfoPtr unmanagedDeviceForMountPoint(const MountPointPtr& mountPoint) const;
  // The managed device, else the new device, with the unit id.
  std::shared_ptr<MutableDownloadedData> anyDeviceForUnitID(quint32 unitID) const;

  void removeManagedDevice(quint32 unitID);
  void removeUnmanagedDevice(quint32 unitID);
  // Drops the mount-point key alone: the device stays reachable by unit id.
  void dissociateManagedDevice(const MountPointPtr& mountPoint);

  QList<XMLDevicePtr> allManagedDevices() const;
  QList<ServiceDeviceInfoPtr> allUnmanagedDevices() const;
  QList<XMLDevicePtr> getManagedDevicesOfMountType(qint32 mountType) const;

  void clearManagedDevices();
  void clearUnmanagedDevices();
  void clearIgnoredDevices();
  // Removes the unit id from the new devices, the managed devices and the ignored set.
  void clear(quint32 unitID);

 private:
  struct MountPointHash {
    size_t operator()(const MountPointPtr& mp) const { return mp ? mp->hash() : 0; }
  };
  struct MountPointEqual {
    bool operator()(const MountPointPtr& a, const MountPointPtr& b) const { return sameMountPoint(a, b); }
  };
  // One collection stored under two keys.
  template <typename T>
  struct Index {
    mutable std::mutex mutex;
    QHash<quint32, std::shared_ptr<T>> byUnit;
    std::unordered_map<MountPointPtr, std::shared_ptr<T>, MountPointHash, MountPointEqual> byMount;

    void add(const std::shared_ptr<T>& device);
    void remove(quint32 unitID);
    std::shared_ptr<T> forUnit(quint32 unitID) const;
    std::shared_ptr<T> forMount(const MountPointPtr& mountPoint) const;
    QList<std::shared_ptr<T>> all() const;
    void clear();
  };

  // Under mIgnoredMutex.
  void writeIgnoredLocked() const;

  Index<XMLDevice> mManaged;
  Index<ServiceDeviceInfo> mUnmanaged;
  mutable std::mutex mIgnoredMutex;
  QSet<quint32> mIgnored;
  QList<quint32> mIgnoredOrder;  // insertion order, for the file
};
