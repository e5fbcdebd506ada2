#include "GLO/GLO_Time.h"

#include "BIN/BIN_Stream.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Resource.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <unicode/udat.h>
#include <unicode/uloc.h>

namespace glo {

namespace {

int64_t nonNegative(int64_t seconds) { return seconds < 0 ? 0 : seconds; }

struct tm utcFields(int64_t seconds) {
  const time_t t = time_t(seconds);
  struct tm out {};
  gmtime_r(&t, &out);
  return out;
}

struct tm localFields(int64_t seconds) {
  tzset();
  const time_t t = time_t(seconds);
  struct tm out {};
  localtime_r(&t, &out);
  return out;
}

int64_t fromUtc(struct tm fields) { return int64_t(timegm(&fields)); }

int64_t fromLocal(struct tm fields) {
  tzset();
  return int64_t(mktime(&fields));
}

struct tm makeFields(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = 0;
  return t;
}

int64_t roundHalfAway(double value) { return int64_t(value < 0 ? value - 0.5 : value + 0.5); }

std::wstring pad2(int64_t value) {
  std::wstring text = std::to_wstring(value);
  return text.size() < 2 ? L"0" + text : text;
}

// Replaces one calendar field of the UTC or local fields and builds the time again.
enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond };
Time_t withField(int64_t seconds, Field field, int value, bool local) {
  struct tm t = local ? localFields(seconds) : utcFields(seconds);
  switch (field) {
    case kYear: t.tm_year = value - 1900; break;
    case kMonth: t.tm_mon = value - 1; break;
    case kDay: t.tm_mday = value; break;
    case kHour: t.tm_hour = value; break;
    case kMinute: t.tm_min = value; break;
    case kSecond: t.tm_sec = value; break;
  }
  return Time_t(local ? fromLocal(t) : fromUtc(t));
}

std::wstring formatIcu(int64_t seconds, int dateFlag, int timeFlag, const std::u16string& zone) {
  const UDateFormatStyle date = dateFlag == 0 ? UDAT_NONE : dateFlag == 1 ? UDAT_SHORT : UDAT_LONG;
  const UDateFormatStyle time = timeFlag == 0 ? UDAT_NONE : timeFlag == 1 ? UDAT_SHORT : UDAT_MEDIUM;
  if (date == UDAT_NONE && time == UDAT_NONE) return {};
  UErrorCode err = U_ZERO_ERROR;
  UDateFormat* format = udat_open(time, date, uloc_getDefault(), reinterpret_cast<const UChar*>(zone.c_str()),
                                  int32_t(zone.size()), nullptr, -1, &err);
  if (U_FAILURE(err)) return {};
  UChar buffer[256];
  const int32_t n = udat_format(format, UDate(double(seconds) * 1000.0), buffer, 256, nullptr, &err);
  udat_close(format);
  if (U_FAILURE(err)) return {};
  return WStringWithString(PlatformString(reinterpret_cast<const char16_t*>(buffer), size_t(std::min(n, 256))));
}

}  // namespace

// ---- TimeSpan_t

TimeSpan_t::Units_t TimeSpan_t::Units() const {
  Units_t u;
  const double s = mSeconds;
  u.days = int64_t(s / 86400.0);
  double r = s - double(u.days) * mcHoursPerDay * mcMinutesPerHour * mcSecondsPerMinute;
  u.hours = int16_t(r / 3600.0);
  r -= double(u.hours) * mcMinutesPerHour * mcSecondsPerMinute;
  u.minutes = int16_t(r / 60.0);
  u.seconds = r - double(u.minutes) * 60.0;
  return u;
}

void TimeSpan_t::RoundUnits(Units_t& u, int behavior, bool carryDays) {
  if (behavior == eRoundSeconds) {
    u.seconds = double(roundHalfAway(u.seconds));
    if (u.seconds >= 60) {
      u.minutes = int16_t(u.minutes + 1);
      u.seconds = 0;
    }
  } else if (behavior == eRoundMinutes) {
    u.minutes = int16_t(roundHalfAway(double(u.minutes) + u.seconds / 60.0));
    u.seconds = 0;
  } else if (u.seconds >= 60) {
    u.minutes = int16_t(u.minutes + 1);
    u.seconds = 0;
  }
  if (u.minutes >= 60) {
    u.hours = int16_t(u.hours + 1);
    u.minutes = 0;
  }
  if (carryDays && u.hours >= 24) {
    u.days += 1;
    u.hours = 0;
  }
}

