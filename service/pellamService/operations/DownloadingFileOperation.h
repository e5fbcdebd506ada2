#pragma once
// A device file operation that first downloads its files (DeviceFileOperation.h): it runs one
// parallel downloader into a folder of its own, each file checked against its MD5, while barrier
// 1 (download pending) is set; download progress goes to the operation's progress calculator, a
// file that cannot be fetched fails the operation, and a cancel stops the downloader. Once every
// file is in place the barrier goes and `downloadsEnded` runs.
//
// Threads: the downloader calls back on its own thread.

#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

class DownloadingFileOperation : public DeviceFileOperation, public MultithreadedDownloadDelegate {
 public:
  using DeviceFileOperation::DeviceFileOperation;
  ~DownloadingFileOperation() override;

  // MultithreadedDownloadDelegate
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64 transferredKB) override;
  void fileDownloadFailedWithError(const Error& error) override;

 protected:
  // Changes to phase 4 and starts the downloader of the services' factory for the files into
  // `folder`.
  void startDownloads(const QList<FileInfoPtr>& files, const QString& folder);
  // Stops the downloader when one runs (the cancel hook calls it).
  void stopDownloads();
  void onCancel() override { stopDownloads(); }
  // After the last download, once barrier 1 is gone.
  virtual void downloadsEnded() {}
  // Waits until barrier 1 is clear; false when the operation completed meanwhile.
  bool waitForDownloads();

 private:
  std::mutex mDownloaderMutex;
  std::shared_ptr<MultithreadedDownloader> mDownloader;
};
