#include "FDB/FDB_ProfileZones.h"

#include "FDB/FDB_DefaultProfiles.h"
#include "FDB/FDB_Exceptions.h"
#include "TCX/TCX_Constants.h"
#include "TCX/UP2/UP2_All.h"
#include "TCX/UPX1/UPX1_All.h"

#include <algorithm>
#include <cmath>

namespace fdb {

namespace {

using Positive = xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;
using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;

constexpr size_t kCalorieBurnRows = ftx::CalorieBurnData_t::mcValues;
constexpr size_t kCalorieBurnLists = ftx::CalorieBurnData_t::mcLists;
constexpr size_t kTokenLength = 15;

template <typename T>
bool ascending(const std::vector<T>& bounds) {
  return std::adjacent_find(bounds.begin(), bounds.end(), [](const T& a, const T& b) { return b < a; }) == bounds.end();
}

// The boundaries if they do not decrease, else none; the validity flag says which.
template <typename T>
std::vector<T> checked(const std::vector<T>& bounds, bool& valid) {
  valid = ascending(bounds);
  return valid ? bounds : std::vector<T>();
}

template <typename T>
bool sameBounds(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.empty() || b.empty()) return true;
  return a == b;
}

long roundedSpeed(float speed) { return std::isfinite(speed) ? std::lround(speed) : 0; }

template <typename Zone, typename Low, typename High>
auto boundsOf(const std::vector<Zone>& zones, Low low, High high) {
  std::vector<decltype(low(zones.front()))> bounds;
  if (zones.empty()) return bounds;
  bounds.push_back(low(zones.front()));
  for (const Zone& zone : zones) bounds.push_back(high(zone));
  return bounds;
}

}  // namespace

// ---- Heart-rate zones.

// The flag is set in the body: the members' own initialisers run after the boundaries'.
HeartRateZones_t::HeartRateZones_t(const std::vector<uint8_t>& bounds) { mBounds = checked(bounds, mValid); }

HeartRateZones_t::HeartRateZones_t(const std::vector<ftx::HeartRateZone_t>& zones)
    : HeartRateZones_t(boundsOf(
          zones, [](const ftx::HeartRateZone_t& z) { return z.mLow; },
          [](const ftx::HeartRateZone_t& z) { return z.mHigh; })) {}

std::vector<ftx::HeartRateZone_t> HeartRateZones_t::Values() const {
  std::vector<ftx::HeartRateZone_t> zones;
  for (size_t i = 0; i + 1 < mBounds.size(); ++i) zones.push_back({mBounds[i], mBounds[i + 1]});
  return zones;
}

bool HeartRateZones_t::Equals(const HeartRateZones_t& other) const { return sameBounds(mBounds, other.mBounds); }

void HeartRateZones_t::Read(doc::Input_t& in) {
  uint32_t count = 0;
  in.Count(count);
  std::vector<uint8_t> bounds(in.Failed() ? 0 : count);
  for (uint8_t& bound : bounds) in.U8(bound);
  mBounds = bounds;
}

void HeartRateZones_t::Write(doc::Output_t& out) const {
  out.Count(mBounds.size());
  for (const uint8_t bound : mBounds) out.U8(bound);
}

// ---- Speed zones.

bool SpeedValue_t::less_than(const SpeedValue_t& other) const {
  const long a = roundedSpeed(mSpeed), b = roundedSpeed(other.mSpeed);
  if (a != b) return a < b;
  return mName < other.mName;
}

SpeedZones_t::SpeedZones_t(const std::vector<SpeedValue_t>& values) {
  mValid = ValidateSpeedZones(values);
  if (mValid) mValues = values;
}

SpeedZones_t::SpeedZones_t(const std::vector<ftx::SpeedZone_t>& zones)
    : SpeedZones_t(boundsOf(
          zones,
          [](const ftx::SpeedZone_t& z) {
            return SpeedValue_t{z.mLow, z.mName};
          },
          [](const ftx::SpeedZone_t& z) {
            return SpeedValue_t{z.mHigh, z.mName};
          })) {}

bool SpeedZones_t::ValidateSpeedZones(const std::vector<SpeedValue_t>& values) {
  for (size_t i = 1; i < values.size(); ++i)
    if (roundedSpeed(values[i].mSpeed) < roundedSpeed(values[i - 1].mSpeed)) return false;
  return true;
}

std::vector<ftx::SpeedZone_t> SpeedZones_t::Values() const {
  std::vector<ftx::SpeedZone_t> zones;
  for (size_t i = 0; i + 1 < mValues.size(); ++i)
    zones.push_back({mValues[i].mSpeed, mValues[i + 1].mSpeed, mValues[i + 1].mName});
  return zones;
}

