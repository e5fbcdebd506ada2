#pragma once
// The devices device detection found, and the typed events that tell of them. Detection reports
// each plug, unplug and change here (from any thread); the list turns them into events that go
// out on the main thread, in the order they came in, to every listener, each event carrying the
// device it is about.
//
// A device keeps its entry across a replug: when it comes back (the same unit, the same kind of
// mount point) its new plug is counted on the same entry, so a listener can tell a device that
// returned (after a restart, a remount or a re-enumeration) from one seen for the first time.
// The description a plug carries was read once, when the device was plugged in; listeners use it
// instead of reading the device again.
//
// A device is the volume it was detected on, not what a file on it says: another volume whose
// description names a unit that is plugged on a volume still at its path is a copy of the
// device's files (a twin), not the device. Its plug is logged and refused: nobody hears of it.

#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "core/device/DeviceRecords.h"
#include "platform/ObserverSet.h"

#include <QHash>
#include <QList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// One device at one event: who it is, where it is reached and what it said of itself when it
// was plugged in. A snapshot: the list makes a new one for every event.
class DetectedDevice {
 public:
  DetectedDevice(DodozeMountedDevice identity, DodozeDevicePtr description, int plugCount, bool plugged)
      : mIdentity(std::move(identity)),
        mDescription(std::move(description)),
        mPlugCount(plugCount),
        mPlugged(plugged) {}

  // The identity the detector announced (unit id 0 for a mount point that went away unknown).
  const DodozeMountedDevice& identity() const { return mIdentity; }
  const MountPointPtr& mountPoint() const { return mIdentity.mountPoint(); }
  quint32 unitID() const { return mIdentity.unitID(); }
  // The device model read at the plug; null when the device was only identified (an ANT device
  // a search found, an MTP device identified by its manager) or read before the list knew it.
  const DodozeDevicePtr& description() const { return mDescription; }
  // Plugs of this device since detection started: 1 at its first, more when it came back.
  int plugCount() const { return mPlugCount; }
  bool replugged() const { return mPlugCount > 1; }
  bool plugged() const { return mPlugged; }

 private:
  DodozeMountedDevice mIdentity;
  DodozeDevicePtr mDescription;
  int mPlugCount = 0;
  bool mPlugged = false;
};

using DetectedDevicePtr = std::shared_ptr<const DetectedDevice>;

// What a listener of the list is told. Every call comes on the main thread; a listener answers
// only the events it needs.
class DeviceListListener {
 public:
  virtual ~DeviceListListener() = default;
  // A device was plugged in (again, when it is replugged()).
  virtual void deviceAdded(const DetectedDevicePtr&) {}
  // A device went away: its mount point, and its identity when the list knew the device.
  virtual void deviceRemoved(const DetectedDevicePtr&) {}
  // A plugged device told something new without a replug: the ANT background search found a
  // known device again.
  virtual void deviceChanged(const DetectedDevicePtr&) {}
  // The ANT USB stick was attached or detached; the status of the ANT host (0 no stick, 1 stick
  // not initialised, 2 ready) changed.
  virtual void antStickChanged(bool) {}
  virtual void antHostStatusChanged(qint32) {}
  // A USB device of the unsupported-device table came or went.
  virtual void unsupportedDeviceChanged(const UnsupportedDevice&, bool) {}
  // An updatable map card's volume was mounted or unmounted.
  virtual void sdCardChanged(const DodozeMountedSdCard&, bool) {}
};

class DeviceList : public std::enable_shared_from_this<DeviceList> {
 public:
  // Unplugged devices kept for their replug (the oldest go first).
  static constexpr int kKeptUnplugged = 64;

  static std::shared_ptr<DeviceList> create();
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // Listeners are not owned; a listener is removed before it goes away.
  void addListener(DeviceListListener* listener);
  void removeListener(DeviceListListener* listener);

  // ---- What detection reports (any thread).
  // A device was plugged in, with the description read now (may be null); null when it is a twin
  // of a plugged device, and refused.
  DetectedDevicePtr plugged(const DodozeMountedDevice& identity, const DodozeDevicePtr& description);
  // Whether the identity names a unit that is plugged on another volume, still at its path (a
  // twin); `pluggedAt` gets that volume's path. Devices reached otherwise than as volumes have no
  // twins.
  bool isTwin(const DodozeMountedDevice& identity, QString* pluggedAt = nullptr) const;
  // Logs a twin that is refused.
  static void logTwin(const DodozeMountedDevice& identity, const QString& pluggedAt);
  // The device at the mount point went away. The device I/O facade drops its agent before the
  // listeners hear of it.
  DetectedDevicePtr unplugged(const MountPointPtr& mountPoint);
  // A plugged device told something new.
  void changed(const DodozeMountedDevice& identity);
  // A device found by looking (an enumeration), not by an event: kept for its replug and its
  // removal, nobody is told.
  void seen(const DodozeMountedDevice& identity);
  void antStickChanged(bool attached);
  void antHostStatusChanged(qint32 status);
  void unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected);
  void sdCardChanged(const DodozeMountedSdCard& card, bool connected);

  // ---- Lookups (any thread).
  QList<DetectedDevicePtr> pluggedDevices() const;
  // The plugged device of a unit id, or at a mount point; null when none is.
  DetectedDevicePtr pluggedDevice(quint32 unitID) const;
  DetectedDevicePtr pluggedDeviceAt(const MountPointPtr& mountPoint) const;

 private:
  DeviceList() = default;
  struct Entry {
    DetectedDevicePtr current;
    int plugs = 0;
    bool plugged = false;
  };
  // The entry of an identity: its unit id, else its mount point's description.
  static QString keyOf(const DodozeMountedDevice& identity);
  Entry* pluggedEntryAt(const MountPointPtr& mountPoint, QString* key);
  void forgetOldUnplugged();
  // Sends the event to every listener on the main thread.
  void post(std::function<void(DeviceListListener&)> event);

  mutable std::mutex mMutex;
  QHash<QString, Entry> mEntries;
  std::deque<QString> mUnpluggedOrder;
  platform::ObserverSet<DeviceListListener*> mListeners;
};
