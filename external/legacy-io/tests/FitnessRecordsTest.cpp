// The records of the fitness transfer protocol against byte tables written out here: the layouts
// of points, containers, runs, laps, workouts, occurrences and limits, the markers of missing
// values, the text fields and what is refused (courses, profiles, goals and the round trips of the
// records that travel both ways: FitnessProfileRecordsTest.cpp).

#include "FitnessTestSupport.h"
#include "WIN/WIN_Debug.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace fitnesstest;
using packettest::Bytes;

namespace {

// ---- Conventions.

TEST(FitnessConventions, TimesThatMeanNoneRefuseAPoint) {
  for (uint32_t none : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    ftx::D304Trackpoint_t point;
    EXPECT_THROW(accept(point, 34, d304(0, 0, none, 0, 0, 0, 0, 0)), iol::BadFrame_t) << none;
  }
}

TEST(FitnessConventions, AFrameOfAnotherIdIsAnInternalError) {
  ftx::D304Trackpoint_t point;
  EXPECT_THROW(accept(point, 1065, d304(0, 0, 1000, 0, 0, 0, 0, 0)), glo::Assert_t);
  ftx::Workout_t workout;
  EXPECT_THROW(accept(workout, 992, Bytes().zeros(661)), glo::Assert_t);
}

TEST(FitnessConventions, CadenceValueOfNoneIsAnInternalError) {
  EXPECT_EQ(ftx::Cadence_t(90).Value(), 90);
  EXPECT_FALSE(ftx::Cadence_t().IsValid());
  EXPECT_THROW((void)ftx::Cadence_t(255).Value(), glo::Assert_t);
}

TEST(FitnessConventions, CadenceDocumentFormCarriesAPadByteBeforeVersion102) {
  struct Case {
    uint8_t cadence;
    unsigned version;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {255, 101, {0, 0}},
      {255, 102, {0}},
      {88, 101, {1, 88}},
      {88, 102, {1, 88}},
  };
  for (const Case& c : cases) {
    bin::stringstream out;
    ftx::Cadence_t(c.cadence).Write(out, c.version);
    EXPECT_EQ(out.Buffer(), c.bytes) << int(c.cadence) << " " << c.version;
    ftx::Cadence_t back(7);
    bin::stringstream in(c.bytes);
    back.Read(in, c.version);
    EXPECT_EQ(back.Byte(), c.cadence);
    EXPECT_TRUE(in.eof());
  }
  // A read that fails keeps the old value.
  ftx::Cadence_t kept(7);
  bin::stringstream cut(std::vector<uint8_t>{1});
  kept.Read(cut, 102);
  EXPECT_EQ(kept.Byte(), 7);
}

TEST(FitnessConventions, QuickWorkoutDocumentFormTakesBothValuesOrNone) {
  ftx::Run_t::QuickWorkout_t quick{1800, 5000.5f};
  bin::stringstream out;
  quick.Write(out);
  EXPECT_EQ(out.Buffer(), Bytes().u32(1800).f32(5000.5f).get());
  ftx::Run_t::QuickWorkout_t back;
  bin::stringstream in(out.Buffer());
  back.Read(in);
  EXPECT_EQ(back, quick);
  ftx::Run_t::QuickWorkout_t kept{1, 2};
  bin::stringstream cut(Bytes().u32(9).u16(0).get());
  kept.Read(cut);
  EXPECT_EQ(kept, (ftx::Run_t::QuickWorkout_t{1, 2}));
}

TEST(FitnessConventions, TextFieldsAreCutAndZeroPadded) {
  struct Case {
    std::vector<uint8_t> field;
    std::wstring text;
  };
  const std::vector<Case> reads = {
      {Bytes().field("Tempo", 16), L"Tempo"},
      {std::vector<uint8_t>(16, 'A'), L""},      // no zero byte: nothing taken
      {Bytes().u8(0).field("hidden", 15), L""},  // starts with zero: empty
      {Bytes().field("fifteen chars..", 16), L"fifteen chars.."},
  };
  for (const Case& c : reads) {
    ftx::String_t text(16);
    bin::stringstream in(c.field);
    text.Read(in);
    EXPECT_EQ(text.Str(), c.text);
    EXPECT_TRUE(in.good());
  }
  // A field without a zero byte keeps what the field held.
  ftx::String_t kept(4, L"old");
  bin::stringstream full(std::vector<uint8_t>{'a', 'b', 'c', 'd'});
  kept.Read(full);
  EXPECT_EQ(kept.Str(), L"old");

  bin::stringstream out;
  ftx::String_t(16, L"Twenty characters!!!").Write(out);
  EXPECT_EQ(out.Buffer(), Bytes().field("Twenty characte", 16).get());
}

// ---- Track points.

TEST(FitnessPoints, D304ReadsItsMarkers) {
  ftx::D304Trackpoint_t point;
  accept(point, 34, d304(kNoPosition, kNoPosition, 1000, kNoMeasure, bits(12.5f), 0, 255, 7));
  const ftx::Trackpoint_t& p = point.Trackpoint();
  EXPECT_FALSE(p.mPosition);
  EXPECT_EQ(p.mTime, deviceTime(1000));
  EXPECT_FALSE(p.mAltitude);
  EXPECT_EQ(p.mDistance.Value(), 12.5f);
  EXPECT_FALSE(p.mHeartRate);
  EXPECT_FALSE(p.mCadence.IsValid());
  EXPECT_EQ(p.mSensor, ftx::Trackpoint_t::ePresent);
}

TEST(FitnessPoints, D304WritesEveryFieldAndTheMarkersOfMissingOnes) {
  const ftx::Trackpoint_t full(geo::Position_t(0x12345678, -100000000), 250.5, uint8_t(150), deviceTime(1000), 12.5f,
                               90, ftx::Trackpoint_t::ePresent);
  const std::vector<uint8_t> fullBytes = d304(0x12345678, -100000000, 1000, bits(250.5f), bits(12.5f), 150, 90, 1);
  EXPECT_EQ(ftx::D304Trackpoint_t(1065, full).ProduceFrame().Bytes(), fullBytes);
  EXPECT_EQ(ftx::D304Trackpoint_t(1065, full).ProduceFrame().Id(), 1065);

  ftx::Trackpoint_t bare;
  bare.mTime = deviceTime(77);
  EXPECT_EQ(ftx::D304Trackpoint_t(34, bare).ProduceFrame().Bytes(),
            d304(kNoPosition, kNoPosition, 77, kNoMeasure, kNoMeasure, 0, 255, 0).get());

  ftx::D304Trackpoint_t back;
  accept(back, 34, fullBytes);
  EXPECT_EQ(back.Trackpoint().mPosition.Value(), geo::Position_t(0x12345678, -100000000));
  EXPECT_EQ(back.Trackpoint().mAltitude.Value(), 250.5);
  EXPECT_EQ(back.Trackpoint().mHeartRate.Value(), 150);
  EXPECT_EQ(back.Trackpoint().mCadence.Byte(), 90);

  // The sensor not given goes out as 0 and reads back Absent.
  ftx::Trackpoint_t unknown = full;
  unknown.mSensor = ftx::Trackpoint_t::eNotGiven;
  accept(back, 34, ftx::D304Trackpoint_t(34, unknown).ProduceFrame().Bytes());
  EXPECT_EQ(back.Trackpoint().mSensor, ftx::Trackpoint_t::eAbsent);

  ftx::Trackpoint_t early = bare;
  early.mTime = glo::Time_t(1989, 1, 1);
  EXPECT_THROW(ftx::D304Trackpoint_t(34, early).ProduceFrame(), glo::OutOfRange_t);
}

TEST(FitnessPoints, ShortPointsAndLatitudesOutOfRange) {
  ftx::D304Trackpoint_t d304Point;
  std::vector<uint8_t> shortPoint = d304(0, 0, 1000, 0, 0, 0, 0, 0);
  shortPoint.pop_back();
  EXPECT_THROW(accept(d304Point, 34, shortPoint), iol::BadFrame_t);

  // D301: latitude, longitude, time, altitude, depth, new-track flag; an out-of-range latitude is
  // no position, not a refusal.
  ftx::D301Trackpoint_t d301;
  accept(d301, 34, Bytes().i32(0x50000000).i32(5).u32(2000).f32(10.0f).f32(3.0f).u8(1));
  EXPECT_FALSE(d301.Trackpoint().mPosition);
  EXPECT_EQ(d301.Trackpoint().mAltitude.Value(), 10.0);
  EXPECT_EQ(d301.Trackpoint().mTime, deviceTime(2000));
  EXPECT_FALSE(d301.Trackpoint().mCadence.IsValid());
  EXPECT_EQ(d301.Trackpoint().mSensor, ftx::Trackpoint_t::eNotGiven);
  EXPECT_THROW(accept(d301, 34, Bytes().i32(0).i32(5).u32(2000).f32(10.0f).f32(3.0f)), iol::BadFrame_t);
  EXPECT_THROW(d301.ProduceFrame(), glo::Assert_t);

  // D303: latitude, longitude, time, altitude, heart rate.
  ftx::D303Trackpoint_t d303;
  accept(d303, 34, Bytes().i32(1000).i32(-2000).u32(3000).u32(kNoMeasure).u8(0));
  EXPECT_EQ(d303.Trackpoint().mPosition.Value(), geo::Position_t(1000, -2000));
  EXPECT_FALSE(d303.Trackpoint().mAltitude);
  EXPECT_FALSE(d303.Trackpoint().mHeartRate);
  accept(d303, 34, Bytes().i32(kNoPosition).i32(kNoPosition).u32(3000).f32(1.0f).u8(140));
  EXPECT_FALSE(d303.Trackpoint().mPosition);
  EXPECT_EQ(d303.Trackpoint().mHeartRate.Value(), 140);
  EXPECT_THROW(d303.ProduceFrame(), glo::Assert_t);
}

TEST(FitnessPoints, ContainerTakesAllPointsOrNone) {
  const Bytes one = d304(100, 200, 1000, kNoMeasure, kNoMeasure, 0, 255, 0);
  const Bytes two = d304(300, 400, 1001, kNoMeasure, bits(5.0f), 0, 255, 0);
  const Bytes three = d304(500, 600, 1002, kNoMeasure, bits(9.0f), 0, 255, 1);
  ftx::D1018Trackpoints_t container;
  // The last point may come without its extra byte.
  accept(container, 1510, Bytes().u32(3).raw(one.get()).u8(0).raw(two.get()).u8(0).raw(three.get()));
  ASSERT_EQ(container.Trackpoints().size(), 3u);
  EXPECT_EQ(container.Trackpoints()[2].mDistance.Value(), 9.0f);

  // A point short, a count beyond the payload, a point without time: refused, the old points kept.
  const std::vector<std::vector<uint8_t>> refused = {
      Bytes().u32(3).raw(one.get()).u8(0).raw(two.get()).u8(0),
      Bytes().u32(0xFFFFFFFF).raw(one.get()),
      Bytes().u32(2).raw(one.get()).u8(0).raw(d304(0, 0, 0, 0, 0, 0, 0, 0).get()),
      Bytes().u16(1),
  };
  for (const auto& payload : refused) EXPECT_THROW(accept(container, 1510, payload), iol::BadFrame_t);
  EXPECT_EQ(container.Trackpoints().size(), 3u);

  // Written with the extra byte after every point: 4 + 24 × k bytes.
  const iol::Frame_t frame = ftx::D1018Trackpoints_t(1511, container.Trackpoints()).ProduceFrame();
  EXPECT_EQ(frame.Id(), 1511);
  EXPECT_EQ(frame.Bytes(), Bytes().u32(3).raw(one.get()).u8(0).raw(two.get()).u8(0).raw(three.get()).u8(0).get());
}

// What a container adds to a track as it comes in is what the container reads with the debug log
// on, which reads it field by field; a refused container adds nothing to the points there were.
TEST(FitnessPoints, ContainerPointsAddedToATrackAreTheTracedReadingsPoints) {
  const Bytes one = d304(100, 200, 1000, kNoMeasure, kNoMeasure, 0, 255, 0);
  const Bytes two = d304(kNoPosition, kNoPosition, 1001, bits(12.5f), bits(5.0f), 150, 90, 1);
  const Bytes three = d304(-500, 600, 1002, bits(-3.0f), bits(9.0f), 0, 255, 1);
  const Bytes noTime = d304(0, 0, 0, 0, 0, 0, 0, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    size_t added;  // 0 with `refused`
    bool refused;
  };
  const Case cases[] = {
      {"three points, the last without its extra byte",
       Bytes().u32(3).raw(one.get()).u8(0).raw(two.get()).u8(0).raw(three.get()).get(), 3, false},
      {"two points, each with its extra byte", Bytes().u32(2).raw(two.get()).u8(7).raw(three.get()).u8(0).get(), 2,
       false},
      {"no points", Bytes().u32(0).get(), 0, false},
      {"a count below what the payload holds", Bytes().u32(1).raw(one.get()).u8(0).raw(two.get()).get(), 1, false},
      {"the last point short", Bytes().u32(3).raw(one.get()).u8(0).raw(two.get()).u8(0).get(), 0, true},
      {"a count beyond the payload", Bytes().u32(0xFFFFFFFF).raw(one.get()).get(), 0, true},
      {"a point without time", Bytes().u32(2).raw(one.get()).u8(0).raw(noTime.get()).get(), 0, true},
      {"no count", Bytes().u16(1).get(), 0, true},
  };
  const auto same = [](const ftx::Trackpoint_t& a, const ftx::Trackpoint_t& b) {
    return opt(a.mPosition) == opt(b.mPosition) && opt(a.mAltitude) == opt(b.mAltitude) &&
           opt(a.mHeartRate) == opt(b.mHeartRate) && a.mTime == b.mTime && opt(a.mDistance) == opt(b.mDistance) &&
           a.mCadence == b.mCadence && a.mSensor == b.mSensor;
  };
  ftx::Trackpoint_t before;
  before.mTime = deviceTime(900);
  for (const Case& c : cases) {
    const iol::Frame_t frame(1510, c.payload);
    ftx::Trackpoints_t points{before};
    if (c.refused) {
      EXPECT_THROW(ftx::D1018Trackpoints_t().AppendFrame(frame, points), iol::BadFrame_t) << c.name;
      ASSERT_EQ(points.size(), 1u) << c.name;
      EXPECT_TRUE(same(points[0], before)) << c.name;
      continue;
    }
    ftx::D1018Trackpoints_t().AppendFrame(frame, points);
    ftx::D1018Trackpoints_t traced;
    std::ostringstream log;
    win::DebugServer().SetOutput(&log);
    traced.AcceptFrame(frame);
    win::DebugServer().SetOutput(nullptr);
    EXPECT_NE(log.str().find("D1018 Trackpoint Accept Frame"), std::string::npos) << c.name;
    ASSERT_EQ(points.size(), 1 + c.added) << c.name;
    ASSERT_EQ(traced.Trackpoints().size(), c.added) << c.name;
    EXPECT_TRUE(same(points[0], before)) << c.name;
    for (size_t i = 0; i < c.added; ++i)
      EXPECT_TRUE(same(points[1 + i], traced.Trackpoints()[i])) << c.name << " " << i;
  }
}

TEST(FitnessPoints, ContainerBatchesFitThePacketSize) {
  ftx::Trackpoints_t points;
  for (uint32_t i = 0; i < 300; ++i) {
    ftx::Trackpoint_t point;
    point.mTime = deviceTime(1000 + i);
    points.push_back(point);
  }
  const ftx::Trackpoints_t ten(points.begin(), points.begin() + 10);
  struct Case {
    const ftx::Trackpoints_t* points;
    uint32_t packetSize;
    size_t start;
    size_t count;
    size_t first;
  };
  const std::vector<Case> cases = {
      {&ten, 100, 8, 2, 8},  // (100 − 4) ÷ 24 = 4, only two left
      {&ten, 52, 0, 2, 0},   // exactly two
      {&ten, 20, 0, 0, 0},   // no room for one
      {&ten, 27, 3, 0, 0},        {&ten, 28, 3, 1, 3},           {&ten, 100, 10, 0, 0},  // nothing left
      {&ten, 2, 4, 6, 4},  // below 4 the size wraps: everything from the start
      {&points, 3072, 0, 127, 0}, {&points, 3072, 254, 46, 254},
  };
  for (const Case& c : cases) {
    const ftx::Trackpoints_t taken = ftx::D1018Trackpoints_t::GetTrackpoints(*c.points, c.packetSize, c.start);
    ASSERT_EQ(taken.size(), c.count) << c.packetSize << " from " << c.start;
    if (c.count) {
      EXPECT_EQ(taken.front().mTime, (*c.points)[c.first].mTime);
    }
  }
}

TEST(FitnessPoints, TrackHeaderIsOneIndex) {
  ftx::TrackHeader_t header(1064, 0xFFFF);
  EXPECT_EQ(header.ProduceFrame().Bytes(), Bytes().u16(0xFFFF).get());
  ftx::TrackHeader_t back(99);
  accept(back, 99, Bytes().u16(7).u8(1));
  EXPECT_EQ(back.Index(), 7);
  EXPECT_THROW(accept(back, 99, Bytes().u8(1)), iol::BadFrame_t);
  EXPECT_EQ(back.Index(), 7);
}

// ---- Workouts.

using Step = ftx::Workout_t::Step_t;

Step timeStep(uint32_t seconds) { return Step(L"", ftx::eActive, Step::eTime, seconds, {Step::eOpenTarget, 0, 0, 0}); }
Step repeatStep(uint32_t firstStep, uint32_t times) {
  return Step(L"", ftx::eActive, Step::eRepeat, firstStep, {Step::eRepeatCount, times, 0, 0});
}

TEST(FitnessWorkouts, WrittenAsTheD1008Table) {
  ftx::Workout_t::Data_t data;
  data.mName = L"Tempo";
  data.mSport = ftx::eBiking;
  data.mSteps.push_back(Step(L"Warm up", ftx::eResting, Step::eHeartRateBelow, 240, {Step::eHeartRate, 0, 120, 150}));
  data.mSteps.push_back(repeatStep(1, 3));
  const std::vector<uint8_t> expected =
      workoutBytes(2, {stepSlot("Warm up", 120, 150, 240, 1, 2, 1, 0), stepSlot("", 0, 0, 1, 0, 6, 4, 3)}, "Tempo", 1);
  ASSERT_EQ(expected.size(), 661u);
  const ftx::Workout_t workout(data);
  EXPECT_EQ(workout.ProduceFrame().Bytes(), expected);

  ftx::Workout_t back;
  accept(back, 991, expected);
  EXPECT_EQ(back.Name(), L"Tempo");
  EXPECT_EQ(back.Sport(), ftx::eBiking);
  EXPECT_EQ(back.Steps(), data.mSteps);
}

TEST(FitnessWorkouts, MoreThanTwentyStepsAreCutButCounted) {
  ftx::Workout_t::Data_t data;
  data.mName = L"Long";
  for (uint32_t i = 0; i < 25; ++i) data.mSteps.push_back(timeStep(60 + i));
  const std::vector<uint8_t> bytes = ftx::Workout_t(data).ProduceFrame().Bytes();
  ASSERT_EQ(bytes.size(), 661u);
  EXPECT_EQ(bytes[0], 25);
  // The 20th slot holds step 19, whose duration is 79.
  EXPECT_EQ(bytes[4 + 19 * 32 + 24], 79);
  ftx::Workout_t back;
  accept(back, 991, bytes);
  EXPECT_EQ(back.Steps().size(), 20u);
}

TEST(FitnessWorkouts, StepChecksRefuseTheWorkout) {
  const Bytes time = stepSlot("Run", 0, 0, 600, 0, 0, 2, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
    size_t steps;
  };
  const std::vector<Case> cases = {
      {"a slot beyond the count is not looked at",
       workoutBytes(2, {time, time, stepSlot("", 0, 0, 0, 0, 9, 0, 0)}, "W", 0), true, 2},
      {"duration type 7", workoutBytes(1, {stepSlot("", 0, 0, 0, 0, 7, 0, 0)}, "W", 0), false, 0},
      {"heart rate below 356", workoutBytes(1, {stepSlot("", 0, 0, 356, 0, 2, 2, 0)}, "W", 0), true, 1},
      {"heart rate above 357", workoutBytes(1, {stepSlot("", 0, 0, 357, 0, 3, 2, 0)}, "W", 0), false, 0},
      {"custom heart-rate zone above 356", workoutBytes(1, {stepSlot("", 100, 356.5f, 60, 0, 0, 1, 0)}, "W", 0), false,
       0},
      {"a named heart-rate zone", workoutBytes(1, {stepSlot("", 100, 356.5f, 60, 0, 0, 1, 3)}, "W", 0), true, 1},
      {"intensity 2", workoutBytes(1, {stepSlot("", 0, 0, 60, 2, 0, 0, 0)}, "W", 0), false, 0},
      {"target type 4 on a step", workoutBytes(1, {stepSlot("", 0, 0, 60, 0, 0, 4, 0)}, "W", 0), false, 0},
      {"sport 3", workoutBytes(1, {time}, "W", 3), false, 0},
      {"repeat of step 1", workoutBytes(3, {time, time, stepSlot("", 0, 0, 1, 0, 6, 0, 2)}, "W", 0), true, 3},
      {"repeat of step 0", workoutBytes(3, {time, time, stepSlot("", 0, 0, 0, 0, 6, 0, 2)}, "W", 0), false, 0},
      {"inner repeat reaching before the outer",
       workoutBytes(4, {time, time, stepSlot("", 0, 0, 1, 0, 6, 0, 2), stepSlot("", 0, 0, 2, 0, 6, 0, 2)}, "W", 0),
       false, 0},
      {"two repeats from step 0",
       workoutBytes(3, {time, stepSlot("", 0, 0, 1, 0, 6, 0, 2), stepSlot("", 0, 0, 1, 0, 6, 0, 2)}, "W", 0), true, 3},
      {"a repeat naming itself", workoutBytes(2, {time, stepSlot("", 0, 0, 2, 0, 6, 0, 2)}, "W", 0), true, 2},
      {"a repeat naming a step after it", workoutBytes(2, {time, stepSlot("", 0, 0, 3, 0, 6, 0, 2)}, "W", 0), false, 0},
  };
  for (const Case& c : cases) {
    ftx::Workout_t workout;
    if (c.accepted) {
      EXPECT_NO_THROW(accept(workout, 991, c.bytes)) << c.what;
      EXPECT_EQ(workout.Steps().size(), c.steps) << c.what;
    } else {
      EXPECT_THROW(accept(workout, 991, c.bytes), iol::BadFrame_t) << c.what;
    }
  }
  std::vector<uint8_t> cut = workoutBytes(1, {time}, "W", 0);
  cut.pop_back();
  ftx::Workout_t workout;
  EXPECT_THROW(accept(workout, 991, cut), iol::BadFrame_t);
}

TEST(FitnessWorkouts, ReceivedRepeatHasTargetFourAndNoName) {
  ftx::Workout_t workout;
  accept(
      workout, 991,
      workoutBytes(2, {stepSlot("Run", 0, 0, 60, 0, 0, 2, 0), stepSlot("Again", 0, 0, 1, 1, 6, 3, 5)}, "Intervals", 0));
  const Step& repeat = workout.Steps()[1];
  EXPECT_EQ(repeat.mTarget.mType, Step::eRepeatCount);
  EXPECT_EQ(repeat.mTarget.mValue, 5u);
  EXPECT_EQ(repeat.mName, L"");
  EXPECT_EQ(workout.Steps()[0].mName, L"Run");
  // A step name of 16 bytes without a zero is read with its last byte taken as one.
  accept(workout, 991, workoutBytes(1, {stepSlot("", 0, 0, 60, 0, 0, 2, 0)}, "W", 0));
  std::vector<uint8_t> fullName = workoutBytes(1, {stepSlot("", 0, 0, 60, 0, 0, 2, 0)}, "W", 0);
  std::fill(fullName.begin() + 4, fullName.begin() + 20, uint8_t('x'));
  accept(workout, 991, fullName);
  EXPECT_EQ(workout.Steps()[0].mName, std::wstring(15, L'x'));
}

TEST(FitnessWorkouts, RefusedWorkoutKeepsWhatItHeld) {
  ftx::Workout_t workout;
  accept(workout, 991, workoutBytes(1, {stepSlot("", 0, 0, 60, 0, 0, 2, 0)}, "Kept", 0));
  EXPECT_THROW(accept(workout, 991, workoutBytes(1, {stepSlot("", 0, 0, 60, 0, 9, 2, 0)}, "New", 0)), iol::BadFrame_t);
  EXPECT_EQ(workout.Name(), L"Kept");
}

TEST(FitnessWorkouts, OrderedByNameAndOccurrencesByNameThenDay) {
  ftx::Workouts_t workouts;
  for (const wchar_t* name : {L"b", L"ab", L"a", L"b"}) {
    ftx::Workout_t::Data_t data;
    data.mName = name;
    workouts.insert(ftx::Workout_t(data));
  }
  std::vector<std::wstring> names;
  for (const auto& w : workouts) names.push_back(w.Name());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"ab", L"b"}));

  ftx::WorkoutOccurrences_t occurrences = {
      {L"b", glo::GpsTime_t(5)}, {L"a", glo::GpsTime_t(9)}, {L"a", glo::GpsTime_t(3)}, {L"a", glo::GpsTime_t(3)}};
  ASSERT_EQ(occurrences.size(), 3u);
  EXPECT_EQ(occurrences.begin()->Day().Value(), 3u);
  EXPECT_EQ(occurrences.rbegin()->WorkoutName(), L"b");
}

