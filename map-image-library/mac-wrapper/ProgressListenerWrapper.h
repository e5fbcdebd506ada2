#pragma once
// Progress of an image build: the caller's delegate, the wrapper that keeps the range and the
// current value, and the library listener that forwards to the wrapper.

#include "map-image-library/IMG_ProgressListener.h"

#include <cstdint>
#include <functional>
#include <memory>

class ImageBuilderProgressDelegate {
 public:
  virtual ~ImageBuilderProgressDelegate() = default;
  // Called once per data block written, on the building thread; it must return quickly.
  virtual void updateProgress(std::int32_t current, std::int32_t total, double speed) = 0;
};

class ProgressListenerWrapper {
 public:
  // Seconds on a steady clock; tests hand in their own.
  using Clock = std::function<double()>;

  // The delegate is not owned and may be none; the start time is taken now.
  explicit ProgressListenerWrapper(ImageBuilderProgressDelegate* delegate, Clock clock = {});

  void setProgressRange(std::int32_t min, std::int32_t max);
  void setProgress(std::int32_t value);
  void incrementProgress(std::int32_t delta);
  // Clamps the value into the range, stores it and tells the delegate.
  void setCurrentProgress(std::int64_t value);

  std::int32_t min() const { return mMin; }
  std::int32_t max() const { return mMax; }
  std::int32_t currentProgress() const { return mCurrentProgress; }
  ImageBuilderProgressDelegate* delegate() const { return mDelegate; }
  double startTime() const { return mStartTime; }
  // Units of 1024 counted per second since the start; 0 until 1024 units are counted.
  double speed() const;

 private:
  std::int32_t mMin = 0;
  std::int32_t mMax = 0;
  std::int32_t mCurrentProgress = 0;
  ImageBuilderProgressDelegate* mDelegate = nullptr;
  Clock mClock;
  double mStartTime = 0;
};

// The library's listener: forwards every call to its wrapper while the wrapper lives.
class ProgressListener : public IMG_ProgressListener {
 public:
  explicit ProgressListener(std::weak_ptr<ProgressListenerWrapper> wrapper) : mWrapper(std::move(wrapper)) {}

  void setProgressRange(std::int32_t minimum, std::int32_t maximum) override;
  void setProgress(std::int32_t value) override;
  void incrementProgress(std::int32_t delta) override;

 private:
  std::weak_ptr<ProgressListenerWrapper> mWrapper;
};