bool SpeedZones_t::Equals(const SpeedZones_t& other) const {
  if (mValues.empty() || other.mValues.empty()) return true;
  if (mValues.size() != other.mValues.size()) return false;
  for (size_t i = 0; i < mValues.size(); ++i)
    if (mValues[i].less_than(other.mValues[i]) || other.mValues[i].less_than(mValues[i])) return false;
  return true;
}

xml::Vector_t<up2::ProfileSpeedZone_t> SpeedZones_t::Xml(const Optional_t<ftx::Sport_t>& sport,
                                                         const Optional_t<SpeedType_t>& speedType) const {
  std::vector<ftx::SpeedZone_t> zones;
  if (mValues.size() < 11) {
    const auto& defaults = DefaultActivity(sport ? *sport : ftx::eOther).mSpeedZones;
    zones.assign(defaults.begin(), defaults.end());
  } else {
    zones = Values();
  }
  const up2::SpeedType_t viewAs(up2::Token_t(SpeedTypeToken(speedType ? *speedType : ePaceType).Value()));
  xml::Vector_t<up2::ProfileSpeedZone_t> out;
  uint32_t number = 0;
  for (const ftx::SpeedZone_t& zone : zones) {
    xml::Optional_t<up2::RestrictedToken_t> name;
    if (!zone.mName.empty()) name = up2::RestrictedToken_t(up2::Token_t(zone.mName.substr(0, kTokenLength)));
    out.push_back(
        up2::ProfileSpeedZone_t(up2::SpeedZoneNumbers_t(Positive(++number)), name,
                                up2::CustomSpeedZone_t(viewAs, up2::SpeedInMetersPerSecond_t(Decimal(zone.mLow)),
                                                       up2::SpeedInMetersPerSecond_t(Decimal(zone.mHigh)))));
  }
  return out;
}

void SpeedZones_t::Read(doc::Input_t& in) {
  uint32_t count = 0;
  in.Count(count);
  std::vector<SpeedValue_t> values;
  for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
    SpeedValue_t value{1.0f, {}};
    in.F32(value.mSpeed);
    in.WString(value.mName);
    values.push_back(value);
  }
  mValues = values;
}

void SpeedZones_t::Write(doc::Output_t& out) const {
  out.Count(mValues.size());
  for (const SpeedValue_t& value : mValues) {
    out.F32(value.mSpeed);
    out.WString(value.mName);
  }
}

// ---- Power zones.

void PowerZone_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  PowerZone_t read{1, 1};
  in.U16(read.mLow);
  in.U16(read.mHigh);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

void PowerZone_t::Write(doc::Output_t& out) const {
  out.U16(mLow);
  out.U16(mHigh);
}

PowerZones_t::PowerZones_t(const std::vector<uint16_t>& bounds) { mBounds = checked(bounds, mValid); }

PowerZones_t::PowerZones_t(const std::vector<PowerZone_t>& zones)
    : PowerZones_t(boundsOf(
          zones, [](const PowerZone_t& z) { return z.mLow; }, [](const PowerZone_t& z) { return z.mHigh; })) {}

PowerZones_t::PowerZones_t(const upx1::ProfilePowerZones_t& element)
    : PowerZones_t(boundsOf(
          std::vector<upx1::ProfilePowerZone_t>(element.PowerZone.begin(), element.PowerZone.end()),
          [](const upx1::ProfilePowerZone_t& z) { return z.Low.Value(); },
          [](const upx1::ProfilePowerZone_t& z) { return z.High.Value(); })) {}

std::vector<PowerZone_t> PowerZones_t::Values() const {
  std::vector<PowerZone_t> zones;
  for (size_t i = 0; i + 1 < mBounds.size(); ++i) zones.push_back({mBounds[i], mBounds[i + 1]});
  return zones;
}

bool PowerZones_t::Equals(const PowerZones_t& other) const { return sameBounds(mBounds, other.mBounds); }

void PowerZones_t::Xml(xml::Vector_t<upx1::ProfilePowerZone_t>& zones) const {
  zones.clear();
  uint32_t number = 0;
  for (const PowerZone_t& zone : Values())
    zones.push_back(
        upx1::ProfilePowerZone_t(upx1::PowerZoneNumbers_t(Positive(++number)), UShort(zone.mLow), UShort(zone.mHigh)));
}

void PowerZones_t::Read(doc::Input_t& in) {
  const uint16_t version = in.DataVersion();
  if (version < 112) return;
  uint32_t count = 0;
  in.Count(count);
  if (version < 114) {
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    if (count == 0) return;
    std::vector<PowerZone_t> zones(count);
    for (PowerZone_t& zone : zones) zone.Read(in);
    *this = PowerZones_t(zones);
    return;
  }
  std::vector<uint16_t> bounds(in.Failed() ? 0 : count);
  for (uint16_t& bound : bounds) in.U16(bound);
  *this = PowerZones_t(bounds);
}

