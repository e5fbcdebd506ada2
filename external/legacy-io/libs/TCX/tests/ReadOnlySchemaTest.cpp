// The schemas the program only reads (TCX v1, the workout and the history database), field by
// field, with their differences from TCX v2 and their missing folders.

#include "LegacyTestEnv.h"
#include "TCX/HD1/HD1_All.h"
#include "TCX/NLFC1/NLFC1_All.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/WD1/WD1_All.h"
#include "TcxTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kTc1 = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v1";
const std::string kWd1 = "http://www.dodoze.com/xmlschemas/WorkoutDatabase/v1";
const std::string kHd1 = "http://www.dodoze.com/xmlschemas/HistoryDatabase/v1";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const tcxtest::Site kMissingElement{"external/legacy-io/libs/XML/impl/XML_Utilities", 27};
const tcxtest::Site kMissingList{"external/legacy-io/libs/XML/impl/XML_Utilities", 64};

TEST(TcxReadOnlySchemas, AVersionOneHistoryReadsFieldByField) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("v1-history.tcx"), tcxtest::Registry());
  const auto& root = read.Make<tc1::DovezideZeroreDozodazu_t>();
  EXPECT_FALSE(root.Workouts.IsValid());
  const auto& history = root.History.Value();
  ASSERT_EQ(history.Running.Folder.size(), 1u);
  const auto& club = history.Running.Folder[0];
  EXPECT_EQ(club.Name.Value(), L"Club");
  const auto& lap = club.Run.at(0).Lap.at(0);
  EXPECT_EQ(lap.StartTime.Value().StrUtc(), L"2006-03-04T08:00:00Z");
  EXPECT_DOUBLE_EQ(lap.TotalTimeSeconds.Value(), 1800.25);
  EXPECT_DOUBLE_EQ(lap.DistanceMeters.Value(), 5000);
  EXPECT_DOUBLE_EQ(lap.MaximumSpeed.Value().Value(), 4.5);
  EXPECT_EQ(lap.Calories.Value(), 350);
  EXPECT_EQ(lap.AverageHeartRateBpm.Value().Value(), 151);
  EXPECT_EQ(lap.MaximumHeartRateBpm.Value().Value(), 178);
  EXPECT_EQ(lap.Intensity.Value(), L"Active");
  EXPECT_EQ(lap.Cadence.Value().Value(), 255);
  EXPECT_EQ(lap.TriggerMethod.Value(), L"Distance");
  ASSERT_EQ(lap.Track.size(), 2u);
  EXPECT_TRUE(lap.Track[1].Trackpoint.empty());
  const auto& point = lap.Track[0].Trackpoint[0];
  EXPECT_DOUBLE_EQ(point.Position.Value().LatitudeDegrees.Value(), 51.5);
  EXPECT_DOUBLE_EQ(point.Position.Value().LongitudeDegrees.Value(), -0.12);
  EXPECT_DOUBLE_EQ(point.AltitudeMeters.Value().Value(), 35);
  EXPECT_EQ(point.HeartRateBpm.Value().Value(), 98);
  EXPECT_EQ(point.Cadence.Value().Value(), 80);
  EXPECT_EQ(point.SensorState.Value().Value(), L"Absent");
  EXPECT_FALSE(lap.Track[0].Trackpoint[1].Position.IsValid());
  EXPECT_EQ(lap.Notes.Value().Value(), L"Windy");
  EXPECT_EQ(lap.Extensions.Value().Wildcards.Elements().at(0).Make<nlfc1::FatCalories_t>().Value.Value(), 120);
  const auto& run = club.Run[0];
  EXPECT_EQ(run.Notes.Value().Value(), L"Club run");
  EXPECT_TRUE(run.Training.Value().VirtualPartner.Value());
  EXPECT_EQ(run.Training.Value().Plan.Value().Type.Value(), L"Workout");
  EXPECT_FALSE(run.Training.Value().Plan.Value().IntervalWorkout.Value());
  EXPECT_EQ(run.Training.Value().Plan.Value().Name.Value().Value(), L"Tempo");
  EXPECT_EQ(club.Week.at(0).StartDay.Value().StrUtc(), L"2006-02-27T00:00:00Z");
  EXPECT_EQ(history.Running.Run.size(), 1u);
  EXPECT_TRUE(history.Biking.Run.empty());
  EXPECT_FALSE(history.Other.Week.at(0).Notes.IsValid());
  const auto& session = history.MultiSport.MultiSportSession.at(0);
  EXPECT_EQ(session.FirstSport.Sport.Value(), L"Running");
  ASSERT_EQ(session.NextSport.size(), 2u);
  EXPECT_EQ(session.NextSport[0].Sport.Value(), L"Biking");
  EXPECT_EQ(session.NextSport[0].Transition.Value().Calories.Value(), 5);
  EXPECT_FALSE(session.NextSport[1].Transition.IsValid());
  EXPECT_TRUE(session.NextSport[1].Run.Lap.empty());
  EXPECT_EQ(session.Notes.Value().Value(), L"Duathlon");
  EXPECT_EQ(history.MultiSport.Folder.at(0).Name.Value(), L"Races");
}

