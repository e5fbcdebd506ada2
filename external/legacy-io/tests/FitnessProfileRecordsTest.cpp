// The records of the fitness transfer protocol against byte tables written out here: courses,
// course laps and points, the two profiles, calorie burn and goals, with what each refuses, and
// round trips of the records that travel both ways.

#include "FitnessTestSupport.h"
#include "WIN/WIN_Debug.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace fitnesstest;
using packettest::Bytes;

namespace {

// ---- Courses.

TEST(FitnessCourses, CourseRecordTable) {
  const ftx::CoursePacket_t course(1061, 3, L"Lakeside loop", -1);
  const std::vector<uint8_t> bytes = Bytes().u16(3).u16(0).field("Lakeside loop", 16).u16(0xFFFF);
  EXPECT_EQ(course.ProduceFrame().Bytes(), bytes);
  ftx::CoursePacket_t back;
  accept(back, 1061, Bytes().u16(9).u16(77).field("Hills", 16).u16(2));
  EXPECT_EQ(back.CourseIndex(), 9);
  EXPECT_EQ(back.Name(), L"Hills");
  EXPECT_EQ(back.TrackIndex(), 2);
  accept(back, 1061, bytes);
  EXPECT_EQ(back.TrackIndex(), 0xFFFF);
  EXPECT_THROW(accept(back, 1061, Bytes().u16(9).u16(0).field("Hills", 16).u8(1)), iol::BadFrame_t);
  EXPECT_EQ(back.Name(), L"Lakeside loop");
}

TEST(FitnessCourses, CourseLapTable) {
  const ftx::CourseLap_t lap(12.345, geo::Position_t(10, 20), 100.0, {}, {}, 2500.0f, uint8_t(140), {}, ftx::eResting,
                             ftx::Cadence_t(85));
  const std::vector<uint8_t> bytes = Bytes()
                                         .u16(3)
                                         .u16(1)
                                         .u32(1234)
                                         .f32(2500.0f)
                                         .i32(10)
                                         .i32(20)
                                         .i32(kNoPosition)
                                         .i32(kNoPosition)
                                         .u8(140)
                                         .u8(0)
                                         .u8(1)
                                         .u8(85);
  EXPECT_EQ(ftx::D1007CourseLap_t(lap, 3, 1).ProduceFrame().Bytes(), bytes);

  ftx::D1007CourseLap_t back;
  accept(back, 1062, bytes);
  EXPECT_EQ(back.CourseIndex(), 3u);
  EXPECT_EQ(back.LapIndex(), 1u);
  EXPECT_DOUBLE_EQ(back.Lap().mTotalTime.Seconds(), 12.34);
  EXPECT_EQ(back.Lap().mBeginPosition.Value(), geo::Position_t(10, 20));
  EXPECT_FALSE(back.Lap().mBeginAltitude);  // altitudes never travel
  EXPECT_FALSE(back.Lap().mEndPosition);
  EXPECT_EQ(back.Lap().mAverageHeartRate.Value(), 140);
  EXPECT_FALSE(back.Lap().mMaximumHeartRate);
  EXPECT_EQ(back.Lap().mCadence.Byte(), 85);
  std::vector<uint8_t> intensity = bytes;
  intensity[30] = 2;
  EXPECT_THROW(accept(back, 1062, intensity), iol::BadFrame_t);
  EXPECT_THROW(accept(back, 1062, Bytes().zeros(31)), iol::BadFrame_t);

  // A negative time goes out as 0 rather than as a wrapped number.
  ftx::CourseLap_t negative;
  negative.mTotalTime = -5.0;
  const iol::Frame_t negativeFrame = ftx::D1007CourseLap_t(negative, 0, 0).ProduceFrame();
  EXPECT_EQ(std::vector<uint8_t>(negativeFrame.Bytes().begin() + 4, negativeFrame.Bytes().begin() + 8),
            Bytes().u32(0).get());
}

TEST(FitnessCourses, CoursePointTable) {
  const ftx::CoursePoint_t point(L"Water stop!!", 4, deviceTime(90000), ftx::CoursePoint_t::eWater);
  const std::vector<uint8_t> bytes = Bytes().field("Water stop", 11).u8(0).u16(4).u16(0).u32(90000).u8(3);
  EXPECT_EQ(point.ProduceFrame().Bytes(), bytes);
  ftx::CoursePoint_t back;
  accept(back, 1063, bytes);
  EXPECT_EQ(back.Name(), L"Water stop");
  EXPECT_EQ(back.CourseIndex(), 4);
  EXPECT_EQ(back.Time(), deviceTime(90000));
  EXPECT_EQ(back.Type(), ftx::CoursePoint_t::eWater);

  accept(back, 1063, Bytes().field("Sprint", 11).u8(0).u16(4).u16(0).u32(90000).u8(15));
  EXPECT_EQ(back.Type(), ftx::CoursePoint_t::eSprint);
  EXPECT_THROW(accept(back, 1063, Bytes().field("Bad", 11).u8(0).u16(4).u16(0).u32(90000).u8(16)), iol::BadFrame_t);
  EXPECT_THROW(accept(back, 1063, Bytes().field("Bad", 11).u8(0).u16(4).u16(0).u32(0).u8(1)), iol::BadFrame_t);
  EXPECT_THROW(accept(back, 1063, Bytes().field("Bad", 11).u8(0).u16(4).u16(0).u32(90000)), iol::BadFrame_t);
  EXPECT_EQ(back.Name(), L"Sprint");
  EXPECT_THROW(ftx::CoursePoint_t(L"x", 0, glo::Time_t(1980, 1, 1), ftx::CoursePoint_t::eGeneric).ProduceFrame(),
               glo::OutOfRange_t);
}

// ---- Profile.

ftx::UserProfile_t sampleProfile() {
  ftx::UserProfile_t profile;
  profile.mBirthYear = 1980;
  profile.mBirthMonth = 6;
  profile.mBirthDay = 15;
  profile.mWeight = 72.5f;
  profile.mGender = ftx::UserProfile_t::eMale;
  for (size_t a = 0; a < 3; ++a) {
    ftx::Activity_t& activity = profile.mActivities[a];
    activity.mMaximumHeartRate = uint8_t(190 - a);
    activity.mGearWeight = 8.5f + float(a);
    for (size_t z = 0; z < 5; ++z) activity.mHeartRateZones[z] = {uint8_t(100 + 10 * z + a), uint8_t(110 + 10 * z + a)};
    for (size_t z = 0; z < 10; ++z)
      activity.mSpeedZones[z] = {float(z), float(z) + 0.5f, L"Zone " + std::to_wstring(z)};
    activity.mRestingHeartRate = uint8_t(50 + a);
  }
  return profile;
}

// The common 813 bytes, with byte 265 of each activity given.
std::vector<uint8_t> profileBytes(const ftx::UserProfile_t& p, bool resting) {
  Bytes out;
  for (const ftx::Activity_t& a : p.mActivities) {
    for (const auto& zone : a.mHeartRateZones) out.u8(zone.mLow).u8(zone.mHigh).u16(0);
    for (const auto& zone : a.mSpeedZones) out.f32(zone.mLow).f32(zone.mHigh).field(ascii(zone.mName), 16);
    out.f32(a.mGearWeight).u8(a.mMaximumHeartRate).u8(resting ? a.mRestingHeartRate.Value() : 0).u16(0);
  }
  return out.f32(p.mWeight).u16(p.mBirthYear).u8(p.mBirthMonth).u8(p.mBirthDay).u8(uint8_t(p.mGender));
}

TEST(FitnessProfile, D1004Table) {
  const ftx::UserProfile_t profile = sampleProfile();
  const std::vector<uint8_t> bytes = profileBytes(profile, false);
  ASSERT_EQ(bytes.size(), 813u);
  EXPECT_EQ(ftx::UserProfilePacket_t(profile).ProduceFrame().Bytes(), bytes);

  ftx::UserProfilePacket_t back;
  accept(back, 993, bytes);
  const ftx::UserProfile_t& read = back.Profile();
  EXPECT_EQ(read.mBirthYear, 1980);
  EXPECT_EQ(read.mWeight, 72.5f);
  EXPECT_EQ(read.mGender, ftx::UserProfile_t::eMale);
  EXPECT_FALSE(read.mTimeStamp);
  for (size_t a = 0; a < 3; ++a) {
    ftx::Activity_t expected = profile.mActivities[a];
    expected.mRestingHeartRate = {};  // D1004 does not carry it
    EXPECT_EQ(read.mActivities[a], expected) << a;
  }

  std::vector<uint8_t> female = bytes;
  female[812] = 0;
  accept(back, 993, female);
  EXPECT_EQ(back.Profile().mGender, ftx::UserProfile_t::eFemale);
  std::vector<uint8_t> third = bytes;
  third[812] = 2;
  EXPECT_THROW(accept(back, 993, third), iol::BadFrame_t);
  EXPECT_THROW(accept(back, 993, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)), iol::BadFrame_t);
  EXPECT_EQ(back.Profile().mGender, ftx::UserProfile_t::eFemale);
}

