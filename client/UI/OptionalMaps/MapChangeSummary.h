#pragma once
// The changes chosen on My Maps sorted the way the apply-changes page and the transfer-error
// window list them: per storage volume, the maps it updates, installs and removes. A map that
// moves is a removal on its old volume and an install (or an update) on the new one; a
// reinstall onto the volume where the map already is lies in no list.

#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QList>
#include <array>

struct MapChangeLists {
  QList<UniversalMapUpdate> updates;
  QList<UniversalMapUpdate> installs;
  QList<UniversalMapUpdate> removals;
  bool isEmpty() const { return updates.isEmpty() && installs.isEmpty() && removals.isEmpty(); }
};

// [0] the internal storage (location 1), [1] the removable storage (location 2); each list
// keeps the order of `changes`.
std::array<MapChangeLists, 2> sortMapChanges(const QList<UniversalMapUpdate>& changes);

// "<option name> <major>.<minor>" of the change's install option; the map's name without one.
QString mapChangeName(const UniversalMapUpdate& change);
