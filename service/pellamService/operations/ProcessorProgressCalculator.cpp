#include "service/pellamService/operations/ProcessorProgressCalculator.h"

#include "core/util/FileMover.h"
#include "platform/Dispatch.h"
#include "service/pellamService/operations/OperationEnvironment.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

constexpr int kBuildTimerIntervalMs = 1000;
constexpr int kSpeedSamples = 10;

}  // namespace

ProcessorProgressCalculator::ProcessorProgressCalculator(ProgressCalculatorDelegate* delegate) : mDelegate(delegate) {}

ProcessorProgressCalculator::~ProcessorProgressCalculator() {
  std::lock_guard lock(mMutex);
  stopBuildTimerLocked();
}

std::shared_ptr<ProcessorProgressCalculator> ProcessorProgressCalculator::createWithUnitID(
    quint32 unitID, quint64 downloadSizeKB, quint64 buildSizeKB, quint64 transferSizeKB,
    ProgressCalculatorDelegate* delegate, qint32 storageLocation, const ProgressMetrics* metrics) {
  const ProgressMetrics& m = metrics ? *metrics : ProgressMetrics::sharedMetrics();
  return createWithSizes(downloadSizeKB, buildSizeKB, transferSizeKB, m.installRateKBForDevice(unitID, storageLocation),
                         delegate, &m);
}

std::shared_ptr<ProcessorProgressCalculator> ProcessorProgressCalculator::createWithSizes(
    quint64 downloadSizeKB, quint64 buildSizeKB, quint64 transferSizeKB, double transferRateKBSec,
    ProgressCalculatorDelegate* delegate, const ProgressMetrics* metrics) {
  std::shared_ptr<ProcessorProgressCalculator> calculator(new ProcessorProgressCalculator(delegate));
  calculator->initWithSizes(downloadSizeKB, buildSizeKB, transferSizeKB, transferRateKBSec,
                            metrics ? *metrics : ProgressMetrics::sharedMetrics());
  calculator->notifyProcessor();
  return calculator;
}

std::shared_ptr<ProcessorProgressCalculator> ProcessorProgressCalculator::createWithStages(
    quint32 /*unitID*/, bool willDownload, bool willBuild, bool willTransfer, ProgressCalculatorDelegate* delegate) {
  std::shared_ptr<ProcessorProgressCalculator> calculator(new ProcessorProgressCalculator(delegate));
  const int running = int(willDownload) + int(willBuild) + int(willTransfer);
  const double share = running > 0 ? 1.0 / running : 0.0;
  calculator->mDownloadWeight = willDownload ? share : 0.0;
  calculator->mBuildWeight = willBuild ? share : 0.0;
  calculator->mTransferWeight = willTransfer ? share : 0.0;
  calculator->mWeight = 100.0;
  return calculator;
}

void ProcessorProgressCalculator::initWithSizes(quint64 downloadSizeKB, quint64 buildSizeKB, quint64 transferSizeKB,
                                                double transferRateKBSec, const ProgressMetrics& metrics) {
  const double downloadRate = metrics.downloadRateKB();
  const double buildRate = metrics.buildRateKB();
  mInitialDownloadTimeEstimate = double(downloadSizeKB) / downloadRate;
  mInitialBuildTimeEstimate = double(buildSizeKB) / buildRate;
  // A rate of 0 would make the estimate infinite; the transfer is then of unknown length.
  mInitialTransferTimeEstimate = transferRateKBSec > 0 ? double(transferSizeKB) / transferRateKBSec : 0.0;
  mDownloadSpeed = downloadRate;
  mInstallSpeed = transferRateKBSec;
  const double total = mInitialDownloadTimeEstimate + mInitialBuildTimeEstimate + mInitialTransferTimeEstimate;
  if (total != 0.0) {
    mDownloadWeight = mInitialDownloadTimeEstimate / total;
    mBuildWeight = mInitialBuildTimeEstimate / total;
    mTransferWeight = mInitialTransferTimeEstimate / total;
    mRemainingDownloadTime = mInitialDownloadTimeEstimate;
    mRemainingBuildTime = mInitialBuildTimeEstimate;
    mRemainingTransferTime = mInitialTransferTimeEstimate;
    mWeight = total;
  } else {
    mDownloadWeight = mBuildWeight = mTransferWeight = 1.0 / 3.0;
    mRemainingDownloadTime = mRemainingBuildTime = mRemainingTransferTime = -1;
    mWeight = 100.0;
  }
  mSpeedBuffer.emplace(kSpeedSamples);
}

