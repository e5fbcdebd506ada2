#include "FDB/FDB_Target.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/WD1/WD1_All.h"
#include "TCX/WX1/WX1_All.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

namespace {

using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
using Positive = xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>;
using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;
using DeviceTarget_t = ftx::Workout_t::Step_t::Target_t;

std::wstring text(const wchar_t* key) { return win::ResourceString(L"fdb", key, __FILE__, __LINE__); }

template <typename Ptr, typename Element, typename... Args>
Ptr make(Args&&... args) {
  const Element element(std::forward<Args>(args)...);
  return Ptr(&element);
}

// A zone byte of the binary form, refused from `limit` on.
bool readZone(doc::Input_t& in, uint32_t& zone, uint8_t limit) {
  uint8_t byte = 0;
  in.U8(byte);
  if (in.Failed() || byte >= limit) throw BadStream_t(__FILE__, __LINE__);
  zone = byte;
  return byte == 0;
}

// The type byte of a custom range.
template <typename E>
E readType(doc::Input_t& in) {
  uint8_t type = 0;
  in.U8(type);
  if (in.Failed() || type >= 2) throw BadStream_t(__FILE__, __LINE__);
  return E(type);
}

// A heart-rate value element of TCX v2: beats per minute (the binding refuses 0) or percent.
tc2::HeartRateValuePtr_t heartRateValue(HRType_t type, uint8_t value) {
  if (type == eBeatsPerMinuteType)
    return make<tc2::HeartRateValuePtr_t, tc2::HeartRateInBeatsPerMinute_t>(tc2::positiveByte(UByte(value)));
  return make<tc2::HeartRateValuePtr_t, tc2::HeartRateAsPercentOfMax_t>(tc2::PercentOfMax_t(UByte(value)));
}

tc2::SpeedInMetersPerSecond_t speed(float value) {
  try {
    return tc2::SpeedInMetersPerSecond_t(Decimal(double(value)));
  } catch (const glo::OutOfRange_t&) {
    return tc2::SpeedInMetersPerSecond_t(Decimal(0.44704));
  }
}

wx1::PowerValuePtr_t powerValue(PowerType_t type, uint16_t value) {
  if (type == eWattsType) return make<wx1::PowerValuePtr_t, wx1::PowerInWatts_t>(UShort(value));
  return make<wx1::PowerValuePtr_t, wx1::PowerAsPercentOfFTP_t>(wx1::PowerPercentOfMax_t(UShort(value)));
}

template <typename HeartRate>
std::unique_ptr<Target_t> heartRateTarget(const HeartRate& element) {
  const auto& zone = element.HeartRateZone;
  if (zone.IsPredefinedHeartRateZone_t()) {
    const uint32_t number = zone.PredefinedHeartRateZone_t().Number.Value();
    if (number == 0) return nullptr;
    return std::make_unique<TargetHR_t>(number);
  }
  if (!zone.IsCustomHeartRateZone_t()) return nullptr;
  const auto& low = zone.CustomHeartRateZone_t().Low;
  const auto& high = zone.CustomHeartRateZone_t().High;
  if (low.IsHeartRateInBeatsPerMinute_t() && high.IsHeartRateInBeatsPerMinute_t())
    return std::make_unique<TargetHR_t>(eBeatsPerMinuteType, low.HeartRateInBeatsPerMinute_t().Value.Value(),
                                        high.HeartRateInBeatsPerMinute_t().Value.Value());
  if (low.IsHeartRateAsPercentOfMax_t() && high.IsHeartRateAsPercentOfMax_t())
    return std::make_unique<TargetHR_t>(ePercentMaxType, low.HeartRateAsPercentOfMax_t().Value.Value(),
                                        high.HeartRateAsPercentOfMax_t().Value.Value());
  return nullptr;
}

template <typename Speed>
std::unique_ptr<Target_t> speedTarget(const Speed& element) {
  const auto& zone = element.SpeedZone;
  if (zone.IsPredefinedSpeedZone_t()) {
    // A zone 0 has no speeds: the step has no target.
    const uint32_t number = zone.PredefinedSpeedZone_t().Number.Value();
    if (number == 0) return std::make_unique<TargetOpen_t>();
    return std::make_unique<TargetSpeed_t>(number);
  }
  if (zone.IsCustomSpeedZone_t()) {
    const auto& custom = zone.CustomSpeedZone_t();
    return std::make_unique<TargetSpeed_t>(SpeedTypeEnum(custom.ViewAs), float(custom.LowInMetersPerSecond.Value()),
                                           float(custom.HighInMetersPerSecond.Value()));
  }
  return std::make_unique<TargetOpen_t>();
}

template <typename Ptr>
std::unique_ptr<Target_t> fromElement(const Ptr& element) {
  if (element.IsSpeed_t()) return speedTarget(element.Speed_t());
  if (element.IsHeartRate_t()) {
    if (auto target = heartRateTarget(element.HeartRate_t())) return target;
    return std::make_unique<TargetOpen_t>();
  }
  if constexpr (requires { element.IsCadence_t(); }) {
    if (element.IsCadence_t())
      return std::make_unique<TargetCadence_t>(float(element.Cadence_t().Low.Value()),
                                               float(element.Cadence_t().High.Value()));
  }
  glo::Assert(element.IsNone_t(), __FILE__, __LINE__);
  return std::make_unique<TargetOpen_t>();
}

template <typename T>
const T* sameClass(const Target_t& other) {
  return dynamic_cast<const T*>(&other);
}

}  // namespace

