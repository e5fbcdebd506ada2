#include "service/pellamService/devices/DeviceUtilities.h"

#include "UtilLib/SafeMethods.h"
#include "core/device/FriendlyName.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/WholeFile.h"
#include "service/pellamService/devices/DeviceLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <unordered_map>

namespace {

// A value that is none removes its key.
void setOrRemove(QVariantMap& info, const QString& key, const QVariant& value) {
  if (!value.isValid() || value.isNull()) info.remove(key);
  else info.insert(key, value);
}
QVariant text(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }
QVariant date(const QDateTime& value) { return value.isValid() ? QVariant(value) : QVariant(); }

bool has(const QVariantMap& info, const QString& key) { return info.contains(key) && info.value(key).isValid(); }
QString textValue(const QVariantMap& info, const QString& key) {
  const QVariant v = info.value(key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
QDateTime dateValue(const QVariantMap& info, const QString& key) {
  const QVariant v = info.value(key);
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

}  // namespace

// ---- Folders and paths.

QString DeviceUtilities::cacheDirectoryForDevice(quint32 unitID) {
  const QString path = NonVol::deviceCachePath(unitID);
  NonVol::ensureFolder(path);
  return path;
}

QList<DeviceUtilities::DeviceDirectory> DeviceUtilities::deviceDirectories() {
  QList<DeviceDirectory> out;
  const QDir root(NonVol::deviceCachePath());
  if (!root.exists()) return out;
  const QFileInfoList entries = root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (entry.isDir()) {
      bool isNumber = false;
      const quint64 number = name.toULongLong(&isNumber);
      if (isNumber) {
        out.append({QVariant(number), entry.absoluteFilePath()});
        continue;
      }
      const QUuid uuid = QUuid::fromString(name);
      if (!uuid.isNull()) {
        out.append({QVariant(uuid.toString(QUuid::WithoutBraces).toUpper()), entry.absoluteFilePath()});
        continue;
      }
    }
    DLOG_INFO("Unknown file in device directory: {}", name);
  }
  return out;
}

QString DeviceUtilities::pathToDeviceXML(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + kDeviceXMLFileName;
}

QString DeviceUtilities::pathToAntPasskey(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + kAntPasskeyFileName;
}

QString DeviceUtilities::pathToAdditionalInfo(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + kAdditionalInfoFileName;
}

std::unique_lock<std::recursive_mutex> DeviceUtilities::lockDevice(quint32 unitID) {
  static std::mutex registryMutex;
  static std::unordered_map<quint32, std::unique_ptr<std::recursive_mutex>> locks;
  std::recursive_mutex* mutex = nullptr;
  {
    std::lock_guard lock(registryMutex);
    auto& slot = locks[unitID];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    mutex = slot.get();
  }
  return std::unique_lock(*mutex);
}

// ---- Atomic writes.

bool DeviceUtilities::writeFileAtomically(const QString& path, const QByteArray& data, Error* error) {
  return platform::WholeFile::write(path, data, error, 0644);
}

void DeviceUtilities::removeStrayTemporaryFiles(const QString& folder) {
  platform::WholeFile::removeStrayTemporaryFiles(folder);
}

// ---- Description and FIT file.

bool DeviceUtilities::copyDeviceXML(const XMLDevice& device, bool force) {
  const QString folder = cacheDirectoryForDevice(device.unitID());
  if (!device.isMountPointConnected()) return false;
  const QString path = folder + QLatin1Char('/') + kDeviceXMLFileName;
  const QString xml = device.dodozeDeviceXML();
  QFile stored(path);
  if (!force && stored.open(QIODevice::ReadOnly) && QString::fromUtf8(stored.readAll()) == xml) return false;
  stored.close();
  Error error;
  if (!writeFileAtomically(path, xml.toUtf8(), &error)) {
    DLOG_WARN("Failed to save DodozeDevice.xml to disk for [{}]. Error: {}", device.unitID(), error);
    return false;
  }
  return true;
}

void DeviceUtilities::copyDeviceFIT(const XMLDevice& device) {
  const QByteArray fit = device.deviceFIT();
  if (fit.isEmpty()) return;
  const QString path = cacheDirectoryForDevice(device.unitID()) + QLatin1Char('/') + kDeviceFITFileName;
  Error error;
  if (!copyData(fit, path, device, &error)) {
    DLOG_WARN("Failed to save Device.FIT to disk for [{}]. Error: {}", device.unitID(), error);
  }
}

bool DeviceUtilities::copyData(const QByteArray& data, const QString& path, const XMLDevice& device, Error* error) {
  if (!device.isMountPointConnected()) {
    DLOG_WARN("[DeviceUtilities] Can not copy data. Device [{}] is not connected", device.unitID());
    return false;
  }
  return writeFileAtomically(path, data, error);
}

// ---- Archives.

QByteArray DeviceUtilities::archiveManuals(const QList<Hyperlink>& manuals) {
  Coder coder;
  coder.encodeRecordArray<Hyperlink>(manuals);
  return coder.data();
}

std::optional<QList<Hyperlink>> DeviceUtilities::unarchiveManuals(const QByteArray& data) {
  Decoder decoder(data);
  QList<Hyperlink> manuals = decoder.decodeRecordArray<Hyperlink>();
  if (decoder.finish()) return std::nullopt;
  return manuals;
}

QByteArray DeviceUtilities::archiveSettingsMenu(const FitMenuGroup& menu) { return encodedRecord(menu); }

std::optional<FitMenuGroup> DeviceUtilities::unarchiveSettingsMenu(const QByteArray& data) {
  auto menu = decodedRecord<FitMenuGroup>(data);
  if (!menu) return std::nullopt;
  return *menu;
}

QByteArray DeviceUtilities::archiveSupportedSettings(const SupportedSettings& settings) {
  Coder coder;
  coder.codeMap(settings);
  return coder.data();
}

std::optional<SupportedSettings> DeviceUtilities::unarchiveSupportedSettings(const QByteArray& data) {
  Decoder decoder(data);
  SupportedSettings settings;
  decoder.codeMap(settings);
  if (decoder.finish()) return std::nullopt;
  return settings;
}

QByteArray DeviceUtilities::archiveMountPointValue(const MountPointPtr& mountPoint) {
  Coder coder;
  encodeMountPoint(coder, mountPoint ? mountPoint->disconnectedRepresentation() : nullptr);
  return coder.data();
}

MountPointPtr DeviceUtilities::unarchiveMountPoint(const QByteArray& data) {
  Decoder decoder(data);
  MountPointPtr mountPoint = decodeMountPoint(decoder);
  if (decoder.finish() || !mountPoint) return nullptr;
  return mountPoint->disconnectedRepresentation();
}

// ---- The additional-information file.

QVariantMap DeviceUtilities::readAdditionalInfo(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) {
    safelyRemoveItemAtPath(path);
    return {};
  }
  if (!info.exists()) return {};
  return platform::PropertyList::readDictionaryForRewrite(path);
}

bool DeviceUtilities::writeAdditionalInfo(const QString& path, const QVariantMap& info) {
  const QByteArray data = platform::PropertyList::toData(info);
  if (data.isEmpty()) return false;
  return writeFileAtomically(path, data);
}

namespace {

// The settings menu and the supported settings, when the description has them.
void putSettings(QVariantMap& info, const DodozeDevice& description) {
  if (description.settingsMenu()) {
    info.insert(kDeviceSettingsMenu, DeviceUtilities::archiveSettingsMenu(*description.settingsMenu()));
  }
  if (description.supportedSettings()) {
    info.insert(kDeviceSupportedSettings, DeviceUtilities::archiveSupportedSettings(*description.supportedSettings()));
  }
}

// The record's keys: the servers' information of every record, the user's settings and the
// check state of a managed one.
void putRecordKeys(QVariantMap& info, const MutableDownloadedData& device) {
  const MutableDownloadedData::DownloadedFields d = device.downloadedFields();
  setOrRemove(info, kDeviceManuals,
              d.manuals.isEmpty() ? QVariant() : QVariant(DeviceUtilities::archiveManuals(d.manuals)));
  setOrRemove(info, kDeviceSerialNumber, text(d.serialNumber));
  setOrRemove(info, kDeviceFaqUrl, text(d.faqUrl));
  setOrRemove(info, kUnitDisplayInfoExpiration, date(d.unitDisplayInfoExpiration));
  info.insert(kDeviceNeedsUpdateTxt, qint64(d.needsUpdateTxt ? 1 : 0));
  info.insert(kDeviceExternalMediaType, qint64(d.externalMediaType));
  info.insert(kDeviceMarketSegment, qint64(d.capabilities ? d.capabilities->marketSegment() : 0));
  info.insert(kDeviceIsBrindleDevice, d.capabilities && d.capabilities->isBrindle());
  info.insert(kDeviceMapStorageLocation, qint64(d.mapStorageLocation));
  if (device.isSupportedByKinexaSet()) info.insert(kDeviceIsSupportedByKinexa, device.isSupportedByKinexa());
  info.insert(kDeviceIsDualFitnessWellness, d.isDualFitnessWellness);

  if (const auto* record = dynamic_cast<const XMLDevice*>(&device)) {
    const XMLDevice::UserFields u = record->userFields();
    setOrRemove(info, kDeviceFriendlyNameKey, text(u.name));
    setOrRemove(info, kDeviceRegistrationEmail, text(u.registrationEmail));
    info.insert(kDeviceAutoBackup, u.autoBackupEnabled);
    setOrRemove(info, kDeviceDeleteFitnessFiles,
                u.deleteFitnessFilesAfterTransfer ? QVariant(*u.deleteFitnessFilesAfterTransfer) : QVariant());
    info.insert(kDeviceHasSeenActivityTrackerError, u.hasSeenActivityTrackerError);
    info.insert(kDeviceHasSeenLowBatteryAlert, u.hasSeenLowBatteryAlert);
    info.insert(kDeviceHasIgnoredWifiNoKinexaAccountPrompt, u.hasIgnoredWifiNoKinexaAccountPrompt);
    info.insert(kDeviceHasIgnoredOAuthNoKinexaAccountPrompt, u.hasIgnoredOAuthNoKinexaAccountPrompt);
    info.insert(kDeviceNeedsAntAuthentication, u.needsAntAuthentication);
    setOrRemove(info, kDevicePendingWlcOrderId, text(u.pendingWlcOrderId));
    setOrRemove(info, kDeviceLastKinexaSync, u.lastKinexaSyncDate > 0 ? QVariant(u.lastKinexaSyncDate) : QVariant());

    setOrRemove(info, kDeviceLastMapUpdateCheckKey, date(u.lastMapUpdateCheck));
    setOrRemove(info, kDeviceLastFirmwareUpdateCheckKey, date(u.lastFirmwareUpdateCheck));
    setOrRemove(info, kDeviceDontCheckBeforeDate, date(u.dontCheckBeforeDate));
    info.insert(kDeviceAllowMapAutocheck, u.allowMapAutocheck);
    info.insert(kDeviceMapCheckInterval, u.mapCheckInterval);
    info.insert(kDeviceHistoricalTransferRate, record->effectiveHistoricalTransferRate());
    info.insert(kDeviceHistoricalMediaTransferRate, record->effectiveHistoricalMediaTransferRate());
    putSettings(info, *record->description());
  }
}

}  // namespace

void DeviceUtilities::saveAdditionalInfo(const MutableDownloadedData& device) {
  if (!updateAdditionalInfo(device.unitID(), [&](QVariantMap& info) { putRecordKeys(info, device); })) {
    DLOG_WARN("Failed to write additional info plist file for unit [{}].", device.unitID());
  }
}

void DeviceUtilities::loadAdditionalInfo(XMLDevice& device) {
  const quint32 unitID = device.unitID();
  const auto lock = lockDevice(unitID);
  const QString path = pathToAdditionalInfo(unitID);
  const QFileInfo file(path);
  if (file.isDir()) {
    safelyRemoveItemAtPath(path);
    return;
  }
  if (!file.exists()) return;
  applyAdditionalInfo(device, platform::PropertyList::readDictionaryForRewrite(path));
}

void DeviceUtilities::applyAdditionalInfo(XMLDevice& device, const QVariantMap& info) {
  const quint32 unitID = device.unitID();
  device.setName(textValue(info, kDeviceFriendlyNameKey));
  device.setSerialNumber(textValue(info, kDeviceSerialNumber));
  if (has(info, kDeviceManuals)) {
    if (const auto manuals = unarchiveManuals(info.value(kDeviceManuals).toByteArray())) {
      device.setManuals(*manuals);
    } else {
      DLOG_INFO("Could not unarchive device manuals.");
    }
  }
  device.setFaqUrl(textValue(info, kDeviceFaqUrl));
  device.setUnitDisplayInfoExpiration(dateValue(info, kUnitDisplayInfoExpiration));
  device.setLastMapUpdateCheck(dateValue(info, kDeviceLastMapUpdateCheckKey));
  device.setLastFirmwareUpdateCheck(dateValue(info, kDeviceLastFirmwareUpdateCheckKey));
  device.setLastKinexaSyncDate(info.value(kDeviceLastKinexaSync, 0.0).toDouble());
  if (has(info, kDeviceExternalMediaType)) device.setExternalMediaType(info.value(kDeviceExternalMediaType).toInt());
  if (has(info, kDeviceMarketSegment)) {
    const qint32 mountType = std::max(device.mountType(), qint32(kMountTypeMassStorage));
    device.setCapabilities(
        Capabilities(info.value(kDeviceMarketSegment).toInt(), info.value(kDeviceIsBrindleDevice).toBool(), mountType));
  }
  device.setNeedsUpdateTxt(info.value(kDeviceNeedsUpdateTxt, 0).toInt() == 1 ||
                           info.value(kDeviceNeedsUpdateTxt).toBool());
  if (has(info, kDeviceMapStorageLocation)) device.setMapStorageLocation(info.value(kDeviceMapStorageLocation).toInt());
  device.setRegistrationEmail(textValue(info, kDeviceRegistrationEmail));
  device.setDontCheckBeforeDate(dateValue(info, kDeviceDontCheckBeforeDate));
  device.setAllowMapAutocheck(has(info, kDeviceAllowMapAutocheck) ? info.value(kDeviceAllowMapAutocheck).toBool()
                                                                  : true);
  if (has(info, kDeviceAutoBackup)) device.setAutoBackupEnabled(info.value(kDeviceAutoBackup).toBool());
  device.setDeleteFitnessFilesAfterTransfer(has(info, kDeviceDeleteFitnessFiles)
                                                ? std::optional<bool>(info.value(kDeviceDeleteFitnessFiles).toBool())
                                                : std::nullopt);
  if (has(info, kDeviceIsDualFitnessWellness))
    device.setIsDualFitnessWellness(info.value(kDeviceIsDualFitnessWellness).toBool());
  if (has(info, kDeviceNeedsAntAuthentication))
    device.setNeedsAntAuthentication(info.value(kDeviceNeedsAntAuthentication).toBool());
  if (has(info, kDeviceIsSupportedByKinexa))
    device.setIsSupportedByKinexa(info.value(kDeviceIsSupportedByKinexa).toBool());
  if (has(info, kDeviceHasSeenActivityTrackerError)) {
    device.setHasSeenActivityTrackerError(info.value(kDeviceHasSeenActivityTrackerError).toBool());
  }
  if (has(info, kDeviceHasSeenLowBatteryAlert))
    device.setHasSeenLowBatteryAlert(info.value(kDeviceHasSeenLowBatteryAlert).toBool());
  if (has(info, kDeviceHasIgnoredWifiNoKinexaAccountPrompt)) {
    device.setHasIgnoredWifiNoKinexaAccountPrompt(info.value(kDeviceHasIgnoredWifiNoKinexaAccountPrompt).toBool());
  }
  if (has(info, kDeviceHasIgnoredOAuthNoKinexaAccountPrompt)) {
    device.setHasIgnoredOAuthNoKinexaAccountPrompt(info.value(kDeviceHasIgnoredOAuthNoKinexaAccountPrompt).toBool());
  }
  if (has(info, kDeviceHistoricalTransferRate))
    device.setHistoricalTransferRate(info.value(kDeviceHistoricalTransferRate).toDouble());
  if (has(info, kDeviceHistoricalMediaTransferRate)) {
    device.setHistoricalMediaTransferRate(info.value(kDeviceHistoricalMediaTransferRate).toDouble());
  }
  device.setMapCheckInterval(has(info, kDeviceMapCheckInterval) ? info.value(kDeviceMapCheckInterval).toDouble()
                                                                : kDefaultMapCheckInterval);
  device.setPendingWlcOrderId(textValue(info, kDevicePendingWlcOrderId));

  if (device.imagePath().isEmpty()) {
    const QString folder = NonVol::deviceCachePath(unitID) + QLatin1Char('/') + kDeviceImageBaseName;
    for (const char* extension : {".png", ".jpg"}) {
      if (QFileInfo::exists(folder + QLatin1String(extension))) {
        device.setImagePath(folder + QLatin1String(extension));
        break;
      }
    }
  }
}

void DeviceUtilities::saveSettingsMenu(const XMLDevice& device) {
  const DodozeDevicePtr description = device.description();
  if (!updateAdditionalInfo(device.unitID(), [&](QVariantMap& info) { putSettings(info, *description); }))
    DLOG_WARN("Failed to write additional info plist settings info for unit [{}].", device.unitID());
}

void DeviceUtilities::archiveMountPoint(const XMLDevice& device) {
  const QByteArray archive = archiveMountPointValue(device.mountPoint());
  if (!updateAdditionalInfo(device.unitID(), [&](QVariantMap& info) { info.insert(kDeviceMountPoint, archive); })) {
    DLOG_WARN("Failed to archive mount point.");
  }
}

bool DeviceUtilities::updateAdditionalInfo(quint32 unitID, const std::function<void(QVariantMap& info)>& change) {
  const auto lock = lockDevice(unitID);
  const QString path = pathToAdditionalInfo(unitID);
  const QVariantMap before = readAdditionalInfo(path);
  QVariantMap info = before;
  change(info);
  if (info == before && QFileInfo::exists(path)) return true;
  NonVol::ensureFolder(NonVol::deviceCachePath(unitID));
  return writeAdditionalInfo(path, info);
}

void DeviceUtilities::clearEphemeralDeviceData() {
  for (const DeviceDirectory& directory : deviceDirectories()) {
    std::unique_lock<std::recursive_mutex> lock;
    bool isUnit = false;
    const quint64 number = directory.key.toULongLong(&isUnit);
    if (isUnit && directory.key.typeId() != QMetaType::QString && number <= 0xFFFFFFFFull)
      lock = lockDevice(quint32(number));
    const QString path = directory.path + QLatin1Char('/') + kAdditionalInfoFileName;
    if (QFileInfo(path).isFile()) {
      QVariantMap info = platform::PropertyList::readDictionaryForRewrite(path);
      for (const QString& key : {kDeviceManuals, kDeviceFaqUrl, kDeviceSerialNumber, kUnitDisplayInfoExpiration})
        info.remove(key);
      writeAdditionalInfo(path, info);
    }
    QFile::remove(directory.path + QLatin1Char('/') + kDeviceImageBaseName + QStringLiteral(".png"));
    QFile::remove(directory.path + QLatin1Char('/') + kDeviceImageBaseName + QStringLiteral(".jpg"));
  }
}

// ---- Names and images.

QString DeviceUtilities::findUnusedFriendlyName(const QString& proposed, const MutableDownloadedData* device,
                                                const DeviceLibrary& library) {
  QStringList others;
  for (const XMLDevicePtr& other : library.allManagedDevices())
    if (other.get() != device) others << other->name();
  return friendly_name::unused(proposed, others);
}

QString DeviceUtilities::defaultImageNameForMarketSegment(qint32 marketSegment) {
  switch (marketSegment) {
    case 2:
    case 24: return QStringLiteral("DefaultGraphics_Auto");
    case 3: return QStringLiteral("DefaultGraphics_Golf");
    case 4: return QStringLiteral("DefaultGraphics_Fitness");
    case 5: return QStringLiteral("DefaultGraphics_Outdoor");
    case 6:
    case 20: return QStringLiteral("DefaultGraphics_Aviation");
    case 7: return QStringLiteral("DefaultGraphics_Marine");
    case 8: return QStringLiteral("DefaultGraphics_Wellness");
    case 9: return QStringLiteral("DefaultGraphics_Kenwood");
    case 12: return QStringLiteral("DefaultGraphics_Smartband");
    case 13: return QStringLiteral("DefaultGraphics_Galdor");
    case 14:
    case 18:
    case 26:
    case 32: return QStringLiteral("DefaultGraphics_OEM");
    case 16: return QStringLiteral("DefaultGraphics_General");
    case 21: return QStringLiteral("DefaultGraphics_SmartCollar");
    case 22: return QStringLiteral("DefaultGraphics_MirthelRV");
    case 25: return QStringLiteral("DefaultGraphics_Carmax");
    case 27: return QStringLiteral("DefaultGraphics_AOEMCTP");
    case 28: return QStringLiteral("DefaultGraphics_AOEMRHB");
    case 29: return QStringLiteral("DefaultGraphics_Duzora");
    case 30: return QStringLiteral("DefaultGraphics_Impact");
    default: return QStringLiteral("DefaultGraphics_Unknown");
  }
}

QString DeviceUtilities::getDefaultImagePathForMarketSegment(qint32 marketSegment) {
  const QString path = platform::Bundle::main().resourcePath() + QStringLiteral("/DeviceImages/") +
                       defaultImageNameForMarketSegment(marketSegment) + QStringLiteral(".png");
  return QFileInfo::exists(path) ? path : QString();
}
