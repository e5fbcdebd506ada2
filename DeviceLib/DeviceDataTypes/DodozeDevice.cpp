#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"

#include "UtilLib/StringAdditions.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"

#include <QMutex>

namespace {

QMutex gPatternMutex;
QStringList gLargeMapsPatterns = {
    QStringLiteral("^Roadlark [1-3][0-9]{2}\\b"), QStringLiteral("^Roadlark 4[0-5][0-9]\\b"),
    QStringLiteral("^Streetwise [0-9]{3}\\b"),    QStringLiteral("^Pathwise [ci][0-9]{2,3}\\b"),
    QStringLiteral("^Drovit 2[0-9]{2}W?\\b"),     QStringLiteral("^Carto 1[0-9]{3}\\b"),
    QStringLiteral("^Nuvaro 5[0-9]{2}T?\\b"),
};

template <typename T, typename Each>
void encodeOptional(Coder& coder, const std::optional<T>& value, Each&& each) {
  if (value) each(*value);
  else coder.encodeNil();
}

// True when a nil entry was taken.
bool takeNil(Decoder& decoder) {
  if (!decoder.beginEntry() || decoder.peekCode() != coder_codes::kNil) return false;
  decoder.skipCode();
  return true;
}

template <typename T>
std::optional<T> decodeOptionalContainer(Decoder& decoder) {
  if (decoder.hasError() || takeNil(decoder)) return std::nullopt;
  return decodeValue<T>(decoder);
}

}  // namespace

QStringList DodozeDevice::largeMapsExcludedModelPatterns() {
  QMutexLocker lock(&gPatternMutex);
  return gLargeMapsPatterns;
}

void DodozeDevice::setLargeMapsExcludedModelPatterns(const QStringList& patterns) {
  QMutexLocker lock(&gPatternMutex);
  gLargeMapsPatterns = patterns;
}

