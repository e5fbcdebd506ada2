#include "FDB/FDB_WorkoutDocument.h"

#include "FDB/FDB_Creator.h"
#include "FDB/FDB_StandardFolders.h"
#include "GLO/GLO_Exception.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "WIN/WIN_Resource.h"
#include "XML/XML_Writer.h"

namespace fdb {

namespace {

const wchar_t* const kSportFolderNames[] = {L"IDS_TCX_1", L"IDS_TCX_2", L"IDS_TCX_3"};

}  // namespace

tc2::DovezideZeroreDozodazu_t XmlWorkoutDatabase(const WorkoutFolder_t& root, glo::Optional_t<bool>& schedule) {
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
  const tc2::Workouts_t tree(sports[0], sports[1], sports[2], xml::Optional_t<tc2::Extensions_t>());
  return tc2::DovezideZeroreDozodazu_t(tc2::Folders_t({}, tree, {}), {}, tc2::WorkoutList_t(workouts), {},
                                       xml::Optional_t<tc2::AbstractSourcePtr_t>(CurrentApplicationSource().Xml()), {},
                                       xml::OptXercesString_t(xml::WideToXerces(tcx::gcSchemaLocation)),
                                       xml::OptXercesString_t());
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

}  // namespace fdb