void PowerZones_t::Write(doc::Output_t& out) const {
  out.Count(mBounds.size());
  for (const uint16_t bound : mBounds) out.U16(bound);
}

void FunctionalThresholdPower_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  uint16_t watts = 20;
  in.U16(watts);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mWatts = watts;
}

void FunctionalThresholdPower_t::Write(doc::Output_t& out) const { out.U16(mWatts); }

PowerData_t::PowerData_t(uint16_t ftp, const PowerZones_t& zones) : mFtp{ftp}, mZones(zones) {}

PowerData_t::PowerData_t(const upx1::ProfilePowerZones_t& element) : mZones(element) {
  if (element.FTP) mFtp.mWatts = std::clamp<uint16_t>(element.FTP->Value(), 20, 1000);
}

void PowerData_t::XmlPowerExtension(std::vector<xml::WildcardPtr_t>& elements) const {
  xml::Vector_t<upx1::ProfilePowerZone_t> zones;
  mZones.Xml(zones);
  elements.push_back(xml::WildcardPtr_t(std::make_shared<upx1::ProfilePowerZones_t>(
      upx1::FTPValue_t(UShort(mFtp.mWatts)), zones,
      xml::OptXercesString_t(xml::WideToXerces(tcx::gcUpx1SchemaLocation)), xml::OptXercesString_t())));
}

void PowerData_t::Read(doc::Input_t& in) {
  if (in.DataVersion() < 112) return;
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  PowerData_t read;
  read.mFtp.Read(in);
  read.mZones.Read(in);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

void PowerData_t::Write(doc::Output_t& out) const {
  mFtp.Write(out);
  mZones.Write(out);
}

// ---- Calorie burn.

void WriteCalorieBurnRow(doc::Output_t& out, const ftx::CalorieBurnData_t::Value_t& row) {
  out.U16(row.mTotal);
  out.U8(row.mLowHeartRate);
  out.U8(row.mFat);
}

void ReadCalorieBurnRow(doc::Input_t& in, ftx::CalorieBurnData_t::Value_t& row) {
  ftx::CalorieBurnData_t::Value_t read;
  in.U16(read.mTotal);
  in.U8(read.mLowHeartRate);
  in.U8(read.mFat);
  if (!in.Failed()) row = read;
}

void WriteCalorieBurnList(doc::Output_t& out, const ftx::CalorieBurnData_t::ValueList_t& list) {
  for (const auto& row : list.Values()) WriteCalorieBurnRow(out, row);
}

void ReadCalorieBurnList(doc::Input_t& in, ftx::CalorieBurnData_t::ValueList_t& list) {
  std::vector<ftx::CalorieBurnData_t::Value_t> rows(kCalorieBurnRows);
  for (auto& row : rows) ReadCalorieBurnRow(in, row);
  if (!in.Failed()) list = ftx::CalorieBurnData_t::ValueList_t(rows);
}

void WriteCalorieBurnData(doc::Output_t& out, const ftx::CalorieBurnData_t& data) {
  for (const auto& list : data.Lists()) WriteCalorieBurnList(out, list);
}

void ReadCalorieBurnData(doc::Input_t& in, ftx::CalorieBurnData_t& data) {
  std::vector<ftx::CalorieBurnData_t::ValueList_t> lists(kCalorieBurnLists, ZeroCalorieBurnList());
  for (auto& list : lists) ReadCalorieBurnList(in, list);
  if (!in.Failed()) data = ftx::CalorieBurnData_t(lists);
}

ftx::CalorieBurnData_t::ValueList_t ZeroCalorieBurnList() {
  return ftx::CalorieBurnData_t::ValueList_t(std::vector<ftx::CalorieBurnData_t::Value_t>(kCalorieBurnRows));
}

ftx::CalorieBurnData_t ZeroCalorieBurnData() {
  return ftx::CalorieBurnData_t(
      std::vector<ftx::CalorieBurnData_t::ValueList_t>(kCalorieBurnLists, ZeroCalorieBurnList()));
}

ftx::CalorieBurnData_t::ValueList_t CalorieBurnList(const std::vector<ftx::CalorieBurnData_t::Value_t>& rows) {
  if (rows.size() != kCalorieBurnRows)
    throw glo::OutOfRange_t(__FILE__, __LINE__,
                            L"A calorie-burn table has 21 rows, not " + std::to_wstring(rows.size()));
  return ftx::CalorieBurnData_t::ValueList_t(rows);
}

}  // namespace fdb
