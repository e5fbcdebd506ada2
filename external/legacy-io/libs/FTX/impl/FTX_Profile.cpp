#include "FTX/FTX_Profile.h"

#include "FTX/impl/FTX_Wire.h"
#include "GLO/GLO_Assert.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Language.h"

namespace ftx {

namespace {

struct HeartRateZoneLayout_t : wire::Layout_t {
  uint8_t low = 0, high = 0;
  uint16_t unused = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.low);
    io(r.high);
    io(r.unused);
  }
};

struct SpeedZoneLayout_t : wire::Layout_t {
  float low = 0, high = 0;
  wire::Text_t<16> name{};
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.low);
    io(r.high);
    io(r.name);
  }
};

struct ActivityLayout_t : wire::Layout_t {
  std::array<HeartRateZoneLayout_t, Activity_t::mcHeartRateZones> heartRateZones{};
  std::array<SpeedZoneLayout_t, Activity_t::mcSpeedZones> speedZones{};
  float gearWeight = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t restingHeartRate = 0;  // D1004: unused
  uint16_t unused = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.heartRateZones);
    io(r.speedZones);
    io(r.gearWeight);
    io(r.maximumHeartRate);
    io(r.restingHeartRate);
    io(r.unused);
  }
};
static_assert(wire::Size<ActivityLayout_t>() == 268);

// D1004, and the first 813 bytes of D1016.
struct ProfileLayout_t : wire::Layout_t {
  std::array<ActivityLayout_t, UserProfile_t::mcActivities> activities{};
  float weight = 0;
  uint16_t birthYear = 0;
  uint8_t birthMonth = 0;
  uint8_t birthDay = 0;
  uint8_t gender = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.activities);
    io(r.weight);
    io(r.birthYear);
    io(r.birthMonth);
    io(r.birthDay);
    io(r.gender);
  }
};
static_assert(wire::Size<ProfileLayout_t>() == 813);

// What D1016 adds.
struct D1016TailLayout_t : wire::Layout_t {
  std::array<uint8_t, 3> unused{};
  uint32_t timeStamp = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.unused);
    io(r.timeStamp);
  }
};
static_assert(wire::Size<ProfileLayout_t>() + wire::Size<D1016TailLayout_t>() == 820);

struct CalorieValueLayout_t : wire::Layout_t {
  uint16_t total = 0;
  uint8_t lowHeartRate = 0;
  uint8_t fat = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.total);
    io(r.lowHeartRate);
    io(r.fat);
  }
};

// D1014.
struct CalorieBurnLayout_t : wire::Layout_t {
  std::array<std::array<CalorieValueLayout_t, CalorieBurnData_t::mcValues>, CalorieBurnData_t::mcLists> lists{};
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.lists);
  }
};
static_assert(wire::Size<CalorieBurnLayout_t>() == 252);

// D1017.
struct GoalLayout_t : wire::Layout_t {
  uint8_t sport = 0;
  uint8_t measure = 0;
  uint16_t recurrence = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  wire::Text_t<12> name{};
  float current = 0;
  float target = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.sport);
    io(r.measure);
    io(r.recurrence);
    io(r.start);
    io(r.end);
    io(r.name);
    io(r.current);
    io(r.target);
  }
};
static_assert(wire::Size<GoalLayout_t>() == 32);

// Recurrences on the wire: 0 once, 1 daily, 2 to 365 a custom period of that many days, 400 weekly,
// 401 monthly, 402 yearly.
constexpr uint16_t kWeekly = 400, kMonthly = 401, kYearly = 402, kLongestCustom = 365;

// Device time, or 0 for a time before the device epoch.
uint32_t deviceTimeOrZero(const glo::Time_t& time) {
  if (time < glo::GpsEpoch()) return 0;
  return wire::FromTime(time);
}

void log(const char* text) {
  if (win::DebugServer_t* debug = wire::DebugLog()) debug->PrintStr(text);
}

}  // namespace

// ---- User profile.

bool Activity_t::operator==(const Activity_t& other) const {
  using Resting_t = std::optional<uint8_t>;
  return mMaximumHeartRate == other.mMaximumHeartRate && mGearWeight == other.mGearWeight &&
         mHeartRateZones == other.mHeartRateZones && mSpeedZones == other.mSpeedZones && mSport == other.mSport &&
         Resting_t(mRestingHeartRate) == Resting_t(other.mRestingHeartRate);
}

UserProfile_t::UserProfile_t() {
  for (size_t i = 0; i < mcActivities; ++i) mActivities[i].mSport = Sport_t(i);
}

