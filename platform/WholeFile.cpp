#include "platform/WholeFile.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Bytes gathered before they are written: a property list is one write, a copy goes in steps
// of this size.
constexpr qint64 kBufferSize = 256 * 1024;

// Held shared while a hook runs: a hook that is replaced has ended its calls (a test's hook
// goes with the test, while a write of another thread may still be asking it).
std::shared_mutex gHookMutex;
WholeFile::FaultHook gHook;

// The errno a test makes the next call of `step` fail with, or 0.
int injectedFault(WholeFile::Step step, const QString& path, const QString& temporary) {
  std::shared_lock lock(gHookMutex);
  return gHook ? gHook(step, path, temporary) : 0;
}

const QString kTemporarySuffix = QStringLiteral(".tmp");
// The names of the temporary files: "." + the name + "." + six characters + the suffix.
QString strayPattern() { return QStringLiteral(".*.??????") + kTemporarySuffix; }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString randomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString suffix;
  for (int i = 0; i < 6; ++i)
    suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
  return suffix;
}

// The folder's entries reach the disk (the rename just made); a failure loses nothing written,
// only the rename may not outlast a power cut.
void syncFolder(const QString& folder) {
  const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0 && errno != EINVAL)
    DLOG_WARN("The folder {} could not be synced to disk: {}", folder, std::strerror(errno));
  ::close(fd);
}

}  // namespace

QString WholeFile::stepName(Step step) {
  switch (step) {
    case Step::Create: return QStringLiteral("creating the temporary file");
    case Step::Write: return QStringLiteral("writing");
    case Step::Flush: return QStringLiteral("flushing");
    case Step::Sync: return QStringLiteral("syncing to disk");
    case Step::Close: return QStringLiteral("closing");
    case Step::Rename: return QStringLiteral("renaming into place");
  }
  return {};
}

void WholeFile::setFaultHookForTesting(FaultHook hook) {
  std::unique_lock lock(gHookMutex);
  gHook = std::move(hook);
}

WholeFile::WholeFile(const QString& path, int mode, Durability durability)
    : mPath(path), mTarget(path), mMode(mode), mDurability(durability) {}

WholeFile::~WholeFile() { cancel(); }

void WholeFile::removeTemporary() {
  mPrepared = false;
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  if (!mTemporary.isEmpty()) ::unlink(encoded(mTemporary).constData());
  mTemporary.clear();
  mBuffer.clear();
}

void WholeFile::cancel() { removeTemporary(); }

bool WholeFile::fail(Step step, int err, Error* error) {
  removeTemporary();
  if (err == 0) err = EIO;
  const QString message = QStringLiteral("Could not write %1: %2 (%3)")
                              .arg(mPath, QString::fromLocal8Bit(std::strerror(err)), stepName(step));
  Error failure = Error::posix(err, mPath);
  failure.userInfo().insert(QString::fromLatin1(kLocalizedDescriptionKey), message);
  DLOG_ERROR("{}; the file stays as it was", message);
  mFailed = true;
  mError = failure;
  failure.assignTo(error);
  return false;
}

