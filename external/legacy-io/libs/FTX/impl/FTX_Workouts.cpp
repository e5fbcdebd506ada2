#include "FTX/FTX_Workouts.h"

#include "FTX/impl/FTX_Wire.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Language.h"

#include <algorithm>

namespace ftx {

namespace {

struct StepLayout_t : wire::Layout_t {
  wire::Text_t<16> name{};
  float customLow = 0;
  float customHigh = 0;
  uint16_t durationValue = 0;
  uint8_t intensity = 0;
  uint8_t durationType = 0;
  uint8_t targetType = 0;
  uint8_t targetValue = 0;
  uint16_t unused = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.name);
    io(r.customLow);
    io(r.customHigh);
    io(r.durationValue);
    io(r.intensity);
    io(r.durationType);
    io(r.targetType);
    io(r.targetValue);
    io(r.unused);
  }
};
static_assert(wire::Size<StepLayout_t>() == 32);

// D1008.
struct WorkoutLayout_t : wire::Layout_t {
  uint32_t validSteps = 0;
  std::array<StepLayout_t, Workout_t::mcStepSlots> steps{};
  wire::Text_t<16> name{};
  uint8_t sport = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.validSteps);
    io(r.steps);
    io(r.name);
    io(r.sport);
  }
};
static_assert(wire::Size<WorkoutLayout_t>() == 661);

// D1003.
struct OccurrenceLayout_t : wire::Layout_t {
  wire::Text_t<16> name{};
  uint32_t day = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.name);
    io(r.day);
  }
};
static_assert(wire::Size<OccurrenceLayout_t>() == 20);

// D1005.
struct WorkoutLimitsLayout_t : wire::Layout_t {
  uint32_t workouts = 0;
  uint32_t unscheduled = 0;
  uint32_t occurrences = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.workouts);
    io(r.unscheduled);
    io(r.occurrences);
  }
};
static_assert(wire::Size<WorkoutLimitsLayout_t>() == 12);

// A step's name: the bytes up to the first zero (the last byte is taken as one), in the system's
// encoding.
std::wstring stepName(wire::Text_t<16> bytes) {
  bytes.back() = 0;
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
  return glo::wstring(std::string(bytes.begin(), end), win::SystemEncoding());
}

}  // namespace

// ---- Workouts.

Workout_t::Workout_t() : Packet_t(mcId) {}

Workout_t::Workout_t(Data_t data) : Packet_t(mcId), mData(std::move(data)) {}

void Workout_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  AcceptFrameStream(stream, frame);
}

void Workout_t::AcceptFrameStream(bin::istream& stream, const iol::Frame_t& frame) {
  WorkoutLayout_t in;
  wire::Read(stream, in);
  const auto refuse = [&frame](uint16_t line) { throw iol::BadFrame_t(__FILE__, line, frame); };
  if (!stream.good()) refuse(__LINE__);

  Steps_t steps;
  const size_t valid = std::min<size_t>(in.validSteps, mcStepSlots);
  for (size_t i = 0; i < valid; ++i) {
    const StepLayout_t& slot = in.steps[i];
    if (slot.durationType > Step_t::eRepeat) refuse(__LINE__);
    Step_t step;
    if (slot.durationType == Step_t::eRepeat) {
      step.mTarget.mType = Step_t::eRepeatCount;
    } else {
      if (slot.intensity > eResting || slot.targetType >= Step_t::eRepeatCount) refuse(__LINE__);
      step.mName = stepName(slot.name);
      step.mIntensity = Intensity_t(slot.intensity);
      step.mTarget.mType = slot.targetType;
    }
    const bool heartRateDuration =
        slot.durationType == Step_t::eHeartRateBelow || slot.durationType == Step_t::eHeartRateAbove;
    if (heartRateDuration && slot.durationValue >= 357) refuse(__LINE__);
    if (step.mTarget.mType == Step_t::eHeartRate && slot.targetValue == 0 &&
        (slot.customLow > 356.0f || slot.customHigh > 356.0f))
      refuse(__LINE__);
    step.mDurationType = slot.durationType;
    step.mDurationValue = slot.durationValue;
    step.mTarget.mValue = slot.targetValue;
    step.mTarget.mCustomLow = slot.customLow;
    step.mTarget.mCustomHigh = slot.customHigh;
    steps.push_back(std::move(step));
  }
  if (!RepeatsAreValid(steps, 0, steps.size())) refuse(__LINE__);
  if (in.sport > eOther) refuse(__LINE__);

  mData.mName = wire::FieldText(in.name, win::AppEncoding()).value_or(std::wstring());
  mData.mSport = Sport_t(in.sport);
  mData.mSteps = std::move(steps);
}