TEST(FitnessProfile, RestingHeartRateOnlyInD1016) {
  std::vector<uint8_t> bytes = profileBytes(sampleProfile(), false);
  bytes[265] = 60;
  ftx::UserProfilePacket_t d1004;
  accept(d1004, 993, bytes);
  EXPECT_FALSE(d1004.Profile().mActivities[0].mRestingHeartRate);

  std::vector<uint8_t> d1016Bytes = Bytes().raw(bytes).zeros(3).u32(123456);
  ASSERT_EQ(d1016Bytes.size(), 820u);
  ftx::D1016UserProfilePacket_t d1016;
  accept(d1016, 993, d1016Bytes);
  EXPECT_EQ(d1016.Profile().mActivities[0].mRestingHeartRate.Value(), 60);
  EXPECT_FALSE(d1016.Profile().mActivities[1].mRestingHeartRate);  // 0 is none
  EXPECT_EQ(d1016.Profile().mTimeStamp.Value(), deviceTime(123456));
  EXPECT_THROW(accept(d1016, 993, bytes), iol::BadFrame_t);  // no time stamp
}

TEST(FitnessProfile, D1016TimeStampDefaultsToNow) {
  const ftx::UserProfile_t profile = sampleProfile();
  const std::vector<uint8_t> base = profileBytes(profile, true);
  const glo::Time_t before;
  ftx::D1016UserProfilePacket_t record;
  accept(record, 993, Bytes().raw(base).zeros(3).u32(0));
  const glo::Time_t after;
  ASSERT_TRUE(record.Profile().mTimeStamp);
  EXPECT_FALSE(*record.Profile().mTimeStamp < before);
  EXPECT_FALSE(after < *record.Profile().mTimeStamp);

  // Written: the common part with the resting heart rates, three zero bytes, the time stamp (now
  // when there is none).
  ftx::UserProfile_t stamped = profile;
  stamped.mTimeStamp = deviceTime(777);
  EXPECT_EQ(ftx::D1016UserProfilePacket_t(stamped).ProduceFrame().Bytes(), Bytes().raw(base).zeros(3).u32(777).get());
  const uint32_t nowSeconds = uint32_t((glo::Time_t() - glo::GpsEpoch()).Seconds());
  const std::vector<uint8_t> unstamped = ftx::D1016UserProfilePacket_t(profile).ProduceFrame().Bytes();
  uint32_t written;
  std::memcpy(&written, unstamped.data() + 816, 4);
  EXPECT_NEAR(double(written), double(nowSeconds), 5.0);
  stamped.mTimeStamp = glo::Time_t(1980, 1, 1);
  EXPECT_THROW(ftx::D1016UserProfilePacket_t(stamped).ProduceFrame(), glo::OutOfRange_t);
}

