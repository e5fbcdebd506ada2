#include "service/pellamService/operations/MapDownloadDelegate.h"

#include "UtilLib/SafeMethods.h"
#include "service/pellamService/operations/UniversalMapErrors.h"

#include <QFile>
#include <QFileInfo>

namespace {

// One map file as the download queue takes it: its name in the destination's folder.
class MapFileInfo : public FileInfo {
 public:
  MapFileInfo(QUrl url, QString fileName, QString md5, quint64 size)
      : mUrl(std::move(url)), mFileName(std::move(fileName)), mMd5(std::move(md5)), mSize(size) {}
  QUrl sourceUrl() const override { return mUrl; }
  QString relativePath() const override { return mFileName; }
  QString md5() const override { return mMd5; }
  quint64 fileSizeKB() const override { return mSize / 1024; }
  QString downloadId() const override { return mId; }
  void setDownloadId(const QString& id) override { mId = id; }

 private:
  const QUrl mUrl;
  const QString mFileName;
  const QString mMd5;
  const quint64 mSize;
  QString mId;
};

Error downloadError(const QString& message) { return universalMapError(kUniversalMapDownloadError, message); }

}  // namespace

MapDownloadDelegate::MapDownloadDelegate(platform::Promise<void> promise, QString destination, Progress progress,
                                         IsCancelled isCancelled)
    : mPromise(std::move(promise)),
      mDestination(std::move(destination)),
      mProgress(std::move(progress)),
      mIsCancelled(std::move(isCancelled)) {}

MapDownloadDelegate::~MapDownloadDelegate() = default;

DownloadOptions MapDownloadDelegate::mapDownloadOptions() {
  DownloadOptions options;
  options.maxAttempts = 0;         // one attempt: a failed map file fails its map
  options.keepResumeData = false;  // a map file cut or cancelled is fetched whole next time
  return options;
}

std::shared_ptr<DownloadManager> MapDownloadDelegate::mapDownloadQueue() {
  static const std::shared_ptr<DownloadManager> queue = DownloadManager::create(mapDownloadOptions());
  return queue;
}

void MapDownloadDelegate::start(const QUrl& url, const Expected& expected,
                                const std::shared_ptr<DownloadManager>& queue) {
  const QFileInfo destination(mDestination);
  if (!url.isValid() || destination.fileName().isEmpty() || !destination.isAbsolute()) {
    settle(downloadError(QStringLiteral("No place or address to download the map file")));
    return;
  }
  auto info = std::make_shared<MapFileInfo>(url, destination.fileName(), expected.md5, expected.size.value_or(0));
  {
    std::lock_guard lock(mMutex);
    mQueue = queue;
    mInfo = info;
    mExpectedSize = expected.size;
    mKeepAlive = shared_from_this();  // the queue holds its listeners weakly
  }
  queue->addDownloadEventDelegate(shared_from_this());
  const QString key = queue->addDownload(info, destination.absolutePath(), {}, true, !expected.md5.isEmpty());
  std::lock_guard lock(mMutex);
  mOpKey = key;
}

platform::Promise<void> MapDownloadDelegate::download(const QUrl& url, const QString& destination,
                                                      const Expected& expected, Progress progress,
                                                      IsCancelled isCancelled,
                                                      const std::shared_ptr<DownloadManager>& queue) {
  platform::Promise<void> promise;
  auto delegate =
      std::make_shared<MapDownloadDelegate>(promise, destination, std::move(progress), std::move(isCancelled));
  delegate->start(url, expected, queue ? queue : mapDownloadQueue());
  return promise;
}

bool MapDownloadDelegate::isMine(const QString& opKey, const FileInfoPtr& info) {
  std::lock_guard lock(mMutex);
  return (mInfo && info == mInfo) || (!mOpKey.isEmpty() && opKey == mOpKey);
}

void MapDownloadDelegate::downloadProgress(const QString& opKey, const FileInfoPtr& info, quint64 bytesDownloaded) {
  if (!isMine(opKey, info)) return;
  qint64 increment = 0;
  {
    std::lock_guard lock(mMutex);
    if (bytesDownloaded > mReported) increment = qint64(bytesDownloaded - mReported);
    mReported = bytesDownloaded;
  }
  if (increment > 0 && mProgress) mProgress(increment);
  if (mIsCancelled && mIsCancelled()) {
    std::shared_ptr<DownloadManager> queue;
    {
      std::lock_guard lock(mMutex);
      queue = mQueue.lock();
    }
    settle(universalMapError(kUniversalMapCancelled));
    if (queue) queue->cancelDownloads({opKey});
  }
}

void MapDownloadDelegate::downloadEnded(const QString& opKey, const FileInfoPtr& info) {
  if (!isMine(opKey, info)) return;
  std::optional<quint64> expectedSize;
  {
    std::lock_guard lock(mMutex);
    expectedSize = mExpectedSize;
  }
  if (expectedSize && quint64(QFileInfo(mDestination).size()) != *expectedSize && !mPromise.isSettled()) {
    safelyRemoveItemAtPath(mDestination);
    settle(downloadError(QStringLiteral("The map file has not the size it was announced with")));
    return;
  }
  settle(std::nullopt);
}

void MapDownloadDelegate::download(const QString& opKey, const FileInfoPtr& info, const Error& didFailWithError) {
  if (!isMine(opKey, info)) return;
  settle(downloadError(didFailWithError.localizedDescription()));
}

void MapDownloadDelegate::downloadCancelled(const QString& opKey, const FileInfoPtr& info) {
  if (!isMine(opKey, info)) return;
  settle(universalMapError(kUniversalMapCancelled));
}

void MapDownloadDelegate::settle(const std::optional<Error>& error) {
  if (error) {
    mPromise.reject(*error);
  } else {
    mPromise.fulfill();
  }
  std::shared_ptr<DownloadManager> queue;
  std::shared_ptr<MapDownloadDelegate> self;
  {
    std::lock_guard lock(mMutex);
    queue = mQueue.lock();
    self = std::move(mKeepAlive);
  }
  if (queue) queue->removeDownloadEventDelegate(this);
}
