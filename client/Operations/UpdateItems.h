#pragma once
// What the user-interface program needs to know of one update object, whatever its class: its
// update key and whether it is a universal map. Update groups hold most updates as untyped
// objects; software, language packs, fitness-service files, map records, content, safety-camera
// updates and universal maps are known here, and the features still without record classes
// (regional maps, SD-card maps) register theirs when they are built in.

#include "core/updates/FirmwareUpdate.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKey.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QMetaType>
#include <QVariant>
#include <optional>

namespace update_items {

using KeyFunction = std::optional<AnyUpdateKey> (*)(const QVariant& update);

// Registers the key function of a record class; `isUniversalMap` marks the universal-map class.
void registerUpdateClass(QMetaType type, KeyFunction key, bool isUniversalMap = false);

// The update key of an update object; none for an object of an unknown class.
std::optional<AnyUpdateKey> updateKey(const QVariant& update);
// Its update type; 0 when it has no key.
quint64 updateType(const QVariant& update);
bool isUniversalMap(const QVariant& update);
// Two objects name the same update: equal keys (objects without key: equal values).
bool sameUpdate(const QVariant& a, const QVariant& b);

// The object as software or a language pack.
std::optional<FirmwareUpdate> firmwareUpdate(const QVariant& update);
std::optional<LanguagePackUpdate> languagePackUpdate(const QVariant& update);

// The object as a universal map.
std::optional<UniversalMap> universalMap(const QVariant& update);
// Two universal maps name the same offer: equal names, product groups and versions (the map
// records compare absent texts as different, so whole values are no identity).
bool sameUniversalMap(const UniversalMap& a, const UniversalMap& b);
// Bytes of every deliverable of every file of the map's preferred install option (0 without one).
quint64 preferredOptionSize(const UniversalMap& universalMap);

// The byte size of a safety-camera or content update, by the update group's size functions.
quint64 contentSize(const QVariant& update, quint64 updateType);

// The values of a group dictionary in a stable order (by key identifier, then type).
QVariantList valuesOf(const UpdateGroup::ObjectsByKey& objects);
QList<FirmwareUpdate> valuesOf(const UpdateGroup::FirmwareByKey& updates);
QVariantList asVariants(const QList<FirmwareUpdate>& updates);

}  // namespace update_items