TEST(TcxReadOnlySchemas, VersionOneWorkoutsAndCoursesReadFieldByField) {
  const xml::WildcardPtr_t workouts = tcxtest::Read(tcxtest::Fixture("v1-workouts.tcx"), tcxtest::Registry());
  const auto& folders = workouts.Make<tc1::DovezideZeroreDozodazu_t>().Workouts.Value();
  const auto& ladder = folders.Running.Folder.at(0).Workout.at(0);
  EXPECT_EQ(ladder.Name.Value(), L"Ladder");
  const auto& repeat = ladder.Step.at(0).Repeat_t();
  EXPECT_EQ(repeat.StepId.Value(), 3u);
  EXPECT_EQ(repeat.Repetitions.Value(), 3u);
  const auto& fast = repeat.Child.at(0).Step_t();
  EXPECT_EQ(fast.Name.Value().Value(), L"Fast");
  EXPECT_EQ(fast.Duration.Distance_t().Meters.Value(), 800);
  const auto& zone = fast.Target.Speed_t().SpeedZone.CustomSpeedZone_t();
  EXPECT_EQ(zone.ViewAs.Value(), L"Speed");
  EXPECT_DOUBLE_EQ(zone.HighInMetersPerSecond.Value(), 4.6);
  const auto& back = repeat.Child.at(1).Step_t();
  EXPECT_EQ(back.Duration.HeartRateBelow_t().HeartRate.HeartRateInBeatsPerMinute_t().Value.Value(), 125);
  EXPECT_DOUBLE_EQ(back.Target.Cadence_t().High.Value(), 95);
  EXPECT_EQ(ladder.ScheduledOn.at(0).Value().StrUtc(), L"2006-06-01T12:00:00Z");
  EXPECT_EQ(ladder.Notes.Value().Value(), L"Ladder down");
  const auto& spin = folders.Biking.Workout.at(0);
  EXPECT_EQ(spin.Step.at(0).Step_t().Duration.CaloriesBurned_t().Calories.Value(), 300);
  EXPECT_EQ(spin.Step.at(0).Step_t().Target.Speed_t().SpeedZone.PredefinedSpeedZone_t().Number.Value(), 4u);
  EXPECT_EQ(spin.Step.at(1).Step_t().Target.HeartRate_t().HeartRateZone.PredefinedHeartRateZone_t().Number.Value(), 5u);
  EXPECT_TRUE(spin.Step.at(2).Step_t().Duration.IsUserInitiated_t());

  const xml::WildcardPtr_t courses = tcxtest::Read(tcxtest::Fixture("v1-courses.tcx"), tcxtest::Registry());
  const auto& folder = courses.Make<tc1::DovezideZeroreDozodazu_t>().Courses.Value().CourseFolder;
  const auto& cliff = folder.Folder.at(0).Course.at(0);
  EXPECT_EQ(cliff.Name.Value(), L"Cliff path");
  EXPECT_EQ(cliff.Lap.at(0).AverageHeartRateBpm.Value().Value(), 140);
  EXPECT_FALSE(cliff.Lap.at(0).MaximumHeartRateBpm.IsValid());
  EXPECT_EQ(cliff.CoursePoint.at(0).PointType.Value(), L"Hors Category");
  EXPECT_EQ(folder.Course.at(0).Name.Value(), L"Park");
}

