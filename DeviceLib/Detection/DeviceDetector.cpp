#include "DeviceLib/Detection/DeviceDetector.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceManager.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "DeviceLib/Neighbours.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QHash>
#include <QMutex>
#include <condition_variable>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

class DeviceDetector::VolumeReads {
 public:
  // A new event of the volume: reads started before it no longer deliver.
  quint64 nextEvent(const QString& volume) {
    std::lock_guard lock(mMutex);
    return ++mEvents[volume];
  }
  // Runs `deliver` when the volume saw no event after `event` and the detector still lives, in
  // order with the volume's other events.
  template <typename Deliver>
  void deliverIfCurrent(const QString& volume, quint64 event, Deliver&& deliver) {
    std::lock_guard lock(mMutex);
    if (!mStopped && mEvents.value(volume) == event) deliver();
  }
  // An unmount: no read under way delivers any more, and the removal goes out in order.
  template <typename Deliver>
  void unmounted(const QString& volume, Deliver&& deliver) {
    std::lock_guard lock(mMutex);
    ++mEvents[volume];
    deliver();
  }
  void started() {
    std::lock_guard lock(mMutex);
    ++mRunning;
  }
  void ended() {
    std::lock_guard lock(mMutex);
    --mRunning;
    mEnded.notify_all();
  }
  // No read delivers from now on. Waits a little for the reads under way (they are bounded; only
  // a volume whose disk hangs keeps one), so none outlives the program's end in the usual case.
  void stop() {
    std::unique_lock lock(mMutex);
    mStopped = true;
    if (!mEnded.wait_for(lock, std::chrono::seconds(5), [this] { return mRunning == 0; })) {
      DLOG_WARN("{} volume reads still under way; they end on their own", mRunning);
    }
  }

 private:
  std::mutex mMutex;
  std::condition_variable mEnded;
  QHash<QString, quint64> mEvents;
  int mRunning = 0;
  bool mStopped = false;
};

namespace {
QMutex gLegacyMutex;
QStringList gLegacyPartNumbers = {QStringLiteral("006-B0482-00"), QStringLiteral("006-B0483-00")};
}  // namespace

std::shared_ptr<DeviceDetector> DeviceDetector::create(std::weak_ptr<DeviceDetectorDelegate> delegate,
                                                       std::shared_ptr<Workspace> workspace) {
  std::shared_ptr<DeviceDetector> detector(
      new DeviceDetector(std::move(delegate), workspace ? std::move(workspace) : Workspace::shared()));
  detector->start();
  return detector;
}

DeviceDetector::DeviceDetector(std::weak_ptr<DeviceDetectorDelegate> delegate, std::shared_ptr<Workspace> workspace)
    : mDelegate(std::move(delegate)), mWorkspace(std::move(workspace)), mVolumeReads(std::make_shared<VolumeReads>()) {}

DeviceDetector::~DeviceDetector() {
  mMountObserver.remove();
  mUnmountObserver.remove();
  mVolumeReads->stop();
  if (mAntManager) mAntManager->removeListener(mAntEvents.get());
  stopUsbLoop();
}

std::mutex& DeviceDetector::dodozeModeLock() {
  static std::mutex lock;
  return lock;
}

QStringList DeviceDetector::legacyPartNumbers() {
  QMutexLocker lock(&gLegacyMutex);
  return gLegacyPartNumbers;
}

void DeviceDetector::setLegacyPartNumbers(const QStringList& partNumbers) {
  QMutexLocker lock(&gLegacyMutex);
  gLegacyPartNumbers = partNumbers;
}

