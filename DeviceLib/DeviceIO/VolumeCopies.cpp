#include "DeviceLib/DeviceIO/VolumeCopies.h"

#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPiece = 1024 * 1024;

QList<QByteArray> partsOf(const QString& relative) {
  QList<QByteArray> out;
  for (const QByteArray& part : QFile::encodeName(relative).split('/')) {
    if (!part.isEmpty() && part != ".") out.append(part);
  }
  return out;
}

// The folder of a relative path and its last component ("" when there is none).
std::pair<QString, QByteArray> splitLast(const QString& relative) {
  QList<QByteArray> parts = partsOf(relative);
  if (parts.isEmpty()) return {};
  const QByteArray name = parts.takeLast();
  return {QFile::decodeName(parts.join('/')), name};
}

bool failed(int err, const QString& path, Error* error) {
  Error::posix(err, path).assignTo(error);
  return false;
}

// Copies `in` from its position to its end into `out`, at most `limit` bytes (-1: no limit);
// false with `*err` set (EFBIG past the limit), `*onRead` telling whether the read failed.
bool copyAll(int in, int out, qint64 limit, const std::function<bool()>& cancelled, int* err, bool* onRead = nullptr) {
  std::vector<char> buffer(kPiece);
  qint64 copied = 0;
  for (;;) {
    if (cancelled && cancelled()) {
      *err = ECANCELED;
      return false;
    }
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      if (onRead) *onRead = true;
      return false;
    }
    if (n == 0) return true;
    copied += n;
    if (limit >= 0 && copied > limit) {
      *err = EFBIG;
      return false;
    }
    if (!writeAll(out, buffer.data(), size_t(n), err)) return false;
  }
}

bool flushed(int fd, int* err) {
  if (::fsync(fd) == 0) return true;
  *err = errno;
  return false;
}

}  // namespace

// ---- The volume's own ways

std::optional<UniqueFd> VolumeRoot::openFileFollowingNoLink(const QString& relative, int flags, Error* error) const {
  const QList<QByteArray> parts = partsOf(relative);
  UniqueFd fd(openBeneath(parts.isEmpty() ? QByteArray(".") : parts.join('/'), flags | O_NOFOLLOW, 0644, true));
  if (!fd.valid()) {
    failed(errno, mPath + QLatin1Char('/') + relative, error);
    return std::nullopt;
  }
  return fd;
}

std::optional<UniqueFd> VolumeRoot::openFolderFollowingNoLink(const QString& relative, bool create,
                                                              Error* error) const {
  const QList<QByteArray> parts = partsOf(relative);
  UniqueFd fd(openBeneath(parts.isEmpty() ? QByteArray(".") : parts.join('/'), O_PATH | O_DIRECTORY, 0, true));
  if (fd.valid() || errno != ENOENT || !create) {
    if (!fd.valid()) failed(errno, mPath + QLatin1Char('/') + relative, error);
    return fd.valid() ? std::optional<UniqueFd>(std::move(fd)) : std::nullopt;
  }
  // A link where a folder is to be made is no folder: ENOTDIR.
  return makeFolders(relative, error);
}

bool VolumeRoot::renameWithin(const QString& from, const QString& to, Error* error) const {
  const auto [fromFolder, fromName] = splitLast(from);
  const auto [toFolder, toName] = splitLast(to);
  if (fromName.isEmpty() || toName.isEmpty()) return failed(EISDIR, mPath, error);
  const auto source = openFolderFollowingNoLink(fromFolder, false, error);
  if (!source) return false;
  const auto target = openFolderFollowingNoLink(toFolder, true, error);
  if (!target) return false;
  if (!stillAtItsPath()) return failed(ENODEV, mPath, error);
  if (::renameat(source->get(), fromName.constData(), target->get(), toName.constData()) != 0)
    return failed(errno, mPath + QLatin1Char('/') + to, error);
  return true;
}

// ---- A computer file onto the volume

bool copyComputerFileOnto(const VolumeRoot& volume, const QString& source, const QString& relative, Error* error,
                          const std::function<bool()>& cancelled) {
  const UniqueFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return failed(errno, source, error);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return failed(errno, source, error);
  if (!S_ISREG(st.st_mode)) return failed(EINVAL, source, error);
  bool readFailed = false;
  Error failure;
  const bool copied = volume.writeFile(
      relative,
      [&](int out, int* err) {
        reserveBlocks(out, quint64(st.st_size));
        return copyAll(in.get(), out, -1, cancelled, err, &readFailed) && flushed(out, err);
      },
      &failure);
  if (copied) return true;
  // A failed read is the source's, and is told with its name.
  if (readFailed) return failed(failure.code() ? int(failure.code()) : EIO, source, error);
  failure.assignTo(error);
  return false;
}

std::optional<QString> md5OfVolumeFile(const VolumeRoot& volume, const QString& relative, Error* error) {
  const QString where = volume.path() + QLatin1Char('/') + relative;
  // Without blocking: a FIFO would wait for a writer.
  const auto in = volume.openFile(relative, O_RDONLY | O_NONBLOCK, error);
  if (!in) return std::nullopt;
  struct stat st {};
  if (::fstat(in->get(), &st) != 0) {
    failed(errno, where, error);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    failed(EINVAL, where, error);
    return std::nullopt;
  }
  int err = 0;
  auto md5 = computer_files::md5OfDescriptor(in->get(), &err, nullptr);
  if (!md5) failed(err, where, error);
  return md5;
}

// ---- A file of the volume worked on as a copy

