// Every fixture is read through the registry (validated against the schema files), written
// back and compared as canonical DOM; what is written is valid and reads back the same.

#include "LegacyTestEnv.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Streams.h"
#include "TCX/WX1/WX1_All.h"
#include "TcxTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(TcxRoundTrip, EveryFixtureIsWrittenBackAsItWasRead) {
  const auto names = tcxtest::GoodFixtures();
  ASSERT_EQ(names.size(), 27u);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const tcx::IFileStream_t file(legacytest::Wide(tcxtest::FixturesFolder() + name), tcxtest::Registry());
    xml::Document_t document;
    document.Read(file);
    ASSERT_TRUE(document.Encoding().has_value());
    ASSERT_EQ(dynamic_cast<xml::UnknownWildcard_t*>(document.Root().Get()), nullptr);
    const std::string written = tcxtest::Write(*document.Root().Get());
    EXPECT_EQ(tcxtest::Canonical(written), tcxtest::Canonical(tcxtest::Fixture(name))) << written;
    // What was written is valid and reads back the same.
    xml::Document_t again;
    again.Read(tcx::IStringStream_t(written, tcxtest::Registry()));
    EXPECT_EQ(tcxtest::Write(*again.Root().Get()), written);
  }
}

TEST(TcxRoundTrip, ACopiedRootWritesWhatTheRootWrites) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("workouts.tcx"), tcxtest::Registry());
  const tc2::DovezideZeroreDozodazu_t copy(read.Make<tc2::DovezideZeroreDozodazu_t>());
  EXPECT_EQ(tcxtest::Write(copy), tcxtest::Write(read.Make<tc2::DovezideZeroreDozodazu_t>()));
}

TEST(TcxRoundTripValues, TheActivityFixtureReadsFieldByField) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("activities.tcx"), tcxtest::Registry());
  const auto& root = read.Make<tc2::DovezideZeroreDozodazu_t>();
  const auto& activities = root.Activities.Value().Activity;
  ASSERT_EQ(activities.size(), 2u);
  const auto& run = activities[0];
  EXPECT_EQ(run.Sport.Value(), L"Running");
  EXPECT_EQ(run.Id.Value().StrUtc(), L"2007-05-14T09:03:07Z");
  ASSERT_EQ(run.Lap.size(), 2u);
  const auto& lap = run.Lap[0];
  EXPECT_DOUBLE_EQ(lap.TotalTimeSeconds.Value(), 600.5);
  EXPECT_EQ(lap.Calories.Value(), 112);
  EXPECT_EQ(lap.AverageHeartRateBpm.Value().xsi_type.Value().Value(), L"HeartRateInBeatsPerMinute_t");
  EXPECT_FALSE(lap.MaximumHeartRateBpm.Value().xsi_type.IsValid());
  EXPECT_EQ(lap.Cadence.Value().Value(), 88);
  EXPECT_EQ(lap.Track.size(), 2u);
  EXPECT_EQ(lap.Track[0].Trackpoint.size(), 2u);
  EXPECT_FALSE(lap.Track[0].Trackpoint[1].Position.IsValid());
  EXPECT_DOUBLE_EQ(lap.Track[1].Trackpoint[0].Position.Value().LongitudeDegrees.Value(), 179.999999);
  EXPECT_EQ(lap.Notes.Value().Value(), L"First lap \U0001F3C3 ok");
  EXPECT_FALSE(run.Lap[1].MaximumSpeed.IsValid());
  EXPECT_TRUE(run.Training.Value().Plan.Value().IntervalWorkout.Value());
  EXPECT_EQ(run.Creator.Value().Device_t().UnitId.Value(), 3412345678u);
  EXPECT_EQ(root.Author.Value().Application_t().PartNumber.Value(), L"006-A0123-00");
  EXPECT_FALSE(root.Author.Value().Application_t().Build.Time.IsValid());
}

TEST(TcxRoundTripValues, TheWorkoutFixtureKeepsItsRepeatsAndPowerSteps) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("workouts.tcx"), tcxtest::Registry());
  const auto& workouts = read.Make<tc2::DovezideZeroreDozodazu_t>().Workouts.Value().Workout;
  ASSERT_EQ(workouts.size(), 2u);
  const auto& repeat = workouts[0].Step[1].Repeat_t();
  EXPECT_EQ(repeat.Repetitions.Value(), 4u);
  const auto& nested = repeat.Child[1].Repeat_t();
  EXPECT_EQ(nested.Child[0].Step_t().Duration.HeartRateAbove_t().HeartRate.HeartRateAsPercentOfMax_t().Value.Value(),
            85);
  EXPECT_TRUE(workouts[0].Step[2].Step_t().Target.IsNone_t());
  const auto& power = workouts[1].Extensions.Value().Wildcards.Elements().at(0).Make<wx1::Steps_t>();
  ASSERT_EQ(power.Step.size(), 2u);
  EXPECT_EQ(power.Step[0].StepId.Value(), 2u);
  EXPECT_EQ(power.Step[0].Target.PowerZone.PredefinedPowerZone_t().Number.Value(), 4u);
  const auto& custom = power.Step[1].Target.PowerZone.CustomPowerZone_t();
  EXPECT_EQ(custom.Low.PowerAsPercentOfFTP_t().Value.Value(), 95);
  EXPECT_EQ(custom.High.PowerInWatts_t().Value.Value(), 320);
}

}  // namespace
