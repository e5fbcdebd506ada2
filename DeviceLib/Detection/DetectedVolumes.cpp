#include "DeviceLib/Detection/DetectedVolumes.h"

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"

#include <QDir>
#include <QFileInfo>

bool isDetectedVolumeRoot(const QString& path, const Workspace& workspace) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QString target = QFileInfo(path).canonicalFilePath();
  if (target.isEmpty()) return false;
  for (const VolumeInfo& volume : workspace.mountedVolumes()) {
    if (!volume.removable) continue;
    if (QFileInfo(volume.path).canonicalFilePath() == target) return true;
  }
  return false;
}

bool isDetectedVolumeRoot(const QString& path) {
  const auto workspace = Workspace::shared();
  return workspace && isDetectedVolumeRoot(path, *workspace);
}

DetectedVolume detectedVolumeAt(const QString& path) {
  const auto workspace = Workspace::shared();
  return workspace ? workspace->detectedVolume(path) : DetectedVolume::at(path);
}

bool holdsDeviceDescription(const QString& volumeRoot) {
  if (volumeRoot.isEmpty()) return false;
  const std::optional<QString> description = resolveVolumePathCaseInsensitive(volumeRoot, kDeviceDescriptionFile);
  return description && QFileInfo::exists(*description);
}
