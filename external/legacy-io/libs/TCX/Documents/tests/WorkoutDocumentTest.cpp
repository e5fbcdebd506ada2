// Workouts: received from the simulated packet-protocol device (steps, repeats, targets and
// scheduled days), read from TCX v2, TCX v1 and workout-database files into folders and
// collections, and written back as TCX v2.

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_Duration.h"
#include "FDB/FDB_Step.h"
#include "FDB/FDB_Target.h"
#include "FDB/FDB_WorkoutDocument.h"
#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"
#include "SimDevice.h"
#include "TCX/Documents/TCX_WorkoutDocument.h"
#include "TCX/TC2/TC2_All.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_Debug.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

usbsim::SimWorkoutStep step(const std::string& name, uint8_t durationType, uint16_t durationValue, uint8_t targetType,
                            uint8_t targetValue, float low = 0, float high = 0, uint8_t intensity = 0) {
  return {name, low, high, durationValue, intensity, durationType, targetType, targetValue};
}

usbsim::SimFitnessData deviceWorkouts() {
  usbsim::SimFitnessData data;
  usbsim::SimWorkout repeats;
  repeats.name = "Repeats";
  repeats.steps = {step("A", 0, 600, 2, 0), step("B", 3, 150, 1, 0, 120, 160), step("", 2, 85, 1, 0, 80, 95, 1),
                   step("", 6, 2, 4, 3)};
  usbsim::SimWorkout speeds;
  speeds.name = "Speeds";
  speeds.sport = 2;
  speeds.steps = {step("Custom", 1, 400, 0, 0, 3.5f, 4.5f), step("Zone", 4, 100, 0, 3),
                  step("Cad", 5, 0, 3, 0, 80, 90)};
  data.workouts = {repeats, speeds};
  data.occurrences = {{"Repeats", 600000000}, {"Repeats", 600086400}, {"Speeds", 0}, {"Nobody", 600000000}};
  data.workoutLimits = {100, 20, 200};
  return data;
}

