#pragma once
// The fitness user profile of a packet-protocol device (packet 993: the D1004 layout, 813 bytes,
// or D1016, 820 bytes with the resting heart rates and a time stamp), the calorie-burn tables the
// computer sends (1102, D1014, 252 bytes) and the activity goals it sends (1509, D1017, 32 bytes).
// Weights, zone bounds and heart rates travel unchanged; their units are the fitness data model's.

#include "FTX/FTX_Conventions.h"
#include "IOL/IOL_Link.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ftx {

struct HeartRateZone_t {
  uint8_t mLow = 0;  // beats per minute
  uint8_t mHigh = 0;
  bool operator==(const HeartRateZone_t&) const = default;
};

struct SpeedZone_t {
  float mLow = 0;  // metres per second
  float mHigh = 0;
  std::wstring mName;  // at most 15 bytes travel
  bool operator==(const SpeedZone_t&) const = default;
};

// One sport's part of the profile.
struct Activity_t {
  static constexpr size_t mcHeartRateZones = 5;
  static constexpr size_t mcSpeedZones = 10;
  using HeartRateZones_t = std::array<HeartRateZone_t, mcHeartRateZones>;
  using SpeedZones_t = std::array<SpeedZone_t, mcSpeedZones>;

  Activity_t() = default;
  Activity_t(uint8_t maximumHeartRate, float gearWeight, HeartRateZones_t heartRateZones, SpeedZones_t speedZones,
             Sport_t sport, glo::Optional_t<uint8_t> restingHeartRate)
      : mMaximumHeartRate(maximumHeartRate),
        mGearWeight(gearWeight),
        mHeartRateZones(heartRateZones),
        mSpeedZones(std::move(speedZones)),
        mSport(sport),
        mRestingHeartRate(restingHeartRate) {}
  bool operator==(const Activity_t& other) const;

  uint8_t mMaximumHeartRate = 0;
  float mGearWeight = 0;  // kilograms
  HeartRateZones_t mHeartRateZones{};
  SpeedZones_t mSpeedZones{};
  Sport_t mSport = eRunning;
  glo::Optional_t<uint8_t> mRestingHeartRate;  // only the D1016 layout carries it
};

struct UserProfile_t {
  enum Gender_t : uint32_t { eFemale = 0, eMale = 1 };
  static constexpr size_t mcActivities = 3;
  // Running, Biking and Other, in this order.
  using Activities_t = std::array<Activity_t, mcActivities>;

  // Everything zero, the three activities of sports Running, Biking and Other, no time stamp.
  UserProfile_t();

  uint16_t mBirthYear = 0;
  uint8_t mBirthMonth = 0;
  uint8_t mBirthDay = 0;
  float mWeight = 0;  // kilograms
  Gender_t mGender = eFemale;
  Activities_t mActivities;
  glo::Optional_t<glo::Time_t> mTimeStamp;  // only the D1016 layout carries it
};

// D1004.
class UserProfilePacket_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 993;

  UserProfilePacket_t() : Packet_t(mcId) {}
  explicit UserProfilePacket_t(UserProfile_t profile) : Packet_t(mcId), mProfile(std::move(profile)) {}

  // A refused frame (too short, or a gender byte of 2 or more) leaves the profile as it was.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // The activities go out in the order they are held, whatever their sports say; when read back
  // each activity's sport is its position.
  iol::Frame_t ProduceFrame() const override;

  const UserProfile_t& Profile() const { return mProfile; }

 protected:
  // Whether byte 265 of each activity is the resting heart rate (D1016) or unused (D1004).
  virtual bool CarriesRestingHeartRate() const { return false; }
  // The profile as this layout reads it; false when the stream failed or the gender is not 0 or 1.
  bool ReadFrame(bin::istream& stream, UserProfile_t& profile) const;
  // The 813 bytes both layouts share.
  void WriteFrame(bin::ostream& stream, const UserProfile_t& profile) const;

  UserProfile_t mProfile;
};

