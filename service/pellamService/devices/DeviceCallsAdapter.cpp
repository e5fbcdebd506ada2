#include "service/pellamService/devices/DeviceCallsAdapter.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/ServiceDeviceInfo.h"
#include "service/pellamService/devices/XMLDevice.h"

namespace {

std::optional<ClientDevice> clientDeviceOf(const XMLDevicePtr& record) {
  if (!record) return std::nullopt;
  return record->clientDevice();
}

QList<ClientDevice> clientDevicesOf(const QList<XMLDevicePtr>& records) {
  QList<ClientDevice> out;
  out.reserve(records.size());
  for (const XMLDevicePtr& record : records) {
    if (record) out.append(record->clientDevice());
  }
  return out;
}

QList<quint32> unitIDsOf(const QVariantList& list) {
  QList<quint32> out;
  for (const QVariant& value : list) out.append(value.toUInt());
  return out;
}

MountPointPtr mountPointOf(const DeviceManager& manager, quint32 unitID) {
  const XMLDevicePtr record = manager.getManagedDevice(unitID);
  return record ? record->mountPoint() : nullptr;
}

// Volume 0 is the internal storage (location 1), any other the SD card (2).
quint64 storageLocationOfVolume(quint64 volume) { return volume == 0 ? 1 : 2; }

}  // namespace

// ---- The library

std::optional<ClientDevice> DeviceCallsAdapter::getManagedDeviceWithID(quint32 unitID) {
  return clientDeviceOf(mManager->getManagedDevice(unitID));
}
std::optional<ClientDeviceInfo> DeviceCallsAdapter::getUnmanagedDeviceWithID(quint32 unitID) {
  const ServiceDeviceInfoPtr device = mManager->getUnmanagedDevice(unitID);
  if (!device) return std::nullopt;
  return device->clientDeviceInfo();
}
QList<ClientDevice> DeviceCallsAdapter::getDevices() { return clientDevicesOf(mManager->getAllDevices()); }
QList<ClientDevice> DeviceCallsAdapter::getManagedDevicesOfMountType(qint32 mountType) {
  return clientDevicesOf(mManager->getManagedDevicesOfMountType(mountType));
}
QList<UnsupportedDevice> DeviceCallsAdapter::getAttachedUnsupportedDevices() {
  return mManager->attachedUnsupportedDevices();
}
QList<ClientDeviceInfo> DeviceCallsAdapter::getNewDevices() {
  QList<ClientDeviceInfo> out;
  for (const ServiceDeviceInfoPtr& device : mManager->getNewDevices()) {
    if (device) out.append(device->clientDeviceInfo());
  }
  return out;
}
std::optional<ClientDevice> DeviceCallsAdapter::addDevice(quint32 unitID) {
  return clientDeviceOf(mManager->actions().addDevice(unitID));
}
std::optional<ClientDevice> DeviceCallsAdapter::getFullDevice(quint32 unitID) {
  return clientDeviceOf(mManager->actions().getFullDevice(unitID));
}
void DeviceCallsAdapter::ignoreDevice(quint32 unitID) { mManager->actions().ignoreDevice(unitID); }
void DeviceCallsAdapter::deleteDevice(quint32 unitID, bool removeBackups) {
  mManager->actions().deleteDevice(unitID, removeBackups);
}
void DeviceCallsAdapter::clearNewDevices() { mManager->clearNewDevices(); }
void DeviceCallsAdapter::refreshDevices(bool forgetIgnored) { mManager->actions().refreshDevices(forgetIgnored); }
void DeviceCallsAdapter::refreshManagedConnectedDevices() { mManager->actions().refreshManagedConnectedDevices(); }
void DeviceCallsAdapter::refreshNickName(quint32 unitID) {
  if (const XMLDevicePtr record = mManager->getManagedDevice(unitID))
    mManager->serverInfo().checkServerForNickname(record);
}
void DeviceCallsAdapter::authenticateDevice(quint32 unitID) { mManager->actions().authenticateDevice(unitID); }
void DeviceCallsAdapter::findNewAntDevice(const QVariantList& excludedDevices) {
  mManager->actions().findNewAntDevice(unitIDsOf(excludedDevices));
}
qint32 DeviceCallsAdapter::antHostStatus() { return mManager->antHostStatus(); }
QList<ImmutableBackup> DeviceCallsAdapter::backupsForDevice(quint32 unitID) {
  return mManager->backupsForDevice(unitID);
}
std::optional<QDateTime> DeviceCallsAdapter::unfinishedRestoreForDevice(quint32 unitID) {
  return DeviceBackupHelper::unfinishedRestore(unitID);
}
bool DeviceCallsAdapter::factoryResetDevice(quint32 unitID) { return mManager->actions().factoryResetDevice(unitID); }
void DeviceCallsAdapter::setRemountDodozeModeToMassStorage(bool remount) {
  mManager->setRemountDodozeModeToMassStorage(remount);
}
void DeviceCallsAdapter::enableAntPingWithTimeout(double timeout) { mIO.keepAlive(timeout); }
void DeviceCallsAdapter::disableAntPing() { mIO.disableKeepAlive(); }
void DeviceCallsAdapter::getNetworkDeviceInfosFromServer(quint32 unitID, const QVariantList& networkUnitIds) {
  mManager->serverInfo().getNetworkDeviceInfosFromServer(unitID, unitIDsOf(networkUnitIds));
}

