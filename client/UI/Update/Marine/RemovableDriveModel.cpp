#include "client/UI/Update/Marine/RemovableDriveModel.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/Util/AppKitExtensions.h"

#include <QFileInfo>

RemovableDriveModel RemovableDriveModel::menuHeader() {
  RemovableDriveModel header;
  header.mIsMenuHeader = true;
  header.mDisplayName = localizedString(QStringLiteral("SelectDrive"));
  return header;
}

RemovableDriveModel::RemovableDriveModel(QString volume, QString displayName)
    : mVolume(std::move(volume)), mDisplayName(std::move(displayName)) {}

QList<RemovableDriveModel> RemovableDriveModel::removableVolumes(const Workspace& workspace) {
  QList<RemovableDriveModel> rows;
  for (const VolumeInfo& volume : workspace.mountedVolumes()) {
    if (!volume.removable) continue;
    RemovableDriveModel row(volume.path, QFileInfo(volume.path).fileName());
    if (row.mDisplayName.isEmpty()) row.mDisplayName = volume.path;
    if (!rows.contains(row)) rows.append(row);
  }
  return rows;
}

bool RemovableDriveModel::isRemovableMountRoot(const Workspace& workspace, const QString& path) {
  const std::optional<VolumeInfo> volume = workspace.volumeForPath(path);
  return volume && volume->removable && volume->path == path;
}