TEST(FitnessProfile, ActivitiesGoOutInTheirOrderAndReadBackByPosition) {
  ftx::UserProfile_t profile = sampleProfile();
  std::swap(profile.mActivities[0], profile.mActivities[2]);  // Other first
  ASSERT_EQ(profile.mActivities[0].mSport, ftx::eOther);
  ftx::UserProfilePacket_t back;
  accept(back, 993, ftx::UserProfilePacket_t(profile).ProduceFrame().Bytes());
  EXPECT_EQ(back.Profile().mActivities[0].mSport, ftx::eRunning);
  EXPECT_EQ(back.Profile().mActivities[0].mMaximumHeartRate, 188);  // Other's maximum
}

TEST(FitnessProfile, CalorieBurnTable) {
  std::vector<ftx::CalorieBurnData_t::ValueList_t> lists;
  Bytes expected;
  for (uint16_t l = 0; l < 3; ++l) {
    std::vector<ftx::CalorieBurnData_t::Value_t> values;
    for (uint16_t v = 0; v < 21; ++v) {
      values.push_back({uint16_t(l * 1000 + v), uint8_t(60 + v), uint8_t(v)});
      expected.u16(uint16_t(l * 1000 + v)).u8(uint8_t(60 + v)).u8(uint8_t(v));
    }
    lists.emplace_back(values);
  }
  ftx::D1014CalorieBurnData_t record{ftx::CalorieBurnData_t(lists)};
  const iol::Frame_t frame = record.ProduceFrame();
  EXPECT_EQ(frame.Id(), 1102);
  EXPECT_EQ(frame.Size(), 252u);
  EXPECT_EQ(frame.Bytes(), expected.get());
  EXPECT_THROW(record.AcceptFrame(frame), glo::Assert_t);

  EXPECT_THROW(ftx::CalorieBurnData_t::ValueList_t(std::vector<ftx::CalorieBurnData_t::Value_t>(20)), glo::Assert_t);
  lists.pop_back();
  EXPECT_THROW(ftx::CalorieBurnData_t{lists}, glo::Assert_t);
}