// D1016: D1004 with the resting heart rates, three bytes more and the time stamp.
class D1016UserProfilePacket_t : public UserProfilePacket_t {
 public:
  D1016UserProfilePacket_t() = default;
  explicit D1016UserProfilePacket_t(UserProfile_t profile) : UserProfilePacket_t(std::move(profile)) {}

  // A time stamp the device leaves out (no time) reads as the time of reading.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // A profile without a time stamp is written with the current time; one before the device epoch
  // raises glo::OutOfRange_t.
  iol::Frame_t ProduceFrame() const override;

 protected:
  bool CarriesRestingHeartRate() const override { return true; }
};

// ---- Calorie burn.

class CalorieBurnData_t {
 public:
  static constexpr size_t mcLists = 3;
  static constexpr size_t mcValues = 21;

  struct Value_t {
    uint16_t mTotal = 0;        // kilocalories per minute, in tenths ("TotalKCalMinTenths")
    uint8_t mLowHeartRate = 0;  // beats per minute ("LoHR")
    uint8_t mFat = 0;           // kilocalories per minute, in tenths ("FatKCalMinTenths")
    bool operator==(const Value_t&) const = default;
  };

  class ValueList_t {
   public:
    // glo::Assert_t unless there are exactly 21 values.
    explicit ValueList_t(std::vector<Value_t> values);
    const std::vector<Value_t>& Values() const { return mValues; }
    bool operator==(const ValueList_t&) const = default;

   private:
    std::vector<Value_t> mValues;
  };

  // Running, Biking and Other, in this order; glo::Assert_t unless there are exactly 3.
  explicit CalorieBurnData_t(std::vector<ValueList_t> lists);
  const std::vector<ValueList_t>& Lists() const { return mLists; }
  bool operator==(const CalorieBurnData_t&) const = default;

 private:
  std::vector<ValueList_t> mLists;
};

// To the device only: accepting a frame is an internal error.
class D1014CalorieBurnData_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 1102;

  explicit D1014CalorieBurnData_t(CalorieBurnData_t data) : Packet_t(mcId), mData(std::move(data)) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  const CalorieBurnData_t& Data() const { return mData; }

 private:
  CalorieBurnData_t mData;
};

// ---- Activity goals.

struct ActivityGoal_t {
  enum Sport_t : uint32_t { eRunning = 0, eBiking = 1, eOther = 2, eAll = 255 };
  enum Measure_t : uint32_t { eDistanceMeters = 0, eTimeSeconds = 1, eNumberOfSessions = 2, eCalories = 3 };
  enum RecurrenceCode_t : uint32_t { eOnce = 0, eDaily = 1, eWeekly = 2, eMonthly = 3, eYearly = 4, eCustom = 5 };

  // For a Custom recurrence the period is kept only from 1 to 365 days; otherwise it is 7.
  ActivityGoal_t(Sport_t sport, Measure_t measure, RecurrenceCode_t recurrence, glo::Optional_t<uint16_t> customDays,
                 glo::Time_t start, glo::Optional_t<glo::Time_t> end, std::wstring name, float current, float target);

  Sport_t mSport;
  Measure_t mMeasure;
  RecurrenceCode_t mRecurrence;
  glo::Optional_t<uint16_t> mCustomDays;  // the length of the period in days
  glo::Time_t mStart;
  glo::Optional_t<glo::Time_t> mEnd;
  std::wstring mName;  // at most 11 bytes travel
  float mCurrent;
  float mTarget;
};

using ActivityGoals_t = std::vector<ActivityGoal_t>;

class D1017ActivityGoal_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 1509;

  D1017ActivityGoal_t();
  explicit D1017ActivityGoal_t(ActivityGoal_t goal) : Packet_t(mcId), mGoal(std::move(goal)) {}

  // A refused frame leaves the goal as it was.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // A start or end before the device epoch goes out as 0.
  iol::Frame_t ProduceFrame() const override;
  const ActivityGoal_t& Goal() const { return mGoal; }

 private:
  ActivityGoal_t mGoal;
};

}  // namespace ftx
