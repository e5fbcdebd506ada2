#pragma once
// The standard folders of the history and of workout documents, built on first use with their
// names from the "fdb" strings table and kept.

#include "FDB/FDB_Folder.h"
#include "FDB/FDB_WorkoutFolder.h"

namespace fdb {

const Folder_t& RunningFolder();
const Folder_t& BikingFolder();
const Folder_t& OtherFolder();
const Folder_t& MultisportFolder();
const Folder_t& CoursesFolder();

// Empty workout folders named for the three sports.
const WorkoutFolder_t& RunningWorkoutFolder();
const WorkoutFolder_t& BikingWorkoutFolder();
const WorkoutFolder_t& OtherWorkoutFolder();

}  // namespace fdb
