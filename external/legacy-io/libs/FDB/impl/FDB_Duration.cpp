#include "FDB/FDB_Duration.h"

#include "FDB/FDB_Exceptions.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/WD1/WD1_All.h"
#include "TCX/WX1/WX1_All.h"
#include "WIN/WIN_Resource.h"

#include <cmath>

namespace fdb {

namespace {

using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;

std::wstring text(const wchar_t* key) { return win::ResourceString(L"fdb", key, __FILE__, __LINE__); }

// The TCX v2 and workout-extension elements of one duration, by the same rules.
template <typename NS>
struct Elements;

template <>
struct Elements<tc2::DurationPtr_t> {
  using Ptr = tc2::DurationPtr_t;
  using Time = tc2::Time_t;
  using Distance = tc2::Distance_t;
  using Calories = tc2::CaloriesBurned_t;
  using Open = tc2::UserInitiated_t;
  using Above = tc2::HeartRateAbove_t;
  using Below = tc2::HeartRateBelow_t;
  using Value = tc2::HeartRateValuePtr_t;
  using Bpm = tc2::HeartRateInBeatsPerMinute_t;
  using Positive = tc2::positiveByte;
  using Percent = tc2::HeartRateAsPercentOfMax_t;
  using PercentValue = tc2::PercentOfMax_t;
};

template <>
struct Elements<wx1::DurationPtr_t> {
  using Ptr = wx1::DurationPtr_t;
  using Time = wx1::Time_t;
  using Distance = wx1::Distance_t;
  using Calories = wx1::CaloriesBurned_t;
  using Open = wx1::UserInitiated_t;
  using Above = wx1::HeartRateAbove_t;
  using Below = wx1::HeartRateBelow_t;
  using Value = wx1::HeartRateValuePtr_t;
  using Bpm = wx1::HeartRateInBeatsPerMinute_t;
  using Positive = wx1::positiveByte;
  using Percent = wx1::HeartRateAsPercentOfMax_t;
  using PercentValue = wx1::PercentOfMax_t;
};

template <typename Ptr, typename Element, typename... Args>
Ptr make(Args&&... args) {
  const Element element(std::forward<Args>(args)...);
  return Ptr(&element);
}

// A value of 0 beats per minute, or a percentage above 100, is refused by the binding.
template <typename Ptr>
Ptr heartRateDuration(bool above, HRType_t type, uint8_t value) {
  using E = Elements<Ptr>;
  const typename E::Value heartRate =
      type == eBeatsPerMinuteType
          ? make<typename E::Value, typename E::Bpm>(typename E::Positive(UByte(value)))
          : make<typename E::Value, typename E::Percent>(typename E::PercentValue(UByte(value)));
  if (above) return make<Ptr, typename E::Above>(heartRate);
  return make<Ptr, typename E::Below>(heartRate);
}

// Tested in this order; anything else is read as calories.
template <typename Ptr>
std::unique_ptr<Duration_t> fromElement(const Ptr& element) {
  const auto heartRate = [](bool above, const auto& value) -> std::unique_ptr<Duration_t> {
    if (value.IsHeartRateInBeatsPerMinute_t())
      return std::make_unique<DurationHR_t>(above, eBeatsPerMinuteType,
                                            value.HeartRateInBeatsPerMinute_t().Value.Value());
    return std::make_unique<DurationHR_t>(above, ePercentMaxType, value.HeartRateAsPercentOfMax_t().Value.Value());
  };
  if (element.IsTime_t()) return std::make_unique<DurationTime_t>(double(element.Time_t().Seconds.Value()));
  if (element.IsHeartRateAbove_t()) return heartRate(true, element.HeartRateAbove_t().HeartRate);
  if (element.IsHeartRateBelow_t()) return heartRate(false, element.HeartRateBelow_t().HeartRate);
  if (element.IsUserInitiated_t()) return std::make_unique<DurationOpen_t>();
  if (element.IsDistance_t()) return std::make_unique<DurationDistance_t>(element.Distance_t().Meters.Value());
  return std::make_unique<DurationCalories_t>(element.CaloriesBurned_t().Calories.Value());
}

template <typename T>
const T* sameClass(const Duration_t& other) {
  return dynamic_cast<const T*>(&other);
}

}  // namespace

// ---- Distance.

std::wstring DurationDistance_t::TypeDescription() const { return text(L"IDS_FDB_2"); }

void DurationDistance_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eDistance);
  out.U16(mMetres);
}

