#include "FDB/FDB_DefaultProfiles.h"

#include "FDB/FDB_UserProfileData.h"
#include "WIN/WIN_Resource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace fdb {

namespace {

constexpr uint8_t kMaximumHeartRate = 185;
constexpr float kWeight = 68.04f;
constexpr float kBikingGearWeight = 9.5f;
constexpr uint16_t kFtp = 200;

struct SpeedZoneRow_t {
  const wchar_t* mKey;
  float mLow;
  float mHigh;
};
using SpeedTable_t = std::array<SpeedZoneRow_t, ftx::Activity_t::mcSpeedZones>;

constexpr std::array<SpeedTable_t, ftx::UserProfile_t::mcActivities> kSpeedZones = {{
    {{{L"IDS_FDB_138", 1.072896f, 1.34112f},
      {L"IDS_FDB_139", 1.34112f, 1.6764f},
      {L"IDS_FDB_140", 1.577788f, 2.062f},
      {L"IDS_FDB_141", 1.915f, 2.4384f},
      {L"IDS_FDB_142", 2.2352f, 2.9749f},
      {L"IDS_FDB_143", 2.68224f, 3.3528f},
      {L"IDS_FDB_144", 2.9749f, 3.831771f},
      {L"IDS_FDB_145", 3.831771f, 5.36448f},
      {L"IDS_FDB_146", 5.36448f, 6.705598f},
      {L"IDS_FDB_147", 6.7056f, 8.9408f}}},
    {{{L"IDS_FDB_148", 0.44704f, 1.78816f},
      {L"IDS_FDB_149", 1.78816f, 3.57632f},
      {L"IDS_FDB_150", 3.57632f, 5.36448f},
      {L"IDS_FDB_151", 5.36448f, 7.15264f},
      {L"IDS_FDB_152", 7.15264f, 8.9408f},
      {L"IDS_FDB_153", 8.9408f, 10.72896f},
      {L"IDS_FDB_154", 10.72896f, 12.51712f},
      {L"IDS_FDB_155", 12.51712f, 14.30528f},
      {L"IDS_FDB_156", 14.30528f, 16.09344f},
      {L"IDS_FDB_157", 16.09344f, 17.8816f}}},
    {{{L"IDS_FDB_158", 0.67056f, 1.3411f},
      {L"IDS_FDB_159", 1.3411f, 1.6764f},
      {L"IDS_FDB_160", 1.6764f, 2.4384f},
      {L"IDS_FDB_161", 2.4384f, 3.8299f},
      {L"IDS_FDB_162", 3.8299f, 4.0f},
      {L"IDS_FDB_163", 4.0f, 5.0f},
      {L"IDS_FDB_164", 5.0f, 6.0f},
      {L"IDS_FDB_165", 6.0f, 7.0f},
      {L"IDS_FDB_166", 7.0f, 8.0f},
      {L"IDS_FDB_167", 8.0f, 9.0f}}},
}};

constexpr std::array<uint16_t, 8> kPowerBounds = {50, 110, 150, 180, 210, 240, 300, 400};

// Zone i runs from (0.1 i + 0.5) to (0.1 (i + 1) + 0.5) of the maximum heart rate.
uint8_t heartRateBound(size_t i) { return uint8_t(std::round((0.1 * double(i) + 0.5) * kMaximumHeartRate)); }

ftx::Activity_t defaultActivity(ftx::Sport_t sport) {
  ftx::Activity_t activity;
  activity.mMaximumHeartRate = kMaximumHeartRate;
  activity.mGearWeight = sport == ftx::eBiking ? kBikingGearWeight : 0.0f;
  for (size_t i = 0; i < activity.mHeartRateZones.size(); ++i)
    activity.mHeartRateZones[i] = {heartRateBound(i), heartRateBound(i + 1)};
  const SpeedTable_t& speeds = kSpeedZones[sport];
  for (size_t i = 0; i < activity.mSpeedZones.size(); ++i)
    activity.mSpeedZones[i] = {speeds[i].mLow, speeds[i].mHigh,
                               win::ResourceString(L"fdb", speeds[i].mKey, __FILE__, __LINE__)};
  activity.mSport = sport;
  return activity;
}

ftx::UserProfile_t buildDefaultUserProfile() {
  ftx::UserProfile_t profile;
  profile.mBirthYear = 1970;
  profile.mBirthMonth = 1;
  profile.mBirthDay = 1;
  profile.mWeight = kWeight;
  profile.mGender = ftx::UserProfile_t::eMale;
  for (size_t i = 0; i < profile.mActivities.size(); ++i) profile.mActivities[i] = defaultActivity(ftx::Sport_t(i));
  return profile;
}

std::unique_ptr<UserProfileData_t> buildDefaultUserProfileData() {
  auto profile = std::make_unique<UserProfileData_t>(DefaultUserProfile(), ePaceType, eBeatsPerMinuteType);
  UserProfileActivity_t& biking = profile->Activities()[ftx::eBiking];
  const PowerData_t power(kFtp, PowerZones_t(std::vector<uint16_t>(kPowerBounds.begin(), kPowerBounds.end())));
  biking = UserProfileActivity_t(biking.MaximumHeartRate(), biking.GearWeight(), biking.HeartRateZones(),
                                 biking.SpeedZones(), biking.Sport(), biking.RestingHeartRate(), eSpeedType,
                                 biking.HeartRateType(), biking.CalorieBurn(), power, BikeProfileActivityData_t(),
                                 eWattsType);
  return profile;
}

}  // namespace

const ftx::UserProfile_t& DefaultUserProfile() {
  static const ftx::UserProfile_t profile = buildDefaultUserProfile();
  return profile;
}

const UserProfileData_t& DefaultUserProfileData() {
  static const std::unique_ptr<UserProfileData_t> profile = buildDefaultUserProfileData();
  return *profile;
}

const ftx::Activity_t& DefaultActivity(ftx::Sport_t sport) {
  const auto& activities = DefaultUserProfile().mActivities;
  return activities[std::min<size_t>(sport, activities.size() - 1)];
}

}  // namespace fdb
