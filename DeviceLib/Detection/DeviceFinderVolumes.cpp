// The volume questions of device detection (DeviceFinderUtils.h), apart from its USB and
// description questions: the mass-storage agent asks them, and a program that only copies onto
// volumes links nothing of the description readers.

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"

#include <QFileInfo>

namespace {

bool descriptionFileOn(const QString& volumePath, bool anyKind) {
  if (volumePath.isEmpty()) return false;
  const auto path = resolveVolumePathCaseInsensitive(volumePath, kDeviceDescriptionFileTest);
  if (!path) return false;
  const QFileInfo info(*path);
  return info.exists() && (anyKind || !info.isDir());
}

}  // namespace

QList<VolumeInfo> DeviceFinderUtils::createDodozeMassStorageList(const Workspace& workspace) {
  QList<VolumeInfo> out;
  for (const VolumeInfo& volume : workspace.mountedVolumes()) {
    if (isDodozeMassStorage(volume)) out.append(volume);
  }
  return out;
}

QList<VolumeInfo> DeviceFinderUtils::createRemovableMediaList(const Workspace& workspace) {
  QList<VolumeInfo> out;
  for (const VolumeInfo& volume : workspace.mountedVolumes()) {
    if (volume.removable && !isDodozeMassStorage(volume)) out.append(volume);
  }
  return out;
}

std::optional<VolumeInfo> DeviceFinderUtils::createDiskForVolume(const Workspace& workspace, const QUrl& volume) {
  if (!volume.isLocalFile()) return std::nullopt;
  return workspace.volumeForPath(volume.toLocalFile());
}

std::optional<QUrl> DeviceFinderUtils::getVolumeForDisk(const VolumeInfo& disk) {
  if (disk.path.isEmpty()) return std::nullopt;
  return disk.url();
}

bool DeviceFinderUtils::isDodozeMassStorageVolume(const Workspace& workspace, const std::optional<QUrl>& volume) {
  if (!volume) return false;
  const auto disk = createDiskForVolume(workspace, *volume);
  return disk && disk->removable && descriptionFileOn(disk->path, false);
}

bool DeviceFinderUtils::isDodozeSdCardVolume(const Workspace& workspace, const std::optional<QUrl>& volume) {
  if (!volume) return false;
  return isDodozeSdCard(createDiskForVolume(workspace, *volume));
}

bool DeviceFinderUtils::isDodozeSdCard(const std::optional<VolumeInfo>& disk) {
  if (!disk || !disk->removable) return false;
  const QFileInfo info(disk->path + QStringLiteral("/DodozeDevice.bin"));
  return info.exists() && !info.isDir();
}

bool DeviceFinderUtils::isDodozeMassStorage(const std::optional<VolumeInfo>& disk) {
  return disk && disk->removable && descriptionFileOn(disk->path, true);
}

QString DeviceFinderUtils::getUSBLocationIDFromDisk(const VolumeInfo& disk) { return disk.identity.usbLocation; }