// ---- Download ----

void ProcessorProgressCalculator::onDownloadStarted() {
  std::lock_guard lock(mMutex);
  mDownloadPercentComplete = 0;
  mRemainingDownloadTime = std::numeric_limits<double>::quiet_NaN();
  mLastDownloadProgressTime = OperationEnvironment::now();
}

void ProcessorProgressCalculator::onDownloadProgress(quint64 bytesSinceLastReport) {
  {
    std::lock_guard lock(mMutex);
    const double now = OperationEnvironment::now();
    const double elapsed = now - mLastDownloadProgressTime;
    if (elapsed > 0 && mSpeedBuffer) {
      const double sample = double(bytesSinceLastReport) / elapsed;
      if (sample > 0) {
        mSpeedBuffer->addSample(sample);
        mDownloadSpeed = mSpeedBuffer->average() / 1024.0;
      }
    }
    mLastDownloadProgressTime = now;
    mDownloadKBComplete = bytesSinceLastReport / 1024;
  }
  notifyProcessor();
}

void ProcessorProgressCalculator::onDownloadProgress(quint64 doneKB, quint64 totalKB, double speedKBSec) {
  {
    std::lock_guard lock(mMutex);
    if (doneKB > totalKB) {
      mDownloadPercentComplete = 1.0;
    } else if (totalKB > 0) {
      mDownloadPercentComplete = double(doneKB) / double(totalKB);
      if (speedKBSec > 0) {
        mRemainingDownloadTime = double(totalKB - doneKB) / speedKBSec;
        mDownloadSpeed = speedKBSec;
      }
    }
    mDownloadKBComplete = doneKB;
  }
  notifyProcessor();
}

void ProcessorProgressCalculator::onDownloadEnded() {
  {
    std::lock_guard lock(mMutex);
    mDownloadPercentComplete = 1.0;
    mRemainingDownloadTime = 0;
  }
  notifyProcessor();
}

// ---- Build ----

void ProcessorProgressCalculator::onBuildStarted() {
  quint64 generation = 0;
  {
    std::lock_guard lock(mMutex);
    stopBuildTimerLocked();
    mBuildRunning = true;
    generation = ++mBuildGeneration;
    mLastBuildProgressTime = OperationEnvironment::now();
  }
  std::weak_ptr<ProcessorProgressCalculator> weak = weak_from_this();
  platform::dispatchMain([weak, generation] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->mMutex);
    if (!self->mBuildRunning || self->mBuildGeneration != generation) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kBuildTimerIntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [weak, generation] {
      auto calculator = weak.lock();
      if (!calculator) return;
      {
        std::lock_guard tickLock(calculator->mMutex);
        if (!calculator->mBuildRunning || calculator->mBuildGeneration != generation) return;
      }
      calculator->buildProgressTimerElapsed();
    });
    timer->start();
    self->mBuildProgressTimer = timer;
  });
}

void ProcessorProgressCalculator::buildProgressTimerElapsed() {
  {
    std::lock_guard lock(mMutex);
    const double now = OperationEnvironment::now();
    const double elapsed = now - mLastBuildProgressTime;
    mLastBuildProgressTime = now;
    // Far from the end the estimate counts down; near it, it shrinks by 1 % a tick so that it
    // approaches 0 without reaching it while the build runs.
    if (mRemainingBuildTime > 100) {
      mRemainingBuildTime -= elapsed;
    } else if (mRemainingBuildTime > 0) {
      mRemainingBuildTime *= 0.99;
    }
    if (mInitialBuildTimeEstimate > 0 && mRemainingBuildTime >= 0) {
      mBuildPercentComplete = 1.0 - mRemainingBuildTime / mInitialBuildTimeEstimate;
    }
  }
  notifyProcessor();
}

void ProcessorProgressCalculator::onBuildEnded() {
  {
    std::lock_guard lock(mMutex);
    stopBuildTimerLocked();
    mBuildPercentComplete = 1.0;
    mRemainingBuildTime = 0;
  }
  notifyProcessor();
}

