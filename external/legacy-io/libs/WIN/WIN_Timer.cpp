#include "WIN/WIN_Timer.h"

#include <chrono>
#include <cmath>

namespace win {

AbsoluteTime_t AbsoluteTimeNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() - gcAbsoluteTimeEpochOffset;
}

Timer_t::Timer_t() : mStart(AbsoluteTimeNow()), mStop(mStart) { Start(); }

void Timer_t::Start() {
  mStart = AbsoluteTimeNow();
  mRunning = true;
}

void Timer_t::Stop() {
  mRunning = false;
  mStop = AbsoluteTimeNow();
}

void Timer_t::Continue() {
  if (mRunning) return;
  // The elapsed time goes on from its exact value (whole milliseconds would lose up to one).
  const double elapsed = mStop - mStart;
  mStart = AbsoluteTimeNow() - elapsed;
  mRunning = true;
}

uint64_t Timer_t::ElapsedTime() const {
  // A microsecond's grace absorbs the rounding of the absolute times.
  const double span = ((mRunning ? AbsoluteTimeNow() : mStop) - mStart) * 1000.0 + 1e-3;
  return span <= 0 ? 0 : uint64_t(span);
}

AbsoluteTime_t TmToSystemTime(const struct tm& fields) {
  struct tm t {};
  t.tm_year = fields.tm_year;
  t.tm_mon = fields.tm_mon;
  t.tm_mday = fields.tm_mday;
  t.tm_hour = fields.tm_hour;
  t.tm_min = fields.tm_min;
  t.tm_sec = fields.tm_sec;
  t.tm_isdst = -1;
  tzset();
  return double(mktime(&t)) - gcAbsoluteTimeEpochOffset;
}

struct tm SystemTimeToTm(AbsoluteTime_t time, const struct tm& base) {
  tzset();
  const time_t seconds = time_t(std::floor(time + gcAbsoluteTimeEpochOffset));
  struct tm local {};
  localtime_r(&seconds, &local);
  struct tm out = base;
  out.tm_year = local.tm_year;
  out.tm_mon = local.tm_mon;
  out.tm_mday = local.tm_mday;
  out.tm_hour = local.tm_hour;
  out.tm_min = local.tm_min;
  out.tm_sec = local.tm_sec;
  out.tm_wday = 0;
  return out;
}

uint16_t YearFromSystemTime(AbsoluteTime_t time) { return uint16_t(SystemTimeToTm(time).tm_year + 1900); }
uint16_t MonthFromSystemTime(AbsoluteTime_t time) { return uint16_t(SystemTimeToTm(time).tm_mon + 1); }
uint16_t DayFromSystemTime(AbsoluteTime_t time) { return uint16_t(SystemTimeToTm(time).tm_mday); }

}  // namespace win
