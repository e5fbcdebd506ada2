#include "FDB/FDB_AbstractRun.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "WIN/WIN_Encoding.h"

#include <cmath>

namespace fdb {

namespace {

// The program bits of a device run record.
constexpr ftx::Run_t::Program_t kVirtualPartner = 0x01;
constexpr ftx::Run_t::Program_t kCourse = 0x08;
constexpr ftx::Run_t::Program_t kIntervalWorkout = 0x10;

void writeQuickWorkout(doc::Output_t& out, const glo::Optional_t<AbstractRun_t::QuickWorkout_t>& quick) {
  out.Bool(quick.has_value());
  if (quick || out.WritesPlaceholders()) {
    out.U32(quick ? quick->mTime : 0);
    out.F32(quick ? quick->mDistance : 0.0f);
  }
}

void readQuickWorkout(doc::Input_t& in, glo::Optional_t<AbstractRun_t::QuickWorkout_t>& quick) {
  if (in.Failed()) return;
  bool present = false;
  in.Bool(present);
  AbstractRun_t::QuickWorkout_t read;
  if (present || in.ReadsPlaceholders()) {
    in.U32(read.mTime);
    in.F32(read.mDistance);
  }
  if (in.Failed()) return;
  if (present) quick = read;
  else quick.reset();
}

}  // namespace

AbstractRun_t::AbstractRun_t(const glo::Time_t& start, OptionalTrack_t track, const ftx::Run_t& record,
                             const fdb::Creator_t& creator)
    : mStartTime(start),
      mTrack(std::move(track)),
      mQuickWorkout(record.mQuickWorkout),
      mVirtualPartner((record.mProgram & kVirtualPartner) != 0),
      mIntervalWorkout((record.mProgram & kIntervalWorkout) != 0),
      mCreator(creator) {
  if (record.mWorkout)
    mWorkout = WorkoutType_t((record.mProgram & kCourse) ? eCourseProgram : eWorkoutProgram,
                             fdb::Workout_t(*record.mWorkout, UnknownCreator(), {}));
}

void AbstractRun_t::Name(std::wstring) { glo::Assert(false, __FILE__, __LINE__); }

void AbstractRun_t::Creator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element) {
  mCreator.Source(fdb::Creator_t::InitCreator(element));
}

bool AbstractRun_t::sameAs(const AbstractRun_t& other) const {
  if (!(mStartTime == other.mStartTime) || mNotes != other.mNotes) return false;
  if (mTrack.has_value() != other.mTrack.has_value() || (mTrack && !mTrack->Equal(*other.mTrack))) return false;
  if (mWorkout.has_value() != other.mWorkout.has_value() || (mWorkout && !mWorkout->identical(*other.mWorkout)))
    return false;
  if (mQuickWorkout.has_value() != other.mQuickWorkout.has_value()) return false;
  if (mQuickWorkout && (mQuickWorkout->mTime != other.mQuickWorkout->mTime ||
                        !(std::fabs(mQuickWorkout->mDistance - other.mQuickWorkout->mDistance) < 0.01f)))
    return false;
  return mVirtualPartner == other.mVirtualPartner && mIntervalWorkout == other.mIntervalWorkout &&
         mCreator.Equal(other.mCreator);
}

bool AbstractRun_t::identical(const AbstractRun_t& other) const { return sameAs(other); }

void AbstractRun_t::writeRun(doc::Output_t& out, uint8_t tag, const glo::Optional_t<ftx::Sport_t>& sport) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(tag);
  out.Time(mStartTime);
  out.WString(mNotes);
  writeQuickWorkout(out, mQuickWorkout);
  doc::WriteOptional(out, mWorkout);
  if (sport) out.U8(uint8_t(*sport));
  out.Bool(mVirtualPartner);
  out.Bool(mIntervalWorkout);
  out << mCreator;
}

void AbstractRun_t::readRun(doc::Input_t& in, uint16_t newWorkoutLayout, bool keepsUnnamedWorkout,
                            ftx::Sport_t* sport) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  const uint16_t version = in.DataVersion();
  glo::Time_t start(int64_t(0));
  std::wstring notes;
  in.Encoding(win::SystemEncoding());
  in.Time(start);
  in.WString(notes);
  if (version < 104 && !in.Failed()) {
    // The oldest layout kept the track with the run; it is not the run's track.
    std::optional<FitnessTrack_t> dropped;
    doc::ReadOptional(in, dropped);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  }
  glo::Optional_t<QuickWorkout_t> quick;
  readQuickWorkout(in, quick);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  glo::Optional_t<WorkoutType_t> workout;
  if (version < newWorkoutLayout) {
    std::optional<fdb::Workout_t> old;
    doc::ReadOptional(in, old);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    if (old && !old->Name().empty()) workout = WorkoutType_t(eWorkoutProgram, *old);
  } else {
    std::optional<WorkoutType_t> read;
    doc::ReadOptional(in, read);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    if (read && (keepsUnnamedWorkout || !read->Workout().Name().empty())) workout = *read;
  }
  uint8_t sportByte = 0;
  if (sport) {
    in.U8(sportByte);
    if (in.Failed() || sportByte > ftx::eOther) throw BadStream_t(__FILE__, __LINE__);
  }
  bool virtualPartner = false, intervalWorkout = false;
  if (version >= 108) {
    in.Bool(virtualPartner);
    in.Bool(intervalWorkout);
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  fdb::Creator_t creator;
  if (version >= 110) {
    in >> creator;
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  }
  mNotes = notes;
  mStartTime = start;
  mTrack.reset();
  mWorkout = workout;
  mQuickWorkout = quick;
  mVirtualPartner = virtualPartner;
  mIntervalWorkout = intervalWorkout;
  mCreator = creator;
  if (sport) *sport = ftx::Sport_t(sportByte);
}

}  // namespace fdb