TEST(TcxReadOnlySchemas, AWorkoutDatabaseReadsFieldByField) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("workout-database.xml"), tcxtest::Registry());
  const auto& database = read.Make<wd1::WorkoutDatabase_t>();
  const auto& strides = database.Running.Folder.at(0).Folder.at(0).Workout.at(0);
  EXPECT_EQ(database.Running.Folder[0].Folder[0].Name.Value(), L"Week 1");
  EXPECT_EQ(strides.Name.Value(), L"Strides");
  EXPECT_EQ(strides.Step.at(0).Repeat_t().Repetitions.Value(), 6u);
  EXPECT_EQ(
      strides.Step[0].Repeat_t().Child.at(0).Step_t().Target.Speed_t().SpeedZone.PredefinedSpeedZone_t().Number.Value(),
      8u);
  EXPECT_EQ(strides.ScheduledOn.size(), 2u);
  const auto& recovery = database.Running.Workout.at(0).Step.at(0).Step_t();
  EXPECT_EQ(recovery.Name.Value().Value(), L"Jog");
  const auto& zone = recovery.Target.HeartRate_t().HeartRateZone.CustomHeartRateZone_t();
  EXPECT_EQ(zone.Low.HeartRateInBeatsPerMinute_t().Value.Value(), 110);
  EXPECT_EQ(zone.High.HeartRateAsPercentOfMax_t().Value.Value(), 70);
  const auto& climb = database.Biking.Workout.at(0);
  EXPECT_EQ(climb.Step.size(), 4u);
  EXPECT_EQ(climb.Step[0].Step_t().Duration.HeartRateAbove_t().HeartRate.HeartRateInBeatsPerMinute_t().Value.Value(),
            165);
  EXPECT_EQ(climb.Step[0].Step_t().Target.Speed_t().SpeedZone.CustomSpeedZone_t().ViewAs.Value(), L"Pace");
  EXPECT_TRUE(climb.Step[1].Step_t().Target.IsNone_t());
  EXPECT_TRUE(climb.Step[3].Step_t().Duration.IsUserInitiated_t());
  EXPECT_TRUE(database.Other.Workout.empty());
  // A copy outlives the root it was taken from.
  std::unique_ptr<wd1::WorkoutDatabase_t> copy;
  {
    const xml::WildcardPtr_t again = tcxtest::Read(tcxtest::Fixture("workout-database.xml"), tcxtest::Registry());
    copy = std::make_unique<wd1::WorkoutDatabase_t>(again.Make<wd1::WorkoutDatabase_t>());
  }
  EXPECT_EQ(tcxtest::Write(*copy), tcxtest::Write(database));
}

TEST(TcxReadOnlySchemas, AHistoryDatabaseReadsFieldByField) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("history-database.xml"), tcxtest::Registry());
  const auto& database = read.Make<hd1::HistoryDatabase_t>();
  const auto& folder = database.Running.Folder.at(0);
  EXPECT_EQ(folder.Name.Value(), L"2004");
  EXPECT_EQ(folder.Notes.Value().Value(), L"Autumn");
  const auto& lap = folder.Run.at(0).Lap.at(0);
  EXPECT_DOUBLE_EQ(lap.TotalTimeSeconds.Value(), 2700.5);
  EXPECT_EQ(lap.Calories.Value(), 560);
  EXPECT_EQ(lap.AverageHeartRateBpm.Value().Value(), 148);
  const auto& point = lap.Track.at(0).Trackpoint.at(0);
  EXPECT_DOUBLE_EQ(point.Position.Value().AltitudeMeters.Value().Value(), 40);
  EXPECT_DOUBLE_EQ(point.Position.Value().LatitudeDegrees.Value(), 48.85);
  EXPECT_EQ(point.HeartRateBpm.Value().Value(), 120);
  EXPECT_EQ(folder.Week.at(0).Notes.Value().Value(), L"Peak week");
  EXPECT_FALSE(database.Biking.Run.at(0).Lap.at(0).AverageHeartRateBpm.IsValid());
  const auto& session = database.MultiSport.MultiSportSession.at(0);
  EXPECT_EQ(session.FirstSport.Sport.Value(), L"Running");
  EXPECT_EQ(session.NextSport.at(0).Transition.Value().Calories.Value(), 6);
  EXPECT_EQ(session.NextSport[0].Run.Notes.Value().Value(), L"Bike leg");
  EXPECT_EQ(database.MultiSport.Week.size(), 1u);
}

