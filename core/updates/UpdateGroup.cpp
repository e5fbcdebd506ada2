#include "core/updates/UpdateGroup.h"

#include "platform/Log.h"

#include <QReadWriteLock>

namespace {

struct ContentSizes {
  QReadWriteLock lock;
  QHash<int, UpdateGroup::ContentSizeFunction> functions;
};

ContentSizes& contentSizes() {
  static ContentSizes sizes;
  return sizes;
}

quint64 contentSize(const QVariant& update) {
  UpdateGroup::ContentSizeFunction function = nullptr;
  {
    QReadLocker lock(&contentSizes().lock);
    function = contentSizes().functions.value(update.metaType().id());
  }
  if (!function) {
    DLOG_WARN("No content size known for an update of type {}",
              update.metaType().name() ? update.metaType().name() : "nil");
    return 0;
  }
  return function(update);
}

template <typename Map>
void appendKeys(QList<AnyUpdateKey>& keys, const Map& map) {
  for (auto it = map.cbegin(); it != map.cend(); ++it) keys.append(AnyUpdateKey(it.key()));
}

template <typename Map>
void removeKeys(Map& map, const QList<AnyUpdateKey>& keys) {
  using K = std::decay_t<decltype(map.cbegin().key())>;
  for (const AnyUpdateKey& key : keys) {
    if constexpr (std::is_same_v<K, AnyUpdateKey>) {
      map.remove(key);
    } else if (const K* typed = key.as<K>()) {
      map.remove(*typed);
    }
  }
}

}  // namespace

