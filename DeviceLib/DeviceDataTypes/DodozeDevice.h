#pragma once
// Everything the service learns about a device from its reader at one moment. Built once from
// a reader and a mount point and never changed afterwards; safe to share between threads.

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"
#include "DeviceLib/DeviceIO/MountPoint.h"

#include <QStringList>

class DodozeDevice {
 public:
  static constexpr char kClassName[] = "DodozeDevice";

  DodozeDevice() = default;
  // Nothing when the reader lacks a value the model needs (identity, software, data types,
  // update files, the description text, the two set-up flags).
  static std::shared_ptr<const DodozeDevice> initWithReader(DeviceReader& reader, const MountPointPtr& mountPoint);

  // The model-name patterns of older navigators that take no large maps (configuration).
  static QStringList largeMapsExcludedModelPatterns();
  static void setLargeMapsExcludedModelPatterns(const QStringList& patterns);

  quint32 unitID() const { return mUnitID; }
  quint16 deviceType() const { return mDeviceType; }
  quint16 manufacturerID() const { return mManufacturerID; }
  const QString& model() const { return mModel; }
  qint32 pairingStatus() const { return mPairingStatus; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  const std::optional<DeviceNetwork>& deviceNetwork() const { return mDeviceNetwork; }
  const MountPointPtr& mountPoint() const { return mMountPoint; }
  const QString& softwareVersion() const { return mSoftwareVersion; }
  const QString& activeLanguage() const { return mActiveLanguage; }
  const QString& activeVoice() const { return mActiveVoice; }
  qint64 firstFix() const { return mFirstFix; }
  const std::optional<QList<AOEMVolume>>& volumesForAOEM() const { return mVolumesForAOEM; }
  const std::optional<QStringList>& supportedLanguages() const { return mSupportedLanguages; }
  bool supportsTraffic() const { return mSupportsTraffic; }
  bool supportsCellularData() const { return mSupportsCellularData; }
  const QString& IMEI() const { return mIMEI; }
  bool supportsLargeMaps() const { return mSupportsLargeMaps; }
  bool requiresExplicitFileDelete() const { return mRequiresExplicitFileDelete; }
  bool setupIncomplete() const { return mSetupIncomplete; }
  const DataTypesByName& nameToDataTypes() const { return mNameToDataTypes; }
  const UpdateFilesByPart& partToUpdateFiles() const { return mPartToUpdateFiles; }
  const QString& dodozeDeviceXML() const { return mDodozeDeviceXML; }
  const std::optional<QByteArray>& deviceFIT() const { return mDeviceFIT; }
  quint32 maxInstallApps() const { return mMaxInstallApps; }
  quint64 appsDiskSpace() const { return mAppsDiskSpace; }
  const std::optional<SupportedSettings>& supportedSettings() const { return mSupportedSettings; }
  const std::optional<FitMenuGroup>& settingsMenu() const { return mSettingsMenu; }
  bool canDeleteTDXMLOnUpdates() const { return mCanDeleteTDXMLOnUpdates; }
  qint64 batteryStatus() const { return mBatteryStatus; }
  bool wifiVerificationSupported() const { return mWifiVerificationSupported; }
  bool supportsEjectAfterFirmwareTransfer() const { return mSupportsEjectAfterFirmwareTransfer; }
  const ExternalStorageLocation& sdCardInfo() const { return mSdCardInfo; }
  const std::optional<QList<SupportedTool>>& supportedTools() const { return mSupportedTools; }
  quint64 mediaAppsCacheSize() const { return mMediaAppsCacheSize; }
  quint64 reservedSpace() const { return mReservedSpace; }
  const std::optional<QMap<QString, QString>>& updatesToInstallLocations() const { return mUpdatesToInstallLocations; }
  const QString& zantrioVersion() const { return mZantrioVersion; }

  QString description() const;

  void encodeWithCoder(Coder& coder) const;
  static DodozeDevice initWithCoder(Decoder& decoder);

 private:
  quint32 mUnitID = 0;
  quint16 mDeviceType = 0;
  quint16 mManufacturerID = 0;
  QString mModel;
  qint32 mPairingStatus = 0;
  QString mSoftwarePartNumber;
  std::optional<DeviceNetwork> mDeviceNetwork;
  MountPointPtr mMountPoint;
  QString mSoftwareVersion;
  QString mActiveLanguage;
  QString mActiveVoice;
  qint64 mFirstFix = 0;
  std::optional<QList<AOEMVolume>> mVolumesForAOEM;
  std::optional<QStringList> mSupportedLanguages;
  bool mSupportsTraffic = false;
  bool mSupportsCellularData = false;
  QString mIMEI;
  bool mSupportsLargeMaps = true;
  bool mRequiresExplicitFileDelete = false;
  bool mSetupIncomplete = false;
  DataTypesByName mNameToDataTypes;
  UpdateFilesByPart mPartToUpdateFiles;
  QString mDodozeDeviceXML;
  std::optional<QByteArray> mDeviceFIT;
  quint32 mMaxInstallApps = 0;
  quint64 mAppsDiskSpace = 0;
  std::optional<SupportedSettings> mSupportedSettings;
  std::optional<FitMenuGroup> mSettingsMenu;
  bool mCanDeleteTDXMLOnUpdates = false;
  qint64 mBatteryStatus = 0;
  bool mWifiVerificationSupported = false;
  bool mSupportsEjectAfterFirmwareTransfer = false;
  ExternalStorageLocation mSdCardInfo;
  std::optional<QList<SupportedTool>> mSupportedTools;
  quint64 mMediaAppsCacheSize = 0;
  quint64 mReservedSpace = 0;
  std::optional<QMap<QString, QString>> mUpdatesToInstallLocations;
  QString mZantrioVersion;
};

using DodozeDevicePtr = std::shared_ptr<const DodozeDevice>;