TEST(FitnessWorkouts, OccurrenceAndLimitsLayouts) {
  const ftx::WorkoutOccurrence_t occurrence(L"Tempo", glo::GpsTime_t(0x12345678));
  const std::vector<uint8_t> bytes = Bytes().field("Tempo", 16).u32(0x12345678);
  EXPECT_EQ(occurrence.ProduceFrame().Bytes(), bytes);
  ftx::WorkoutOccurrence_t back;
  accept(back, 992, bytes);
  EXPECT_EQ(back.WorkoutName(), L"Tempo");
  EXPECT_EQ(back.Day().Value(), 0x12345678u);
  // The day is kept as the device gives it, even where it means no time.
  accept(back, 992, Bytes().field("x", 16).u32(0));
  EXPECT_EQ(back.Day().Value(), 0u);
  EXPECT_THROW(accept(back, 992, Bytes().field("x", 16).u16(0)), iol::BadFrame_t);

  ftx::WorkoutLimits_t limits;
  accept(limits, 994, Bytes().u32(100).u32(20).u32(200));
  EXPECT_EQ(limits.MaxWorkouts(), 100u);
  EXPECT_EQ(limits.MaxUnscheduledWorkouts(), 20u);
  EXPECT_EQ(limits.MaxOccurrences(), 200u);
  EXPECT_EQ(limits.ProduceFrame().Bytes(), Bytes().u32(100).u32(20).u32(200).get());
  EXPECT_THROW(accept(limits, 994, Bytes().u32(1).u32(2)), iol::BadFrame_t);
  EXPECT_EQ(limits.MaxWorkouts(), 100u);

  ftx::CourseLimits_t courseLimits;
  accept(courseLimits, 1066, Bytes().u32(50).u32(500).u32(200).u32(10000));
  EXPECT_EQ(courseLimits.MaxCourses(), 50u);
  EXPECT_EQ(courseLimits.MaxCourseLaps(), 500u);
  EXPECT_EQ(courseLimits.MaxCoursePoints(), 200u);
  EXPECT_EQ(courseLimits.MaxCourseTrackpoints(), 10000u);
  EXPECT_EQ(courseLimits.ProduceFrame().Bytes(), Bytes().u32(50).u32(500).u32(200).u32(10000).get());
  EXPECT_THROW(accept(courseLimits, 1066, Bytes().u32(1).u32(2).u32(3)), iol::BadFrame_t);
  EXPECT_EQ(courseLimits.MaxCourseTrackpoints(), 10000u);
}

