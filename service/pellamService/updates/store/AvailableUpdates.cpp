#include "service/pellamService/updates/store/AvailableUpdates.h"

#include "core/IPC/SharedRecords.h"
#include "core/device/SoftwareVersion.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kVersionKey = QStringLiteral("version");

QString keyOf(qint64 unitId) { return AvailableUpdates::deviceKey(quint32(unitId)); }

// The version a completed.plist declares, as text for the name of its aside copy: a whole
// number, or "unknown" for a value of another kind.
QString versionText(const QVariant& version) {
  bool ok = false;
  const qint64 number = version.toLongLong(&ok);
  const bool integral = version.typeId() == QMetaType::LongLong || version.typeId() == QMetaType::ULongLong ||
                        version.typeId() == QMetaType::Int || version.typeId() == QMetaType::UInt;
  return integral && ok ? QString::number(number) : QStringLiteral("unknown");
}

bool isVersion2(const QVariant& version) { return versionText(version) == QLatin1String("2"); }

// A copy of each content of the same class, re-marked: recommended exactly when its part
// number is the installed one.
QList<MapContentPtr> remarkedContents(const QList<MapContentPtr>& contents, const QString& installedPartNumber) {
  QList<MapContentPtr> copies;
  copies.reserve(contents.size());
  for (const MapContentPtr& content : contents) {
    if (!content) continue;
    MapContentPtr copy;
    if (auto ex = std::dynamic_pointer_cast<MapContentEx>(content)) copy = std::make_shared<MapContentEx>(*ex);
    else copy = std::make_shared<MapContent>(*content);
    copy->setIsRecommended(copy->partNumber() == installedPartNumber);
    copies.append(copy);
  }
  return copies;
}

std::optional<MapUpdateEx> mapUpdateOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<MapUpdateEx>()) return value.value<MapUpdateEx>();
  if (value.metaType() == QMetaType::fromType<MutableMapUpdateEx>())
    return MapUpdateEx(value.value<MutableMapUpdateEx>());
  return std::nullopt;
}

QString groupCodeOf(const AnyUpdateKey& key) {
  const auto* map = key.as<MapUpdateKey>();
  return map ? map->groupCode() : QString();
}

QString defaultAppId(const QVariant& appItem) { return appItem.toMap().value(QStringLiteral("appId")).toString(); }

}  // namespace

AvailableUpdates::AvailableUpdates(const QString& appSupportPath)
    : mFolder(QDir(appSupportPath).filePath(QStringLiteral(".updates"))), mAppIdReader(defaultAppId) {
  registerSharedRecordClasses();
  std::lock_guard lock(mMutex);
  loadCompleted();
  loadRejected();
}

QString AvailableUpdates::completedPlistPath() const { return mFolder + QStringLiteral("/completed.plist"); }
QString AvailableUpdates::rejectedPlistPath() const { return mFolder + QStringLiteral("/rejected.plist"); }