void DeviceDetector::start() {
  // The observers are removed in the destructor, which waits for a call under way, so they
  // hold no reference: the detector is never released on the workspace's thread.
  auto& center = mWorkspace->notificationCenter();
  mMountObserver = center.addObserver(kVolumeDidMount, [this](const platform::Notification& n) {
    const QVariant url = n.userInfo.value(kVolumeURLKey);
    volumeMounted(url.isValid() ? std::optional<QUrl>(url.toUrl()) : std::nullopt);
  });
  mUnmountObserver = center.addObserver(kVolumeDidUnmount, [this](const platform::Notification& n) {
    const QVariant url = n.userInfo.value(kVolumeURLKey);
    volumeUnmounted(url.isValid() ? std::optional<QUrl>(url.toUrl()) : std::nullopt);
  });
  mWorkspace->startWatching();
  USBDodozeDeviceFinderUtils::configurePacketLink();

  // Map cards mounted on their own, and what the ANT manager finds.
  mSdCards = UpdatableSdCardDetector::create(mWorkspace);
  std::weak_ptr<DeviceList> devices = mDevices;
  mSdCards->setHandler([devices](const DodozeMountedSdCard& card, bool connected) {
    if (auto list = devices.lock()) list->sdCardChanged(card, connected);
  });
  mAntManager = AntManager::sharedInstance();
  mAntEvents = std::make_unique<AntEvents>(mDevices);
  mAntManager->addListener(mAntEvents.get());

  mUsbMonitor = mWorkspace->udev()->createUsbMonitor();
  if (!mUsbMonitor) {
    DLOG_INFO("Could not start observing Dodoze-mode device attaches.");
    DLOG_INFO("Could not start observing ANT stick attaches.");
    return;
  }
  mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  mUsbThread = std::thread([this] { runUsbLoop(); });
}