// ---- Goals.

Bytes goalBytes(uint8_t sport, uint8_t measure, uint16_t recurrence, uint32_t start, uint32_t end) {
  return Bytes().u8(sport).u8(measure).u16(recurrence).u32(start).u32(end).field("10k a week", 12).f32(3).f32(5);
}

TEST(FitnessGoals, RecurrenceTable) {
  using Goal = ftx::ActivityGoal_t;
  struct Case {
    uint16_t wire;
    bool accepted;
    Goal::RecurrenceCode_t recurrence;
    std::optional<uint16_t> days;
  };
  const std::vector<Case> cases = {
      {0, true, Goal::eOnce, std::nullopt}, {1, true, Goal::eDaily, 1},
      {2, true, Goal::eCustom, 2},          {7, true, Goal::eCustom, 7},
      {365, true, Goal::eCustom, 365},      {366, false, Goal::eOnce, {}},
      {399, false, Goal::eOnce, {}},        {400, true, Goal::eWeekly, 7},
      {401, true, Goal::eMonthly, {}},      {402, true, Goal::eYearly, std::nullopt},
      {403, false, Goal::eOnce, {}},
  };
  for (const Case& c : cases) {
    ftx::D1017ActivityGoal_t goal;
    const std::vector<uint8_t> bytes = goalBytes(1, 2, c.wire, 1000, 5000);
    if (!c.accepted) {
      EXPECT_THROW(accept(goal, 1509, bytes), iol::BadFrame_t) << c.wire;
      continue;
    }
    accept(goal, 1509, bytes);
    EXPECT_EQ(goal.Goal().mRecurrence, c.recurrence) << c.wire;
    EXPECT_EQ(std::optional<uint16_t>(goal.Goal().mCustomDays), c.days) << c.wire;
  }
}

