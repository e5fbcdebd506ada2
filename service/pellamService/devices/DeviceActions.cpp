// The device manager's actions on whole devices: adding, deleting and ignoring devices, the
// factory reset, ANT authentication and search, re-reading a device's files, refreshing the
// library against the attached devices and the proxy folders of the maker's other program.
#include "service/pellamService/devices/DeviceActions.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "UtilLib/SafeMethods.h"
#include "core/consent/ConsentUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Removes everything in the folder but the "Backups" folder.
void removeAllButBackups(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (name == kBackupsFolderName) continue;
    safelyRemoveItemAtPath(dir.filePath(name));
  }
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

XMLDevicePtr DeviceActions::convertUnmanagedDevice(quint32 unitID) {
  {
    std::lock_guard lock(mActionMutex);
    if (mLastLoadedDevice && mLastLoadedDevice->unitID() == unitID) return mLastLoadedDevice;
  }
  const ServiceDeviceInfoPtr info = mManager.getUnmanagedDevice(unitID);
  if (!info) {
    DLOG_WARN("Could not get full device {}. There was no record of the device in the device library.", unitID);
    return nullptr;
  }
  DodozeDevicePtr loaded;
  {
    std::lock_guard lock(mActionMutex);
    if (mLastAuthAntDevice && mLastAuthAntDevice->unitID() == unitID) loaded = mLastAuthAntDevice;
  }
  if (!loaded) {
    const auto caps = info->capabilities();
    const qint32 segment = caps ? caps->marketSegment() : 0;
    const bool brindle = caps && caps->isBrindle();
    // The description read when the device was plugged in, else the device read now.
    const DetectedDevicePtr plugged = mManager.detector()->devices().pluggedDeviceAt(info->mountPoint());
    Error error;
    loaded = plugged && plugged->description() && plugged->unitID() == unitID
                 ? mManager.repairedDescription(plugged->description(), segment, brindle)
                 : mManager.loadDeviceAtMountPoint(info->mountPoint(), segment, brindle, &error);
    if (!loaded) {
      if (error.domain().isEmpty()) DLOG_ERROR("Unknown error loading device {}", unitID);
      else DLOG_ERROR("Error loading device {}: {}", unitID, error.localizedDescription());
      return nullptr;
    }
  }
  const XMLDevicePtr record = XMLDevice::initWithDevice(loaded);
  record->setAutoBackupEnabled(true);
  record->updateDownloadedData(*info);
  std::lock_guard lock(mActionMutex);
  mLastLoadedDevice = record;
  return record;
}

XMLDevicePtr DeviceActions::addDevice(quint32 unitID) {
  const XMLDevicePtr record = convertUnmanagedDevice(unitID);
  if (!record) return nullptr;
  // The servers' answers for the new device (capabilities, serial number, image...) land on its
  // record under the device's lock; they may have come after the record above was made, or
  // come while the device is added. Taking what the new device holds now and adding under that
  // lock loses none of them: a later answer finds the managed record.
  const auto lock = DeviceUtilities::lockDevice(unitID);
  if (const ServiceDeviceInfoPtr info = mManager.getUnmanagedDevice(unitID)) record->updateDownloadedData(*info);
  if (!mManager.addDeviceToLibrary(record)) return nullptr;
  return record;
}

XMLDevicePtr DeviceActions::getFullDevice(quint32 unitID) {
  if (XMLDevicePtr managed = mManager.getManagedDevice(unitID)) return managed;
  return convertUnmanagedDevice(unitID);
}

void DeviceActions::deleteDevice(quint32 unitID, bool removeBackups) {
  {
    std::lock_guard lock(mActionMutex);
    if (mLastLoadedDevice && mLastLoadedDevice->unitID() == unitID) mLastLoadedDevice.reset();
  }
  const auto library = mManager.deviceLibrary();
  if (!library) return;
  XMLDevicePtr record;
  {
    // Out of the library and its folder cleared under the device's lock: a setter under way
    // (a late server answer) saved before or finds no device afterwards.
    const auto lock = DeviceUtilities::lockDevice(unitID);
    record = library->managedDeviceForUnitID(unitID);
    if (!record) return;
    library->removeManagedDevice(unitID);
    const QString folder = NonVol::deviceCachePath(unitID);
    if (removeBackups) safelyRemoveItemAtPath(folder);
    else removeAllButBackups(folder);
  }
  ConsentUtil::removeFromAccountDictionary(unitID);
  // The device's sign-ins go with it: its fitness-service token and its store-service tokens,
  // both kept under its unit id. A missing one is no failure.
  OAuthUtil& tokens = OAuthUtil::sharedInstance();
  tokens.deleteInfoForDevice(unitID, nullptr);
  tokens.deleteItInfoForKey(QString::number(unitID), nullptr);
  mManager.events().forEachDelegate([&](DeviceManagerDelegate& d) { d.deviceDeleted(record); });
}