TEST(TcxReadOnlySchemas, ACadenceTargetIsAVersionOneTargetButNoWorkoutDatabaseOne) {
  const std::string step =
      "<Step xmlns:xsi=\"" + kXsi +
      "\" xsi:type=\"Step_t\"><StepId>1</StepId><Duration xsi:type=\"Time_t\"><Seconds>60</Seconds>"
      "</Duration><Intensity>Active</Intensity><Target xsi:type=\"Cadence_t\"><Low>80</Low>"
      "<High>90</High></Target></Step>";
  const tcxtest::Dom v1("<Workout xmlns=\"" + kTc1 + "\"><Name>w</Name>" + step + "</Workout>");
  const tc1::Workout_t workout(v1.Root(), v1.Stream());
  EXPECT_DOUBLE_EQ(workout.Step.at(0).Step_t().Target.Cadence_t().Low.Value(), 80);
  const tcxtest::Dom database("<Workout xmlns=\"" + kWd1 + "\"><Name>w</Name>" + step + "</Workout>");
  tcxtest::ExpectFailureAt([&] { wd1::Workout_t(database.Root(), database.Stream()); },
                           {"external/legacy-io/libs/TCX/WD1/WD1_TargetPtr_t", 46});
}

TEST(TcxReadOnlySchemas, MissingMandatoryFoldersFailAtTheirLookups) {
  const struct {
    std::string document;
    std::function<void(const tcxtest::Dom&)> read;
    tcxtest::Site site;
  } rows[] = {
      {"<History xmlns=\"" + kTc1 + "\"><Biking Name=\"b\"/><Other Name=\"o\"/><MultiSport Name=\"m\"/></History>",
       [](const tcxtest::Dom& d) { tc1::History_t(d.Root(), d.Stream()); }, kMissingList},
      {"<History xmlns=\"" + kTc1 + "\"><Running Name=\"r\"/><Biking Name=\"b\"/><Other Name=\"o\"/></History>",
       [](const tcxtest::Dom& d) { tc1::History_t(d.Root(), d.Stream()); }, kMissingList},
      {"<Workouts xmlns=\"" + kTc1 + "\"><Running Name=\"r\"/><Other Name=\"o\"/></Workouts>",
       [](const tcxtest::Dom& d) { tc1::Workouts_t(d.Root(), d.Stream()); }, kMissingList},
      {"<MultiSportSession xmlns=\"" + kTc1 + "\"><Notes>n</Notes></MultiSportSession>",
       [](const tcxtest::Dom& d) { tc1::MultiSportSession_t(d.Root(), d.Stream()); }, kMissingElement},
      {"<FirstSport xmlns=\"" + kTc1 + "\" Sport=\"Running\"/>",
       [](const tcxtest::Dom& d) { tc1::FirstSport_t(d.Root(), d.Stream()); }, kMissingList},
      {"<WorkoutDatabase xmlns=\"" + kWd1 + "\"><Running Name=\"r\"/><Other Name=\"o\"/></WorkoutDatabase>",
       [](const tcxtest::Dom& d) { wd1::WorkoutDatabase_t(d.Root(), d.Stream()); }, kMissingList},
      {"<HistoryDatabase xmlns=\"" + kHd1 +
           "\"><Running Name=\"r\"/><Biking Name=\"b\"/><Other Name=\"o\"/></HistoryDatabase>",
       [](const tcxtest::Dom& d) { hd1::HistoryDatabase_t(d.Root(), d.Stream()); }, kMissingList},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.document);
    const tcxtest::Dom dom(row.document);
    tcxtest::ExpectFailureAt([&] { row.read(dom); }, row.site);
  }
}

TEST(TcxReadOnlySchemas, AFolderTreeOfSixtyFiveLevelsFailsCleanly) {
  xml::Document_t document;
  EXPECT_THROW(document.Read(xml::IStringStream_t(tcxtest::Fixture("bad/history-database-deep-folders.xml"),
                                                  tcxtest::Registry())),
               xml::Exception_t);
  EXPECT_FALSE(document.Root());
  // The same tree one level shallower is read.
  std::string shallower = tcxtest::Fixture("bad/history-database-deep-folders.xml");
  shallower.replace(shallower.find("<Folder Name=\"64\"></Folder>"),
                    std::string("<Folder Name=\"64\"></Folder>").size(), "");
  document.Read(xml::IStringStream_t(shallower, tcxtest::Registry()));
  EXPECT_EQ(document.Root().Make<hd1::HistoryDatabase_t>().Running.Folder.at(0).Name.Value(), L"0");
}

}  // namespace
