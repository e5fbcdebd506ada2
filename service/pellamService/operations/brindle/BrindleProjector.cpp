#include "service/pellamService/operations/brindle/BrindleProjector.h"

#include "download-manager/DownloadManager/Util/DestinationPath.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The file at `candidate` below the root, when it lies inside the root also with its links
// resolved; nothing otherwise.
std::optional<QString> volumeFile(const QString& root, const QString& candidate) {
  const auto path = safeDestinationPath(root, candidate);
  if (!path) return std::nullopt;
  const QFileInfo info(*path);
  if (info.exists() || info.isSymLink()) {
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    if (realRoot.isEmpty() || !real.startsWith(realRoot + QLatin1Char('/'))) return std::nullopt;
  }
  return path;
}

QString withExtension(const QString& path, const QString& extension) {
  const int slash = int(path.lastIndexOf(QLatin1Char('/')));
  const int dot = int(path.lastIndexOf(QLatin1Char('.')));
  return (dot > slash + 1 ? path.left(dot) : path) + QLatin1Char('.') + extension;
}

}  // namespace

std::optional<BrindleVolumes::Space> BrindleVolumes::space(const QString& root, Error* error) const {
  const QByteArray path = QFile::encodeName(root);
  struct statvfs st {};
  if (::statvfs(path.constData(), &st) != 0) {
    Error::posix(errno, root).assignTo(error);
    return std::nullopt;
  }
  Space space;
  space.freeBytes = quint64(st.f_bavail) * st.f_frsize;
  space.totalBytes = quint64(st.f_blocks) * st.f_frsize;
  space.locked = (st.f_flag & ST_RDONLY) != 0 || ::access(path.constData(), W_OK) != 0;
  return space;
}

BrindleProjector::BrindleProjector(std::shared_ptr<const BrindleVolumes> volumes)
    : mVolumes(volumes ? std::move(volumes) : std::make_shared<BrindleVolumes>()) {}

QString BrindleProjector::standardize(const QString& path) {
  return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString BrindleProjector::relativePathForPart(const QString& partNumber, const XMLDevice& device) {
  for (const UpdateFile& file : device.partToUpdateFiles().value(partNumber)) {
    const QString path = file.fullPath();
    if (!path.isEmpty()) return standardize(path);
  }
  return {};
}

std::optional<BrindleProjection> BrindleProjector::project(const QList<BrindleMapFile>& files,
                                                           const QStringList& partNumbersToRemove,
                                                           const XMLDevice& device, const QString& volumeRoot,
                                                           Error* error) const {
  const auto space = mVolumes->space(volumeRoot, error);
  if (!space) return std::nullopt;
  BrindleProjection projection;
  projection.transportVolumeFreeSpace = space->freeBytes;
  projection.transportVolumeCapacity = space->totalBytes;
  projection.isTransportLocked = space->locked;
  QSet<QString> listed;
  bool failed = false;
  const auto consider = [&](const QString& partNumber, quint64 size, const QString& path) {
    if (failed) return;
    const QString unitPath = relativePathForPart(partNumber, device);
    QString candidate;
    if (!unitPath.isEmpty()) {
      projection.scriptDeleteFiles.append(unitPath);
      projection.sizeOfRemovableFilesOnDeviceVolume += size;
      candidate = unitPath;
    } else {
      candidate = standardize(path);
    }
    if (candidate.isEmpty()) return;
    // The unit's volume takes names in any case; a copy on a file system that tells case apart
    // keeps the name as the unit wrote it.
    auto file = volumeFile(volumeRoot, candidate.toLower());
    if (file && !QFileInfo::exists(*file)) {
      if (const auto asWritten = volumeFile(volumeRoot, candidate); asWritten && QFileInfo::exists(*asWritten))
        file = asWritten;
    }
    if (!file) {
      DLOG_WARN("BrindleProjector: [{}] lies outside the volume {}; it is left alone", candidate, volumeRoot);
      return;
    }
    if (listed.contains(*file)) return;
    struct stat st {};
    if (::stat(QFile::encodeName(*file).constData(), &st) != 0) {
      if (errno == ENOENT) return;
      Error::posix(errno, *file).assignTo(error);
      failed = true;
      return;
    }
    listed.insert(*file);
    projection.removableFilesOnTransportVolume.append(*file);
    projection.sizeOfRemovableFilesOnTransportVolume += quint64(st.st_size);
    const QString checkPath = withExtension(*file, QStringLiteral("chk"));
    const auto check = volumeFile(volumeRoot, QDir(QDir::cleanPath(volumeRoot)).relativeFilePath(checkPath));
    if (check && QFileInfo::exists(*check) && !listed.contains(*check)) {
      listed.insert(*check);
      projection.removableFilesOnTransportVolume.append(*check);
    }
  };
  for (const QString& partNumber : partNumbersToRemove) consider(partNumber, 0, {});
  for (const BrindleMapFile& file : files) {
    consider(file.partNumber, file.fileSize, file.destination);
    for (auto it = file.partNumbersToReplace.cbegin(); it != file.partNumbersToReplace.cend(); ++it)
      consider(it.key(), it.value(), {});
  }
  if (failed) return std::nullopt;
  return projection;
}
