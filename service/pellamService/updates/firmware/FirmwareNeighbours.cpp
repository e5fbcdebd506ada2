#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/util/NonVol.h"
#include "service/pellamService/updates/firmware/FirmwareFiles.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>

namespace {

Error notSupported() { return Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotSupported); }

}  // namespace

std::optional<QStringList> FirmwareDeviceIO::enumerateDirectoriesInternal(const MountPointPtr&, const QString&, bool,
                                                                          Error* error) {
  if (error) *error = notSupported();
  return std::nullopt;
}
bool FirmwareDeviceIO::directoryExistsInternal(const MountPointPtr&, const QString&) { return false; }
bool FirmwareDeviceIO::deleteFileSD(const MountPointPtr&, const QString&, Error* error) {
  if (error) *error = notSupported();
  return false;
}
quint64 FirmwareDeviceIO::freeSDSpace(const MountPointPtr&, Error* error) {
  if (error) *error = notSupported();
  return 0;
}
quint64 FirmwareDeviceIO::fileSizeSD(const MountPointPtr&, const QString&, Error* error) {
  if (error) *error = notSupported();
  return 0;
}
bool FirmwareDeviceIO::fileExistsSD(const MountPointPtr&, const QString&) { return false; }
std::optional<QByteArray> FirmwareDeviceIO::readFileInternal(const MountPointPtr&, const QString&, Error* error) {
  if (error) *error = notSupported();
  return std::nullopt;
}
std::optional<QString> FirmwareDeviceIO::md5Internal(const MountPointPtr&, const QString&, Error* error) {
  if (error) *error = notSupported();
  return std::nullopt;
}

std::optional<TransferCheck> FirmwareDeviceIO::transferFileChecked(const MountPointPtr& mp,
                                                                   const TransferObject& object,
                                                                   const ProgressPtr& progress, Error* error) {
  if (!transferFile(mp, object, progress, error)) return std::nullopt;
  return checkTransferred(mp, object, error);
}

bool FirmwareDeviceIO::flushInternal(const MountPointPtr&, const QStringList&, Error*) { return true; }

int FirmwareDeviceIO::parallelTransfers(const MountPointPtr&) { return 1; }

std::optional<TransferCheck> FirmwareDeviceIO::checkTransferred(const MountPointPtr& mp, const TransferObject& object,
                                                                Error* error) {
  const bool toDevice = object.direction() == TransferObject::kDirectionToDevice;
  const QString onDevice = toDevice ? object.destinationPath() : object.sourcePath();
  const QString computer = toDevice ? object.sourcePath() : object.destinationPath();
  Error deviceError;
  auto deviceSide = std::async(std::launch::async, [&] {
    const quint64 size = fileSizeInternal(mp, onDevice, &deviceError);
    return std::make_pair(size, md5Internal(mp, onDevice, &deviceError));
  });
  Error computerError;
  const std::optional<quint64> computerSize = firmware_files::regularFileSize(computer);
  const std::optional<QString> computerMd5 = firmware_files::md5OfFile(computer, &computerError);
  const auto [deviceSize, deviceMd5] = deviceSide.get();
  if (!deviceMd5) {
    if (error) *error = deviceError;
    return std::nullopt;
  }
  if (!computerMd5 || !computerSize) {
    if (error) *error = computerMd5 ? firmware_files::posixError(EINVAL, computer) : computerError;
    return std::nullopt;
  }
  TransferCheck check;
  check.done = true;
  check.sourceSize = toDevice ? *computerSize : deviceSize;
  check.sourceMd5 = toDevice ? *computerMd5 : *deviceMd5;
  check.copySize = toDevice ? deviceSize : *computerSize;
  check.copyMd5 = toDevice ? *deviceMd5 : *computerMd5;
  return check;
}

bool FacadeFirmwareDeviceIO::transferFile(const MountPointPtr& mp, const TransferObject& object,
                                          const ProgressPtr& progress, Error* error) {
  return mFacade.transferFile(mp, object, progress, error);
}
bool FacadeFirmwareDeviceIO::eject(const MountPointPtr& mp) { return mFacade.eject(mp); }
bool FacadeFirmwareDeviceIO::fileExistsInternal(const MountPointPtr& mp, const QString& path) {
  return mFacade.fileExistsInternal(mp, path);
}
quint64 FacadeFirmwareDeviceIO::fileSizeInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return mFacade.fileSizeInternal(mp, path, error);
}
std::optional<QVariantMap> FacadeFirmwareDeviceIO::fileAttributesInternal(const MountPointPtr& mp, const QString& path,
                                                                          Error* error) {
  return mFacade.fileAttributesInternal(mp, path, error);
}
std::optional<QStringList> FacadeFirmwareDeviceIO::enumerateInternal(const MountPointPtr& mp, const QString& path,
                                                                     bool recursive, Error* error) {
  return mFacade.enumerateInternal(mp, path, recursive, error);
}
quint64 FacadeFirmwareDeviceIO::freeInternalSpace(const MountPointPtr& mp, Error* error) {
  return mFacade.freeInternalSpace(mp, error);
}
bool FacadeFirmwareDeviceIO::deleteFileInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return mFacade.deleteFileInternal(mp, path, error);
}