// ---- Heart rate.

TargetHR_t::TargetHR_t(HRZoneNum_t zone) : mZone(zone) { glo::Assert(zone != 0, __FILE__, __LINE__); }

std::wstring TargetHR_t::TypeDescription() const { return text(L"IDS_FDB_8"); }

void TargetHR_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eHeartRate);
  out.U8(uint8_t(mZone));
  if (mZone != 0) return;
  out.U8(uint8_t(mType));
  out.U8(mLow);
  out.U8(mHigh);
}

void TargetHR_t::Read(doc::Input_t& in) {
  if (!readZone(in, mZone, 6)) return;
  mType = readType<HRType_t>(in);
  in.U8(mLow);
  in.U8(mHigh);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

DeviceTarget_t TargetHR_t::PacketTarget() const {
  if (mZone != 0) return {1, mZone, 0.0f, 0.0f};
  const float offset = mType == eBeatsPerMinuteType ? 100.0f : 0.0f;
  return {1, 0, float(mLow) + offset, float(mHigh) + offset};
}

tc2::TargetPtr_t TargetHR_t::XmlTarget() const {
  const tc2::ZonePtr_t zone =
      mZone != 0
          ? make<tc2::ZonePtr_t, tc2::PredefinedHeartRateZone_t>(tc2::HeartRateZoneNumbers_t(Positive(mZone)))
          : make<tc2::ZonePtr_t, tc2::CustomHeartRateZone_t>(heartRateValue(mType, mLow), heartRateValue(mType, mHigh));
  return make<tc2::TargetPtr_t, tc2::HeartRate_t>(zone);
}

bool TargetHR_t::equals(const Target_t& other) const {
  const auto* same = sameClass<TargetHR_t>(other);
  if (!same || same->mZone != mZone) return false;
  return mZone != 0 || (same->mType == mType && same->mLow == mLow && same->mHigh == mHigh);
}

// ---- Speed.

TargetSpeed_t::TargetSpeed_t(SpeedZoneNum_t zone) : mZone(zone) { glo::Assert(zone != 0, __FILE__, __LINE__); }

std::wstring TargetSpeed_t::TypeDescription() const { return text(L"IDS_FDB_7"); }

void TargetSpeed_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eSpeed);
  out.U8(uint8_t(mZone));
  if (mZone != 0) return;
  out.U8(uint8_t(mType));
  out.F32(mLow);
  out.F32(mHigh);
}