TEST(FitnessGoals, FieldsAndRefusals) {
  ftx::D1017ActivityGoal_t goal;
  accept(goal, 1509, goalBytes(255, 3, 30, 1000, 0));
  EXPECT_EQ(goal.Goal().mSport, ftx::ActivityGoal_t::eAll);
  EXPECT_EQ(goal.Goal().mMeasure, ftx::ActivityGoal_t::eCalories);
  EXPECT_EQ(goal.Goal().mStart, deviceTime(1000));
  EXPECT_FALSE(goal.Goal().mEnd);
  EXPECT_EQ(goal.Goal().mName, L"10k a week");
  EXPECT_EQ(goal.Goal().mCurrent, 3.0f);
  EXPECT_EQ(goal.Goal().mTarget, 5.0f);
  for (const auto& refused : {goalBytes(3, 0, 0, 1000, 0), goalBytes(254, 0, 0, 1000, 0), goalBytes(0, 4, 0, 1000, 0),
                              goalBytes(0, 0, 0, 0, 0)}) {
    EXPECT_THROW(accept(goal, 1509, refused), iol::BadFrame_t);
  }
  std::vector<uint8_t> cut = goalBytes(0, 0, 0, 1000, 0);
  cut.pop_back();
  EXPECT_THROW(accept(goal, 1509, cut), iol::BadFrame_t);
  EXPECT_EQ(goal.Goal().mSport, ftx::ActivityGoal_t::eAll);
}

TEST(FitnessGoals, WrittenAsTheD1017Table) {
  using Goal = ftx::ActivityGoal_t;
  const Goal custom(Goal::eBiking, Goal::eNumberOfSessions, Goal::eCustom, uint16_t(30), deviceTime(1000),
                    deviceTime(5000), L"10k a week", 3, 5);
  EXPECT_EQ(ftx::D1017ActivityGoal_t(custom).ProduceFrame().Bytes(), goalBytes(1, 2, 30, 1000, 5000).get());
  // Before the device epoch, a start or end goes out as 0; no end is 0.
  const Goal early(Goal::eRunning, Goal::eNumberOfSessions, Goal::eWeekly, {}, glo::Time_t(1980, 1, 1), {},
                   L"10k a week", 3, 5);
  EXPECT_EQ(ftx::D1017ActivityGoal_t(early).ProduceFrame().Bytes(), goalBytes(0, 2, 400, 0, 0).get());
  const std::vector<std::pair<Goal::RecurrenceCode_t, uint16_t>> wires = {
      {Goal::eOnce, 0}, {Goal::eDaily, 1}, {Goal::eMonthly, 401}, {Goal::eYearly, 402}};
  for (auto [recurrence, wire] : wires) {
    const Goal g(Goal::eRunning, Goal::eNumberOfSessions, recurrence, {}, deviceTime(1000), deviceTime(5000),
                 L"10k a week", 3, 5);
    EXPECT_EQ(ftx::D1017ActivityGoal_t(g).ProduceFrame().Bytes(), goalBytes(0, 2, wire, 1000, 5000).get());
  }
}

TEST(FitnessGoals, CustomPeriodOutsideAYearBecomesAWeek) {
  using Goal = ftx::ActivityGoal_t;
  const auto days = [](Goal::RecurrenceCode_t recurrence, glo::Optional_t<uint16_t> given) {
    return std::optional<uint16_t>(
        Goal(Goal::eRunning, Goal::eTimeSeconds, recurrence, given, glo::Time_t(), {}, L"", 0, 0).mCustomDays);
  };
  EXPECT_EQ(days(Goal::eCustom, uint16_t(30)), 30);
  EXPECT_EQ(days(Goal::eCustom, uint16_t(365)), 365);
  EXPECT_EQ(days(Goal::eCustom, uint16_t(366)), 7);
  EXPECT_EQ(days(Goal::eCustom, uint16_t(0)), 7);
  EXPECT_EQ(days(Goal::eCustom, {}), 7);
  EXPECT_EQ(days(Goal::eMonthly, {}), std::nullopt);
}

// ---- Round trips of what travels both ways.

