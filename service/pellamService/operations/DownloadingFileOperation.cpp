#include "service/pellamService/operations/DownloadingFileOperation.h"

DownloadingFileOperation::~DownloadingFileOperation() {
  if (mDownloader) mDownloader->stop();
}

void DownloadingFileOperation::startDownloads(const QList<FileInfoPtr>& files, const QString& folder) {
  changePhase(kPhaseDownloading);
  const auto factory =
      services().downloaders ? services().downloaders : std::make_shared<MultithreadedDownloaderFactory>();
  auto downloader = factory->createDownloaderWithFiles(files, folder, {});
  {
    std::lock_guard lock(mDownloaderMutex);
    mDownloader = downloader;
  }
  downloader->setDelegate(std::shared_ptr<MultithreadedDownloadDelegate>(selfAs<DownloadingFileOperation>(), this));
  downloader->start();
  // A cancel on another thread may have come before the downloader was kept.
  if (isComplete()) downloader->stop();
}

void DownloadingFileOperation::stopDownloads() {
  std::shared_ptr<MultithreadedDownloader> downloader;
  {
    std::lock_guard lock(mDownloaderMutex);
    downloader = std::move(mDownloader);
  }
  if (downloader) downloader->stop();
}

bool DownloadingFileOperation::waitForDownloads() {
  bool complete = false;
  waitForBarriers(kBarrierDownloadPending, &complete);
  return !complete;
}

void DownloadingFileOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  if (const auto calculator = progressCalculator()) {
    calculator->onDownloadProgress(doneKB, totalKB, speed);
    updateProgress(*calculator);
  }
}

void DownloadingFileOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mDownloaderMutex);
    mDownloader.reset();
  }
  if (const auto calculator = progressCalculator()) {
    calculator->onDownloadEnded();
    updateProgress(*calculator);
  }
  removeBarrier(kBarrierDownloadPending);
  downloadsEnded();
}

void DownloadingFileOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mDownloaderMutex);
    mDownloader.reset();
  }
  operationFailed(error);
}