void DeviceDetector::runUsbLoop() {
  platform::setCurrentThreadName(QStringLiteral("DeviceDetector"));
  while (!mStop) {
    pollfd fds[2] = {{mWakeFd, POLLIN, 0}, {mUsbMonitor->fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (mStop) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) {
      const QList<UsbEvent> events = mUsbMonitor->receive();
      if (!events.isEmpty()) usbEventsReceived(events);
    }
  }
}

void DeviceDetector::stopUsbLoop() {
  if (!mUsbThread.joinable()) return;
  mStop = true;
  const quint64 one = 1;
  if (::write(mWakeFd, &one, sizeof one) < 0) DLOG_WARN("Could not wake the USB thread");
  mUsbThread.join();
  ::close(mWakeFd);
}

DodozeDevicePtr DeviceDetector::modelFromReader(DeviceReader& reader, const MountPointPtr& mountPoint) {
  DodozeDevicePtr device = DodozeDevice::initWithReader(reader, mountPoint);
  if (device && legacyPartNumbers().contains(device->softwarePartNumber()) && device->nameToDataTypes().isEmpty()) {
    device = DeviceFinderUtils::loadCaldaneDefaultValuesWithDevice(*device);
  }
  return device;
}

bool DeviceDetector::shouldRemount(quint32 unitID) const {
  const auto delegate = mDelegate.lock();
  return delegate && delegate->shouldRemountDevice(unitID);
}

void DeviceDetector::usbEventsReceived(const QList<UsbEvent>& events) {
  std::weak_ptr<DeviceDetector> weak = weak_from_this();
  auto onMain = [weak](auto fn) {
    platform::dispatchMain([weak, fn] {
      if (auto self = weak.lock()) fn(*self);
    });
  };
  for (const UsbEvent& event : events) {
    const UsbDeviceEntry& device = event.device;
    const bool attached = event.action == UsbEvent::Attached;
    if (USBDodozeDeviceFinderUtils::isDodozeDevice(device)) {
      const qint32 type = USBDodozeDeviceFinderUtils::usbTypeForProductId(device.productId);
      if (type == kUsbTypeDodozeMode) {
        const USBRegistryInfo info{device.registryId(), USBDodozeDeviceFinderUtils::registryPath(device),
                                   kUsbTypeDodozeMode};
        if (attached) {
          // The device needs a moment before it answers on its link.
          platform::dispatchMainAfter(2000, [weak, info] {
            if (auto self = weak.lock()) self->dodozeModeDeviceDetected(info);
          });
        } else {
          const quint64 id = info.ioId;
          onMain([id](DeviceDetector& d) { d.dodozeModeDeviceDetached(id); });
        }
      } else if (type == kUsbTypeMtp) {
        const QString serial = device.serial;
        if (attached) onMain([serial](DeviceDetector& d) { d.mtpDeviceAttached(serial); });
        else onMain([serial](DeviceDetector& d) { d.mtpDeviceDetached(serial); });
      }
    }
    if (USBDodozeDeviceFinderUtils::isAntStick(device)) {
      if (attached) onMain([](DeviceDetector& d) { d.antStickConnected(); });
      else onMain([](DeviceDetector& d) { d.antStickDisconnected(); });
    }
    if (const auto row = UnsupportedDeviceConnectionUtils::rowFor(device)) {
      // The kind as the list of attached devices gives it, so that a device listed at start is
      // the same record when it goes.
      const quint64 id = device.registryId();
      const auto kind = quint32(UnsupportedDeviceConnectionUtils::getUnsupportedDeviceTypeFromString(row->kind));
      if (attached) onMain([id, kind](DeviceDetector& d) { d.unsupportedDeviceDetected(id, kind); });
      else onMain([id, kind](DeviceDetector& d) { d.unsupportedDeviceDetached(id, kind); });
    }
  }
}

void DeviceDetector::volumeMounted(const std::optional<QUrl>& volume) {
  if (!volume) {
    DLOG_WARN("Volume mounted, but no URL provided.");
    return;
  }
  DLOG_INFO("Volume mounted: {}", *volume);
  const QString key = volumeUrlForPath(volume->toLocalFile()).toString();
  const quint64 event = mVolumeReads->nextEvent(key);
  // The read holds what it needs, never the detector, so the detector may go while it runs.
  mVolumeReads->started();
  std::thread([reads = mVolumeReads, workspace = mWorkspace, devices = mDevices, url = *volume, key, event] {
    platform::setCurrentThreadName(QStringLiteral("VolumeRead"));
    const auto plugged = readVolume(*workspace, url);
    if (plugged) reads->deliverIfCurrent(key, event, [&] { devices->plugged(plugged->first, plugged->second); });
    reads->ended();
  }).detach();
}

std::optional<std::pair<DodozeMountedDevice, DodozeDevicePtr>> DeviceDetector::readVolume(const Workspace& workspace,
                                                                                          const QUrl& volume) {
  if (!DeviceFinderUtils::isDodozeMassStorageVolume(workspace, volume)) {
    DLOG_VERBOSE("Mounted volume at {} is not a Dodoze volume", volume);
    return std::nullopt;
  }
  // The volume as it was mounted, with its identity: the device is that volume from now on.
  const auto mountPoint = MassStorageMountPoint::create(workspace.detectedVolume(volume.toLocalFile()));
  Error error;
  StandardReaderFactory factory;
  const DeviceReaderPtr reader = factory.readerForMountPoint(mountPoint, &error);
  if (!reader) {
    DLOG_WARN("Could not get DeviceReader implementation for device at volume {}. Skipping...", volume);
    if (!error.domain().isEmpty()) DLOG_WARN("Error loading reader at volume {}: {}", volume, error);
    return std::nullopt;
  }
  DLOG_INFO("Dodoze device mounted at {}", volume);
  mountPoint->setExternalStorageLocations(reader->getExternalStorageLocations(nullptr));
  const auto identity = DodozeMountedDevice::initWithReader(*reader, mountPoint);
  if (!identity) return std::nullopt;
  return std::make_pair(*identity, modelFromReader(*reader, mountPoint));
}

void DeviceDetector::volumeUnmounted(const std::optional<QUrl>& volume) {
  if (!volume) {
    DLOG_WARN("Volume unmounted, but no URL provided.");
    return;
  }
  DLOG_INFO("Volume unmounted: {}", *volume);
  const MountPointPtr mountPoint = MassStorageMountPoint::create(*volume);
  mVolumeReads->unmounted(volumeUrlForPath(volume->toLocalFile()).toString(), [&] { mDevices->unplugged(mountPoint); });
}

void DeviceDetector::dodozeModeDeviceDetected(const USBRegistryInfo& info) {
  const auto mountPoint = std::make_shared<USBDodozeModeMountPoint>(info);
  Error error;
  const DeviceReaderPtr reader = mFactory.readerForMountPoint(mountPoint, &error);
  if (!mountPoint->connected()) {
    DLOG_WARN("Could not connect to Dodoze Mode device. Skipping...");
    return;
  }
  if (!reader) {
    DLOG_WARN("Could not get DeviceReader implementation for Dodoze Mode device. Skipping...");
    if (!error.domain().isEmpty()) DLOG_WARN("Error loading Dodoze Mode reader: {}", error);
    return;
  }
  if (DeviceIO::sharedInstance().agentFor(mountPoint)->supportsRemountToMassStorage()) {
    if (shouldRemount(mountPoint->deviceID())) setTimeAndRemount(mountPoint, nullptr);
    return;
  }
  if (const auto identity = DodozeMountedDevice::initWithReader(*reader, mountPoint)) {
    DodozeDevicePtr model;
    {
      std::lock_guard lock(dodozeModeLock());
      model = modelFromReader(*reader, mountPoint);
    }
    mDevices->plugged(*identity, model);
  }
}

void DeviceDetector::dodozeModeDeviceDetached(const std::optional<quint64>& ioId) {
  if (!ioId) {
    DLOG_WARN("Dodoze mode device detached, but no I/O Registry ID provided.");
    return;
  }
  DLOG_VERBOSE("Dodoze mode device detached: {}", *ioId);
  const MountPointPtr mountPoint =
      std::make_shared<USBDodozeModeMountPoint>(USBRegistryInfo{*ioId, {}, kUsbTypeDodozeMode});
  mDevices->unplugged(mountPoint);
}

void DeviceDetector::mtpDeviceAttached(const QString& serialNumber, int busyTries) {
  if (serialNumber.isEmpty()) {
    DLOG_WARN("Mtp device attached, but not serial number provided.");
    return;
  }
  const auto manager = MtpDeviceManager::sharedManager();
  // The session stays open from the identity to the description: the device is read once.
  Error error;
  const MtpDeviceConnectionPtr connection = manager->openDeviceWithSerialNumber(serialNumber, &error);
  if (!connection && !error.domain().isEmpty()) {
    constexpr int kBusyTries = 10;
    constexpr int kBusyWaitMs = 1000;
    if (error.is(QString::fromLatin1(kMtpErrorDomain), kMtpErrorConnecting) && busyTries < kBusyTries &&
        isOnTheBus(*manager, serialNumber)) {
      DLOG_INFO("The MTP device {} is held by another program; trying again in {} ms", serialNumber, kBusyWaitMs);
      std::weak_ptr<DeviceDetector> weak = weak_from_this();
      platform::dispatchMainAfter(kBusyWaitMs, [weak, serialNumber, busyTries] {
        if (auto self = weak.lock()) self->mtpDeviceAttached(serialNumber, busyTries + 1);
      });
      return;
    }
    DLOG_WARN("Could not open the MTP device {}: {}", serialNumber, error);
    return;
  }
  const auto identity = manager->getMountedDevice(serialNumber);
  if (!identity) return;
  DodozeDevicePtr model;
  if (connection) {
    if (const DeviceReaderPtr reader = mFactory.readerForMountPoint(identity->mountPoint(), &error))
      model = modelFromReader(*reader, identity->mountPoint());
  }
  mDevices->plugged(*identity, model);
}

bool DeviceDetector::isOnTheBus(MtpDeviceManager& manager, const QString& serialNumber) {
  const QString serial = MtpDeviceManager::normalizedSerial(serialNumber);
  for (const UsbDeviceRecord& record : manager.getRawDevices(nullptr).value_or(QList<UsbDeviceRecord>()))
    if (MtpDeviceManager::normalizedSerial(QString::fromStdString(record.serial)) == serial) return true;
  return false;
}

void DeviceDetector::mtpDeviceDetached(const QString& serialNumber) {
  DLOG_INFO("DeviceDetector - mtpDeviceDetached:");
  DLOG_INFO("DeviceDetector - SerialNumber: {}", serialNumber);
  if (serialNumber.isEmpty()) {
    DLOG_WARN("Mtp device detached, but no serial number provided.");
    return;
  }
  DLOG_VERBOSE("Mtp device detached: {}", serialNumber);
  // The device is gone: nothing is opened to name it.
  mDevices->unplugged(MtpDeviceManager::sharedManager()->mountPointForSerial(serialNumber));
}

void DeviceDetector::antStickConnected() {
  DLOG_INFO("ANT stick connected");
  AntManager::sharedInstance()->stickChanged(true);
  mDevices->antStickChanged(true);
}

void DeviceDetector::antStickDisconnected() {
  DLOG_INFO("ANT stick disconnected");
  AntManager::sharedInstance()->stickChanged(false);
  mDevices->antStickChanged(false);
}

void DeviceDetector::unsupportedDeviceDetected(const std::optional<quint64>& ioId, quint32 kind) {
  if (!ioId) {
    DLOG_WARN("Unsupported device detected, but no I/O Registry ID provided.");
    return;
  }
  DLOG_INFO("Unsupported device connected: {}", *ioId);
  mDevices->unsupportedDeviceChanged(UnsupportedDevice(*ioId, kind), true);
}

void DeviceDetector::unsupportedDeviceDetached(const std::optional<quint64>& ioId, quint32 kind) {
  if (!ioId) {
    DLOG_WARN("Unsupported device detached, but no I/O Registry ID provided.");
    return;
  }
  DLOG_VERBOSE("Unsupported device detached: {}", *ioId);
  mDevices->unsupportedDeviceChanged(UnsupportedDevice(*ioId, kind), false);
}

QList<std::shared_ptr<MassStorageMountPoint>> DeviceDetector::getConnectedMassStorageDevices() {
  QList<std::shared_ptr<MassStorageMountPoint>> out;
  for (const VolumeInfo& disk : DeviceFinderUtils::createDodozeMassStorageList(*mWorkspace)) {
    if (const auto url = DeviceFinderUtils::getVolumeForDisk(disk))
      out.append(MassStorageMountPoint::create(mWorkspace->detectedVolume(url->toLocalFile())));
  }
  return out;
}

QList<std::shared_ptr<USBDodozeModeMountPoint>> DeviceDetector::getConnectedDodozeModeDevices() {
  std::lock_guard lock(dodozeModeLock());
  QList<std::shared_ptr<USBDodozeModeMountPoint>> out;
  for (const USBRegistryInfo& info : USBDodozeDeviceFinderUtils::connectedPaths(*mWorkspace->udev())) {
    if (info.usbType == kUsbTypeDodozeMode) out.append(std::make_shared<USBDodozeModeMountPoint>(info));
  }
  return out;
}

QList<std::shared_ptr<MtpMountPoint>> DeviceDetector::getConnectedMtpDevices() {
  return MtpDeviceManager::sharedManager()->getMtpMountPoints();
}

QList<DodozeMountedDevice> DeviceDetector::getConnectedDevices(bool skipRemount) {
  QList<DodozeMountedDevice> out;
  QList<MountPointPtr> mountPoints;
  for (const auto& mp : getConnectedMassStorageDevices()) mountPoints.append(mp);
  for (const auto& mp : getConnectedDodozeModeDevices()) mountPoints.append(mp);
  for (const MountPointPtr& mountPoint : std::as_const(mountPoints)) {
    if (!mountPoint->connected()) continue;
    const bool dodozeMode = mountPoint->mountType() == kMountTypeDodozeModeUSB;
    std::unique_lock<std::mutex> lock(dodozeModeLock(), std::defer_lock);
    if (dodozeMode) lock.lock();
    Error error;
    const DeviceReaderPtr reader = mFactory.readerForMountPoint(mountPoint, &error);
    if (!reader) {
      DLOG_WARN("Failed to get DeviceReader for mount point type {}. Skipping...", mountPoint->mountType());
      if (!error.domain().isEmpty())
        DLOG_WARN("Error loading reader for mount point type {}: {}", mountPoint->mountType(), error);
      continue;
    }
    if (dodozeMode && !skipRemount) {
      if (DeviceIO::sharedInstance().agentFor(mountPoint)->supportsRemountToMassStorage()) {
        const auto* usb = static_cast<const USBDodozeModeMountPoint*>(mountPoint.get());
        if (shouldRemount(usb->deviceID())) setTimeAndRemount(mountPoint, nullptr);
        continue;
      }
    }
    if (const auto identity = DodozeMountedDevice::initWithReader(*reader, mountPoint)) {
      // One volume per unit: a second one (a copy of the description) is a twin, as is one of a
      // unit plugged on another volume.
      QString twinOf;
      if (mountPoint->mountType() == kMountTypeMassStorage) {
        for (const DodozeMountedDevice& listed : std::as_const(out)) {
          if (listed.unitID() == identity->unitID() && listed.mountPoint()->mountType() == kMountTypeMassStorage)
            twinOf = listed.mountPoint()->volumePath();
        }
      }
      if (!twinOf.isEmpty() || mDevices->isTwin(*identity, &twinOf)) {
        DeviceList::logTwin(*identity, twinOf);
        continue;
      }
      if (auto* massStorage = dynamic_cast<MassStorageMountPoint*>(mountPoint.get())) {
        massStorage->setExternalStorageLocations(reader->getExternalStorageLocations(nullptr));
      }
      mDevices->seen(*identity);
      out.append(*identity);
    }
  }
  std::lock_guard lock(dodozeModeLock());
  for (const auto& mtp : getConnectedMtpDevices()) {
    if (const auto identity = MtpDeviceManager::sharedManager()->getMountedDevice(mtp->serialNumber())) {
      mDevices->seen(*identity);
      out.append(*identity);
      setTime(mtp, nullptr);
    } else if (isOnTheBus(*MtpDeviceManager::sharedManager(), mtp->serialNumber())) {
      // On the bus but not opened (held a moment longer by the program before, a service that was
      // killed): it is tried again as a device that came.
      std::weak_ptr<DeviceDetector> weak = weak_from_this();
      const QString serial = mtp->serialNumber();
      platform::dispatchMainAfter(1000, [weak, serial] {
        if (auto self = weak.lock()) self->mtpDeviceAttached(serial, 1);
      });
    }
  }
  return out;
}

DodozeDevicePtr DeviceDetector::loadDeviceAtMountPoint(const MountPointPtr& mountPoint, Error* error) {
  if (!mountPoint) {
    DLOG_WARN("Mount point argument can not be nil.");
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(dodozeModeLock(), std::defer_lock);
  if (mountPoint->mountType() == kMountTypeDodozeModeUSB) lock.lock();
  const DeviceReaderPtr reader = mFactory.readerForMountPoint(mountPoint, error);
  if (!reader) {
    DLOG_WARN("Could not get DeviceReader implementation for device with mount point type {}.",
              mountPoint->mountType());
    return nullptr;
  }
  return modelFromReader(*reader, mountPoint);
}

std::optional<DodozeMountedDevice> DeviceDetector::searchForANTDeviceWithWhitelist(const QList<quint32>& whitelist,
                                                                                   const QList<quint32>& blacklist,
                                                                                   qint32 modes, Error* error) {
  return AntManager::sharedInstance()->searchForDeviceWithWhitelist(whitelist, blacklist, modes, error);
}

void DeviceDetector::setKnownAntDevices(const QVariantList& devices) {
  AntManager::sharedInstance()->setKnownAntDevices(devices);
}

QList<UnsupportedDevice> DeviceDetector::getUnsupportedDevicesConnected() {
  return UnsupportedDeviceConnectionUtils::connectedDevices(*mWorkspace->udev());
}

void DeviceDetector::setTime(const MountPointPtr& mountPoint, Error*) {
  DeviceIO& io = DeviceIO::sharedInstance();
  if (!io.agentFor(mountPoint)->supportsSetTime()) return;
  DLOG_INFO("Setting time on device {}", mountPoint->description());
  Error error;
  if (!io.agentFor(mountPoint)->setTime(QDateTime::currentDateTime(), &error))
    DLOG_ERROR("Failed to set time on device: {}", error);
}

void DeviceDetector::setTimeAndRemount(const MountPointPtr& mountPoint, Error* error) {
  setTime(mountPoint, nullptr);
  const auto* usb = dynamic_cast<const USBDodozeModeMountPoint*>(mountPoint.get());
  const quint32 deviceId = usb ? usb->deviceID() : 0;
  DLOG_INFO("Sending command to remount dodoze mode device to mass storage - deviceId: {}", deviceId);
  Error remountError;
  if (!DeviceIO::sharedInstance().agentFor(mountPoint)->remountToMassStorage(&remountError)) {
    DLOG_ERROR("Failed to remount device {} to mass storage", deviceId);
    if (!remountError.domain().isEmpty()) DLOG_ERROR("Error: {}", remountError);
    remountError.assignTo(error);
  }
}
