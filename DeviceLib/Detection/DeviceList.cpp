#include "DeviceLib/Detection/DeviceList.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

std::shared_ptr<DeviceList> DeviceList::create() { return std::shared_ptr<DeviceList>(new DeviceList()); }

void DeviceList::addListener(DeviceListListener* listener) {
  if (listener) mListeners.add(listener);
}

void DeviceList::removeListener(DeviceListListener* listener) { mListeners.remove(listener); }

QString DeviceList::keyOf(const DodozeMountedDevice& identity) {
  if (identity.unitID() != 0) return QStringLiteral("unit:") + QString::number(identity.unitID());
  const MountPointPtr& mountPoint = identity.mountPoint();
  return QStringLiteral("at:") + (mountPoint ? mountPoint->description() : QString());
}

DeviceList::Entry* DeviceList::pluggedEntryAt(const MountPointPtr& mountPoint, QString* key) {
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
    if (it->plugged && sameMountPoint(it->current->mountPoint(), mountPoint)) {
      if (key) *key = it.key();
      return &it.value();
    }
  }
  return nullptr;
}

void DeviceList::forgetOldUnplugged() {
  while (int(mUnpluggedOrder.size()) > kKeptUnplugged) {
    const QString key = mUnpluggedOrder.front();
    mUnpluggedOrder.pop_front();
    const auto it = mEntries.constFind(key);
    if (it != mEntries.constEnd() && !it->plugged) mEntries.erase(it);
  }
}

void DeviceList::post(std::function<void(DeviceListListener&)> event) {
  std::weak_ptr<DeviceList> weak = weak_from_this();
  platform::dispatchMain([weak, event = std::move(event)] {
    if (auto self = weak.lock()) self->mListeners.forEach([&](DeviceListListener* listener) { event(*listener); });
  });
}

bool DeviceList::isTwin(const DodozeMountedDevice& identity, QString* pluggedAt) const {
  const MountPointPtr& mountPoint = identity.mountPoint();
  const DetectedVolume volume = mountPoint ? mountPoint->detectedVolume() : DetectedVolume{};
  if (identity.unitID() == 0 || !volume.identity.valid()) return false;
  DetectedDevicePtr current;
  {
    std::lock_guard lock(mMutex);
    const auto it = mEntries.constFind(keyOf(identity));
    if (it == mEntries.constEnd() || !it->plugged || !it->current) return false;
    current = it->current;
  }
  // Looked at outside the lock: the plugged device's volume may be slow to answer.
  const MountPointPtr& pluggedMountPoint = current->mountPoint();
  const DetectedVolume plugged = pluggedMountPoint ? pluggedMountPoint->detectedVolume() : DetectedVolume{};
  if (!plugged.identity.valid() || plugged.identity.sameAs(volume.identity) || !plugged.present()) return false;
  if (pluggedAt) *pluggedAt = plugged.path;
  return true;
}

void DeviceList::logTwin(const DodozeMountedDevice& identity, const QString& pluggedAt) {
  DLOG_WARN("The volume at {} names device {}, which is connected at {}: it is not that device, and nothing runs on it",
            identity.mountPoint() ? identity.mountPoint()->volumePath() : QString(), identity.unitID(), pluggedAt);
}

DetectedDevicePtr DeviceList::plugged(const DodozeMountedDevice& identity, const DodozeDevicePtr& description) {
  if (QString pluggedAt; isTwin(identity, &pluggedAt)) {
    logTwin(identity, pluggedAt);
    return nullptr;
  }
  DetectedDevicePtr device;
  {
    std::lock_guard lock(mMutex);
    Entry& entry = mEntries[keyOf(identity)];
    ++entry.plugs;
    entry.plugged = true;
    entry.current = std::make_shared<const DetectedDevice>(identity, description, entry.plugs, true);
    device = entry.current;
  }
  post([device](DeviceListListener& listener) { listener.deviceAdded(device); });
  return device;
}