void DeviceCallsAdapter::getDeviceInfoFromServer(quint32 unitID) {
  std::weak_ptr<ipc::DeviceCallbacks> callbacks = mCallbacks;
  performTypedRequest(std::make_shared<GetDeviceInfoDelegate>(unitID),
                      [unitID, callbacks](const std::optional<QVariantMap>& info, const std::optional<Error>& error) {
                        if (error) DLOG_WARN("Could not download info for device [{}]: {}", unitID, error->message());
                        const QVariantMap dictionary = info.value_or(QVariantMap());
                        DLOG_INFO("IPCServer - DeviceInfo {{ UnitID: {} MarketSegment: {} MapStorageLocation: {} }}",
                                  dictionary.value(kDeviceInfoUnitID).toString(),
                                  dictionary.value(kDeviceInfoMarketSegment).toString(),
                                  dictionary.value(kDeviceInfoMapStorageLocation).toString());
                        if (auto client = callbacks.lock()) client->getDeviceInfoFromServerComplete(dictionary, unitID);
                      });
}

// ---- Settings: true when the device was found and the value stored.

bool DeviceCallsAdapter::setFriendlyName(const QString& name, quint32 device) {
  return mManager->settings().setFriendlyName(name, device);
}
bool DeviceCallsAdapter::setHasIgnoredWifiNoKinexaAccountPrompt(bool ignored, quint32 device) {
  return mManager->settings().setHasIgnoredWifiNoKinexaAccountPrompt(ignored, device);
}
bool DeviceCallsAdapter::setHasIgnoredOAuthNoKinexaAccountPrompt(bool ignored, quint32 device) {
  return mManager->settings().setHasIgnoredOAuthNoKinexaAccountPrompt(ignored, device);
}
bool DeviceCallsAdapter::setDeviceRegistrationEmail(const QString& email, quint32 device) {
  return mManager->settings().setDeviceRegistrationEmail(email, device);
}
bool DeviceCallsAdapter::setDeviceAutoBackupEnabled(bool enabled, quint32 device) {
  return mManager->settings().setAutoBackupEnabled(enabled, device);
}
bool DeviceCallsAdapter::setDeviceDeleteFitnessFilesAfterTransfer(bool deleteFiles, quint32 device) {
  return mManager->settings().setDeleteFitnessFilesAfterTransfer(deleteFiles, device);
}
bool DeviceCallsAdapter::setHasSeenActivityTrackerError(bool seen, quint32 device) {
  return mManager->settings().setHasSeenActivityTrackerError(seen, device);
}
bool DeviceCallsAdapter::setHasSeenLowBatteryAlert(bool seen, quint32 device) {
  return mManager->settings().setHasSeenLowBatteryAlert(seen, device);
}
bool DeviceCallsAdapter::setPendingWlcOrderId(const QString& orderId, quint32 device) {
  return mManager->settings().setPendingWlcOrderId(orderId, device);
}
bool DeviceCallsAdapter::setIsDualFitnessWellness(bool isDual, quint32 unitID) {
  return mManager->settings().setIsDualFitnessWellness(isDual, unitID);
}

