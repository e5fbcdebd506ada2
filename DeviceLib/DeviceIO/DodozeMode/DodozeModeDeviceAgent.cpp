#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceAgent.h"

#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>

using namespace dodoze_mode;

namespace {

const QString kFirmwarePrefix = QStringLiteral("FIRMWARE_");

bool internalOrSd(quint64 location) { return location == kStorageLocationInternal || location == kStorageLocationSD; }

// A component that holds "FIRMWARE_" names a firmware region: the leading decimal digits of
// what is left without it. None when there are no digits (or too many for a region).
std::optional<qint64> firmwareRegion(const QString& component, bool* isFirmware) {
  *isFirmware = component.contains(kFirmwarePrefix);
  if (!*isFirmware) return std::nullopt;
  QString rest = component;
  rest.remove(kFirmwarePrefix);
  qsizetype digits = 0;
  while (digits < rest.size() && rest[digits].isDigit() && rest[digits].unicode() < 128) ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  return rest.left(digits).toLongLong();
}

Error refused(qint64 code, const QString& text) {
  DLOG_WARN("{}", text);
  return Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), code, text);
}

}  // namespace

const QStringList& AbstractDodozeModeDeviceAgent::folderNames() {
  static const QStringList names{kHistoryPath, kProfilePath, kGoalsPath, kCoursesPath, kWorkoutsPath};
  return names;
}

QString AbstractDodozeModeDeviceAgent::deviceCachePathFor(quint32 unitId) {
  return QDir(platform::cachesDirectory()).filePath(QStringLiteral("Dodoze/Ostrel/%1").arg(unitId));
}

AbstractDodozeModeDeviceAgent::AbstractDodozeModeDeviceAgent(MountPointPtr mountPoint,
                                                             std::shared_ptr<DodozeModeIoLink> link)
    : mMountPoint(std::move(mountPoint)), mIoLink(std::move(link)) {
  mDeviceCachePath = deviceCachePathFor(unitId());
  DLOG_VERBOSE("DodozeMode DeviceCachePath:{}", mDeviceCachePath);
}

quint32 AbstractDodozeModeDeviceAgent::unitId() const {
  const auto* packet = dynamic_cast<const DodozeModeMountPoint*>(mMountPoint.get());
  return packet ? packet->deviceID() : 0;
}

std::optional<QString> AbstractDodozeModeDeviceAgent::cacheFile(quint64 location, const QString& path,
                                                                Error* error) const {
  if (!internalOrSd(location)) return std::nullopt;
  return resolveVolumePath(mDeviceCachePath, path, error);
}

// ---- Listing.

std::optional<QStringList> AbstractDodozeModeDeviceAgent::enumerateStorageLocation(quint64 location,
                                                                                   const QString& path, bool,
                                                                                   const ProgressPtr& progress,
                                                                                   Error* error) {
  if (location != kStorageLocationInternal) return std::nullopt;
  if (!path.isEmpty() && path != kHistoryPath) return std::nullopt;
  if (!mIoLink) return std::nullopt;
  const QString target = QDir(mDeviceCachePath).filePath(kHistoryPath);
  // A folder that cannot be made fails the download below.
  QDir().mkpath(target);
  if (!mIoLink->transferFitnessHistoryFromDeviceTo(target, progress, error)) return std::nullopt;
  const auto volume = VolumeRoot::open(mDeviceCachePath, error);
  // Links and folders left in the cache folder are no history files.
  const auto names = volume ? volume->list(kHistoryPath, false, false, error) : std::nullopt;
  if (!names) {
    DeviceAgentUtils::translateError(error);
    return std::nullopt;
  }
  QStringList listed;
  for (const QString& name : *names) {
    const auto status = volume->linkStatus(kHistoryPath + QLatin1Char('/') + name);
    if (status && S_ISREG(status->st_mode)) listed.append(QStringLiteral("%1/%2").arg(kHistoryPath, name));
  }
  std::lock_guard lock(mDirectoryLock);
  mDirectory.insert(kHistoryPath, listed);
  return listed;
}

std::optional<QStringList> AbstractDodozeModeDeviceAgent::enumerateDirectoriesAtStorageLocation(quint64 location,
                                                                                                const QString&, bool,
                                                                                                Error*) {
  if (location != kStorageLocationInternal) return std::nullopt;
  return folderNames();
}

bool AbstractDodozeModeDeviceAgent::fileExistsAtStorageLocation(quint64 location, const QString& path) {
  if (location != kStorageLocationInternal || path.isEmpty()) return false;
  const QString folder = path.section(QLatin1Char('/'), 0, 0);
  if (!folderNames().contains(folder)) return false;
  std::lock_guard lock(mDirectoryLock);
  return mDirectory.value(folder).contains(path);
}

bool AbstractDodozeModeDeviceAgent::directoryExistsAtStorageLocation(quint64 location, const QString& path) {
  return location == kStorageLocationInternal && folderNames().contains(path);
}

// ---- Files of the cache folder.

std::optional<QByteArray> AbstractDodozeModeDeviceAgent::readFileAtStorageLocation(quint64 location,
                                                                                   const QString& path, Error* error) {
  if (location != kStorageLocationInternal) return std::nullopt;
  if (!checkDevicePath(path, error)) return std::nullopt;
  const auto volume = VolumeRoot::open(mDeviceCachePath, error);
  if (!volume) {
    DeviceAgentUtils::translateError(error);
    return std::nullopt;
  }
  auto file = volume->openFile(path, O_RDONLY | O_NONBLOCK, error);
  if (!file) {
    DeviceAgentUtils::translateError(error);
    return std::nullopt;
  }
  auto bytes = readBoundedFile(file->get(), kMaximumDeviceFileReadSize, path, error);
  if (!bytes) DeviceAgentUtils::translateError(error);
  return bytes;
}

