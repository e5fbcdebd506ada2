#pragma once
// The download of one map file into the place its operation chose, settled as one promise.
//
// The file goes through the map download queue (a download manager of its own: one attempt, no
// failover host): it is streamed to "<destination>.partial" with its MD5 computed as it arrives
// and renamed to the destination, replacing what lies there and making missing folders, only
// once it is complete, had a 2xx answer and matches its MD5 and size. Each chunk's byte count
// goes to `progress` (increments, never the running total); after each chunk `isCancelled` is
// asked and a true answer stops the transfer and rejects with Cancelled. Every other failure
// rejects with DownloadError, with nothing left at the destination. The promise settles once.
// Nothing is kept to resume from: a file that failed or was cancelled is fetched whole next time.
//
// `progress` and `isCancelled` are called on the networking thread.

#include "download-manager/DownloadManager/DownloadManager.h"
#include "platform/Promise.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MapDownloadDelegate : public DownloadManagerDelegate, public std::enable_shared_from_this<MapDownloadDelegate> {
 public:
  using Progress = std::function<void(qint64 bytes)>;
  using IsCancelled = std::function<bool()>;

  // What a file must be to count as downloaded: its MD5 (lower-case hexadecimal) and size.
  struct Expected {
    QString md5;
    std::optional<quint64> size;
  };

  MapDownloadDelegate(platform::Promise<void> promise, QString destination, Progress progress, IsCancelled isCancelled);
  ~MapDownloadDelegate() override;

  // The map download queue of the service, and what it is made with.
  static std::shared_ptr<DownloadManager> mapDownloadQueue();
  static DownloadOptions mapDownloadOptions();

  // Downloads `url` (its CDN token appended by the queue) to the destination through `queue`.
  void start(const QUrl& url, const Expected& expected,
             const std::shared_ptr<DownloadManager>& queue = mapDownloadQueue());
  // A new delegate's download, as one promise; `queue` null is the map download queue.
  static platform::Promise<void> download(const QUrl& url, const QString& destination, const Expected& expected,
                                          Progress progress, IsCancelled isCancelled,
                                          const std::shared_ptr<DownloadManager>& queue = nullptr);

  // A download for an operation, while it lives: each chunk's byte count goes to its `progress`
  // member and `cancelled` is asked after each chunk (an operation that is gone counts as
  // cancelled).
  template <class Operation>
  static platform::Promise<void> downloadFor(const std::shared_ptr<Operation>& operation, const QUrl& url,
                                             const QString& destination, const Expected& expected,
                                             void (Operation::*progress)(qint64),
                                             std::atomic<bool> Operation::*cancelled,
                                             const std::shared_ptr<DownloadManager>& queue) {
    const std::weak_ptr<Operation> weak = operation;
    return download(
        url, destination, expected,
        [weak, progress](qint64 bytes) {
          if (const auto me = weak.lock()) (me.get()->*progress)(bytes);
        },
        [weak, cancelled] {
          const auto me = weak.lock();
          return !me || (me.get()->*cancelled).load();
        },
        queue);
  }

  // DownloadManagerDelegate
  void downloadProgress(const QString& opKey, const FileInfoPtr& info, quint64 bytesDownloaded) override;
  void downloadEnded(const QString& opKey, const FileInfoPtr& info) override;
  void download(const QString& opKey, const FileInfoPtr& info, const Error& didFailWithError) override;
  void downloadCancelled(const QString& opKey, const FileInfoPtr& info) override;

  const QString& destination() const { return mDestination; }

 private:
  bool isMine(const QString& opKey, const FileInfoPtr& info);
  void settle(const std::optional<Error>& error);

  const platform::Promise<void> mPromise;
  const QString mDestination;
  const Progress mProgress;
  const IsCancelled mIsCancelled;

  std::mutex mMutex;
  std::weak_ptr<DownloadManager> mQueue;
  FileInfoPtr mInfo;
  QString mOpKey;
  std::optional<quint64> mExpectedSize;
  quint64 mReported = 0;
  std::shared_ptr<MapDownloadDelegate> mKeepAlive;  // from start until settled
};
