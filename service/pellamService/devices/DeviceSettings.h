#pragma once
// The device manager's per-device settings: one setter per stored value. Each finds the record
// by unit id (a managed record; "any": a managed or a new one), sets the value and saves the
// device's additional information under the device's lock, then, where asked (and where noted),
// tells the delegates why the device changed. NO when no record with the unit id is found.

#include "core/Shared/Query/ServerUtil.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class DeviceManager;

class DeviceSettings {
 public:
  explicit DeviceSettings(DeviceManager& manager) : mManager(manager) {}
  DeviceSettings(const DeviceSettings&) = delete;
  DeviceSettings& operator=(const DeviceSettings&) = delete;

  bool setAutoBackupEnabled(bool enabled, quint32 unitID, bool notify = true);
  bool setDeleteFitnessFilesAfterTransfer(bool value, quint32 unitID, bool notify = true);
  bool setDeviceRegistrationEmail(const QString& email, quint32 unitID, bool notify = true);
  bool setDontCheckBeforeDate(const QDateTime& date, quint32 unitID);
  bool setExternalMediaType(qint32 type, quint32 unitID, bool notify);  // any
  bool setFaqUrl(const QString& url, quint32 unitID, bool notify);      // any
  bool setNeedsUpdateTxt(bool value, quint32 unitID, bool notify);      // any
  // An empty name takes the model's; the result is made unique among the managed devices.
  bool setFriendlyName(const QString& name, quint32 unitID, bool notify = true);
  bool setUnitDisplayInfoExpiration(const QDateTime& date, quint32 unitID);  // any, notifies
  bool setHasIgnoredWifiNoKinexaAccountPrompt(bool value, quint32 unitID);   // notifies
  bool setHasIgnoredOAuthNoKinexaAccountPrompt(bool value, quint32 unitID);  // notifies
  bool setHasSeenActivityTrackerError(bool value, quint32 unitID);
  bool setHasSeenLowBatteryAlert(bool value, quint32 unitID);
  bool setHistoricalTransferRate(double rate, quint32 unitID, bool notify);
  bool setHistoricalMediaTransferRate(double rate, quint32 unitID, bool notify);
  bool setIsDualFitnessWellness(bool value, quint32 unitID);                        // any
  bool setIsSupportedByKinexa(bool supported, quint32 unitID, bool notify = true);  // any
  bool setLastKinexaSync(const QDateTime& date, quint32 unitID, bool notify = true);
  bool setLastFirmwareUpdateCheck(const QDateTime& date, quint32 unitID);
  bool setLastMapUpdateCheck(const QDateTime& date, quint32 unitID);
  bool setManuals(const QList<Hyperlink>& manuals, quint32 unitID, bool notify);  // any
  bool setMapAutoCheckAllowed(bool allowed, quint32 unitID);
  bool setMapCheckTimeInterval(double seconds, quint32 unitID);
  bool setMapStorageLocation(qint32 location, quint32 unitID, bool notify);  // any
  // New capabilities from the segment and flag, keeping the mount type of the mount point.
  bool setCapabilitiesWithMarketSegment(qint32 marketSegment, bool isBrindle, quint32 unitID, bool notify);  // any
  bool setNeedsAntAuthentication(bool needs, quint32 unitID, bool notify);
  bool setSerialNumber(const QString& serialNumber, quint32 unitID, bool notify);  // any
  bool setPendingWlcOrderId(const QString& orderId, quint32 unitID);
  bool setImagePath(const QString& path, quint32 unitID, bool notify);  // any

 private:
  // The setters' common road.
  bool setOnManaged(quint32 unitID, const std::function<void(XMLDevice&)>& apply, bool notify, qint32 reason);
  bool setOnAny(quint32 unitID, const std::function<void(MutableDownloadedData&)>& apply, bool notify, qint32 reason);

  DeviceManager& mManager;
};
