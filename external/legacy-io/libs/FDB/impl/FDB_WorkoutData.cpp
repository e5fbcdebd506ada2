#include "FDB/FDB_WorkoutData.h"

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_StandardFolders.h"
#include "FDB/FDB_WorkoutFolder.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"

#include <algorithm>
#include <limits>

namespace fdb {

namespace {

constexpr auto kLimitingPhase = ftx::Phase_t::eLimitingWorkouts;

uint32_t progressTotal(size_t n) {
  if (n > std::numeric_limits<uint32_t>::max()) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return uint32_t(n);
}

void checkCancel(const thr::CancelRequested_t& cancel) {
  if (cancel()) throw glo::Terminate_t(__FILE__, __LINE__);
}

// A copy of the workout with those scheduled dates.
WorkoutWithSport_t withDates(const WorkoutWithSport_t& workout, const Workout_t::Dates_t& dates) {
  Workout_t copy = workout.Workout();
  copy.ScheduledDates(dates);
  return WorkoutWithSport_t(copy, workout.Sport());
}

// The percentage of a count the device gives; a count of 0 is full with any item and empty
// without (instead of a division by zero).
double percentOf(double count, uint32_t limit) {
  if (limit == 0) return count > 0 ? 100.0 : 0.0;
  return 100.0 * count / double(limit);
}

}  // namespace

Schedule_t::Schedule_t() : mClosingDay(Now()) {}

WorkoutData_t::WorkoutData_t(const Set_t& workouts) {
  for (const WorkoutWithSport_t& workout : workouts) Insert(workout);
}

WorkoutData_t::WorkoutData_t(const WorkoutFolder_t& root) { Insert(root); }

void WorkoutData_t::Insert(const Workout_t& workout, ftx::Sport_t sport, const glo::Optional_t<std::wstring>&) {
  mWorkouts.insert(WorkoutWithSport_t(workout, sport));
}

void WorkoutData_t::Insert(const WorkoutWithSport_t& workout) { mWorkouts.insert(workout); }

void WorkoutData_t::Insert(const WorkoutFolder_t& root) {
  for (const WorkoutFolder_t& folder : root.Folders()) AddWorkoutsFromFolder(folder);
}

void WorkoutData_t::AddWorkoutsFromFolder(const WorkoutFolder_t& folder) {
  *this += folder.WorkoutsWithSports();
  for (const WorkoutFolder_t& sub : folder.Folders()) AddWorkoutsFromFolder(sub);
}

void WorkoutData_t::AddWorkoutsFromFolder(const WorkoutFolder_t& folder, ftx::Sport_t sport) {
  for (const WorkoutWithSport_t& workout : folder.WorkoutsWithSports()) {
    Workout_t copy = workout.Workout();
    copy.ScheduledDates(copy.DaysStartingToday());
    Insert(copy, sport);
  }
  for (const WorkoutFolder_t& sub : folder.Folders()) AddWorkoutsFromFolder(sub, sport);
}

WorkoutData_t& WorkoutData_t::operator+=(const WorkoutData_t& other) {
  if (this == &other) return *this;
  for (const WorkoutWithSport_t& workout : other.mWorkouts) Insert(workout);
  return *this;
}

void WorkoutData_t::GetWorkoutFolder(WorkoutFolder_t& root) const {
  WorkoutFolder_t running = RunningWorkoutFolder(), biking = BikingWorkoutFolder(), other = OtherWorkoutFolder();
  for (const WorkoutWithSport_t& workout : mWorkouts) {
    if (workout.Sport() == ftx::eRunning) running.AddWorkoutWithSport(workout);
    else if (workout.Sport() == ftx::eBiking) biking.AddWorkoutWithSport(workout);
    else other.AddWorkoutWithSport(workout);
  }
  root.AddFolder(running);
  root.AddFolder(biking);
  root.AddFolder(other);
}

WorkoutData_t::Set_t::const_iterator WorkoutData_t::NoCaseFind(const std::wstring& name) const {
  const glo::WNoCaseEqualTo_t equal;
  return std::find_if(mWorkouts.begin(), mWorkouts.end(),
                      [&](const WorkoutWithSport_t& workout) { return equal(workout.Workout().Name(), name); });
}

WorkoutData_t::Set_t::iterator WorkoutData_t::NoCaseFind(const std::wstring& name) {
  const glo::WNoCaseEqualTo_t equal;
  return std::find_if(mWorkouts.begin(), mWorkouts.end(),
                      [&](const WorkoutWithSport_t& workout) { return equal(workout.Workout().Name(), name); });
}

WorkoutData_t::Names_t WorkoutData_t::WorkoutNames() const {
  Names_t names;
  for (const WorkoutWithSport_t& workout : mWorkouts) names.insert(workout.Workout().Name());
  return names;
}

WorkoutData_t::Names_t WorkoutData_t::WorkoutNamesInList(const Names_t& names) const {
  Names_t out;
  for (const std::wstring& name : names)
    if (NoCaseFind(name) != mWorkouts.end()) out.insert(name);
  return out;
}

WorkoutData_t::Names_t WorkoutData_t::UnscheduledWorkoutNames() const {
  Names_t names;
  for (const WorkoutWithSport_t& workout : mWorkouts)
    if (workout.Workout().ScheduledDates().empty()) names.insert(workout.Workout().Name());
  return names;
}

WorkoutData_t::Dates_t WorkoutData_t::ScheduledDays() const {
  Dates_t days;
  for (const WorkoutWithSport_t& workout : mWorkouts)
    days.insert(workout.Workout().ScheduledDates().begin(), workout.Workout().ScheduledDates().end());
  return days;
}

std::map<glo::Time_t, WorkoutData_t::Names_t> WorkoutData_t::Occurrences() const {
  std::map<glo::Time_t, Names_t> occurrences;
  for (const WorkoutWithSport_t& workout : mWorkouts)
    for (const glo::Time_t& date : workout.Workout().DaysStartingToday())
      occurrences[date].insert(workout.Workout().Name());
  return occurrences;
}

Schedule_t WorkoutData_t::Schedule() const {
  Schedule_t schedule;
  for (const WorkoutWithSport_t& workout : mWorkouts) {
    const Dates_t& dates = workout.Workout().ScheduledDates();
    if (dates.empty()) continue;
    schedule.mNames.insert(workout.Workout().Name());
    schedule.mClosingDay = *dates.rbegin();
  }
  return schedule;
}

Schedule_t WorkoutData_t::GetScheduleForDay(const glo::Time_t& day) const {
  Schedule_t schedule;
  schedule.mClosingDay = day;
  for (const WorkoutWithSport_t& workout : mWorkouts) {
    const Dates_t& dates = workout.Workout().ScheduledDates();
    if (!dates.empty() && !(day < *dates.begin())) schedule.mNames.insert(workout.Workout().Name());
  }
  return schedule;
}

void WorkoutData_t::WorkoutDataWithSchedule(WorkoutData_t& out, const Schedule_t& schedule) const {
  out.clear();
  for (const std::wstring& name : schedule.mNames) {
    const auto found = NoCaseFind(name);
    if (found == mWorkouts.end()) continue;
    Dates_t taken;
    for (const glo::Time_t& date : found->Workout().DaysStartingToday())
      if (!(schedule.mClosingDay < date)) taken.insert(date);
    if (taken.empty()) continue;
    if (taken == found->Workout().ScheduledDates()) out.Insert(*found);
    else out.Insert(withDates(*found, taken));
  }
}

// ---- Device limits.

void WorkoutData_t::LimitTo(WorkoutData_t& out, const ftx::WorkoutLimits_t& limits, const thr::CancelRequested_t&,
                            Progress_t*) const {
  out.clear();
  uint64_t k = 0, occurrences = 0, unscheduled = 0;
  for (const WorkoutWithSport_t& workout : mWorkouts) {
    const uint64_t n = workout.Workout().ScheduledDates().size();
    ++k;
    if (k > limits.MaxWorkouts() || occurrences + n > limits.MaxOccurrences() ||
        unscheduled + (n == 0 ? 1 : 0) > limits.MaxUnscheduledWorkouts())
      return;
    occurrences += n;
    if (n == 0) ++unscheduled;
    out.Insert(workout);
  }
}

void WorkoutData_t::LimitTo(WorkoutData_t& out, const ftx::WorkoutLimits_t& limits, const Names_t& names,
                            const thr::CancelRequested_t&, Progress_t*) const {
  out.clear();
  uint64_t workouts = limits.MaxWorkouts(), occurrences = limits.MaxOccurrences();
  Schedule_t schedule;
  for (const auto& [date, scheduled] : Occurrences()) {
    if (occurrences < scheduled.size()) break;
    Names_t added;
    for (const std::wstring& name : scheduled)
      if (!schedule.mNames.count(name)) added.insert(name);
    if (workouts < added.size()) break;
    schedule.mClosingDay = date;
    schedule.mNames.insert(added.begin(), added.end());
    workouts -= added.size();
    occurrences -= scheduled.size();
  }
  WorkoutDataWithSchedule(out, schedule);
  uint64_t unscheduled = limits.MaxUnscheduledWorkouts();
  for (const std::wstring& name : names) {
    if (workouts == 0 || unscheduled == 0) break;
    if (out.NoCaseFind(name) != out.end()) continue;
    const auto found = NoCaseFind(name);
    // A name that matches no workout takes no room.
    if (found == mWorkouts.end()) continue;
    out.Insert(found->Workout().ScheduledDates().empty() ? *found : withDates(*found, {}));
    --workouts;
    --unscheduled;
  }
}

bool WorkoutData_t::WithinBounds(const ftx::WorkoutLimits_t& limits, const thr::CancelRequested_t& cancel,
                                 Progress_t* progress) const {
  WorkoutData_t selected;
  LimitTo(selected, limits, cancel, progress);
  return selected.size() == mWorkouts.size();
}

double WorkoutData_t::PercentSize(const ftx::WorkoutLimits_t& limits, const Names_t& names) const {
  double workouts = 0, unscheduled = 0, occurrences = 0;
  for (const std::wstring& name : names) {
    const auto found = NoCaseFind(name);
    if (found == mWorkouts.end()) continue;
    ++workouts;
    const size_t n = found->Workout().ScheduledDates().size();
    occurrences += double(n);
    if (n == 0) ++unscheduled;
  }
  return std::max({percentOf(workouts, limits.MaxWorkouts()), percentOf(unscheduled, limits.MaxUnscheduledWorkouts()),
                   percentOf(occurrences, limits.MaxOccurrences())});
}

// ---- Size measures.

void WorkoutData_t::LimitTo(WorkoutData_t& out, DataSizeFunctor_t& size, const thr::CancelRequested_t& cancel,
                            Progress_t* progress) const {
  out.clear();
  if (progress) progress->Phase(kLimitingPhase, progressTotal(mWorkouts.size()));
  for (const WorkoutWithSport_t& workout : mWorkouts) {
    checkCancel(cancel);
    if (!size.Fits(workout)) continue;
    if (progress) progress->Increment(1);
    size.Account(workout);
    out.Insert(workout);
  }
}

void WorkoutData_t::LimitTo(WorkoutData_t& out, DataSizeFunctor_t& size, const Names_t& names,
                            const thr::CancelRequested_t& cancel, Progress_t* progress) const {
  out.clear();
  const Dates_t days = ScheduledDays();
  if (progress) progress->Phase(kLimitingPhase, progressTotal(names.size() + days.size()));
  // The latest day whose schedule fits; when not even the earliest does, no scheduled workout.
  size_t left = days.size();
  bool fitted = false;
  for (auto day = days.rbegin(); day != days.rend(); ++day, --left) {
    checkCancel(cancel);
    WorkoutDataWithSchedule(out, GetScheduleForDay(*day));
    if (size.Fits(out)) {
      if (left > size_t(std::numeric_limits<int32_t>::max())) throw glo::OutOfRange_t(__FILE__, __LINE__);
      if (progress) progress->Increment(uint32_t(left));
      fitted = true;
      break;
    }
    if (progress) progress->Increment(1);
  }
  if (!fitted) out.clear();
  for (const std::wstring& name : names) {
    checkCancel(cancel);
    if (progress) progress->Increment(1);
    if (out.NoCaseFind(name) != out.end()) continue;
    const auto found = NoCaseFind(name);
    if (found == mWorkouts.end()) continue;
    out.Insert(found->Workout().ScheduledDates().empty() ? *found : withDates(*found, {}));
    if (!size.Fits(out)) out.erase(out.NoCaseFind(found->Workout().Name()));
  }
}

bool WorkoutData_t::WithinBounds(DataSizeFunctor_t& size, const thr::CancelRequested_t& cancel,
                                 Progress_t* progress) const {
  if (progress) progress->Phase(kLimitingPhase, progressTotal(mWorkouts.size()));
  for (const WorkoutWithSport_t& workout : mWorkouts) {
    checkCancel(cancel);
    if (!size.Fits(workout)) return false;
    size.Account(workout);
    if (progress) progress->Increment(1);
  }
  return true;
}

double WorkoutData_t::PercentSize(const DataSizeFunctor_t& size, const Names_t& names) const {
  return size.PercentSize(*this, names);
}

uint64_t WorkoutData_t::FreeSpaceRemaining(const DataSizeFunctor_t& size) const { return size.FreeSpace(*this); }

bool WorkoutsWithinLimits(const ftx::WorkoutLimits_t& limits, const std::set<std::wstring>& names,
                          const Schedule_t& schedule) {
  return names.size() <= limits.MaxWorkouts() &&
         uint32_t(names.size() - schedule.mNames.size()) <= limits.MaxUnscheduledWorkouts();
}

}  // namespace fdb
