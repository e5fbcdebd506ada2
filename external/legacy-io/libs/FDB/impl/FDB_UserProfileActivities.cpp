#include "FDB/FDB_UserProfileActivities.h"

#include "FDB/FDB_DefaultProfiles.h"
#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "TCX/NLF1/NLF1_All.h"
#include "TCX/NLFCB1/NLFCB1_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fdb {

namespace {

using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;

constexpr size_t kSports = 3;
constexpr uint16_t kCurrentLayout = 114;

struct AssessmentSport_t {
  const wchar_t* mToken;
  ftx::Sport_t mSport;
};
constexpr std::array<AssessmentSport_t, kSports> kAssessmentSports = {
    {{L"Treadmill", ftx::eRunning}, {L"Bike", ftx::eBiking}, {L"Other", ftx::eOther}}};

// The sport of an assessment type token, compared exactly. Another token is refused.
ftx::Sport_t GetSportType(const std::wstring& token) {
  for (const AssessmentSport_t& entry : kAssessmentSports)
    if (token == entry.mToken) return entry.mSport;
  throw glo::OutOfRange_t(__FILE__, __LINE__, L"Unknown assessment type token: \"" + token + L"\"");
}

const wchar_t* assessmentToken(size_t index) { return kAssessmentSports[index].mToken; }

size_t listIndex(ftx::Sport_t sport) { return std::min<size_t>(sport, kSports - 1); }

void checkStream(const doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

ftx::Sport_t readSport(doc::Input_t& in) {
  uint8_t sport = 0;
  in.U8(sport);
  if (in.Failed() || sport >= kSports) throw BadStream_t(__FILE__, __LINE__);
  return ftx::Sport_t(sport);
}

// One device record of the older layouts, at record position `position`.
ftx::Activity_t readOlderRecord(doc::Input_t& in, size_t position) {
  ftx::Activity_t record;
  in.U8(record.mMaximumHeartRate);
  if (record.mMaximumHeartRate == 0)
    record.mMaximumHeartRate = DefaultUserProfile().mActivities[position].mMaximumHeartRate;
  if (in.DataVersion() >= 113 && !in.Failed()) doc::ReadOptional(in, record.mRestingHeartRate);
  in.F32(record.mGearWeight);
  checkStream(in);
  for (ftx::HeartRateZone_t& zone : record.mHeartRateZones) {
    in.U8(zone.mLow);
    in.U8(zone.mHigh);
    checkStream(in);
  }
  for (ftx::SpeedZone_t& zone : record.mSpeedZones) {
    in.F32(zone.mLow);
    in.F32(zone.mHigh);
    in.WString(zone.mName);
    checkStream(in);
  }
  record.mSport = in.DataVersion() >= 110 ? readSport(in) : ftx::Sport_t(position);
  return record;
}

// A zone type of the older layouts; the model has names for 0 and 1 only.
template <typename E>
E readZoneType(doc::Input_t& in) {
  uint32_t raw = 0;
  in.U32(raw);
  if (raw > 1) in.SetBad();
  return E(raw);
}

// The calorie-burn record of the older layouts, taken over only when read whole.
Optional_t<ftx::CalorieBurnData_t> readOlderCalorieBurn(doc::Input_t& in) {
  Optional_t<ftx::CalorieBurnData_t> data;
  bool present = false;
  in.Bool(present);
  if (in.Failed() || (!present && !in.ReadsPlaceholders())) return data;
  ftx::CalorieBurnData_t read = ZeroCalorieBurnData();
  ReadCalorieBurnData(in, read);
  if (present && !in.Failed()) data = read;
  return data;
}

}  // namespace

UserProfileActivities_t::UserProfileActivities_t(const std::vector<ftx::Activity_t>& records,
                                                 const Optional_t<SpeedType_t>& speedType,
                                                 const Optional_t<HRType_t>& heartRateType) {
  for (const ftx::Activity_t& record : records)
    InsertActivity(record.mSport, UserProfileActivity_t(record, speedType, heartRateType, {}, {}, {}, {}));
}

const UserProfileActivity_t& UserProfileActivities_t::operator[](ftx::Sport_t sport) const {
  const auto found = mActivities.find(sport);
  if (found != mActivities.end()) return found->second;
  std::wstring message = L"Error accessing UserProfileActivity for sport type: " + std::to_wstring(sport) + L"\n";
  for (const auto& [held, activity] : mActivities)
    message += L"Valid Activity Sport type: " + std::to_wstring(held) + L"\n";
  throw glo::OutOfRange_t(__FILE__, __LINE__, message);
}

UserProfileActivity_t& UserProfileActivities_t::operator[](ftx::Sport_t sport) {
  return const_cast<UserProfileActivity_t&>(std::as_const(*this)[sport]);
}

void UserProfileActivities_t::InsertActivity(ftx::Sport_t sport, const UserProfileActivity_t& activity) {
  mActivities.emplace(sport, activity);
}

std::vector<ftx::Activity_t> UserProfileActivities_t::FtxActivities() const {
  std::vector<ftx::Activity_t> records;
  for (const auto& [sport, activity] : mActivities) records.push_back(activity.Data());
  return records;
}

void UserProfileActivities_t::MergeDeviceActivities(const UserProfileActivities_t& device) {
  for (const auto& [sport, activity] : device.mActivities) {
    const auto found = mActivities.find(sport);
    if (found != mActivities.end()) found->second.MergeDeviceActivity(activity);
  }
}

bool UserProfileActivities_t::IsKnown() const {
  if (mActivities.empty()) return false;
  return std::all_of(mActivities.begin(), mActivities.end(), [](const auto& entry) { return entry.second.IsKnown(); });
}

bool UserProfileActivities_t::HasMetZones() const {
  return std::any_of(mActivities.begin(), mActivities.end(),
                     [](const auto& entry) { return entry.second.CalorieBurn().has_value(); });
}

Optional_t<uint8_t> UserProfileActivities_t::RestingHeartRate() const {
  for (const auto& [sport, activity] : mActivities)
    if (activity.RestingHeartRate()) return activity.RestingHeartRate();
  return {};
}

void UserProfileActivities_t::RestingHeartRate(const Optional_t<uint8_t>& rate) {
  for (auto& [sport, activity] : mActivities) activity.RestingHeartRate(rate);
}

bool UserProfileActivities_t::Equals(const UserProfileActivities_t& other) const {
  for (const auto& [sport, activity] : mActivities) {
    const auto found = other.mActivities.find(sport);
    if (found != other.mActivities.end() && !activity.Equals(found->second)) return false;
  }
  return true;
}

bool UserProfileActivities_t::IsValid() const {
  return std::all_of(mActivities.begin(), mActivities.end(), [](const auto& entry) { return entry.second.IsValid(); });
}

std::set<std::wstring> UserProfileActivities_t::InvalidFieldNames() const {
  std::set<std::wstring> names;
  for (const auto& [sport, activity] : mActivities) names.merge(activity.InvalidFieldNames());
  return names;
}

void UserProfileActivities_t::CorrectInvalidToDefault() {
  for (auto& [sport, activity] : mActivities)
    if (!activity.IsValid()) activity.CorrectInvalidToDefault();
}

// ---- MET zones.

ftx::CalorieBurnData_t UserProfileActivities_t::FtxMetZones() const {
  std::vector<ftx::CalorieBurnData_t::ValueList_t> lists(kSports, ZeroCalorieBurnList());
  for (const auto& [sport, activity] : mActivities)
    if (activity.CalorieBurn()) lists[listIndex(sport)] = *activity.CalorieBurn();
  return ftx::CalorieBurnData_t(lists);
}

void UserProfileActivities_t::MetZones(const ftx::CalorieBurnData_t& data) {
  for (auto& [sport, activity] : mActivities) {
    const size_t index = listIndex(sport);
    if (index < data.Lists().size())
      activity.MetZones(Optional_t<UserProfileActivity_t::CalorieBurn_t>(data.Lists()[index]));
  }
}

void UserProfileActivities_t::MetZones(const nlfcb1::CalorieBurnData_t& element) {
  for (const nlfcb1::AssessmentData_t& assessment : element.AssessmentData) {
    const auto found = mActivities.find(GetSportType(assessment.Type.Value()));
    if (found != mActivities.end()) found->second.MetZones(assessment);
  }
}

void UserProfileActivities_t::Xml(const xml::Vector_t<nlf1::AssessmentData_t>& assessments) {
  for (const nlf1::AssessmentData_t& assessment : assessments) {
    const auto found = mActivities.find(GetSportType(assessment.Type.Value()));
    if (found != mActivities.end()) found->second.MetZones(assessment);
  }
}

void UserProfileActivities_t::XmlMetZonesExtension(xml::Optional_t<up2::Extensions_t>& extensions) const {
  extensions.reset();
  if (!HasMetZones()) return;
  const ftx::CalorieBurnData_t data = FtxMetZones();
  xml::Vector_t<nlfcb1::AssessmentData_t> assessments;
  for (size_t index = 0; index < data.Lists().size(); ++index) {
    const auto& rows = data.Lists()[index].Values();
    if (rows.empty() || rows.front() == ftx::CalorieBurnData_t::Value_t()) continue;
    xml::Vector_t<nlfcb1::BurnData_t> burns;
    for (const auto& row : rows)
      burns.push_back(nlfcb1::BurnData_t(UByte(row.mLowHeartRate), UByte(row.mFat), UShort(row.mTotal)));
    const nlfcb1::AssessmentType_t type(xml::SchemaBuiltIn_t<xml::stringConverter_t>(assessmentToken(index)));
    assessments.push_back(nlfcb1::AssessmentData_t(type, burns));
  }
  const auto element = std::make_shared<nlfcb1::CalorieBurnData_t>(
      assessments, xml::OptXercesString_t(xml::WideToXerces(tcx::gcNlfcb1SchemaLocation)), xml::OptXercesString_t());
  extensions = up2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(element)}));
}

