#pragma once
// Records with every field set to a distinct value, for the round-trip and rule tests.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "core/device/ClientDevice.h"
#include "core/updates/FirmwareUpdate.h"
#include "core/updates/InstallRecords.h"

namespace fixtures {

inline DeviceDataType dataType(const QString& extension, qint32 direction, bool backup = false) {
  DeviceDataType type;
  type.setSpecID(QStringLiteral("FIT"));
  type.setSpecSchema(QStringLiteral("schema.xsd"));
  type.setFileBase(QStringLiteral("base"));
  type.setFileExtension(extension);
  type.setFilePath(QStringLiteral("Dodoze/Files"));
  type.setSdFilePath(QStringLiteral("SD/Files"));
  type.setExtension(
      ExtensionDataType(QStringLiteral("Limits"), {{QStringLiteral("MaxCourses"), QStringLiteral("50")}}));
  type.setSupportsDTLXExtension(true);
  type.setSupportsBackup(backup);
  type.setTransferDirection(direction);
  return type;
}

inline DataTypeContainer container(const QString& name, QList<DeviceDataType> files = {}) {
  DataTypeContainer c(name);
  c.setFiles(files);
  return c;
}

inline DataTypesByName dataTypes(std::initializer_list<DataTypeContainer> containers) {
  DataTypesByName out;
  for (const DataTypeContainer& c : containers) out.insert(c.name(), c);
  return out;
}

inline FitMenuGroup menu() {
  FitMenuGroup leaf(QList<FitMenuGroup>{}, {FitMenuField(7, 6)}, 3);
  FitMenuGroup middle(QList<FitMenuGroup>{leaf}, {}, 2);
  return FitMenuGroup(QList<FitMenuGroup>{middle, FitMenuGroup(9)}, {FitMenuField(1, 1), FitMenuField(2, 8)},
                      FitMenuGroup::kRootIndex);
}

inline ClientDevice::Fields fullDeviceFields() {
  ClientDevice::Fields f;
  f.unitID = 3456789012u;
  f.deviceType = 2047;
  f.manufacturerID = 1;
  f.name = QStringLiteral("Ferdinand's watch");
  f.model = QStringLiteral("Trailrunner 945");
  f.serialNumber = QStringLiteral("SN-1");
  f.softwareVersion = QStringLiteral("1234");
  f.softwarePartNumber = QStringLiteral("006-B3113-00");
  f.deviceNetwork = DeviceNetwork({1, 2}, {QStringLiteral("QMV1")});
  f.imagePath = QStringLiteral("/tmp/device.png");
  f.activeLanguage = QStringLiteral("de_DE");
  f.externalMediaType = kExternalMediaMicroSD;
  f.registrationEmail = QStringLiteral("user@example.com");
  f.mapStorageLocation = kMapStorageRemovableMedia;
  f.supportsTraffic = true;
  f.supportsCellularData = true;
  f.IMEI = QStringLiteral("490154203237518");
  f.supportsLargeMaps = true;
  f.requiresExplicitFileDelete = true;
  f.setupIncomplete = true;
  DataTypeContainer track =
      container(QStringLiteral("MEDIA_TRACK"), {dataType(QStringLiteral("mp3"), kTransferDirectionInput)});
  track.setExtensions(
      {{QStringLiteral("DataTypeExtensions"), {{QStringLiteral("CanDelete"), QStringLiteral("true")}}}});
  f.nameToDataTypes =
      dataTypes({track, container(QStringLiteral("FIT_TYPE_4"), {dataType(QStringLiteral("fit"), 3, true)})});
  f.manuals = {Hyperlink(QStringLiteral("Manual"), QStringLiteral("https://example.com/m.pdf"))};
  f.faqUrl = QStringLiteral("https://example.com/faq");
  f.connected = true;
  f.mountType = kMountTypeMTP;
  f.internalVolume = QStringLiteral("/media/user/DEVICE");
  f.hasIgnoredWifiNoKinexaAccountPrompt = true;
  f.hasIgnoredOAuthNoKinexaAccountPrompt = true;
  f.hasSeenActivityTrackerError = true;
  f.isDualFitnessWellness = true;
  f.needsAntAuthentication = true;
  f.isSupportedByKinexa = true;
  f.isSupportedByKinexaSet = true;
  f.historicalTransferRate = 1234.5;
  f.historicalMediaTransferRate = 99.25;
  f.autoBackupEnabled = true;
  f.deleteFitnessFilesAfterTransfer = false;
  f.lastKinexaSyncDate = 1700000000.5;
  f.pendingWlcOrderId = QStringLiteral("ORDER-7");
  f.needsUpdateTxt = true;
  f.dodozeDeviceXML = QStringLiteral("<Device/>");
  f.deviceFIT = QByteArray(
      "\x0e\x10"
      "FIT",
      5);
  f.supportedLanguages = {QStringLiteral("en"), QStringLiteral("de")};
  f.pairingStatus = -2;
  f.maxInstallApps = 15;
  f.appsDiskSpace = 123456789012ull;
  f.settingsMenu = menu();
  f.supportedSettings = {{QStringLiteral("FIT_TYPE_2"), {DeviceFitSetting(3, 5, 9), DeviceFitSetting(4, 0, 0)}}};
  f.canDeleteTDXMLOnUpdates = true;
  f.batteryStatus = 4;
  f.hasSeenLowBatteryAlert = true;
  f.wifiVerificationSupported = true;
  f.supportsEjectAfterFirmwareTransfer = true;
  f.capabilities = Capabilities(kMarketSegmentFitness, true, kMountTypeMTP);
  f.sdCardInfo = ExternalStorageLocation(QStringLiteral("Card"), QStringLiteral("ms"), QStringLiteral("mtp"),
                                         QStringLiteral("FAT32"), 1024, 64000000000);
  f.supportedTools = {SupportedTool(QStringLiteral("DashcamPlayer"), true)};
  f.mediaAppsCacheSize = 4096;
  f.reservedSpace = 8192;
  f.updatesToInstallLocations = {{QStringLiteral("006-B3113-00"), QStringLiteral("SD")}};
  f.zantrioVersion = QStringLiteral("4.0.1");
  return f;
}

inline FirmwareUpdate firmware(const QString& part, quint64 size, qint32 severity = kSeverityRecommended) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(part, QStringLiteral("3.70")));
  update.setDisplayName(QStringLiteral("Device Software 3.70"));
  update.setDisplayDescription({QStringLiteral("Fixes"), QStringLiteral("More fixes")});
  update.setEulaUrl(QUrl(QStringLiteral("https://example.com/eula")));
  update.setSize(size);
  update.setRequiresRestart(true);
  update.setSeverity(severity);
  update.setRelativePath(QStringLiteral("Dodoze/GUPDATE.GCD"));
  update.setURL(QUrl(QStringLiteral("https://example.com/fw.rgn")));
  update.setMD5(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  update.setLocale(QStringLiteral("en_US"));
  update.setIsPrimaryFirmware(true);
  update.setIsReinstall(true);
  update.setDataType(QStringLiteral("Firmware"));
  update.setDownloadID(part);
  update.setInstallationOrder(-3);
  return update;
}

}  // namespace fixtures
