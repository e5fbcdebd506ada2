#include "service/pellamService/updates/deploy/FileDeleter.h"

#include "UtilLib/SafeMethods.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QObject>
#include <thread>

std::shared_ptr<FileDeleter> FileDeleter::create(const QStringList& files) {
  return std::shared_ptr<FileDeleter>(new FileDeleter(files));
}

FileDeleter::FileDeleter(const QStringList& files) : mFilesToDelete(files), mTotalFiles(quint64(files.size())) {}

FileDeleter::~FileDeleter() {
  if (mCallingLoop) mCallingLoop->deleteLater();
}

void FileDeleter::setDelegate(const std::weak_ptr<FileDeleteDelegate>& delegate) {
  std::lock_guard lock(mMutex);
  mDelegate = delegate;
}

std::shared_ptr<FileDeleteDelegate> FileDeleter::delegate() const {
  std::lock_guard lock(mMutex);
  return mDelegate.lock();
}

void FileDeleter::start() {
  if (mStarted.exchange(true)) {
    DLOG_INFO("FileDeleter can only be started once.");
    return;
  }
  mCallingLoop = new QObject;  // lives on the calling thread, where the reports are delivered
  std::thread([self = shared_from_this()] { self->performDelete(); }).detach();
}

void FileDeleter::postToCallingLoop(std::function<void()> work) {
  QObject* loop = mCallingLoop.data();
  if (!loop) return;
  platform::hb::invokeQueued(loop, std::move(work));
}

void FileDeleter::notifyProgress(quint64 done) {
  if (auto d = delegate()) d->fileDeleteProgress(done, mTotalFiles);
}

void FileDeleter::performDelete() {
  auto self = shared_from_this();
  quint64 done = 0;
  for (const QString& path : mFilesToDelete) {
    const QFileInfo item(path);
    if (item.exists() || item.isSymLink()) {
      Error error;
      if (!safelyRemoveItemAtPath(path, &error)) {
        DLOG_WARN("Error removing file. Aborting: {}", error);
        if (auto d = delegate()) postToCallingLoop([d, error] { d->fileDeleteFailedWithError(error); });
        return;
      }
    }
    ++done;
    postToCallingLoop([self, done] { self->notifyProgress(done); });
  }
  if (auto d = delegate()) postToCallingLoop([d] { d->fileDeleteComplete(); });
}
