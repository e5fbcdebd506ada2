#include "service/pellamService/devices/DeviceLibrary.h"

#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFileInfo>

template <typename T>
void DeviceLibrary::Index<T>::add(const std::shared_ptr<T>& device) {
  const MountPointPtr mountPoint = device->mountPoint();
  if (!mountPoint) return;
  std::lock_guard lock(mutex);
  byUnit.insert(device->unitID(), device);
  byMount[mountPoint] = device;
}

template <typename T>
void DeviceLibrary::Index<T>::remove(quint32 unitID) {
  std::lock_guard lock(mutex);
  byUnit.remove(unitID);
  for (auto it = byMount.begin(); it != byMount.end();) {
    if (it->second->unitID() == unitID) it = byMount.erase(it);
    else ++it;
  }
}

template <typename T>
std::shared_ptr<T> DeviceLibrary::Index<T>::forUnit(quint32 unitID) const {
  std::lock_guard lock(mutex);
  return byUnit.value(unitID);
}

template <typename T>
std::shared_ptr<T> DeviceLibrary::Index<T>::forMount(const MountPointPtr& mountPoint) const {
  if (!mountPoint) return nullptr;
  std::lock_guard lock(mutex);
  const auto it = byMount.find(mountPoint);
  return it == byMount.end() ? nullptr : it->second;
}

template <typename T>
QList<std::shared_ptr<T>> DeviceLibrary::Index<T>::all() const {
  std::lock_guard lock(mutex);
  QList<std::shared_ptr<T>> out;
  QSet<const T*> seen;
  out.reserve(byUnit.size());
  for (const auto& device : byUnit) {
    if (!seen.contains(device.get())) {
      seen.insert(device.get());
      out.append(device);
    }
  }
  for (const auto& [mountPoint, device] : byMount) {
    if (!seen.contains(device.get())) {
      seen.insert(device.get());
      out.append(device);
    }
  }
  return out;
}

template <typename T>
void DeviceLibrary::Index<T>::clear() {
  std::lock_guard lock(mutex);
  byUnit.clear();
  byMount.clear();
}

DeviceLibrary::DeviceLibrary() {
  const QString path = ignoredDevicesFilePath();
  if (!QFileInfo::exists(path)) return;
  Error error;
  const QVariant list = platform::PropertyList::read(path, &error);
  if (!list.isValid()) {
    DLOG_WARN("Could not read {}: {}", path, error);
    return;
  }
  for (const QVariant& value : list.toList()) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok) continue;
    const quint32 unitID = quint32(number);
    if (!mIgnored.contains(unitID)) {
      mIgnored.insert(unitID);
      mIgnoredOrder.append(unitID);
    }
  }
}

QString DeviceLibrary::ignoredDevicesFilePath() {
  return NonVol::appSupportPath() + QStringLiteral("/IgnoredDevices.plist");
}

void DeviceLibrary::addManagedDevice(const XMLDevicePtr& device) {
  if (!device) return;
  clear(device->unitID());
  mManaged.add(device);
}

void DeviceLibrary::addUnmanagedDevice(const ServiceDeviceInfoPtr& device) {
  if (!device) return;
  clear(device->unitID());
  mUnmanaged.add(device);
}

void DeviceLibrary::ignoreDevice(quint32 unitID) {
  {
    std::lock_guard lock(mIgnoredMutex);
    if (mIgnored.contains(unitID)) {
      DLOG_VERBOSE("Did not ignore device {} because it is already ignored.", unitID);
      return;
    }
    mIgnored.insert(unitID);
    mIgnoredOrder.append(unitID);
    writeIgnoredLocked();
  }
  removeUnmanagedDevice(unitID);
}

bool DeviceLibrary::ignored(quint32 unitID) const {
  std::lock_guard lock(mIgnoredMutex);
  return mIgnored.contains(unitID);
}

QSet<quint32> DeviceLibrary::ignoredDevices() const {
  std::lock_guard lock(mIgnoredMutex);
  return mIgnored;
}

XMLDevicePtr DeviceLibrary::managedDeviceForUnitID(quint32 unitID) const { return mManaged.forUnit(unitID); }
XMLDevicePtr DeviceLibrary::managedDeviceForMountPoint(const MountPointPtr& mp) const { return mManaged.forMount(mp); }
ServiceDeviceInfoPtr DeviceLibrary::unmanagedDeviceForUnitID(quint32 unitID) const {
  return mUnmanaged.forUnit(unitID);
}
ServiceDeviceInfoPtr DeviceLibrary::unmanagedDeviceForMountPoint(const MountPointPtr& mp) const {
  return mUnmanaged.forMount(mp);
}

std::shared_ptr<MutableDownloadedData> DeviceLibrary::anyDeviceForUnitID(quint32 unitID) const {
  if (auto managed = mManaged.forUnit(unitID)) return managed;
  return mUnmanaged.forUnit(unitID);
}

void DeviceLibrary::removeManagedDevice(quint32 unitID) { mManaged.remove(unitID); }
void DeviceLibrary::removeUnmanagedDevice(quint32 unitID) { mUnmanaged.remove(unitID); }

void DeviceLibrary::dissociateManagedDevice(const MountPointPtr& mountPoint) {
  if (!mountPoint) return;
  std::lock_guard lock(mManaged.mutex);
  mManaged.byMount.erase(mountPoint);
}

QList<XMLDevicePtr> DeviceLibrary::allManagedDevices() const { return mManaged.all(); }
QList<ServiceDeviceInfoPtr> DeviceLibrary::allUnmanagedDevices() const { return mUnmanaged.all(); }

QList<XMLDevicePtr> DeviceLibrary::getManagedDevicesOfMountType(qint32 mountType) const {
  QList<XMLDevicePtr> out;
  for (const XMLDevicePtr& device : allManagedDevices()) {
    const MountPointPtr mp = device->mountPoint();
    if (mp && mp->mountType() == mountType) out.append(device);
  }
  return out;
}

void DeviceLibrary::clearManagedDevices() { mManaged.clear(); }
void DeviceLibrary::clearUnmanagedDevices() { mUnmanaged.clear(); }

void DeviceLibrary::clearIgnoredDevices() {
  std::lock_guard lock(mIgnoredMutex);
  mIgnored.clear();
  mIgnoredOrder.clear();
  writeIgnoredLocked();
}

void DeviceLibrary::clear(quint32 unitID) {
  removeUnmanagedDevice(unitID);
  removeManagedDevice(unitID);
  std::lock_guard lock(mIgnoredMutex);
  if (mIgnored.remove(unitID)) {
    mIgnoredOrder.removeAll(unitID);
    writeIgnoredLocked();
  }
}

void DeviceLibrary::writeIgnoredLocked() const {
  QVariantList list;
  for (quint32 unitID : mIgnoredOrder) list.append(qint64(unitID));
  if (Error error; !platform::PropertyList::write(ignoredDevicesFilePath(), list, true, &error)) {
    DLOG_WARN("Could not write {}: {}", ignoredDevicesFilePath(), error);
  }
}
