#pragma once
// The folder each known device has on the computer ("RegisteredDevices/<unit id>"): the last
// description file and device FIT file read from the device, the additional-information file
// with the user's settings, the servers' information and the update-check state, and the
// archived mount point. Also the choice of a unique friendly name and of a default image.
//
// Every file is written to a temporary file in the same folder and renamed into place, so a
// failed or interrupted write leaves the previous file whole. Each read-modify-write of a
// device's additional-information file holds that device's lock (lockDevice), so two writers
// never drop each other's keys.

#include "service/pellamService/devices/XMLDevice.h"

#include <QVariant>
#include <functional>
#include <mutex>

class DeviceLibrary;

// File names in a device folder.
inline const QString kDeviceXMLFileName = QStringLiteral("DodozeDevice.xml");
inline const QString kDeviceFITFileName = QStringLiteral("Device.FIT");
inline const QString kAdditionalInfoFileName = QStringLiteral("AdditionalInfo.plist");
inline const QString kAntPasskeyFileName = QStringLiteral("ANTDeviceKey.bin");
inline const QString kDeviceImageBaseName = QStringLiteral("device_image");
inline const QString kBackupsFolderName = QStringLiteral("Backups");

// Keys of the additional-information file.
inline const QString kDeviceFriendlyNameKey = QStringLiteral("friendly_name");
inline const QString kDeviceRegistrationEmail = QStringLiteral("registration_email");
inline const QString kDeviceAutoBackup = QStringLiteral("auto_backup");
inline const QString kDeviceDeleteFitnessFiles = QStringLiteral("delete_fitness_files_after_transfer");
inline const QString kDeviceHasSeenActivityTrackerError = QStringLiteral("device_has_seen_activity_tracker_error");
inline const QString kDeviceHasSeenLowBatteryAlert = QStringLiteral("device_has_seen_low_battery_alert");
inline const QString kDeviceHasIgnoredWifiNoKinexaAccountPrompt =
    QStringLiteral("device_has_ignored_wifi_no_kinexa_account_prompt");
inline const QString kDeviceHasIgnoredOAuthNoKinexaAccountPrompt =
    QStringLiteral("device_has_ignored_oauth_no_kinexa_account_prompt");
inline const QString kDeviceNeedsAntAuthentication = QStringLiteral("device_needs_ant_authentication");
inline const QString kDevicePendingWlcOrderId = QStringLiteral("pending_wlc_order_id");
inline const QString kDeviceLastKinexaSync = QStringLiteral("last_kinexa_sync");
inline const QString kDeviceSerialNumber = QStringLiteral("device_serial_number");
inline const QString kDeviceManuals = QStringLiteral("device_manuals");
inline const QString kDeviceFaqUrl = QStringLiteral("device_faq_url");
inline const QString kUnitDisplayInfoExpiration = QStringLiteral("unit_display_info_expriration");
inline const QString kDeviceNeedsUpdateTxt = QStringLiteral("needs_update_txt");
inline const QString kDeviceExternalMediaType = QStringLiteral("external_media_type");
inline const QString kDeviceMarketSegment = QStringLiteral("market_segment");
inline const QString kDeviceIsBrindleDevice = QStringLiteral("device_is_brindle_device");
inline const QString kDeviceMapStorageLocation = QStringLiteral("map_storage_location");
inline const QString kDeviceIsSupportedByKinexa = QStringLiteral("device_is_supported_by_kinexa");
inline const QString kDeviceIsDualFitnessWellness = QStringLiteral("device_is_dual_fitness_wellness");
inline const QString kDeviceLastMapUpdateCheckKey = QStringLiteral("last_update_check_map");
inline const QString kDeviceLastFirmwareUpdateCheckKey = QStringLiteral("last_update_check_firmware");
inline const QString kDeviceDontCheckBeforeDate = QStringLiteral("dont_check_before_date");
inline const QString kDeviceAllowMapAutocheck = QStringLiteral("allow_map_autocheck");
inline const QString kDeviceMapCheckInterval = QStringLiteral("map_check_interval");
inline const QString kDeviceHistoricalTransferRate = QStringLiteral("device_historical_transfer_rate");
inline const QString kDeviceHistoricalMediaTransferRate = QStringLiteral("device_historical_media_transfer_rate");
inline const QString kDeviceSettingsMenu = QStringLiteral("settings_menu");
inline const QString kDeviceSupportedSettings = QStringLiteral("supported_settings");
inline const QString kDeviceMountPoint = QStringLiteral("device_mount_point");

