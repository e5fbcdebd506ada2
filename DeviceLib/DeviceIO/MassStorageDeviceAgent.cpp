#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/SafeMethods.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

bool failWithErrno(int err, const QString& path, Error* error) {
  if (error) {
    *error = Error::posix(err, path);
    DeviceAgentUtils::translateError(error);
  }
  return false;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : mFd(fd) {}
  ~FileDescriptor() {
    if (mFd >= 0) ::close(mFd);
  }
  int get() const { return mFd; }
  int release() {
    const int fd = mFd;
    mFd = -1;
    return fd;
  }

 private:
  int mFd;
};

// Writes all the bytes, going on after interrupted writes.
bool writeAll(int fd, const char* data, size_t size, int* err) {
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    written += size_t(n);
  }
  return true;
}

// Copies the whole of `in` to `out` in the kernel; `progress` sees the bytes copied so far.
bool copyDescriptor(int in, int out, quint64 size, const std::function<void(quint64)>& progress, int* err) {
  constexpr size_t kChunk = 32 * 1024 * 1024;
  quint64 copied = 0;
  bool useCopyRange = true;
  bool useSendfile = true;
  std::vector<char> buffer;
  while (copied < size) {
    const size_t want = size_t(std::min<quint64>(kChunk, size - copied));
    ssize_t n = -1;
    if (useCopyRange) {
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        useCopyRange = false;
        continue;
      }
    } else if (useSendfile) {
      n = ::sendfile(out, in, nullptr, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        useSendfile = false;
        continue;
      }
    } else {
      buffer.resize(std::min<size_t>(want, 1024 * 1024));
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0 && !writeAll(out, buffer.data(), size_t(n), err)) return false;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (n == 0) break;  // the source got shorter while copying
    copied += quint64(n);
    progress(copied);
  }
  return true;
}

// Creates the missing folders above a path.
bool makeParentFolders(const QString& path, Error* error) {
  std::error_code ec;
  fs::create_directories(nativePath(QFileInfo(path).absolutePath()), ec);
  return !ec || failWithErrno(ec.value(), QFileInfo(path).absolutePath(), error);
}

