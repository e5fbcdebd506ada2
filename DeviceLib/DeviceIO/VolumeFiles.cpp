#include "DeviceLib/DeviceIO/VolumeFiles.h"

#include "platform/Crypto.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> gWalkOnly{false};

std::mutex gFaultMutex;
VolumeFaultHook gFaultHook;
std::atomic<bool> gHasFaultHook{false};

// The errno a test's hook gives the step, else 0.
int faultAt(VolumeStep step, const QString& path) {
  if (!gHasFaultHook.load()) return 0;
  VolumeFaultHook hook;
  {
    std::lock_guard lock(gFaultMutex);
    hook = gFaultHook;
  }
  return hook ? hook(step, path) : 0;
}

// How deep a removal descends into nested folders before it gives up (ELOOP).
constexpr int kMaxDepth = 256;

// A failure with errno `err`: its POSIX error into `error`; the value to return is the caller's.
void posixError(int err, const QString& path, Error* error) { Error::posix(err, path).assignTo(error); }

// The components of a relative path, without empty and "." ones.
QList<QByteArray> componentsOf(const QString& relative) {
  QList<QByteArray> out;
  for (const QByteArray& part : QFile::encodeName(relative).split('/')) {
    if (!part.isEmpty() && part != ".") out.append(part);
  }
  return out;
}

QByteArray joined(const QList<QByteArray>& parts) { return parts.isEmpty() ? QByteArray(".") : parts.join('/'); }

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Removes `name` in `dirFd` with everything beneath it, never through a link.
bool removeTree(int dirFd, const char* name, int depth, int* err) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    *err = errno;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return true;
    *err = errno;
    return false;
  }
  if (depth >= kMaxDepth) {
    *err = ELOOP;
    return false;
  }
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    *err = errno;
    ::close(fd);
    return false;
  }
  std::vector<QByteArray> entries;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isDotOrDotDot(entry->d_name)) entries.emplace_back(entry->d_name);
  }
  bool ok = true;
  for (const QByteArray& entry : entries) {
    if (!removeTree(::dirfd(dir), entry.constData(), depth + 1, err)) {
      ok = false;
      break;
    }
  }
  ::closedir(dir);
  if (!ok) return false;
  if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  *err = errno;
  return false;
}

}  // namespace

void volumeFilesUseWalkOnly(bool walkOnly) { gWalkOnly = walkOnly; }

void setVolumeFaultHookForTesting(VolumeFaultHook hook) {
  std::lock_guard lock(gFaultMutex);
  gHasFaultHook = bool(hook);
  gFaultHook = std::move(hook);
}

std::optional<QByteArray> readBoundedFile(int fd, qint64 limit, const QString& pathForErrors, Error* error,
                                          std::atomic<quint64>* pulse) {
  const auto refuse = [&](qint64 code, const QString& why) {
    Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), code,
                           QStringLiteral("%1: %2").arg(pathForErrors, why))
        .assignTo(error);
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    posixError(errno, pathForErrors, error);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return refuse(kFileReadCorruptFileError, QStringLiteral("not a regular file"));
  const auto tooLarge = [&] {
    return refuse(kFileReadTooLargeError, QStringLiteral("larger than the %1 bytes read at most").arg(limit));
  };
  if (st.st_size > limit) return tooLarge();
  // One byte more than the file holds, so the read that finds its end needs no more room; the
  // file may also grow while it is read, and one byte past the limit tells.
  QByteArray bytes;
  bytes.resize(qsizetype(st.st_size + 1));
  qint64 filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > limit) return tooLarge();
      bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(filled * 2, 64 * 1024))));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      posixError(errno, pathForErrors, error);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += n;
    if (pulse) pulse->fetch_add(1);
  }
  if (filled > limit) return tooLarge();
  bytes.truncate(qsizetype(filled));
  return bytes;
}

std::optional<QByteArray> readBoundedFile(const QString& path, qint64 limit, Error* error,
                                          std::atomic<quint64>* pulse) {
  const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    posixError(errno, path, error);
    return std::nullopt;
  }
  return readBoundedFile(fd.get(), limit, path, error, pulse);
}

