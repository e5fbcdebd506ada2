#pragma once
// One fraction done and one time left for a job that downloads files, builds files on the
// computer and transfers them to the device. Each stage's duration is estimated from its size
// and the measured rates (ProgressMetrics), each stage is weighed by its share of the estimated
// total, and each is updated from the reports of the downloader, the build timer and the device
// transfer. The delegate (the operation) is told after every change, on the reporting thread.
//
// Times are seconds, sizes KB unless named otherwise, speeds KB per second, fractions 0 to 1.

#include "download-manager/DownloadManager/Util/SampleBuffer.h"
#include "service/pellamService/operations/MutablePhaseProgress.h"
#include "service/pellamService/operations/ProgressMetrics.h"

#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>

class FileMover;
class ProcessorProgressCalculator;
class QTimer;

class ProgressCalculatorDelegate {
 public:
  virtual ~ProgressCalculatorDelegate() = default;
  virtual void progressChanged(ProcessorProgressCalculator& calculator) = 0;
};

class ProcessorProgressCalculator : public std::enable_shared_from_this<ProcessorProgressCalculator> {
 public:
  // The speed a transfer report gives when the speed is unknown (the largest float).
  static constexpr double kUnknownSpeed = 3.4028234663852886e38;

  // Sizes with the unit's measured transfer rate for the storage location.
  static std::shared_ptr<ProcessorProgressCalculator> createWithUnitID(
      quint32 unitID, quint64 downloadSizeKB, quint64 buildSizeKB, quint64 transferSizeKB,
      ProgressCalculatorDelegate* delegate, qint32 storageLocation = qint32(kStorageLocationInternal),
      const ProgressMetrics* metrics = nullptr);
  // Sizes with a given transfer rate; reports once.
  static std::shared_ptr<ProcessorProgressCalculator> createWithSizes(quint64 downloadSizeKB, quint64 buildSizeKB,
                                                                      quint64 transferSizeKB, double transferRateKBSec,
                                                                      ProgressCalculatorDelegate* delegate,
                                                                      const ProgressMetrics* metrics = nullptr);
  // For jobs without sizes: the stages that run share the whole equally; every time unknown;
  // download reports give no speed. No report at creation.
  static std::shared_ptr<ProcessorProgressCalculator> createWithStages(quint32 unitID, bool willDownload,
                                                                       bool willBuild, bool willTransfer,
                                                                       ProgressCalculatorDelegate* delegate);
  ~ProcessorProgressCalculator();
  ProcessorProgressCalculator(const ProcessorProgressCalculator&) = delete;
  ProcessorProgressCalculator& operator=(const ProcessorProgressCalculator&) = delete;

  // Download stage.
  void onDownloadStarted();
  void onDownloadProgress(quint64 bytesSinceLastReport);
  void onDownloadProgress(quint64 doneKB, quint64 totalKB, double speedKBSec);
  void onDownloadEnded();
  // Build stage: a one-second timer on the main thread runs while the build does.
  void onBuildStarted();
  void buildProgressTimerElapsed();
  void onBuildEnded();
  // Transfer stage.
  void onTransferProgress(quint64 bytesSent, quint64 bytesTotal, double speedKBSec);
  void onTransferProgress(const FileMover& mover);
  void onTransferEnded();

  double percentComplete() const;
  // -1 while the transfer or build time is unknown.
  double timeRemaining() const;
  double initialTotalTimeEstimate() const;
  double downloadPercentComplete() const;
  double downloadTimeRemaining() const;
  double downloadSpeed() const;
  quint64 downloadKBComplete() const;
  double buildPercentComplete() const;
  double buildTimeRemaining() const;
  double installPercentComplete() const;
  double installTimeRemaining() const;
  double installSpeed() const;
  quint64 installKBComplete() const;
  double downloadWeight() const;
  double buildWeight() const;
  double transferWeight() const;
  double weight() const;
  bool isBuildTimerRunning() const;

  // Tells the delegate.
  void notifyProcessor();

 private:
  explicit ProcessorProgressCalculator(ProgressCalculatorDelegate* delegate);
  void initWithSizes(quint64 downloadSizeKB, quint64 buildSizeKB, quint64 transferSizeKB, double transferRateKBSec,
                     const ProgressMetrics& metrics);
  void stopBuildTimerLocked();

  ProgressCalculatorDelegate* const mDelegate;
  mutable std::mutex mMutex;
  double mInitialDownloadTimeEstimate = 0, mInitialBuildTimeEstimate = 0, mInitialTransferTimeEstimate = 0;
  double mWeight = 100.0;
  double mRemainingDownloadTime = -1, mRemainingBuildTime = -1, mRemainingTransferTime = -1;
  double mDownloadPercentComplete = 0, mBuildPercentComplete = 0, mTransferPercentComplete = 0;
  double mDownloadWeight = 0, mBuildWeight = 0, mTransferWeight = 0;
  double mDownloadSpeed = 0, mInstallSpeed = 0;
  quint64 mInstallKBComplete = 0, mDownloadKBComplete = 0;
  double mLastDownloadProgressTime = 0;
  std::optional<SampleBuffer> mSpeedBuffer;
  // The build timer lives on the main thread; a generation number tells a stale start or tick.
  QPointer<QTimer> mBuildProgressTimer;
  quint64 mBuildGeneration = 0;
  bool mBuildRunning = false;
  double mLastBuildProgressTime = 0;
};
