#pragma once
// One file's download on the networking thread: its attempts (the first and up to ten
// retries, moving through the failover hosts), byte ranges to resume, the stall time-out, the
// MD5 check and the rename into place. Each attempt's bytes are moved by a transfer thread
// (HttpTransfer.h), which reads the socket and writes the file while the MD5 of a checked
// download is worked out as it goes, and, once the body is whole and its digest known, the digest
// is compared and the file renamed into place (off this thread, as the check of a finished
// transfer runs on a background queue); every
// callback of the transfer (the answer's head, each piece written, the end, how the body was
// settled) runs here, on the networking thread, and the operation ends here. A cancel that
// reaches a transfer whose file is already in place leaves it: that download has ended.
//
// Resume: a partial file is continued with "Range" and "If-Range" (the ETag, else the
// Last-Modified date). Bytes are appended only to a 206 whose Content-Range starts where the
// partial file ends (and names the same total); a 200 starts the file afresh; any other answer
// is a failed attempt whose body is never written. Resume data are kept in the store while a
// transfer runs (once the partial file holds resumeSaveThreshold bytes) and after a failure or
// cancellation, so a program that dies mid-download continues where its file ends; a queue made
// without resume data keeps none and starts every attempt at the first byte.

#include "download-manager/DownloadManager/DownloadManager.h"
#include "download-manager/DownloadManager/FileInfo.h"
#include "download-manager/DownloadManager/Transfer/HttpTransfer.h"
#include "platform/Error.h"
#include "platform/TransferPace.h"

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

class FileDownloadOperation : public QObject, public std::enable_shared_from_this<FileDownloadOperation> {
  Q_OBJECT

 public:
  enum class Outcome { None, Succeeded, Failed, Cancelled };

  // `filePath` is empty when the record's relative path would leave the base folder; such an
  // operation fails as soon as it starts.
  static std::shared_ptr<FileDownloadOperation> create(const FileInfoPtr& info, const QString& baseDirectory,
                                                       const QList<QUrl>& failoverHosts, bool overwrite, int segments,
                                                       bool validate, const std::weak_ptr<DownloadManager>& manager,
                                                       const DownloadOptions& options);
  ~FileDownloadOperation() override;

  // The thread all transfers run on, created on first use.
  static QThread* delegateThread();
  // Ends the networking thread with its access manager and open transfers (at the program's
  // shutdown, after the downloads were cancelled); a later download starts the thread anew.
  static void shutdownNetworking();

  // Both may be called on any thread; the work runs on the networking thread.
  void start();
  void cancel();

  const QString& opKey() const { return mOpKey; }
  const FileInfoPtr& fileInfo() const { return mInfo; }
  const QString& filePath() const { return mFilePath; }
  bool overwriteExistingFile() const { return mOverwrite; }
  bool checkMd5() const { return mCheckMd5; }
  // Set when the operation has ended; read the error only then.
  bool isFinished() const { return mFinished.load(); }
  bool isCancelled() const { return mCancelled.load(); }
  bool isExecuting() const { return mExecuting.load(); }
  Outcome outcome() const { return mOutcome.load(); }
  const std::optional<Error>& error() const { return mError; }
  quint64 attempts() const { return mAttempts; }

  // Interest bookkeeping, under the manager's queue lock: add one, or take one away and answer
  // whether that was the last (the operation is then marked cancelled).
  void addInterestedParty() { ++mInterestedParties; }
  bool removeInterestedParty();
  // Cancels whatever the interest (the queue that owns it goes away).
  void forceCancel();
  // Whether the queue has handed the operation to the networking thread (queue lock).
  bool isQueuedToRun() const { return mQueuedToRun; }
  void setQueuedToRun() { mQueuedToRun = true; }

  // The URL of the attempt about to start (token included; log it redacted).
  QUrl urlForCurrentAttempt() const;

 protected:
  // The digest's answer of a partial file kept whole (verify()).
  void customEvent(QEvent* event) override;

 private:
  FileDownloadOperation(const FileInfoPtr& info, const QString& baseDirectory, const QList<QUrl>& failoverHosts,
                        bool overwrite, int segments, bool validate, const std::weak_ptr<DownloadManager>& manager,
                        const DownloadOptions& options);

  void startOnThread();
  void cancelOnThread();
  void startAttempt();
  // The transfer's callbacks.
  void onTransferResponded(const HttpHead& head);
  void onTransferWrote(quint64 length);
  void onTransferEnded(const std::optional<Error>& error);
  void onTransferSettled(const HttpTransfer::Settlement& settlement);
  void onTooSlow(const platform::TransferSpeedLimit& limit);
  void onStalled();
  // Accepts or refuses the answer's status and headers, and hands the transfer the file; on
  // refusal sets mAttemptError.
  bool acceptResponse(const HttpHead& head);
  // Ends the transfer of this attempt, then goes on with `error` (none: the transfer completed).
  void endAttempt(std::optional<Error> error);
  void handleFailure(const Error& error);
  bool retry(const Error& error);
  void verify();
  void onVerified(const std::optional<QString>& actual);
  void moveIntoPlace();
  void fail(const Error& error);
  void finish(Outcome outcome);
  void keepResumeData();
  void saveResumeData();
  void discardPartial();
  // The download is checked against an MD5, so its digest is kept while it is written.
  bool hashesWhileWriting() const;
  // Stops the current transfer, if any, without hearing from it again.
  void dropTransfer();
  void stopPace();

  const FileInfoPtr mInfo;
  const QString mFilePath;  // empty when refused
  const QString mPartialPath;
  const QUrl mTokenizedUrl;
  const QList<QUrl> mFailoverHosts;
  const bool mOverwrite;
  const bool mCheckMd5;
  const int mDesiredSegmentCount;
  const QString mOpKey;
  const std::weak_ptr<DownloadManager> mManager;
  const DownloadOptions mOptions;
  const quint64 mMaxAttempts;

  std::atomic<bool> mFinished{false};
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mExecuting{false};
  std::atomic<Outcome> mOutcome{Outcome::None};
  int mInterestedParties = 1;  // under the manager's queue lock
  bool mQueuedToRun = false;   // under the manager's queue lock
  std::optional<Error> mError;

  // Networking thread only.
  quint64 mAttempts = 0;
  quint64 mBytesDownloaded = 0;
  // Body bytes received by every attempt of this operation, those thrown away included, and the
  // size of the file as its last answer named it (kept when a partial file is thrown away).
  quint64 mBytesFetched = 0;
  qint64 mAnnouncedSize = -1;
  std::shared_ptr<HttpTransfer> mTransfer;
  platform::TransferPace* mPace = nullptr;
  QTimer* mStallTimer = nullptr;
  QElapsedTimer mSinceData;  // since the attempt started or its last piece was written
  QTimer* mRetryTimer = nullptr;
  bool mResumeLoaded = false;
  QString mETag;
  QString mLastModified;
  qint64 mTotalSize = -1;
  // Per attempt.
  QUrl mAttemptUrl;
  qint64 mRequestedOffset = -1;
  bool mResponseAccepted = false;
  bool mResumeSaved = false;
  bool mCheckingKeptPartial = false;  // the attempt checks a partial file that was already whole
  bool mDiscardPartialOnFailure = false;
  int mRetryAfterMs = -1;
  std::optional<Error> mAttemptError;
};
