#pragma once
// The service's record of one known device. It joins the device's description (the device
// model read from its description file and FIT file), the user's settings and history for the
// device, the servers' information about it and its current mount point. Every operation of
// the service reads the device through it; the user interface receives a ClientDevice made
// from it.
//
// One record per unit id is shared by the library, the manager and the operations; it is
// never copied. Its fields are guarded by the record's lock (MutableDownloadedData).

#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/device/ClientDevice.h"
#include "service/pellamService/devices/MutableDownloadedData.h"
#include "service/pellamService/operations/OperationNeighbours.h"

#include <QRegularExpression>

// Names of data types the record's lookups know.
inline const QString kPromDataTypeName = QStringLiteral("PreProgrammedMaps");
inline const QString kZantrioAppsConfigurationDataType = QStringLiteral("ZantrioAppsConfiguration");
inline const QString kZantrioWatchFacesType = QStringLiteral("ZantrioWatchFaces");
inline const QString kZantrioDataFieldsType = QStringLiteral("ZantrioDataFields");
inline const QString kZantrioWatchAppsType = QStringLiteral("ZantrioWatchApps");
inline const QString kZantrioWidgetsType = QStringLiteral("ZantrioWidgets");
inline const QString kZantrioMusicType = QStringLiteral("ZantrioAudioContentApps");
inline const QString kWifiConfigType = QStringLiteral("WiFiConfiguration");

// A map content item as the record's path lookups read it.
struct MapContentItem {
  QString partNumberToReplace;  // null: none
  QString contentType;
};

class XMLDevice : public DeviceRecord, public MutableDownloadedData {
 public:
  // The user's settings and history, and the update-check state.
  struct UserFields {
    QString name;
    QString registrationEmail;
    double historicalTransferRate = 0;  // as measured, KB/s; 0: none
    double historicalMediaTransferRate = 0;
    bool autoBackupEnabled = false;
    std::optional<bool> deleteFitnessFilesAfterTransfer;
    double lastKinexaSyncDate = 0;  // seconds since 1970; 0: never
    bool hasIgnoredWifiNoKinexaAccountPrompt = false;
    bool hasIgnoredOAuthNoKinexaAccountPrompt = false;
    bool hasSeenActivityTrackerError = false;
    bool hasSeenLowBatteryAlert = false;
    bool needsAntAuthentication = false;
    QString pendingWlcOrderId;
    QDateTime lastMapUpdateCheck;
    QDateTime lastFirmwareUpdateCheck;
    QDateTime dontCheckBeforeDate;
    bool allowMapAutocheck = false;
    double mapCheckInterval = 0;  // seconds
  };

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
  DataTypesByName nameToDataTypes() const;
  UpdateFilesByPart partToUpdateFiles() const;
  quint32 maxInstallApps() const;
  quint64 appsDiskSpace() const;
  QList<SupportedTool> supportedTools() const;
  quint64 mediaAppsCacheSize() const;
  quint64 reservedSpace() const;
  QVariantMap updatesToInstallLocations() const;
  QString zantrioVersion() const;

  // ---- DeviceRecord (what operations read).
  QString model() const override { return MutableDownloadedData::model(); }
  bool isMountPointConnected() const override { return MutableDownloadedData::isMountPointConnected(); }
  qint32 mountType() const override { return MutableDownloadedData::mountType(); }
  // The rates as measured (0 when none was measured); the progress metrics apply the defaults.
  double historicalTransferRate() const override;
  double historicalMediaTransferRate() const override;

  // ---- Transfer rates as the user interface and the stored file read them: the measured rate
  // when it beats the default of the mount type (1.0 KB/s over ANT, 13.5 KB/s for
  // packet-protocol USB, 1500 KB/s else), otherwise that default; for media the measured rate
  // when above 0, else 5000 KB/s.
  double effectiveHistoricalTransferRate() const;
  double effectiveHistoricalMediaTransferRate() const;
  void setHistoricalTransferRate(double rate);
  void setHistoricalMediaTransferRate(double rate);