void DurationDistance_t::Read(doc::Input_t& in) {
  const bool asFloat = (in.Kind() == doc::gcHistoryDocumentKind && in.DataVersion() <= 101) ||
                       (in.Kind() == doc::gcWorkoutDocumentKind && in.DataVersion() == 100);
  if (asFloat) {
    float metres = 0;
    in.F32(metres);
    // Truncated toward zero; its low 16 bits are the metres.
    if (!in.Failed())
      mMetres = std::isfinite(metres) && std::fabs(metres) < 2147483648.0f ? uint16_t(int32_t(metres)) : 0;
  } else {
    in.U16(mMetres);
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

wx1::DurationPtr_t DurationDistance_t::XmlPowerDuration() const {
  return make<wx1::DurationPtr_t, wx1::Distance_t>(UShort(mMetres));
}

tc2::DurationPtr_t DurationDistance_t::XmlDuration() const {
  return make<tc2::DurationPtr_t, tc2::Distance_t>(UShort(mMetres));
}

bool DurationDistance_t::equals(const Duration_t& other) const {
  const auto* same = sameClass<DurationDistance_t>(other);
  return same && same->mMetres == mMetres;
}

// ---- Time.

std::wstring DurationTime_t::TypeDescription() const { return text(L"IDS_FDB_3"); }

void DurationTime_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eTime);
  out.F64(mSeconds);
}

void DurationTime_t::Read(doc::Input_t& in) {
  in.F64(mSeconds);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

uint16_t DurationTime_t::wholeSeconds() const {
  if (!(mSeconds >= 0.0 && mSeconds <= 65535.0)) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return uint16_t(mSeconds);
}

Duration_t::Packet_t DurationTime_t::PacketDuration() const { return {0, wholeSeconds()}; }

wx1::DurationPtr_t DurationTime_t::XmlPowerDuration() const {
  return make<wx1::DurationPtr_t, wx1::Time_t>(UShort(wholeSeconds()));
}

tc2::DurationPtr_t DurationTime_t::XmlDuration() const {
  return make<tc2::DurationPtr_t, tc2::Time_t>(UShort(wholeSeconds()));
}

bool DurationTime_t::equals(const Duration_t& other) const {
  const auto* same = sameClass<DurationTime_t>(other);
  return same && std::fabs(same->mSeconds - mSeconds) < 0.0001;
}

// ---- Heart rate.

std::wstring DurationHR_t::TypeDescription() const { return text(mAbove ? L"IDS_FDB_4" : L"IDS_FDB_5"); }

void DurationHR_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(DurationType());
  out.U8(uint8_t(mType));
  out.U8(mValue);
}

void DurationHR_t::Read(doc::Input_t& in) {
  uint8_t type = 0;
  in.U8(type);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (type > eBeatsPerMinuteType) {
    in.SetBad();
    return;
  }
  uint8_t value = 0;
  in.U8(value);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mType = HRType_t(type);
  mValue = value;
}

Duration_t::Packet_t DurationHR_t::PacketDuration() const {
  return {mAbove ? 3u : 2u, mType == eBeatsPerMinuteType ? mValue + 100u : mValue};
}

wx1::DurationPtr_t DurationHR_t::XmlPowerDuration() const {
  return heartRateDuration<wx1::DurationPtr_t>(mAbove, mType, mValue);
}

tc2::DurationPtr_t DurationHR_t::XmlDuration() const {
  return heartRateDuration<tc2::DurationPtr_t>(mAbove, mType, mValue);
}

bool DurationHR_t::equals(const Duration_t& other) const {
  const auto* same = sameClass<DurationHR_t>(other);
  return same && same->mAbove == mAbove && same->mType == mType && same->mValue == mValue;
}

// ---- Calories.

std::wstring DurationCalories_t::TypeDescription() const { return text(L"IDS_FDB_38"); }

void DurationCalories_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eCalories);
  out.U16(mCalories);
}

