#pragma once
// Durations, the platform's absolute time, the stopwatch and system-time conversions.

#include <cstdint>
#include <ctime>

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

}  // namespace win
