#include "core/util/FileMover.h"

#include "UtilLib/SafeMethods.h"
#include "platform/Dispatch.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kProgressIntervalMs = 250;
constexpr size_t kChunkSize = 1 << 20;

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool lexists(const QString& path, struct stat* st = nullptr) {
  struct stat local {};
  return ::lstat(encoded(path).constData(), st ? st : &local) == 0;
}

QString parentOf(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

// A name beside the destination, hidden, that no other writer uses.
QString temporaryPathFor(const QString& destination) {
  const QString clean = QDir::cleanPath(destination);
  const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
  return parentOf(clean) + QStringLiteral("/.") + name + QStringLiteral(".part-") +
         QUuid::createUuid().toString(QUuid::Id128).left(12);
}

Error cancelledError() {
  return Error::errorWithDomain(QLatin1String(kCocoaErrorDomain), kFileMoverCancelledError,
                                QStringLiteral("The file move was cancelled."));
}

// Stores `failure` where one is asked for; false, for the caller to return.
bool fail(const Error& failure, Error* error) {
  failure.assignTo(error);
  return false;
}

void removeQuietly(const QString& path) { safelyRemoveItemAtPath(path); }

}  // namespace

std::shared_ptr<FileMover> FileMover::create(QList<ImmutableTransferObject> transfers, bool copy) {
  return create(std::nullopt, std::move(transfers), copy);
}

std::shared_ptr<FileMover> FileMover::create(std::optional<QString> root, QList<ImmutableTransferObject> transfers,
                                             bool copy) {
  return std::shared_ptr<FileMover>(new FileMover(std::move(root), std::move(transfers), copy));
}

FileMover::FileMover(std::optional<QString> root, QList<ImmutableTransferObject> transfers, bool copy)
    : mRoot(std::move(root)), mTransfers(std::move(transfers)), mCopy(copy), mWrite(&::write) {}

FileMover::~FileMover() {
  mTimerActive.store(false);
  if (mTimer) mTimer->deleteLater();
}

// ---- Accessors ----

std::shared_ptr<FileMoveDelegate> FileMover::delegate() const {
  std::lock_guard lock(mMutex);
  return mDelegate.lock();
}

void FileMover::setDelegate(std::weak_ptr<FileMoveDelegate> delegate) {
  std::lock_guard lock(mMutex);
  mDelegate = std::move(delegate);
}

std::optional<ImmutableTransferObject> FileMover::currentFile() const {
  std::lock_guard lock(mMutex);
  return mCurrentFile;
}

void FileMover::setCurrentFile(const std::optional<ImmutableTransferObject>& transfer) {
  std::lock_guard lock(mMutex);
  mCurrentFile = transfer;
}

void FileMover::setWriteFunction(WriteFunction write) {
  std::lock_guard lock(mMutex);
  mWrite = write ? std::move(write) : WriteFunction(&::write);
}

quint64 FileMover::averageSpeedBps() const {
  double start = 0;
  double end = 0;
  {
    std::lock_guard lock(mMutex);
    start = mStartTime;
    end = mStarted.load() || mEndTime == 0 ? nowSeconds() : mEndTime;
  }
  const double elapsed = end - start;
  if (start == 0 || elapsed <= 0) return 0;
  return quint64(double(mTotalBytesTransferred.load()) / elapsed);
}

Error FileMover::mapDiskFullError(const Error& error) {
  if (!error.is(QLatin1String(kCocoaErrorDomain), kFileWriteOutOfSpaceError) &&
      !error.is(QLatin1String(kPOSIXErrorDomain), ENOSPC)) {
    return error;
  }
  Error diskFull =
      Error::errorWithDomain(QLatin1String(kVastelErrorDomain), kVastelDiskFullError, QStringLiteral("Disk full"));
  diskFull.setUnderlyingError(error);
  return diskFull;
}

// ---- Running ----