// What a device folder loads with when its file lacks the keys.
inline constexpr double kDefaultMapCheckInterval = 604800.0;

class DeviceUtilities {
 public:
  // One entry of the folder of device folders: a unit id (a number) or a UUID text as key.
  struct DeviceDirectory {
    QVariant key;  // quint64, or QString for a UUID
    QString path;
  };

  // The device folder, made when missing (something else standing there is removed first).
  static QString cacheDirectoryForDevice(quint32 unitID);
  // The device folders, by name order; other entries are skipped with an info line.
  static QList<DeviceDirectory> deviceDirectories();
  static QString pathToDeviceXML(quint32 unitID);
  static QString pathToAntPasskey(quint32 unitID);
  static QString pathToAdditionalInfo(quint32 unitID);

  // Stores the connected device's description text; true only when the stored file changed.
  // `force` writes it also when it is equal (adding a device).
  static bool copyDeviceXML(const XMLDevice& device, bool force = false);
  // Stores the device FIT file when the device has one (every call writes it).
  static void copyDeviceFIT(const XMLDevice& device);
  // Writes the data for a connected device; NO with a warning when it is not connected.
  static bool copyData(const QByteArray& data, const QString& path, const XMLDevice& device, Error* error);

  // Writes the record's keys into its additional-information file: the servers' information
  // for every record, the user's settings and the check state for a managed one. Other keys
  // of the file stay. Nothing is written when no value changed.
  static void saveAdditionalInfo(const MutableDownloadedData& device);
  // Fills the record from its additional-information file.
  static void loadAdditionalInfo(XMLDevice& device);
  // Fills the record from the dictionary of its additional-information file.
  static void applyAdditionalInfo(XMLDevice& device, const QVariantMap& info);
  static void saveSettingsMenu(const XMLDevice& device);
  // Stores the disconnected form of the record's mount point.
  static void archiveMountPoint(const XMLDevice& device);
  // Forgets the servers' information of every device folder (manuals, help page, serial
  // number, display-information expiry and the device image).
  static void clearEphemeralDeviceData();

  // The name for the record: the proposed one unless another managed device of the library
  // has it, else the base name with the smallest free " - <n>".
  static QString findUnusedFriendlyName(const QString& proposed, const MutableDownloadedData* device,
                                        const DeviceLibrary& library);
  // The default picture of a market segment from the program's resources; null when missing.
  static QString defaultImageNameForMarketSegment(qint32 marketSegment);
  static QString getDefaultImagePathForMarketSegment(qint32 marketSegment);

  // The lock of one device's folder files (reentrant).
  static std::unique_lock<std::recursive_mutex> lockDevice(quint32 unitID);

  // Writes the bytes whole or not at all (platform/WholeFile.h): the previous file stays whole
  // until the new one is complete on the disk.
  static bool writeFileAtomically(const QString& path, const QByteArray& data, Error* error = nullptr);
  // Temporary files of writeFileAtomically that a crash left behind in a folder are removed.
  static void removeStrayTemporaryFiles(const QString& folder);

  // The keyed archives of the additional-information file.
  static QByteArray archiveManuals(const QList<Hyperlink>& manuals);
  static std::optional<QList<Hyperlink>> unarchiveManuals(const QByteArray& data);
  static QByteArray archiveSettingsMenu(const FitMenuGroup& menu);
  static std::optional<FitMenuGroup> unarchiveSettingsMenu(const QByteArray& data);
  static QByteArray archiveSupportedSettings(const SupportedSettings& settings);
  static std::optional<SupportedSettings> unarchiveSupportedSettings(const QByteArray& data);
  static QByteArray archiveMountPointValue(const MountPointPtr& mountPoint);
  static MountPointPtr unarchiveMountPoint(const QByteArray& data);

 private:
  // The file's dictionary (empty when missing or unreadable); a folder in its place is removed.
  static QVariantMap readAdditionalInfo(const QString& path);
  static bool writeAdditionalInfo(const QString& path, const QVariantMap& info);
  // Reads the device's file under its lock, lets `change` set its keys and writes the file back
  // when something changed; false when that write failed.
  static bool updateAdditionalInfo(quint32 unitID, const std::function<void(QVariantMap& info)>& change);
};
