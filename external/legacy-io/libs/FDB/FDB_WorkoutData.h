#pragma once
// The workout collection: every workout of a document or a device, each with its sport, one per
// exact name (names that differ only in case are two workouts), without folders. It flattens
// folder trees and builds the sport folders again, answers which workouts are scheduled on which
// days from today on, and selects the workouts that fit a device, by its three counts or by a
// size measure, in name order or with the scheduled workouts first.

#include "FDB/FDB_DataSizeFunctor.h"
#include "FDB/FDB_Workout.h"
#include "FTX/FTX_Conventions.h"
#include "FTX/FTX_Workouts.h"
#include "THR/THR_Object.h"

#include <map>
#include <set>
#include <string>

namespace fdb {

class WorkoutFolder_t;

// Which workouts to schedule, up to which day.
struct Schedule_t {
  std::set<std::wstring> mNames;
  glo::Time_t mClosingDay;  // the model's now by default
  Schedule_t();
};

class WorkoutData_t {
 public:
  using Set_t = std::set<WorkoutWithSport_t>;
  using Names_t = std::set<std::wstring>;
  using Dates_t = Workout_t::Dates_t;
  using Progress_t = ftx::Progress_t;

  WorkoutData_t() = default;
  explicit WorkoutData_t(const Set_t& workouts);
  // The workouts of every sub-folder of a document's root folder.
  explicit WorkoutData_t(const WorkoutFolder_t& root);
  WorkoutData_t(const WorkoutData_t& other) = default;
  WorkoutData_t& operator=(const WorkoutData_t& other) = default;
  virtual ~WorkoutData_t() = default;

  // Adds the workout unless one of that exact name is there (the path is not kept).
  void Insert(const Workout_t& workout, ftx::Sport_t sport, const glo::Optional_t<std::wstring>& path = {});
  void Insert(const WorkoutWithSport_t& workout);
  // The workouts of every sub-folder of the root, recursively (not the root's own).
  void Insert(const WorkoutFolder_t& root);
  // The folder's workouts and those of every folder below it, each with its own sport.
  void AddWorkoutsFromFolder(const WorkoutFolder_t& folder);
  // The same with one sport for all, each keeping only its dates from today on.
  void AddWorkoutsFromFolder(const WorkoutFolder_t& folder, ftx::Sport_t sport);
  // Every workout of the other whose exact name is not here yet.
  WorkoutData_t& operator+=(const WorkoutData_t& other);
  // Appends the running, biking and other folders holding the workouts to the root.
  void GetWorkoutFolder(WorkoutFolder_t& root) const;

  // The first workout whose name equals the name ignoring case, or end().
  Set_t::const_iterator NoCaseFind(const std::wstring& name) const;
  Set_t::iterator NoCaseFind(const std::wstring& name);

  Names_t WorkoutNames() const;
  // The names of the list, as the list spells them, that match a workout (ignoring case).
  Names_t WorkoutNamesInList(const Names_t& names) const;
  Names_t UnscheduledWorkoutNames() const;
  // Every scheduled date, past ones included.
  Dates_t ScheduledDays() const;
  // From today on: each date with the names scheduled at it.
  std::map<glo::Time_t, Names_t> Occurrences() const;
  // The scheduled workouts, up to the latest date of the last of them in name order.
  Schedule_t Schedule() const;
  // The workouts with a date at or before the day, up to that day.
  Schedule_t GetScheduleForDay(const glo::Time_t& day) const;
  // The scheduled workouts of the schedule with their dates from today to its closing day.
  void WorkoutDataWithSchedule(WorkoutData_t& out, const Schedule_t& schedule) const;

  // The name-ordered workouts before the first that would break one of the device's counts.
  void LimitTo(WorkoutData_t& out, const ftx::WorkoutLimits_t& limits, const thr::CancelRequested_t& cancel,
               Progress_t* progress) const;
  // The scheduled workouts of as many days from today as the counts allow, then the listed
  // workouts without their dates while room is left.
  void LimitTo(WorkoutData_t& out, const ftx::WorkoutLimits_t& limits, const Names_t& names,
               const thr::CancelRequested_t& cancel, Progress_t* progress) const;
  // Every workout the measure accepts, in name order (glo::Terminate_t on a cancel request).
  void LimitTo(WorkoutData_t& out, DataSizeFunctor_t& size, const thr::CancelRequested_t& cancel,
               Progress_t* progress) const;
  // The schedule of the latest day that fits, then the listed workouts that still fit.
  void LimitTo(WorkoutData_t& out, DataSizeFunctor_t& size, const Names_t& names, const thr::CancelRequested_t& cancel,
               Progress_t* progress) const;
  bool WithinBounds(const ftx::WorkoutLimits_t& limits, const thr::CancelRequested_t& cancel,
                    Progress_t* progress) const;
  bool WithinBounds(DataSizeFunctor_t& size, const thr::CancelRequested_t& cancel, Progress_t* progress) const;
  // The fullest of the three counts, in percent; a count the device gives as 0 is full (100)
  // with any item of its kind and empty (0) without.
  double PercentSize(const ftx::WorkoutLimits_t& limits, const Names_t& names) const;
  double PercentSize(const DataSizeFunctor_t& size, const Names_t& names) const;
  uint64_t FreeSpaceRemaining(const DataSizeFunctor_t& size) const;

  const Set_t& Workouts() const { return mWorkouts; }
  size_t size() const { return mWorkouts.size(); }
  bool empty() const { return mWorkouts.empty(); }
  Set_t::const_iterator begin() const { return mWorkouts.begin(); }
  Set_t::const_iterator end() const { return mWorkouts.end(); }
  void clear() { mWorkouts.clear(); }
  void erase(Set_t::const_iterator at) { mWorkouts.erase(at); }

 private:
  Set_t mWorkouts;
};

// Whether that many names keep the device's counts, the schedule's names being scheduled.
bool WorkoutsWithinLimits(const ftx::WorkoutLimits_t& limits, const std::set<std::wstring>& names,
                          const Schedule_t& schedule);

}  // namespace fdb