std::optional<QStringList> FacadeFirmwareDeviceIO::enumerateDirectoriesInternal(const MountPointPtr& mp,
                                                                                const QString& path, bool recursive,
                                                                                Error* error) {
  return mFacade.enumerateDirectoriesInternal(mp, path, recursive, error);
}
bool FacadeFirmwareDeviceIO::directoryExistsInternal(const MountPointPtr& mp, const QString& path) {
  return mFacade.directoryExistsInternal(mp, path);
}
bool FacadeFirmwareDeviceIO::deleteFileSD(const MountPointPtr& mp, const QString& path, Error* error) {
  return mFacade.deleteFileSD(mp, path, error);
}
quint64 FacadeFirmwareDeviceIO::freeSDSpace(const MountPointPtr& mp, Error* error) {
  return mFacade.freeSDSpace(mp, error);
}
quint64 FacadeFirmwareDeviceIO::fileSizeSD(const MountPointPtr& mp, const QString& path, Error* error) {
  return mFacade.fileSizeSD(mp, path, error);
}
bool FacadeFirmwareDeviceIO::fileExistsSD(const MountPointPtr& mp, const QString& path) {
  return mFacade.fileExistsSD(mp, path);
}
std::optional<QByteArray> FacadeFirmwareDeviceIO::readFileInternal(const MountPointPtr& mp, const QString& path,
                                                                   Error* error) {
  return mFacade.readFileInternal(mp, path, error);
}

std::optional<QString> FacadeFirmwareDeviceIO::md5Internal(const MountPointPtr& mp, const QString& path, Error* error) {
  if (!mp) {
    if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
    return std::nullopt;
  }
  if (mp->mountType() == kMountTypeMassStorage) {
    auto volume = VolumeRoot::open(mp->volumePath());
    if (!volume) {
      if (error) *error = volume.error();
      return std::nullopt;
    }
    auto file = volume->openFile(path, O_RDONLY);
    if (!file) {
      if (error) *error = file.error();
      return std::nullopt;
    }
    int err = 0;
    auto digest = firmware_files::md5OfDescriptor(file->get(), &err);
    if (!digest && error) *error = firmware_files::posixError(err, path);
    return digest;
  }
  // Other devices: through a private copy on the computer.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    if (error) *error = firmware_files::posixError(EIO, scratch.path());
    return std::nullopt;
  }
  const QString copy = scratch.filePath(QStringLiteral("digest"));
  if (!transferFile(mp,
                    TransferObject::transferObjectWithSource(path, copy, kStorageLocationInternal,
                                                             TransferObject::kDirectionFromDevice),
                    nullptr, error)) {
    return std::nullopt;
  }
  return firmware_files::md5OfFile(copy, error);
}

std::optional<TransferCheck> FacadeFirmwareDeviceIO::transferFileChecked(const MountPointPtr& mp,
                                                                         const TransferObject& object,
                                                                         const ProgressPtr& progress, Error* error) {
  TransferObject checked = object;
  checked.setCheck(std::make_shared<TransferCheck>());
  if (!transferFile(mp, checked, progress, error)) return std::nullopt;
  if (checked.check()->done) return *checked.check();
  return checkTransferred(mp, object, error);  // an agent that copies without checking
}

bool FacadeFirmwareDeviceIO::flushInternal(const MountPointPtr& mp, const QStringList& paths, Error* error) {
  if (!mp || mp->mountType() != kMountTypeMassStorage) return true;
  const QString root = mp->volumePath();
  struct stat rootStat {};
  struct stat aboveStat {};
  if (::stat(QFile::encodeName(root).constData(), &rootStat) == 0 &&
      ::stat(QFile::encodeName(root + QStringLiteral("/..")).constData(), &aboveStat) == 0 &&
      rootStat.st_dev != aboveStat.st_dev) {
    return firmware_files::syncFileSystem(root, error);
  }
  auto volume = VolumeRoot::open(root);
  if (!volume) {
    if (error) *error = volume.error();
    return false;
  }
  const auto flush = [&](const Expected<UniqueFd>& opened, const QString& path, bool folder) {
    if (!opened) {
      if (error) *error = opened.error();
      return false;
    }
    // Folders come as path-only descriptors, which cannot be flushed themselves.
    const UniqueFd readable(folder ? ::openat(opened->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (::fsync(folder ? readable.get() : opened->get()) == 0) return true;
    if (error) *error = firmware_files::posixError(errno, root + QLatin1Char('/') + path);
    return false;
  };
  QSet<QString> folders{QString()};
  for (const QString& path : paths) {
    if (!flush(volume->openFile(path, O_RDONLY), path, false)) return false;
    const QString folder = QFileInfo(path).path();
    folders.insert(folder == QLatin1String(".") ? QString() : folder);
  }
  for (const QString& folder : folders) {
    if (!flush(volume->openFolder(folder, false), folder, true)) return false;
  }
  return true;
}

int FacadeFirmwareDeviceIO::parallelTransfers(const MountPointPtr& mp) {
  return mp && mp->mountType() == kMountTypeMassStorage ? 2 : 1;
}

FirmwareServices FirmwareServices::standard() {
  FirmwareServices services;
  services.deviceIO = std::make_shared<FacadeFirmwareDeviceIO>(DeviceIO::sharedInstance());
  return services;
}

QString FirmwareServices::firmwareCacheRoot() const {
  return cacheRoot.isEmpty() ? NonVol::firmwareCachePath() : cacheRoot;
}
