#include "client/Util/SimpleProgressAggregator.h"

#include "platform/Log.h"

#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

double shareOf(const DeviceOpProgress& progress) { return progress.isComplete() ? 1.0 : progress.percentComplete(); }

// The bound takes over from a value that is not a number, and from a smaller one.
double atLeast(double value, double bound) { return std::isnan(value) || value < bound ? bound : value; }

}  // namespace

SimpleProgressAggregator::SimpleProgressAggregator(const QList<OperationToken>& tokens, double initialPercent,
                                                   QObject* parent)
    : QObject(parent), mInitialPercent(initialPercent) {
  for (const auto& token : tokens) mProgress.insert(token, std::nullopt);
  mMaxPercent = double(mProgress.size()) - initialPercent;
}

std::unique_ptr<SimpleProgressAggregator> SimpleProgressAggregator::aggregatorWithTokens(
    const QList<OperationToken>& tokens, const QList<DeviceOpProgress>& initialProgress) {
  double initial = 0.0;
  for (const auto& progress : initialProgress) initial += progress.percentComplete();
  auto aggregator = std::make_unique<SimpleProgressAggregator>(tokens, initial);
  for (const auto& progress : initialProgress) aggregator->updateProgress(progress);
  return aggregator;
}

std::unique_ptr<SimpleProgressAggregator> SimpleProgressAggregator::aggregatorWithInitialProgress(
    const QList<DeviceOpProgress>& initialProgress) {
  QList<OperationToken> tokens;
  for (const auto& progress : initialProgress) tokens << progress.token();
  return aggregatorWithTokens(tokens, initialProgress);
}

bool SimpleProgressAggregator::updateProgress(const DeviceOpProgress& progress) {
  double sum = 0.0, time = 0.0;
  bool allComplete = true;
  {
    QMutexLocker locker(&mLock);
    auto it = mProgress.find(progress.token());
    if (it == mProgress.end()) return false;
    *it = progress;
    for (const auto& entry : std::as_const(mProgress)) {
      if (!entry) {
        allComplete = false;
        time = -1.0;
        continue;
      }
      sum += shareOf(*entry);
      allComplete = allComplete && entry->isComplete();
      if (time >= 0.0) time += entry->timeRemaining();
    }
  }
  double percent = (sum - mInitialPercent) / mMaxPercent * 100.0;
  percent = atLeast(percent, mMinPercent);
  percent = atLeast(percent, mLastPercentComplete);
  percent = std::min(percent, 100.0);

  setPercentComplete(percent);
  mLastPercentComplete = mPercentComplete;
  setIsComplete(allComplete);
  setTimeRemaining(time >= 0.0 ? time : 0.0);
  DLOG_INFO("Percent Complete: {:f}", mPercentComplete);
  return true;
}

void SimpleProgressAggregator::addProgress(const DeviceOpProgress& progress) {
  {
    QMutexLocker locker(&mLock);
    if (mProgress.contains(progress.token())) {
      DLOG_INFO("Did_not add existing progress to aggregator: {}", progress.description());
      return;
    }
    mProgress.insert(progress.token(), progress);
  }
  mMinPercent = std::max(mMinPercent, mPercentComplete);
  updateProgress(progress);
  mMaxPercent += 1.0;
}

bool SimpleProgressAggregator::anyInPhase(qint32 phase) const {
  QMutexLocker locker(&mLock);
  for (const auto& entry : mProgress)
    if (entry && entry->phase() == phase) return true;
  return false;
}

bool SimpleProgressAggregator::allInPhase(qint32 phase) const {
  QMutexLocker locker(&mLock);
  for (const auto& entry : mProgress)
    if (entry && entry->phase() != phase) return false;
  return true;
}

bool SimpleProgressAggregator::noneInPhase(qint32 phase) const { return !anyInPhase(phase); }

std::optional<DeviceOpProgress> SimpleProgressAggregator::firstFailure() const {
  QMutexLocker locker(&mLock);
  for (const auto& entry : mProgress)
    if (entry && entry->phase() == kPhaseFailed) return entry;
  return std::nullopt;
}

QHash<OperationToken, std::optional<DeviceOpProgress>> SimpleProgressAggregator::progresses() const {
  QMutexLocker locker(&mLock);
  return mProgress;
}

bool SimpleProgressAggregator::follows(const OperationToken& token) const {
  QMutexLocker locker(&mLock);
  return mProgress.contains(token);
}

void SimpleProgressAggregator::setPercentComplete(double value) {
  if (value == mPercentComplete) return;
  const bool wasIndeterminate = isIndeterminate();
  mPercentComplete = value;
  emit percentCompleteChanged(value);
  if (wasIndeterminate != isIndeterminate()) emit isIndeterminateChanged(isIndeterminate());
}

void SimpleProgressAggregator::setTimeRemaining(double value) {
  if (value == mTimeRemaining) return;
  mTimeRemaining = value;
  emit timeRemainingChanged(value);
}

void SimpleProgressAggregator::setIsComplete(bool value) {
  if (value == mIsComplete) return;
  mIsComplete = value;
  emit isCompleteChanged(value);
}

bool SimpleProgressAggregator::isIndeterminate() const {
  return mIsIndeterminateOverride ? *mIsIndeterminateOverride : !(mPercentComplete > 0.0);
}

void SimpleProgressAggregator::setIsIndeterminate(bool value) {
  const bool was = isIndeterminate();
  mIsIndeterminateOverride = value;
  if (was != value) emit isIndeterminateChanged(value);
}
