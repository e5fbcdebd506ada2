#pragma once
// Points in time (whole seconds since 1970 UTC, never negative), spans of time (fractional
// seconds) and the devices' time stamps (seconds since 1989-12-31 00:00:00 UTC).

#include "GLO/GLO_Base.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace bin {
class istream;
class ostream;
}  // namespace bin

namespace glo {

class TimeSpan_t {
 public:
  static constexpr double mcHoursPerDay = 24.0;
  static constexpr double mcMinutesPerHour = 60.0;
  static constexpr double mcSecondsPerMinute = 60.0;

  struct Units_t {
    int64_t days = 0;
    int16_t hours = 0;
    int16_t minutes = 0;
    double seconds = 0;
  };
  enum RoundingBehavior_t { eRoundSeconds = 0, eRoundMinutes = 1, eNoRounding = 2 };
  enum DayFlag_t { eShowDays = 0, eFoldDaysIntoHours = 1, eHideDays = 2 };
  enum SecFlag_t { eWholeSeconds = 0, eNoSeconds = 1, eHundredths = 2 };
  enum HourFlag_t { eAlwaysHours = 0, eHoursWhenNeeded = 1 };

  TimeSpan_t(double seconds = 0) : mSeconds(seconds) {}  // NOLINT: a span is a number of seconds
  double Seconds() const { return mSeconds; }

  Units_t Units() const;
  static void RoundUnits(Units_t& units, int behavior, bool carryDays);
  // Clock-style text ("1:02:05", "1 day 1:01:01").
  std::wstring Str(int dayFlag, int secFlag, int hourFlag) const;
  std::string NStr(int dayFlag, int secFlag, int hourFlag) const;
  // Phrase-style texts from the "glo" resource strings.
  std::wstring Duration(bool set) const;
  std::wstring DurationWithRounding(bool set) const;

 private:
  std::wstring clockText(int dayFlag, int secFlag, int hourFlag, const std::wstring& day,
                         const std::wstring& days) const;
  double mSeconds;
};

class Time_t {
 public:
  enum DateFormatFlag_t { eNoDate = 0, eShortDate = 1, eLongDate = 2 };
  enum TimeFormatFlag_t { eNoTime = 0, eShortTime = 1, eMediumTime = 2 };

  Time_t();  // now
  explicit Time_t(int64_t seconds);
  Time_t(uint16_t year, uint16_t month, uint16_t day);  // noon UTC
  Time_t(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second);
  explicit Time_t(const struct tm& utc);
  static Time_t MakeLocalTime(uint16_t year, uint16_t month, uint16_t day);
  static Time_t MakeLocalTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                              uint16_t second);
  static Time_t MakeLocalTime(const struct tm& local);

  int64_t Seconds() const { return mSeconds; }

  // Adds the span rounded to whole seconds; raises glo::OutOfRange_t before 1970.
  Time_t& operator+=(const TimeSpan_t& span);
  Time_t& operator-=(const TimeSpan_t& span);
  bool less_than(const Time_t& other) const { return mSeconds < other.mSeconds; }
  bool operator<(const Time_t& other) const { return mSeconds < other.mSeconds; }
  bool operator==(const Time_t& other) const { return mSeconds == other.mSeconds; }
  bool DaysEqualLocal(const Time_t& other) const;

  struct tm Utc() const;
  struct tm Local() const;
  uint16_t YearUtc() const;
  uint16_t MonthUtc() const;
  uint16_t DayUtc() const;
  uint16_t HourUtc() const;
  uint16_t MinuteUtc() const;
  uint16_t SecondUtc() const;
  uint16_t YearLocal() const;
  uint16_t MonthLocal() const;
  uint16_t DayLocal() const;
  uint16_t HourLocal() const;
  uint16_t MinuteLocal() const;
  uint16_t SecondLocal() const;
  Time_t YearUtc(int value) const;
  Time_t MonthUtc(int value) const;
  Time_t DayUtc(int value) const;
  Time_t HourUtc(int value) const;
  Time_t MinuteUtc(int value) const;
  Time_t SecondUtc(int value) const;
  Time_t YearLocal(int value) const;
  Time_t MonthLocal(int value) const;
  Time_t DayLocal(int value) const;
  Time_t HourLocal(int value) const;
  Time_t MinuteLocal(int value) const;
  Time_t SecondLocal(int value) const;
  Time_t GetMidnightUtc() const;
  Time_t GetMidnightLocal() const;

  // "2010-06-01T08:30:05Z"
  std::wstring StrUtc() const;
  // strftime of the UTC fields; empty when the text needs 80 bytes or more.
  std::string ToUtcStringWithFormat(const char* format) const;
  // The fields in the user's locale, with ICU's date and time styles.
  static std::wstring ToString(const struct tm& fields, int dateFlag, int timeFlag);
  std::wstring ToStringLocal(int dateFlag, int timeFlag) const;
  std::wstring ToStringUtc(int dateFlag, int timeFlag) const;
  std::wstring ToStringOffset(int dateFlag, int timeFlag, const TimeSpan_t& offsetEastOfUtc) const;

 private:
  int64_t mSeconds = 0;
};

TimeSpan_t operator-(const Time_t& a, const Time_t& b);

// The device epoch, 1989-12-31 00:00:00 UTC.
const Time_t& GpsEpoch();

class GpsTime_t {
 public:
  explicit GpsTime_t(uint32_t value = 0) : mValue(value) {}
  // Raises glo::OutOfRange_t before the epoch or beyond 32 bits of seconds.
  explicit GpsTime_t(const Time_t& time);
  uint32_t Value() const { return mValue; }
  // Nothing for 0, 0x7FFFFFFF, 0xFFFFFFFF and values beyond a signed 32-bit span.
  operator Optional_t<Time_t>() const;  // NOLINT: the documented conversion
  void Read(bin::istream& stream);
  void Write(bin::ostream& stream) const;

 private:
  uint32_t mValue;
};

}  // namespace glo