DodozeDevicePtr DodozeDevice::initWithReader(DeviceReader& reader, const MountPointPtr& mountPoint) {
  if (!mountPoint) return nullptr;
  auto d = std::make_shared<DodozeDevice>();
  d->mMountPoint = mountPoint;
  Error error;
  if (!reader.getUnitID(&d->mUnitID, &error)) {
    DLOG_WARN("Failed to parse unit ID: {}", error);
    return nullptr;
  }
  if (!reader.getManufacturerID(&d->mManufacturerID, &error)) {
    DLOG_WARN("Failed to parse manufacturer ID: {}", error);
    return nullptr;
  }
  if (!reader.getDeviceType(&d->mDeviceType, &error)) {
    DLOG_WARN("Failed to parse device type: {}", error);
    return nullptr;
  }
  if (!reader.getModel(&d->mModel, &error)) {
    DLOG_WARN("Failed to parse model: {}", error);
    return nullptr;
  }
  if (!reader.getSoftwareVersion(&d->mSoftwareVersion, &error)) {
    DLOG_WARN("Failed to parse sofware version: {}", error);
    return nullptr;
  }
  if (!reader.getSoftwarePartNumber(&d->mSoftwarePartNumber, &error)) {
    DLOG_WARN("Failed to parse sofware part number: {}", error);
    return nullptr;
  }
  Error networkError;
  d->mDeviceNetwork = reader.getDeviceNetwork(&networkError);
  if (!d->mDeviceNetwork)
    DLOG_INFO("Network devices not detected: {}", networkError.domain().isEmpty() ? QString() : networkError.message());
  if (!reader.getSupportedDataTypes(&d->mNameToDataTypes, &error)) {
    DLOG_WARN("Failed to parse supported data types: {}", error);
    return nullptr;
  }
  if (!reader.getUpdateFiles(&d->mPartToUpdateFiles, &error)) {
    DLOG_WARN("Failed to parse update files: {}", error);
    return nullptr;
  }
  Error voiceError;
  QString voice;
  if (reader.getActiveVoice(&voice, &voiceError)) d->mActiveVoice = voice;
  else if (!voiceError.domain().isEmpty()) DLOG_WARN("Failed to parse active voice: {}", voiceError);
  else DLOG_INFO("Active voice was not found.");
  Error languageError;
  QString language;
  if (reader.getActiveLanguage(&language, &languageError)) d->mActiveLanguage = language;
  else if (!languageError.domain().isEmpty()) DLOG_WARN("Failed to parse active language: {}", languageError);
  else DLOG_INFO("Active language was not found.");
  Error fixError;
  if (!reader.getFirstFix(&d->mFirstFix, &fixError) && !fixError.domain().isEmpty()) {
    DLOG_WARN("Failed to parse ifix: {}", fixError);
  }
  d->mVolumesForAOEM = reader.getAOEMVolumes(nullptr);
  if (!d->mVolumesForAOEM) DLOG_WARN("Failed to parse AOEM free space");
  d->mSupportedLanguages = reader.getSupportedLanguages(nullptr);
  if (!d->mSupportedLanguages) DLOG_WARN("Failed to parse suppored languages");
  d->mSupportedSettings = reader.getSupportedSettings(nullptr);
  d->mSettingsMenu = reader.getSettingsMenu(nullptr);
  d->mSupportsTraffic = reader.getSupportsTraffic(nullptr);
  d->mSupportsCellularData = reader.getSupportsCellularData(nullptr);
  d->mIMEI = reader.getIMEI(nullptr);
  d->mZantrioVersion = reader.getZantrioVersion(nullptr);
  if (!reader.getDodozeDeviceXML(&d->mDodozeDeviceXML, &error)) {
    DLOG_WARN("Failed to parse dodozeDeviceXML: {}", error);
    return nullptr;
  }
  std::optional<QByteArray> fit;
  Error fitError;
  if (reader.getDeviceFIT(&fit, &fitError)) d->mDeviceFIT = fit;
  else DLOG_INFO("Failed to get device.FIT: {}", fitError.message());
  d->mSupportsLargeMaps = true;
  for (const QString& pattern : largeMapsExcludedModelPatterns()) {
    if (matchesRegex(d->mModel, pattern)) d->mSupportsLargeMaps = false;
  }
  if (!reader.getRequiresExplicitFileDelete(&d->mRequiresExplicitFileDelete, &error)) {
    DLOG_WARN("Failed to parse required file delete flag: {}", error);
    return nullptr;
  }
  if (!reader.getSetupIncomplete(&d->mSetupIncomplete, &error)) {
    DLOG_WARN("Failed to parse setupIncomplete flag: {}", error);
    return nullptr;
  }
  if (!reader.getMaxInstallApps(&d->mMaxInstallApps, nullptr))
    DLOG_INFO("Max apps tag missing for device: {}", d->mModel);
  if (!reader.getAppsDiskSpace(&d->mAppsDiskSpace, nullptr)) {
    DLOG_INFO("Apps disk space tag missing for device: {}", d->mModel);
  }
  if (reader.getCanDeleteTDXMLOnUpdates(&d->mCanDeleteTDXMLOnUpdates, nullptr)) {
    DLOG_INFO("Can Delete TDXML tag found for device: {}", d->mModel);
  }
  if (!reader.getBatteryStatus(&d->mBatteryStatus, nullptr))
    DLOG_INFO("Battery Status Unknown for device: {}", d->mModel);
  if (!reader.getWifiVerificationSupported(&d->mWifiVerificationSupported, nullptr)) {
    DLOG_INFO("Device support for wifi verification is unknown: {},", d->mModel);
  }
  if (!reader.supportsEjectAfterFirmwareTransfer(&d->mSupportsEjectAfterFirmwareTransfer, nullptr)) {
    DLOG_INFO("Failed to parse eject after firmware flag: {}", d->mModel);
  }
  d->mMediaAppsCacheSize = reader.getMediaAppsCacheSize();
  d->mReservedSpace = reader.getReservedSpace();
  d->mUpdatesToInstallLocations = reader.getUpdatesToInstallLocations();
  if (const auto storageSlots = reader.getExternalStorageLocations(nullptr)) {
    const auto map = storageSlots->constFind(QStringLiteral("Map"));
    if (map != storageSlots->constEnd()) d->mSdCardInfo = *map;
  }
  d->mSupportedTools = reader.getSupportedTools();
  return d;
}

QString DodozeDevice::description() const {
  auto yesNo = [](bool v) { return v ? QStringLiteral("YES") : QStringLiteral("NO"); };
  QStringList dataTypes = mNameToDataTypes.keys();
  QStringList updates = mPartToUpdateFiles.keys();
  return QStringLiteral("DodozeDevice:\n") + QStringLiteral("\nUnitID: %1").arg(mUnitID) +
         QStringLiteral("\nModel: %1").arg(mModel) + QStringLiteral("\nSoftare Version: %1").arg(mSoftwareVersion) +
         QStringLiteral("\nSoftware Part Number: %1").arg(mSoftwarePartNumber) +
         QStringLiteral("\nActive Voice: %1").arg(mActiveVoice) +
         QStringLiteral("\nActive Language: %1").arg(mActiveLanguage) +
         QStringLiteral("\nSupports Large Maps: %1").arg(yesNo(mSupportsLargeMaps)) +
         QStringLiteral("\nRequires File Delete: %1").arg(yesNo(mRequiresExplicitFileDelete)) +
         QStringLiteral("\nDateTypes: %1").arg(dataTypes.join(QStringLiteral(", "))) +
         QStringLiteral("\nUpdate Files: %1").arg(updates.join(QStringLiteral(", "))) +
         QStringLiteral("\nAOEM volumes: %1").arg(mVolumesForAOEM ? mVolumesForAOEM->size() : 0) +
         QStringLiteral("\nSupported Languages: %1")
             .arg(mSupportedLanguages ? mSupportedLanguages->join(QStringLiteral(", ")) : QString()) +
         QStringLiteral("\nSupported Settings: %1")
             .arg(mSupportedSettings ? mSupportedSettings->keys().join(QStringLiteral(", ")) : QString()) +
         QStringLiteral("\nSettings Menu: %1").arg(mSettingsMenu ? mSettingsMenu->description() : QString()) +
         QStringLiteral("\nCan Delete TDXML on updates: %1").arg(yesNo(mCanDeleteTDXMLOnUpdates)) +
         QStringLiteral("\nSupports Wifi verification: %1").arg(yesNo(mWifiVerificationSupported)) +
         QStringLiteral("\nTotal media apps cache: %1").arg(mMediaAppsCacheSize) +
         QStringLiteral("\nUpdates to install locations: %1")
             .arg(mUpdatesToInstallLocations ? mUpdatesToInstallLocations->keys().join(QStringLiteral(", "))
                                             : QString()) +
         QStringLiteral("\nReserved space: %1").arg(mReservedSpace);
}

