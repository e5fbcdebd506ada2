#include "DeviceLib/DeviceIO/ComputerFiles.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/IoBuffer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace computer_files {

Error posixError(int err, const QString& path) {
  return Error::errorWithDomain(QString::fromLatin1(kPOSIXErrorDomain), err,
                                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

std::optional<quint64> regularFileSize(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return quint64(st.st_size);
}

std::optional<QString> md5OfDescriptor(int fd, int* err, std::atomic<quint64>* pulse) {
  platform::Digest hash(platform::Digest::Algorithm::MD5);
  const platform::IoBuffer buffer = platform::makeIoBuffer(size_t(kDigestChunk));
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), size_t(kDigestChunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return std::nullopt;
    }
    if (n == 0) break;
    hash.update(buffer.get(), qsizetype(n));
    if (pulse) pulse->fetch_add(1);
  }
  return platform::toHex(hash.finish());
}

std::optional<QString> md5OfFile(const QString& path, Error* error) {
  const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (error) *error = posixError(errno, path);
    return std::nullopt;
  }
  int err = 0;
  auto digest = md5OfDescriptor(fd.get(), &err);
  if (!digest && error) *error = posixError(err, path);
  return digest;
}

bool syncFile(const QString& path, bool folderToo, Error* error) {
  {
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
      if (error) *error = posixError(errno, path);
      return false;
    }
  }
  return !folderToo || syncFolder(QFileInfo(path).absolutePath(), error);
}

namespace {

// Opens the folder and runs `flush` (fsync or syncfs) on it.
bool flushFolder(const QString& folder, int (*flush)(int), Error* error) {
  const UniqueFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || flush(dir.get()) != 0) {
    if (error) *error = posixError(errno, folder);
    return false;
  }
  return true;
}

}  // namespace

bool syncFolder(const QString& folder, Error* error) { return flushFolder(folder, ::fsync, error); }

bool syncFileSystem(const QString& folder, Error* error) { return flushFolder(folder, ::syncfs, error); }

int flushDescriptorBudget() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostFlushDescriptors;
  return int(std::clamp<rlim_t>(limit.rlim_cur / 4, kFewestFlushDescriptors, kMostFlushDescriptors));
}

namespace {

// The descriptors that the items of all flushers hold.
struct DescriptorBudget {
  std::mutex mutex;
  std::condition_variable room;
  int held = 0;

  static DescriptorBudget& shared() {
    static DescriptorBudget budget;
    return budget;
  }
  // Waits until one more fits.
  void take() {
    std::unique_lock lock(mutex);
    room.wait(lock, [this] { return held < flushDescriptorBudget(); });
    ++held;
  }
  void give() {
    {
      std::lock_guard lock(mutex);
      --held;
    }
    room.notify_all();
  }
};

}  // namespace

Flusher::~Flusher() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  mWork.notify_all();
  for (std::thread& thread : mThreads) thread.join();
}

void Flusher::start() {
  mStarted = true;
  try {
    for (int i = 0; i < kThreads; ++i) mThreads.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: what is queued is flushed on the caller's thread.
  }
}

bool Flusher::flushesHere() {
  std::lock_guard lock(mMutex);
  if (!mStarted) start();
  return mThreads.empty();
}

void Flusher::queue(Item item, bool reserved) {
  if (flushesHere()) {
    std::unique_lock lock(mMutex);
    item.order = mNext++;
    ++mBusy;
    lock.unlock();
    flush(std::move(item));
    return;
  }
  // Outside the lock: the threads take the lock to close what they flushed and make room.
  if (!reserved) DescriptorBudget::shared().take();
  item.budgeted = true;
  std::unique_lock lock(mMutex);
  item.order = mNext++;
  mItems.push_back(std::move(item));
  lock.unlock();
  mWork.notify_one();
}

void Flusher::add(UniqueFd fd, const QString& path) { queue(Item{std::move(fd), path}); }

void Flusher::addOpened(const QString& path, int flags) {
  const bool here = flushesHere();
  if (!here) DescriptorBudget::shared().take();
  UniqueFd fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC));
  const int err = fd.valid() ? 0 : errno;
  queue(Item{std::move(fd), path, 0, err}, !here);
}

void Flusher::addFile(const QString& path) { addOpened(path, O_RDONLY | O_NOFOLLOW); }

void Flusher::addFolder(const QString& path) { addOpened(path, O_RDONLY | O_DIRECTORY); }

void Flusher::flush(Item item) {
  int err = item.err;
  if (err == 0 && ::fsync(item.fd.get()) != 0) err = errno;
  if (const int closed = item.fd.reset(); err == 0) err = closed;
  if (item.budgeted) DescriptorBudget::shared().give();
  std::lock_guard lock(mMutex);
  if (err != 0 && (mFailedAt == 0 || item.order < mFailedAt - 1)) {
    mFailedAt = item.order + 1;
    mFailure = posixError(err, item.path);
  }
  if (--mBusy == 0 && mItems.empty()) mIdle.notify_all();
}

void Flusher::serve() {
  platform::setCurrentThreadName(QStringLiteral("Flush"));
  std::unique_lock lock(mMutex);
  for (;;) {
    mWork.wait(lock, [this] { return mStopping || !mItems.empty(); });
    if (mItems.empty()) return;
    Item item = std::move(mItems.front());
    mItems.pop_front();
    ++mBusy;
    lock.unlock();
    flush(std::move(item));
    lock.lock();
  }
}

bool Flusher::finish(Error* error) {
  std::unique_lock lock(mMutex);
  mIdle.wait(lock, [this] { return mBusy == 0 && mItems.empty(); });
  if (mFailedAt == 0) return true;
  if (error) *error = mFailure;
  return false;
}

}  // namespace computer_files
