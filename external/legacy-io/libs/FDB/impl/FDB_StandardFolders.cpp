#include "FDB/FDB_StandardFolders.h"

#include "WIN/WIN_Resource.h"

namespace fdb {

namespace {

std::wstring text(const wchar_t* key) { return win::ResourceString(L"fdb", key, __FILE__, __LINE__); }

}  // namespace

const Folder_t& RunningFolder() {
  static const Folder_t folder(text(L"IDS_FDB_195"), true);
  return folder;
}

const Folder_t& BikingFolder() {
  static const Folder_t folder(text(L"IDS_FDB_196"), true);
  return folder;
}

const Folder_t& OtherFolder() {
  static const Folder_t folder(text(L"IDS_FDB_197"), true);
  return folder;
}

const Folder_t& MultisportFolder() {
  static const Folder_t folder(text(L"IDS_FDB_198"), true);
  return folder;
}

const Folder_t& CoursesFolder() {
  static const Folder_t folder(text(L"IDS_FDB_199"), true);
  return folder;
}

const WorkoutFolder_t& RunningWorkoutFolder() {
  static const WorkoutFolder_t folder(text(L"IDS_FDB_195"), std::vector<Workout_t>(), {});
  return folder;
}

const WorkoutFolder_t& BikingWorkoutFolder() {
  static const WorkoutFolder_t folder(text(L"IDS_FDB_196"), std::vector<Workout_t>(), {});
  return folder;
}

const WorkoutFolder_t& OtherWorkoutFolder() {
  static const WorkoutFolder_t folder(text(L"IDS_FDB_197"), std::vector<Workout_t>(), {});
  return folder;
}

}  // namespace fdb
