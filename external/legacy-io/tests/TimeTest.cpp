// Times since 1970, device times since 1989-12-31, spans and their texts; the stopwatch and the
// system-time conversions.

#include "BIN/BIN_Stream.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_Time.h"
#include "WIN/WIN_Resource.h"
#include "WIN/WIN_Timer.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

class LegacyTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Phrases that show which key and which numbers were used.
    win::SetResourceStringSource([](const std::wstring& table, const std::wstring& key) -> std::optional<std::wstring> {
      static const std::map<std::wstring, std::wstring> glo{
          {L"IDS_GLO_1", L"day"},     {L"IDS_GLO_2", L"days"},    {L"IDS_GLO_3", L"3:%1$@h%2$@m"},
          {L"IDS_GLO_4", L"4:%1$@m"}, {L"IDS_GLO_5", L"5:%1$@s"}, {L"IDS_GLO_6", L"6:%1$@h%2$@m"},
          {L"IDS_GLO_7", L"7:%1$@m"}, {L"IDS_GLO_8", L"8:%1$@s"}};
      if (table != L"GLO") return std::nullopt;
      const auto it = glo.find(key);
      return it == glo.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    });
  }
  void TearDown() override { win::SetResourceStringSource(nullptr); }
};

TEST_F(LegacyTimeTest, BuildingTimes) {
  EXPECT_EQ(glo::Time_t(int64_t(-5)).Seconds(), 0);
  EXPECT_EQ(glo::Time_t(2009, 2, 30).StrUtc(), L"2009-03-02T12:00:00Z");
  EXPECT_EQ(glo::Time_t(int64_t(0)).StrUtc(), L"1970-01-01T00:00:00Z");
  EXPECT_EQ(glo::Time_t(2010, 6, 1, 8, 30, 5).StrUtc(), L"2010-06-01T08:30:05Z");
  EXPECT_EQ(glo::Time_t(2009, 5, 10, 7, 0, 0).MonthUtc(13).StrUtc(), L"2010-01-10T07:00:00Z");
  EXPECT_EQ(glo::Time_t(2009, 5, 10, 7, 8, 9).GetMidnightUtc().StrUtc(), L"2009-05-10T00:00:00Z");
  EXPECT_EQ(glo::Time_t::MakeLocalTime(2009, 5, 10).StrUtc(), L"2009-05-10T12:00:00Z");
  EXPECT_EQ(glo::Time_t(2011, 1, 2, 3, 4, 5).ToUtcStringWithFormat("%Y%m%d-%H%M%S"), "20110102-030405");
  EXPECT_EQ(glo::Time_t(int64_t(0)).ToUtcStringWithFormat(std::string(100, 'x').c_str()), "");
}

TEST_F(LegacyTimeTest, ArithmeticRoundsToWholeSecondsAndNeverGoesBefore1970) {
  const struct {
    double span;
    int64_t added;
  } cases[] = {{0.5, 1}, {1.49, 1}, {-0.5, -1}, {-1.5, -2}};
  for (const auto& c : cases) {
    glo::Time_t t(int64_t(100));
    t += glo::TimeSpan_t(c.span);
    EXPECT_EQ(t.Seconds(), 100 + c.added) << c.span;
  }
  glo::Time_t zero(int64_t(0));
  EXPECT_THROW(zero -= glo::TimeSpan_t(1), glo::OutOfRange_t);
  EXPECT_EQ(zero.Seconds(), 0);
  EXPECT_EQ((glo::Time_t(int64_t(90)) - glo::Time_t(int64_t(30))).Seconds(), 60.0);
}