void TargetSpeed_t::Read(doc::Input_t& in) {
  if (!readZone(in, mZone, 11)) return;
  mType = readType<SpeedType_t>(in);
  in.F32(mLow);
  in.F32(mHigh);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

DeviceTarget_t TargetSpeed_t::PacketTarget() const {
  if (mZone != 0) return {0, mZone, 0.0f, 0.0f};
  return {0, 0, mLow, mHigh};
}

tc2::TargetPtr_t TargetSpeed_t::XmlTarget() const {
  const tc2::ZonePtr_t zone =
      mZone != 0 ? make<tc2::ZonePtr_t, tc2::PredefinedSpeedZone_t>(tc2::SpeedZoneNumbers_t(Positive(mZone)))
                 : make<tc2::ZonePtr_t, tc2::CustomSpeedZone_t>(tc2::SpeedType_t(tc2::Token_t(SpeedTypeToken(mType))),
                                                                speed(mLow), speed(mHigh));
  return make<tc2::TargetPtr_t, tc2::Speed_t>(zone);
}

bool TargetSpeed_t::equals(const Target_t& other) const {
  const auto* same = sameClass<TargetSpeed_t>(other);
  if (!same || same->mZone != mZone) return false;
  return mZone != 0 || (same->mType == mType && same->mLow == mLow && same->mHigh == mHigh);
}

// ---- Cadence.

std::wstring TargetCadence_t::TypeDescription() const { return text(L"IDS_CADENCE_TARGET"); }

void TargetCadence_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eCadence);
  out.F32(mLow);
  out.F32(mHigh);
}

void TargetCadence_t::Read(doc::Input_t& in) {
  float low = 0, high = 0;
  in.F32(low);
  in.F32(high);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mLow = low;
  mHigh = high;
}

DeviceTarget_t TargetCadence_t::PacketTarget() const { return {3, 0, mLow, mHigh}; }

tc2::TargetPtr_t TargetCadence_t::XmlTarget() const {
  return make<tc2::TargetPtr_t, tc2::Cadence_t>(Decimal(double(mLow)), Decimal(double(mHigh)));
}

bool TargetCadence_t::equals(const Target_t& other) const {
  const auto* same = sameClass<TargetCadence_t>(other);
  return same && same->mLow == mLow && same->mHigh == mHigh;
}

// ---- Power.

TargetPower_t::TargetPower_t(PowerZoneNum_t zone) : mZone(zone) { glo::Assert(zone != 0, __FILE__, __LINE__); }

std::wstring TargetPower_t::TypeDescription() const { return text(L"IDS_FDB_14"); }

void TargetPower_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(ePower);
  out.U8(uint8_t(mZone));
  if (mZone != 0) return;
  out.U8(uint8_t(mType));
  out.U16(mLow);
  out.U16(mHigh);
}

void TargetPower_t::Read(doc::Input_t& in) {
  if (!readZone(in, mZone, 8)) return;
  mType = readType<PowerType_t>(in);
  in.U16(mLow);
  in.U16(mHigh);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

DeviceTarget_t TargetPower_t::PacketTarget() const { throw UnsupportedTargetType_t(__FILE__, __LINE__); }

tc2::TargetPtr_t TargetPower_t::XmlTarget() const {
  glo::Assert(false, __FILE__, __LINE__);
  return make<tc2::TargetPtr_t, tc2::None_t>();
}

wx1::Power_t TargetPower_t::XmlPowerTarget() const {
  if (mZone != 0)
    return wx1::Power_t(make<wx1::ZonePtr_t, wx1::PredefinedPowerZone_t>(wx1::PowerZoneNumbers_t(Positive(mZone))));
  return wx1::Power_t(make<wx1::ZonePtr_t, wx1::CustomPowerZone_t>(powerValue(mType, mLow), powerValue(mType, mHigh)));
}

bool TargetPower_t::equals(const Target_t& other) const {
  const auto* same = sameClass<TargetPower_t>(other);
  if (!same || same->mZone != mZone) return false;
  return mZone != 0 || (same->mType == mType && same->mLow == mLow && same->mHigh == mHigh);
}

// ---- Open.

std::wstring TargetOpen_t::TypeDescription() const { return text(L"IDS_FDB_9"); }

void TargetOpen_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(eOpen);
}

DeviceTarget_t TargetOpen_t::PacketTarget() const { return {2, 0, 0.0f, 0.0f}; }

tc2::TargetPtr_t TargetOpen_t::XmlTarget() const { return make<tc2::TargetPtr_t, tc2::None_t>(); }

