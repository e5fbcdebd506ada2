#pragma once
// The byte queue between a handle's receive thread and its readers.

#include "usb-io/QRVClock.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class TSQueue {
 public:
  explicit TSQueue(QRVClock& clock) : mClock(clock) {}

  void PushArray(const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mMutex);
    mBytes.insert(mBytes.end(), bytes, bytes + count);
    mCond.notify_all();
  }
  // Wakes readers without data, e.g. when the handle closes.
  void Wake() {
    std::lock_guard lock(mMutex);
    mCond.notify_all();
  }
  // Moves up to `maximum` bytes; waits up to `timeoutMs` when empty (ends early when `stop()`).
  template <typename Stop>
  size_t PopArray(uint8_t* buffer, size_t maximum, uint32_t timeoutMs, Stop stop) {
    std::unique_lock lock(mMutex);
    mClock.WaitFor(mCond, lock, timeoutMs, [&] { return !mBytes.empty() || stop(); });
    const size_t count = std::min(mBytes.size(), maximum);
    std::copy_n(mBytes.begin(), count, buffer);
    mBytes.erase(mBytes.begin(), mBytes.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
  }

 private:
  QRVClock& mClock;
  std::mutex mMutex;
  std::condition_variable mCond;
  std::deque<uint8_t> mBytes;
};
