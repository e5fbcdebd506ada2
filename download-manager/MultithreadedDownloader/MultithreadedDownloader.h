#pragma once
// Brings a set of files into one download folder. Files already there and valid (present, with
// the expected MD5 when one is given) are taken as they are; the rest are asked of the
// download manager two at a time: the largest and the smallest file still missing. The first
// file that cannot be fetched fails the set. The delegate hears, on the main thread, when each
// file is in place, how far the set has come and how fast (every second), and when the set is
// complete or has failed.
//
// Each running downloader has a thread of its own for choosing and checking files; one lock of
// the process lets only one file be checked (hashed) at a time.

#include "download-manager/DownloadManager/DownloadManager.h"
#include "download-manager/DownloadManager/Util/SampleBuffer.h"
#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
namespace platform {
class DispatchQueue;
}

class MultithreadedDownloader;

class MultithreadedDownloadDelegate {
 public:
  virtual ~MultithreadedDownloadDelegate() = default;
  // Once per start, so a caller of startDownloaderWithFiles() gets hold of the downloader.
  virtual void downloadStartedWithDownloader(const std::shared_ptr<MultithreadedDownloader>&) {}
  // Kilobytes done, kilobytes in all, kilobytes per second (a mean over the last minute).
  virtual void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) = 0;
  virtual void fileDownloadComplete(const FileInfoPtr& info) = 0;
  // Kilobytes brought in by this run.
  virtual void allDownloadsComplete(quint64 transferredKB) = 0;
  virtual void fileDownloadFailedWithError(const Error& error) = 0;
};

class MultithreadedDownloader : public DownloadManagerDelegate,
                                public std::enable_shared_from_this<MultithreadedDownloader> {
 public:
  // Reads one download manifest into file records; nothing when it cannot be read.
  using ManifestReader = std::function<std::optional<QList<FileInfoPtr>>(const QUrl& manifest, const QUrl& host)>;

  // `manager` null: the shared download manager.
  static std::shared_ptr<MultithreadedDownloader> create(const QList<FileInfoPtr>& files,
                                                         const QString& downloadDirectory,
                                                         const QList<QUrl>& failoverHosts,
                                                         std::shared_ptr<DownloadManager> manager = nullptr);
  ~MultithreadedDownloader() override;

  // On a background thread: reads the manifests, then starts a downloader for their files and
  // the given ones. A manifest that cannot be read fails the whole set (VastelErrorDomain 200)
  // before anything is downloaded; that failure is reported on the background thread.
  static void startDownloaderWithFiles(const QList<FileInfoPtr>& files, const QUrl& host, const QList<QUrl>& manifests,
                                       const QString& downloadDirectory, const QList<QUrl>& failoverHosts,
                                       const std::weak_ptr<MultithreadedDownloadDelegate>& delegate,
                                       const ManifestReader& reader,
                                       std::shared_ptr<DownloadManager> manager = nullptr);

  // Where the measured download rate (kilobytes per second) of a run of more than 500
  // kilobytes goes; the service sets this to its progress metrics at start-up.
  static void setDownloadRateRecorder(std::function<void(double)> recorder);

  // Both may be called on any thread.
  void start();
  void stop();

  void setDelegate(const std::weak_ptr<MultithreadedDownloadDelegate>& delegate);
  std::shared_ptr<MultithreadedDownloadDelegate> delegate() const;
  bool isStopped() const { return mStopped.load(); }
  bool totalFailure() const { return mTotalFailure.load(); }
  // The downloader's own thread while a run goes on, else null.
  QThread* thread() const;
  // The progress period (one second unless a test asks for less).
  void setProgressIntervalMs(int milliseconds) { mProgressIntervalMs = milliseconds; }

  // Download-manager events; only keys this downloader asked for are acted on.
  void downloadProgress(const QString& opKey, const FileInfoPtr& info, quint64 bytesDownloaded) override;
  void downloadEnded(const QString& opKey, const FileInfoPtr& info) override;
  void download(const QString& opKey, const FileInfoPtr& info, const Error& didFailWithError) override;
  void downloadCancelled(const QString& opKey, const FileInfoPtr& info) override;

 private:
  MultithreadedDownloader(const QList<FileInfoPtr>& files, const QString& downloadDirectory,
                          const QList<QUrl>& failoverHosts, std::shared_ptr<DownloadManager> manager);

  void post(std::function<void(MultithreadedDownloader&)> work);
  void startNextDownload();
  FileInfoPtr nextLargeDownload();
  FileInfoPtr nextSmallDownload();
  // Known valid, or found valid now (and reported); either way nothing to fetch.
  bool isInPlace(const FileInfoPtr& info);
  bool validateFile(const FileInfoPtr& info, bool forceRecheck, bool logFailure);
  void recordValidity(const QString& path);
  void startFileDownload(const FileInfoPtr& info);
  void freeSlot(const FileInfoPtr& info);
  void onFileEnded(const FileInfoPtr& info);
  void onFileFailed(const FileInfoPtr& info, quint64 receivedKB, const Error& error);
  void onFileVerified(const FileInfoPtr& info);
  void onDownloadComplete();
  void progressTimerElapsed();
  void startProgressTimer();
  void notifyDelegate(std::function<void(MultithreadedDownloadDelegate&)> call);
  double speedMean() const;

  QList<FileInfoPtr> mFilesToDownload;  // largest first
  const QList<QUrl> mFailoverHosts;
  const QString mDownloadDirectoryPath;
  const std::shared_ptr<DownloadManager> mManager;
  quint64 mTotalKB = 0;

  // Bookkeeping of the run, on the downloader's thread (and under mStateMutex where other
  // threads read it).
  mutable std::mutex mStateMutex;
  QString mActiveSmallDownload;
  QSet<QString> mActiveLargeDownloads;
  QSet<QString> mCompleteDownloads;
  QHash<QString, QDateTime> mFileValidities;
  std::optional<Error> mFailureError;
  SampleBuffer mSpeedBuffer{60};  // the newest speed samples and their mean

  mutable std::mutex mProgressMutex;
  QHash<QString, quint64> mActiveDownloadProgresses;  // operation key -> kilobytes so far

  std::atomic<quint64> mTransferredKB{0};
  std::atomic<quint64> mValidKB{0};
  std::atomic<bool> mStopped{true};
  std::atomic<bool> mTotalFailure{false};
  std::atomic<int> mRunGeneration{0};
  int mProgressIntervalMs = 1000;

  // Main thread only.
  qint64 mLastProgressTimeMs = 0;
  quint64 mLastProgressKB = 0;

  // A running downloader keeps itself alive until its run ends, like a thread its target.
  std::shared_ptr<MultithreadedDownloader> mKeepAlive;
  void endRun();

  std::unique_ptr<platform::DispatchQueue> mQueue;
  std::weak_ptr<MultithreadedDownloadDelegate> mDelegate;
};

// Creates downloaders; operations that receive one can be given another in tests.
class MultithreadedDownloaderFactory {
 public:
  virtual ~MultithreadedDownloaderFactory() = default;
  virtual std::shared_ptr<MultithreadedDownloader> createDownloaderWithFiles(const QList<FileInfoPtr>& files,
                                                                             const QString& downloadDirectory,
                                                                             const QList<QUrl>& failoverHosts) {
    return MultithreadedDownloader::create(files, downloadDirectory, failoverHosts);
  }
};
