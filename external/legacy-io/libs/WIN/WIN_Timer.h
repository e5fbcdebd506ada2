#pragma once
// Durations, the platform's absolute time, the stopwatch and system-time conversions.

#include <cstdint>
#include <ctime>
#include <memory>

namespace win {

// Milliseconds; gcDurationInfinite waits without a limit.
using Duration_t = uint64_t;
inline constexpr Duration_t gcDurationInfinite = 0xFFFFFFFFull;

// Seconds since 2001-01-01 00:00:00 UTC.
using AbsoluteTime_t = double;
inline constexpr double gcAbsoluteTimeEpochOffset = 978307200.0;
AbsoluteTime_t AbsoluteTimeNow();

// A stopwatch of wall-clock milliseconds; a new timer runs.
class Timer_t {
 public:
  Timer_t();
  void Start();
  void Stop();
  // A stopped timer runs on from the time it had.
  void Continue();
  bool IsRunning() const { return mRunning; }
  uint64_t ElapsedTime() const;

 private:
  AbsoluteTime_t mStart;
  AbsoluteTime_t mStop;
  bool mRunning = false;
};

// Calendar fields of the computer's time zone and system time.
AbsoluteTime_t TmToSystemTime(const struct tm& fields);
struct tm SystemTimeToTm(AbsoluteTime_t time, const struct tm& base = {});
uint16_t YearFromSystemTime(AbsoluteTime_t time);
uint16_t MonthFromSystemTime(AbsoluteTime_t time);
uint16_t DayFromSystemTime(AbsoluteTime_t time);

// ---- Callback timers.

class TimerEventIntf_t {
 public:
  virtual ~TimerEventIntf_t() = default;
  virtual void HandleTimeout() = 0;
};

// A timer that calls its handler once or repeatedly. It fires on the main thread through the
// program's poster when one is installed (SetMainThreadHooks), else on the timers' own thread.
// A new timer is stopped; its interval is 100 ms. Destroying it cancels every pending fire and
// waits for a handler call in progress on another thread.
class CallbackTimer_t {
 public:
  CallbackTimer_t();
  virtual ~CallbackTimer_t();
  CallbackTimer_t(const CallbackTimer_t&) = delete;
  CallbackTimer_t& operator=(const CallbackTimer_t&) = delete;

  // The handler is not owned; null switches the calls off.
  virtual void SetHandler(TimerEventIntf_t* handler);
  // Fires once after the delay; a running timer stops first. The interval is not changed.
  virtual void OneShot(Duration_t milliseconds);
  // Fires every interval from now on; a running timer stops first.
  virtual void Start(Duration_t milliseconds);
  virtual void Stop();
  // A running timer with another interval restarts with this one; otherwise nothing.
  virtual void Duration(Duration_t milliseconds);
  bool IsRunning() const;
  Duration_t Interval() const;
  // Called when the native timer fires: the handler's HandleTimeout while the timer runs.
  void TimerElapsed();

  struct State_t;  // shared with the fires scheduled for this timer

 private:
  std::shared_ptr<State_t> mState;
};

}  // namespace win