void DodozeDevice::encodeWithCoder(Coder& c) const {
  c.encodeUInt32(mUnitID);
  c.encodeUInt16(mManufacturerID);
  c.encodeUInt16(mDeviceType);
  c.encodeString(mModel);
  c.encodeString(mSoftwareVersion);
  c.encodeString(mSoftwarePartNumber);
  c.encodeOptionalRecord(mDeviceNetwork);
  c.encodeString(mActiveLanguage);
  c.encodeBool(mSupportsLargeMaps);
  c.encodeBool(mRequiresExplicitFileDelete);
  c.codeMap(mNameToDataTypes);
  c.codeMap(mPartToUpdateFiles);
  c.encodeString(mActiveLanguage);
  c.encodeString(mActiveVoice);
  encodeMountPoint(c, mMountPoint);
  encodeOptional(c, mVolumesForAOEM, [&](const auto& v) { c.codeList(v); });
  c.encodeBool(mSupportsTraffic);
  c.encodeBool(mSupportsCellularData);
  encodeOptional(c, mSupportedLanguages, [&](const auto& v) { c.encodeStringArray(v); });
  c.encodeUInt32(mMaxInstallApps);
  c.encodeUnsignedInteger(mAppsDiskSpace);
  encodeOptional(c, mSupportedSettings, [&](const auto& v) { c.codeMap(v); });
  c.encodeOptionalRecord(mSettingsMenu);
  c.encodeBool(mCanDeleteTDXMLOnUpdates);
  c.encodeBool(mWifiVerificationSupported);
  c.encodeRecord(mSdCardInfo);
  encodeOptional(c, mSupportedTools, [&](const auto& v) { c.codeList(v); });
  c.encodeUnsignedInteger(mMediaAppsCacheSize);
  c.encodeUnsignedInteger(mReservedSpace);
  encodeOptional(c, mUpdatesToInstallLocations, [&](const auto& v) { c.codeMap(v); });
}

DodozeDevice DodozeDevice::initWithCoder(Decoder& d) {
  DodozeDevice out;
  out.mUnitID = d.decodeUInt32();
  out.mManufacturerID = d.decodeUInt16();
  out.mDeviceType = d.decodeUInt16();
  out.mModel = d.decodeString();
  out.mSoftwareVersion = d.decodeString();
  out.mSoftwarePartNumber = d.decodeString();
  out.mDeviceNetwork = d.decodeOptionalRecord<DeviceNetwork>();
  out.mActiveLanguage = d.decodeString();
  out.mSupportsLargeMaps = d.decodeBool();
  out.mRequiresExplicitFileDelete = d.decodeBool();
  d.codeMap(out.mNameToDataTypes);
  d.codeMap(out.mPartToUpdateFiles);
  out.mActiveLanguage = d.decodeString();
  out.mActiveVoice = d.decodeString();
  out.mMountPoint = decodeMountPoint(d);
  out.mVolumesForAOEM = decodeOptionalContainer<QList<AOEMVolume>>(d);
  out.mSupportsTraffic = d.decodeBool();
  out.mSupportsCellularData = d.decodeBool();
  if (!takeNil(d)) out.mSupportedLanguages = d.decodeStringArray();
  out.mMaxInstallApps = d.decodeUInt32();
  out.mAppsDiskSpace = d.decodeUnsignedInteger();
  out.mSupportedSettings = decodeOptionalContainer<SupportedSettings>(d);
  out.mSettingsMenu = d.decodeOptionalRecord<FitMenuGroup>();
  out.mCanDeleteTDXMLOnUpdates = d.decodeBool();
  out.mWifiVerificationSupported = d.decodeBool();
  out.mSdCardInfo = d.decodeRecord<ExternalStorageLocation>();
  out.mSupportedTools = decodeOptionalContainer<QList<SupportedTool>>(d);
  out.mMediaAppsCacheSize = d.decodeUnsignedInteger();
  out.mReservedSpace = d.decodeUnsignedInteger();
  out.mUpdatesToInstallLocations = decodeOptionalContainer<QMap<QString, QString>>(d);
  return out;
}
