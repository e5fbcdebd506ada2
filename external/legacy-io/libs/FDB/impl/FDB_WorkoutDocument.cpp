#include "FDB/FDB_WorkoutDocument.h"

#include "FDB/FDB_DocumentRoot.h"
#include "FDB/FDB_StandardFolders.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Conversions.h"
#include "WIN/WIN_Resource.h"
#include "XML/XML_Writer.h"

#include <list>

namespace fdb {

namespace {

const wchar_t* const kSportFolderNames[] = {L"IDS_TCX_1", L"IDS_TCX_2", L"IDS_TCX_3"};

}  // namespace

tcx::WorkoutData_t XmlWorkoutData(const WorkoutFolder_t& root, glo::Optional_t<bool>& schedule) {
  const WorkoutFolder_t::Folders_t& folders = root.Folders();
  if (folders.size() != 3)
    throw glo::OutOfRange_t(__FILE__, __LINE__, L"A workout document has a running, a biking and an other folder");
  xml::Vector_t<tc2::Workout_t> workouts;
  std::vector<tc2::WorkoutFolder_t> sports;
  for (size_t i = 0; i < 3; ++i) {
    WorkoutFolder_t folder = folders[i];
    folder.Name(win::ResourceString(L"tcx", kSportFolderNames[i], __FILE__, __LINE__));
    sports.push_back(folder.XmlFolder(schedule, workouts, ftx::Sport_t(i)));
  }
  return tcx::WorkoutData_t(tc2::Workouts_t(sports[0], sports[1], sports[2], xml::Optional_t<tc2::Extensions_t>()),
                            tc2::WorkoutList_t(workouts));
}

tc2::DovezideZeroreDozodazu_t XmlWorkoutDatabase(const WorkoutFolder_t& root, glo::Optional_t<bool>& schedule) {
  const tcx::WorkoutData_t data = XmlWorkoutData(root, schedule);
  return XmlDocumentRoot(tc2::Folders_t({}, data.Workouts, {}), {}, data.WorkoutList, {}, {});
}

void WriteWorkouts(const std::wstring& path, const WorkoutFolder_t& running, const WorkoutFolder_t& biking,
                   const WorkoutFolder_t& other, glo::Optional_t<bool>& schedule) {
  WorkoutFolder_t root;
  root.AddFolder(running);
  root.AddFolder(biking);
  root.AddFolder(other);
  const tc2::DovezideZeroreDozodazu_t document = XmlWorkoutDatabase(root, schedule);
  xml::OFileStream_t stream(path);
  document.Write(stream);
}

void WriteWorkout(const std::wstring& path, const Workout_t& workout, ftx::Sport_t sport,
                  glo::Optional_t<bool>& schedule) {
  WorkoutFolder_t running = RunningWorkoutFolder(), biking = BikingWorkoutFolder(), other = OtherWorkoutFolder();
  if (sport == ftx::eRunning) running.AddWorkoutWithSport(workout, sport);
  else if (sport == ftx::eBiking) biking.AddWorkoutWithSport(workout, sport);
  else other.AddWorkoutWithSport(workout, ftx::eOther);
  WriteWorkouts(path, running, biking, other, schedule);
}

void WriteWorkoutWithSport(const std::wstring& path, const WorkoutWithSport_t& workout,
                           glo::Optional_t<bool>& schedule) {
  WorkoutFolder_t running = RunningWorkoutFolder(), biking = BikingWorkoutFolder(), other = OtherWorkoutFolder();
  if (workout.Sport() == ftx::eRunning) running.AddWorkoutWithSport(workout);
  else if (workout.Sport() == ftx::eBiking) biking.AddWorkoutWithSport(workout);
  else other.AddWorkoutWithSport(workout);
  WriteWorkouts(path, running, biking, other, schedule);
}

void ReceiveWorkouts(const ftx::Channel_t& channel, WorkoutData_t& workouts, ftx::Progress_t* progress) {
  workouts.clear();
  ftx::Workouts_t records;
  ftx::WorkoutOccurrences_t occurrences;
  channel.ReceiveWorkouts(records, occurrences, progress);
  std::list<ftx::WorkoutOccurrence_t> remaining(occurrences.begin(), occurrences.end());
  for (const ftx::Workout_t& record : records) {
    Workout_t workout(record, UnknownCreator(), {});
    Workout_t::Dates_t dates;
    for (auto it = remaining.begin(); it != remaining.end();) {
      if (it->WorkoutName() != workout.Name()) {
        ++it;
        continue;
      }
      if (const glo::Optional_t<glo::Time_t> day = it->Day())
        dates.insert(glo::Time_t(day->YearUtc(), day->MonthUtc(), day->DayUtc()));
      it = remaining.erase(it);
    }
    workout.ScheduledDates(dates);
    workouts.Insert(workout, record.Sport());
  }
}

}  // namespace fdb

