#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/CheckedCopy.h"
#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "DeviceLib/DeviceIO/DeviceReads.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/SafeMethods.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

using FileDescriptor = UniqueFd;

namespace {

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Hands a file-system error on as the device error it stands for.
bool failWith(const Error& failure, Error* error) {
  if (error) {
    *error = failure;
    DeviceAgentUtils::translateError(error);
  }
  return false;
}

bool failWithErrno(int err, const QString& path, Error* error) {
  if (error) {
    *error = Error::posix(err, path);
    DeviceAgentUtils::translateError(error);
  }
  return false;
}

// The error of a device item read as a file that is none (a FIFO, socket or device node).
Error notRegularFile(const QString& path) {
  return Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError,
                                QStringLiteral("%1: not a regular file").arg(path));
}

// The error of a device file that is no longer what the plan of its copy measured.
Error changedSinceMeasured(const QString& path, const QString& why) {
  return Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorChangedSinceMeasured,
                                QStringLiteral("%1 changed on the device since it was measured: %2").arg(path, why));
}

using Pulse = std::atomic<quint64>;

// Reads the file at `path` of the volume at `root` on a thread of its own with its own
// descriptors (device_reads): a volume that stopped answering holds that thread, never the
// caller, which waits as long as `read` counts pieces up on the pulse. `read` gets the file opened
// without blocking and must own all it uses.
template <typename T>
std::optional<T> readOnItsThread(const DetectedVolume& root, const QString& path, Error* error,
                                 std::function<std::optional<T>(int fd, Pulse* pulse, Error* failure)> read) {
  auto result = std::make_shared<std::optional<T>>();
  auto pulse = std::make_shared<Pulse>(0);
  const bool ok = device_reads::run(
      path,
      [root, path, result, pulse, read = std::move(read)](Error* failure) {
        const auto own = root.open(failure);
        const auto fd = own ? own->openFile(path, O_RDONLY | O_NONBLOCK, failure) : std::nullopt;
        if (fd) *result = read(fd->get(), pulse.get(), failure);
        return result->has_value();
      },
      error, pulse);
  if (!ok) return std::nullopt;
  return std::move(*result);
}

// The bytes a pipe holds for a copy through it: the most an unprivileged process may ask.
constexpr int kCopyPipeBytes = 1024 * 1024;

// A pipe for splice: its read end first; none where pipes cannot be made.
std::pair<UniqueFd, UniqueFd> copyPipe(size_t* capacity) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  std::pair<UniqueFd, UniqueFd> pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
  int bytes = ::fcntl(ends[1], F_SETPIPE_SZ, kCopyPipeBytes);
  if (bytes <= 0) bytes = ::fcntl(ends[1], F_GETPIPE_SZ);
  if (bytes <= 0) return {};
  *capacity = size_t(bytes);
  return pipe;
}