TEST(TcxWorkouts, DeviceWorkoutsKeepTheirStepsRepeatsTargetsAndDays) {
  tcxdoctest::SimDevice device(deviceWorkouts());
  fdb::WorkoutData_t workouts;
  fdb::ReceiveWorkouts(device.Channel(), workouts, nullptr);
  ASSERT_EQ(workouts.size(), 2u);
  const fdb::WorkoutWithSport_t& repeats = *workouts.NoCaseFind(L"Repeats");
  EXPECT_EQ(repeats.Sport(), ftx::eRunning);
  const fdb::Workout_t& workout = repeats.Workout();
  EXPECT_EQ(workout.ScheduledDates().size(), 2u);
  EXPECT_EQ(*workout.ScheduledDates().begin(), glo::Time_t(glo::Time_t(tcxdoctest::kDeviceEpoch + 600000000).YearUtc(),
                                                           glo::Time_t(tcxdoctest::kDeviceEpoch + 600000000).MonthUtc(),
                                                           glo::Time_t(tcxdoctest::kDeviceEpoch + 600000000).DayUtc()));
  ASSERT_EQ(workout.Steps().size(), 2u);
  const auto* first = dynamic_cast<const fdb::LeafStep_t*>(workout.Steps()[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first->Name(), L"A");
  const auto* repeat = dynamic_cast<const fdb::RepeatStep_t*>(workout.Steps()[1].get());
  ASSERT_NE(repeat, nullptr);
  EXPECT_EQ(repeat->Count(), 3);
  ASSERT_EQ(repeat->Children().size(), 2u);
  const auto* above = dynamic_cast<const fdb::LeafStep_t*>(repeat->Children()[0].get());
  const auto& duration = dynamic_cast<const fdb::DurationHR_t&>(above->Duration());
  EXPECT_TRUE(duration.Above());
  EXPECT_EQ(duration.Value(), 50);
  EXPECT_EQ(duration.Type(), fdb::eBeatsPerMinuteType);
  const auto& bpm = dynamic_cast<const fdb::TargetHR_t&>(above->Target());
  EXPECT_EQ(bpm.Zone(), 0u);
  EXPECT_EQ(bpm.Type(), fdb::eBeatsPerMinuteType);
  EXPECT_EQ(bpm.Low(), 20);
  EXPECT_EQ(bpm.High(), 60);
  const auto* rest = dynamic_cast<const fdb::LeafStep_t*>(repeat->Children()[1].get());
  EXPECT_FALSE(rest->Name());
  EXPECT_TRUE(rest->Rest());
  const auto& below = dynamic_cast<const fdb::DurationHR_t&>(rest->Duration());
  EXPECT_FALSE(below.Above());
  EXPECT_EQ(below.Value(), 85);
  EXPECT_EQ(below.Type(), fdb::ePercentMaxType);
  const auto& percent = dynamic_cast<const fdb::TargetHR_t&>(rest->Target());
  EXPECT_EQ(percent.Type(), fdb::ePercentMaxType);
  EXPECT_EQ(percent.Low(), 80);
  EXPECT_EQ(percent.High(), 95);

  const fdb::WorkoutWithSport_t& speeds = *workouts.NoCaseFind(L"Speeds");
  EXPECT_EQ(speeds.Sport(), ftx::eOther);
  EXPECT_TRUE(speeds.Workout().ScheduledDates().empty());  // an invalid day adds none
  const auto& custom = dynamic_cast<const fdb::TargetSpeed_t&>(
      dynamic_cast<const fdb::LeafStep_t&>(*speeds.Workout().Steps()[0]).Target());
  EXPECT_EQ(custom.Zone(), 0u);
  EXPECT_EQ(custom.Type(), fdb::eSpeedType);
  EXPECT_FLOAT_EQ(custom.Low(), 3.5f);
  const auto& zone = dynamic_cast<const fdb::TargetSpeed_t&>(
      dynamic_cast<const fdb::LeafStep_t&>(*speeds.Workout().Steps()[1]).Target());
  EXPECT_EQ(zone.Zone(), 3u);
  EXPECT_EQ(zone.Low(), 0.0f);
}

std::string workoutXml(const std::string& name, const std::string& sport, const std::string& extra = "") {
  return "<Workout Sport=\"" + sport + "\"><Name>" + name +
         "</Name><Step xsi:type=\"Step_t\"><StepId>1</StepId><Duration xsi:type=\"Time_t\"><Seconds>60</Seconds>"
         "</Duration><Intensity>Active</Intensity><Target xsi:type=\"None_t\"/></Step>" +
         extra + "</Workout>";
}

std::string tc2Document(const std::string& folders, const std::string& workouts) {
  return "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
         folders + "<Workouts>" + workouts + "</Workouts></DovezideZeroreDozodazu>";
}

std::string reference(const std::string& id) { return "<WorkoutNameRef><Id>" + id + "</Id></WorkoutNameRef>"; }

const std::string kThree = workoutXml("Tempo Run", "Running", "<ScheduledOn>2009-03-05T12:00:00Z</ScheduledOn>") +
                           workoutXml("Spin", "Biking") + workoutXml("Yoga", "Other");

std::vector<std::wstring> folderNames(const fdb::WorkoutFolder_t& folder) {
  std::vector<std::wstring> names;
  for (const fdb::WorkoutFolder_t& sub : folder.Folders()) names.push_back(sub.Name());
  return names;
}

TEST(TcxWorkouts, TcxV2FilesReadIntoFoldersWithOrWithoutTheirFolders) {
  const fdbtest::FdbStrings strings;
  const std::string withFolders = "<Folders><Workouts><Running Name=\"Runs\">" + reference("Tempo Run") +
                                  "</Running><Biking Name=\"Rides\"/><Other Name=\"Rest\">" + reference("Yoga") +
                                  "</Other></Workouts></Folders>";
  tcx::WorkoutDocument_t document(tc2Document(withFolders, kThree));
  ASSERT_TRUE(document.Database());
  fdb::WorkoutFolder_t folder;
  glo::Optional_t<bool> schedule(true);
  document.Read(folder, schedule);
  EXPECT_EQ(folderNames(folder), (std::vector<std::wstring>{L"Runs", L"Rest"}));
  EXPECT_EQ(folder.Folders()[0].Workouts()[0].ScheduledDates().size(), 1u);
  EXPECT_EQ(folder.NumWorkouts(), 2u);

  tcx::WorkoutDocument_t plain(tc2Document("", kThree));
  plain.Read(folder);
  EXPECT_EQ(folderNames(folder), (std::vector<std::wstring>{L"Running", L"Biking", L"Other"}));
  EXPECT_EQ(folder.Folders()[1].Workouts()[0].Name(), L"Spin");
  EXPECT_TRUE(folder.Folders()[0].Workouts()[0].ScheduledDates().empty());  // the flag was unknown

  fdb::WorkoutData_t workouts;
  document.Database()->Read(workouts);
  EXPECT_EQ(workouts.size(), 3u);
  EXPECT_EQ(workouts.NoCaseFind(L"tempo run")->Workout().ScheduledDates().size(), 1u);

  const xml::Document_t parsed = [&] {
    xml::Document_t read;
    read.Read(xml::IStringStream_t(tc2Document(withFolders, kThree), tcxtest::Registry()));
    return read;
  }();
  fdb::WorkoutFolder_t direct;
  tcx::ReadWorkoutDocument(parsed, direct);
  EXPECT_EQ(folderNames(direct), (std::vector<std::wstring>{L"Runs", L"Rest"}));
  EXPECT_TRUE(direct.Folders()[0].Workouts()[0].ScheduledDates().empty());
  const auto* root = dynamic_cast<const tc2::DovezideZeroreDozodazu_t*>(parsed.Root().Get());
  ASSERT_TRUE(tcx::LookupXmlWorkout(L"TEMPO RUN", *root->Workouts));
  EXPECT_EQ(tcx::LookupXmlWorkout(L"TEMPO RUN", *root->Workouts)->Name.Value(), L"Tempo Run");
  EXPECT_FALSE(tcx::LookupXmlWorkout(L"Tempo", *root->Workouts));

  fdb::WorkoutFolder_t legacy;
  glo::Optional_t<bool> unknown;
  tcx::TC2WorkoutDatabase_t::GetLegacyFdbWorkoutFolders(legacy, root->Folders->Workouts.value(), *root->Workouts,
                                                        unknown);
  EXPECT_EQ(folderNames(legacy), (std::vector<std::wstring>{L"Running", L"Biking", L"Other"}));
  EXPECT_EQ(legacy.Folders()[2].NumWorkouts(), 2u);  // Yoga and the unreferenced Spin
}

TEST(TcxWorkouts, OlderGenerationsAlwaysGiveTheThreeNamedFolders) {
  const fdbtest::FdbStrings strings;
  tcx::WorkoutDocument_t v1(legacytest::Wide(tcxtest::FixturesFolder() + "v1-workouts.tcx"));
  ASSERT_TRUE(dynamic_cast<tcx::TC1WorkoutDatabase_t*>(v1.Database()));
  fdb::WorkoutFolder_t folder;
  v1.Read(folder);
  EXPECT_EQ(folderNames(folder), (std::vector<std::wstring>{L"Running", L"Biking", L"Other"}));
  EXPECT_EQ(folder.Folders()[0].Folders()[0].Name(), L"Track");
  EXPECT_EQ(folder.Folders()[2].NumWorkouts(), 0u);
  fdb::WorkoutData_t workouts;
  v1.Database()->Read(workouts);
  EXPECT_EQ(workouts.size(), folder.NumWorkouts());
  EXPECT_EQ(workouts.NoCaseFind(L"Spin")->Sport(), ftx::eBiking);
  xml::OStringStream_t out;
  EXPECT_THROW(v1.Database()->Write(out), xml::Exception_t);

  tcx::WorkoutDocument_t database(legacytest::Wide(tcxtest::FixturesFolder() + "workout-database.xml"));
  ASSERT_TRUE(dynamic_cast<tcx::WD1WorkoutDatabase_t*>(database.Database()));
  database.Read(folder);
  EXPECT_EQ(folderNames(folder), (std::vector<std::wstring>{L"Running", L"Biking", L"Other"}));
  EXPECT_EQ(folder.Folders()[0].Folders()[0].Folders()[0].Name(), L"Week 1");
}

TEST(TcxWorkouts, MissingAndInvalidFilesGiveNoDatabase) {
  EXPECT_FALSE(tcx::WorkoutDocument_t(legacytest::Wide(legacytest::Root() + "/none.tcx")).Database());
  std::ostringstream log;
  win::DebugServer().SetOutput(&log);
  EXPECT_FALSE(
      tcx::WorkoutDocument_t(legacytest::Wide(tcxtest::FixturesFolder() + "bad/nested-repeats.tcx")).Database());
  EXPECT_THROW(tcx::WorkoutDocument_t(tcxtest::Fixture("bad/doctype.tcx")), xml::Exception_t);
  win::DebugServer().SetOutput(nullptr);
  EXPECT_TRUE(has(log.str(), "\nException opening TCX document")) << log.str();
  fdb::WorkoutFolder_t folder;
  folder.AddFolder(fdb::WorkoutFolder_t());
  tcx::WorkoutDocument_t().Read(folder);
  EXPECT_TRUE(folder.Folders().empty());
  const tcx::WorkoutDocument_t profile(legacytest::Wide(tcxtest::FixturesFolder() + "profile-v2.xml"));
  EXPECT_FALSE(profile.Database());
}

fdb::WorkoutFolder_t standardFolders(const fdb::WorkoutData_t& workouts) {
  fdb::WorkoutFolder_t root, running, biking, other;
  for (const fdb::WorkoutWithSport_t& workout : workouts)
    (workout.Sport() == ftx::eRunning  ? running
     : workout.Sport() == ftx::eBiking ? biking
                                       : other)
        .AddWorkoutWithSport(workout);
  root.AddFolder(running);
  root.AddFolder(biking);
  root.AddFolder(other);
  return root;
}

TEST(TcxWorkouts, WritingDropsTheDatesUnlessAskedAndSaysSo) {
  const fdbtest::FdbStrings strings;
  fdb::SetClock([] { return glo::Time_t(2009, 3, 1); });
  tcx::WorkoutDocument_t source(tc2Document("", kThree));
  fdb::WorkoutData_t workouts;
  source.Database()->Read(workouts);
  fdb::Workout_t longer = workouts.NoCaseFind(L"Spin")->Workout();
  longer.Name(L"Twenty characters!!!");
  const fdb::WorkoutWithSport_t twenty(longer, ftx::eRunning);
  EXPECT_EQ(tcx::GetWorkoutNameRef(twenty).Id.Value(), L"Twenty characte");
  glo::Optional_t<bool> flag;
  EXPECT_THROW(twenty.XmlWorkout(flag), glo::OutOfRange_t);  // the workout's own name is not cut
  longer.Name(L"Fifteen chars!!");
  workouts.Insert(longer, ftx::eRunning);
  const fdb::WorkoutFolder_t root = standardFolders(workouts);
  const std::string folder = legacytest::MakeFolder("workouts");
  const std::wstring path = legacytest::Wide(folder + "/written.tcx");

  tcx::WorkoutDocument_t writer;
  glo::Optional_t<bool> unknown;
  writer.Write(root, path, unknown);
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);
  EXPECT_FALSE(has(legacytest::ReadText(folder + "/written.tcx"), "ScheduledOn"));
  EXPECT_TRUE(dynamic_cast<tcx::TC2WorkoutDatabase_t*>(writer.Database()));
  glo::Optional_t<bool> yes(true);
  writer.Write(root, path, yes);
  const std::string text = legacytest::ReadText(folder + "/written.tcx");
  EXPECT_TRUE(has(text, "<ScheduledOn>2009-03-05")) << text;
  EXPECT_TRUE(has(text, "<Id>Fifteen chars!!</Id>")) << text;

  fdb::WorkoutFolder_t back;
  tcx::WorkoutDocument_t(path).Read(back, yes);
  EXPECT_EQ(back.NumWorkouts(), 4u);
  EXPECT_EQ(folderNames(back), (std::vector<std::wstring>{L"Running", L"Biking", L"Other"}));

  fdb::WorkoutFolder_t two;
  two.AddFolder(fdb::WorkoutFolder_t());
  EXPECT_THROW(writer.Write(two, path), glo::OutOfRange_t);
  fdb::SetClock({});
}