bool UserProfilePacket_t::ReadFrame(bin::istream& stream, UserProfile_t& profile) const {
  log("\nReading a user profile packet frame");
  ProfileLayout_t in;
  wire::Read(stream, in);
  for (size_t i = 0; i < UserProfile_t::mcActivities; ++i) {
    log("\nReading a heart rate zones");
    log("\nReading a speed zones");
    log(CarriesRestingHeartRate() ? "\nReading D1016 base activity info" : "\nReading D1004 base activity info");
  }
  if (!stream.good() || in.gender > UserProfile_t::eMale) return false;
  for (size_t i = 0; i < UserProfile_t::mcActivities; ++i) {
    const ActivityLayout_t& from = in.activities[i];
    Activity_t& to = profile.mActivities[i];
    for (size_t z = 0; z < Activity_t::mcHeartRateZones; ++z)
      to.mHeartRateZones[z] = {from.heartRateZones[z].low, from.heartRateZones[z].high};
    for (size_t z = 0; z < Activity_t::mcSpeedZones; ++z) {
      const SpeedZoneLayout_t& zone = from.speedZones[z];
      to.mSpeedZones[z] = {zone.low, zone.high, wire::FieldText(zone.name, win::AppEncoding()).value_or(L"")};
    }
    to.mGearWeight = from.gearWeight;
    to.mMaximumHeartRate = from.maximumHeartRate;
    to.mRestingHeartRate =
        CarriesRestingHeartRate() ? wire::ToNonZero(from.restingHeartRate) : glo::Optional_t<uint8_t>();
    to.mSport = Sport_t(i);
  }
  log("\nRead base user profile info");
  profile.mWeight = in.weight;
  profile.mBirthYear = in.birthYear;
  profile.mBirthMonth = in.birthMonth;
  profile.mBirthDay = in.birthDay;
  profile.mGender = UserProfile_t::Gender_t(in.gender);
  return true;
}

void UserProfilePacket_t::WriteFrame(bin::ostream& stream, const UserProfile_t& profile) const {
  ProfileLayout_t out;
  for (size_t i = 0; i < UserProfile_t::mcActivities; ++i) {
    const Activity_t& from = profile.mActivities[i];
    ActivityLayout_t& to = out.activities[i];
    for (size_t z = 0; z < Activity_t::mcHeartRateZones; ++z) {
      to.heartRateZones[z].low = from.mHeartRateZones[z].mLow;
      to.heartRateZones[z].high = from.mHeartRateZones[z].mHigh;
    }
    for (size_t z = 0; z < Activity_t::mcSpeedZones; ++z) {
      to.speedZones[z].low = from.mSpeedZones[z].mLow;
      to.speedZones[z].high = from.mSpeedZones[z].mHigh;
      to.speedZones[z].name = wire::PutFieldText<16>(from.mSpeedZones[z].mName, win::AppEncoding());
    }
    to.gearWeight = from.mGearWeight;
    to.maximumHeartRate = from.mMaximumHeartRate;
    to.restingHeartRate = CarriesRestingHeartRate() ? wire::FromNonZero(from.mRestingHeartRate) : 0;
  }
  out.weight = profile.mWeight;
  out.birthYear = profile.mBirthYear;
  out.birthMonth = profile.mBirthMonth;
  out.birthDay = profile.mBirthDay;
  out.gender = uint8_t(profile.mGender);
  wire::Write(stream, out);
}

void UserProfilePacket_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  UserProfile_t profile;
  if (!ReadFrame(stream, profile)) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
  mProfile = std::move(profile);
}

iol::Frame_t UserProfilePacket_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  WriteFrame(stream, mProfile);
  return Close(stream);
}

void D1016UserProfilePacket_t::AcceptFrame(const iol::Frame_t& frame) {
  if (win::DebugServer_t* debug = wire::DebugLog()) {
    debug->PrintStr("\nAccepting a D1016 UserProfile Packet ");
    debug->PrintData(frame.Id());
  }
  iol::FrameStream_t stream = Open(frame);
  UserProfile_t profile;
  if (!ReadFrame(stream, profile)) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
  log("\nReading Time Stamp");
  D1016TailLayout_t tail;
  wire::Read(stream, tail);
  Check(stream, frame, __FILE__, __LINE__);
  if (win::DebugServer_t* debug = wire::DebugLog()) {
    debug->PrintStr("\nTime Stamp Value is: ");
    debug->PrintData(tail.timeStamp);
  }
  const glo::Optional_t<glo::Time_t> stamp = wire::ToTime(tail.timeStamp);
  profile.mTimeStamp = stamp ? *stamp : glo::Time_t();
  log("\nStart setting packet data member");
  mProfile = std::move(profile);
  log("\nEnd setting packet data member");
}

iol::Frame_t D1016UserProfilePacket_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  WriteFrame(stream, mProfile);
  D1016TailLayout_t tail;
  tail.timeStamp = wire::FromTime(mProfile.mTimeStamp ? *mProfile.mTimeStamp : glo::Time_t());
  wire::Write(stream, tail);
  return Close(stream);
}

// ---- Calorie burn.

CalorieBurnData_t::ValueList_t::ValueList_t(std::vector<Value_t> values) : mValues(std::move(values)) {
  glo::Assert(mValues.size() == mcValues, __FILE__, __LINE__);
}