namespace tcx {

namespace {

using String = xml::SchemaBuiltIn_t<xml::stringConverter_t>;

const tc2::DovezideZeroreDozodazu_t* tc2Root(const xml::Document_t& document) {
  return dynamic_cast<const tc2::DovezideZeroreDozodazu_t*>(document.Root().Get());
}

// A folder of the file with its references looked up in the list (without dates), and its
// sub-folders.
fdb::WorkoutFolder_t lookedUp(const tc2::WorkoutFolder_t& element, const tc2::WorkoutList_t& list) {
  fdb::WorkoutFolder_t folder;
  folder.Name(element.Name.Value());
  for (const tc2::NameKeyReference_t& reference : element.WorkoutNameRef)
    if (const auto workout = LookupXmlWorkout(reference.Id.Value(), list))
      folder.AddWorkoutWithSport(*workout, glo::Optional_t<bool>(false));
  for (const tc2::WorkoutFolder_t& sub : element.Folder) folder.AddFolder(lookedUp(sub, list));
  return folder;
}

bool holdsSomething(const tc2::WorkoutFolder_t& folder) {
  return !folder.Folder.empty() || !folder.WorkoutNameRef.empty();
}

// The folder's references and sub-folders, named as it is.
tc2::WorkoutFolder_t referencesOf(const fdb::WorkoutFolder_t& folder) {
  auto out = GetNewXmlWorkoutFolder(folder.Name());
  AddWorkoutNameRefs(out->WorkoutNameRef, folder.WorkoutsWithSports());
  for (const fdb::WorkoutFolder_t& sub : folder.Folders()) out->AddFolder(referencesOf(sub));
  return *out;
}

}  // namespace

void ReadWorkoutDocument(const xml::Document_t& document, fdb::WorkoutData_t& workouts) {
  workouts.clear();
  const auto* root = tc2Root(document);
  if (root && root->Workouts) AddWorkouts(workouts, *root->Workouts);
}

void ReadWorkoutDocument(const xml::Document_t& document, fdb::WorkoutFolder_t& folder) {
  folder.Clear();
  const auto* root = tc2Root(document);
  if (!root || !root->Workouts) return;
  if (!root->Folders || !root->Folders->Workouts) {
    fdb::WorkoutData_t workouts;
    AddWorkouts(workouts, *root->Workouts);
    folder.AddWorkoutsWithSports(workouts);
    return;
  }
  const tc2::Workouts_t& tree = *root->Folders->Workouts;
  for (const tc2::WorkoutFolder_t* sport : {&tree.Running, &tree.Biking, &tree.Other})
    if (holdsSomething(*sport)) folder.AddFolder(lookedUp(*sport, *root->Workouts));
}

void AddWorkouts(fdb::WorkoutData_t& workouts, const tc2::WorkoutList_t& list) {
  for (const tc2::Workout_t& element : list.Workout) workouts.Insert(fdb::WorkoutWithSport_t(element));
}

glo::AutoPtr<tc2::Workout_t> LookupXmlWorkout(const std::wstring& name, const tc2::WorkoutList_t& list) {
  const glo::WNoCaseEqualTo_t equal;
  for (const tc2::Workout_t& workout : list.Workout)
    if (equal(workout.Name.Value(), name)) return std::make_unique<tc2::Workout_t>(workout);
  return nullptr;
}

void GetWorkouts(xml::Vector_t<tc2::Workout_t>& out, const fdb::WorkoutData_t& workouts) {
  glo::Optional_t<bool> schedule;
  for (const fdb::WorkoutWithSport_t& workout : workouts) out.push_back(workout.XmlWorkout(schedule));
}

void GetWorkouts(xml::Vector_t<tc2::Workout_t>& out, const fdb::WorkoutFolder_t& folder) {
  GetWorkouts(out, folder.WorkoutsWithSports());
  for (const fdb::WorkoutFolder_t& sub : folder.Folders()) GetWorkouts(out, sub);
}

glo::AutoPtr<tc2::Workouts_t> GetTc2Workouts(const fdb::WorkoutFolder_t& folder) {
  const auto running = GetNewXmlWorkoutFolder(win::ResourceString(L"tcx", L"IDS_TCX_1", __FILE__, __LINE__));
  const auto biking = GetNewXmlWorkoutFolder(win::ResourceString(L"tcx", L"IDS_TCX_2", __FILE__, __LINE__));
  return std::make_unique<tc2::Workouts_t>(*running, *biking, referencesOf(folder),
                                           xml::Optional_t<tc2::Extensions_t>());
}

tc2::NameKeyReference_t GetWorkoutNameRef(const fdb::WorkoutWithSport_t& workout) {
  return tc2::NameKeyReference_t(GetRestrictedToken(workout.Workout().Name()));
}

void AddWorkoutNameRefs(xml::Vector_t<tc2::NameKeyReference_t>& out, const fdb::WorkoutData_t& workouts) {
  for (const fdb::WorkoutWithSport_t& workout : workouts) out.push_back(GetWorkoutNameRef(workout));
}

glo::AutoPtr<tc2::WorkoutFolder_t> CreateEmptyXmlWorkoutFolder() { return GetNewXmlWorkoutFolder({}); }

glo::AutoPtr<tc2::WorkoutFolder_t> GetNewXmlWorkoutFolder(const std::wstring& name) {
  return std::make_unique<tc2::WorkoutFolder_t>(xml::Vector_t<tc2::WorkoutFolder_t>(),
                                                xml::Vector_t<tc2::NameKeyReference_t>(),
                                                xml::Optional_t<tc2::Extensions_t>(), String(name));
}

void WriteWorkoutDocument(xml::OStream_t& stream, const fdb::WorkoutData_t& workouts) {
  xml::Vector_t<tc2::Workout_t> list;
  GetWorkouts(list, workouts);
  fdb::XmlDocumentRoot({}, {}, tc2::WorkoutList_t(list), {}, {}).Write(stream);
}

void WriteWorkoutDocument(xml::OStream_t& stream, const fdb::WorkoutFolder_t& folder) {
  xml::Vector_t<tc2::Workout_t> list;
  GetWorkouts(list, folder);
  fdb::XmlDocumentRoot(tc2::Folders_t({}, *GetTc2Workouts(folder), {}), {}, tc2::WorkoutList_t(list), {}, {})
      .Write(stream);
}

}  // namespace tcx