std::optional<QVariantMap> AbstractDodozeModeDeviceAgent::fileAttributesAtStorageLocation(quint64 location,
                                                                                          const QString& path,
                                                                                          Error* error) {
  if (!internalOrSd(location) || !checkDevicePath(path, error)) return std::nullopt;
  const auto volume = VolumeRoot::open(mDeviceCachePath, error);
  const auto status = volume ? volume->linkStatus(path, error) : std::nullopt;
  if (!status) {
    DeviceAgentUtils::translateError(error);
    return std::nullopt;
  }
  return fileAttributesFromStatus(*status);
}

quint64 AbstractDodozeModeDeviceAgent::fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (!internalOrSd(location)) return 0;
  const auto attributes = fileAttributesAtStorageLocation(location, path, error);
  return attributes ? attributes->value(kFileSizeAttribute).toULongLong() : 0;
}

// ---- Transfers.

bool AbstractDodozeModeDeviceAgent::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress,
                                                  Error* error) {
  quint64 total = 0;
  for (const TransferObject& object : objects) {
    if (object.direction() == TransferObject::kDirectionToDevice) {
      total += object.sourceSize(QString());
    } else if (const auto file = cacheFile(kStorageLocationInternal, object.sourcePath(), nullptr)) {
      total += QFileInfo(*file).size();
    }
  }
  ProgressTransporter transporter(progress);
  transporter.setTotalTransferSize(total);
  for (const TransferObject& object : objects) {
    if (object.type() == TransferObject::kTypeDataWrite) return false;
    if (object.direction() != TransferObject::kDirectionToDevice) {
      if (!checkDevicePath(object.sourcePath(), error)) return false;
      const auto volume = VolumeRoot::open(mDeviceCachePath, error);
      if (!volume) {
        DeviceAgentUtils::translateError(error);
        return false;
      }
      MassStorageFileMover mover(*volume, object.sourcePath(), object.destinationPath(), false, &transporter);
      if (!mover.performTransfer(error)) {
        DeviceAgentUtils::translateError(error);
        return false;
      }
      transporter.setCumulativeBytesTransfered(transporter.cumulativeBytesTransfered() + mover.bytesTransfered());
      continue;
    }
    DLOG_INFO("Starting transfer to [{}] from [{}].", object.destinationPath(), object.sourcePath());
    const bool sent =
        transferFile(object.sourcePath(), object.destinationPath(), object.sourceOffset(), progress, error);
    DLOG_INFO("Finished transfer to [{}] from [{}].", object.destinationPath(), object.sourcePath());
    if (!sent) return false;
  }
  return true;
}

bool AbstractDodozeModeDeviceAgent::transferFile(const QString& source, const QString& devicePath, quint64 sourceOffset,
                                                 const ProgressPtr& progress, Error* error) {
  const QStringList components = devicePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (components.isEmpty() || !mIoLink) return false;
  const QString first = components.first();
  bool isFirmware = false;
  const std::optional<qint64> region = firmwareRegion(first, &isFirmware);
  if (isFirmware) {
    if (!region) {
      refused(kDeviceErrorInvalidPath, QStringLiteral("The firmware path %1 names no region").arg(devicePath))
          .assignTo(error);
      return false;
    }
    return mIoLink->installFirmwareToDevice(source, *region, sourceOffset, progress, error);
  }
  // Only firmware is sent from an offset into its file.
  if (sourceOffset != 0) {
    refused(kDeviceErrorInvalidPath, QStringLiteral("%1 takes no part of a file").arg(devicePath)).assignTo(error);
    return false;
  }
  if (first.compare(kWorkoutsPath, Qt::CaseInsensitive) == 0)
    return mIoLink->transferWorkoutToDevice(source, progress, error);
  if (first.compare(kGoalsPath, Qt::CaseInsensitive) == 0)
    return mIoLink->transferGoalsToDevice(source, progress, error);
  if (first.compare(kCoursesPath, Qt::CaseInsensitive) == 0)
    return mIoLink->transferCourseToDevice(source, progress, error);
  if (first.compare(kProfilePath, Qt::CaseInsensitive) == 0)
    return mIoLink->transferUserProfileToDevice(source, progress, error);
  return false;
}

bool AbstractDodozeModeDeviceAgent::deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (location != kStorageLocationInternal || !mIoLink) return false;
  // Only a file of the History folder stands for the history.
  if (path.section(QLatin1Char('/'), 0, 0) != kHistoryPath) return false;
  DLOG_INFO("Deleting file [{}].", path);
  return mIoLink->deleteFitnessHistoryFromDevice(error);
}

// ---- What the device does not do.

bool AbstractDodozeModeDeviceAgent::factoryReset(Error*) { return false; }

std::optional<QByteArray> AbstractDodozeModeDeviceAgent::readWifi(const QString&, Error*) { return std::nullopt; }

std::optional<QByteArray> AbstractDodozeModeDeviceAgent::verifyWifi(const QString&, Error*) { return std::nullopt; }

bool AbstractDodozeModeDeviceAgent::writeWifi(const QString&, const QByteArray&, const ProgressPtr&, Error*) {
  return false;
}