CalorieBurnData_t::CalorieBurnData_t(std::vector<ValueList_t> lists) : mLists(std::move(lists)) {
  glo::Assert(mLists.size() == mcLists, __FILE__, __LINE__);
}

void D1014CalorieBurnData_t::AcceptFrame(const iol::Frame_t&) { glo::Assert(false, __FILE__, __LINE__); }

iol::Frame_t D1014CalorieBurnData_t::ProduceFrame() const {
  CalorieBurnLayout_t out;
  for (size_t l = 0; l < CalorieBurnData_t::mcLists; ++l) {
    for (size_t v = 0; v < CalorieBurnData_t::mcValues; ++v) {
      const CalorieBurnData_t::Value_t& value = mData.Lists()[l].Values()[v];
      out.lists[l][v].total = value.mTotal;
      out.lists[l][v].lowHeartRate = value.mLowHeartRate;
      out.lists[l][v].fat = value.mFat;
    }
  }
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

// ---- Activity goals.

ActivityGoal_t::ActivityGoal_t(Sport_t sport, Measure_t measure, RecurrenceCode_t recurrence,
                               glo::Optional_t<uint16_t> customDays, glo::Time_t start,
                               glo::Optional_t<glo::Time_t> end, std::wstring name, float current, float target)
    : mSport(sport),
      mMeasure(measure),
      mRecurrence(recurrence),
      mCustomDays(customDays),
      mStart(start),
      mEnd(end),
      mName(std::move(name)),
      mCurrent(current),
      mTarget(target) {
  if (mRecurrence == eCustom && !(mCustomDays && *mCustomDays >= 1 && *mCustomDays <= kLongestCustom))
    mCustomDays = uint16_t(7);
}

D1017ActivityGoal_t::D1017ActivityGoal_t()
    : Packet_t(mcId),
      mGoal(ActivityGoal_t::eRunning, ActivityGoal_t::eDistanceMeters, ActivityGoal_t::eOnce, {}, glo::Time_t(), {}, {},
            0, 0) {}

void D1017ActivityGoal_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  GoalLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  const auto refuse = [&frame](uint16_t line) { throw iol::BadFrame_t(__FILE__, line, frame); };
  if (in.sport > ActivityGoal_t::eOther && in.sport != ActivityGoal_t::eAll) refuse(__LINE__);
  if (in.measure > ActivityGoal_t::eCalories) refuse(__LINE__);
  ActivityGoal_t::RecurrenceCode_t recurrence = ActivityGoal_t::eOnce;
  glo::Optional_t<uint16_t> days;
  if (in.recurrence == 0) {
    recurrence = ActivityGoal_t::eOnce;
  } else if (in.recurrence == 1) {
    recurrence = ActivityGoal_t::eDaily;
    days = uint16_t(1);
  } else if (in.recurrence <= kLongestCustom) {
    recurrence = ActivityGoal_t::eCustom;
    days = in.recurrence;
  } else if (in.recurrence == kWeekly) {
    recurrence = ActivityGoal_t::eWeekly;
    days = uint16_t(7);
  } else if (in.recurrence == kMonthly) {
    recurrence = ActivityGoal_t::eMonthly;
  } else if (in.recurrence == kYearly) {
    recurrence = ActivityGoal_t::eYearly;
  } else {
    refuse(__LINE__);
  }
  const glo::Optional_t<glo::Time_t> start = wire::ToTime(in.start);
  if (!start) refuse(__LINE__);
  mGoal = ActivityGoal_t(ActivityGoal_t::Sport_t(in.sport), ActivityGoal_t::Measure_t(in.measure), recurrence, days,
                         *start, wire::ToTime(in.end),
                         wire::FieldText(in.name, win::AppEncoding()).value_or(std::wstring()), in.current, in.target);
}

iol::Frame_t D1017ActivityGoal_t::ProduceFrame() const {
  GoalLayout_t out;
  out.sport = uint8_t(mGoal.mSport);
  out.measure = uint8_t(mGoal.mMeasure);
  switch (mGoal.mRecurrence) {
    case ActivityGoal_t::eOnce: out.recurrence = 0; break;
    case ActivityGoal_t::eDaily: out.recurrence = 1; break;
    case ActivityGoal_t::eWeekly: out.recurrence = kWeekly; break;
    case ActivityGoal_t::eMonthly: out.recurrence = kMonthly; break;
    case ActivityGoal_t::eYearly: out.recurrence = kYearly; break;
    case ActivityGoal_t::eCustom: out.recurrence = mGoal.mCustomDays ? *mGoal.mCustomDays : 7; break;
  }
  out.start = deviceTimeOrZero(mGoal.mStart);
  out.end = mGoal.mEnd ? deviceTimeOrZero(*mGoal.mEnd) : 0;
  out.name = wire::PutFieldText<12>(mGoal.mName, win::AppEncoding());
  out.current = mGoal.mCurrent;
  out.target = mGoal.mTarget;
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

}  // namespace ftx
