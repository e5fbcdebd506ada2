#include "client/UI/OptionalMaps/MapChangeSummary.h"

std::array<MapChangeLists, 2> sortMapChanges(const QList<UniversalMapUpdate>& changes) {
  std::array<MapChangeLists, 2> lists;
  for (const qint32 storage : {kUniversalMapLocationInternal, kUniversalMapLocationSdCard}) {
    const qint32 other =
        storage == kUniversalMapLocationInternal ? kUniversalMapLocationSdCard : kUniversalMapLocationInternal;
    MapChangeLists& into = lists[storage == kUniversalMapLocationInternal ? 0 : 1];
    for (const UniversalMapUpdate& change : changes) {
      const UniversalMap& map = change.map();
      const bool hasFilesToRemove = !map.filesToRemove().isEmpty();
      const bool targetsHere = !change.uninstall() && change.storageLocation() == storage;
      if (targetsHere && !map.isReinstall() && hasFilesToRemove) into.updates.append(change);
      if (targetsHere && (!hasFilesToRemove || map.isReinstall()) &&
          (map.installationLocation() == kUniversalMapLocationUnknown || map.installationLocation() == other))
        into.installs.append(change);
      if (map.installationLocation() == storage && (change.uninstall() || change.storageLocation() == other))
        into.removals.append(change);
    }
  }
  return lists;
}

QString mapChangeName(const UniversalMapUpdate& change) {
  if (change.option()) return change.option()->displayNameWithVersion(change.map().releaseInfo());
  return change.map().displayName();
}