// The name a file is written under before it is renamed into place.
QString temporaryNameFor(const QString& path) {
  const QFileInfo info(path);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

// Closes the file written under its temporary name and renames it into place; on failure the
// temporary file is removed.
bool placeTemporary(FileDescriptor& out, const QByteArray& temporary, const QString& path, Error* error) {
  if (::close(out.release()) != 0 || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const int err = errno;
    ::unlink(temporary.constData());
    return failWithErrno(err, path, error);
  }
  return true;
}

// Writes the bytes under a temporary name and renames it into place.
bool writeDataAtomically(const QByteArray& data, const QString& path, Error* error) {
  if (!makeParentFolders(path, error)) return false;
  const QByteArray temporary = QFile::encodeName(temporaryNameFor(path));
  FileDescriptor out(::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return failWithErrno(errno, path, error);
  int err = 0;
  if (!writeAll(out.get(), data.constData(), size_t(data.size()), &err)) {
    ::unlink(temporary.constData());
    return failWithErrno(err, path, error);
  }
  return placeTemporary(out, temporary, path, error);
}

}  // namespace

// File mover

MassStorageFileMover::MassStorageFileMover(QString sourcePath, QString destPath, ProgressTransporter* transporter)
    : mSourcePath(std::move(sourcePath)), mDestPath(std::move(destPath)), mTransporter(transporter) {}

bool MassStorageFileMover::performTransfer(Error* error) {
  const QByteArray source = QFile::encodeName(mSourcePath);
  struct stat st {};
  if (::stat(source.constData(), &st) != 0) return failWithErrno(errno, mSourcePath, error);
  // Overwrite: the old destination goes first, then its folders are made.
  if (!safelyRemoveItemAtPath(mDestPath, error)) {
    DeviceAgentUtils::translateError(error);
    return false;
  }
  if (!makeParentFolders(mDestPath, error)) return false;
  if (S_ISDIR(st.st_mode)) {
    if (!copyItemAtPath(mSourcePath, mDestPath, true, error)) {
      DeviceAgentUtils::translateError(error);
      return false;
    }
    mBytesTransfered = sizeOfItemAtPath(mDestPath);
    return true;
  }
  FileDescriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return failWithErrno(errno, mSourcePath, error);
  const QByteArray temporaryName = QFile::encodeName(temporaryNameFor(mDestPath));
  FileDescriptor out(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return failWithErrno(errno, mDestPath, error);
  QElapsedTimer sinceReport;
  sinceReport.start();
  int err = 0;
  const bool copied = copyDescriptor(in.get(), out.get(), quint64(st.st_size), [&](quint64 bytes) {
    mBytesTransfered = bytes;
    if (mTransporter && sinceReport.elapsed() >= 250) {
      mTransporter->reportCurrentProgress(bytes);
      sinceReport.restart();
    }
  }, &err);
  if (!copied) {
    ::unlink(temporaryName.constData());
    return failWithErrno(err, mDestPath, error);
  }
  return placeTemporary(out, temporaryName, mDestPath, error);
}

// Agent

MassStorageDeviceAgent::MassStorageDeviceAgent(MountPointPtr mountPoint)
    : mMountPoint(std::move(mountPoint)), mWorkspace(Workspace::shared()) {
  if (mMountPoint) mInternalRoot = mMountPoint->volumePath();
}

void MassStorageDeviceAgent::populateDisconnectedError(Error* error) {
  if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
}

QString MassStorageDeviceAgent::sdRoot() {
  std::lock_guard lock(mSdMutex);
  if (!mSdInitialized) {
    mSdRoot = findSDCardVolume();
    mSdInitialized = true;
  }
  return mSdRoot;
}

void MassStorageDeviceAgent::refreshSD() {
  std::lock_guard lock(mSdMutex);
  mSdInitialized = false;
}

QString MassStorageDeviceAgent::findSDCardVolume() const {
  if (mInternalRoot.isEmpty() || !mWorkspace) return {};
  const auto disk = mWorkspace->volumeForPath(mInternalRoot);
  if (!disk) return {};
  const QString location = DeviceFinderUtils::getUSBLocationIDFromDisk(*disk);
  if (location.isEmpty()) return {};
  const QList<VolumeInfo> candidates = DeviceFinderUtils::createRemovableMediaList(*mWorkspace);
  std::optional<StorageLocations> storageSlots;
  if (const auto* massStorage = dynamic_cast<const MassStorageMountPoint*>(mMountPoint.get())) {
    storageSlots = massStorage->externalStorageLocations();
  }
  for (const VolumeInfo& candidate : candidates) {
    if (candidate.path == disk->path || DeviceFinderUtils::getUSBLocationIDFromDisk(candidate) != location) continue;
    if (storageSlots && storageSlots->size() > 1) {
      const QString model = candidate.identity.model;
      if (model.isEmpty()) return {};
      if (storageSlots->value(QStringLiteral("Map")).massStorageId() != model) continue;
    }
    return candidate.path;
  }
  return {};
}

QString MassStorageDeviceAgent::rootOf(quint64 location, const char* action) {
  QString root;
  const char* name = "Internal";
  if (location == kStorageLocationInternal) {
    root = mInternalRoot;
  } else if (location == kStorageLocationSD) {
    root = sdRoot();
    name = "SD";
  } else {
    DLOG_INFO("Storage location not specified.");
  }
  if (root.isEmpty()) {
    if (location == kStorageLocationInternal || location == kStorageLocationSD) DLOG_INFO("Error {} volume is not connected.", name);
    DLOG_ERROR("Error getting volume path. The volume path was nil when trying to {}. The volume might be disconnected.",
               action);
  }
  return root;
}

std::optional<QString> MassStorageDeviceAgent::pathOf(quint64 location, const QString& path, const char* action,
                                                      Error* error) {
  const QString root = rootOf(location, action);
  if (root.isEmpty()) {
    populateDisconnectedError(error);
    return std::nullopt;
  }
  auto resolved = resolveVolumePath(root, path);
  if (!resolved) {
    resolved.error().assignTo(error);
    return std::nullopt;
  }
  return std::move(resolved).value();
}

std::optional<QStringList> MassStorageDeviceAgent::enumerate(quint64 location, const QString& path, bool recursive,
                                                             bool directories, Error* error) {
  const auto base = pathOf(location, path, "enumerate files", error);
  if (!base) return std::nullopt;
  const fs::path start = nativePath(*base);
  QStringList out;
  std::error_code ec;
  if (recursive) {
    fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code typeError;
      if (it->is_directory(typeError) == directories) out.append(qtPath(it->path().lexically_relative(start)));
    }
    return out;
  }
  fs::directory_iterator it(start, ec);
  if (ec) {
    failWithErrno(ec.value(), *base, error);
    return std::nullopt;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (it->is_directory(typeError) == directories) out.append(qtPath(it->path().filename()));
  }
  return out;
}

std::optional<QStringList> MassStorageDeviceAgent::enumerateStorageLocation(quint64 location, const QString& path,
                                                                            bool recursive, const ProgressPtr&, Error* error) {
  return enumerate(location, path, recursive, false, error);
}

std::optional<QStringList> MassStorageDeviceAgent::enumerateDirectoriesAtStorageLocation(quint64 location,
                                                                                         const QString& path,
                                                                                         bool recursive, Error* error) {
  return enumerate(location, path, recursive, true, error);
}

bool MassStorageDeviceAgent::fileExistsAtStorageLocation(quint64 location, const QString& path) {
  const auto full = pathOf(location, path, "access file attributes", nullptr);
  return full && QFileInfo::exists(*full);
}

bool MassStorageDeviceAgent::directoryExistsAtStorageLocation(quint64 location, const QString& path) {
  const auto full = pathOf(location, path, "access file attributes", nullptr);
  return full && QFileInfo(*full).isDir();
}

bool MassStorageDeviceAgent::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) {
  if (objects.isEmpty()) return true;
  QStringList roots;
  quint64 total = 0;
  for (const TransferObject& object : objects) {
    const QString root = rootOf(object.location(), "transfer a file");
    if (root.isEmpty()) {
      populateDisconnectedError(error);
      return false;
    }
    roots.append(root);
    total += object.sourceSize(root);
  }
  ProgressTransporter transporter(progress);
  transporter.setTotalTransferSize(total);
  for (qsizetype i = 0; i < objects.size(); ++i) {
    const TransferObject& object = objects[i];
    const bool toDevice = object.direction() == TransferObject::kDirectionToDevice;
    const auto devicePath = resolveVolumePath(roots[i], toDevice ? object.destinationPath() : object.sourcePath());
    if (!devicePath) {
      devicePath.error().assignTo(error);
      return false;
    }
    if (object.type() == TransferObject::kTypeDataWrite) {
      DLOG_INFO("Starting transfer to [{}].", *devicePath);
      if (!writeDataAtomically(object.sourceData(), *devicePath, error)) return false;
      transporter.setCumulativeBytesTransfered(transporter.cumulativeBytesTransfered() + quint64(object.sourceData().size()));
      DLOG_INFO("Finished transfer to [{}].", *devicePath);
      continue;
    }
    const QString source = toDevice ? object.sourcePath() : *devicePath;
    const QString destination = toDevice ? *devicePath : object.destinationPath();
    DLOG_INFO("Starting transfer to [{}] from [{}].", destination, source);
    MassStorageFileMover mover(source, destination, &transporter);
    if (!mover.performTransfer(error)) return false;
    transporter.setCumulativeBytesTransfered(transporter.cumulativeBytesTransfered() + mover.bytesTransfered());
    transporter.reportCurrentProgress(0);
    DLOG_INFO("Finished transfer to [{}] from [{}].", destination, source);
  }
  return true;
}