TEST(TcxWorkouts, TheListAndFolderWritersAndTheirReferences) {
  const fdbtest::FdbStrings strings;
  tcx::WorkoutDocument_t source(tc2Document("", kThree));
  fdb::WorkoutData_t workouts;
  source.Database()->Read(workouts);
  const std::string folder = legacytest::MakeFolder("workout-lists");
  const std::wstring list = legacytest::Wide(folder + "/list.tcx");
  tcx::WorkoutDocument_t::WriteFDB(list, workouts);
  const std::string listText = legacytest::ReadText(folder + "/list.tcx");
  EXPECT_FALSE(has(listText, "<Folders")) << listText;
  EXPECT_FALSE(has(listText, "ScheduledOn")) << listText;
  fdb::WorkoutFolder_t read;
  tcx::WorkoutDocument_t(list).Read(read);
  EXPECT_EQ(read.NumWorkouts(), 3u);

  fdb::WorkoutFolder_t plans(L"Plans", workouts, {fdb::WorkoutFolder_t(L"Empty", workouts, {})});
  const auto tree = tcx::GetTc2Workouts(plans);
  EXPECT_EQ(tree->Running.Name.Value(), L"Running");
  EXPECT_TRUE(tree->Running.WorkoutNameRef.empty());
  EXPECT_EQ(tree->Other.Name.Value(), L"Plans");
  EXPECT_EQ(tree->Other.WorkoutNameRef.size(), 3u);
  ASSERT_EQ(tree->Other.Folder.size(), 1u);
  EXPECT_EQ(tree->Other.Folder[0].Name.Value(), L"Empty");
  xml::Vector_t<tc2::Workout_t> all;
  tcx::GetWorkouts(all, plans);
  EXPECT_EQ(all.size(), 6u);
  const std::wstring tree_path = legacytest::Wide(folder + "/tree.tcx");
  tcx::WorkoutDocument_t::WriteFDB(tree_path, plans);
  EXPECT_TRUE(tcx::WorkoutDocument_t(tree_path).Database());
  EXPECT_EQ(tcx::CreateEmptyXmlWorkoutFolder()->Name.Value(), L"");
}