std::wstring TimeSpan_t::clockText(int dayFlag, int secFlag, int hourFlag, const std::wstring& day,
                                   const std::wstring& days) const {
  Units_t u = Units();
  RoundUnits(u,
             secFlag == eWholeSeconds ? eRoundSeconds
             : secFlag == eNoSeconds  ? eRoundMinutes
                                      : eNoRounding,
             dayFlag == eShowDays);
  int64_t hours = u.hours;
  int64_t dayCount = u.days;
  std::wstring text;
  if (dayFlag == eFoldDaysIntoHours) {
    hours = dayCount * 24 + hours;
    dayCount = 0;
  } else if (dayFlag == eShowDays && dayCount > 0) {
    text += std::to_wstring(dayCount) + L" " + (dayCount == 1 ? day : days) + L" ";
  }
  const bool showHours = hourFlag == eAlwaysHours || hours + dayCount != 0;
  if (showHours) text += std::to_wstring(hours) + L":" + pad2(u.minutes);
  else text += std::to_wstring(u.minutes);
  if (secFlag == eWholeSeconds || secFlag == eHundredths) text += L":" + pad2(int64_t(u.seconds));
  if (secFlag == eHundredths) {
    const int64_t hundredths = roundHalfAway((u.seconds - std::trunc(u.seconds)) * 100.0);
    if (hundredths != 0) text += L"." + pad2(hundredths);
  }
  return text;
}

std::wstring TimeSpan_t::Str(int dayFlag, int secFlag, int hourFlag) const {
  return clockText(dayFlag, secFlag, hourFlag, win::ResourceString(L"glo", L"IDS_GLO_1", __FILE__, __LINE__),
                   win::ResourceString(L"glo", L"IDS_GLO_2", __FILE__, __LINE__));
}

std::string TimeSpan_t::NStr(int dayFlag, int secFlag, int hourFlag) const {
  return glo::string(clockText(dayFlag, secFlag, hourFlag, L"day", L"days"), win::Utf8Encoding());
}

namespace {
std::wstring phrase(double span, bool set, bool rounding) {
  const double whole = std::trunc(span);
  const uint32_t s = whole <= 0 ? 0 : whole >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(whole);
  uint32_t hours = s / 3600, minutes = s % 3600 / 60, seconds = s % 60;
  if (rounding) {
    if (seconds >= 30) {
      ++minutes;
      seconds = 0;
    }
  } else if (seconds != 0) {
    ++minutes;
  }
  if (minutes == 60) {
    ++hours;
    minutes = 0;
  }
  if (hours != 0)
    return win::ResourceString(L"glo", set ? L"IDS_GLO_3" : L"IDS_GLO_6", std::to_wstring(hours),
                               std::to_wstring(minutes), __FILE__, __LINE__);
  if (minutes != 0)
    return win::ResourceString(L"glo", set ? L"IDS_GLO_4" : L"IDS_GLO_7", std::to_wstring(minutes), __FILE__, __LINE__);
  return win::ResourceString(L"glo", set ? L"IDS_GLO_5" : L"IDS_GLO_8", std::to_wstring(seconds), __FILE__, __LINE__);
}
}  // namespace

std::wstring TimeSpan_t::Duration(bool set) const { return phrase(mSeconds, set, false); }
std::wstring TimeSpan_t::DurationWithRounding(bool set) const { return phrase(mSeconds, set, true); }

// ---- Time_t

Time_t::Time_t() : mSeconds(nonNegative(int64_t(::time(nullptr)))) {}
Time_t::Time_t(int64_t seconds) : mSeconds(nonNegative(seconds)) {}
Time_t::Time_t(uint16_t year, uint16_t month, uint16_t day)
    : mSeconds(nonNegative(fromUtc(makeFields(year, month, day, 12, 0, 0)))) {}
Time_t::Time_t(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second)
    : mSeconds(nonNegative(fromUtc(makeFields(year, month, day, hour, minute, second)))) {}
Time_t::Time_t(const struct tm& utc) : mSeconds(nonNegative(fromUtc(utc))) {}

Time_t Time_t::MakeLocalTime(uint16_t year, uint16_t month, uint16_t day) {
  return Time_t(fromLocal(makeFields(year, month, day, 12, 0, 0)));
}
Time_t Time_t::MakeLocalTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                             uint16_t second) {
  return Time_t(fromLocal(makeFields(year, month, day, hour, minute, second)));
}
Time_t Time_t::MakeLocalTime(const struct tm& local) { return Time_t(fromLocal(local)); }

Time_t& Time_t::operator+=(const TimeSpan_t& span) {
  const double rounded = std::round(span.Seconds());  // halves away from zero
  if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) throw OutOfRange_t(__FILE__, __LINE__);
  const int64_t result = mSeconds + int64_t(rounded);
  if (result < 0) throw OutOfRange_t(__FILE__, __LINE__);
  mSeconds = result;
  return *this;
}

Time_t& Time_t::operator-=(const TimeSpan_t& span) { return *this += TimeSpan_t(-span.Seconds()); }

TimeSpan_t operator-(const Time_t& a, const Time_t& b) { return TimeSpan_t(double(a.Seconds() - b.Seconds())); }