void ProcessorProgressCalculator::stopBuildTimerLocked() {
  mBuildRunning = false;
  ++mBuildGeneration;
  if (mBuildProgressTimer) {
    // deleteLater may be called from any thread; the timer goes on the main thread.
    mBuildProgressTimer->deleteLater();
    mBuildProgressTimer.clear();
  }
}

bool ProcessorProgressCalculator::isBuildTimerRunning() const {
  std::lock_guard lock(mMutex);
  return mBuildRunning && !mBuildProgressTimer.isNull();
}

// ---- Transfer ----

void ProcessorProgressCalculator::onTransferProgress(quint64 bytesSent, quint64 bytesTotal, double speedKBSec) {
  {
    std::lock_guard lock(mMutex);
    if (bytesTotal > 0) mTransferPercentComplete = double(bytesSent) / double(bytesTotal);
    if (speedKBSec == kUnknownSpeed) {
      mRemainingTransferTime = -1;
    } else if (speedKBSec > 0) {
      mRemainingTransferTime = double(bytesTotal > bytesSent ? bytesTotal - bytesSent : 0) / (1024.0 * speedKBSec);
      mInstallSpeed = speedKBSec;
    }
    mInstallKBComplete = bytesSent / 1024;
  }
  notifyProcessor();
}

void ProcessorProgressCalculator::onTransferProgress(const FileMover& mover) {
  onTransferProgress(mover.totalBytesTransferred(), mover.totalBytesToMove(), double(mover.averageSpeedBps()) / 1024.0);
}

void ProcessorProgressCalculator::onTransferEnded() {
  {
    std::lock_guard lock(mMutex);
    mTransferPercentComplete = 1.0;
    mRemainingTransferTime = 0;
  }
  notifyProcessor();
}

// ---- Queries ----

double ProcessorProgressCalculator::percentComplete() const {
  std::lock_guard lock(mMutex);
  return mDownloadPercentComplete * mDownloadWeight + mBuildPercentComplete * mBuildWeight +
         mTransferPercentComplete * mTransferWeight;
}

double ProcessorProgressCalculator::timeRemaining() const {
  std::lock_guard lock(mMutex);
  if (mRemainingTransferTime == -1 || mRemainingBuildTime == -1) return -1;
  return mRemainingDownloadTime + mRemainingBuildTime + mRemainingTransferTime;
}

double ProcessorProgressCalculator::initialTotalTimeEstimate() const {
  std::lock_guard lock(mMutex);
  return mInitialDownloadTimeEstimate + mInitialBuildTimeEstimate + mInitialTransferTimeEstimate;
}

#define CALCULATOR_GETTER(type, name, member)      \
  type ProcessorProgressCalculator::name() const { \
    std::lock_guard lock(mMutex);                  \
    return member;                                 \
  }
CALCULATOR_GETTER(double, downloadPercentComplete, mDownloadPercentComplete)
CALCULATOR_GETTER(double, downloadTimeRemaining, mRemainingDownloadTime)
CALCULATOR_GETTER(double, downloadSpeed, mDownloadSpeed)
CALCULATOR_GETTER(quint64, downloadKBComplete, mDownloadKBComplete)
CALCULATOR_GETTER(double, buildPercentComplete, mBuildPercentComplete)
CALCULATOR_GETTER(double, buildTimeRemaining, mRemainingBuildTime)
CALCULATOR_GETTER(double, installPercentComplete, mTransferPercentComplete)
CALCULATOR_GETTER(double, installTimeRemaining, mRemainingTransferTime)
CALCULATOR_GETTER(double, installSpeed, mInstallSpeed)
CALCULATOR_GETTER(quint64, installKBComplete, mInstallKBComplete)
CALCULATOR_GETTER(double, downloadWeight, mDownloadWeight)
CALCULATOR_GETTER(double, buildWeight, mBuildWeight)
CALCULATOR_GETTER(double, transferWeight, mTransferWeight)
CALCULATOR_GETTER(double, weight, mWeight)
#undef CALCULATOR_GETTER

void ProcessorProgressCalculator::notifyProcessor() {
  if (mDelegate) mDelegate->progressChanged(*this);
}