TEST(FitnessRoundTrips, EveryTwoWayRecordReadsBackWhatItWrote) {
  const ftx::CourseLap_t lap(3600.5, geo::Position_t(-1000, 2000), {}, geo::Position_t(3000, -4000), {}, 12000.25f,
                             uint8_t(150), uint8_t(182), ftx::eActive, ftx::Cadence_t());
  ftx::D1007CourseLap_t lapBack;
  lapBack.AcceptFrame(ftx::D1007CourseLap_t(lap, 65535, 12).ProduceFrame());
  EXPECT_EQ(lapBack.CourseIndex(), 65535u);
  EXPECT_EQ(lapBack.LapIndex(), 12u);
  EXPECT_DOUBLE_EQ(lapBack.Lap().mTotalTime.Seconds(), 3600.5);
  EXPECT_EQ(opt(lapBack.Lap().mEndPosition), opt(lap.mEndPosition));
  EXPECT_EQ(opt(lapBack.Lap().mMaximumHeartRate), opt(lap.mMaximumHeartRate));
  EXPECT_EQ(lapBack.Lap().mDistance, lap.mDistance);

  const ftx::CoursePoint_t point(L"Summit", 65535, deviceTime(0x7FFFFFFE), ftx::CoursePoint_t::eSummit);
  ftx::CoursePoint_t pointBack;
  pointBack.AcceptFrame(point.ProduceFrame());
  EXPECT_EQ(pointBack.Name(), point.Name());
  EXPECT_EQ(pointBack.Time(), point.Time());
  EXPECT_EQ(pointBack.CourseIndex(), point.CourseIndex());

  ftx::Trackpoints_t points;
  for (int i = 0; i < 5; ++i)
    points.emplace_back(geo::Position_t(i * 1000, -i * 1000),
                        i % 2 ? glo::Optional_t<double>(10.5 * i) : glo::Optional_t<double>(), uint8_t(120 + i),
                        deviceTime(100 + i), float(i * 3), uint8_t(80 + i), ftx::Trackpoint_t::ePresent);
  ftx::D1018Trackpoints_t containerBack;
  const iol::Frame_t sent = ftx::D1018Trackpoints_t(1511, points).ProduceFrame();
  containerBack.AcceptFrame(iol::Frame_t(1510, sent.Bytes()));
  ASSERT_EQ(containerBack.Trackpoints().size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(opt(containerBack.Trackpoints()[i].mPosition), opt(points[i].mPosition));
    EXPECT_EQ(opt(containerBack.Trackpoints()[i].mAltitude), opt(points[i].mAltitude));
    EXPECT_EQ(containerBack.Trackpoints()[i].mTime, points[i].mTime);
    EXPECT_EQ(containerBack.Trackpoints()[i].mCadence, points[i].mCadence);
  }

  ftx::UserProfile_t profile = sampleProfile();
  profile.mTimeStamp = deviceTime(999);
  ftx::D1016UserProfilePacket_t profileBack;
  profileBack.AcceptFrame(ftx::D1016UserProfilePacket_t(profile).ProduceFrame());
  EXPECT_EQ(profileBack.Profile().mActivities, profile.mActivities);
  EXPECT_EQ(opt(profileBack.Profile().mTimeStamp), opt(profile.mTimeStamp));

  const ftx::ActivityGoal_t goal(ftx::ActivityGoal_t::eOther, ftx::ActivityGoal_t::eTimeSeconds,
                                 ftx::ActivityGoal_t::eCustom, uint16_t(14), deviceTime(1000), deviceTime(90000),
                                 L"Core", 1.5f, 10.0f);
  ftx::D1017ActivityGoal_t goalBack;
  goalBack.AcceptFrame(ftx::D1017ActivityGoal_t(goal).ProduceFrame());
  EXPECT_EQ(opt(goalBack.Goal().mCustomDays), opt(goal.mCustomDays));
  EXPECT_EQ(opt(goalBack.Goal().mEnd), opt(goal.mEnd));
  EXPECT_EQ(goalBack.Goal().mName, goal.mName);
}

}  // namespace