bool Time_t::DaysEqualLocal(const Time_t& other) const {
  const struct tm a = Local(), b = other.Local();
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

struct tm Time_t::Utc() const {
  return utcFields(mSeconds);
}
struct tm Time_t::Local() const {
  return localFields(mSeconds);
}
uint16_t Time_t::YearUtc() const { return uint16_t(Utc().tm_year + 1900); }
uint16_t Time_t::MonthUtc() const { return uint16_t(Utc().tm_mon + 1); }
uint16_t Time_t::DayUtc() const { return uint16_t(Utc().tm_mday); }
uint16_t Time_t::HourUtc() const { return uint16_t(Utc().tm_hour); }
uint16_t Time_t::MinuteUtc() const { return uint16_t(Utc().tm_min); }
uint16_t Time_t::SecondUtc() const { return uint16_t(Utc().tm_sec); }
uint16_t Time_t::YearLocal() const { return uint16_t(Local().tm_year + 1900); }
uint16_t Time_t::MonthLocal() const { return uint16_t(Local().tm_mon + 1); }
uint16_t Time_t::DayLocal() const { return uint16_t(Local().tm_mday); }
uint16_t Time_t::HourLocal() const { return uint16_t(Local().tm_hour); }
uint16_t Time_t::MinuteLocal() const { return uint16_t(Local().tm_min); }
uint16_t Time_t::SecondLocal() const { return uint16_t(Local().tm_sec); }
Time_t Time_t::YearUtc(int v) const { return withField(mSeconds, kYear, v, false); }
Time_t Time_t::MonthUtc(int v) const { return withField(mSeconds, kMonth, v, false); }
Time_t Time_t::DayUtc(int v) const { return withField(mSeconds, kDay, v, false); }
Time_t Time_t::HourUtc(int v) const { return withField(mSeconds, kHour, v, false); }
Time_t Time_t::MinuteUtc(int v) const { return withField(mSeconds, kMinute, v, false); }
Time_t Time_t::SecondUtc(int v) const { return withField(mSeconds, kSecond, v, false); }
Time_t Time_t::YearLocal(int v) const { return withField(mSeconds, kYear, v, true); }
Time_t Time_t::MonthLocal(int v) const { return withField(mSeconds, kMonth, v, true); }
Time_t Time_t::DayLocal(int v) const { return withField(mSeconds, kDay, v, true); }
Time_t Time_t::HourLocal(int v) const { return withField(mSeconds, kHour, v, true); }
Time_t Time_t::MinuteLocal(int v) const { return withField(mSeconds, kMinute, v, true); }
Time_t Time_t::SecondLocal(int v) const { return withField(mSeconds, kSecond, v, true); }

Time_t Time_t::GetMidnightUtc() const {
  struct tm t = Utc();
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  return Time_t(fromUtc(t));
}

Time_t Time_t::GetMidnightLocal() const {
  struct tm t = Local();
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  return Time_t(fromLocal(t));
}

std::wstring Time_t::StrUtc() const {
  const struct tm t = Utc();
  wchar_t text[64];
  std::swprintf(text, 64, L"%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

std::string Time_t::ToUtcStringWithFormat(const char* format) const {
  const struct tm t = Utc();
  char buffer[80];
  const size_t n = std::strftime(buffer, sizeof(buffer), format, &t);
  return std::string(buffer, n);
}

std::wstring Time_t::ToString(const struct tm& fields, int dateFlag, int timeFlag) {
  return formatIcu(fromUtc(fields), dateFlag, timeFlag, u"UTC");
}

std::wstring Time_t::ToStringLocal(int dateFlag, int timeFlag) const { return ToString(Local(), dateFlag, timeFlag); }
std::wstring Time_t::ToStringUtc(int dateFlag, int timeFlag) const { return ToString(Utc(), dateFlag, timeFlag); }

std::wstring Time_t::ToStringOffset(int dateFlag, int timeFlag, const TimeSpan_t& offset) const {
  const int64_t seconds = int64_t(offset.Seconds());
  const int64_t magnitude = seconds < 0 ? -seconds : seconds;
  char zone[32];
  std::snprintf(zone, sizeof(zone), "GMT%c%02lld:%02lld", seconds < 0 ? '-' : '+', (long long)(magnitude / 3600),
                (long long)(magnitude % 3600 / 60));
  const std::string z = zone;
  return formatIcu(mSeconds, dateFlag, timeFlag, std::u16string(z.begin(), z.end()));
}

// ---- device time

const Time_t& GpsEpoch() {
  static const Time_t epoch(1989, 12, 31, 0, 0, 0);
  return epoch;
}

GpsTime_t::GpsTime_t(const Time_t& time) {
  if (time.less_than(GpsEpoch())) throw OutOfRange_t(__FILE__, __LINE__);
  const int64_t d = time.Seconds() - GpsEpoch().Seconds();
  if (d > 4294967295LL) throw OutOfRange_t(__FILE__, __LINE__);
  mValue = uint32_t(d);
}

GpsTime_t::operator Optional_t<Time_t>() const {
  if (mValue == 0 || mValue == 0x7FFFFFFFu || mValue == 0xFFFFFFFFu) return {};
  if (mValue > uint32_t(INT32_MAX)) return {};  // the span does not fit the signed count
  Time_t time = GpsEpoch();
  time += TimeSpan_t(double(mValue));
  return Optional_t<Time_t>(time);
}

void GpsTime_t::Read(bin::istream& stream) { stream >> mValue; }
void GpsTime_t::Write(bin::ostream& stream) const { stream << mValue; }

}  // namespace glo