// ---- TCX.

void UserProfileActivities_t::TcxActivities(xml::Vector_t<up2::AbstractProfileActivityPtr_t>& elements) const {
  elements.clear();
  for (const auto& [sport, activity] : mActivities) {
    glo::AutoPtr<up2::AbstractProfileActivity_t> element;
    activity.TcxActivity(element);
    glo::Assert(element != nullptr, __FILE__, __LINE__);
    elements.push_back(up2::AbstractProfileActivityPtr_t(element.get()));
  }
}

template <typename Element>
void UserProfileActivities_t::fromXml(const xml::Vector_t<Element>& elements) {
  Activities_t activities;
  for (const Element& element : elements) {
    UserProfileActivity_t activity;
    activity.Xml(element);
    activities.emplace(activity.Sport() ? *activity.Sport() : ftx::eOther, activity);
  }
  mActivities = std::move(activities);
}

void UserProfileActivities_t::Xml(const xml::Vector_t<up1::AbstractProfileActivityPtr_t>& elements) {
  fromXml(elements);
}

void UserProfileActivities_t::Xml(const xml::Vector_t<up2::AbstractProfileActivityPtr_t>& elements) {
  fromXml(elements);
}

// ---- Binary form.

void UserProfileActivities_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Count(mActivities.size());
  for (const auto& [sport, activity] : mActivities) {
    out.U8(uint8_t(sport));
    activity.Write(out);
  }
}