  // ---- User settings and history.
  QString name() const;
  void setName(const QString& name);
  QString registrationEmail() const;
  void setRegistrationEmail(const QString& email);
  bool autoBackupEnabled() const;
  void setAutoBackupEnabled(bool enabled);
  std::optional<bool> deleteFitnessFilesAfterTransfer() const;
  void setDeleteFitnessFilesAfterTransfer(std::optional<bool> value);
  double lastKinexaSyncDate() const;
  void setLastKinexaSyncDate(double secondsSince1970);
  bool hasIgnoredWifiNoKinexaAccountPrompt() const;
  void setHasIgnoredWifiNoKinexaAccountPrompt(bool value);
  bool hasIgnoredOAuthNoKinexaAccountPrompt() const;
  void setHasIgnoredOAuthNoKinexaAccountPrompt(bool value);
  bool hasSeenActivityTrackerError() const;
  void setHasSeenActivityTrackerError(bool value);
  bool hasSeenLowBatteryAlert() const;
  void setHasSeenLowBatteryAlert(bool value);
  bool needsAntAuthentication() const;
  void setNeedsAntAuthentication(bool value);
  QString pendingWlcOrderId() const;
  void setPendingWlcOrderId(const QString& orderId);

  // ---- Update-check state.
  QDateTime lastMapUpdateCheck() const;
  void setLastMapUpdateCheck(const QDateTime& date);
  QDateTime lastFirmwareUpdateCheck() const;
  void setLastFirmwareUpdateCheck(const QDateTime& date);
  QDateTime dontCheckBeforeDate() const;
  void setDontCheckBeforeDate(const QDateTime& date);
  bool allowMapAutocheck() const;
  void setAllowMapAutocheck(bool allow);
  double mapCheckInterval() const;
  void setMapCheckInterval(double seconds);

  UserFields userFields() const;
  // "XMLDevice [unit] [model] [Connected: YES|NO]"
  QString debugDescription() const;

  // ---- Ephemeris: the data type whose name begins with "Ephemeris".
  std::optional<DataTypeContainer> ephemerisDataType() const;

  // ---- Files.
  // The update files that carry preprogrammed maps.
  QList<UpdateFile> promFiles() const;
  bool supportsAnyDataTypes(const QStringList& names) const;
  // The file entries of every "PreProgrammedMaps[0-9]" data type.
  QList<DeviceDataType> getPromDataTypes() const;
  // The first entry of direction 1 or 2 of the data types named so (ignoring case).
  std::optional<DeviceDataType> getDataTypeWithName(const QString& name) const;
  // Backslashes become slashes, then lower case.
  static QString standardize(const QString& path);
  // The device path of the map file a content item replaces; null when unknown.
  QString getPathFromContent(const MapContentItem& content) const;
  QString getPromPathFromContent(const MapContentItem& content) const;
  // The part number of the topographic map that may sit beside the regular one (configuration).
  static QString pavlin500TopoMapPartNumber();
  static void setPavlin500TopoMapPartNumber(const QString& partNumber);

  // ---- Watch apps.
  std::optional<DeviceDataType> getZantrioConfigInPath() const;
  std::optional<DeviceDataType> getZantrioConfigOutPath() const;
  bool supportsZantrioApps() const;

  // ---- Mount type.
  bool isAnt() const;
  bool isDodozeMode() const;

  // ---- Wi-Fi: where the Wi-Fi settings file is written and read back; null over ANT or
  // without the data type.
  QString wifiInPath() const;
  QString wifiOutPath() const;

  // ---- The forms other parts of the system take.
  // What the user interface receives in place of the record.
  ClientDevice clientDevice() const;
  // What the web queries describe the device with.
  UnitDescription unitDescription() const;

 private:
  template <typename T, typename Get>
  T fromDescription(Get get) const;
  std::optional<DeviceDataType> zantrioConfig(qint32 direction) const;
  QString wifiPath(bool input) const;

  const quint32 mUnitID;
  DodozeDevicePtr mDescription;  // guarded by mRecordMutex
  MountPointPtr mMountPoint;     // guarded by mRecordMutex
  UserFields mUser;              // guarded by mRecordMutex
};

using XMLDevicePtr = std::shared_ptr<XMLDevice>;