bool MassStorageDeviceAgent::removeItem(quint64 location, const QString& path, Error* error) {
  const QString root = rootOf(location, "delete a file");
  if (root.isEmpty()) {
    populateDisconnectedError(error);
    return false;
  }
  const auto full = resolveVolumePath(root, path);
  if (!full) {
    full.error().assignTo(error);
    return false;
  }
  if (QDir::cleanPath(*full) == QDir::cleanPath(root)) {
    // The volume itself is no item to delete.
    if (error) {
      *error = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                                      QStringLiteral("The root of the volume cannot be deleted"));
    }
    return false;
  }
  DLOG_INFO("Deleting {} file [{}].", location == kStorageLocationSD ? "SD" : "Internal", path);
  std::error_code ec;
  fs::remove_all(nativePath(*full), ec);
  if (ec && ec.value() != ENOENT) return failWithErrno(ec.value(), *full, error);
  return true;
}

bool MassStorageDeviceAgent::deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) {
  return removeItem(location, path, error);
}

bool MassStorageDeviceAgent::deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) {
  return removeItem(location, path, error);
}

std::optional<QByteArray> MassStorageDeviceAgent::readFileAtStorageLocation(quint64 location, const QString& path,
                                                                            Error* error) {
  const auto full = pathOf(location, path, "read a file", error);
  if (!full) return std::nullopt;
  QFile file(*full);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::optional<QByteArray> MassStorageDeviceAgent::readWifi(const QString& path, Error* error) {
  return readFileAtStorageLocation(kStorageLocationInternal, path, error);
}

std::optional<QByteArray> MassStorageDeviceAgent::verifyWifi(const QString&, Error*) { return std::nullopt; }

bool MassStorageDeviceAgent::writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress,
                                       Error* error) {
  return transferFile(TransferObject::transferObjectWithData(data, path, kStorageLocationInternal), progress, error);
}