StagedVolumeFile::StagedVolumeFile(StagedVolumeFile&& other) noexcept
    : mVolume(std::move(other.mVolume)),
      mRelative(std::move(other.mRelative)),
      mComputerFolder(std::move(other.mComputerFolder)),
      mComputerPath(std::move(other.mComputerPath)),
      mCompanionSuffixes(std::move(other.mCompanionSuffixes)),
      mWasOnVolume(other.mWasOnVolume),
      mOwnsCopies(other.mOwnsCopies) {
  other.mOwnsCopies = false;
}

StagedVolumeFile::~StagedVolumeFile() {
  if (!mOwnsCopies || mComputerPath.isEmpty()) return;
  // The copy and whatever its library left beside it (its journal).
  for (const QString& suffix : QStringList{QString()} + mCompanionSuffixes)
    ::unlink(QFile::encodeName(mComputerPath + suffix).constData());
  ::rmdir(QFile::encodeName(mComputerFolder).constData());
}

std::optional<StagedVolumeFile> StagedVolumeFile::stage(const DetectedVolume& volume, const QString& relative,
                                                        const QString& computerFolder, qint64 limit,
                                                        const QStringList& companionSuffixes, Error* error) {
  const auto [folder, name] = splitLast(relative);
  if (name.isEmpty()) {
    failed(EISDIR, volume.path, error);
    return std::nullopt;
  }
  const auto root = volume.open(error);
  if (!root) return std::nullopt;
  if (!QDir().mkpath(computerFolder)) {
    failed(errno ? errno : EACCES, computerFolder, error);
    return std::nullopt;
  }
  const UniqueFd local(::open(QFile::encodeName(computerFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!local.valid()) {
    failed(errno, computerFolder, error);
    return std::nullopt;
  }
  StagedVolumeFile staged(volume, relative, computerFolder, computerFolder + QLatin1Char('/') + QFile::decodeName(name),
                          companionSuffixes);
  const QString where = root->path() + QLatin1Char('/') + relative;
  Error failure;
  const auto parent = root->openFolderFollowingNoLink(folder, false, &failure);
  if (!parent) {
    if (failure.code() == ENOENT) return staged;
    if (failure.code() == ELOOP || failure.code() == ENOTDIR) {
      DLOG_WARN("Not following the link on the way to [{}]: the file counts as missing", where);
      return staged;
    }
    failure.assignTo(error);
    return std::nullopt;
  }
  // The file first: without it, companions are nobody's.
  for (const QString& suffix : QStringList{QString()} + companionSuffixes) {
    const QByteArray entry = name + QFile::encodeName(suffix);
    const QString entryPath = where + suffix;
    const UniqueFd in(::openat(parent->get(), entry.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() && errno == ENOENT) {
      if (suffix.isEmpty()) return staged;
      continue;
    }
    if (!in.valid() && errno != ELOOP && errno != ENXIO) {
      failed(errno, entryPath, error);
      return std::nullopt;
    }
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      DLOG_WARN("Not taking [{}]: a link or no regular file stands at its name", entryPath);
      if (suffix.isEmpty()) return staged;
      continue;
    }
    const auto tooLarge = [&] {
      Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadTooLargeError,
                             QStringLiteral("%1: larger than the %2 bytes read at most").arg(entryPath).arg(limit))
          .assignTo(error);
      return std::nullopt;
    };
    if (st.st_size > limit) return tooLarge();
    int err = 0;
    const bool copied = writeFileAtomicallyIn(
        local.get(), QFile::decodeName(entry),
        [&](int out, int* e) {
          if (::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
            *e = errno;
            return false;
          }
          if (!copyAll(in.get(), out, limit, {}, e)) {
            err = *e;
            return false;
          }
          return true;
        },
        staged.mComputerPath + suffix, &failure);
    if (!copied) {
      if (err == EFBIG) return tooLarge();
      failure.assignTo(error);
      return std::nullopt;
    }
    if (suffix.isEmpty()) staged.mWasOnVolume = true;
  }
  return staged;
}

bool StagedVolumeFile::writeBack(Error* error) const {
  const auto [folder, name] = splitLast(mRelative);
  const auto root = mVolume.open(error);
  if (!root) return false;
  const auto parent = root->openFolderFollowingNoLink(folder, true, error);
  if (!parent) return false;
  const UniqueFd in(::open(QFile::encodeName(mComputerPath).constData(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return failed(errno, mComputerPath, error);
  const QString where = root->path() + QLatin1Char('/') + mRelative;
  const VolumeRoot& volume = *root;
  const int folderFd = parent->get();
  return writeFileAtomicallyIn(
      folderFd, QFile::decodeName(name),
      [&](int out, int* err) {
        if (!copyAll(in.get(), out, -1, {}, err) || !flushed(out, err)) return false;
        // The companions go just before the file takes its name: what they held is in it, and a
        // journal left beside the new file would be played back into it.
        for (const QString& suffix : mCompanionSuffixes) {
          const QByteArray entry = name + QFile::encodeName(suffix);
          if (::unlinkat(folderFd, entry.constData(), 0) != 0 && errno != ENOENT) {
            *err = errno;
            return false;
          }
        }
        if (volume.stillAtItsPath()) return true;
        *err = ENODEV;
        return false;
      },
      where, error);
}

// ---- A folder held open for a library

std::optional<HeldVolumeFolder> HeldVolumeFolder::hold(const VolumeRoot& volume, const QString& relative,
                                                       Error* error) {
  auto fd = volume.openFolderFollowingNoLink(relative, true, error);
  if (!fd) return std::nullopt;
  return HeldVolumeFolder(std::move(*fd));
}

QString HeldVolumeFolder::pathOf(const QString& name) const {
  return QStringLiteral("/proc/self/fd/%1/%2").arg(mFd.get()).arg(name);
}
