#pragma once
// The service's record of one known device. It joins the device's description (the device
// model read from its description file and FIT file), the user's settings and history for the
// device (DeviceUserData), the servers' information about it (MutableDownloadedData) and its
// current mount point, and answers where the device keeps its kinds of files
// (DeviceFileLookups). Every operation of the service reads the device through it; the user
// interface receives a ClientDevice made from it.
//
// One record per unit id is shared by the library, the manager and the operations; it is
// never copied. The description and the mount point are guarded by the record's lock
// (MutableDownloadedData), the user's data by its own.

#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/device/ClientDevice.h"
#include "service/pellamService/devices/DeviceFileLookups.h"
#include "service/pellamService/devices/DeviceUserData.h"
#include "service/pellamService/devices/MutableDownloadedData.h"
#include "service/pellamService/devices/OperationNeighbours.h"

class XMLDevice : public DeviceRecord, public MutableDownloadedData, public DeviceUserData, public DeviceFileLookups {
 public:
  using UserFields = DeviceUserData::UserFields;

  // A record of the device the model describes: its identity, description, model name and
  // mount point; everything else starts empty.
  static std::shared_ptr<XMLDevice> initWithDevice(const DodozeDevicePtr& device);
  explicit XMLDevice(DodozeDevicePtr device);

  // Takes the description, model name and mount point of a newer model of the same device;
  // a model of another unit id is refused with a warning.
  void update(const DodozeDevicePtr& device);
  // The mount point becomes its disconnected form.
  void setDetached();
  void setMountPoint(const MountPointPtr& mountPoint);

  // The description as last read (never null).
  DodozeDevicePtr description() const;

  // ---- Identity and description.
  quint32 unitID() const override { return mUnitID; }
  quint16 deviceType() const override;
  quint16 manufacturerID() const override;
  qint32 pairingStatus() const override;
  QString softwarePartNumber() const override;
  std::optional<DeviceNetwork> deviceNetwork() const override;
  MountPointPtr mountPoint() const override;
  VolumeIdentity volumeIdentity() const override;
  bool isManagedRecord() const override { return true; }
  QString softwareVersion() const;
  QString activeLanguage() const;
  QString activeVoice() const;
  qint64 firstFix() const;
  bool supportsLargeMaps() const;
  bool requiresExplicitFileDelete() const;
  bool setupIncomplete() const;
  QString dodozeDeviceXML() const;
  QByteArray deviceFIT() const;  // empty: none
  QList<AOEMVolume> volumesForAOEM() const;
  bool supportsTraffic() const;
  bool supportsCellularData() const;
  QString IMEI() const;
  QStringList supportedLanguages() const;
  std::optional<FitMenuGroup> settingsMenu() const;
  SupportedSettings supportedSettings() const;
  bool canDeleteTDXMLOnUpdates() const;
  qint64 batteryStatus() const;
  bool wifiVerificationSupported() const;
  bool supportsEjectAfterFirmwareTransfer() const;
  std::optional<ExternalStorageLocation> sdCardInfo() const;
  DataTypesByName nameToDataTypes() const override;
  UpdateFilesByPart partToUpdateFiles() const override;
  quint32 maxInstallApps() const;
  quint64 appsDiskSpace() const;
  QList<SupportedTool> supportedTools() const;
  quint64 mediaAppsCacheSize() const;
  quint64 reservedSpace() const;
  QMap<QString, QString> updatesToInstallLocations() const;
  QString zantrioVersion() const;

  // ---- DeviceRecord (what operations read).
  QString model() const override { return MutableDownloadedData::model(); }
  bool isMountPointConnected() const override { return MutableDownloadedData::isMountPointConnected(); }
  qint32 mountType() const override { return MutableDownloadedData::mountType(); }
  // The rates as measured (0 when none was measured); the progress metrics apply the defaults.
  double historicalTransferRate() const override { return DeviceUserData::historicalTransferRate(); }
  double historicalMediaTransferRate() const override { return DeviceUserData::historicalMediaTransferRate(); }

  // ---- Transfer rates as the user interface and the stored file read them: the measured rate
  // when it beats the default of the mount type (1.0 KB/s over ANT, 13.5 KB/s for
  // packet-protocol USB, 1500 KB/s else), otherwise that default; for media the measured rate
  // when above 0, else 5000 KB/s.
  double effectiveHistoricalTransferRate() const;
  double effectiveHistoricalMediaTransferRate() const;

  // "XMLDevice [unit] [model] [Connected: YES|NO]"
  QString debugDescription() const;

  // ---- Mount type.
  bool isAnt() const;
  bool isDodozeMode() const;

  // ---- Wi-Fi: where the Wi-Fi settings file is written and read back; null over ANT or
  // without the data type.
  QString wifiInPath() const;
  QString wifiOutPath() const;
  // The path of a data type's first input (to the device) or output file type: its folder, base
  // name and extension; empty without the data type or such a file type.
  QString dataTypeFilePath(const QString& dataType, bool input) const;

  // ---- The forms other parts of the system take.
  // What the user interface receives in place of the record.
  ClientDevice clientDevice() const;
  // What the web queries describe the device with.
  UnitDescription unitDescription() const;

 private:
  template <typename T, typename Get>
  T fromDescription(Get get) const;
  QString wifiPath(bool input) const;

  const quint32 mUnitID;
  DodozeDevicePtr mDescription;  // guarded by mRecordMutex
  MountPointPtr mMountPoint;     // guarded by mRecordMutex
};

using XMLDevicePtr = std::shared_ptr<XMLDevice>;
