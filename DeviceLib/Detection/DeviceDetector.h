#pragma once
// Where every connected device enters the service. The detector watches the workspace's
// volumes (a mounted volume with the description file is a plugged device, every unmounted
// volume an unplugged mount point; map card volumes go to its card detector), the USB bus
// through a udev monitor on a thread of its own (the maker's packet-protocol and MTP devices,
// the ANT stick and the unsupported devices) and the ANT manager (known devices its background
// search finds, the status of the ANT host). It lists the devices connected now and loads a
// device's model.
//
// What it finds goes into its device list (DeviceList.h), which tells the listeners with typed
// events on the main thread. A plugged device's description is read once, with the plug, and
// travels with the event. Each mounted volume is read on a thread of its own (volumes are outside
// input: one that is slow to read never delays another, nor the workspace's thread, which only
// starts the reads); a read whose volume was unmounted or mounted again meanwhile is dropped,
// and one still under way when the detector goes is left to end on its own. The USB handlers run
// on the main thread. Enumerations are worked out afresh each time.

#include "DeviceLib/Detection/DeviceList.h"
#include "DeviceLib/Detection/UpdatableSdCardDetector.h"
#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "core/device/DeviceRecords.h"
#include "platform/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class MtpDeviceManager;

class DeviceDetectorDelegate {
 public:
  virtual ~DeviceDetectorDelegate() = default;
  // Whether the packet-protocol USB device with this unit id is to switch to mass storage.
  virtual bool shouldRemountDevice(quint32 unitID) = 0;
};

class DeviceDetector : public std::enable_shared_from_this<DeviceDetector> {
 public:
  // Starts detection at once: volumes of the workspace (the shared one when none is given)
  // and the USB monitor of its udev source.
  static std::shared_ptr<DeviceDetector> create(std::weak_ptr<DeviceDetectorDelegate> delegate,
                                                std::shared_ptr<Workspace> workspace = nullptr);
  ~DeviceDetector();
  DeviceDetector(const DeviceDetector&) = delete;
  DeviceDetector& operator=(const DeviceDetector&) = delete;

  // The devices connected now. Unless `skipRemount`, packet-protocol devices that can switch
  // to mass storage are offered the switch and not listed.
  QList<DodozeMountedDevice> getConnectedDevices(bool skipRemount = false);
  DodozeDevicePtr loadDeviceAtMountPoint(const MountPointPtr& mountPoint, Error* error);
  std::optional<DodozeMountedDevice> searchForANTDeviceWithWhitelist(const QList<quint32>& whitelist,
                                                                     const QList<quint32>& blacklist, qint32 modes,
                                                                     Error* error);
  void setKnownAntDevices(const QVariantList& devices);
  QList<UnsupportedDevice> getUnsupportedDevicesConnected();
  QList<std::shared_ptr<MassStorageMountPoint>> getConnectedMassStorageDevices();
  QList<std::shared_ptr<USBDodozeModeMountPoint>> getConnectedDodozeModeDevices();
  QList<std::shared_ptr<MtpMountPoint>> getConnectedMtpDevices();
  void setTime(const MountPointPtr& mountPoint, Error* error);
  void setTimeAndRemount(const MountPointPtr& mountPoint, Error* error);

  StandardReaderFactory& factory() { return mFactory; }
  std::shared_ptr<DeviceDetectorDelegate> delegate() const { return mDelegate.lock(); }
  const std::shared_ptr<Workspace>& workspace() const { return mWorkspace; }
  // The devices found, and their events.
  DeviceList& devices() const { return *mDevices; }
  // The map cards mounted as volumes of their own.
  UpdatableSdCardDetector& sdCards() const { return *mSdCards; }

  // Serialises the work with packet-protocol USB devices and the MTP pass of an enumeration.
  static std::mutex& dodozeModeLock();
  // Software part numbers of two legacy watch models loaded from the built-in description
  // when their own declares no data types (configuration).
  static QStringList legacyPartNumbers();
  static void setLegacyPartNumbers(const QStringList& partNumbers);

  // Handlers of volume and USB events.
  void volumeMounted(const std::optional<QUrl>& volume);
  void volumeUnmounted(const std::optional<QUrl>& volume);
  void dodozeModeDeviceDetected(const USBRegistryInfo& info);
  void dodozeModeDeviceDetached(const std::optional<quint64>& ioId);
  // An MTP device came: it is opened and read, and plugged in. One that another program holds
  // (a service killed with it open lets it go only a moment later) is tried again, once a second
  // for ten seconds, while it stays on the bus.
  void mtpDeviceAttached(const QString& serialNumber, int busyTries = 0);
  // Whether the MTP device of the serial is on the bus now.
  static bool isOnTheBus(MtpDeviceManager& manager, const QString& serialNumber);
  void mtpDeviceDetached(const QString& serialNumber);
  void antStickConnected();
  void antStickDisconnected();
  // `kind`: the unsupported device type of the device's row (0 for a kind without a name).
  void unsupportedDeviceDetected(const std::optional<quint64>& ioId, quint32 kind = 0);
  void unsupportedDeviceDetached(const std::optional<quint64>& ioId, quint32 kind = 0);
  // One batch of USB events from the monitor: every device of the batch is reported.
  void usbEventsReceived(const QList<UsbEvent>& events);

 private:
  DeviceDetector(std::weak_ptr<DeviceDetectorDelegate> delegate, std::shared_ptr<Workspace> workspace);
  void start();
  void runUsbLoop();
  void stopUsbLoop();
  bool shouldRemount(quint32 unitID) const;
  // The model of a device from its reader, with the built-in description of the legacy models.
  static DodozeDevicePtr modelFromReader(DeviceReader& reader, const MountPointPtr& mountPoint);
  // The identity and model of the device on a mounted volume; nothing for other volumes.
  static std::optional<std::pair<DodozeMountedDevice, DodozeDevicePtr>> readVolume(const Workspace& workspace,
                                                                                   const QUrl& volume);

  // What the ANT manager tells, into the list.
  class AntEvents : public AntManagerListener {
   public:
    explicit AntEvents(std::shared_ptr<DeviceList> devices) : mDevices(std::move(devices)) {}
    void antDeviceDetected(const DodozeMountedDevice& device) override { mDevices->changed(device); }
    void antHostStatusChanged(qint32 status) override { mDevices->antHostStatusChanged(status); }

   private:
    const std::shared_ptr<DeviceList> mDevices;
  };

  // The reads of mounted volumes under way, and the latest event of each volume: a read
  // delivers its device only while its volume saw no event since it started.
  class VolumeReads;

  std::weak_ptr<DeviceDetectorDelegate> mDelegate;
  std::shared_ptr<Workspace> mWorkspace;
  StandardReaderFactory mFactory;
  const std::shared_ptr<DeviceList> mDevices = DeviceList::create();
  std::shared_ptr<UpdatableSdCardDetector> mSdCards;
  std::shared_ptr<AntManager> mAntManager;
  std::unique_ptr<AntEvents> mAntEvents;
  platform::NotificationObserver mMountObserver;
  platform::NotificationObserver mUnmountObserver;
  std::unique_ptr<UsbMonitor> mUsbMonitor;
  std::thread mUsbThread;
  int mWakeFd = -1;
  std::atomic<bool> mStop{false};
  std::shared_ptr<VolumeReads> mVolumeReads;
};