bool WholeFile::open(Error* error, bool createParents) {
  removeTemporary();
  mFailed = false;
  const QFileInfo info(mPath);
  if (info.isSymLink()) {
    const QString resolved = info.canonicalFilePath();
    mTarget = resolved.isEmpty() ? info.symLinkTarget() : resolved;
  } else {
    mTarget = mPath;
  }
  const QString folder = QFileInfo(mTarget).absolutePath();
  if (const int err = injectedFault(Step::Create, mPath, {})) return fail(Step::Create, err, error);
  if (createParents && !QDir().mkpath(folder)) return fail(Step::Create, errno ? errno : EACCES, error);
  struct stat existing {};
  const bool replaces = ::stat(encoded(mTarget).constData(), &existing) == 0;
  if (replaces && S_ISDIR(existing.st_mode)) return fail(Step::Create, EISDIR, error);
  const mode_t createMode = mMode >= 0 ? mode_t(mMode) : 0666;
  // Beside the target, hidden, and short enough for the folder whatever the target's name.
  const QString base =
      QDir(folder).filePath(QLatin1Char('.') + QFileInfo(mTarget).fileName().left(200) + QLatin1Char('.'));
  for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
    const QString candidate = base + randomSuffix() + kTemporarySuffix;
    mFd = ::open(encoded(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (mFd >= 0) mTemporary = candidate;
    else if (errno != EEXIST) return fail(Step::Create, errno, error);
  }
  if (mFd < 0) return fail(Step::Create, EEXIST, error);
  // The replaced file's mode goes on; a file system without modes (FAT) refuses, which is no loss.
  if (replaces && ::fchmod(mFd, existing.st_mode & 07777) != 0)
    DLOG_DEBUG("The mode of {} could not be kept: {}", mPath, std::strerror(errno));
  return true;
}

bool WholeFile::drain(Step step, const char* data, qint64 size, Error* error) {
  while (size > 0) {
    if (const int err = injectedFault(step, mPath, mTemporary)) return fail(step, err, error);
    const ssize_t written = ::write(mFd, data, size_t(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(step, errno, error);
    }
    if (written == 0) return fail(step, EIO, error);
    data += written;
    size -= written;
  }
  return true;
}

bool WholeFile::write(const char* data, qint64 size, Error* error) {
  if (mFailed) {
    mError.assignTo(error);
    return false;
  }
  if (size <= 0) return true;
  if (mFd < 0) return fail(Step::Write, EBADF, error);
  if (mBuffer.size() + size < kBufferSize) {
    mBuffer.append(data, size);
    return true;
  }
  if (!mBuffer.isEmpty()) {
    if (!drain(Step::Write, mBuffer.constData(), mBuffer.size(), error)) return false;
    mBuffer.clear();
  }
  if (size >= kBufferSize) return drain(Step::Write, data, size, error);
  mBuffer.append(data, size);
  return true;
}

bool WholeFile::prepare(Error* error) {
  if (mFailed) {
    mError.assignTo(error);
    return false;
  }
  if (mPrepared) return true;
  if (mFd < 0) return fail(Step::Close, EBADF, error);
  if (!mBuffer.isEmpty()) {
    if (!drain(Step::Flush, mBuffer.constData(), mBuffer.size(), error)) return false;
    mBuffer.clear();
  }
  const bool synced = mDurability == Durability::kSynced;
  if (synced) {
    if (const int err = injectedFault(Step::Sync, mPath, mTemporary)) return fail(Step::Sync, err, error);
    // EINVAL: a file that cannot be synced (no such file system call); what was written stands.
    if (::fsync(mFd) != 0 && errno != EINVAL) return fail(Step::Sync, errno, error);
  }
  if (const int err = injectedFault(Step::Close, mPath, mTemporary)) return fail(Step::Close, err, error);
  const int fd = std::exchange(mFd, -1);
  if (::close(fd) != 0) return fail(Step::Close, errno, error);
  mPrepared = true;
  return true;
}

bool WholeFile::commit(Error* error) {
  if (!prepare(error)) return false;
  const bool synced = mDurability == Durability::kSynced;
  if (const int err = injectedFault(Step::Rename, mPath, mTemporary)) return fail(Step::Rename, err, error);
  if (::rename(encoded(mTemporary).constData(), encoded(mTarget).constData()) != 0)
    return fail(Step::Rename, errno, error);
  mTemporary.clear();
  if (synced) syncFolder(QFileInfo(mTarget).absolutePath());
  return true;
}

bool WholeFile::isStrayTemporaryName(const QString& name) { return QDir::match(strayPattern(), name); }

void WholeFile::removeStrayTemporaryFiles(const QString& folder) {
  const QDir dir(folder);
  const QStringList strays =
      dir.entryList({strayPattern()}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
  for (const QString& name : strays) {
    DLOG_INFO("Removing the unfinished write {} of {}", name, folder);
    QFile::remove(dir.filePath(name));
  }
}

bool WholeFile::write(const QString& path, const QByteArray& data, Error* error, int mode) {
  WholeFile file(path, mode);
  return file.open(error) && file.write(data, error) && file.commit(error);
}

bool WholeFile::copy(const QString& source, const QString& destination, Error* error, int mode) {
  const int in = ::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    const Error failure = Error::posix(errno, source);
    DLOG_ERROR("Could not read {}: {}", source, failure.localizedDescription());
    failure.assignTo(error);
    return false;
  }
  WholeFile out(destination, mode);
  bool ok = out.open(error);
  QByteArray buffer(int(kBufferSize), Qt::Uninitialized);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const Error failure = Error::posix(errno, source);
      DLOG_ERROR("Could not read {}: {}; {} stays as it was", source, failure.localizedDescription(), destination);
      failure.assignTo(error);
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = out.write(buffer.constData(), n, error);
  }
  ::close(in);
  return ok && out.commit(error);
}

}  // namespace platform