void FileMover::start() {
  bool expected = false;
  if (!mStarted.compare_exchange_strong(expected, true)) {
    DLOG_INFO("FileMover can only be started once.");
    return;
  }
  mCancelled.store(false);
  quint64 total = 0;
  for (const ImmutableTransferObject& t : mTransfers) {
    total += t.sourcePath().isEmpty() ? quint64(t.sourceData().size()) : sizeOfItemAtPath(t.sourcePath());
  }
  mTotalBytesToMove.store(total);
  mTotalBytesTransferred.store(0);
  mSumOfCompletedFiles.store(0);
  mCurrentFileBytes.store(0);
  mIsProgressTickRunning.store(false);
  {
    std::lock_guard lock(mMutex);
    mStartTime = nowSeconds();
    mEndTime = 0;
    mCurrentFile.reset();
  }
  startTimer();
  platform::dispatchGlobal([self = shared_from_this()] { self->run(); });
}

void FileMover::cancel() { mCancelled.store(true); }

void FileMover::run() {
  for (const ImmutableTransferObject& t : mTransfers) {
    if (mCancelled.load()) {
      notifyError(cancelledError());
      return;
    }
    setCurrentFile(t);
    mCurrentFileBytes.store(0);
    const QString destination = destinationFor(t);
    if (Error error; !transfer(t, destination, &error)) {
      if (t.sourcePath().isEmpty()) {
        DLOG_WARN("Error transfering data to {}: {}", destination, error.localizedDescription());
      } else {
        DLOG_WARN("Error {} file from {} to {}: {}", mCopy ? "copying" : "moving", t.sourcePath(), destination,
                  error.localizedDescription());
      }
      notifyError(error);
      return;
    }
    mSumOfCompletedFiles.fetch_add(sizeOfItemAtPath(destination));
    mCurrentFileBytes.store(0);
  }
  finish();
}

QString FileMover::destinationFor(const ImmutableTransferObject& transfer) const {
  if (!mRoot) return transfer.destinationPath();
  return QDir::cleanPath(*mRoot + QLatin1Char('/') + transfer.destinationPath());
}

bool FileMover::transfer(const ImmutableTransferObject& transfer, const QString& destination, Error* error) {
  if (transfer.sourcePath().isEmpty()) return writeBytes(transfer.sourceData(), destination, error);
  return mCopy ? copyFile(transfer.sourcePath(), destination, error)
               : moveItem(transfer.sourcePath(), destination, error);
}

void FileMover::finish() {
  stopTimer();
  mTotalBytesTransferred.store(mSumOfCompletedFiles.load());
  {
    std::lock_guard lock(mMutex);
    mEndTime = nowSeconds();
  }
  const std::shared_ptr<FileMoveDelegate> d = delegate();
  if (d) platform::dispatchMainSync([&d] { d->fileMoveComplete(); });
  mStarted.store(false);
}

void FileMover::notifyError(const Error& error) {
  stopTimer();
  {
    std::lock_guard lock(mMutex);
    mEndTime = nowSeconds();
  }
  const Error reported = mapDiskFullError(error);
  const std::shared_ptr<FileMoveDelegate> d = delegate();
  if (d) platform::dispatchMainSync([&d, &reported] { d->fileMoveFailedWithError(reported); });
  mStarted.store(false);
}

// ---- Writing ----

namespace {

// Makes the destination's folder, lets `produce` write the complete item under a temporary
// name beside it, then renames it into place. Nothing is left at the temporary name.
template <typename Produce>
bool placeAtomically(const QString& destination, Error* error, Produce produce) {
  if (!safelyCreateDirectoryAtPath(parentOf(destination), true, error)) return false;
  const QString temporary = temporaryPathFor(destination);
  if (!produce(temporary)) {
    removeQuietly(temporary);
    return false;
  }
  struct stat existing {};
  struct stat produced {};
  if (lexists(destination, &existing) && lexists(temporary, &produced) &&
      (S_ISDIR(existing.st_mode) || S_ISDIR(produced.st_mode))) {
    // rename(2) replaces files, not folders.
    if (!safelyRemoveItemAtPath(destination, error)) {
      removeQuietly(temporary);
      return false;
    }
  }
  if (::rename(encoded(temporary).constData(), encoded(destination).constData()) != 0) {
    const int err = errno;
    removeQuietly(temporary);
    return fail(Error::posix(err, destination), error);
  }
  return true;
}

}  // namespace