void UserProfileActivities_t::Read(doc::Input_t& in) {
  if (in.DataVersion() < kCurrentLayout) {
    readOlder(in);
    return;
  }
  uint32_t count = 0;
  in.Count(count);
  checkStream(in);
  for (uint32_t i = 0; i < count; ++i) {
    const ftx::Sport_t sport = readSport(in);
    UserProfileActivity_t activity;
    activity.Read(in);
    InsertActivity(sport, activity);
  }
}

void UserProfileActivities_t::readOlder(doc::Input_t& in) {
  std::map<ftx::Sport_t, ftx::Activity_t> records;
  for (size_t position = 0; position < kSports; ++position) {
    const ftx::Activity_t record = readOlderRecord(in, position);
    records.emplace(record.mSport, record);
  }
  if (records.size() < kSports) {
    records.clear();
    for (const ftx::Activity_t& record : DefaultUserProfile().mActivities) records.emplace(record.mSport, record);
  }

  std::array<SpeedType_t, kSports> speedTypes{};
  std::array<HRType_t, kSports> heartRateTypes{};
  speedTypes.fill(ePaceType);
  heartRateTypes.fill(ePercentMaxType);
  if (in.DataVersion() >= 108) {
    for (SpeedType_t& type : speedTypes) type = readZoneType<SpeedType_t>(in);
    for (HRType_t& type : heartRateTypes) type = readZoneType<HRType_t>(in);
    checkStream(in);
  }

  Optional_t<ftx::CalorieBurnData_t> calorieBurn;
  if (in.DataVersion() >= 110) calorieBurn = readOlderCalorieBurn(in);
  checkStream(in);

  Optional_t<BikeProfileActivityData_t> bikes;
  std::vector<Optional_t<PowerData_t>> power;
  if (in.DataVersion() >= 112) {
    BikeProfileActivityData_t read;
    read.Read(in);
    if (!read.Bikes().empty()) bikes = read;
    uint32_t count = 0;
    in.Count(count);
    power.resize(in.Failed() ? 0 : count);
    for (Optional_t<PowerData_t>& entry : power) doc::ReadOptional(in, entry);
    checkStream(in);
  }

  for (const auto& [sport, record] : records) {
    Optional_t<UserProfileActivity_t::CalorieBurn_t> table;
    if (calorieBurn) table = calorieBurn->Lists()[listIndex(sport)];
    const Optional_t<PowerData_t> powerData = sport < power.size() ? power[sport] : Optional_t<PowerData_t>();
    const Optional_t<BikeProfileActivityData_t> bikeData =
        sport == ftx::eBiking ? bikes : Optional_t<BikeProfileActivityData_t>();
    UserProfileActivity_t activity(record, speedTypes[sport], heartRateTypes[sport], table, powerData, bikeData, {});
    if (!activity.IsValid()) activity.CorrectInvalidToDefault();
    InsertActivity(sport, activity);
  }
}

}  // namespace fdb