TEST(TcxWorkouts, APredefinedSpeedZoneOfZeroIsAnOpenTarget) {
  const std::string target =
      "<Target xsi:type=\"Speed_t\"><SpeedZone xsi:type=\"PredefinedSpeedZone_t\"><Number>0</Number></SpeedZone>"
      "</Target>";
  const tcxtest::Dom dom(
      "<Target xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Speed_t\"><SpeedZone "
      "xsi:type=\"PredefinedSpeedZone_t\"><Number>0</Number></SpeedZone></Target>");
  const tc2::TargetPtr_t element(dom.Root(), dom.Stream());
  const auto converted = fdb::GetTarget(element);
  EXPECT_TRUE(dynamic_cast<const fdb::TargetOpen_t*>(converted.get())) << target;
}

TEST(TcxWorkouts, AReferenceWithoutItsWorkoutIsSkippedAndLogged) {
  // The fixture refers to Pyramid twice: the second reference finds the workout taken.
  std::ostringstream log;
  win::DebugServer().SetOutput(&log);
  tcx::WorkoutDocument_t document(legacytest::Wide(tcxtest::FixturesFolder() + "workouts.tcx"));
  fdb::WorkoutFolder_t folder;
  document.Read(folder);  // its custom power zone of two units is an open target
  win::DebugServer().SetOutput(nullptr);
  EXPECT_EQ(folder.NumWorkouts(), 2u);
  EXPECT_TRUE(has(log.str(), "refers to a workout the document does not hold: Pyramid")) << log.str();
}

}  // namespace
