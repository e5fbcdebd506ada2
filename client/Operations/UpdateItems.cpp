#include "client/Operations/UpdateItems.h"

#include "core/DLC/DLCContent.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QHash>
#include <QReadWriteLock>
#include <algorithm>

namespace update_items {
namespace {

struct ClassInfo {
  KeyFunction key = nullptr;
  bool isUniversalMap = false;
};

template <class T>
std::optional<AnyUpdateKey> keyOf(const QVariant& v) {
  return AnyUpdateKey(v.value<T>().updateKey());
}

struct Registry {
  QReadWriteLock lock;
  QHash<int, ClassInfo> classes;

  Registry() {
    add<FirmwareUpdate>();
    add<LanguagePackUpdate>();
    add<SyncUpdate>();
    add<MapUpdate>();
    add<ComputerMapUpdate>();
    add<GeneralDLCUpdate>();
    add<SafetyCameraUpdate>();
    // A universal map has no update key: it is told apart by its value.
    classes.insert(QMetaType::fromType<UniversalMap>().id(), ClassInfo{nullptr, true});
  }
  template <class T>
  void add() {
    classes.insert(QMetaType::fromType<T>().id(), ClassInfo{&keyOf<T>, false});
  }
  std::optional<ClassInfo> find(const QVariant& v) {
    QReadLocker locker(&lock);
    const auto it = classes.constFind(v.metaType().id());
    if (it == classes.cend()) return std::nullopt;
    return *it;
  }
};

Registry& registry() {
  static Registry shared;
  return shared;
}

bool keyLess(const AnyUpdateKey& a, const AnyUpdateKey& b) {
  const QString ia = a.identifier(), ib = b.identifier();
  if (ia != ib) return ia < ib;
  return a.updateType() < b.updateType();
}

}  // namespace

std::optional<UniversalMap> universalMap(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<UniversalMap>()) return update.value<UniversalMap>();
  return std::nullopt;
}

bool sameUniversalMap(const UniversalMap& a, const UniversalMap& b) {
  return a.displayName() == b.displayName() &&
         a.releaseInfo().productGroupCode() == b.releaseInfo().productGroupCode() &&
         UniversalMap::getDisplayVersion(a) == UniversalMap::getDisplayVersion(b);
}

quint64 preferredOptionSize(const UniversalMap& universalMap) {
  const auto option = UniversalMap::getPreferredInstallOption(universalMap);
  if (!option) return 0;
  quint64 size = 0;
  for (const auto& file : option->files())
    for (const auto& deliverable : file.deliverableOptions()) size += deliverable.sizeInBytes();
  return size;
}

quint64 contentSize(const QVariant& update, quint64 updateType) {
  const auto key = updateKey(update);
  if (!key) return 0;
  MutableUpdateGroup group;
  const UpdateGroup::ObjectsByKey one{{*key, update}};
  if (updateType == kUpdateTypeSafetyCamera) group.setSafetyCameraUpdates(one);
  else group.setDlcUpdates(one);
  return UpdateGroup::calculateSoftwareUpdateSize(group);
}

void registerUpdateClass(QMetaType type, KeyFunction key, bool isUniversalMap) {
  QWriteLocker locker(&registry().lock);
  registry().classes.insert(type.id(), ClassInfo{key, isUniversalMap});
}

std::optional<AnyUpdateKey> updateKey(const QVariant& update) {
  if (!update.isValid()) return std::nullopt;
  const auto info = registry().find(update);
  if (!info || !info->key) return std::nullopt;
  return info->key(update);
}

quint64 updateType(const QVariant& update) {
  const auto key = updateKey(update);
  return key ? key->updateType() : 0;
}

bool isUniversalMap(const QVariant& update) {
  const auto info = registry().find(update);
  return info && info->isUniversalMap;
}

bool sameUpdate(const QVariant& a, const QVariant& b) {
  const auto ka = updateKey(a), kb = updateKey(b);
  if (ka && kb) return *ka == *kb;
  if (ka || kb) return false;
  return a == b;
}

std::optional<FirmwareUpdate> firmwareUpdate(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<FirmwareUpdate>()) return update.value<FirmwareUpdate>();
  return std::nullopt;
}

std::optional<LanguagePackUpdate> languagePackUpdate(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<LanguagePackUpdate>()) return update.value<LanguagePackUpdate>();
  return std::nullopt;
}

QVariantList valuesOf(const UpdateGroup::ObjectsByKey& objects) {
  QList<AnyUpdateKey> keys = objects.keys();
  std::sort(keys.begin(), keys.end(), keyLess);
  QVariantList values;
  values.reserve(keys.size());
  for (const auto& key : keys) values << objects.value(key);
  return values;
}

QList<FirmwareUpdate> valuesOf(const UpdateGroup::FirmwareByKey& updates) {
  QList<FirmwareUpdateKey> keys = updates.keys();
  std::sort(keys.begin(), keys.end(),
            [](const FirmwareUpdateKey& a, const FirmwareUpdateKey& b) { return a.identifier() < b.identifier(); });
  QList<FirmwareUpdate> values;
  values.reserve(keys.size());
  for (const auto& key : keys) values << updates.value(key);
  return values;
}

QVariantList asVariants(const QList<FirmwareUpdate>& updates) {
  QVariantList values;
  values.reserve(updates.size());
  for (const auto& update : updates) values << QVariant::fromValue(update);
  return values;
}

}  // namespace update_items