bool FileMover::writeStream(int inFd, const QByteArray* data, int outFd, const QString& path, Error* error) {
  WriteFunction write;
  {
    std::lock_guard lock(mMutex);
    write = mWrite;
  }
  QByteArray buffer;
  qsizetype offset = 0;
  for (;;) {
    if (mCancelled.load()) return fail(cancelledError(), error);
    const char* chunk = nullptr;
    size_t length = 0;
    if (data) {
      length = size_t(std::min<qsizetype>(data->size() - offset, qsizetype(kChunkSize)));
      chunk = data->constData() + offset;
      offset += qsizetype(length);
    } else {
      buffer.resize(kChunkSize);
      ssize_t n = 0;
      do {
        n = ::read(inFd, buffer.data(), kChunkSize);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return fail(Error::posix(errno, path), error);
      length = size_t(n);
      chunk = buffer.constData();
    }
    if (length == 0) break;
    while (length > 0) {
      const ssize_t written = write(outFd, chunk, length);
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(Error::posix(errno, path), error);
      }
      if (written == 0) return fail(Error::posix(EIO, path), error);
      chunk += written;
      length -= size_t(written);
      mCurrentFileBytes.fetch_add(quint64(written));
    }
  }
  if (::fsync(outFd) != 0 && errno != EINVAL) return fail(Error::posix(errno, path), error);
  return true;
}

namespace {

// Creates `target` (which must not exist) and hands its descriptor to `fill`; closes it and
// reports the first error.
template <typename Fill>
bool createFile(const QString& target, mode_t mode, const QString& shownPath, Error* error, Fill fill) {
  const int fd = ::open(encoded(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(Error::posix(errno, shownPath), error);
  const bool filled = fill(fd);
  if (::close(fd) != 0 && filled) return fail(Error::posix(errno, shownPath), error);
  return filled;
}

}  // namespace

bool FileMover::writeBytes(const QByteArray& data, const QString& destination, Error* error) {
  return placeAtomically(destination, error, [&](const QString& temporary) {
    return createFile(temporary, 0644, destination, error,
                      [&](int fd) { return writeStream(-1, &data, fd, destination, error); });
  });
}

bool FileMover::copyIntoPlace(const QString& source, const QString& target, Error* error) {
  const int in = ::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(Error::posix(errno, source), error);
  struct stat st {};
  ::fstat(in, &st);
  const bool copied = createFile(target, st.st_mode & 0777, target, error,
                                 [&](int fd) { return writeStream(in, nullptr, fd, target, error); });
  ::close(in);
  return copied;
}

bool FileMover::copyTree(const QString& source, const QString& target, Error* error) {
  if (::mkdir(encoded(target).constData(), 0755) != 0) return fail(Error::posix(errno, target), error);
  std::error_code ec;
  const fs::path root(encoded(source).toStdString());
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    if (mCancelled.load()) return fail(cancelledError(), error);
    const QString relative = QFile::decodeName(QByteArray::fromStdString(fs::relative(it->path(), root, ec).string()));
    const QString from = QFile::decodeName(QByteArray::fromStdString(it->path().string()));
    const QString to = target + QLatin1Char('/') + relative;
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_symlink(status)) {
      fs::copy_symlink(it->path(), fs::path(encoded(to).toStdString()), ec);
    } else if (fs::is_directory(status)) {
      if (::mkdir(encoded(to).constData(), 0755) != 0) return fail(Error::posix(errno, to), error);
    } else if (fs::is_regular_file(status)) {
      if (!copyIntoPlace(from, to, error)) return false;
    }
    if (ec) break;
  }
  if (ec) return fail(Error::posix(ec.value(), source), error);
  return true;
}