void DeviceActions::ignoreDevice(quint32 unitID) {
  const auto library = mManager.deviceLibrary();
  {
    // The device's backups stay: ignoring forgets the device, not the user's files. As with a
    // delete, the device leaves the library under its lock before its folder is cleared.
    const auto lock = DeviceUtilities::lockDevice(unitID);
    if (library) library->ignoreDevice(unitID);
    removeAllButBackups(NonVol::deviceCachePath(unitID));
  }
  if (library && library->allUnmanagedDevices().isEmpty()) DeviceIO::sharedInstance().disableKeepAlive();
}

bool DeviceActions::factoryResetDevice(quint32 unitID) {
  DLOG_INFO("Issuing Factory reset for device {}", unitID);
  const XMLDevicePtr record = mManager.getManagedDevice(unitID);
  if (!record) {
    DLOG_ERROR("FactoryResetDevice: could not find device ({})", qint32(unitID));
    return false;
  }
  const MountPointPtr mountPoint = record->mountPoint();
  if (!mountPoint) {
    DLOG_ERROR("FactoryResetDevice: mount point is null ({})", qint32(unitID));
    return false;
  }
  Error error;
  if (!DeviceIO::sharedInstance().agentFor(mountPoint)->factoryReset(&error)) {
    DLOG_ERROR("FactoryResetDevice: {}", error);
    return false;
  }
  return true;
}

void DeviceActions::authenticateDevice(quint32 unitID) {
  auto self = mManager.shared_from_this();
  platform::dispatchGlobal([self, unitID] {
    const auto device = self->getAnyDevice(unitID);
    const MountPointPtr mountPoint = device ? device->mountPoint() : nullptr;
    Error error;
    if (!DeviceIO::sharedInstance().agentFor(mountPoint)->authenticate(&error)) {
      self->events().onDeviceAuthComplete(
          nullptr, error.domain().isEmpty() ? std::optional<Error>() : std::optional<Error>(error));
      return;
    }
    Error loadError;
    const DodozeDevicePtr loaded = self->detector()->loadDeviceAtMountPoint(mountPoint, &loadError);
    {
      std::lock_guard lock(self->actions().mActionMutex);
      self->actions().mLastAuthAntDevice = loaded;
    }
    self->events().onDeviceAuthComplete(
        device, loaded || loadError.domain().isEmpty() ? std::optional<Error>() : std::optional<Error>(loadError));
  });
}

// A search asked for while another runs ("Search Again") replaces it: the stick ends the older
// one at once, and only the newest search tells the page it is complete (the page starts a
// search again on each end it hears, which would replace the newest one in turn).
void DeviceActions::findNewAntDevice(const QList<quint32>& leaveOut) {
  auto self = mManager.shared_from_this();
  const quint64 search = ++mAntSearches;
  platform::dispatchGlobal([self, leaveOut, search] {
    const auto replaced = [&self, search] { return self->actions().mAntSearches.load() != search; };
    if (replaced()) return;
    QList<quint32> blacklist;
    for (const XMLDevicePtr& record : self->managedAntDevices()) blacklist.append(record->unitID());
    blacklist += leaveOut;
    Error error;
    const auto found = self->detector()->searchForANTDeviceWithWhitelist({}, blacklist, 0, &error);
    const bool isNew = found && !self->getManagedDevice(found->unitID());
    if (isNew) self->events().onDeviceConnected(*found);
    if (replaced()) return;
    self->events().onAntDeviceSearchComplete(
        isNew, error.domain().isEmpty() ? std::optional<Error>() : std::optional<Error>(error));
  });
}

