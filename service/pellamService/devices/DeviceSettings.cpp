// The device manager's per-device setters: each finds the record, sets the value and saves the
// device's additional information under the device's lock, then tells the delegates why the
// device changed where that is asked for. The record is looked up under the lock too: a delete
// or an ignore takes the device out of the library under it, so a setter either saves before
// the device's folder is emptied or finds no device, and never writes the folder back.
#include "service/pellamService/devices/DeviceSettings.h"

#include "service/pellamService/devices/DeviceManager.h"

bool DeviceSettings::setOnManaged(quint32 unitID, const std::function<void(XMLDevice&)>& apply, bool notify,
                                  qint32 reason) {
  const auto library = mManager.deviceLibrary();
  if (!library) return false;
  XMLDevicePtr record;
  {
    const auto lock = DeviceUtilities::lockDevice(unitID);
    record = library->managedDeviceForUnitID(unitID);
    if (!record) return false;
    apply(*record);
    DeviceUtilities::saveAdditionalInfo(*record);
  }
  if (notify) mManager.events().onDeviceUpdated(record, reason);
  return true;
}

bool DeviceSettings::setOnAny(quint32 unitID, const std::function<void(MutableDownloadedData&)>& apply, bool notify,
                              qint32 reason) {
  const auto library = mManager.deviceLibrary();
  if (!library) return false;
  std::shared_ptr<MutableDownloadedData> record;
  {
    const auto lock = DeviceUtilities::lockDevice(unitID);
    record = library->anyDeviceForUnitID(unitID);
    if (!record) return false;
    apply(*record);
    DeviceUtilities::saveAdditionalInfo(*record);
  }
  if (notify) mManager.events().onDeviceUpdated(record, reason);
  return true;
}

bool DeviceSettings::setAutoBackupEnabled(bool enabled, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setAutoBackupEnabled(enabled); }, notify, kDeviceUpdateAutoBackup);
}

bool DeviceSettings::setDeleteFitnessFilesAfterTransfer(bool value, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setDeleteFitnessFilesAfterTransfer(value); }, notify,
      kDeviceUpdateDeleteFitnessFiles);
}

bool DeviceSettings::setDeviceRegistrationEmail(const QString& email, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setRegistrationEmail(email); }, notify, kDeviceUpdateRegistration);
}

bool DeviceSettings::setDontCheckBeforeDate(const QDateTime& date, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setDontCheckBeforeDate(date); }, false, 0);
}

bool DeviceSettings::setExternalMediaType(qint32 type, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setExternalMediaType(type); }, notify, kDeviceUpdateExternalMediaType);
}

bool DeviceSettings::setFaqUrl(const QString& url, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setFaqUrl(url); }, notify, kDeviceUpdateFaq);
}

bool DeviceSettings::setNeedsUpdateTxt(bool value, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setNeedsUpdateTxt(value); }, notify, kDeviceUpdateNeedsUpdateTxt);
}

bool DeviceSettings::setFriendlyName(const QString& name, quint32 unitID, bool notify) {
  const auto library = mManager.deviceLibrary();
  return setOnManaged(
      unitID,
      [&](XMLDevice& d) {
        const QString proposed = name.isEmpty() ? d.model() : name;
        d.setName(DeviceUtilities::findUnusedFriendlyName(proposed, &d, *library));
      },
      notify, kDeviceUpdateName);
}

bool DeviceSettings::setUnitDisplayInfoExpiration(const QDateTime& date, quint32 unitID) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setUnitDisplayInfoExpiration(date); }, true,
      kDeviceUpdateDisplayInfoExpiration);
}

bool DeviceSettings::setHasIgnoredWifiNoKinexaAccountPrompt(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasIgnoredWifiNoKinexaAccountPrompt(value); }, true,
      kDeviceWifiPromptForKinexaAccount);
}

bool DeviceSettings::setHasIgnoredOAuthNoKinexaAccountPrompt(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasIgnoredOAuthNoKinexaAccountPrompt(value); }, true,
      kDeviceOAuthPromptForKinexaAccount);
}

bool DeviceSettings::setHasSeenActivityTrackerError(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasSeenActivityTrackerError(value); }, false, 0);
}

bool DeviceSettings::setHasSeenLowBatteryAlert(bool value, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHasSeenLowBatteryAlert(value); }, false, 0);
}

bool DeviceSettings::setHistoricalTransferRate(double rate, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHistoricalTransferRate(rate); }, notify, kDeviceUpdateHistoricalTransferRate);
}

bool DeviceSettings::setHistoricalMediaTransferRate(double rate, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setHistoricalMediaTransferRate(rate); }, notify,
      kDeviceUpdateHistoricalMediaTransferRate);
}

bool DeviceSettings::setIsDualFitnessWellness(bool value, quint32 unitID) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setIsDualFitnessWellness(value); }, false, 0);
}

bool DeviceSettings::setIsSupportedByKinexa(bool supported, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setIsSupportedByKinexa(supported); }, notify,
      kDeviceUpdateIsSupportedByKinexa);
}

bool DeviceSettings::setLastKinexaSync(const QDateTime& date, quint32 unitID, bool notify) {
  const double seconds = date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setLastKinexaSyncDate(seconds); }, notify, kDeviceUpdateLastKinexaSync);
}

bool DeviceSettings::setLastFirmwareUpdateCheck(const QDateTime& date, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setLastFirmwareUpdateCheck(date); }, false, 0);
}

bool DeviceSettings::setLastMapUpdateCheck(const QDateTime& date, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setLastMapUpdateCheck(date); }, false, 0);
}

bool DeviceSettings::setManuals(const QList<Hyperlink>& manuals, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setManuals(manuals); }, notify, kDeviceUpdateManuals);
}

bool DeviceSettings::setMapAutoCheckAllowed(bool allowed, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setAllowMapAutocheck(allowed); }, false, 0);
}

bool DeviceSettings::setMapCheckTimeInterval(double seconds, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setMapCheckInterval(seconds); }, false, 0);
}

bool DeviceSettings::setMapStorageLocation(qint32 location, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setMapStorageLocation(location); }, notify,
      kDeviceUpdateMapStorageLocation);
}

bool DeviceSettings::setCapabilitiesWithMarketSegment(qint32 marketSegment, bool isBrindle, quint32 unitID,
                                                      bool notify) {
  return setOnAny(
      unitID,
      [&](MutableDownloadedData& d) {
        d.setCapabilities(
            Capabilities(marketSegment, isBrindle, std::max(d.mountType(), qint32(kMountTypeMassStorage))));
      },
      notify, kDeviceCapabilities);
}

bool DeviceSettings::setNeedsAntAuthentication(bool needs, quint32 unitID, bool notify) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setNeedsAntAuthentication(needs); }, notify, kDeviceUpdateNeedsAntAuthentication);
}

bool DeviceSettings::setSerialNumber(const QString& serialNumber, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setSerialNumber(serialNumber); }, notify, kDeviceUpdateSerialNumber);
}

bool DeviceSettings::setPendingWlcOrderId(const QString& orderId, quint32 unitID) {
  return setOnManaged(
      unitID, [&](XMLDevice& d) { d.setPendingWlcOrderId(orderId); }, false, 0);
}

bool DeviceSettings::setImagePath(const QString& path, quint32 unitID, bool notify) {
  return setOnAny(
      unitID, [&](MutableDownloadedData& d) { d.setImagePath(path); }, notify, kDeviceUpdateImagePath);
}

// ---- The operation engine's calls.