void DurationCalories_t::Read(doc::Input_t& in) {
  in.U16(mCalories);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

wx1::DurationPtr_t DurationCalories_t::XmlPowerDuration() const {
  return make<wx1::DurationPtr_t, wx1::CaloriesBurned_t>(UShort(mCalories));
}

tc2::DurationPtr_t DurationCalories_t::XmlDuration() const {
  return make<tc2::DurationPtr_t, tc2::CaloriesBurned_t>(UShort(mCalories));
}

bool DurationCalories_t::equals(const Duration_t& other) const {
  const auto* same = sameClass<DurationCalories_t>(other);
  return same && same->mCalories == mCalories;
}

// ---- Open.

std::wstring DurationOpen_t::TypeDescription() const { return text(L"IDS_FDB_6"); }

void DurationOpen_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eOpen);
}

wx1::DurationPtr_t DurationOpen_t::XmlPowerDuration() const { return make<wx1::DurationPtr_t, wx1::UserInitiated_t>(); }

tc2::DurationPtr_t DurationOpen_t::XmlDuration() const { return make<tc2::DurationPtr_t, tc2::UserInitiated_t>(); }

bool DurationOpen_t::equals(const Duration_t& other) const { return sameClass<DurationOpen_t>(other) != nullptr; }

// ---- Power.

std::wstring DurationPower_t::TypeDescription() const { return text(mAbove ? L"IDS_FDB_36" : L"IDS_FDB_37"); }

void DurationPower_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(DurationType());
  out.U8(uint8_t(mType));
  out.U16(mValue);
}

void DurationPower_t::Read(doc::Input_t& in) {
  uint8_t type = 0;
  in.U8(type);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (type > eWattsType) {
    in.SetBad();
    return;
  }
  uint16_t value = 0;
  in.U16(value);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mType = PowerType_t(type);
  mValue = value;
}

Duration_t::Packet_t DurationPower_t::PacketDuration() const { throw UnsupportedDurationType_t(__FILE__, __LINE__); }

wx1::DurationPtr_t DurationPower_t::XmlPowerDuration() const { throw UnsupportedDurationType_t(__FILE__, __LINE__); }

tc2::DurationPtr_t DurationPower_t::XmlDuration() const { throw UnsupportedDurationType_t(__FILE__, __LINE__); }

bool DurationPower_t::equals(const Duration_t& other) const {
  const auto* same = sameClass<DurationPower_t>(other);
  return same && same->mAbove == mAbove && same->mType == mType && same->mValue == mValue;
}

// ---- Factories.

std::unique_ptr<Duration_t> ReadDuration(doc::Input_t& in) {
  uint8_t tag = 0xFF;
  in.U8(tag);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  std::unique_ptr<Duration_t> duration;
  switch (tag) {
    case Duration_t::eDistance: duration = std::make_unique<DurationDistance_t>(); break;
    case Duration_t::eTime: duration = std::make_unique<DurationTime_t>(); break;
    case Duration_t::eHeartRateAbove:
    case Duration_t::eHeartRateBelow:
      duration = std::make_unique<DurationHR_t>(tag == Duration_t::eHeartRateAbove, ePercentMaxType, 0);
      break;
    case Duration_t::eCalories: duration = std::make_unique<DurationCalories_t>(); break;
    case Duration_t::eOpen: duration = std::make_unique<DurationOpen_t>(); break;
    case Duration_t::ePowerAbove:
    case Duration_t::ePowerBelow:
      duration = std::make_unique<DurationPower_t>(tag == Duration_t::ePowerAbove, ePercentFtpType, 0);
      break;
    default: in.SetBad(); return nullptr;
  }
  duration->Read(in);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  return duration;
}

std::unique_ptr<Duration_t> GetDuration(const tc1::DurationPtr_t& element) { return fromElement(element); }
std::unique_ptr<Duration_t> GetDuration(const tc2::DurationPtr_t& element) { return fromElement(element); }
std::unique_ptr<Duration_t> GetDuration(const wd1::DurationPtr_t& element) { return fromElement(element); }
std::unique_ptr<Duration_t> GetDuration(const wx1::DurationPtr_t& element) { return fromElement(element); }

}  // namespace fdb