const QDateTime& distantPast() {
  static const QDateTime date(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
  return date;
}

UpdateGroup UpdateGroup::withUpdateGroup(const UpdateGroup& group) {
  UpdateGroup copy = group;
  if (!copy.mMapCheckDate.isValid()) copy.mMapCheckDate = distantPast();
  if (!copy.mFirmwareCheckDate.isValid()) copy.mFirmwareCheckDate = distantPast();
  DLOG_INFO("MapUpdateEx Flow: UpdateGroup initWithUpdateGroup {}", group.mDeviceId);
  return copy;
}

UpdateGroup UpdateGroup::withUniversalMap(const UniversalMap& universalMap, const UpdateGroup& group) {
  UpdateGroup out;
  out.mDeviceId = group.mDeviceId;
  out.mUniversalMapUpdates = QList<UniversalMap>{universalMap};
  DLOG_INFO("UniversalMapOptionsReinstall: UpdateGroup initWithUniversalMap {}", group.mDeviceId);
  return out;
}

UpdateGroup UpdateGroup::withSdCardMap(const QVariant& map, const UpdateGroup& group) {
  if (map.metaType() == QMetaType::fromType<UniversalMap>()) return withUniversalMap(map.value<UniversalMap>(), group);
  DLOG_WARN("UpdateGroup initWithSdCardMap: a {} is no universal map; the group holds no map",
            map.metaType().name() ? map.metaType().name() : "nil");
  UpdateGroup out;
  out.mDeviceId = group.mDeviceId;
  return out;
}

// A card's map has no slot of its own in a group: the group holds the device id alone (logged).
UpdateGroup UpdateGroup::withSdCardMap(const SdCardMap& map, const UpdateGroup& group) {
  return withSdCardMap(QVariant::fromValue(map), group);
}

UpdateGroup::ObjectsByKey UpdateGroup::allMaps() const {
  ObjectsByKey all = mMapUpdates;
  for (auto it = mMapReinstalls.cbegin(); it != mMapReinstalls.cend(); ++it) all.insert(it.key(), it.value());
  return all;
}

QList<AnyUpdateKey> UpdateGroup::allKeys() const {
  QList<AnyUpdateKey> keys;
  appendKeys(keys, mMapUpdates);
  appendKeys(keys, mMapReinstalls);
  appendKeys(keys, allMaps());
  appendKeys(keys, mComputerOnlyUpdates);
  appendKeys(keys, mComputerOnlyReinstalls);
  appendKeys(keys, mComputerAndDeviceUpdates);
  appendKeys(keys, mKinexaQueue);
  appendKeys(keys, mZantrioAppUpdates);
  appendKeys(keys, mRecommendedFirmware);
  appendKeys(keys, mOptionalFirmware);
  appendKeys(keys, mMapUpdates);
  appendKeys(keys, mLanguagePacks);
  appendKeys(keys, mSoftwareReinstalls);
  appendKeys(keys, mRejectedMaps);
  appendKeys(keys, mSoundFiles);
  appendKeys(keys, mSafetyCameraUpdates);
  appendKeys(keys, mDlcUpdates);
  return keys;
}

void UpdateGroup::registerContentSizeFunction(QMetaType type, ContentSizeFunction function) {
  QWriteLocker lock(&contentSizes().lock);
  contentSizes().functions.insert(type.id(), function);
}

quint64 UpdateGroup::calculateSoftwareUpdateSize(const UpdateGroup& group) {
  quint64 total = 0;
  for (const FirmwareUpdate& update : group.mRecommendedFirmware) total += update.size();
  for (const QVariant& update : group.mSafetyCameraUpdates) total += contentSize(update);
  for (const QVariant& update : group.mDlcUpdates) total += contentSize(update);
  return total;
}

QString UpdateGroup::description() const {
  return QStringLiteral(
             "Update Group for device %1: mapUpdates %2, mapReinstalls %3, mapsForSale %4, computerOnlyUpdates %5, "
             "computerOnlyReinstalls %6, computerAndDeviceUpdates %7, kinexaQueue %8, zantrioAppUpdates %9, "
             "recommendedFirmware %10, optionalFirmware %11, languagePacks %12, softwareReinstalls %13, "
             "rejectedMaps %14, soundFiles %15, safetyCameraUpdates %16, dlcUpdates %17, universalMapUpdates %18, "
             "universalMapReinstalls %19")
      .arg(mDeviceId)
      .arg(mMapUpdates.size())
      .arg(mMapReinstalls.size())
      .arg(mMapsForSale.size())
      .arg(mComputerOnlyUpdates.size())
      .arg(mComputerOnlyReinstalls.size())
      .arg(mComputerAndDeviceUpdates.size())
      .arg(mKinexaQueue.size())
      .arg(mZantrioAppUpdates.size())
      .arg(mRecommendedFirmware.size())
      .arg(mOptionalFirmware.size())
      .arg(mLanguagePacks.size())
      .arg(mSoftwareReinstalls.size())
      .arg(mRejectedMaps.size())
      .arg(mSoundFiles.size())
      .arg(mSafetyCameraUpdates.size())
      .arg(mDlcUpdates.size())
      .arg(mUniversalMapUpdates.size())
      .arg(mUniversalMapReinstalls.size());
}

void MutableUpdateGroup::removeUpdatesForKeys(const QList<AnyUpdateKey>& keys) {
  removeKeys(mMapUpdates, keys);
  removeKeys(mMapReinstalls, keys);
  removeKeys(mComputerOnlyUpdates, keys);
  removeKeys(mComputerOnlyReinstalls, keys);
  removeKeys(mComputerAndDeviceUpdates, keys);
  removeKeys(mKinexaQueue, keys);
  removeKeys(mZantrioAppUpdates, keys);
  removeKeys(mRecommendedFirmware, keys);
  removeKeys(mOptionalFirmware, keys);
  removeKeys(mLanguagePacks, keys);
  removeKeys(mSoftwareReinstalls, keys);
  removeKeys(mRejectedMaps, keys);
  removeKeys(mSoundFiles, keys);
  removeKeys(mSafetyCameraUpdates, keys);
  removeKeys(mDlcUpdates, keys);
}

void UpdateGroup::logRead() const { DLOG_INFO("MapUpdateEx Flow: UpdateGroup initWithCoder {}", mDeviceId); }