// Writes the `size` bytes waiting in the pipe to `out`, with splice while the file system takes
// it (`*useSplice` is cleared where it does not), else through a buffer.
bool drainPipe(int pipe, int out, size_t size, bool* useSplice, int* err) {
  while (size > 0 && *useSplice) {
    const ssize_t n = ::splice(pipe, nullptr, out, nullptr, size, SPLICE_F_MOVE | SPLICE_F_MORE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      *useSplice = false;
      break;
    }
    if (n <= 0) {
      *err = n < 0 ? errno : EIO;
      return false;
    }
    size -= size_t(n);
  }
  std::vector<char> buffer(std::min<size_t>(size, 64 * 1024));
  while (size > 0) {
    const ssize_t n = ::read(pipe, buffer.data(), std::min(size, buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? errno : EIO;
      return false;
    }
    if (!writeAll(out, buffer.data(), size_t(n), err)) return false;
    size -= size_t(n);
  }
  return true;
}

// Copies `size` bytes of `in` from its position on to `out` (a new file) in the kernel;
// `progress` sees the bytes copied so far. From a place inside a page (a firmware payload starts
// a few bytes into its download) every page of the copy is made of two source pages, and the
// kernel's own copy turns through its small internal pipe for every few of them: such a copy goes
// through a pipe of 1 MiB with splice, which takes the source's pages into the pipe by reference
// and copies each byte once, into the file. From a page boundary, and where splice is not
// allowed, copy_file_range (which lets a file system share or copy blocks itself), else
// sendfile; only where the file systems allow none of them does the copy go through a large
// page-aligned buffer.
bool copyDescriptor(int in, int out, quint64 size, const std::function<void(quint64)>& progress, int* err) {
  constexpr size_t kChunk = 32 * 1024 * 1024;
  constexpr size_t kBuffer = 4 * 1024 * 1024;
  const off_t start = ::lseek(in, 0, SEEK_CUR);
  if (start < 0) {
    *err = errno;
    return false;
  }
  const long pageSize = std::max(::sysconf(_SC_PAGESIZE), 4096L);
  reserveBlocks(out, size);
  quint64 copied = 0;
  size_t pipeBytes = 0;
  std::pair<UniqueFd, UniqueFd> pipe;
  if (start % pageSize != 0) pipe = copyPipe(&pipeBytes);
  // The source is read ahead by the kernel's own read-ahead as splice takes its pages: its
  // windows come in large pieces and are read while the copy writes. Asking for ranges of it
  // besides (posix_fadvise WILLNEED) had them read in small pieces and slowed a cold copy down.
  bool useSplice = pipe.first.valid();
  bool useCopyRange = true;
  bool useSendfile = true;
  std::unique_ptr<char, decltype(&std::free)> buffer(nullptr, &std::free);
  while (copied < size) {
    const size_t want = size_t(std::min<quint64>(kChunk, size - copied));
    // The source's place is given with each call; its own position is left alone.
    off_t from = start + off_t(copied);
    ssize_t n = -1;
    if (useSplice) {
      loff_t at = from;
      n = ::splice(in, &at, pipe.second.get(), nullptr, std::min(want, pipeBytes), SPLICE_F_MOVE | SPLICE_F_MORE);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        useSplice = false;
        continue;
      }
      if (n > 0 && !drainPipe(pipe.first.get(), out, size_t(n), &useSplice, err)) return false;
    } else if (useCopyRange) {
      loff_t at = from;
      n = ::copy_file_range(in, &at, out, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        useCopyRange = false;
        continue;
      }
    } else if (useSendfile) {
      n = ::sendfile(out, in, &from, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        useSendfile = false;
        continue;
      }
    } else {
      if (!buffer) {
        buffer.reset(static_cast<char*>(std::aligned_alloc(size_t(pageSize), kBuffer)));
        if (!buffer) {
          *err = ENOMEM;
          return false;
        }
      }
      n = ::pread(in, buffer.get(), std::min(want, kBuffer), from);
      if (n > 0 && !writeAll(out, buffer.get(), size_t(n), err)) return false;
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
  // A copy shorter than its source was is not the file: it must never take the file's place.
  if (copied < size) {
    *err = EIO;
    return false;
  }
  return true;
}

// The folder of a computer path, made if missing, as a descriptor for writing into it.
UniqueFd computerFolderOf(const QString& path, Error* error) {
  const QString folder = QFileInfo(path).absolutePath();
  std::error_code ec;
  fs::create_directories(nativePath(folder), ec);
  if (ec) {
    failWithErrno(ec.value(), folder, error);
    return UniqueFd();
  }
  UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) failWithErrno(errno, folder, error);
  return fd;
}

FileFiller dataWriter(const QByteArray& data) {
  return [&data](int fd, int* err) { return writeAll(fd, data.constData(), size_t(data.size()), err); };
}

constexpr int kMaxFolderDepth = 256;

}  // namespace

// File mover

MassStorageFileMover::MassStorageFileMover(const VolumeRoot& volume, QString devicePath, QString computerPath,
                                           bool toDevice, ProgressTransporter* transporter)
    : mVolume(volume),
      mDevicePath(std::move(devicePath)),
      mComputerPath(std::move(computerPath)),
      mToDevice(toDevice),
      mTransporter(transporter) {}

FileFiller MassStorageFileMover::copierFrom(int in, quint64 size) {
  return [this, in, size](int out, int* err) {
    if (mPulse) mPulse->fetch_add(1);
    // The source is read once from its start to its end: with the hint cp(1) also gives, the
    // kernel reads twice as far ahead of the copy, so a source not in the page cache is read
    // while the copy writes.
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    QElapsedTimer sinceReport;
    sinceReport.start();
    const auto progress = [&](quint64 bytes) {
      if (mPulse) mPulse->fetch_add(1);
      mBytesTransfered = mBytesBefore + bytes;
      if (mTransporter && sinceReport.elapsed() >= 250) {
        mTransporter->reportCurrentProgress(bytes);
        sinceReport.restart();
      }
    };
    const bool copied =
        mCheck ? copyAndCheck(in, out, size, progress, mCheck, err) : copyDescriptor(in, out, size, progress, err);
    if (copied && mToDevice && mGivenUp && mGivenUp->load()) {
      *err = ETIMEDOUT;
      return false;
    }
    return copied;
  };
}