std::optional<quint32> AvailableUpdates::unitIdForDeviceKey(const QString& key) {
  if (key.isEmpty() || key.size() > 10) return std::nullopt;
  if (key.size() > 1 && key.front() == QLatin1Char('0')) return std::nullopt;
  quint64 value = 0;
  for (QChar c : key) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + quint64(c.unicode() - '0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return quint32(value);
}

void AvailableUpdates::setAppIdReader(AppIdReader reader) {
  std::lock_guard lock(mMutex);
  mAppIdReader = reader ? std::move(reader) : AppIdReader(defaultAppId);
}

// ---- Coding of one device's records

QByteArray AvailableUpdates::archiveRecords(const CompletedRecords& records) {
  Coder coder;
  coder.codeMap(records);
  return coder.data();
}

std::optional<AvailableUpdates::CompletedRecords> AvailableUpdates::unarchiveRecords(const QByteArray& data,
                                                                                     Error* error) {
  Decoder decoder(data);
  CompletedRecords records;
  decoder.codeMap(records);
  if (auto failure = decoder.finish()) {
    failure->assignTo(error);
    return std::nullopt;
  }
  return records;
}

// ---- Loading

QHash<QString, AvailableUpdates::CompletedRecords> AvailableUpdates::readVersion2Writable(const QVariantMap& plist) {
  DLOG_INFO("Reading version 2 completed.plist.");
  QHash<QString, CompletedRecords> working;
  for (auto it = plist.cbegin(); it != plist.cend(); ++it) {
    if (it.key() == kVersionKey) continue;
    if (!unitIdForDeviceKey(it.key())) {
      DLOG_INFO("completed.plist: the entry {} names no unit id; it is kept as it is", it.key());
      continue;
    }
    if (it.value().typeId() != QMetaType::QByteArray) {
      DLOG_WARN("completed.plist: the records of device {} are not data; they are skipped", it.key());
      continue;
    }
    Error error;
    auto records = unarchiveRecords(it.value().toByteArray(), &error);
    if (!records) {
      DLOG_WARN("completed.plist: the records of device {} do not decode ({}); they are skipped", it.key(),
                error.localizedDescription());
      continue;
    }
    working.insert(it.key(), *records);
  }
  return working;
}

QHash<QString, AvailableUpdates::CompletedRecords> AvailableUpdates::convertVersion1Writeable(QVariantMap& plist) {
  DLOG_INFO("Converting version 1 completed.plist.");
  QVariantMap converted;
  converted.insert(kVersionKey, kCurrentCompletedPlistVersion);
  QHash<QString, CompletedRecords> working;
  for (auto it = plist.cbegin(); it != plist.cend(); ++it) {
    if (!unitIdForDeviceKey(it.key()) || it.value().typeId() != QMetaType::QVariantList) {
      DLOG_INFO("completed.plist: the entry {} is no device's record list; it is kept as it is", it.key());
      converted.insert(it.key(), it.value());
      continue;
    }
    CompletedRecords records;
    for (const QVariant& entry : it.value().toList()) {
      const QByteArray data = entry.toByteArray();
      Decoder decoder(data);
      const AnyUpdateKey key = entry.typeId() == QMetaType::QByteArray ? AnyUpdateKey::decode(decoder) : AnyUpdateKey();
      const auto error = entry.typeId() == QMetaType::QByteArray ? decoder.finish() : std::optional<Error>();
      if (key.isNull() || error) {
        DLOG_WARN("completed.plist: an entry of device {} is no update key; it is skipped", it.key());
        continue;
      }
      records.insert(key, CompletedUpdateModel(key, QString()));
    }
    working.insert(it.key(), records);
    converted.insert(it.key(), archiveRecords(records));
  }
  plist = converted;
  return working;
}

void AvailableUpdates::loadCompleted() {
  const QString path = completedPlistPath();
  if (!QFileInfo::exists(path)) return;
  // A file that is no dictionary list is copied aside before it is ever written over.
  QVariantMap plist = platform::PropertyList::readDictionaryForRewrite(path);
  if (plist.isEmpty()) return;
  if (!plist.contains(kVersionKey)) {
    mDeviceToUpdatedFast = convertVersion1Writeable(plist);
    mDeviceToUpdatedWriteable = plist;
    writeCompletedLocked();
    return;
  }
  const QVariant version = plist.value(kVersionKey);
  if (!isVersion2(version)) {
    DLOG_ERROR("Unable to read completed.plist");
    mAsideVersion = versionText(version);
    return;
  }
  mDeviceToUpdatedFast = readVersion2Writable(plist);
  mDeviceToUpdatedWriteable = plist;
}

void AvailableUpdates::loadRejected() {
  const QString path = rejectedPlistPath();
  if (!QFileInfo::exists(path)) return;
  mDeviceToRejectedMaps = platform::PropertyList::readDictionaryForRewrite(path);
}

// ---- Writing

bool AvailableUpdates::moveAsideLocked() {
  if (!mAsideVersion) return true;
  const QString path = completedPlistPath();
  if (!QFileInfo::exists(path)) {
    mAsideVersion.reset();
    return true;
  }
  QString aside = path + QStringLiteral(".v") + *mAsideVersion;
  for (int n = 1; QFileInfo::exists(aside); ++n) aside = path + QStringLiteral(".v%1.%2").arg(*mAsideVersion).arg(n);
  if (!QFile::rename(path, aside)) {
    DLOG_WARN("Could not move completed.plist of version {} aside to {}; it is not written", *mAsideVersion, aside);
    return false;
  }
  DLOG_INFO("completed.plist of version {} was moved to {}", *mAsideVersion, aside);
  mAsideVersion.reset();
  return true;
}

void AvailableUpdates::writeCompletedLocked() {
  if (!QDir().mkpath(mFolder)) {
    DLOG_WARN("Error creating completed update cache directory: {}", mFolder);
    return;
  }
  if (!moveAsideLocked()) return;
  mDeviceToUpdatedWriteable.insert(kVersionKey, kCurrentCompletedPlistVersion);
  if (!platform::PropertyList::write(completedPlistPath(), mDeviceToUpdatedWriteable, false)) {
    DLOG_WARN("Could not write completed update cache. Cache may now be out-of-date");
  }
}

void AvailableUpdates::writeRejectedLocked() {
  if (!QDir().mkpath(mFolder)) {
    DLOG_WARN("Error creating rejected maps cache directory: {}", mFolder);
    return;
  }
  if (!platform::PropertyList::write(rejectedPlistPath(), mDeviceToRejectedMaps, false)) {
    DLOG_WARN("Could not write rejected maps cache. Cache may now be out-of-date");
  }
}

void AvailableUpdates::writeToDisk() {
  std::lock_guard lock(mMutex);
  writeCompletedLocked();
}

// ---- Changes

void AvailableUpdates::setUpdateSource(const std::optional<UpdateGroup>& group, qint64 unitId) {
  if (!group) return;
  std::lock_guard lock(mMutex);
  const QString key = keyOf(unitId);
  mDeviceToSource.insert(key, *group);
  mDeviceToCompletedSyncs.insert(key, {});
}

void AvailableUpdates::deviceCameBack(qint64 unitId, const ReportedVersions& versions, bool holdsSoftwareToInstall) {
  std::lock_guard lock(mMutex);
  const QString key = keyOf(unitId);
  // Seen for the first time since the service started, still holding software: nothing tells that
  // it has restarted since it was written.
  const bool awaitsRestart = holdsSoftwareToInstall && !mDeviceToReportedVersions.contains(key);
  mDeviceToReportedVersions.insert(key, versions);
  QSet<AnyUpdateKey> unapplied;
  if (awaitsRestart) DLOG_INFO("AvailableUpdates: device {} holds software it installs when it restarts", unitId);
  for (const CompletedUpdateModel& record : awaitsRestart ? CompletedRecords() : mDeviceToUpdatedFast.value(key)) {
    const auto* firmwareKey = record.updateKey().as<FirmwareUpdateKey>();
    if (!firmwareKey || record.updateKey().updateType() != kUpdateTypeFirmware) continue;
    const auto reported = versions.constFind(firmwareKey->partNumber());
    if (reported == versions.cend() || *reported >= software_version::hundredths(firmwareKey->versionString()))
      continue;
    DLOG_INFO("AvailableUpdates: device {} is back with {} at {}, below the installed {}; it is offered again", unitId,
              firmwareKey->partNumber(), *reported, firmwareKey->versionString());
    unapplied.insert(record.updateKey());
  }
  if (unapplied.isEmpty()) mDeviceToUnappliedFirmware.remove(key);
  else mDeviceToUnappliedFirmware.insert(key, unapplied);
}

AvailableUpdates::FirmwareOnDevice AvailableUpdates::firmwareOnDevice(quint32 unitId,
                                                                      const FirmwareUpdateKey& key) const {
  std::lock_guard lock(mMutex);
  const QString deviceKeyText = deviceKey(unitId);
  if (!mDeviceToUpdatedFast.value(deviceKeyText).contains(AnyUpdateKey(key))) return FirmwareOnDevice::Installed;
  return firmwareOnDeviceLocked(deviceKeyText, AnyUpdateKey(key));
}

AvailableUpdates::FirmwareOnDevice AvailableUpdates::firmwareOnDeviceLocked(const QString& key,
                                                                            const AnyUpdateKey& updateKey) const {
  const auto* firmwareKey = updateKey.as<FirmwareUpdateKey>();
  if (!firmwareKey) return FirmwareOnDevice::Installed;
  if (mDeviceToUnappliedFirmware.value(key).contains(updateKey)) return FirmwareOnDevice::NotTaken;
  const auto reported = mDeviceToReportedVersions.constFind(key);
  // Not seen since the service started: nothing tells that the device took it.
  if (reported == mDeviceToReportedVersions.cend()) return FirmwareOnDevice::AwaitingRestart;
  const auto version = reported->constFind(firmwareKey->partNumber());
  if (version == reported->cend() || *version >= software_version::hundredths(firmwareKey->versionString()))
    return FirmwareOnDevice::Installed;
  return FirmwareOnDevice::AwaitingRestart;
}

void AvailableUpdates::removeUpdatesForDevice(qint64 unitId) {
  std::lock_guard lock(mMutex);
  mDeviceToSource.remove(keyOf(unitId));
}

void AvailableUpdates::removeRecordsForDevice(qint64 unitId) {
  std::lock_guard lock(mMutex);
  const QString key = keyOf(unitId);
  // Written at once, so the declined maps of a deleted device do not come back at the next start.
  if (mDeviceToRejectedMaps.remove(key) > 0) writeRejectedLocked();
  mDeviceToUpdatedFast.remove(key);
  mDeviceToUpdatedWriteable.remove(key);
  mDeviceToUnappliedFirmware.remove(key);
  mDeviceToReportedVersions.remove(key);
  writeCompletedLocked();
}

void AvailableUpdates::removeXmlRecordsForDevice(quint32 unitId) {
  std::lock_guard lock(mMutex);
  const QString key = deviceKey(unitId);
  mDeviceToUpdatedFast.remove(key);
  mDeviceToUpdatedWriteable.remove(key);
  mDeviceToUnappliedFirmware.remove(key);
  writeCompletedLocked();
}

void AvailableUpdates::setUpdated(const AnyUpdateKey& updateKey, const QString& installedPartNumber, qint64 unitId) {
  if (updateKey.isNull()) return;
  std::lock_guard lock(mMutex);
  const QString key = keyOf(unitId);
  CompletedRecords& records = mDeviceToUpdatedFast[key];
  records.insert(updateKey, CompletedUpdateModel(updateKey, installedPartNumber));
  if (auto unapplied = mDeviceToUnappliedFirmware.find(key); unapplied != mDeviceToUnappliedFirmware.end())
    unapplied->remove(updateKey);
  mDeviceToUpdatedWriteable.insert(key, archiveRecords(records));
  writeCompletedLocked();
}

void AvailableUpdates::syncDownloadComplete(const DeviceFileMessage& message, qint64 unitId) {
  std::lock_guard lock(mMutex);
  mDeviceToCompletedSyncs[keyOf(unitId)].append(message);
}

void AvailableUpdates::setRejectedMaps(const QList<MapUpdateKey>& mapKeys, qint64 unitId) {
  std::lock_guard lock(mMutex);
  QStringList codes;
  for (const MapUpdateKey& mapKey : mapKeys) codes.append(mapKey.groupCode());
  mDeviceToRejectedMaps.insert(keyOf(unitId), codes);
  writeRejectedLocked();
}

// ---- Questions

AvailableUpdates::CompletedRecords AvailableUpdates::completedRecords(quint32 unitId) const {
  std::lock_guard lock(mMutex);
  return mDeviceToUpdatedFast.value(deviceKey(unitId));
}

QStringList AvailableUpdates::rejectedGroupCodes(quint32 unitId) const {
  std::lock_guard lock(mMutex);
  QStringList codes;
  for (const QVariant& code : mDeviceToRejectedMaps.value(deviceKey(unitId)).toList()) {
    if (code.typeId() == QMetaType::QString) codes.append(code.toString());
  }
  return codes;
}

std::optional<UpdateGroup> AvailableUpdates::updatesForDevice(qint64 unitId) const {
  std::lock_guard lock(mMutex);
  const QString key = keyOf(unitId);
  const auto source = mDeviceToSource.constFind(key);
  if (source == mDeviceToSource.cend()) {
    DLOG_WARN("AvailableUpdates: updatesForDevice [{}]: failed to retrieve update group", unitId);
    return std::nullopt;
  }
  return buildGroupLocked(key, *source);
}

UpdateGroup AvailableUpdates::buildGroupLocked(const QString& key, const UpdateGroup& source) const {
  MutableUpdateGroup group(source);
  auto recommended = group.recommendedFirmware();
  auto optional = group.optionalFirmware();
  auto softwareReinstalls = group.softwareReinstalls();
  auto mapUpdates = group.mapUpdates();
  auto mapReinstalls = group.mapReinstalls();
  auto computerOnly = group.computerOnlyUpdates();
  auto computerOnlyReinstalls = group.computerOnlyReinstalls();
  auto computerAndDevice = group.computerAndDeviceUpdates();
  auto dlc = group.dlcUpdates();
  auto safetyCameras = group.safetyCameraUpdates();

  for (const CompletedUpdateModel& record : mDeviceToUpdatedFast.value(key)) {
    const AnyUpdateKey& updateKey = record.updateKey();
    switch (updateKey.updateType()) {
      case kUpdateTypeFirmware: {
        const auto* firmwareKey = updateKey.as<FirmwareUpdateKey>();
        if (!firmwareKey) break;
        const FirmwareOnDevice state = firmwareOnDeviceLocked(key, updateKey);
        // Written to the device, which came back without it: still offered, not a reinstall.
        if (state == FirmwareOnDevice::NotTaken) break;
        // Only what the device reports is installed and offered as a reinstall; written and not
        // reported yet, it is neither offered nor installed: it waits for the device's restart.
        if (state == FirmwareOnDevice::Installed) {
          if (recommended.contains(*firmwareKey))
            softwareReinstalls.insert(*firmwareKey, recommended.value(*firmwareKey));
          else if (optional.contains(*firmwareKey))
            softwareReinstalls.insert(*firmwareKey, optional.value(*firmwareKey));
        }
        recommended.remove(*firmwareKey);
        optional.remove(*firmwareKey);
        break;
      }
      case kUpdateTypeDeviceMap: {
        const bool marked = !record.installedPartNumber().isNull();
        if (mapUpdates.contains(updateKey)) {
          DLOG_INFO("MapUpdateEx Flow: AvailableUpdates {} is map update", updateKey.identifier());
          const QVariant value = mapUpdates.value(updateKey);
          if (auto map = mapUpdateOf(value)) {
            MutableMapUpdateEx copy = map->mutableCopy();
            copy.setMapInstallTypes(kMapInstallTypeReinstall);
            if (marked) copy.setContents(remarkedContents(copy.contents(), record.installedPartNumber()));
            mapReinstalls.insert(updateKey, QVariant::fromValue(MapUpdateEx(copy)));
          } else {
            mapReinstalls.insert(updateKey, value);
          }
        } else if (mapReinstalls.contains(updateKey) && marked) {
          DLOG_INFO("MapUpdateEx Flow: AvailableUpdates {} is map reinstall", updateKey.identifier());
          if (auto map = mapUpdateOf(mapReinstalls.value(updateKey))) {
            MutableMapUpdateEx copy = map->mutableCopy();
            copy.setContents(remarkedContents(copy.contents(), record.installedPartNumber()));
            mapReinstalls.insert(updateKey, QVariant::fromValue(MapUpdateEx(copy)));
          }
        }
        mapUpdates.remove(updateKey);
        break;
      }
      case kUpdateTypeComputerMap:
        if (computerOnly.contains(updateKey)) computerOnlyReinstalls.insert(updateKey, computerOnly.value(updateKey));
        computerOnly.remove(updateKey);
        computerAndDevice.remove(updateKey);
        break;
      case kUpdateTypeDLC: dlc.remove(updateKey); break;
      case kUpdateTypeSafetyCamera: safetyCameras.remove(updateKey); break;
      default: break;
    }
  }

  // Declined maps move aside, from the updates and from the reinstalls alike.
  UpdateGroup::ObjectsByKey rejected;
  for (const QVariant& codeValue : mDeviceToRejectedMaps.value(key).toList()) {
    if (codeValue.typeId() != QMetaType::QString) continue;
    const QString code = codeValue.toString();
    for (const auto* maps : {&mapUpdates, &mapReinstalls}) {
      for (auto it = maps->cbegin(); it != maps->cend(); ++it) {
        if (groupCodeOf(it.key()) == code) rejected.insert(it.key(), it.value());
      }
    }
  }
  for (auto it = rejected.cbegin(); it != rejected.cend(); ++it) {
    mapUpdates.remove(it.key());
    mapReinstalls.remove(it.key());
  }

  // Items a sync already delivered are no longer offered.
  auto queue = group.kinexaQueue();
  auto apps = group.zantrioAppUpdates();
  for (const DeviceFileMessage& message : mDeviceToCompletedSyncs.value(key)) {
    queue.removeIf([&](UpdateGroup::SyncUpdatesByKey::iterator entry) {
      return entry.value().messageID() == message.messageID();
    });
    const QString appId = message.isZantrioApp() ? message.zantrioAppDetails()->appId() : QString();
    if (!appId.isEmpty()) {
      apps.removeIf([&](UpdateGroup::ObjectsByKey::iterator entry) { return mAppIdReader(entry.value()) == appId; });
    }
  }

  group.setRecommendedFirmware(recommended);
  group.setOptionalFirmware(optional);
  group.setSoftwareReinstalls(softwareReinstalls);
  group.setMapUpdates(mapUpdates);
  group.setMapReinstalls(mapReinstalls);
  group.setComputerOnlyUpdates(computerOnly);
  group.setComputerOnlyReinstalls(computerOnlyReinstalls);
  group.setComputerAndDeviceUpdates(computerAndDevice);
  group.setDlcUpdates(dlc);
  group.setSafetyCameraUpdates(safetyCameras);
  group.setRejectedMaps(rejected);
  group.setKinexaQueue(queue);
  group.setZantrioAppUpdates(apps);
  return UpdateGroup::withUpdateGroup(group);
}

bool AvailableUpdates::hasUnappliedPrimaryFirmwareUpdate(quint32 unitId) const {
  std::lock_guard lock(mMutex);
  const QString key = deviceKey(unitId);
  const auto source = mDeviceToSource.constFind(key);
  if (source == mDeviceToSource.cend()) {
    DLOG_WARN("AvailableUpdates: updatesForDevice [{}]: failed to retrieve update group", unitId);
    return false;
  }
  for (const CompletedUpdateModel& record : mDeviceToUpdatedFast.value(key)) {
    const auto* firmwareKey = record.updateKey().as<FirmwareUpdateKey>();
    if (!firmwareKey || record.updateKey().updateType() != kUpdateTypeFirmware) continue;
    if (firmwareOnDeviceLocked(key, record.updateKey()) == FirmwareOnDevice::Installed) continue;
    const auto found = source->recommendedFirmware().constFind(*firmwareKey);
    if (found != source->recommendedFirmware().cend() && found->isPrimaryFirmware()) return true;
  }
  return false;
}
