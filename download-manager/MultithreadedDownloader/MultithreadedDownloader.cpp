#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"

#include "UtilLib/SafeMethods.h"
#include "download-manager/DownloadManager/DownloadErrors.h"
#include "download-manager/DownloadManager/Util/DestinationPath.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"
#include "platform/VastelErrors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

constexpr quint64 kMinimumKBForRate = 501;

// One file is checked at a time in the whole process.
std::mutex& validationMutex() {
  static std::mutex m;
  return m;
}

std::mutex gRecorderMutex;
std::function<void(double)>& rateRecorder() {
  static std::function<void(double)> recorder;
  return recorder;
}

qint64 nowMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

std::shared_ptr<MultithreadedDownloader> MultithreadedDownloader::create(const QList<FileInfoPtr>& files,
                                                                         const QString& downloadDirectory,
                                                                         const QList<QUrl>& failoverHosts,
                                                                         std::shared_ptr<DownloadManager> manager) {
  return std::shared_ptr<MultithreadedDownloader>(new MultithreadedDownloader(
      files, downloadDirectory, failoverHosts, manager ? std::move(manager) : DownloadManager::sharedInstance()));
}

MultithreadedDownloader::MultithreadedDownloader(const QList<FileInfoPtr>& files, const QString& downloadDirectory,
                                                 const QList<QUrl>& failoverHosts,
                                                 std::shared_ptr<DownloadManager> manager)
    : mFilesToDownload(files),
      mFailoverHosts(failoverHosts),
      mDownloadDirectoryPath(downloadDirectory),
      mManager(std::move(manager)) {
  std::stable_sort(mFilesToDownload.begin(), mFilesToDownload.end(),
                   [](const FileInfoPtr& a, const FileInfoPtr& b) { return a->fileSizeKB() > b->fileSizeKB(); });
  for (const auto& f : mFilesToDownload) mTotalKB += f->fileSizeKB();
}

MultithreadedDownloader::~MultithreadedDownloader() {
  mStopped = true;
  mManager->removeDownloadEventDelegate(this);
  QSet<QString> keys;
  {
    std::lock_guard lock(mProgressMutex);
    for (auto it = mActiveDownloadProgresses.cbegin(); it != mActiveDownloadProgresses.cend(); ++it)
      keys.insert(it.key());
  }
  if (!keys.isEmpty()) mManager->cancelDownloads(keys);
  // The last reference may go on the downloader's own thread, which cannot wait for itself.
  platform::deleteQueue(std::move(mQueue));
}

void MultithreadedDownloader::setDownloadRateRecorder(std::function<void(double)> recorder) {
  std::lock_guard lock(gRecorderMutex);
  rateRecorder() = std::move(recorder);
}

void MultithreadedDownloader::setDelegate(const std::weak_ptr<MultithreadedDownloadDelegate>& delegate) {
  std::lock_guard lock(mStateMutex);
  mDelegate = delegate;
}

std::shared_ptr<MultithreadedDownloadDelegate> MultithreadedDownloader::delegate() const {
  std::lock_guard lock(mStateMutex);
  return mDelegate.lock();
}

QThread* MultithreadedDownloader::thread() const { return (mQueue && !mStopped) ? mQueue->thread() : nullptr; }

void MultithreadedDownloader::notifyDelegate(std::function<void(MultithreadedDownloadDelegate&)> call) {
  std::weak_ptr<MultithreadedDownloadDelegate> target;
  {
    std::lock_guard lock(mStateMutex);
    target = mDelegate;
  }
  platform::dispatchMain([target, call = std::move(call)] {
    if (auto d = target.lock()) call(*d);
  });
}

