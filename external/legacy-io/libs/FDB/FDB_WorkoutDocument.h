#pragma once
// TCX v2 workout documents made from the model: the root of a workout database built from a root
// folder whose three sub-folders are the running, biking and other folders, and the files of
// such documents.

#include "FDB/FDB_WorkoutFolder.h"
#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"

#include <string>

namespace fdb {

// The document root: Folders with the three sport folders (named by the "tcx" strings table),
// the workouts they refer to, and this application as author. glo::OutOfRange_t unless the root
// has exactly three sub-folders.
tc2::DovezideZeroreDozodazu_t XmlWorkoutDatabase(const WorkoutFolder_t& root, glo::Optional_t<bool>& schedule);
// The three folders as one TCX v2 file (written under a temporary name and renamed).
void WriteWorkouts(const std::wstring& path, const WorkoutFolder_t& running, const WorkoutFolder_t& biking,
                   const WorkoutFolder_t& other, glo::Optional_t<bool>& schedule);
// One workout as a TCX v2 file, in the folder of its sport (a sport other than running or biking
// goes to the other folder as "Other").
void WriteWorkout(const std::wstring& path, const Workout_t& workout, ftx::Sport_t sport,
                  glo::Optional_t<bool>& schedule);
void WriteWorkoutWithSport(const std::wstring& path, const WorkoutWithSport_t& workout,
                           glo::Optional_t<bool>& schedule);

}  // namespace fdb
