#pragma once
// System shims of the ANT host library: threads that end cooperatively, the response queue through
// which each layer reports outcomes, the periodic timer, byte conversions and bounded strings.

#include "usb-io/QRVClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A worker thread that is told to stop and then joined; it is never killed. `Stop` raises the
// flag, runs the owner's wake-up (signal a condition, cancel a transfer) and joins. When the thread
// has not ended after `boundMs` it is reported once and still joined: every wait inside the library
// is bounded, so the join ends.
class QRVWorker {
 public:
  QRVWorker() = default;
  ~QRVWorker() { Stop({}, 0); }
  QRVWorker(const QRVWorker&) = delete;
  QRVWorker& operator=(const QRVWorker&) = delete;

  // Starts `body` on a new thread; false when one runs already or the thread cannot start.
  bool Start(std::function<void()> body);
  void Stop(const std::function<void()>& wake, uint32_t boundMs);
  bool Running() const;
  bool StopRequested() const { return mStop.load(); }
  bool IsCurrentThread() const { return mThread.get_id() == std::this_thread::get_id(); }
  // Clears the stop flag of a worker that has been stopped, before it is started again.
  void ClearStop() { mStop.store(false); }
  // The worker threads of the library running now, in the whole process.
  static int RunningCount();

 private:
  std::thread mThread;
  std::atomic<bool> mStop{false};
  mutable std::mutex mMutex;
  std::condition_variable mEnded;
  bool mRunning = false;
};

// First-in first-out queue of 32-bit response values with its own lock and condition.
class QRVResponseQueue {
 public:
  explicit QRVResponseQueue(QRVClock& clock) : mClock(clock) {}
  void Post(uint32_t response);
  // The oldest response; waits up to `ms` when none is queued; 0 when none came or when stopped.
  uint32_t Wait(uint32_t ms);
  // Empties the queue and wakes its waiters; `stopped` makes every wait return 0 at once.
  void Clear(bool stopped);
  void SetStopped(bool stopped);

 private:
  QRVClock& mClock;
  std::mutex mMutex;
  std::condition_variable mCond;
  std::deque<uint32_t> mQueue;
  bool mStopped = false;
};

// A timer thread that calls `callback` every `intervalMs` (or once); late ticks catch up.
class QRVTimer {
 public:
  QRVTimer(std::function<void()> callback, uint32_t intervalMs, bool recurring, QRVClock& clock);
  ~QRVTimer();
  bool NoError() const;

 private:
  void Run(uint64_t deadline);
  std::function<void()> mCallback;
  uint32_t mInterval;
  bool mRecurring;
  QRVClock& mClock;
  std::mutex mMutex;
  std::condition_variable mStopCond;
  bool mStop = false;
  std::atomic<bool> mEnded{false};
  std::thread mThread;
};

// Byte conversions, most significant byte first in the argument order.
uint16_t Convert_Bytes_To_USHORT(uint8_t high, uint8_t low);
uint32_t Convert_Bytes_To_ULONG(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0);
void Convert_USHORT_To_Bytes(uint16_t value, uint8_t* high, uint8_t* low);
void Convert_ULONG_To_Bytes(uint32_t value, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0);

// Bounded strings: always terminated, never written past `size`.
int SNPRINTF(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VSNPRINTF(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
// Copies or appends only when the whole result and its terminator fit; false (nothing written) otherwise.
bool STRNCPY(char* destination, const char* source, size_t size);
bool STRNCAT(char* destination, const char* source, size_t size);