bool TargetOpen_t::equals(const Target_t& other) const { return sameClass<TargetOpen_t>(other) != nullptr; }

// ---- Factories.

std::unique_ptr<Target_t> ReadTarget(doc::Input_t& in) {
  uint8_t tag = 0xFF;
  in.U8(tag);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  std::unique_ptr<Target_t> target;
  switch (tag) {
    case Target_t::eHeartRate: target = std::make_unique<TargetHR_t>(1); break;
    case Target_t::eOpen: target = std::make_unique<TargetOpen_t>(); break;
    case Target_t::eSpeed: target = std::make_unique<TargetSpeed_t>(1); break;
    case Target_t::eCadence: target = std::make_unique<TargetCadence_t>(75.0f, 95.0f); break;
    case Target_t::ePower: target = std::make_unique<TargetPower_t>(1); break;
    default: in.SetBad(); return nullptr;
  }
  target->Read(in);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  return target;
}

std::unique_ptr<Target_t> GetTarget(const tc1::TargetPtr_t& element) { return fromElement(element); }
std::unique_ptr<Target_t> GetTarget(const tc2::TargetPtr_t& element) { return fromElement(element); }
std::unique_ptr<Target_t> GetTarget(const wd1::TargetPtr_t& element) { return fromElement(element); }

std::unique_ptr<Target_t> GetHRTarget(const tc1::HeartRate_t& element) { return heartRateTarget(element); }
std::unique_ptr<Target_t> GetHRTarget(const tc2::HeartRate_t& element) { return heartRateTarget(element); }
std::unique_ptr<Target_t> GetHRTarget(const wd1::HeartRate_t& element) { return heartRateTarget(element); }

std::unique_ptr<Target_t> GetPowerTarget(const wx1::Power_t& element) {
  const wx1::ZonePtr_t& zone = element.PowerZone;
  if (zone.IsPredefinedPowerZone_t()) {
    const uint32_t number = zone.PredefinedPowerZone_t().Number.Value();
    if (number == 0) return std::make_unique<TargetOpen_t>();
    return std::make_unique<TargetPower_t>(number);
  }
  const wx1::CustomPowerZone_t& custom = zone.CustomPowerZone_t();
  // Bounds of two units name no range.
  if (custom.Low.IsPowerInWatts_t() != custom.High.IsPowerInWatts_t()) return std::make_unique<TargetOpen_t>();
  if (custom.Low.IsPowerInWatts_t())
    return std::make_unique<TargetPower_t>(eWattsType, custom.Low.PowerInWatts_t().Value.Value(),
                                           custom.High.PowerInWatts_t().Value.Value());
  return std::make_unique<TargetPower_t>(ePercentFtpType, custom.Low.PowerAsPercentOfFTP_t().Value.Value(),
                                         custom.High.PowerAsPercentOfFTP_t().Value.Value());
}

std::unique_ptr<Target_t> GetTarget(const DeviceTarget_t& record) {
  const uint32_t zone = record.mValue;
  switch (record.mType) {
    case ftx::Workout_t::Step_t::eSpeed:
      if (zone != 0) return std::make_unique<TargetSpeed_t>(zone);
      return std::make_unique<TargetSpeed_t>(eSpeedType, record.mCustomLow, record.mCustomHigh);
    case ftx::Workout_t::Step_t::eHeartRate: {
      if (zone != 0) return std::make_unique<TargetHR_t>(zone);
      // The unit of a custom range is decided by its low bound.
      const bool bpm = record.mCustomLow > 100.0f;
      const auto bound = [](float value) {
        const float v = value > 100.0f ? value - 100.0f : value;
        return uint8_t(v >= 0.0f && v < 256.0f ? uint32_t(v) : 0);
      };
      return std::make_unique<TargetHR_t>(bpm ? eBeatsPerMinuteType : ePercentMaxType, bound(record.mCustomLow),
                                          bound(record.mCustomHigh));
    }
    case ftx::Workout_t::Step_t::eCadence:
      return std::make_unique<TargetCadence_t>(record.mCustomLow, record.mCustomHigh);
    default: return std::make_unique<TargetOpen_t>();
  }
}

}  // namespace fdb