TEST_F(LegacyTimeTest, DeviceTimes) {
  EXPECT_EQ(glo::GpsEpoch().Seconds(), 631065600);
  EXPECT_EQ(glo::GpsTime_t(glo::GpsEpoch()).Value(), 0u);
  EXPECT_THROW(glo::GpsTime_t(glo::Time_t(int64_t(5))), glo::OutOfRange_t);
  const struct {
    uint32_t value;
    bool valid;
    std::wstring text;
  } cases[] = {
      {0, false, L""},           {1, true, L"1989-12-31T00:00:01Z"}, {0x7FFFFFFF, false, L""},
      {0x80000000u, false, L""}, {0xFFFFFFFFu, false, L""},          {0x7FFFFFFE, true, L"2058-01-18T03:14:06Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const glo::Optional_t<glo::Time_t> time = glo::GpsTime_t(c.value);
    ASSERT_EQ(time.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(time->StrUtc(), c.text);
    }
  }
  bin::stringstream s;
  glo::GpsTime_t(0x01020304).Write(s);
  EXPECT_EQ(s.Buffer(), (std::vector<uint8_t>{4, 3, 2, 1}));
  glo::GpsTime_t back;
  back.Read(s);
  EXPECT_EQ(back.Value(), 0x01020304u);
}

TEST_F(LegacyTimeTest, ClockTexts) {
  const struct {
    double seconds;
    int day, sec, hour;
    std::string text;
  } cases[] = {
      {3725.4, 0, 0, 0, "1:02:05"},        {90061, 0, 0, 0, "1 day 1:01:01"},
      {90061, 1, 0, 0, "25:01:01"},        {65, 0, 0, 1, "1:05"},
      {65.25, 0, 2, 1, "1:05.25"},         {3599.6, 0, 1, 0, "1:00"},
      {86399.9, 0, 0, 0, "1 day 0:00:00"}, {2 * 86400 + 5, 0, 0, 0, "2 days 0:00:05"},
      {90061, 2, 0, 0, "1:01:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(glo::TimeSpan_t(c.seconds).NStr(c.day, c.sec, c.hour), c.text);
  }
  EXPECT_EQ(glo::TimeSpan_t(90061).Str(0, 0, 0), L"1 day 1:01:01");
  const auto units = glo::TimeSpan_t(86399.9).Units();
  EXPECT_EQ(units.days, 0);
  EXPECT_EQ(units.hours, 23);
  EXPECT_EQ(units.minutes, 59);
  EXPECT_NEAR(units.seconds, 59.9, 1e-6);
}

TEST_F(LegacyTimeTest, PhraseTexts) {
  const struct {
    double seconds;
    bool rounding;
    bool set;
    std::wstring text;
  } cases[] = {
      {61, false, true, L"4:2m"},       {89, true, true, L"4:1m"},        {90, true, true, L"4:2m"},
      {3599.5, false, true, L"3:1h0m"}, {3599.5, true, false, L"6:1h0m"}, {0.5, false, false, L"8:0s"},
      {29, true, true, L"5:29s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const glo::TimeSpan_t span(c.seconds);
    EXPECT_EQ(c.rounding ? span.DurationWithRounding(c.set) : span.Duration(c.set), c.text);
  }
}

TEST_F(LegacyTimeTest, LocalizedTextsFollowTheStyles) {
  const glo::Time_t t(2010, 6, 1, 8, 30, 5);
  EXPECT_EQ(t.ToStringUtc(0, 0), L"");
  const std::wstring shortTime = t.ToStringUtc(0, 1);
  const std::wstring mediumTime = t.ToStringUtc(0, 2);
  EXPECT_NE(shortTime.find(L"30"), std::wstring::npos);
  EXPECT_EQ(shortTime.find(L"05"), std::wstring::npos);
  EXPECT_NE(mediumTime.find(L"05"), std::wstring::npos);
  EXPECT_NE(t.ToStringUtc(2, 2).find(L"2010"), std::wstring::npos);
  // Two hours east of UTC the clock reads 10:30.
  EXPECT_NE(t.ToStringOffset(0, 1, glo::TimeSpan_t(7200)).find(L"10"), std::wstring::npos);
}

TEST(LegacyTimerTest, StopwatchAndSystemTime) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  win::Timer_t timer;
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_LT(timer.ElapsedTime(), 1000u);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  timer.Stop();
  const uint64_t stopped = timer.ElapsedTime();
  EXPECT_GE(stopped, 60u);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(timer.ElapsedTime(), stopped);
  timer.Continue();
  EXPECT_GE(timer.ElapsedTime(), stopped);
  EXPECT_LT(timer.ElapsedTime(), stopped + 50);
  timer.Start();
  EXPECT_LT(timer.ElapsedTime(), 50u);

  struct tm fields {};
  fields.tm_year = 101;
  fields.tm_mday = 1;
  EXPECT_EQ(win::TmToSystemTime(fields), 0.0);
  EXPECT_EQ(win::YearFromSystemTime(0), 2001);
  const struct tm back = win::SystemTimeToTm(45.0);
  EXPECT_EQ(back.tm_sec, 45);
  EXPECT_EQ(back.tm_wday, 0);
}

}  // namespace