bool MassStorageFileMover::performTransfer(Error* error) {
  if (mSourceOffset != 0 && !mToDevice) return failWithErrno(EINVAL, mDevicePath, error);
  const bool ok = mToDevice ? copyToDevice(error) : copyFromDevice(error);
  if (!ok) DeviceAgentUtils::translateError(error);
  return ok;
}

bool MassStorageFileMover::copyToDevice(Error* error) {
  const QByteArray source = QFile::encodeName(mComputerPath);
  struct stat st {};
  if (::stat(source.constData(), &st) != 0) return failWithErrno(errno, mComputerPath, error);
  // Only a file has a part to start from, and the part must lie in it.
  if (mSourceOffset != 0 && (!S_ISREG(st.st_mode) || mSourceOffset > quint64(st.st_size)))
    return failWithErrno(EINVAL, mComputerPath, error);
  // Overwrite: a file takes the place of an old file only by the final rename, so a copy that
  // fails or is cut leaves the old file as it was; a link there is removed, not followed. A folder
  // where a file is meant is refused: it is never removed (with everything in it) for a file.
  const auto existing = mVolume.linkStatus(mDevicePath);
  if (!S_ISDIR(st.st_mode) && existing && S_ISDIR(existing->st_mode)) {
    DLOG_ERROR("Not copying [{}] to [{}]: a folder is there.", mComputerPath, mDevicePath);
    return failWithErrno(EISDIR, mVolume.path() + QLatin1Char('/') + mDevicePath, error);
  }
  const bool replacedByRename = !S_ISDIR(st.st_mode) && existing && S_ISREG(existing->st_mode);
  if (!replacedByRename) {
    if (Error failure; !mVolume.remove(mDevicePath, &failure)) return failWith(failure, error);
  }
  auto copyFile = [&](const QString& from, const QString& to, Error* e) {
    FileDescriptor in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    struct stat fileStat {};
    if (!in.valid() || ::fstat(in.get(), &fileStat) != 0) return failWithErrno(errno, from, e);
    const quint64 fileSize = quint64(fileStat.st_size);
    if (mSourceOffset > fileSize) return failWithErrno(EINVAL, from, e);
    if (mSourceOffset != 0 && ::lseek(in.get(), off_t(mSourceOffset), SEEK_SET) < 0)
      return failWithErrno(errno, from, e);
    const quint64 size = fileSize - mSourceOffset;
    if (Error failure; !mVolume.writeFile(to, copierFrom(in.get(), size), &failure)) return failWith(failure, e);
    mBytesBefore += size;
    mBytesTransfered = mBytesBefore;
    return true;
  };
  if (!S_ISDIR(st.st_mode)) return copyFile(mComputerPath, mDevicePath, error);
  mCheck = nullptr;
  if (Error failure; !mVolume.openFolder(mDevicePath, true, &failure)) return failWith(failure, error);
  QDirIterator it(mComputerPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(mComputerPath);
  while (it.hasNext()) {
    const QString from = it.next();
    const QString to = mDevicePath + QLatin1Char('/') + base.relativeFilePath(from);
    const QFileInfo info = it.fileInfo();
    if (info.isDir()) {
      if (Error failure; !mVolume.openFolder(to, true, &failure)) return failWith(failure, error);
    } else if (info.isFile() && !copyFile(from, to, error)) {
      return false;
    }
  }
  return true;
}

bool MassStorageFileMover::copyFromDevice(Error* error) {
  Error openFailure;
  // Opened without blocking: a FIFO named like a device file would wait for a writer forever. A
  // file measured as no link is opened only where it still is none.
  const int noLink = mMeasured && !mMeasured->throughLink ? O_NOFOLLOW : 0;
  auto opened = mVolume.openFile(mDevicePath, O_RDONLY | O_NONBLOCK | noLink, &openFailure);
  if (!opened && noLink && openFailure.code() == ELOOP) {
    DLOG_WARN("Not copying [{}] from the device: a link now, where a file was measured.", mDevicePath);
    return failWith(changedSinceMeasured(mDevicePath, QStringLiteral("a link now")), error);
  }
  if (!opened) return failWith(openFailure, error);
  const FileDescriptor in = std::move(opened).value();
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return failWithErrno(errno, mDevicePath, error);
  if (mMeasured && (!S_ISREG(st.st_mode) || quint64(st.st_size) > mMeasured->bytes)) {
    const QString why =
        S_ISDIR(st.st_mode) ? QStringLiteral("a folder now")
        : !S_ISREG(st.st_mode)
            ? QStringLiteral("no regular file now")
            : QStringLiteral("%1 bytes now, %2 measured").arg(quint64(st.st_size)).arg(mMeasured->bytes);
    DLOG_WARN("Not copying [{}] from the device: {}.", mDevicePath, why);
    return failWith(changedSinceMeasured(mDevicePath, why), error);
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    DLOG_WARN("Not copying [{}] from the device: not a regular file.", mDevicePath);
    notRegularFile(mDevicePath).assignTo(error);
    return false;
  }
  if (const int flags = ::fcntl(in.get(), F_GETFL); flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return failWithErrno(errno, mDevicePath, error);
  // Overwrite: the old destination on the computer goes first.
  if (!safelyRemoveItemAtPath(mComputerPath, error)) return false;
  const FileDescriptor folder = computerFolderOf(mComputerPath, error);
  if (!folder.valid()) return false;
  const QString name = QFileInfo(mComputerPath).fileName();
  if (!S_ISDIR(st.st_mode)) {
    Error failure;
    const FileFiller copier = copierFrom(in.get(), quint64(st.st_size));
    // A measured file that grew or shrank while it was copied is not the file the copy holds.
    bool changed = false;
    const FileFiller copy = !mMeasured ? copier : [&](int out, int* err) {
      const bool copied = copier(out, err);
      struct stat after {};
      if (::fstat(in.get(), &after) == 0 && after.st_size != st.st_size) {
        changed = true;
        *err = EIO;
        return false;
      }
      return copied;
    };
    if (writeFileAtomicallyIn(folder.get(), name, copy, mComputerPath, &failure)) return true;
    if (changed) {
      DLOG_WARN("Not keeping the copy of [{}]: the file changed while it was copied.", mDevicePath);
      return failWith(changedSinceMeasured(mDevicePath, QStringLiteral("it changed while it was copied")), error);
    }
    return failWith(failure, error);
  }
  // A folder: its files and folders are copied one by one, through descriptors; links are left out.
  mCheck = nullptr;
  const std::function<bool(int, int, const QString&, int)> copyFolder = [&](int from, int to, const QString& where,
                                                                            int depth) -> bool {
    if (depth >= kMaxFolderDepth) return failWithErrno(ELOOP, where, error);
    DIR* dir = ::fdopendir(::openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return failWithErrno(errno, where, error);
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      struct stat entryStat {};
      if (::fstatat(::dirfd(dir), entry->d_name, &entryStat, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(entryStat.st_mode) || S_ISREG(entryStat.st_mode)) {
        entries.emplace_back(entryName, S_ISDIR(entryStat.st_mode));
      } else {
        DLOG_INFO("Not copying [{}] from the device: not a file or folder.",
                  where + QLatin1Char('/') + QString::fromStdString(entryName));
      }
    }
    bool ok = true;
    for (const auto& [entryName, isFolder] : entries) {
      const QString path = where + QLatin1Char('/') + QFile::decodeName(entryName.c_str());
      // Without blocking: the entry may have been replaced by a FIFO since it was looked at.
      const int flags = (isFolder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK) | O_NOFOLLOW | O_CLOEXEC;
      FileDescriptor child(::openat(::dirfd(dir), entryName.c_str(), flags));
      struct stat childStat {};
      if (!child.valid() || ::fstat(child.get(), &childStat) != 0) {
        ok = failWithErrno(errno, path, error);
        break;
      }
      if (S_ISDIR(childStat.st_mode) != isFolder || (!isFolder && !S_ISREG(childStat.st_mode))) {
        ok = failWithErrno(EINVAL, path, error);
        break;
      }
      if (isFolder) {
        if (::mkdirat(to, entryName.c_str(), 0755) != 0 && errno != EEXIST) {
          ok = failWithErrno(errno, path, error);
          break;
        }
        FileDescriptor target(::openat(to, entryName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.valid() || !copyFolder(child.get(), target.get(), path, depth + 1)) {
          ok = target.valid() ? false : failWithErrno(errno, path, error);
          break;
        }
      } else {
        if (Error failure;
            !writeFileAtomicallyIn(to, QFile::decodeName(entryName.c_str()),
                                   copierFrom(child.get(), quint64(childStat.st_size)), path, &failure)) {
          ok = failWith(failure, error);
          break;
        }
        mBytesBefore += quint64(childStat.st_size);
        mBytesTransfered = mBytesBefore;
      }
    }
    ::closedir(dir);
    return ok;
  };
  const QByteArray folderName = QFile::encodeName(name);
  if (::mkdirat(folder.get(), folderName.constData(), 0755) != 0 && errno != EEXIST) {
    return failWithErrno(errno, mComputerPath, error);
  }
  FileDescriptor target(::openat(folder.get(), folderName.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target.valid()) return failWithErrno(errno, mComputerPath, error);
  return copyFolder(in.get(), target.get(), mDevicePath, 0);
}

// Agent

MassStorageDeviceAgent::MassStorageDeviceAgent(MountPointPtr mountPoint)
    : mMountPoint(std::move(mountPoint)), mWorkspace(Workspace::shared()) {
  if (!mMountPoint) return;
  mInternal = mMountPoint->detectedVolume();
  if (mInternal.isEmpty()) mInternal.path = mMountPoint->volumePath();
  // A mount point read back from a record knows no identity: the volume as detection saw it at
  // that path stands in.
  if (!mInternal.identity.valid() && !mInternal.path.isEmpty()) mInternal = detectedAt(mInternal.path);
}

DetectedVolume MassStorageDeviceAgent::detectedAt(const QString& path) const {
  return mWorkspace ? mWorkspace->detectedVolume(path) : DetectedVolume::at(path);
}

void MassStorageDeviceAgent::populateDisconnectedError(Error* error) {
  if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
}

bool MassStorageDeviceAgent::stillConnected() { return !mInternal.isEmpty() && mInternal.present(); }

DetectedVolume MassStorageDeviceAgent::sdVolume() {
  std::lock_guard lock(mSdMutex);
  if (!mSdInitialized) {
    const QString path = findSDCardVolume();
    mSd = path.isEmpty() ? DetectedVolume{} : detectedAt(path);
    mSdInitialized = true;
  }
  return mSd;
}

QString MassStorageDeviceAgent::sdRoot() { return sdVolume().path; }

void MassStorageDeviceAgent::refreshSD() {
  std::lock_guard lock(mSdMutex);
  mSdInitialized = false;
}

QString MassStorageDeviceAgent::findSDCardVolume() const {
  if (mInternal.isEmpty() || !mWorkspace) return {};
  const auto disk = mWorkspace->volumeForPath(mInternal.path);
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

DetectedVolume MassStorageDeviceAgent::rootOf(quint64 location, const char* action) {
  DetectedVolume root;
  const char* name = "Internal";
  if (location == kStorageLocationInternal) {
    root = mInternal;
  } else if (location == kStorageLocationSD) {
    root = sdVolume();
    name = "SD";
  } else {
    DLOG_INFO("Storage location not specified.");
  }
  if (root.isEmpty()) {
    if (location == kStorageLocationInternal || location == kStorageLocationSD)
      DLOG_INFO("Error {} volume is not connected.", name);
    DLOG_ERROR(
        "Error getting volume path. The volume path was nil when trying to {}. The volume might be disconnected.",
        action);
  }
  return root;
}

std::optional<VolumeRoot> MassStorageDeviceAgent::volumeFor(quint64 location, const QString& path, const char* action,
                                                            Error* error) {
  const DetectedVolume root = rootOf(location, action);
  if (root.isEmpty()) {
    populateDisconnectedError(error);
    return std::nullopt;
  }
  if (!resolveVolumePath(root.path, path, error)) return std::nullopt;
  Error failure;
  auto volume = root.open(&failure);
  if (!volume) {
    failWith(failure, error);
    return std::nullopt;
  }
  return volume;
}

std::optional<QStringList> MassStorageDeviceAgent::enumerate(quint64 location, const QString& path, bool recursive,
                                                             bool directories, Error* error) {
  const auto volume = volumeFor(location, path, "enumerate files", error);
  if (!volume) return std::nullopt;
  // On a thread of its own (device_reads): a folder of a volume that stopped answering holds
  // that thread, never the caller, which waits as long as entries keep coming.
  auto names = std::make_shared<std::optional<QStringList>>();
  auto failure = std::make_shared<Error>();
  auto pulse = std::make_shared<std::atomic<quint64>>(0);
  if (!device_reads::run(
          path,
          [root = rootOf(location, "enumerate files"), path, recursive, directories, names, failure,
           pulse](Error* opening) {
            const auto own = root.open(opening);
            if (!own) return false;
            *names = own->list(path, recursive, directories, failure.get(), pulse.get());
            return true;
          },
          error, pulse)) {
    return std::nullopt;
  }
  if (*names) return std::move(**names);
  if (recursive) return QStringList();  // a recursive listing of a missing folder is empty
  failWith(*failure, error);
  return std::nullopt;
}

std::optional<QStringList> MassStorageDeviceAgent::enumerateStorageLocation(quint64 location, const QString& path,
                                                                            bool recursive, const ProgressPtr&,
                                                                            Error* error) {
  return enumerate(location, path, recursive, false, error);
}

std::optional<QStringList> MassStorageDeviceAgent::enumerateDirectoriesAtStorageLocation(quint64 location,
                                                                                         const QString& path,
                                                                                         bool recursive, Error* error) {
  return enumerate(location, path, recursive, true, error);
}

bool MassStorageDeviceAgent::fileExistsAtStorageLocation(quint64 location, const QString& path) {
  const auto volume = volumeFor(location, path, "access file attributes", nullptr);
  return volume && volume->openFile(path, O_PATH).has_value();
}

bool MassStorageDeviceAgent::directoryExistsAtStorageLocation(quint64 location, const QString& path) {
  const auto volume = volumeFor(location, path, "access file attributes", nullptr);
  return volume && volume->openFolder(path, false).has_value();
}

namespace {

// The progress of a copy on the read's thread, for the caller to pass on.
class CopyProgress : public ProgressDelegate {
 public:
  explicit CopyProgress(std::shared_ptr<std::atomic<quint64>> bytes) : mBytes(std::move(bytes)) {}
  void transferProgressSent(quint64 sent, quint64, double) override { mBytes->store(sent); }

 private:
  std::shared_ptr<std::atomic<quint64>> mBytes;
};

}  // namespace

bool MassStorageDeviceAgent::copyOnItsThread(const DetectedVolume& root, const QString& devicePath,
                                             const QString& computerPath, const TransferObject& object, bool toDevice,
                                             ProgressTransporter& transporter, quint64* moved, Error* error) {
  // With its own descriptors: a volume that stopped answering holds that thread, and the copy
  // fails once it has made no progress for the limit.
  auto bytes = std::make_shared<std::atomic<quint64>>(0);
  auto pulse = std::make_shared<std::atomic<quint64>>(0);
  auto done = std::make_shared<std::atomic<quint64>>(0);
  auto givenUp = std::make_shared<std::atomic<bool>>(false);
  quint64 reported = 0;
  const std::shared_ptr<TransferCheck> check = object.check();
  const quint64 offset = object.sourceOffset();
  const std::optional<TransferObject::Measured> measured = toDevice ? std::nullopt : object.measured();
  const bool copied = device_reads::run(
      devicePath,
      [root, devicePath, computerPath, toDevice, check, offset, measured, bytes, pulse, done, givenUp](Error* failure) {
        const auto volume = root.open(failure);
        if (!volume) return false;
        const auto relay = std::make_shared<CopyProgress>(bytes);
        ProgressTransporter own(relay);
        MassStorageFileMover mover(*volume, devicePath, computerPath, toDevice, &own);
        mover.setSourceOffset(offset);
        mover.setCheck(check.get());
        mover.setMeasured(measured);
        mover.setPulse(pulse.get());
        mover.setGivenUp(givenUp.get());
        const bool ok = mover.performTransfer(failure);
        done->store(mover.bytesTransfered());
        return ok;
      },
      error, pulse,
      [&transporter, &reported, bytes](quint64) {
        if (const quint64 sent = bytes->load(); sent != reported) transporter.reportCurrentProgress(reported = sent);
      });
  if (!copied) givenUp->store(true);
  *moved = done->load();
  return copied;
}

bool MassStorageDeviceAgent::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress,
                                           Error* error) {
  if (objects.isEmpty()) return true;
  QList<DetectedVolume> roots;
  quint64 total = 0;
  for (const TransferObject& object : objects) {
    const DetectedVolume root = rootOf(object.location(), "transfer a file");
    if (root.isEmpty()) {
      populateDisconnectedError(error);
      return false;
    }
    roots.append(root);
    total += object.sourceSize(root.path);
  }
  ProgressTransporter transporter(progress);
  transporter.setTotalTransferSize(total);
  for (qsizetype i = 0; i < objects.size(); ++i) {
    const TransferObject& object = objects[i];
    const bool toDevice = object.direction() == TransferObject::kDirectionToDevice;
    const QString onDevice = toDevice ? object.destinationPath() : object.sourcePath();
    if (!resolveVolumePath(roots[i].path, onDevice, error)) return false;
    // Each file from the volume as it was detected: once the volume has left, nothing more.
    Error failure;
    const auto volume = roots[i].open(&failure);
    if (!volume) return failWith(failure, error);
    if (object.type() == TransferObject::kTypeDataWrite) {
      DLOG_INFO("Starting transfer to [{}].", onDevice);
      const QByteArray data = object.sourceData();
      if (!volume->writeFile(onDevice, dataWriter(data), &failure)) return failWith(failure, error);
      transporter.setCumulativeBytesTransfered(transporter.cumulativeBytesTransfered() + quint64(data.size()));
      DLOG_INFO("Finished transfer to [{}].", onDevice);
      continue;
    }
    const QString computer = toDevice ? object.sourcePath() : object.destinationPath();
    DLOG_INFO("Starting transfer to [{}] from [{}].", toDevice ? onDevice : computer, toDevice ? computer : onDevice);
    quint64 moved = 0;
    if (!copyOnItsThread(roots[i], onDevice, computer, object, toDevice, transporter, &moved, error)) return false;
    transporter.setCumulativeBytesTransfered(transporter.cumulativeBytesTransfered() + moved);
    transporter.reportCurrentProgress(0);
    DLOG_INFO("Finished transfer to [{}] from [{}].", toDevice ? onDevice : computer, toDevice ? computer : onDevice);
  }
  return true;
}

bool MassStorageDeviceAgent::removeItem(quint64 location, const QString& path, bool folder, Error* error) {
  const DetectedVolume root = rootOf(location, "delete a file");
  if (root.isEmpty()) {
    populateDisconnectedError(error);
    return false;
  }
  const auto full = resolveVolumePath(root.path, path, error);
  if (!full) return false;
  if (QDir::cleanPath(*full) == QDir::cleanPath(root.path)) {
    // The volume itself is no item to delete.
    if (error) {
      *error = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                                      QStringLiteral("The root of the volume cannot be deleted"));
    }
    return false;
  }
  const char* storage = location == kStorageLocationSD ? "SD" : "Internal";
  DLOG_INFO("Deleting {} {} [{}].", storage, folder ? "dir" : "file", path);
  Error failure;
  const auto volume = root.open(&failure);
  if (!volume) return failWith(failure, error);
  if (folder ? volume->remove(path, &failure) : volume->removeFile(path, &failure)) return true;
  // A removal of a file never takes a folder (and everything in it) in its place.
  if (!folder && failure.code() == EISDIR) DLOG_ERROR("Not deleting {} file [{}]: it is a folder.", storage, path);
  return failWith(failure, error);
}

bool MassStorageDeviceAgent::deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) {
  return removeItem(location, path, false, error);
}

bool MassStorageDeviceAgent::deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) {
  return removeItem(location, path, true, error);
}

std::optional<QByteArray> MassStorageDeviceAgent::readFileAtStorageLocation(quint64 location, const QString& path,
                                                                            Error* error) {
  const auto volume = volumeFor(location, path, "read a file", error);
  if (!volume) return std::nullopt;
  return readOnItsThread<QByteArray>(rootOf(location, "read a file"), path, error,
                                     [path](int fd, Pulse* pulse, Error* failure) {
                                       return readBoundedFile(fd, kMaximumDeviceFileReadSize, path, failure, pulse);
                                     });
}

quint64 MassStorageDeviceAgent::volumeSize(quint64 location, bool free, Error* error) {
  const DetectedVolume root =
      rootOf(location, free ? "access file system attribute free size" : "access file system attribute size");
  if (root.isEmpty()) {
    populateDisconnectedError(error);
    return 0;
  }
  // Of the volume itself, never of the disk that holds the folder it left behind.
  Error failure;
  const auto volume = root.open(&failure);
  if (!volume) {
    failWith(failure, error);
    return 0;
  }
  struct statvfs st {};
  if (::fstatvfs(volume->descriptor(), &st) != 0) {
    failWithErrno(errno, root.path, error);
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

QVariantMap fileAttributesFromStatus(const struct stat& st) {
  const QString type = S_ISREG(st.st_mode)   ? kFileTypeRegular
                       : S_ISDIR(st.st_mode) ? kFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? kFileTypeSymbolicLink
                                             : kFileTypeUnknown;
  return QVariantMap{
      {kFileSizeAttribute, quint64(st.st_size)},
      {kFileModificationDateAttribute,
       QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC)},
      {kFileTypeAttribute, type}};
}

std::optional<QVariantMap> MassStorageDeviceAgent::fileAttributesAtStorageLocation(quint64 location,
                                                                                   const QString& path, Error* error) {
  const auto volume = volumeFor(location, path, "access file attributes", error);
  if (!volume) return std::nullopt;
  Error failure;
  const auto status = volume->linkStatus(path, &failure);
  if (!status) {
    failWith(failure, error);
    return std::nullopt;
  }
  return fileAttributesFromStatus(*status);
}

bool MassStorageDeviceAgent::isSDWritable() {
  const DetectedVolume root = sdVolume();
  return !root.isEmpty() && root.present() && ::access(QFile::encodeName(root.path).constData(), W_OK) == 0;
}

bool MassStorageDeviceAgent::eject() {
  if (mInternal.isEmpty()) return true;
  const QString sd = sdRoot();
  if (!mWorkspace || !mWorkspace->unmountAndEjectVolume(mInternal.path)) return false;
  if (sd.isEmpty()) return true;
  return mWorkspace->unmountAndEjectVolume(sd);
}

std::optional<QString> MassStorageDeviceAgent::md5Internal(const QString& path, Error* error) {
  if (mMountPoint && mMountPoint->mountType() == kMountTypeMassStorage) {
    return md5AtStorageLocation(kStorageLocationInternal, path, error);
  }
  return DeviceAgent::md5Internal(path, error);
}

std::optional<QString> MassStorageDeviceAgent::md5AtStorageLocation(quint64 location, const QString& path,
                                                                    Error* error) {
  const auto volume = volumeFor(location, path, "read a file's digest", error);
  if (!volume) return std::nullopt;
  // A regular file only: a FIFO would read as an empty file.
  return readOnItsThread<QString>(
      rootOf(location, "read a file's digest"), path, error,
      [path](int fd, Pulse* pulse, Error* failure) -> std::optional<QString> {
        struct stat st {};
        int err = 0;
        if (::fstat(fd, &st) != 0) err = errno;
        if (err == 0 && !S_ISREG(st.st_mode)) {
          DLOG_WARN("Not reading the digest of [{}] on the device: not a regular file.", path);
          notRegularFile(path).assignTo(failure);
          return std::nullopt;
        }
        auto md5 = err == 0 ? computer_files::md5OfDescriptor(fd, &err, pulse) : std::nullopt;
        if (!md5) computer_files::posixError(err, path).assignTo(failure);
        return md5;
      });
}

bool MassStorageDeviceAgent::flushInternal(const QStringList& paths, Error* error) {
  if (!mMountPoint || mMountPoint->mountType() != kMountTypeMassStorage) return true;
  const QString root = mInternal.path;
  Error failure;
  auto volume = mInternal.open(&failure);
  if (!volume) return failWith(failure, error);
  struct stat aboveStat {};
  if (::stat(QFile::encodeName(root + QStringLiteral("/..")).constData(), &aboveStat) == 0 &&
      volume->identity().device != quint64(aboveStat.st_dev)) {
    // The volume's own file system, flushed through the volume's root.
    const UniqueFd readable(::openat(volume->descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid() && ::syncfs(readable.get()) == 0) return true;
    if (error) *error = computer_files::posixError(errno, root);
    return false;
  }
  // The files and folders are flushed at once (the file system commits them together).
  computer_files::Flusher flusher;
  QSet<QString> folders{QString()};
  for (const QString& path : paths) {
    auto opened = volume->openFile(path, O_RDONLY, error);
    if (!opened) return false;
    flusher.add(std::move(*opened), root + QLatin1Char('/') + path);
    // Every folder from the file's own up to the root: a restore may have made them.
    for (QString folder = QFileInfo(path).path(); folder != QLatin1String(".") && !folders.contains(folder);
         folder = QFileInfo(folder).path())
      folders.insert(folder);
  }
  for (const QString& folder : folders) {
    const auto opened = volume->openFolder(folder, false, error);
    if (!opened) return false;
    // Folders come as path-only descriptors, which cannot be flushed themselves.
    UniqueFd readable(::openat(opened->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid()) {
      if (error) *error = computer_files::posixError(errno, root + QLatin1Char('/') + folder);
      return false;
    }
    flusher.add(std::move(readable), root + QLatin1Char('/') + folder);
  }
  return flusher.finish(error);
}

std::optional<QStringList> MassStorageDeviceAgent::removeUnfinishedCopies(quint64 location, const QString& folder,
                                                                          Error* error) {
  const auto volume = volumeFor(location, folder, "remove unfinished copies", error);
  if (!volume) return std::nullopt;
  Error failure;
  auto removed = volume->removeUnfinishedCopies(folder, &failure);
  if (!removed) failWith(failure, error);
  return removed;
}

int MassStorageDeviceAgent::parallelTransfers() {
  return mMountPoint && mMountPoint->mountType() == kMountTypeMassStorage ? 2 : 1;
}
