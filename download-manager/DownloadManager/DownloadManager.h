#pragma once
// The service's one queue of single-file downloads. A caller hands it a file record, a base
// folder, failover hosts and two flags and gets an operation key; every registered listener
// hears the progress, the end, the failure or the cancellation of every download by key.
//
// At most five transfers run at once. Every callback of every transfer runs on the networking
// thread "Dodoze-Networking"; the transfer threads under it only move the bytes. A file
// is written to "<destination>.partial" and renamed to its destination only after its MD5
// matched, so no file is ever left under its final name by a failed or cancelled download.
// Requests are shared when they name the same destination (base folder and relative path),
// the same MD5 and the same flags; a request for a destination that another download is
// writing waits for it.

#include "download-manager/DownloadManager/FileInfo.h"
#include "download-manager/DownloadManager/WeakRef.h"
#include "platform/Error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>

class FileDownloadOperation;

// Listeners are thread-safe: progress comes from the networking thread, and so do the ends.
class DownloadManagerDelegate {
 public:
  virtual ~DownloadManagerDelegate() = default;
  // Bytes of the file received so far, after every chunk.
  virtual void downloadProgress(const QString& opKey, const FileInfoPtr& info, quint64 bytesDownloaded) = 0;
  // The file is in place (and matched its MD5 when asked to).
  virtual void downloadEnded(const QString& opKey, const FileInfoPtr& info) = 0;
  // The download failed for good.
  virtual void download(const QString& opKey, const FileInfoPtr& info, const Error& didFailWithError) = 0;
  // Every party that asked for the download cancelled it; the file is not in place.
  virtual void downloadCancelled(const QString&, const FileInfoPtr&) {}
};

struct DownloadOptions {
  int maxConcurrentDownloads = 5;
  quint64 maxAttempts = 10;              // retries after the first attempt
  int retryDelayMs = 5000;               // between a failed attempt and the next
  int stallTimeoutMs = 60000;            // no bytes for this long cuts the transfer
  int maxRetryAfterSeconds = 3600;       // a longer Retry-After is cut to this
  qint64 resumeSaveThreshold = 1 << 20;  // partial bytes before resume data are saved mid-transfer
  qint64 digestQueueLimit = 16 << 20;    // bytes the MD5 may fall behind (GrowingFileMd5)
  // Off: nothing is kept to resume from; a download always starts at its first byte, and a
  // failed or cancelled one leaves no partial file.
  bool keepResumeData = true;
};

class DownloadManager : public std::enable_shared_from_this<DownloadManager> {
 public:
  // The one instance of the process.
  static std::shared_ptr<DownloadManager> sharedInstance();
  // Options of the shared instance; takes effect only before its first use.
  static void setSharedOptions(const DownloadOptions& options);
  // A separate queue (tests and benchmarks): the same behaviour with its own options.
  static std::shared_ptr<DownloadManager> create(const DownloadOptions& options = {});
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  void addDownloadEventDelegate(const std::shared_ptr<DownloadManagerDelegate>& delegate);
  void removeDownloadEventDelegate(const DownloadManagerDelegate* delegate);

  // The key of the operation that will deliver the file: an unfinished one asking for the same
  // thing, or a new one.
  QString addDownload(const FileInfoPtr& info, const QString& baseDirectory, const QList<QUrl>& failoverHosts,
                      bool overwrite, bool validate);
  // Withdraws one interest in each operation named; an operation ends only when its last
  // interested party has cancelled.
  void cancelDownloads(const QSet<QString>& opKeys);

  const DownloadOptions& options() const { return mOptions; }
  // Operations transferring now, and those waiting or running.
  int executingCount() const;
  int operationCount() const;

  // Called by the operations on the networking thread.
  void onDownloadProgress(const FileDownloadOperation& operation, quint64 bytesDownloaded);
  void onOperationFinished(const std::shared_ptr<FileDownloadOperation>& operation);

 private:
  explicit DownloadManager(const DownloadOptions& options);
  // Picks the operations that may start now; called under the queue lock.
  QList<std::shared_ptr<FileDownloadOperation>> takeStartableLocked();
  QList<std::shared_ptr<DownloadManagerDelegate>> listeners() const;
  // Tells every listener how the operation ended.
  void reportEnd(const FileDownloadOperation& operation);

  const DownloadOptions mOptions;
  mutable std::mutex mQueueMutex;
  QList<std::shared_ptr<FileDownloadOperation>> mOperations;  // in the order added, waiting or running
  mutable std::mutex mDelegatesMutex;
  QList<WeakRef<DownloadManagerDelegate>> mDelegates;
};
