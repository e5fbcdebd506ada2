#pragma once
// Workouts on a packet-protocol device: the workout (packet 991, the D1008 layout, 661 bytes: a
// step count, 20 step slots of 32 bytes, a 16-byte name and the sport), the days it is scheduled on
// (packet 992, D1003, 20 bytes) and the device's limits for both (packet 994, D1005, 12 bytes). A
// workout is both the record and the plain value the fitness data model keeps; workouts are
// ordered by name.

#include "FTX/FTX_Conventions.h"
#include "IOL/IOL_Link.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ftx {

class Workout_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 991;
  static constexpr size_t mcStepSlots = 20;

  struct Step_t {
    enum DurationType_t : uint32_t {
      eTime = 0,
      eDistance = 1,
      eHeartRateBelow = 2,  // percent of the maximum (up to 100) or beats per minute + 100
      eHeartRateAbove = 3,
      eCalories = 4,
      eOpen = 5,
      eRepeat = 6,  // the duration value is the number (from 1) of the first step repeated
    };
    enum TargetType_t : uint32_t { eSpeed = 0, eHeartRate = 1, eOpenTarget = 2, eCadence = 3, eRepeatCount = 4 };

    // What the step aims at. A value of 0 is a custom zone (the bounds); another value names one of
    // the device's zones. On a repeat step the value is the number of repetitions.
    struct Target_t {
      uint32_t mType = eSpeed;
      uint32_t mValue = 0;
      float mCustomLow = 0;
      float mCustomHigh = 0;
      bool operator==(const Target_t&) const = default;
    };

    Step_t() = default;
    Step_t(std::wstring name, Intensity_t intensity, uint32_t durationType, uint32_t durationValue, Target_t target)
        : mName(std::move(name)),
          mIntensity(intensity),
          mDurationType(durationType),
          mDurationValue(durationValue),
          mTarget(target) {}
    bool IsRepeat() const { return mDurationType == eRepeat; }
    bool operator==(const Step_t&) const = default;

    std::wstring mName;  // the step's custom name
    Intensity_t mIntensity = eActive;
    uint32_t mDurationType = eTime;
    uint32_t mDurationValue = 0;  // the wire carries 16 bits
    Target_t mTarget;             // the wire carries 8 bits of the value
  };
  using Steps_t = std::vector<Step_t>;

  struct Data_t {
    std::wstring mName;
    Sport_t mSport = eRunning;
    Steps_t mSteps;
  };

  // Empty, for receiving.
  Workout_t();
  explicit Workout_t(Data_t data);

  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  // Reads a workout at the stream's position (a run record carries one after its own fields);
  // iol::BadFrame_t with the frame when it is refused, and the workout is left as it was.
  void AcceptFrameStream(bin::istream& stream, const iol::Frame_t& frame);
  void ProduceFrameStream(bin::ostream& stream) const;

  // Whether every repeat step among steps [lo, hi) names a first step at or before itself and not
  // before the first step of any repeat enclosing it.
  static bool RepeatsAreValid(const Steps_t& steps, size_t lo, size_t hi);

  // By name, character by character (a prefix first); equal names are the same workout.
  bool Less(const Workout_t& other) const { return mData.mName < other.mData.mName; }
  bool operator<(const Workout_t& other) const { return Less(other); }

  const std::wstring& Name() const { return mData.mName; }
  Sport_t Sport() const { return mData.mSport; }
  const Steps_t& Steps() const { return mData.mSteps; }
  const Data_t& Data() const { return mData; }

 private:
  Data_t mData;
};

using Workouts_t = std::set<Workout_t>;

// A day a workout is scheduled on.
class WorkoutOccurrence_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 992;

  WorkoutOccurrence_t() : Packet_t(mcId) {}
  // The day is device time, kept as the device gives it.
  WorkoutOccurrence_t(std::wstring workoutName, glo::GpsTime_t day)
      : Packet_t(mcId), mWorkoutName(std::move(workoutName)), mDay(day) {}

  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;

  // By workout name as workouts are ordered, then by day.
  bool Less(const WorkoutOccurrence_t& other) const;
  bool operator<(const WorkoutOccurrence_t& other) const { return Less(other); }

  const std::wstring& WorkoutName() const { return mWorkoutName; }
  glo::GpsTime_t Day() const { return mDay; }

 private:
  std::wstring mWorkoutName;
  glo::GpsTime_t mDay;
};

using WorkoutOccurrences_t = std::set<WorkoutOccurrence_t>;

// How many workouts a device holds: in all, without a scheduled day, and scheduled days.
class WorkoutLimits_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 994;

  WorkoutLimits_t() : Packet_t(mcId) {}
  WorkoutLimits_t(uint32_t maxWorkouts, uint32_t maxUnscheduledWorkouts, uint32_t maxOccurrences)
      : Packet_t(mcId),
        mMaxWorkouts(maxWorkouts),
        mMaxUnscheduledWorkouts(maxUnscheduledWorkouts),
        mMaxOccurrences(maxOccurrences) {}

  // A refused frame leaves the limits as they were.
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;

  uint32_t MaxWorkouts() const { return mMaxWorkouts; }
  uint32_t MaxUnscheduledWorkouts() const { return mMaxUnscheduledWorkouts; }
  uint32_t MaxOccurrences() const { return mMaxOccurrences; }

 private:
  uint32_t mMaxWorkouts = 0;
  uint32_t mMaxUnscheduledWorkouts = 0;
  uint32_t mMaxOccurrences = 0;
};

}  // namespace ftx
