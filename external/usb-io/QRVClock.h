#pragma once
// The one clock of the ANT host library. Every deadline and wait in the library goes through it:
// the running system uses the monotonic clock (CLOCK_MONOTONIC), tests inject a manual clock that
// moves only when told, so time-outs are tested without waiting for them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class QRVClock {
 public:
  virtual ~QRVClock() = default;

  // Milliseconds of a monotonic time line (never goes back, unrelated to the time of day).
  virtual uint64_t NowMs() const = 0;

  // Waits on `cond` (whose mutex `lock` holds) until it is signalled or the clock reaches
  // `deadlineMs`. Spurious returns are allowed: callers loop on their condition and the deadline.
  virtual void WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) = 0;

  // Sleeps until the clock has moved on by `ms`.
  virtual void SleepMs(uint32_t ms) = 0;

  // The process-wide monotonic clock.
  static QRVClock& Monotonic();

  // Waits on `cond` until `done()` or the deadline; returns done().
  template <typename Pred>
  bool WaitFor(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint32_t ms, Pred done) {
    const uint64_t deadline = NowMs() + ms;
    while (!done()) {
      if (NowMs() >= deadline) return false;
      WaitUntil(cond, lock, deadline);
    }
    return true;
  }
};

// A clock that stands still until `Advance` moves it. Waits on it wake every millisecond of real
// time to look at the clock, so a test moves time on and the waiting thread sees its deadline.
class QRVManualClock : public QRVClock {
 public:
  explicit QRVManualClock(uint64_t startMs = 1'000'000) : mNow(startMs) {}
  uint64_t NowMs() const override { return mNow.load(); }
  void WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) override;
  void SleepMs(uint32_t ms) override;
  void Advance(uint64_t ms) { mNow.fetch_add(ms); }
  // How often a wait has looked at the clock so far: a test waits for it to grow to know that a
  // waiting thread has seen the time it set.
  uint64_t Looks() const { return mLooks.load(); }

 private:
  std::atomic<uint64_t> mNow;
  std::atomic<uint64_t> mLooks{0};
};