bool DeviceActions::updateDeviceFiles(quint32 unitID) {
  const XMLDevicePtr record = mManager.getManagedDevice(unitID);
  if (!record || !record->isMountPointConnected()) return false;
  const auto caps = record->capabilities();
  Error error;
  const DodozeDevicePtr model = mManager.loadDeviceAtMountPoint(record->mountPoint(), caps ? caps->marketSegment() : 0,
                                                                caps && caps->isBrindle(), &error);
  if (!model) {
    mManager.events().handleLoadFailure(unitID, error, "Error updating device files for");
    return false;
  }
  record->update(model);
  DeviceUtilities::copyDeviceFIT(*record);
  if (!DeviceUtilities::copyDeviceXML(*record)) return false;
  mManager.events().onDeviceXMLChanged(record);
  return true;
}

void DeviceActions::refreshDevices(bool forgetIgnored) {
  auto self = mManager.shared_from_this();
  platform::dispatchGlobal([self, forgetIgnored] {
    // Reading the attached devices blocks; what they mean for the library is decided on the
    // main thread, where the device events and the user's ignores are handled too (one after
    // the other, so no lock is taken there that a slow read elsewhere could hold).
    const QList<DodozeMountedDevice> attached = self->detector()->getConnectedDevices();
    platform::dispatchMain([self, forgetIgnored, attached] {
      const auto library = self->deviceLibrary();
      if (!library) return;
      if (forgetIgnored) library->clearIgnoredDevices();
      QSet<quint32> known;
      for (const ServiceDeviceInfoPtr& info : library->allUnmanagedDevices()) {
        known.insert(info->unitID());
        const qint32 type = info->mountType();
        if (type != kMountTypeDodozeModeANT && type != kMountTypeAntFS) self->events().onNewDeviceMounted(info);
      }
      for (const DodozeMountedDevice& device : attached) {
        if (library->managedDeviceForUnitID(device.unitID()) || known.contains(device.unitID())) continue;
        self->events().onDeviceConnected(device);
      }
    });
  });
}

void DeviceActions::refreshManagedConnectedDevices() {
  auto self = mManager.shared_from_this();
  platform::dispatchGlobal([self] {
    std::lock_guard lock(self->actions().mActionLock);
    const auto library = self->deviceLibrary();
    if (!library) return;
    for (const DodozeMountedDevice& device : self->detector()->getConnectedDevices()) {
      const XMLDevicePtr record = library->managedDeviceForUnitID(device.unitID());
      if (!record || !device.mountPoint()) continue;
      if (record->isMountPointConnected() != device.mountPoint()->connected()) self->events().onDeviceConnected(device);
    }
  });
}

void DeviceActions::updateKessetProxyDevice(quint32 unitID) {
  std::lock_guard lock(mActionLock);
  const XMLDevicePtr record = mManager.getManagedDevice(unitID);
  const auto caps = record ? record->capabilities() : std::nullopt;
  if (!caps || !caps->supportsProxyFolder()) return;
  const QString proxy = NonVol::kessetAppDevicePath() + QLatin1Char('/') + QString::number(unitID);
  const QString newFiles = proxy + QStringLiteral("/NewFiles");
  Error error;
  if (!safelyCreateDirectoryAtPath(newFiles, true, &error) || !QFileInfo(newFiles).isDir()) {
    DLOG_WARN("Error creating Kesset proxy device: {}", error.localizedDescription());
    return;
  }
  const QString stored = DeviceUtilities::pathToDeviceXML(unitID);
  const QString copy = proxy + QLatin1Char('/') + kDeviceXMLFileName;
  const QByteArray storedBytes = contentsOf(stored);
  if (!QFileInfo::exists(copy) || contentsOf(copy) != storedBytes) {
    if (!QFileInfo::exists(stored)) {
      DLOG_WARN("Error copying Kesset tdxml: {}", Error::posix(ENOENT, stored).localizedDescription());
      return;
    }
    if (Error failure; !DeviceUtilities::writeFileAtomically(copy, storedBytes, &failure)) {
      DLOG_WARN("Error copying Kesset tdxml: {}", failure.localizedDescription());
      return;
    }
  }
  QDirIterator it(newFiles, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.mid(newFiles.size()).contains(QLatin1String(".DS_Store"))) continue;
    (void)::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
  }
}