// ---- Runs.

TEST(FitnessRuns, D1009) {
  const std::vector<uint8_t> workout = workoutBytes(1, {stepSlot("Go", 0, 0, 60, 0, 0, 2, 0)}, "Hills", 0);
  const std::vector<uint8_t> unnamed = workoutBytes(1, {stepSlot("Go", 0, 0, 60, 0, 0, 2, 0)}, "", 0);
  ftx::D1009Run_t run;
  accept(run, 990, d1009(0xFFFF, 3, 5, 1, 0x00, 2, 0, 0));
  EXPECT_EQ(run.Run().mTrackIndex, 65535);
  EXPECT_EQ(run.Run().mFirstLapIndex, 3);
  EXPECT_EQ(run.Run().mLastLapIndex, 5);
  EXPECT_EQ(run.Run().mSport, ftx::eBiking);
  EXPECT_EQ(run.Run().mMultisport, 2u);
  EXPECT_FALSE(run.Run().mWorkout);
  EXPECT_FALSE(run.Run().mQuickWorkout);

  accept(run, 990, d1009(1, 0, 0, 0, 0x04, 0, 1800, bits(5000.0f)));
  EXPECT_EQ(run.Run().mQuickWorkout.Value(), (ftx::Run_t::QuickWorkout_t{1800, 5000.0f}));
  accept(run, 990, d1009(1, 0, 0, 0, 0x04, 0, 1800, bits(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_FALSE(run.Run().mQuickWorkout);

  accept(run, 990, d1009(1, 0, 0, 0, 0x02, 0, 0, 0).raw(workout));
  EXPECT_EQ(run.Run().mWorkout.Value().Name(), L"Hills");
  EXPECT_EQ(run.Run().mProgram, 0x02u);
  accept(run, 990, d1009(1, 0, 0, 0, 0x08, 0, 0, 0).raw(workout));
  EXPECT_TRUE(run.Run().mWorkout);
  // A workout without a name is read and dropped.
  accept(run, 990, d1009(1, 0, 0, 0, 0x02, 0, 0, 0).raw(unnamed));
  EXPECT_FALSE(run.Run().mWorkout);

  for (const auto& refused :
       {d1009(1, 0, 0, 3, 0, 0, 0, 0), d1009(1, 0, 0, 0, 0, 3, 0, 0), d1009(1, 0, 0, 0, 0x02, 0, 0, 0),
        d1009(1, 0, 0, 0, 0x02, 0, 0, 0).raw(workoutBytes(1, {stepSlot("", 0, 0, 0, 0, 8, 0, 0)}, "Bad", 0))}) {
    EXPECT_THROW(accept(run, 990, refused), iol::BadFrame_t);
  }
  std::vector<uint8_t> cut = d1009(1, 0, 0, 0, 0, 0, 0, 0);
  cut.pop_back();
  EXPECT_THROW(accept(run, 990, cut), iol::BadFrame_t);
  EXPECT_THROW(run.ProduceFrame(), glo::Assert_t);
}

// The D1000 and D1010 fixed part (D1000 has zeros where D1010 has its multisport byte).
Bytes d1010(int32_t track, int32_t first, int32_t last, uint8_t sport, uint8_t program, uint8_t multisport,
            uint32_t quickTime, float quickDistance) {
  return Bytes()
      .i32(track)
      .i32(first)
      .i32(last)
      .u8(sport)
      .u8(program)
      .u8(multisport)
      .u8(0)
      .u32(quickTime)
      .f32(quickDistance);
}

TEST(FitnessRuns, D1000AndD1010) {
  const std::vector<uint8_t> unnamed = workoutBytes(1, {stepSlot("Go", 0, 0, 60, 0, 0, 2, 0)}, "", 0);
  struct Case {
    bool d1010;
    std::vector<uint8_t> bytes;
    bool accepted;
    uint32_t program;
    uint32_t multisport;
    bool quick;
    bool workout;
  };
  const std::vector<Case> cases = {
      {false, d1010(4, 0, 2, 0, 0, 0, 0, 0), true, 32, 0, false, false},
      {false, d1010(4, 0, 2, 0, 1, 0, 600, 1000), true, 5, 0, true, false},
      {false, d1010(4, 0, 2, 0, 2, 0, 0, 0).raw(unnamed), true, 2, 0, false, true},  // taken whatever its name
      {false, d1010(4, 0, 2, 0, 31, 0, 0, 0), true, 32, 0, false, false},
      {false, d1010(4, 0, 2, 0, 32, 0, 0, 0), false, 0, 0, false, false},
      {false, d1010(4, 0, 2, 3, 0, 0, 0, 0), false, 0, 0, false, false},
      {false, d1010(4, 0, 2, 0, 2, 0, 0, 0), false, 0, 0, false, false},  // the workout is missing
      {true, d1010(4, 0, 2, 0, 3, 2, 0, 0), true, 32, 2, false, false},
      {true, d1010(4, 0, 2, 0, 4, 0, 0, 0), false, 0, 0, false, false},
      {true, d1010(4, 0, 2, 0, 0, 3, 0, 0), false, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ftx::RunPacket_t> run;
    if (c.d1010) run = std::make_unique<ftx::D1010Run_t>();
    else run = std::make_unique<ftx::D1000Run_t>();
    if (!c.accepted) {
      EXPECT_THROW(accept(*run, 990, c.bytes), iol::BadFrame_t);
      continue;
    }
    accept(*run, 990, c.bytes);
    EXPECT_EQ(run->Run().mTrackIndex, 4);
    EXPECT_EQ(run->Run().mLastLapIndex, 2);
    EXPECT_EQ(run->Run().mProgram, c.program);
    EXPECT_EQ(run->Run().mMultisport, c.multisport);
    EXPECT_EQ(bool(run->Run().mQuickWorkout), c.quick);
    EXPECT_EQ(bool(run->Run().mWorkout), c.workout);
  }
}

// ---- Laps.

TEST(FitnessLaps, D906) {
  ftx::D906Lap_t lap;
  accept(lap, 149,
         Bytes()
             .u32(5000)
             .u32(12345)
             .f32(1609.5f)
             .i32(100)
             .i32(200)
             .i32(kNoPosition)
             .i32(kNoPosition)
             .u16(95)
             .u8(3)
             .u8(9));
  EXPECT_EQ(lap.Lap().mStartTime, deviceTime(5000));
  EXPECT_DOUBLE_EQ(lap.Lap().mTotalTime.Seconds(), 123.45);
  EXPECT_EQ(lap.Lap().mDistance, 1609.5f);
  EXPECT_EQ(lap.Lap().mBeginPosition.Value(), geo::Position_t(100, 200));
  EXPECT_FALSE(lap.Lap().mEndPosition);
  EXPECT_EQ(lap.Lap().mCalories, 95);
  EXPECT_EQ(lap.TrackIndex(), 3);
  EXPECT_FALSE(lap.Lap().mAverageHeartRate);
  EXPECT_FALSE(lap.Lap().mMaximumSpeed);
  EXPECT_FALSE(lap.Lap().mCadence.IsValid());
  EXPECT_EQ(lap.Lap().mTriggerMethod, ftx::Lap_t::eManual);
  EXPECT_THROW(accept(lap, 149, Bytes().u32(0).zeros(28)), iol::BadFrame_t);
  EXPECT_THROW(accept(lap, 149, Bytes().u32(5000).zeros(27)), iol::BadFrame_t);
  EXPECT_THROW(lap.ProduceFrame(), glo::Assert_t);
}

TEST(FitnessLaps, D1001) {
  const auto d1001 = [](uint32_t start, uint8_t intensity) {
    return Bytes().u32(7).u32(start).u32(6000).f32(1000).f32(4.5f).i32(1).i32(2).i32(3).i32(4).u16(80).u8(150).u8(0).u8(
        intensity);
  };
  ftx::D1001Lap_t lap;
  accept(lap, 149, d1001(5000, 1));
  EXPECT_EQ(lap.LapIndex(), 7u);
  EXPECT_DOUBLE_EQ(lap.Lap().mTotalTime.Seconds(), 60.0);
  EXPECT_EQ(lap.Lap().mMaximumSpeed.Value(), 4.5f);
  EXPECT_EQ(lap.Lap().mEndPosition.Value(), geo::Position_t(3, 4));
  EXPECT_EQ(lap.Lap().mAverageHeartRate.Value(), 150);
  EXPECT_FALSE(lap.Lap().mMaximumHeartRate);
  EXPECT_EQ(lap.Lap().mIntensity, ftx::eResting);
  EXPECT_FALSE(lap.Lap().mFatCalories);
  EXPECT_THROW(accept(lap, 149, d1001(5000, 2)), iol::BadFrame_t);
  EXPECT_THROW(accept(lap, 149, d1001(0xFFFFFFFF, 0)), iol::BadFrame_t);
}

TEST(FitnessLaps, D1011AndD1015) {
  ftx::D1011Lap_t lap;
  accept(lap, 149, d1011(0xFFFE, 5000, 0, 88, 4));
  EXPECT_EQ(lap.LapIndex(), 0xFFFEu);
  EXPECT_FALSE(lap.Lap().mBeginPosition);
  EXPECT_FALSE(lap.Lap().mEndPosition);
  EXPECT_EQ(lap.Lap().mMaximumHeartRate.Value(), 180);
  EXPECT_EQ(lap.Lap().mCadence.Byte(), 88);
  EXPECT_EQ(lap.Lap().mTriggerMethod, ftx::Lap_t::eHeartRate);
  EXPECT_THROW(accept(lap, 149, d1011(1, 5000, 0, 88, 5)), iol::BadFrame_t);
  EXPECT_THROW(accept(lap, 149, d1011(1, 5000, 2, 88, 0)), iol::BadFrame_t);
  EXPECT_THROW(accept(lap, 149, d1011(1, 0, 0, 88, 0)), iol::BadFrame_t);
  EXPECT_EQ(lap.LapIndex(), 0xFFFEu);  // refused frames leave the record as it was

  ftx::D1015Lap_t fat;
  accept(fat, 149, d1011(2, 5000, 0, 255, 1).u8(0).u16(0).u16(0xFFFF));
  EXPECT_FALSE(fat.Lap().mFatCalories);
  EXPECT_FALSE(fat.Lap().mCadence.IsValid());
  accept(fat, 149, d1011(2, 5000, 0, 255, 1).u8(0).u16(0).u16(40));
  EXPECT_EQ(fat.Lap().mFatCalories.Value(), 40);
  EXPECT_THROW(accept(fat, 149, d1011(2, 5000, 0, 255, 1).u8(0).u16(0).u8(40)), iol::BadFrame_t);
  EXPECT_THROW(accept(fat, 149, d1011(2, 5000, 0, 255, 6).u8(0).u16(0).u16(40)), iol::BadFrame_t);
}

}  // namespace
