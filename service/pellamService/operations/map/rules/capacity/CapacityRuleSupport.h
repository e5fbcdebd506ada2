#pragma once
// What the capacity rules share: their log line, the confirm-internal prerequisite, and the
// instructions of an install whose additions all stay on internal storage.

#include "platform/Log.h"
#include "service/pellamService/operations/map/rules/MapRules.h"

namespace capacity {

// Every outcome of a rule is logged at info level with the rule's own text.
inline void note(const char* message) { DLOG_INFO("{}", message); }

// The content's size less the removable internal files, 0 when those are larger.
inline quint64 internalSpaceNeeded(const Projection& projection) {
  const quint64 total = projection.totalSizeOfMapContent();
  const quint64 removable = projection.sizeOfRemovableInternalFiles();
  return total > removable ? total - removable : 0;
}

inline QString regionOf(const Projection& projection) {
  return projection.mapContent() ? projection.mapContent()->partNumber() : QString();
}

// Asks to confirm an install to internal storage of what the content needs there.
inline Prerequisite confirmInternal(const Projection& projection) {
  return Prerequisite::createConfirmInternal(regionOf(projection), internalSpaceNeeded(projection));
}

// A device folder and a file name in it (the name alone in the storage root).
inline QString devicePath(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// The map's path on internal storage: its data type's folder and its file name.
inline QString internalMapPath(const Projection& projection) {
  const QString folder = projection.internalMapDataType() ? projection.internalMapDataType()->filePath() : QString();
  return devicePath(folder, projection.internalMapFileName());
}

inline QList<AdditionalContentExPtr> additionsOf(const Projection& projection) {
  return projection.mapContent() ? projection.mapContent()->additionalContentEx() : QList<AdditionalContentExPtr>();
}

// The map at `mapPath` on `mapLocation`, every addition on internal storage, and the projection's
// removable files.
inline InstallInstructions allAdditionsInternal(const XMLDevicePtr& device, const Projection& projection,
                                                const QString& mapPath, quint64 mapLocation) {
  return InstallInstructions(device, mapPath, mapLocation, additionsOf(projection), projection.removableInternalFiles(),
                             {}, projection.removableSdFiles());
}

}  // namespace capacity
