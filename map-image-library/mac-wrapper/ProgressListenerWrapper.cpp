#include "map-image-library/mac-wrapper/ProgressListenerWrapper.h"

#include <algorithm>
#include <chrono>

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressListenerWrapper::ProgressListenerWrapper(ImageBuilderProgressDelegate* delegate, Clock clock)
    : mDelegate(delegate), mClock(clock ? std::move(clock) : Clock(steadySeconds)), mStartTime(mClock()) {}

void ProgressListenerWrapper::setProgressRange(std::int32_t min, std::int32_t max) {
  mMin = min;
  mMax = max;
}

void ProgressListenerWrapper::setProgress(std::int32_t value) { setCurrentProgress(value); }

void ProgressListenerWrapper::incrementProgress(std::int32_t delta) {
  setCurrentProgress(std::int64_t(mCurrentProgress) + delta);
}

void ProgressListenerWrapper::setCurrentProgress(std::int64_t value) {
  if (value < mMin) mCurrentProgress = mMin;
  else if (value > mMax) mCurrentProgress = mMax;
  else mCurrentProgress = std::int32_t(value);
  if (mDelegate) mDelegate->updateProgress(mCurrentProgress, mMax, speed());
}

double ProgressListenerWrapper::speed() const {
  const std::int32_t units = mCurrentProgress / 1024;
  if (units == 0) return 0;
  const double elapsed = mClock() - mStartTime;
  return elapsed > 0 ? double(units) / elapsed : 0;
}

void ProgressListener::setProgressRange(std::int32_t minimum, std::int32_t maximum) {
  if (auto wrapper = mWrapper.lock()) wrapper->setProgressRange(minimum, maximum);
}

void ProgressListener::setProgress(std::int32_t value) {
  if (auto wrapper = mWrapper.lock()) wrapper->setProgress(value);
}

void ProgressListener::incrementProgress(std::int32_t delta) {
  if (auto wrapper = mWrapper.lock()) wrapper->incrementProgress(delta);
}
