#pragma once
// Workouts: a named list of steps with notes, the days it is scheduled on and its creator. A
// workout is read from the Workout elements of TCX v1, TCX v2 (with the power steps of the
// workout extension) and the workout database, and from a device workout record; it is written
// as a TCX v2 Workout, as a device workout record and in the binary form.
//
// Beside it: WorkoutWithSport_t, a workout with its sport (the element of workout folders and
// collections), and WorkoutType_t, the workout or course a run followed.

#include "FDB/FDB_Creator.h"
#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Step.h"
#include "FTX/FTX_Workouts.h"
#include "TCX/TC1/TC1_Workout_t.h"
#include "TCX/TC2/TC2_Workout_t.h"
#include "TCX/WD1/WD1_Workout_t.h"

#include <set>
#include <string>

namespace fdb {

class Workout_t {
 public:
  using Dates_t = std::set<glo::Time_t>;

  Workout_t() = default;
  Workout_t(const Steps_t& steps, const Creator_t& creator, const Dates_t& dates);
  // The element's name, steps and notes; its ScheduledOn dates only when the schedule flag is
  // present and true; the creator of a TCX v2 workout (with its power steps).
  Workout_t(const tc1::Workout_t& element, const glo::Optional_t<bool>& schedule);
  Workout_t(const wd1::Workout_t& element, const glo::Optional_t<bool>& schedule);
  Workout_t(const tc2::Workout_t& element, const glo::Optional_t<bool>& schedule);
  // The record's name and steps with that creator and dates.
  Workout_t(const ftx::Workout_t& record, const Creator_t& creator, const Dates_t& dates);
  Workout_t(const Workout_t& other);
  Workout_t& operator=(const Workout_t& other);
  virtual ~Workout_t() = default;

  virtual fdb::Creator_t Creator() const { return mCreator; }
  virtual void Creator(const AbstractSource_t& source) { mCreator.Source(source); }
  virtual void Creator(const fdb::Creator_t& creator) { mCreator = creator; }
  virtual void Creator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element);

  // Name, notes and dates, clones of the steps and the creator.
  void Copy(const Workout_t& other);

  // The TCX v2 Workout: the steps numbered from 1 (power targets as none, the full power steps
  // in the workout extension), ScheduledOn only when the flag is present and true, notes when
  // there are any. glo::OutOfRange_t from the bindings for a name that is empty or longer than
  // 15 characters and for more than 20 step numbers.
  tc2::Workout_t XmlWorkout(glo::Optional_t<bool>& schedule, ftx::Sport_t sport) const;
  // The device record: the steps flattened, children before their repeat.
  ftx::Workout_t Packet(ftx::Sport_t sport) const;

  // Name, notes, the dates, the steps (their tags first) and the creator.
  void Write(doc::Output_t& out) const;
  void Read(doc::Input_t& in);

  // The notes of a TCX element, line feeds made carriage return and line feed; empty without.
  void Notes(const xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>>& notes);
  // Puts the steps of the first workout-extension Steps element in place of the leaf steps
  // with their step ids.
  void ReplacePowerSteps(const xml::Optional_t<tc2::Extensions_t>& extensions);
  // Numbers the steps as the TCX conversion does (children before their repeat, from the
  // counter on) and replaces the leaf step with the power step's id; whether one was.
  static bool ReplacePowerStep(const wx1::Step_t& power, Steps_t& steps, unsigned& counter);
  // fdb::InvalidFitData_t without a name (when required) or without steps.
  void ValidateWorkout(bool nameRequired) const;
  // The scheduled dates whose local day is today or later.
  Dates_t DaysStartingToday() const;
  unsigned NumSteps() const;
  bool StepsEqual(const Workout_t& other) const;
  bool DeepEqual(const Workout_t& other) const;
  // By name, exactly and in code-point order (a prefix first).
  bool Less(const Workout_t& other) const { return mName < other.mName; }

  const std::wstring& Name() const { return mName; }
  void Name(const std::wstring& name) { mName = name; }
  const std::wstring& Notes() const { return mNotes; }
  void Notes(const std::wstring& notes) { mNotes = notes; }
  const Dates_t& ScheduledDates() const { return mDates; }
  void ScheduledDates(const Dates_t& dates) { mDates = dates; }
  const Steps_t& Steps() const { return mSteps; }
  Steps_t& Steps() { return mSteps; }

 private:
  template <typename Element>
  void fromTcx(const Element& element, const glo::Optional_t<bool>& schedule);

  std::wstring mName;
  std::wstring mNotes;
  Dates_t mDates;
  Steps_t mSteps;
  fdb::Creator_t mCreator;
};

// A workout with its sport. A copy leaves the cached file path behind.
class WorkoutWithSport_t {
 public:
  WorkoutWithSport_t(const Workout_t& workout, ftx::Sport_t sport, const glo::Optional_t<std::wstring>& path = {});
  // The sport of the Sport attribute (fdb::UnknownSportType_t for another token) and every
  // ScheduledOn date.
  explicit WorkoutWithSport_t(const tc2::Workout_t& element);
  // Sport other.
  explicit WorkoutWithSport_t(const tc1::Workout_t& element);
  WorkoutWithSport_t(const WorkoutWithSport_t& other);
  WorkoutWithSport_t& operator=(const WorkoutWithSport_t& other);
  // Removes the file XmlFilePath wrote.
  ~WorkoutWithSport_t();

  tc2::Workout_t XmlWorkout(glo::Optional_t<bool>& schedule) const { return mWorkout.XmlWorkout(schedule, mSport); }
  // A TCX workout file of this workout alone, written on the first call into "WorkoutData/" of
  // the private temporary folder under a name of this object's own (the workout's name cleaned
  // of characters file names cannot hold, then the suffix).
  std::wstring XmlFilePath(const std::wstring& suffix) const;

  bool Less(const WorkoutWithSport_t& other) const { return mWorkout.Less(other.mWorkout); }
  bool operator<(const WorkoutWithSport_t& other) const { return Less(other); }

  ftx::Sport_t Sport() const { return mSport; }
  const Workout_t& Workout() const { return mWorkout; }
  Workout_t& Workout() { return mWorkout; }

 private:
  ftx::Sport_t mSport;
  Workout_t mWorkout;
  mutable glo::Optional_t<std::wstring> mPath;
  mutable bool mOwnsFile = false;
};

// The workout or course a run followed.
class WorkoutType_t {
 public:
  WorkoutType_t() = default;
  WorkoutType_t(ProgramType_t type, const Workout_t& workout) : mType(type), mWorkout(workout) {}
  virtual ~WorkoutType_t() = default;

  // The program type (u8), then the workout; a record of the older layout, which began with the
  // workout itself, reads as a workout.
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;
  virtual bool identical(const WorkoutType_t& other) const;

  ProgramType_t Type() const { return mType; }
  void Type(ProgramType_t type) { mType = type; }
  const Workout_t& Workout() const { return mWorkout; }
  Workout_t& Workout() { return mWorkout; }

 private:
  ProgramType_t mType = eWorkoutProgram;
  Workout_t mWorkout;
};

}  // namespace fdb
