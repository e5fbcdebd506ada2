#include "DeviceLib/Detection/DetectedVolumes.h"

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
