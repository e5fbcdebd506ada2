#pragma once
// One recorded activity of one sport: its start, the user's notes, the workout or course it
// followed, a quick workout's result, the virtual-partner and interval-workout flags of the
// device, and its creator. Run_t is the single-sport activity, MultisportRun_t a leg of a
// multisport session. A run holds neither its laps nor their summaries: the history collection
// keeps the laps beside it, under its start time.

#include "FDB/FDB_Creator.h"
#include "FDB/FDB_HistoryNode.h"
#include "FDB/FDB_Workout.h"
#include "FTX/FTX_History.h"
#include "TCX/TC2/TC2_Activity_t.h"
#include "TCX/TC2/TC2_Training_t.h"

namespace fdb {

class AbstractRun_t : public HistoryNode_t {
 public:
  using QuickWorkout_t = ftx::Run_t::QuickWorkout_t;

  AbstractRun_t() = default;
  // From a device run record: its quick workout, flags (virtual partner, interval) and workout
  // (a course when the record says so), with the start, track and creator given.
  AbstractRun_t(const glo::Time_t& start, OptionalTrack_t track, const ftx::Run_t& record,
                const fdb::Creator_t& creator);
  // From a TCX activity: the start of its first lap, its notes, creator and training.
  explicit AbstractRun_t(const tc2::Activity_t& activity);

  bool CanAddNode() const override { return false; }
  bool CanDeleteNode() const override { return true; }
  bool CanCreateNode() const override { return false; }
  bool CanRename() const override { return false; }
  bool MustHaveChildren() const override { return true; }
  bool IsTrackFromFile() const override { return false; }
  bool IsTrackFromDescendents() const override { return true; }

  // Runs cannot be renamed (glo::Assert_t).
  void Name(std::wstring name) override;
  using HistoryNode_t::Name;
  const std::wstring& Notes() const override { return mNotes; }
  void Notes(const std::wstring& notes) override { mNotes = notes; }
  glo::Optional_t<glo::Time_t> StartTime() const override { return mStartTime; }
  const OptionalTrack_t& Track() const override { return mTrack; }
  void Track(const OptionalTrack_t& track) override { mTrack = track; }

  virtual const glo::Optional_t<QuickWorkout_t>& QuickWorkout() const { return mQuickWorkout; }
  virtual bool VirtualPartner() const { return mVirtualPartner; }
  virtual bool IntervalWorkout() const { return mIntervalWorkout; }
  virtual fdb::Creator_t Creator() const { return mCreator; }
  virtual void QuickWorkout(const glo::Optional_t<QuickWorkout_t>& quickWorkout) { mQuickWorkout = quickWorkout; }
  virtual void VirtualPartner(bool on) { mVirtualPartner = on; }
  virtual void IntervalWorkout(bool on) { mIntervalWorkout = on; }
  virtual void Creator(const AbstractSource_t& source) { mCreator.Source(source); }
  virtual void Creator(const fdb::Creator_t& creator) { mCreator = creator; }
  virtual void Creator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element);
  virtual const glo::Optional_t<WorkoutType_t>& Workout() const { return mWorkout; }
  virtual void Workout(const glo::Optional_t<WorkoutType_t>& workout) { mWorkout = workout; }
  // Every field equal, the tracks by FitnessTrack_t::Equal, the quick-workout distances within
  // 0.01 m, the creators by Creator_t::Equal.
  virtual bool identical(const AbstractRun_t& other) const;

  // The TCX activity of the run with that sport and its laps (already converted).
  tc2::Activity_t Xml(ftx::Sport_t sport, const xml::Vector_t<tc2::ActivityLap_t>& laps) const;
  // What the Training of a TCX activity says: the virtual partner, the quick workout, the
  // interval flag and, when its plan has a name, a workout of that name.
  static void InitRunWorkout(const xml::Optional_t<tc2::Training_t>& training, glo::Optional_t<WorkoutType_t>& workout,
                             glo::Optional_t<QuickWorkout_t>& quickWorkout, bool& virtualPartner,
                             bool& intervalWorkout);

 protected:
  // The binary record shared by runs (tag 2) and multisport runs (tag 5): the old-layout
  // workout goes until data version `newWorkoutLayout`, the sport only with a multisport run.
  void writeRun(doc::Output_t& out, uint8_t tag, const glo::Optional_t<ftx::Sport_t>& sport) const;
  void readRun(doc::Input_t& in, uint16_t newWorkoutLayout, bool keepsUnnamedWorkout, ftx::Sport_t* sport);
  bool sameAs(const AbstractRun_t& other) const;

  std::wstring mNotes;
  glo::Time_t mStartTime;
  OptionalTrack_t mTrack;
  glo::Optional_t<WorkoutType_t> mWorkout;
  glo::Optional_t<QuickWorkout_t> mQuickWorkout;
  bool mVirtualPartner = false;
  bool mIntervalWorkout = false;
  fdb::Creator_t mCreator;
};

}  // namespace fdb
