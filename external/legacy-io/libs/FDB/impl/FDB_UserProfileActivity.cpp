#include "FDB/FDB_UserProfileActivity.h"

#include "FDB/FDB_DefaultProfiles.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_UserProfileActivities.h"
#include "FDB/FDB_UserProfileData.h"
#include "GLO/GLO_Assert.h"
#include "TCX/NLF1/NLF1_All.h"
#include "TCX/NLFCB1/NLFCB1_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"
#include "TCX/UPX1/UPX1_All.h"
#include "TCX/UPX2/UPX2_All.h"
#include "WIN/WIN_Resource.h"

#include <algorithm>
#include <cmath>

namespace fdb {

namespace {

using Positive = xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>;
using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;

constexpr uint8_t kDefaultMaximumHeartRate = 185;
constexpr size_t kCompleteHeartRateBounds = 6;
constexpr size_t kCompleteSpeedValues = 11;

up2::HeartRateInBeatsPerMinute_t bpm(uint8_t value) {
  return up2::HeartRateInBeatsPerMinute_t(up2::positiveByte(UByte(value)));
}

uint8_t byteOf(uint32_t value) { return uint8_t(std::min<uint32_t>(value, 255)); }

// A present value written as bool and value, with no placeholder whatever the format.
template <typename T, typename Write>
void writePresent(doc::Output_t& out, const Optional_t<T>& value, Write write) {
  out.Bool(value.has_value());
  if (value) write(*value);
}

template <typename E>
void readType(doc::Input_t& in, Optional_t<E>& value) {
  bool present = false;
  in.Bool(present);
  uint32_t raw = 0;
  if (present) in.U32(raw);
  // A view type the model has no name for would fail every later conversion.
  if (present && raw > 1) in.SetBad();
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (present) value = E(raw);
  else value.reset();
}

template <typename Element>
const Element& onlyOne(const xml::Vector_t<Element>& zones, const wchar_t* what) {
  if (zones.empty()) throw glo::OutOfRange_t(__FILE__, __LINE__, std::wstring(L"A profile activity without ") + what);
  return zones.front();
}

// The entry of a zone element by its Number, which must lie in 1 to the count of elements.
template <typename Zone>
size_t slotOf(const Zone& zone, size_t count) {
  const uint32_t number = zone.Number.Value();
  if (number == 0 || number > count)
    throw glo::OutOfRange_t(__FILE__, __LINE__,
                            L"A profile zone numbered " + std::to_wstring(number) + L" of " + std::to_wstring(count));
  return number - 1;
}

template <typename Extensions>
Optional_t<PowerData_t> powerData(const xml::Optional_t<Extensions>& extensions) {
  const auto element = xml::GetExtension<upx1::ProfilePowerZones_t>(extensions);
  if (!element || !element->FTP || element->PowerZone.size() != 7) return {};
  return PowerData_t(*element);
}

template <typename Extensions>
Optional_t<PowerType_t> powerType(const xml::Optional_t<Extensions>& extensions) {
  const auto element = xml::GetExtension<upx2::ProfilePowerExtension_t>(extensions);
  if (!element) return {};
  return PowerTypeEnum(element->Type);
}

}  // namespace

UserProfileActivity_t::UserProfileActivity_t(
    const Optional_t<uint8_t>& maximumHeartRate, const Weight_t& gearWeight, const HeartRateZones_t& heartRateZones,
    const SpeedZones_t& speedZones, const Optional_t<ftx::Sport_t>& sport, const Optional_t<uint8_t>& restingHeartRate,
    const Optional_t<SpeedType_t>& speedType, const Optional_t<HRType_t>& heartRateType,
    const Optional_t<CalorieBurn_t>& calorieBurn, const Optional_t<PowerData_t>& powerData,
    const Optional_t<BikeProfileActivityData_t>& bikes, const Optional_t<PowerType_t>& powerType)
    : mMaximumHeartRate(maximumHeartRate),
      mGearWeight(gearWeight),
      mHeartRateZones(heartRateZones),
      mSpeedZones(speedZones),
      mSport(sport),
      mRestingHeartRate(restingHeartRate),
      mSpeedType(speedType),
      mHeartRateType(heartRateType),
      mPowerType(powerType),
      mCalorieBurn(calorieBurn),
      mPowerData(powerData),
      mBikes(bikes) {}

UserProfileActivity_t::UserProfileActivity_t(const ftx::Activity_t& record, const Optional_t<SpeedType_t>& speedType,
                                             const Optional_t<HRType_t>& heartRateType,
                                             const Optional_t<CalorieBurn_t>& calorieBurn,
                                             const Optional_t<PowerData_t>& powerData,
                                             const Optional_t<BikeProfileActivityData_t>& bikes,
                                             const Optional_t<PowerType_t>& powerType)
    : mSpeedType(speedType),
      mHeartRateType(heartRateType),
      mPowerType(powerType),
      mCalorieBurn(calorieBurn),
      mPowerData(powerData),
      mBikes(bikes) {
  Data(record);
}

bool UserProfileActivity_t::IsKnown() const {
  return mMaximumHeartRate && mGearWeight.Kilograms() && mSport && mRestingHeartRate && mSpeedType && mHeartRateType &&
         mCalorieBurn && mPowerData && mBikes && mHeartRateZones.Bounds().size() >= kCompleteHeartRateBounds &&
         mSpeedZones.Speeds().size() >= kCompleteSpeedValues;
}

bool UserProfileActivity_t::IsValid() const {
  return mHeartRateZones.IsValid() && mSpeedZones.IsValid() && (!mPowerData || mPowerData->Zones().IsValid());
}

std::set<std::wstring> UserProfileActivity_t::InvalidFieldNames() const {
  std::set<std::wstring> names;
  if (!mHeartRateZones.IsValid()) names.insert(win::ResourceString(L"fdb", L"IDS_FDB_211", __FILE__, __LINE__));
  if (!mSpeedZones.IsValid()) names.insert(win::ResourceString(L"fdb", L"IDS_FDB_212", __FILE__, __LINE__));
  if (mPowerData && !mPowerData->Zones().IsValid())
    names.insert(win::ResourceString(L"fdb", L"IDS_FDB_215", __FILE__, __LINE__));
  return names;
}

void UserProfileActivity_t::CorrectInvalidToDefault() {
  const UserProfileActivities_t& defaults = DefaultUserProfileData().Activities();
  const UserProfileActivity_t& sport = defaults[mSport ? *mSport : ftx::eOther];
  if (!mHeartRateZones.IsValid()) mHeartRateZones = sport.mHeartRateZones;
  if (!mSpeedZones.IsValid()) mSpeedZones = sport.mSpeedZones;
  if (mPowerData && !mPowerData->Zones().IsValid()) mPowerData->Zones(defaults[ftx::eBiking].mPowerData->Zones());
}

bool UserProfileActivity_t::Equals(const UserProfileActivity_t& other) const {
  const bool bikes = !mBikes || !other.mBikes || mBikes->Equals(*other.mBikes);
  return mMaximumHeartRate.Equal(other.mMaximumHeartRate) && mGearWeight.Equals(other.mGearWeight) &&
         mHeartRateZones.Equals(other.mHeartRateZones) && mSpeedZones.Equals(other.mSpeedZones) &&
         mSport.Equal(other.mSport) && mRestingHeartRate.Equal(other.mRestingHeartRate) &&
         mCalorieBurn.Equal(other.mCalorieBurn) && mPowerData.Equal(other.mPowerData) && bikes;
}

ftx::Activity_t UserProfileActivity_t::Data() const {
  const ftx::Sport_t sport = mSport ? *mSport : ftx::eOther;
  const ftx::Activity_t& defaults = DefaultActivity(sport);
  ftx::Activity_t::HeartRateZones_t heartRateZones = defaults.mHeartRateZones;
  if (mHeartRateZones.Bounds().size() >= kCompleteHeartRateBounds) {
    const auto zones = mHeartRateZones.Values();
    std::copy_n(zones.begin(), std::min(zones.size(), heartRateZones.size()), heartRateZones.begin());
  }
  ftx::Activity_t::SpeedZones_t speedZones = defaults.mSpeedZones;
  if (mSpeedZones.Speeds().size() >= kCompleteSpeedValues) {
    const auto zones = mSpeedZones.Values();
    std::copy_n(zones.begin(), std::min(zones.size(), speedZones.size()), speedZones.begin());
  }
  return ftx::Activity_t(mMaximumHeartRate ? *mMaximumHeartRate : kDefaultMaximumHeartRate,
                         mGearWeight.Kilograms() ? *mGearWeight.Kilograms() : 0.0f, heartRateZones, speedZones, sport,
                         mRestingHeartRate);
}

void UserProfileActivity_t::Data(const ftx::Activity_t& record) {
  mMaximumHeartRate = record.mMaximumHeartRate;
  mGearWeight = Weight_t(Optional_t<float>(record.mGearWeight));
  mHeartRateZones =
      HeartRateZones_t(std::vector<ftx::HeartRateZone_t>(record.mHeartRateZones.begin(), record.mHeartRateZones.end()));
  mSpeedZones = SpeedZones_t(std::vector<ftx::SpeedZone_t>(record.mSpeedZones.begin(), record.mSpeedZones.end()));
  mSport = record.mSport;
  mRestingHeartRate = record.mRestingHeartRate;
}

void UserProfileActivity_t::MergeDeviceActivity(const UserProfileActivity_t& device) {
  if (device.mMaximumHeartRate) mMaximumHeartRate = device.mMaximumHeartRate;
  if (device.mGearWeight.Kilograms()) mGearWeight = device.mGearWeight;
  if (device.mHeartRateZones.Bounds().size() >= kCompleteHeartRateBounds && device.mHeartRateZones.IsValid())
    mHeartRateZones = device.mHeartRateZones;
  if (device.mSpeedZones.Speeds().size() >= kCompleteSpeedValues) mSpeedZones = device.mSpeedZones;
  if (device.mSport) mSport = device.mSport;
  if (device.mRestingHeartRate) mRestingHeartRate = device.mRestingHeartRate;
  if (device.mSpeedType) mSpeedType = device.mSpeedType;
  if (device.mHeartRateType) mHeartRateType = device.mHeartRateType;
  if (device.mCalorieBurn) mCalorieBurn = device.mCalorieBurn;
  if (device.mPowerData) mPowerData = device.mPowerData;
  if (device.mBikes) BikesData(device.mBikes);
}

void UserProfileActivity_t::SetRestingHeartRate(ftx::Activity_t&, const up1::AbstractProfileActivity_t&) const {}

void UserProfileActivity_t::SetRestingHeartRate(ftx::Activity_t& record,
                                                const up2::AbstractProfileActivity_t& element) const {
  if (element.RestingHeartRateBpm) record.mRestingHeartRate = element.RestingHeartRateBpm->Value.Value();
}

// ---- TCX, written.

xml::Vector_t<up2::ProfileHeartRateZone_t> UserProfileActivity_t::XmlHrZones() const {
  std::vector<ftx::HeartRateZone_t> zones;
  if (mHeartRateZones.Bounds().size() < kCompleteHeartRateBounds) {
    const auto& defaults = DefaultActivity(mSport ? *mSport : ftx::eOther).mHeartRateZones;
    zones.assign(defaults.begin(), defaults.end());
  } else {
    zones = mHeartRateZones.Values();
  }
  glo::Assert(!mHeartRateType || *mHeartRateType == ePercentMaxType || *mHeartRateType == eBeatsPerMinuteType, __FILE__,
              __LINE__);
  const up2::HeartRateType_t viewAs(
      up2::Token_t(HeartRateTypeToken(mHeartRateType ? *mHeartRateType : eBeatsPerMinuteType).Value()));
  xml::Vector_t<up2::ProfileHeartRateZone_t> out;
  uint32_t number = 0;
  for (const ftx::HeartRateZone_t& zone : zones)
    out.push_back(up2::ProfileHeartRateZone_t(up2::HeartRateZoneNumbers_t(Positive(++number)), viewAs, bpm(zone.mLow),
                                              bpm(zone.mHigh)));
  return out;
}

void UserProfileActivity_t::XmlPowerType(std::vector<xml::WildcardPtr_t>& elements) const {
  if (!mPowerType) return;
  elements.push_back(xml::WildcardPtr_t(std::make_shared<upx2::ProfilePowerExtension_t>(
      upx2::PowerType_t(upx2::Token_t(PowerTypeToken(*mPowerType).Value())),
      xml::OptXercesString_t(xml::WideToXerces(tcx::gcUpx2SchemaLocation)), xml::OptXercesString_t())));
}

void UserProfileActivity_t::XmlPowerExtension(xml::Optional_t<up2::Extensions_t>& extensions) const {
  extensions.reset();
  if (!mPowerData) return;
  std::vector<xml::WildcardPtr_t> elements;
  mPowerData->XmlPowerExtension(elements);
  XmlPowerType(elements);
  extensions = up2::Extensions_t(xml::Wildcards_t(elements));
}

void UserProfileActivity_t::TcxActivity(glo::AutoPtr<up2::AbstractProfileActivity_t>& element) const {
  xml::Optional_t<up2::Extensions_t> extensions;
  XmlPowerExtension(extensions);
  xml::Optional_t<up2::HeartRateInBeatsPerMinute_t> resting;
  if (mRestingHeartRate) resting = bpm(*mRestingHeartRate);
  const Decimal gear(mGearWeight.Kilograms() ? double(*mGearWeight.Kilograms()) : 0.0);
  const up2::HeartRateInBeatsPerMinute_t maximum =
      bpm(mMaximumHeartRate ? *mMaximumHeartRate : kDefaultMaximumHeartRate);
  const auto heartRateZones = XmlHrZones();
  const auto speedZones = mSpeedZones.Xml(mSport, mSpeedType);
  if (HasBikesData()) {
    element = std::make_unique<up2::BikeProfileActivity_t>(maximum, resting, gear, heartRateZones, speedZones,
                                                           extensions, mBikes->Xml());
    return;
  }
  element = std::make_unique<up2::ProfileActivity_t>(
      maximum, resting, gear, heartRateZones, speedZones, extensions,
      up2::Sport_t(up2::Token_t(SportToken(mSport ? *mSport : ftx::eOther).Value())));
}

// ---- TCX, read.

template <typename Element>
void UserProfileActivity_t::baseFromXml(const Element& element, const Optional_t<uint8_t>& restingHeartRate) {
  ftx::Activity_t record = Data();
  record.mMaximumHeartRate = element.MaximumHeartRateBpm.Value.Value();
  if (restingHeartRate) record.mRestingHeartRate = restingHeartRate;
  record.mGearWeight = float(element.GearWeightKilograms.Value());
  const HRType_t heartRateType = HeartRateTypeEnum(onlyOne(element.HeartRateZones, L"heart-rate zones").ViewAs);
  std::vector<ftx::HeartRateZone_t> heartRateZones(element.HeartRateZones.size());
  for (const auto& zone : element.HeartRateZones)
    heartRateZones[slotOf(zone, heartRateZones.size())] = {zone.Low.Value.Value(), zone.High.Value.Value()};
  const SpeedType_t speedType = SpeedTypeEnum(onlyOne(element.SpeedZones, L"speed zones").Value.ViewAs);
  std::vector<ftx::SpeedZone_t> speedZones(element.SpeedZones.size());
  for (const auto& zone : element.SpeedZones)
    speedZones[slotOf(zone, speedZones.size())] = {float(zone.Value.LowInMetersPerSecond.Value()),
                                                   float(zone.Value.HighInMetersPerSecond.Value()),
                                                   zone.Name ? zone.Name->Value() : std::wstring()};
  Data(record);
  mHeartRateType = heartRateType;
  mSpeedType = speedType;
  mHeartRateZones = HeartRateZones_t(heartRateZones);
  mSpeedZones = SpeedZones_t(speedZones);
}

void UserProfileActivity_t::SetBaseProfileActivityData(const up1::AbstractProfileActivity_t& element) {
  baseFromXml(element, {});
}

void UserProfileActivity_t::SetBaseProfileActivityData(const up2::AbstractProfileActivity_t& element) {
  Optional_t<uint8_t> resting;
  if (element.RestingHeartRateBpm) resting = element.RestingHeartRateBpm->Value.Value();
  baseFromXml(element, resting);
}

template <typename Ptr>
void UserProfileActivity_t::fromXml(const Ptr& element) {
  if (element.IsProfileActivity_t()) {
    const auto& activity = element.ProfileActivity_t();
    mBikes.reset();
    mSport = SportEnum(activity.Sport);
    SetBaseProfileActivityData(activity);
    mPowerData = GetPowerData(activity.Extensions);
    mPowerType = GetPowerType(activity.Extensions);
    return;
  }
  const auto& bike = element.BikeProfileActivity_t();
  BikesData(bike);
  mSport = SportEnum(bike.Sport);
  SetBaseProfileActivityData(bike);
  mPowerData = GetPowerData(bike.Extensions);
  mPowerType = GetPowerType(bike.Extensions);
}

void UserProfileActivity_t::Xml(const up1::AbstractProfileActivityPtr_t& element) { fromXml(element); }
void UserProfileActivity_t::Xml(const up2::AbstractProfileActivityPtr_t& element) { fromXml(element); }

Optional_t<PowerData_t> UserProfileActivity_t::GetPowerData(const xml::Optional_t<up1::Extensions_t>& extensions) {
  return powerData(extensions);
}
Optional_t<PowerData_t> UserProfileActivity_t::GetPowerData(const xml::Optional_t<up2::Extensions_t>& extensions) {
  return powerData(extensions);
}
Optional_t<PowerType_t> UserProfileActivity_t::GetPowerType(const xml::Optional_t<up1::Extensions_t>& extensions) {
  return powerType(extensions);
}
Optional_t<PowerType_t> UserProfileActivity_t::GetPowerType(const xml::Optional_t<up2::Extensions_t>& extensions) {
  return powerType(extensions);
}

void UserProfileActivity_t::BikesData(const up1::BikeProfileActivity_t& element) {
  mBikes = BikeProfileActivityData_t(element);
}

void UserProfileActivity_t::BikesData(const up2::BikeProfileActivity_t& element) {
  mBikes = BikeProfileActivityData_t(element);
}

bool UserProfileActivity_t::HasBikesData() const {
  return mSport.Equal(Optional_t<ftx::Sport_t>(ftx::eBiking)) && mBikes.has_value();
}

// ---- Assessments.

void UserProfileActivity_t::MetZones(const nlf1::AssessmentData_t& assessment) {
  const nlf1::HRZoneData_t& z = assessment.HRZones;
  const uint32_t bounds[] = {z.Zone1Lo.Value(), z.Zone1Hi.Value(), z.Zone2Lo.Value(), z.Zone2Hi.Value(),
                             z.Zone3Lo.Value(), z.Zone3Hi.Value(), z.Zone4Lo.Value(), z.Zone4Hi.Value(),
                             z.Zone5Lo.Value(), z.Zone5Hi.Value()};
  std::vector<ftx::HeartRateZone_t> zones;
  for (size_t i = 0; i < 10; i += 2) zones.push_back({byteOf(bounds[i]), byteOf(bounds[i + 1])});
  std::vector<ftx::CalorieBurnData_t::Value_t> rows;
  for (const nlf1::BurnData_t& burn : assessment.CalorieBurnData) {
    const auto tenths = [](double kcal, double most) { return std::clamp(std::round(kcal * 10.0), 0.0, most); };
    rows.push_back({uint16_t(tenths(burn.TotalKCalMin.Value(), 65535.0)), byteOf(burn.LoHR.Value()),
                    uint8_t(tenths(burn.FatKCalMin.Value(), 255.0))});
  }
  // Refused before anything changes.
  const CalorieBurn_t table = CalorieBurnList(rows);
  if (mMaximumHeartRate) {
    Optional_t<uint8_t> highest;
    for (const uint32_t bound : bounds)
      if (byteOf(bound) > *mMaximumHeartRate) highest = byteOf(bound);
    if (highest) mMaximumHeartRate = highest;
  }
  mHeartRateZones = HeartRateZones_t(zones);
  mCalorieBurn = table;
}

void UserProfileActivity_t::MetZones(const nlfcb1::AssessmentData_t& assessment) {
  std::vector<ftx::CalorieBurnData_t::Value_t> rows;
  for (const nlfcb1::BurnData_t& burn : assessment.BurnData)
    rows.push_back({burn.TotalKCalMinTenths.Value(), burn.LoHR.Value(), burn.FatKCalMinTenths.Value()});
  mCalorieBurn = CalorieBurnList(rows);
}

// ---- Binary form.

void UserProfileActivity_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  doc::WriteOptional(out, mMaximumHeartRate);
  doc::WriteOptional(out, mRestingHeartRate);
  mGearWeight.Write(out);
  mHeartRateZones.Write(out);
  mSpeedZones.Write(out);
  writePresent(out, mSport, [&](ftx::Sport_t sport) { out.U8(uint8_t(sport)); });
  writePresent(out, mSpeedType, [&](SpeedType_t type) { out.U32(uint32_t(type)); });
  writePresent(out, mHeartRateType, [&](HRType_t type) { out.U32(uint32_t(type)); });
  writePresent(out, mPowerType, [&](PowerType_t type) { out.U32(uint32_t(type)); });
  doc::WriteOptional(out, mCalorieBurn, ZeroCalorieBurnList());
  doc::WriteOptional(out, mPowerData);
  doc::WriteOptional(out, mBikes);
}

void UserProfileActivity_t::Read(doc::Input_t& in) {
  if (in.DataVersion() < 114) return;
  UserProfileActivity_t read;
  doc::ReadOptional(in, read.mMaximumHeartRate);
  doc::ReadOptional(in, read.mRestingHeartRate);
  Optional_t<float> gear;
  doc::ReadOptional(in, gear);
  read.mGearWeight = Weight_t(gear);
  read.mHeartRateZones.Read(in);
  read.mSpeedZones.Read(in);
  bool present = false;
  in.Bool(present);
  uint8_t sport = 0;
  if (present) in.U8(sport);
  if (in.Failed() || sport > ftx::eOther) throw BadStream_t(__FILE__, __LINE__);
  if (present) read.mSport = ftx::Sport_t(sport);
  readType(in, read.mSpeedType);
  readType(in, read.mHeartRateType);
  readType(in, read.mPowerType);
  doc::ReadOptional(in, read.mCalorieBurn, ZeroCalorieBurnList());
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  doc::ReadOptional(in, read.mPowerData);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  doc::ReadOptional(in, read.mBikes);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

}  // namespace fdb