bool FileMover::copyFile(const QString& source, const QString& destination, Error* error) {
  struct stat st {};
  if (::stat(encoded(source).constData(), &st) != 0) return fail(Error::posix(errno, source), error);
  const bool isFolder = S_ISDIR(st.st_mode);
  return placeAtomically(destination, error, [&](const QString& temporary) {
    return isFolder ? copyTree(source, temporary, error) : copyIntoPlace(source, temporary, error);
  });
}

bool FileMover::moveItem(const QString& source, const QString& destination, Error* error) {
  struct stat src {};
  if (!lexists(source, &src)) return fail(Error::posix(ENOENT, source), error);
  if (!safelyCreateDirectoryAtPath(parentOf(destination), true, error)) return false;
  struct stat dst {};
  if (lexists(destination, &dst) && (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode))) {
    if (!safelyRemoveItemAtPath(destination, error)) return false;
  }
  // Within one file system a move is one rename: the destination is never partial.
  if (::rename(encoded(source).constData(), encoded(destination).constData()) == 0) {
    mCurrentFileBytes.store(sizeOfItemAtPath(destination));
    return true;
  }
  if (errno != EXDEV) return fail(Error::posix(errno, source), error);
  // Another file system: copy beside the destination, rename, then remove the source.
  if (!copyFile(source, destination, error)) return false;
  return safelyRemoveItemAtPath(source, error);
}

// ---- Progress timer ----

void FileMover::startTimer() {
  quint64 generation = 0;
  {
    std::lock_guard lock(mMutex);
    generation = ++mTimerGeneration;
  }
  mTimerActive.store(true);
  std::weak_ptr<FileMover> weak = weak_from_this();
  platform::dispatchMain([weak, generation] {
    auto self = weak.lock();
    if (!self || !self->mTimerActive.load()) return;
    std::lock_guard lock(self->mMutex);
    if (self->mTimerGeneration != generation) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kProgressIntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
      auto mover = weak.lock();
      if (mover && mover->mTimerActive.load()) mover->timerTick();
    });
    timer->start();
    self->mTimer = timer;
  });
}

void FileMover::stopTimer() {
  mTimerActive.store(false);
  std::lock_guard lock(mMutex);
  ++mTimerGeneration;
  if (mTimer) {
    mTimer->deleteLater();
    mTimer.clear();
  }
}

void FileMover::timerTick() {
  if (mIsProgressTickRunning.exchange(true)) return;
  platform::dispatchGlobal([self = shared_from_this()] {
    const std::shared_ptr<FileMoveDelegate> d = self->delegate();
    if (d && self->currentFile()) {
      const quint64 arrived = self->mCurrentFileBytes.load() + self->mSumOfCompletedFiles.load();
      self->mTotalBytesTransferred.store(arrived);
      const quint64 total = self->mTotalBytesToMove.load();
      // With nothing to measure the percentage stays 0 until completion is reported.
      const double percent = total > 0 ? double(arrived) / double(total) * 100.0 : 0.0;
      std::weak_ptr<FileMoveDelegate> weakDelegate = d;
      std::weak_ptr<FileMover> weakSelf = self;
      platform::dispatchMain([weakSelf, weakDelegate, percent] {
        // A sample that arrives after the move ended is dropped: completion was the last word.
        auto mover = weakSelf.lock();
        if (!mover || !mover->mTimerActive.load()) return;
        if (auto delegate = weakDelegate.lock()) delegate->fileMoveProgress(percent);
      });
    }
    self->mIsProgressTickRunning.store(false);
  });
}

// ---- Factory ----

std::shared_ptr<FileMover> FileMoverFactory::createFileMover(QList<ImmutableTransferObject> transfers, bool copy) {
  return FileMover::create(std::move(transfers), copy);
}

std::shared_ptr<FileMover> FileMoverFactory::createFileMover(std::optional<QString> root,
                                                             QList<ImmutableTransferObject> transfers, bool copy) {
  return FileMover::create(std::move(root), std::move(transfers), copy);
}