iol::Frame_t Workout_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  ProduceFrameStream(stream);
  return Close(stream);
}

void Workout_t::ProduceFrameStream(bin::ostream& stream) const {
  WorkoutLayout_t out;
  out.validSteps = uint32_t(mData.mSteps.size());
  const size_t slots = std::min(mData.mSteps.size(), mcStepSlots);
  for (size_t i = 0; i < slots; ++i) {
    const Step_t& step = mData.mSteps[i];
    StepLayout_t& slot = out.steps[i];
    slot.name = wire::PutFieldText<16>(step.mName, win::AppEncoding());
    slot.customLow = step.mTarget.mCustomLow;
    slot.customHigh = step.mTarget.mCustomHigh;
    slot.durationValue = uint16_t(step.mDurationValue);
    slot.intensity = uint8_t(step.mIntensity);
    slot.durationType = uint8_t(step.mDurationType);
    slot.targetType = uint8_t(step.mTarget.mType);
    slot.targetValue = uint8_t(step.mTarget.mValue);
  }
  out.name = wire::PutFieldText<16>(mData.mName, win::AppEncoding());
  out.sport = uint8_t(mData.mSport);
  wire::Write(stream, out);
}

bool Workout_t::RepeatsAreValid(const Steps_t& steps, size_t lo, size_t hi) {
  if (hi == lo) return true;
  if (hi < lo || hi > steps.size()) return false;
  size_t i = hi;
  for (;;) {
    --i;
    if (steps[i].IsRepeat()) {
      // The first step repeated, from 0; a duration value of 0 wraps far beyond the steps.
      const uint32_t first = steps[i].mDurationValue - 1u;
      if (first < lo || first > i) return false;
      if (!RepeatsAreValid(steps, first, i)) return false;
      i = first;
    }
    if (i == lo) return true;
  }
}

// ---- Occurrences.

void WorkoutOccurrence_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  OccurrenceLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  mWorkoutName = wire::FieldText(in.name, win::AppEncoding()).value_or(std::wstring());
  mDay = glo::GpsTime_t(in.day);
}

iol::Frame_t WorkoutOccurrence_t::ProduceFrame() const {
  OccurrenceLayout_t out;
  out.name = wire::PutFieldText<16>(mWorkoutName, win::AppEncoding());
  out.day = mDay.Value();
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

bool WorkoutOccurrence_t::Less(const WorkoutOccurrence_t& other) const {
  if (mWorkoutName != other.mWorkoutName) return mWorkoutName < other.mWorkoutName;
  return mDay.Value() < other.mDay.Value();
}

// ---- Limits.

void WorkoutLimits_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  WorkoutLimitsLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  mMaxWorkouts = in.workouts;
  mMaxUnscheduledWorkouts = in.unscheduled;
  mMaxOccurrences = in.occurrences;
}

iol::Frame_t WorkoutLimits_t::ProduceFrame() const {
  WorkoutLimitsLayout_t out;
  out.workouts = mMaxWorkouts;
  out.unscheduled = mMaxUnscheduledWorkouts;
  out.occurrences = mMaxOccurrences;
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

}  // namespace ftx