void MultithreadedDownloader::post(std::function<void(MultithreadedDownloader&)> work) {
  std::weak_ptr<MultithreadedDownloader> weak = weak_from_this();
  mQueue->async([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

void MultithreadedDownloader::start() {
  mManager->addDownloadEventDelegate(shared_from_this());
  {
    std::lock_guard lock(mStateMutex);
    mActiveLargeDownloads.clear();
    mActiveSmallDownload.clear();
    mSpeedBuffer.clear();
  }
  {
    std::lock_guard lock(mProgressMutex);
    mActiveDownloadProgresses.clear();
  }
  mTransferredKB = 0;
  mValidKB = 0;
  mStopped = false;
  {
    std::lock_guard lock(mStateMutex);
    mKeepAlive = shared_from_this();
  }
  ++mRunGeneration;
  ResumeDataCacheManager::cleanUpCache();
  startProgressTimer();
  if (!mQueue) mQueue = std::make_unique<platform::DispatchQueue>(QStringLiteral("MultithreadedDownloader"));
  post([](MultithreadedDownloader& self) { self.startNextDownload(); });
  auto self = shared_from_this();
  notifyDelegate([self](MultithreadedDownloadDelegate& d) { d.downloadStartedWithDownloader(self); });
}

void MultithreadedDownloader::stop() {
  mStopped = true;
  mManager->removeDownloadEventDelegate(this);
  QSet<QString> keys;
  {
    std::lock_guard lock(mProgressMutex);
    for (auto it = mActiveDownloadProgresses.cbegin(); it != mActiveDownloadProgresses.cend(); ++it)
      keys.insert(it.key());
    mActiveDownloadProgresses.clear();
  }
  // An operation another downloader also asked for keeps running for that one.
  if (!keys.isEmpty()) mManager->cancelDownloads(keys);
  {
    std::lock_guard lock(mStateMutex);
    mActiveLargeDownloads.clear();
    mActiveSmallDownload.clear();
    mSpeedBuffer.clear();
  }
  if (mQueue) post([](MultithreadedDownloader& self) { self.startNextDownload(); });
  endRun();
}

void MultithreadedDownloader::endRun() {
  std::shared_ptr<MultithreadedDownloader> keep;
  std::lock_guard lock(mStateMutex);
  keep.swap(mKeepAlive);
  // `keep` goes after the lock: the last reference may end the object here.
}

void MultithreadedDownloader::startProgressTimer() {
  const int generation = mRunGeneration.load();
  const int interval = mProgressIntervalMs;
  std::weak_ptr<MultithreadedDownloader> weak = weak_from_this();
  platform::dispatchMain([weak, generation, interval] {
    // Owned by the application too, so a timer whose run ended after the last tick of the event
    // loop still goes when the application does.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer, [weak, generation, timer] {
      auto self = weak.lock();
      // A timer outlives neither its run nor its downloader.
      if (!self || self->mStopped || self->mRunGeneration != generation) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      self->progressTimerElapsed();
    });
    if (auto self = weak.lock()) {
      self->mLastProgressTimeMs = nowMs();
      self->mLastProgressKB = 0;
    }
    timer->start();
  });
}

void MultithreadedDownloader::progressTimerElapsed() {
  quint64 done = mValidKB;
  {
    std::lock_guard lock(mProgressMutex);
    for (quint64 kb : mActiveDownloadProgresses) done += kb;
  }
  const qint64 now = nowMs();
  double seconds = double(now - mLastProgressTimeMs) / 1000.0;
  if (seconds <= 0) seconds = 1;
  const double sample = done > mLastProgressKB ? double(done - mLastProgressKB) / seconds : 0;
  mLastProgressKB = done;
  mLastProgressTimeMs = now;
  double speed = 0;
  {
    std::lock_guard lock(mStateMutex);
    mSpeedBuffer.addSample(sample);
    speed = mSpeedBuffer.average();
  }
  const quint64 total = mTotalKB;
  notifyDelegate([done, total, speed](MultithreadedDownloadDelegate& d) { d.downloadProgress(done, total, speed); });
}

double MultithreadedDownloader::speedMean() const {
  std::lock_guard lock(mStateMutex);
  return mSpeedBuffer.average();
}

void MultithreadedDownloader::startNextDownload() {
  if (mStopped) {
    DLOG_INFO("Downloader is stopped. Aborting.");
    return;
  }
  bool largeEmpty = false;
  bool smallEmpty = false;
  {
    std::lock_guard lock(mStateMutex);
    largeEmpty = mActiveLargeDownloads.isEmpty();
    smallEmpty = mActiveSmallDownload.isEmpty();
  }
  if (mTotalFailure) {
    if (largeEmpty && smallEmpty) {
      std::optional<Error> failure;
      {
        std::lock_guard lock(mStateMutex);
        failure = mFailureError;
      }
      stop();
      const Error error = failure.value_or(Error());
      notifyDelegate([error](MultithreadedDownloadDelegate& d) { d.fileDownloadFailedWithError(error); });
    }
    return;
  }

  FileInfoPtr next;
  if (largeEmpty) {
    next = nextLargeDownload();
  } else if (smallEmpty) {
    next = nextSmallDownload();
  } else {
    return;
  }
  if (!next) {
    // The slot's own search found nothing: any file still missing goes into the large slot.
    for (const auto& f : mFilesToDownload) {
      const QString rel = f->relativePath();
      {
        std::lock_guard lock(mStateMutex);
        if (mActiveLargeDownloads.contains(rel) || mActiveSmallDownload == rel) continue;
      }
      if (validateFile(f, true, true)) {
        onFileVerified(f);
        continue;
      }
      {
        std::lock_guard lock(mStateMutex);
        mActiveLargeDownloads.insert(rel);
      }
      next = f;
      break;
    }
  }
  if (next) {
    startFileDownload(next);
    post([](MultithreadedDownloader& self) { self.startNextDownload(); });
    return;
  }
  {
    std::lock_guard lock(mStateMutex);
    if (!mActiveLargeDownloads.isEmpty() || !mActiveSmallDownload.isEmpty()) return;
  }
  // Every file is in place.
  mStopped = true;
  mManager->removeDownloadEventDelegate(this);
  onDownloadComplete();
  endRun();
}

FileInfoPtr MultithreadedDownloader::nextLargeDownload() {
  for (const auto& f : mFilesToDownload) {
    const QString rel = f->relativePath();
    {
      std::lock_guard lock(mStateMutex);
      if (mActiveLargeDownloads.contains(rel) || mActiveSmallDownload == rel) continue;
    }
    if (isInPlace(f)) continue;
    std::lock_guard lock(mStateMutex);
    mActiveLargeDownloads.insert(rel);
    return f;
  }
  return nullptr;
}

FileInfoPtr MultithreadedDownloader::nextSmallDownload() {
  for (auto it = mFilesToDownload.crbegin(); it != mFilesToDownload.crend(); ++it) {
    const FileInfoPtr& f = *it;
    const QString rel = f->relativePath();
    {
      std::lock_guard lock(mStateMutex);
      if (mActiveLargeDownloads.contains(rel)) continue;
    }
    if (isInPlace(f)) continue;
    std::lock_guard lock(mStateMutex);
    mActiveSmallDownload = rel;
    return f;
  }
  return nullptr;
}

bool MultithreadedDownloader::isInPlace(const FileInfoPtr& info) {
  if (validateFile(info, false, false)) return true;
  if (!validateFile(info, true, false)) return false;
  onFileVerified(info);
  return true;
}

bool MultithreadedDownloader::validateFile(const FileInfoPtr& info, bool forceRecheck, bool logFailure) {
  const auto path = safeDestinationPath(mDownloadDirectoryPath, info->relativePath());
  if (!path) {
    // Never touch anything outside the folder; the download manager refuses the record too.
    if (logFailure) DLOG_WARN("{} failed validation; its path leaves the download folder.", info->sourceUrl());
    return false;
  }
  if (!forceRecheck) {
    std::lock_guard lock(mStateMutex);
    return mFileValidities.contains(*path);
  }
  std::lock_guard validation(validationMutex());
  const QFileInfo file(*path);
  {
    std::lock_guard lock(mStateMutex);
    const auto cached = mFileValidities.constFind(*path);
    if (cached != mFileValidities.constEnd() && file.isFile() && file.lastModified() == *cached) return true;
    mFileValidities.remove(*path);
  }
  bool valid = false;
  if (!file.exists() || file.isDir()) {
    if (logFailure) DLOG_WARN("{} failed validation; file doesn't exist.", info->sourceUrl());
  } else if (info->md5().isEmpty()) {
    valid = true;
  } else {
    const auto actual = md5ForFileAtPath(*path);
    valid = actual && actual->compare(info->md5(), Qt::CaseInsensitive) == 0;
    if (!valid && logFailure) {
      DLOG_WARN("{} failed validation; MD5 doesn't match.", info->sourceUrl());
      DLOG_WARN("Expected MD5: {}", info->md5());
      DLOG_WARN("Actual MD5: {}", actual.value_or(QString()));
    }
  }
  if (!valid && file.exists()) {
    // Partial downloads live beside the destination, so whatever sits under the final name
    // and is not valid goes.
    Error error;
    if (!safelyRemoveItemAtPath(*path, &error)) DLOG_WARN("Delete file {} failed [{}]", *path, error);
  }
  if (valid) {
    std::lock_guard lock(mStateMutex);
    const QDateTime modified = file.lastModified();
    mFileValidities.insert(*path, modified.isValid() ? modified : QDateTime::currentDateTime());
  }
  return valid;
}

void MultithreadedDownloader::recordValidity(const QString& path) {
  std::lock_guard validation(validationMutex());
  const QDateTime modified = QFileInfo(path).lastModified();
  std::lock_guard lock(mStateMutex);
  mFileValidities.insert(path, modified.isValid() ? modified : QDateTime::currentDateTime());
}

void MultithreadedDownloader::startFileDownload(const FileInfoPtr& info) {
  // Held across the request so no event of the new operation can come before its key is known.
  std::lock_guard lock(mProgressMutex);
  const QString key = mManager->addDownload(info, mDownloadDirectoryPath, mFailoverHosts, true, true);
  mActiveDownloadProgresses.insert(key, 0);
}

void MultithreadedDownloader::freeSlot(const FileInfoPtr& info) {
  std::lock_guard lock(mStateMutex);
  const QString rel = info->relativePath();
  if (mActiveSmallDownload == rel) {
    mActiveSmallDownload.clear();
  } else {
    mActiveLargeDownloads.remove(rel);
  }
}

void MultithreadedDownloader::downloadProgress(const QString& opKey, const FileInfoPtr&, quint64 bytesDownloaded) {
  std::lock_guard lock(mProgressMutex);
  const auto it = mActiveDownloadProgresses.find(opKey);
  if (it != mActiveDownloadProgresses.end()) *it = bytesDownloaded / 1024;
}

void MultithreadedDownloader::downloadEnded(const QString& opKey, const FileInfoPtr& info) {
  {
    std::lock_guard lock(mProgressMutex);
    if (mActiveDownloadProgresses.remove(opKey) == 0) return;
  }
  post([info](MultithreadedDownloader& self) { self.onFileEnded(info); });
}

void MultithreadedDownloader::download(const QString& opKey, const FileInfoPtr& info, const Error& didFailWithError) {
  quint64 received = 0;
  {
    std::lock_guard lock(mProgressMutex);
    const auto it = mActiveDownloadProgresses.constFind(opKey);
    if (it == mActiveDownloadProgresses.constEnd()) return;
    received = *it;
    mActiveDownloadProgresses.erase(it);
  }
  post([info, received, didFailWithError](MultithreadedDownloader& self) {
    self.onFileFailed(info, received, didFailWithError);
  });
}

void MultithreadedDownloader::downloadCancelled(const QString& opKey, const FileInfoPtr& info) {
  // Only this downloader's own stop cancels its interest, and that forgets the key first; a
  // cancellation seen here came from elsewhere, and the file is not in place.
  download(opKey, info,
           DownloadErrors::urlError(kURLErrorCancelled, urlErrorDescription(kURLErrorCancelled), info->sourceUrl()));
}

void MultithreadedDownloader::onFileEnded(const FileInfoPtr& info) {
  mTransferredKB += info->fileSizeKB();
  freeSlot(info);
  if (const auto path = safeDestinationPath(mDownloadDirectoryPath, info->relativePath())) recordValidity(*path);
  onFileVerified(info);
  startNextDownload();
}

void MultithreadedDownloader::onFileFailed(const FileInfoPtr& info, quint64 receivedKB, const Error& error) {
  mTransferredKB += receivedKB;
  freeSlot(info);
  mTotalFailure = true;
  // A transfer that was too slow says so: its reason is the one the user reads.
  const QString text = platform::TransferSpeedLimit::ofError(error)
                           ? error.localizedDescription()
                           : QStringLiteral("Failed to download %1").arg(info->sourceUrl().toString(QUrl::RemoveQuery));
  Error failure(QString::fromLatin1(kVastelErrorDomain), kVastelDownloadFailedError,
                {{QStringLiteral("NSErrorFailingURLKey"), info->sourceUrl()},
                 {QString::fromLatin1(kLocalizedDescriptionKey), text}});
  failure.setUnderlyingError(error);
  {
    std::lock_guard lock(mStateMutex);
    mFailureError = failure;
  }
  DLOG_WARN("Failed to download {}: {}", info->sourceUrl(), error);
  startNextDownload();
}

void MultithreadedDownloader::onFileVerified(const FileInfoPtr& info) {
  {
    std::lock_guard lock(mStateMutex);
    if (mCompleteDownloads.contains(info->relativePath())) return;
    mCompleteDownloads.insert(info->relativePath());
  }
  mValidKB += info->fileSizeKB();
  notifyDelegate([info](MultithreadedDownloadDelegate& d) { d.fileDownloadComplete(info); });
}

void MultithreadedDownloader::onDownloadComplete() {
  const quint64 transferred = mTransferredKB;
  if (transferred >= kMinimumKBForRate) {
    std::function<void(double)> recorder;
    {
      std::lock_guard lock(gRecorderMutex);
      recorder = rateRecorder();
    }
    if (recorder) recorder(speedMean());
  }
  notifyDelegate([transferred](MultithreadedDownloadDelegate& d) { d.allDownloadsComplete(transferred); });
}

void MultithreadedDownloader::startDownloaderWithFiles(const QList<FileInfoPtr>& files, const QUrl& host,
                                                       const QList<QUrl>& manifests, const QString& downloadDirectory,
                                                       const QList<QUrl>& failoverHosts,
                                                       const std::weak_ptr<MultithreadedDownloadDelegate>& delegate,
                                                       const ManifestReader& reader,
                                                       std::shared_ptr<DownloadManager> manager) {
  platform::dispatchGlobal([=] {
    QList<FileInfoPtr> all = files;
    DLOG_INFO("Downloading {} manifest file(s) and {} deliverable(s)", manifests.size(), files.size());
    for (const QUrl& manifest : manifests) {
      const auto entries = reader ? reader(manifest, host) : std::nullopt;
      if (!entries) {
        // Like every other call to the delegate, the failure is delivered on the main thread.
        const Error error = Error::errorWithDomain(
            QString::fromLatin1(kVastelErrorDomain), kVastelDownloadFailedError,
            QStringLiteral("Failed to get download info for manifest: %1").arg(manifest.toString(QUrl::RemoveQuery)));
        platform::dispatchMain([delegate, error] {
          if (auto d = delegate.lock()) d->fileDownloadFailedWithError(error);
        });
        return;
      }
      all += *entries;
    }
    auto downloader = create(all, downloadDirectory, failoverHosts, manager);
    downloader->setDelegate(delegate);
    downloader->start();
  });
}
