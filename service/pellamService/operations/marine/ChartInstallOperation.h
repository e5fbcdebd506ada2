#pragma once
// Puts purchased marine charts onto a removable volume: plans the install (ChartProjector),
// downloads the chart content into the charts cache with the parallel downloader, builds a map
// image for every chart image that comes as a set of files (three passes at most), copies the
// parts that come as one ready file, and gives every written file its final name only once the
// whole install has succeeded. Everything reaches the volume first as "<final name>.tmp".
//
// Progress and the outcome go to the delegate (the marine service), under the operation's lock
// so they never overlap: phases 1, 4 (barrier 1 while downloading), 6, then 8 with a response or
// 9 with the error. cancel() reports 10; the operation then builds and copies nothing more and
// sends no completion. An image description's files must lie inside its "IMG/<part number>"
// folder of the cache. Image builds move the writing stage of the progress, each image its
// share; copies of ready files do not, and the end completes it. With a usage-telemetry client, the end (8, 9 or 10)
// goes out as one "MarineChartInstall" event, and an error event beside it when the end came with an error.
//
// The volume is the one at the install path when the operation was made: every file on it is
// reached from its root (DeviceLib/DeviceIO/VolumeFiles.h), so a link planted there is never
// followed off it, and once it has left its path nothing more is written there. An image built on
// the computer and the ready files are copied onto it whole (a temporary name, flushed, renamed
// within the volume): the cache and the volume are two file systems, across which no rename goes.
// An image built on the volume itself is written into its folder held open from the root.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/services/marine/MarineMessages.h"
#include "core/util/FileMover.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "map-image-library/mac-wrapper/ProgressListenerWrapper.h"
#include "service/pellamService/devices/OperationNeighbours.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/operations/marine/ChartProjection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class ImageManifest;

class ChartInstallDelegate {
 public:
  virtual ~ChartInstallDelegate() = default;
  virtual void installChartsComplete(const OperationToken& token, const std::optional<ChartInstallResponse>& response,
                                     const QString& customerGuid, const std::optional<Error>& error) = 0;
  virtual void installChartProgress(const DeviceOpProgress& progress, const QString& customerGuid) = 0;
};

class ChartInstallOperation : public MultithreadedDownloadDelegate,
                              public FileMoveDelegate,
                              public ProgressCalculatorDelegate,
                              public ImageBuilderProgressDelegate,
                              public std::enable_shared_from_this<ChartInstallOperation> {
 public:
  using ImageBuild = std::function<bool(const ImageManifest& manifest, const QString& destination,
                                        ImageBuilderProgressDelegate*, Error*)>;
  struct Services {
    std::shared_ptr<const ChartProjector> projector;  // the file system's answers when null
    ImageBuild build;                                 // ImageBuilder::buildManifest when unset
    QString cachePath;                                // NonVol::chartsCachePath() when empty
    std::shared_ptr<DownloadManager> downloads;       // the shared download manager when null
    // Free bytes where the local image would be built; the file system's figure when unset.
    std::function<quint64(const QString& path)> freeSpace;
    std::shared_ptr<UsageTelemetryClient> telemetry;  // may be absent
  };

  static std::shared_ptr<ChartInstallOperation> create(const ChartInstallRequest& request,
                                                       std::weak_ptr<ChartInstallDelegate> delegate,
                                                       Services services = {});
  ~ChartInstallOperation() override;

  // "ChartInstallOperation-<customer GUID>", operation type bit 31.
  static OperationToken tokenFor(const ChartInstallRequest& request);
  const OperationToken& token() const { return mToken; }
  DeviceOpProgress progress() const;

  // Plans and downloads on the shared pool; returns at once.
  void start();
  void cancel();
  bool isCancelled() const { return mCancelled.load(); }

  // MultithreadedDownloadDelegate
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64 transferredKB) override;
  void fileDownloadFailedWithError(const Error& error) override;
  // FileMoveDelegate
  void fileMoveProgress(double) override {}
  void fileMoveComplete() override;
  void fileMoveFailedWithError(const Error& error) override;
  // ProgressCalculatorDelegate
  void progressChanged(ProcessorProgressCalculator& calculator) override;
  // ImageBuilderProgressDelegate
  void updateProgress(std::int32_t current, std::int32_t total, double speed) override;

 private:
  ChartInstallOperation(const ChartInstallRequest& request, std::weak_ptr<ChartInstallDelegate> delegate,
                        Services services);
  void plan();
  void installChart();
  bool buildChart(const ChartImage& image, Error* error);
  bool finalise(Error* error);
  void complete();
  void fail(const std::optional<Error>& error);
  void changePhase(qint32 phase, const std::optional<Error>& error = std::nullopt);
  void report();
  static QString workPath(const QString& finalPath);
  // The path relative to the volume's root of a path below it (EXDEV for another).
  std::optional<QString> onVolume(const QString& path, Error* error) const;
  // The volume's root while it is still the one at the install path (else the error of a device
  // that was disconnected).
  std::optional<VolumeRoot> volumeRoot(Error* error) const;
  // The computer's file copied onto the volume at `target` (below it), whole or not at all.
  bool copyOntoVolume(const QString& source, const QString& target, Error* error);

  const ChartInstallRequest mRequest;
  const OperationToken mToken;
  const QString mOperationId;  // names the operation in its telemetry
  const std::weak_ptr<ChartInstallDelegate> mDelegate;
  Services mServices;
  const DetectedVolume mVolume;

  mutable std::recursive_mutex mLock;  // the delegate's lock: progress and completion in turn
  MutableDeviceOpProgress mProgress;
  qint32 mLastOpState = kTelemetryStateRunning;  // the last state sent to the telemetry
  std::optional<ChartProjection> mProjection;
  std::shared_ptr<MultithreadedDownloader> mDownloader;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;
  // The image being built and the number of images to build, on the building thread.
  int mBuildIndex = 0;
  int mBuildCount = 0;
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mEnded{false};
};