DetectedDevicePtr DeviceList::unplugged(const MountPointPtr& mountPoint) {
  DetectedDevicePtr device;
  {
    std::lock_guard lock(mMutex);
    QString key;
    if (Entry* entry = pluggedEntryAt(mountPoint, &key)) {
      entry->plugged = false;
      // The mount point that went, as detection named it, with what the list knew of the device.
      entry->current = std::make_shared<const DetectedDevice>(
          DodozeMountedDevice::initWithIdentifier(entry->current->identity(), mountPoint),
          entry->current->description(), entry->plugs, false);
      device = entry->current;
      mUnpluggedOrder.push_back(key);
      forgetOldUnplugged();
    } else {
      device = std::make_shared<const DetectedDevice>(DodozeMountedDevice::initWithIdentifier({}, mountPoint), nullptr,
                                                      0, false);
    }
  }
  std::weak_ptr<DeviceList> weak = weak_from_this();
  platform::dispatchMain([weak, device] {
    DeviceIO::sharedInstance().deviceDisconnected(device->mountPoint());
    if (auto self = weak.lock())
      self->mListeners.forEach([&](DeviceListListener* listener) { listener->deviceRemoved(device); });
  });
  return device;
}

void DeviceList::changed(const DodozeMountedDevice& identity) {
  DetectedDevicePtr device;
  {
    std::lock_guard lock(mMutex);
    Entry& entry = mEntries[keyOf(identity)];
    if (!entry.plugged) {
      ++entry.plugs;
      entry.plugged = true;
    }
    const DodozeDevicePtr description = entry.current ? entry.current->description() : nullptr;
    entry.current = std::make_shared<const DetectedDevice>(identity, description, entry.plugs, true);
    device = entry.current;
  }
  post([device](DeviceListListener& listener) { listener.deviceChanged(device); });
}

void DeviceList::seen(const DodozeMountedDevice& identity) {
  std::lock_guard lock(mMutex);
  Entry& entry = mEntries[keyOf(identity)];
  if (entry.plugged && entry.current && sameMountPoint(entry.current->mountPoint(), identity.mountPoint())) return;
  if (!entry.plugged) ++entry.plugs;
  entry.plugged = true;
  entry.current = std::make_shared<const DetectedDevice>(identity, nullptr, entry.plugs, true);
}

void DeviceList::antStickChanged(bool attached) {
  post([attached](DeviceListListener& listener) { listener.antStickChanged(attached); });
}

void DeviceList::antHostStatusChanged(qint32 status) {
  post([status](DeviceListListener& listener) { listener.antHostStatusChanged(status); });
}

void DeviceList::unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected) {
  post([device, connected](DeviceListListener& listener) { listener.unsupportedDeviceChanged(device, connected); });
}

void DeviceList::sdCardChanged(const DodozeMountedSdCard& card, bool connected) {
  post([card, connected](DeviceListListener& listener) { listener.sdCardChanged(card, connected); });
}

QList<DetectedDevicePtr> DeviceList::pluggedDevices() const {
  std::lock_guard lock(mMutex);
  QList<DetectedDevicePtr> out;
  for (const Entry& entry : mEntries) {
    if (entry.plugged) out.append(entry.current);
  }
  return out;
}

DetectedDevicePtr DeviceList::pluggedDevice(quint32 unitID) const {
  std::lock_guard lock(mMutex);
  for (const Entry& entry : mEntries) {
    if (entry.plugged && entry.current->unitID() == unitID) return entry.current;
  }
  return nullptr;
}

DetectedDevicePtr DeviceList::pluggedDeviceAt(const MountPointPtr& mountPoint) const {
  std::lock_guard lock(mMutex);
  for (const Entry& entry : mEntries) {
    if (entry.plugged && sameMountPoint(entry.current->mountPoint(), mountPoint)) return entry.current;
  }
  return nullptr;
}