// ---- Storage and files, on the device's mount point

void DeviceCallsAdapter::refreshSDForDevice(quint32 unitID) {
  if (const MountPointPtr mp = mountPointOf(*mManager, unitID)) mIO.agentFor(mp)->refreshSD();
}
bool DeviceCallsAdapter::eject(quint32 unitID) {
  const MountPointPtr mp = mountPointOf(*mManager, unitID);
  return mp && mIO.agentFor(mp)->eject();
}

void DeviceCallsAdapter::startGetDeviceStorageInfoForDevice(quint32 unitID) {
  const XMLDevicePtr record = mManager->getManagedDevice(unitID);
  const MountPointPtr mp = record ? record->mountPoint() : nullptr;
  // The media area is asked of devices whose music the user manages.
  const std::optional<ClientDevice> device = clientDeviceOf(record);
  const bool media = device && device->capabilities() && device->capabilities()->supportsMusicManagement(*device);
  DeviceIO* io = &mIO;
  std::weak_ptr<ipc::DeviceCallbacks> callbacks = mCallbacks;
  platform::dispatchGlobal([mp, io, callbacks, unitID, media] {
    DeviceStorageInfo info;
    if (mp) {
      Error error;
      const DeviceAgentPtr agent = io->agentFor(mp);
      const quint64 internalFree = agent->freeInternalSpace(&error);
      const quint64 internalTotal = agent->totalInternalCapacity(&error);
      const quint64 sdFree = agent->freeSDSpace(&error);
      const quint64 sdTotal = agent->totalSDCapacity(&error);
      quint64 mediaFree = 0, mediaTotal = 0, mediaUsed = 0;
      if (media) {
        Error freeError, totalError;
        mediaFree = agent->freeSpaceOfStorageLocation(kStorageLocationMediaStorage, &freeError);
        if (!freeError.domain().isEmpty())
          DLOG_ERROR("Error getting free Media space for device {}: {}", unitID, freeError.localizedDescription());
        mediaTotal = agent->totalCapacityOfStorageLocation(kStorageLocationMediaStorage, &totalError);
        if (!totalError.domain().isEmpty())
          DLOG_ERROR("Error getting to Media space for device {}: {}", unitID, totalError.localizedDescription());
        if (MediaIO* files = io->getMediaIO(mp)) mediaUsed = files->getMediaCapacityUsed();
      }
      info = DeviceStorageInfo(internalFree, internalTotal, sdFree, sdTotal, sdTotal != 0 && agent->isSDWritable(),
                               mediaFree, mediaTotal, mediaUsed);
    }
    if (auto client = callbacks.lock()) client->getDeviceStorageInfoForDeviceComplete(unitID, info);
  });
}

bool DeviceCallsAdapter::getFileExists(const QString& path, quint32 device, quint64 atStorageLocation) {
  const MountPointPtr mp = mountPointOf(*mManager, device);
  return mp && mIO.agentFor(mp)->fileExistsAtStorageLocation(storageLocationOfVolume(atStorageLocation), path);
}
qint64 DeviceCallsAdapter::getSizeOfFile(const QString& path, quint32 device, quint64 atStorageLocation) {
  return getSizeOfFiles({path}, device, atStorageLocation);
}
qint64 DeviceCallsAdapter::getSizeOfFiles(const QStringList& paths, quint32 device, quint64 atStorageLocation) {
  const MountPointPtr mp = mountPointOf(*mManager, device);
  if (!mp) return 0;
  qint64 total = 0;
  for (const QString& path : paths) {
    Error error;
    total +=
        qint64(mIO.agentFor(mp)->fileSizeAtStorageLocation(storageLocationOfVolume(atStorageLocation), path, &error));
  }
  return total;
}