int UniqueFd::reset() {
  if (mFd < 0) return 0;
  const int result = ::close(mFd);
  mFd = -1;
  return result == 0 ? 0 : errno;
}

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

QByteArray unfinishedCopyName(const QByteArray& name) {
  qsizetype cut = std::min<qsizetype>(name.size(), 200);
  // Never inside a character: the bytes that continue one (10xxxxxx) go with it.
  while (cut > 0 && cut < name.size() && (uchar(name[cut]) & 0xC0) == 0x80) --cut;
  return "." + name.left(cut) + "." + platform::toHex(platform::randomBytes(8)).toLatin1() + ".part";
}

bool isUnfinishedCopyName(const QByteArray& name) {
  constexpr qsizetype kTail = 1 + 16 + 5;  // ".<16 hex digits>.part"
  if (name.size() < 2 + kTail || name[0] != '.' || !name.endsWith(".part")) return false;
  const qsizetype dot = name.size() - kTail;
  if (name[dot] != '.') return false;
  for (qsizetype i = dot + 1; i < dot + 17; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isUnfinishedCopyName(const QString& name) { return isUnfinishedCopyName(QFile::encodeName(name)); }

void reserveBlocks(int fd, quint64 size) {
  if (size >= kReserveBlocksFrom) ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
}

bool writeFileAtomicallyIn(int dirFd, const QString& name, const FileFiller& fill, const QString& pathForErrors,
                           Error* error) {
  const QByteArray finalName = QFile::encodeName(name);
  if (const int err = faultAt(VolumeStep::Create, pathForErrors)) {
    posixError(err, pathForErrors, error);
    return false;
  }
  QByteArray temporary;
  UniqueFd out;
  for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
    temporary = unfinishedCopyName(finalName);
    out = UniqueFd(::openat(dirFd, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid() && errno != EEXIST) {
      posixError(errno, pathForErrors, error);
      return false;
    }
  }
  if (!out.valid()) {
    posixError(EEXIST, pathForErrors, error);
    return false;
  }
  // A failed write takes its temporary file with it; one it cannot remove (its device went away)
  // goes when the device is seen again.
  const auto discard = [&](int err) {
    int refused = faultAt(VolumeStep::Discard, pathForErrors);
    if (refused == 0 && ::unlinkat(dirFd, temporary.constData(), 0) != 0 && errno != ENOENT) refused = errno;
    if (refused != 0) {
      DLOG_WARN("The unfinished copy [{}] of [{}] could not be removed: {}", QFile::decodeName(temporary),
                pathForErrors, Error::posix(refused, pathForErrors).localizedDescription());
    }
    posixError(err, pathForErrors, error);
    return false;
  };
  int err = 0;
  if (!fill(out.get(), &err)) return discard(err ? err : EIO);
  if ((err = faultAt(VolumeStep::Write, pathForErrors)) != 0) return discard(err);
  if ((err = faultAt(VolumeStep::Close, pathForErrors)) != 0) return discard(err);
  if ((err = out.reset()) != 0) return discard(err);
  if ((err = faultAt(VolumeStep::Rename, pathForErrors)) != 0) return discard(err);
  if (::renameat(dirFd, temporary.constData(), dirFd, finalName.constData()) != 0) return discard(errno);
  return true;
}

namespace {

// The mount id the kernel gives no other mount (Linux 6.8), where the headers lack it.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

std::optional<VolumeIdentity> identityOf(int dirFd, const char* path, int flags) {
  // The mount's id that no later mount takes where the kernel has one: the mount table's ids come
  // back with the next mount once a mount is gone, so a volume unmounted and mounted again (another
  // stick in the same slot) would read as the same mount. A kernel without it answers the other.
  struct statx st {};
  if (::statx(dirFd, path, flags, STATX_INO | STATX_TYPE | STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &st) != 0)
    return std::nullopt;
  if (!S_ISDIR(st.stx_mode)) {
    errno = ENOTDIR;
    return std::nullopt;
  }
  VolumeIdentity identity;
  identity.device = quint64(makedev(st.stx_dev_major, st.stx_dev_minor));
  identity.inode = st.stx_ino;
  if (st.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE)) identity.mountId = st.stx_mnt_id;
  return identity;
}

}  // namespace

std::optional<VolumeIdentity> VolumeIdentity::ofPath(const QString& path) {
  return identityOf(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

std::optional<VolumeIdentity> VolumeIdentity::ofDescriptor(int fd) { return identityOf(fd, "", AT_EMPTY_PATH); }

bool VolumeIdentity::sameDeviceAs(const VolumeIdentity& other) const {
  if (left || other.left) return false;
  if (namedBySystem() || other.namedBySystem())
    return fsUuid == other.fsUuid && fsLabel == other.fsLabel && usbSerial == other.usbSerial;
  return valid() && other.valid() && device == other.device && inode == other.inode;
}

QString VolumeIdentity::description() const {
  if (namedBySystem()) {
    return QStringLiteral("file system %1 \"%2\"%3")
        .arg(fsUuid, fsLabel, usbSerial.isEmpty() ? QString() : QStringLiteral(" on USB device %1").arg(usbSerial));
  }
  return QStringLiteral("device %1:%2, root folder %3").arg(major(device)).arg(minor(device)).arg(inode);
}

std::optional<quint64> mountTableId(const QString& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_MNT_ID, &st) != 0 ||
      !(st.stx_mask & STATX_MNT_ID))
    return std::nullopt;
  return st.stx_mnt_id;
}

Error volumeGoneError(const QString& path) { return Error::posix(ENODEV, path); }

std::optional<VolumeRoot> VolumeRoot::open(const QString& root, Error* error) {
  UniqueFd fd(::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    posixError(errno, root, error);
    return std::nullopt;
  }
  const VolumeIdentity identity = VolumeIdentity::ofDescriptor(fd.get()).value_or(VolumeIdentity());
  return VolumeRoot(std::move(fd), root, identity);
}

std::optional<VolumeRoot> VolumeRoot::open(const QString& root, const VolumeIdentity& expected, Error* error) {
  Error failure;
  auto volume = open(root, &failure);
  // A folder that is not there any more, or another one: the volume left its path.
  if (!volume || !expected.sameAs(volume->identity())) {
    volumeGoneError(root).assignTo(error);
    return std::nullopt;
  }
  return volume;
}

std::optional<QByteArray> VolumeRoot::canonicalBeneath(const QByteArray& relative) const {
  char rootBuffer[PATH_MAX];
  char pathBuffer[PATH_MAX];
  const QByteArray root = QFile::encodeName(mPath);
  if (!::realpath(root.constData(), rootBuffer) || !::realpath((root + '/' + relative).constData(), pathBuffer)) {
    return std::nullopt;
  }
  const QByteArray canonicalRoot(rootBuffer);
  const QByteArray canonical(pathBuffer);
  if (canonical == canonicalRoot) return QByteArray(".");
  const QByteArray prefix = canonicalRoot == "/" ? canonicalRoot : canonicalRoot + '/';
  if (!canonical.startsWith(prefix)) return std::nullopt;
  return canonical.mid(prefix.size());
}

int VolumeRoot::openBeneath(const QByteArray& relative, int flags, mode_t mode, bool noLinks) const {
  QByteArray path = relative.isEmpty() ? QByteArray(".") : relative;
  bool canonicalTried = noLinks;
  errno = ENOSYS;
  for (int attempt = 0; attempt < 8 && !gWalkOnly; ++attempt) {
    open_how how{};
    how.flags = quint64(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
    const long fd = ::syscall(SYS_openat2, mFd.get(), path.constData(), &how, sizeof how);
    if (fd >= 0) return int(fd);
    if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced the lookup
    if (errno == ENOSYS || errno == EPERM) break;     // no openat2 here (or a filter refuses it)
    if (errno == EXDEV && !canonicalTried) {
      // A link with an absolute target: allowed while it still leads into the volume.
      canonicalTried = true;
      const auto canonical = canonicalBeneath(path);
      if (!canonical || *canonical == path) {
        errno = EXDEV;
        return -1;
      }
      path = *canonical;
      continue;
    }
    return -1;
  }
  if (errno != ENOSYS && errno != EPERM) return -1;
  // Without openat2: a walk that follows no link at all.
  const QList<QByteArray> parts = componentsOf(QFile::decodeName(path));
  if (parts.isEmpty()) return ::openat(mFd.get(), ".", flags | O_CLOEXEC, mode);
  int current = ::openat(mFd.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (qsizetype i = 0; current >= 0 && i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int next = last ? ::openat(current, parts[i].constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                          : ::openat(current, parts[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(current);
    errno = saved;
    current = next;
  }
  return current;
}

std::optional<UniqueFd> VolumeRoot::openFile(const QString& relative, int flags, Error* error) const {
  UniqueFd fd(openBeneath(joined(componentsOf(relative)), flags, 0644));
  if (!fd.valid()) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  return fd;
}

std::optional<UniqueFd> VolumeRoot::openFolder(const QString& relative, bool create, Error* error) const {
  const QList<QByteArray> parts = componentsOf(relative);
  UniqueFd fd(openBeneath(joined(parts), O_PATH | O_DIRECTORY, 0));
  if (fd.valid()) return fd;
  if (errno != ENOENT || !create) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  return makeFolders(relative, error);
}

std::optional<UniqueFd> VolumeRoot::makeFolders(const QString& relative, Error* error) const {
  // Make the missing folders one by one; each is entered without following a link.
  UniqueFd current(openBeneath(".", O_PATH | O_DIRECTORY, 0, true));
  for (const QByteArray& part : componentsOf(relative)) {
    if (!current.valid()) break;
    if (::mkdirat(current.get(), part.constData(), 0755) != 0 && errno != EEXIST) {
      posixError(errno, mPath + QLatin1Char('/') + relative, error);
      return std::nullopt;
    }
    current = UniqueFd(::openat(current.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!current.valid()) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  return current;
}

std::optional<UniqueFd> VolumeRoot::openParent(const QString& relative, bool create, QByteArray* name,
                                               Error* error) const {
  QList<QByteArray> parts = componentsOf(relative);
  if (parts.isEmpty()) {
    posixError(EISDIR, mPath, error);  // the root has no parent on the volume
    return std::nullopt;
  }
  *name = parts.takeLast();
  return openFolder(QFile::decodeName(parts.join('/')), create, error);
}

DetectedVolume DetectedVolume::at(const QString& path) {
  return DetectedVolume{path, VolumeIdentity::ofPath(path).value_or(VolumeIdentity())};
}

bool DetectedVolume::present() const {
  const auto now = VolumeIdentity::ofPath(path);
  return now && (!identity.valid() || identity.sameAs(*now));
}

std::optional<VolumeRoot> DetectedVolume::open(Error* error) const {
  if (!identity.valid()) return VolumeRoot::open(path, error);
  return VolumeRoot::open(path, identity, error);
}

bool VolumeRoot::stillAtItsPath() const {
  const auto named = VolumeIdentity::ofPath(mPath);
  return named && mIdentity.sameAs(*named);
}

bool VolumeRoot::writeFile(const QString& relative, const FileFiller& fill, Error* error) const {
  QByteArray name;
  const auto parent = openParent(relative, true, &name, error);
  if (!parent) return false;
  // A volume that left while the file was written (unmounted, its device pulled) never gets the
  // file under its name: the old file stays as it was.
  const FileFiller fillWhileMounted = [this, &fill](int fd, int* err) {
    if (!fill(fd, err)) return false;
    if (stillAtItsPath()) return true;
    *err = ENODEV;
    return false;
  };
  return writeFileAtomicallyIn(parent->get(), QFile::decodeName(name), fillWhileMounted,
                               mPath + QLatin1Char('/') + relative, error);
}

bool VolumeRoot::remove(const QString& relative, Error* error) const { return removeAt(relative, false, error); }

bool VolumeRoot::removeFile(const QString& relative, Error* error) const { return removeAt(relative, true, error); }

bool VolumeRoot::removeAt(const QString& relative, bool fileOnly, Error* error) const {
  QByteArray name;
  Error parentError;
  const auto parent = openParent(relative, false, &name, &parentError);
  if (!parent) {
    if (parentError.code() == ENOENT) return true;
    parentError.assignTo(error);
    return false;
  }
  int err = faultAt(VolumeStep::Remove, mPath + QLatin1Char('/') + relative);
  // unlinkat without AT_REMOVEDIR takes no folder: what is found there is never taken for a file.
  if (err == 0 && fileOnly && ::unlinkat(parent->get(), name.constData(), 0) != 0 && errno != ENOENT) err = errno;
  if (err == 0 && !fileOnly && !removeTree(parent->get(), name.constData(), 0, &err) && err == 0) err = EIO;
  if (err != 0) {
    posixError(err, mPath + QLatin1Char('/') + relative, error);
    return false;
  }
  return true;
}

std::optional<QStringList> VolumeRoot::list(const QString& relative, bool recursive, bool directories, Error* error,
                                            std::atomic<quint64>* pulse) const {
  UniqueFd start(openBeneath(joined(componentsOf(relative)), O_RDONLY | O_DIRECTORY, 0));
  if (!start.valid()) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  QStringList out;
  struct Pending {
    int fd;
    QByteArray prefix;
    int depth;
  };
  std::vector<Pending> pending{{start.release(), QByteArray(), 0}};
  while (!pending.empty()) {
    const Pending folder = pending.back();
    pending.pop_back();
    DIR* dir = ::fdopendir(folder.fd);
    if (!dir) {
      ::close(folder.fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      if (pulse) pulse->fetch_add(1);
      if (isDotOrDotDot(entry->d_name)) continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool isFolder = S_ISDIR(st.st_mode);
      const QByteArray path = folder.prefix + entry->d_name;
      if (!isFolder && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A FIFO, socket or device node would block or never end the read that takes its name.
        if (!directories) {
          const QString folderPath = relative.isEmpty() ? mPath : mPath + QLatin1Char('/') + relative;
          DLOG_WARN("Skipping [{}/{}] on the device: not a regular file.", folderPath, QFile::decodeName(path));
        }
        continue;
      }
      if (isFolder == directories) out.append(QFile::decodeName(path));
      if (recursive && isFolder && folder.depth + 1 < kMaxDepth) {
        const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) pending.push_back({child, path + '/', folder.depth + 1});
      }
    }
    ::closedir(dir);
  }
  return out;
}

std::optional<QStringList> VolumeRoot::removeUnfinishedCopies(const QString& relative, Error* error) const {
  UniqueFd folder(openBeneath(joined(componentsOf(relative)), O_RDONLY | O_DIRECTORY, 0, true));
  if (!folder.valid()) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  DIR* dir = ::fdopendir(folder.release());
  if (!dir) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  std::vector<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (isUnfinishedCopyName(name)) names.push_back(name);
  }
  QStringList removed;
  for (const QByteArray& name : names) {
    struct stat st {};
    // Only what the writer leaves: a regular file under that very name.
    if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(::dirfd(dir), name.constData(), 0) == 0) {
      removed.append(QFile::decodeName(name));
    } else if (errno != ENOENT) {
      DLOG_WARN("The unfinished copy [{}/{}] could not be removed: {}", mPath + QLatin1Char('/') + relative,
                QFile::decodeName(name), Error::posix(errno).localizedDescription());
    }
  }
  ::closedir(dir);
  return removed;
}

std::optional<struct stat> VolumeRoot::linkStatus(const QString& relative, Error* error) const {
  struct stat st {};
  if (componentsOf(relative).isEmpty()) {
    if (::fstat(mFd.get(), &st) != 0) {
      posixError(errno, mPath, error);
      return std::nullopt;
    }
    return st;
  }
  QByteArray name;
  const auto parent = openParent(relative, false, &name, error);
  if (!parent) return std::nullopt;
  if (::fstatat(parent->get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    posixError(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  return st;
}
