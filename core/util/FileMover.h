#pragma once
// Copies or moves a list of files (or writes in-memory data) to their destinations on the
// computer, on a background thread, while a 0.25 s timer on the main thread samples how many
// bytes have arrived and reports the percentage to the delegate. It reports completion or the
// first failure, offers the average speed and can be cancelled.
//
// A destination is never left half-written: every file is written under a temporary name in
// the destination's folder and renamed into place once complete (a move within one file system
// is a single rename). A failure or a cancel removes the temporary file and leaves an existing
// destination as it was; transfers done before stay done. A full disk is reported as
// kVastelDiskFullError with the system's error underneath.

#include "core/updates/InstallRecords.h"
#include "platform/Error.h"
#include "platform/FileErrors.h"
#include "platform/VastelErrors.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class QTimer;

// The error a cancelled move fails with (the Cocoa domain's "user cancelled").
inline constexpr CocoaErrorCode kFileMoverCancelledError = kUserCancelledError;

// Told on the main thread: progress without waiting, completion and failure while the moving
// thread waits.
class FileMoveDelegate {
 public:
  virtual ~FileMoveDelegate() = default;
  virtual void fileMoveProgress(double percent) = 0;
  virtual void fileMoveComplete() = 0;
  virtual void fileMoveFailedWithError(const Error& error) = 0;
};

class FileMover : public std::enable_shared_from_this<FileMover> {
 public:
  // Writes bytes to an open file like write(2): the count written, or -1 with errno set.
  using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

  static std::shared_ptr<FileMover> create(QList<ImmutableTransferObject> transfers, bool copy);
  // Destinations are placed under the root when one is given.
  static std::shared_ptr<FileMover> create(std::optional<QString> root, QList<ImmutableTransferObject> transfers,
                                           bool copy);
  ~FileMover();
  FileMover(const FileMover&) = delete;
  FileMover& operator=(const FileMover&) = delete;

  // Starts the move and returns at once; a start while running only logs.
  void start();
  // Stops a running move after the current chunk; it then fails with kFileMoverCancelledError.
  void cancel();
  bool isExecuting() const { return mStarted.load(); }
  // Bytes transferred per second from the start to now, or to the end once finished.
  quint64 averageSpeedBps() const;

  std::shared_ptr<FileMoveDelegate> delegate() const;
  void setDelegate(std::weak_ptr<FileMoveDelegate> delegate);
  quint64 totalBytesTransferred() const { return mTotalBytesTransferred.load(); }
  void setTotalBytesTransferred(quint64 value) { mTotalBytesTransferred.store(value); }
  // The sizes of all sources, in-memory data included.
  quint64 totalBytesToMove() const { return mTotalBytesToMove.load(); }
  void setTotalBytesToMove(quint64 value) { mTotalBytesToMove.store(value); }
  const std::optional<QString>& root() const { return mRoot; }
  std::optional<ImmutableTransferObject> currentFile() const;
  void setCurrentFile(const std::optional<ImmutableTransferObject>& transfer);
  quint64 sumOfCompletedFiles() const { return mSumOfCompletedFiles.load(); }
  void setSumOfCompletedFiles(quint64 value) { mSumOfCompletedFiles.store(value); }

  // Replaces the function every byte is written through (tests make it fail).
  void setWriteFunction(WriteFunction write);

  // A full disk (POSIX 28, Cocoa 640) becomes VastelErrorDomain 99 holding the original error.
  static Error mapDiskFullError(const Error& error);

 private:
  FileMover(std::optional<QString> root, QList<ImmutableTransferObject> transfers, bool copy);
  void run();
  bool transfer(const ImmutableTransferObject& transfer, const QString& destination, Error* error);
  bool writeBytes(const QByteArray& data, const QString& destination, Error* error);
  bool copyFile(const QString& source, const QString& destination, Error* error);
  bool copyIntoPlace(const QString& source, const QString& destination, Error* error);
  bool copyTree(const QString& source, const QString& target, Error* error);
  bool writeStream(int inFd, const QByteArray* data, int outFd, const QString& path, Error* error);
  bool moveItem(const QString& source, const QString& destination, Error* error);
  QString destinationFor(const ImmutableTransferObject& transfer) const;
  void startTimer();
  void stopTimer();
  void timerTick();
  void notifyError(const Error& error);
  void finish();

  const std::optional<QString> mRoot;
  const QList<ImmutableTransferObject> mTransfers;
  const bool mCopy;

  mutable std::mutex mMutex;
  std::weak_ptr<FileMoveDelegate> mDelegate;
  std::optional<ImmutableTransferObject> mCurrentFile;
  WriteFunction mWrite;
  QPointer<QTimer> mTimer;
  quint64 mTimerGeneration = 0;
  double mStartTime = 0;
  double mEndTime = 0;

  std::atomic<bool> mStarted{false};
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mIsProgressTickRunning{false};
  std::atomic<bool> mTimerActive{false};
  std::atomic<quint64> mTotalBytesTransferred{0};
  std::atomic<quint64> mTotalBytesToMove{0};
  std::atomic<quint64> mSumOfCompletedFiles{0};
  std::atomic<quint64> mCurrentFileBytes{0};
};

// Makes file movers; operations hold one so that tests can put another in its place.
class FileMoverFactory {
 public:
  virtual ~FileMoverFactory() = default;
  virtual std::shared_ptr<FileMover> createFileMover(QList<ImmutableTransferObject> transfers, bool copy);
  virtual std::shared_ptr<FileMover> createFileMover(std::optional<QString> root,
                                                     QList<ImmutableTransferObject> transfers, bool copy);
};