quint64 MassStorageDeviceAgent::volumeSize(quint64 location, bool free, Error* error) {
  const QString root = rootOf(location, free ? "access file system attribute free size" : "access file system attribute size");
  if (root.isEmpty()) {
    populateDisconnectedError(error);
    return 0;
  }
  struct statvfs st {};
  if (::statvfs(QFile::encodeName(root).constData(), &st) != 0) {
    failWithErrno(errno, root, error);
    return 0;
  }
  return free ? quint64(st.f_bavail) * st.f_frsize : quint64(st.f_blocks) * st.f_frsize;
}

quint64 MassStorageDeviceAgent::totalCapacityOfStorageLocation(quint64 location, Error* error) {
  return volumeSize(location, false, error);
}

quint64 MassStorageDeviceAgent::freeSpaceOfStorageLocation(quint64 location, Error* error) {
  return volumeSize(location, true, error);
}

quint64 MassStorageDeviceAgent::fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) {
  const auto attributes = fileAttributesAtStorageLocation(location, path, error);
  return attributes ? attributes->value(kFileSizeAttribute).toULongLong() : 0;
}

std::optional<QVariantMap> MassStorageDeviceAgent::fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                                                   Error* error) {
  const auto full = pathOf(location, path, "access file attributes", error);
  if (!full) return std::nullopt;
  struct stat st {};
  if (::lstat(QFile::encodeName(*full).constData(), &st) != 0) {
    failWithErrno(errno, *full, error);
    return std::nullopt;
  }
  const QString type = S_ISREG(st.st_mode)   ? kFileTypeRegular
                       : S_ISDIR(st.st_mode) ? kFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? kFileTypeSymbolicLink
                                             : kFileTypeUnknown;
  return QVariantMap{{kFileSizeAttribute, quint64(st.st_size)},
                     {kFileModificationDateAttribute,
                      QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                     Qt::UTC)},
                     {kFileTypeAttribute, type}};
}

bool MassStorageDeviceAgent::isSDWritable() {
  const QString root = sdRoot();
  return !root.isEmpty() && ::access(QFile::encodeName(root).constData(), W_OK) == 0;
}

bool MassStorageDeviceAgent::eject() {
  if (mInternalRoot.isEmpty()) return true;
  const QString sd = sdRoot();
  if (!mWorkspace || !mWorkspace->unmountAndEjectVolume(mInternalRoot)) return false;
  if (sd.isEmpty()) return true;
  return mWorkspace->unmountAndEjectVolume(sd);
}
