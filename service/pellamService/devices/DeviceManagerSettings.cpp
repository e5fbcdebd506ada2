// The device manager's per-device setters: each finds the record, sets the value and saves the
// device's additional information under the device's lock, then tells the delegates why the
// device changed where that is asked for. The record is looked up under the lock too: a delete
// or an ignore takes the device out of the library under it, so a setter either saves before
// the device's folder is emptied or finds no device, and never writes the folder back.
#include "service/pellamService/devices/DeviceManager.h"

bool DeviceManager::setOnManaged(quint32 unitID, const std::function<void(XMLDevice&)>& apply, bool notify,
                                 qint32 reason) {
  const auto library = deviceLibrary();
  if (!library) return false;
  XMLDevicePtr record;
  {
    const auto lock = DeviceUtilities::lockDevice(unitID);
    record = library->managedDeviceForUnitID(unitID);
    if (!record) return false;
    apply(*record);
    DeviceUtilities::saveAdditionalInfo(*record);
  }
  if (notify) onDeviceUpdated(record, reason);
  return true;
}

bool DeviceManager::setOnAny(quint32 unitID, const std::function<void(MutableDownloadedData&)>& apply, bool notify,
                             qint32 reason) {
  const auto library = deviceLibrary();
  if (!library) return false;
  std::shared_ptr<MutableDownloadedData> record;
  {
    const auto lock = DeviceUtilities::lockDevice(unitID);
    record = library->anyDeviceForUnitID(unitID);
    if (!record) return false;
    apply(*record);
    DeviceUtilities::saveAdditionalInfo(*record);
  }
  if (notify) onDeviceUpdated(record, reason);
  return true;
}

bool DeviceManager::setAutoBackupEnabled(bool enabled, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setAutoBackupEnabled(enabled); }, notify, kDeviceUpdateAutoBackup);
}

bool DeviceManager::setDeleteFitnessFilesAfterTransfer(bool value, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setDeleteFitnessFilesAfterTransfer(value); }, notify,
      kDeviceUpdateDeleteFitnessFiles);
}

bool DeviceManager::setDeviceRegistrationEmail(const QString& email, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setRegistrationEmail(email); }, notify, kDeviceUpdateRegistration);
}

bool DeviceManager::setDontCheckBeforeDate(const QDateTime& date, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setDontCheckBeforeDate(date); }, false, 0);
}

bool DeviceManager::setExternalMediaType(qint32 type, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setExternalMediaType(type); }, notify, kDeviceUpdateExternalMediaType);
}

bool DeviceManager::setFaqUrl(const QString& url, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setFaqUrl(url); }, notify, kDeviceUpdateFaq);
}

bool DeviceManager::setNeedsUpdateTxt(bool value, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setNeedsUpdateTxt(value); }, notify, kDeviceUpdateNeedsUpdateTxt);
}

bool DeviceManager::setFriendlyName(const QString& name, quint32 unitID, bool notify) {
  const auto library = deviceLibrary();
  return setOnManaged(
      unitID,
      [&](XMLDevice& d) {
        const QString proposed = name.isEmpty() ? d.model() : name;
        d.setName(DeviceUtilities::findUnusedFriendlyName(proposed, &d, *library));
      },
      notify, kDeviceUpdateName);
}

bool DeviceManager::setUnitDisplayInfoExpiration(const QDateTime& date, quint32 unitID) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setUnitDisplayInfoExpiration(date); }, true,
      kDeviceUpdateDisplayInfoExpiration);
}

bool DeviceManager::setHasIgnoredWifiNoKinexaAccountPrompt(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasIgnoredWifiNoKinexaAccountPrompt(value); }, true,
      kDeviceWifiPromptForKinexaAccount);
}

bool DeviceManager::setHasIgnoredOAuthNoKinexaAccountPrompt(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasIgnoredOAuthNoKinexaAccountPrompt(value); }, true,
      kDeviceOAuthPromptForKinexaAccount);
}

bool DeviceManager::setHasSeenActivityTrackerError(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasSeenActivityTrackerError(value); }, false, 0);
}

bool DeviceManager::setHasSeenLowBatteryAlert(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasSeenLowBatteryAlert(value); }, false, 0);
}

bool DeviceManager::setHistoricalTransferRate(double rate, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHistoricalTransferRate(rate); }, notify, kDeviceUpdateHistoricalTransferRate);
}

bool DeviceManager::setHistoricalMediaTransferRate(double rate, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHistoricalMediaTransferRate(rate); }, notify,
      kDeviceUpdateHistoricalMediaTransferRate);
}

bool DeviceManager::setIsDualFitnessWellness(bool value, quint32 unitID) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setIsDualFitnessWellness(value); }, false, 0);
}

bool DeviceManager::setIsSupportedByKinexa(bool supported, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setIsSupportedByKinexa(supported); }, notify,
      kDeviceUpdateIsSupportedByKinexa);
}

bool DeviceManager::setLastKinexaSync(const QDateTime& date, quint32 unitID, bool notify) {
  const double seconds = date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setLastKinexaSyncDate(seconds); }, notify, kDeviceUpdateLastKinexaSync);
}

bool DeviceManager::setLastFirmwareUpdateCheck(const QDateTime& date, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setLastFirmwareUpdateCheck(date); }, false, 0);
}

bool DeviceManager::setLastMapUpdateCheck(const QDateTime& date, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setLastMapUpdateCheck(date); }, false, 0);
}

bool DeviceManager::setManuals(const QList<Hyperlink>& manuals, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setManuals(manuals); }, notify, kDeviceUpdateManuals);
}

bool DeviceManager::setMapAutoCheckAllowed(bool allowed, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setAllowMapAutocheck(allowed); }, false, 0);
}

bool DeviceManager::setMapCheckTimeInterval(double seconds, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setMapCheckInterval(seconds); }, false, 0);
}

bool DeviceManager::setMapStorageLocation(qint32 location, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setMapStorageLocation(location); }, notify,
      kDeviceUpdateMapStorageLocation);
}

bool DeviceManager::setCapabilitiesWithMarketSegment(qint32 marketSegment, bool isBrindle, quint32 unitID,
                                                     bool notify) {
  return setOnAny(
      unitID,
      [&](MutableDownloadedData& d) {
        d.setCapabilities(
            Capabilities(marketSegment, isBrindle, std::max(d.mountType(), qint32(kMountTypeMassStorage))));
      },
      notify, kDeviceCapabilities);
}

bool DeviceManager::setNeedsAntAuthentication(bool needs, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setNeedsAntAuthentication(needs); }, notify, kDeviceUpdateNeedsAntAuthentication);
}

bool DeviceManager::setSerialNumber(const QString& serialNumber, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setSerialNumber(serialNumber); }, notify, kDeviceUpdateSerialNumber);
}

bool DeviceManager::setPendingWlcOrderId(const QString& orderId, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setPendingWlcOrderId(orderId); }, false, 0);
}

bool DeviceManager::setImagePath(const QString& path, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setImagePath(path); }, notify, kDeviceUpdateImagePath);
}

// ---- The operation engine's calls.

void DeviceManager::setNeedsAntAuthentication(bool needs, quint32 unitID) {
  setNeedsAntAuthentication(needs, unitID, true);
}
void DeviceManager::setHistoricalTransferRate(double rate, quint32 unitID) {
  setHistoricalTransferRate(rate, unitID, true);
}
void DeviceManager::setHistoricalMediaTransferRate(double rate, quint32 unitID) {
  setHistoricalMediaTransferRate(rate, unitID, true);
}
