#pragma once
// Deletes a list of files on a background thread and reports each step on the event loop of
// the thread that started it, which is never blocked by the deletion. It stops at the first
// path that cannot be removed. A path with nothing at it counts as deleted.

#include "platform/Error.h"

#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

class QObject;

class FileDeleteDelegate {
 public:
  virtual ~FileDeleteDelegate() = default;
  // One more path has been dealt with.
  virtual void fileDeleteProgress(quint64 done, quint64 of) = 0;
  // Every path has been dealt with.
  virtual void fileDeleteComplete() = 0;
  // A removal failed; the deleter has stopped without completing.
  virtual void fileDeleteFailedWithError(const Error& error) = 0;
};

class FileDeleter : public std::enable_shared_from_this<FileDeleter> {
 public:
  static std::shared_ptr<FileDeleter> create(const QStringList& files);
  ~FileDeleter();

  // The first call starts the deletion; reports go to the event loop of the calling thread.
  // A later call only logs: the reports stay with the first caller's loop.
  void start();

  void setDelegate(const std::weak_ptr<FileDeleteDelegate>& delegate);
  std::shared_ptr<FileDeleteDelegate> delegate() const;
  quint64 totalFiles() const { return mTotalFiles; }

 private:
  explicit FileDeleter(const QStringList& files);
  void performDelete();
  void notifyProgress(quint64 done);
  void postToCallingLoop(std::function<void()> work);

  const QStringList mFilesToDelete;
  const quint64 mTotalFiles;
  std::atomic<bool> mStarted{false};
  QPointer<QObject> mCallingLoop;  // an object living on the starting thread
  mutable std::mutex mMutex;
  std::weak_ptr<FileDeleteDelegate> mDelegate;
};
