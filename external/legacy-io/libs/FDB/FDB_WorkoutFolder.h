#pragma once
// A folder of the workout tree of a TCX workout document: a name, the folder's own workouts with
// their sports (one per exact name) and its sub-folders in the order they were added. Folders
// are values: a copy shares nothing with its original.
//
// TCX v1 and the workout database keep the workouts inside their folders, which give their
// sport; TCX v2 keeps all workouts in one list and its folders refer to them by name.

#include "FDB/FDB_WorkoutData.h"
#include "TCX/TC1/TC1_WorkoutFolder_t.h"
#include "TCX/TC2/TC2_WorkoutFolder_t.h"
#include "TCX/WD1/WD1_Folder_t.h"

#include <memory>
#include <vector>

namespace fdb {

class WorkoutFolderImpl_t;

class WorkoutFolder_t {
 public:
  using Folders_t = std::vector<WorkoutFolder_t>;

  WorkoutFolder_t();
  WorkoutFolder_t(const WorkoutFolder_t& other);
  WorkoutFolder_t& operator=(const WorkoutFolder_t& other);
  ~WorkoutFolder_t();
  // The workouts with sport other.
  WorkoutFolder_t(const std::wstring& name, const std::vector<Workout_t>& workouts, const Folders_t& folders);
  WorkoutFolder_t(const std::wstring& name, const WorkoutData_t::Set_t& workouts, const Folders_t& folders);
  WorkoutFolder_t(const std::wstring& name, const WorkoutData_t& workouts, const Folders_t& folders);
  // TCX v2: each reference takes (and removes) the first workout of the document's list whose
  // name equals its Id exactly; a reference without one is left out and logged.
  WorkoutFolder_t(const std::wstring& name, const xml::Vector_t<tc2::NameKeyReference_t>& references,
                  const xml::Vector_t<tc2::WorkoutFolder_t>& folders, xml::Vector_t<tc2::Workout_t>& workouts,
                  glo::Optional_t<bool>& schedule);
  // TCX v1 and the workout database: the folder's workouts with the sport given.
  WorkoutFolder_t(const std::wstring& name, const xml::Vector_t<tc1::Workout_t>& workouts,
                  const xml::Vector_t<tc1::WorkoutFolder_t>& folders, glo::Optional_t<bool>& schedule,
                  ftx::Sport_t sport);
  WorkoutFolder_t(const std::wstring& name, const xml::Vector_t<wd1::Workout_t>& workouts,
                  const xml::Vector_t<wd1::Folder_t>& folders, glo::Optional_t<bool>& schedule, ftx::Sport_t sport);

  const std::wstring& Name() const;
  void Name(const std::wstring& name);
  // Copies of the folder's own workouts, in name order.
  std::vector<Workout_t> Workouts() const;
  const WorkoutData_t& WorkoutsWithSports() const;
  const Folders_t& Folders() const;
  Folders_t& Folders();
  // The workouts of the folder and all folders below it.
  size_t NumWorkouts() const;
  bool HasAnyWorkouts() const;
  bool HasSubFolders() const;
  // The workouts, 1 for a named folder, and the same of every sub-folder.
  size_t ItemCount() const;

  void AddFolder(const WorkoutFolder_t& folder);
  void AddFolders(const Folders_t& folders);
  // A workout of a name already in the folder is dropped.
  void AddWorkoutWithSport(const Workout_t& workout, ftx::Sport_t sport);
  void AddWorkoutWithSport(const WorkoutWithSport_t& workout);
  void AddWorkoutWithSport(const tc2::Workout_t& element, glo::Optional_t<bool> schedule);
  void AddWorkoutWithSport(const tc2::Workout_t& element, ftx::Sport_t sport, glo::Optional_t<bool> schedule);
  void AddWorkouts(const xml::Vector_t<tc2::Workout_t>& elements, glo::Optional_t<bool>& schedule);
  void AddWorkoutsWithSports(const xml::Vector_t<tc2::Workout_t>& elements, glo::Optional_t<bool>& schedule);
  void AddWorkouts(const std::vector<Workout_t>& workouts);
  void AddWorkoutsWithSports(const std::vector<Workout_t>& workouts, ftx::Sport_t sport);
  void AddWorkoutsWithSports(const WorkoutData_t::Set_t& workouts);
  void AddWorkoutsWithSports(const WorkoutData_t& workouts);

  // The TCX v2 folder; the workouts go (as TCX v2 workouts) to the document's list, the folder
  // refers to them by name. An absent schedule flag comes back false when a scheduled workout
  // was written without its dates.
  tc2::WorkoutFolder_t XmlFolder(glo::Optional_t<bool>& schedule, xml::Vector_t<tc2::Workout_t>& workouts,
                                 ftx::Sport_t sport) const;
  tc2::WorkoutFolder_t XmlFolderWithSports(glo::Optional_t<bool>& schedule,
                                           xml::Vector_t<tc2::Workout_t>& workouts) const;

  void Clear();
  void ClearWorkouts();
  bool Less(const WorkoutFolder_t& other) const;

 private:
  std::unique_ptr<WorkoutFolderImpl_t> mImpl;
};

}  // namespace fdb
