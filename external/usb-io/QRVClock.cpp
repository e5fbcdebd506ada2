#include "usb-io/QRVClock.h"

#include <chrono>
#include <thread>

namespace {

class MonotonicClock final : public QRVClock {
 public:
  uint64_t NowMs() const override {
    // steady_clock is CLOCK_MONOTONIC on Linux.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  void WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) override {
    cond.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs)));
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

QRVClock& QRVClock::Monotonic() {
  static MonotonicClock clock;
  return clock;
}

void QRVManualClock::WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) {
  ++mLooks;
  if (NowMs() >= deadlineMs) return;
  cond.wait_for(lock, std::chrono::milliseconds(1));
}

void QRVManualClock::SleepMs(uint32_t ms) {
  const uint64_t until = NowMs() + ms;
  while (++mLooks, NowMs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
