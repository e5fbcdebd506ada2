#include "FDB/FDB_UserProfileData.h"

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Exceptions.h"
#include "TCX/NLF1/NLF1_All.h"
#include "TCX/NLFCB1/NLFCB1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/UA1/UA1_All.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"
#include "WIN/WIN_Encoding.h"

#include <memory>

namespace fdb {

namespace {

constexpr uint16_t kDefaultBirthYear = 1970;
constexpr uint8_t kDefaultBirthMonth = 1;
constexpr uint8_t kDefaultBirthDay = 1;
constexpr uint16_t kCurrentLayout = 114;
constexpr uint16_t kFirstTimeStamp = 113;

using DateTime = xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>;
using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;

template <typename T>
T valueOr(const Optional_t<T>& value, const T& fallback) {
  return value ? *value : fallback;
}

void checkStream(const doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

}  // namespace

UserProfileData_t::UserProfileData_t(const Optional_t<uint16_t>& birthYear, const Optional_t<uint8_t>& birthMonth,
                                     const Optional_t<uint8_t>& birthDay, const Weight_t& weight,
                                     const Optional_t<Gender_t>& gender, const UserProfileActivities_t& activities,
                                     const Optional_t<glo::Time_t>& timeStamp)
    : mBirthYear(birthYear),
      mBirthMonth(birthMonth),
      mBirthDay(birthDay),
      mWeight(weight),
      mGender(gender),
      mActivities(activities),
      mTimeStamp(timeStamp) {}

UserProfileData_t::UserProfileData_t(const ftx::UserProfile_t& record, const Optional_t<SpeedType_t>& speedType,
                                     const Optional_t<HRType_t>& heartRateType)
    : mBirthYear(record.mBirthYear),
      mBirthMonth(record.mBirthMonth),
      mBirthDay(record.mBirthDay),
      mWeight(Optional_t<float>(record.mWeight)),
      mGender(record.mGender),
      mActivities(std::vector<ftx::Activity_t>(record.mActivities.begin(), record.mActivities.end()), speedType,
                  heartRateType),
      mTimeStamp(record.mTimeStamp) {}

template <typename Extensions>
void UserProfileData_t::fromExtensions(const xml::Optional_t<Extensions>& extensions) {
  if (const auto v1 = xml::GetExtension<up1::ProfileData_t>(extensions)) {
    Xml(*v1);
    return;
  }
  if (const auto v2 = xml::GetExtension<up2::ProfileData_t>(extensions)) Xml(*v2);
}

UserProfileData_t::UserProfileData_t(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  fromExtensions(extensions);
}

UserProfileData_t::UserProfileData_t(const xml::Optional_t<ua1::Extensions_t>& extensions) {
  fromExtensions(extensions);
}

// ---- To the device and to TCX.

ftx::UserProfile_t UserProfileData_t::Ftx() const {
  ftx::UserProfile_t record;
  record.mBirthYear = valueOr(mBirthYear, kDefaultBirthYear);
  record.mBirthMonth = valueOr(mBirthMonth, kDefaultBirthMonth);
  record.mBirthDay = valueOr(mBirthDay, kDefaultBirthDay);
  record.mWeight = valueOr(mWeight.Kilograms(), 0.0f);
  record.mGender = valueOr(mGender, ftx::UserProfile_t::eMale);
  for (const ftx::Activity_t& activity : mActivities.FtxActivities())
    if (activity.mSport < record.mActivities.size()) record.mActivities[activity.mSport] = activity;
  record.mTimeStamp = mTimeStamp;
  return record;
}

up2::ProfileData_t UserProfileData_t::Xml() const {
  const glo::Time_t birthDate(valueOr(mBirthYear, kDefaultBirthYear), valueOr(mBirthMonth, kDefaultBirthMonth),
                              valueOr(mBirthDay, kDefaultBirthDay));
  const up2::Gender_t gender(up2::Token_t(GenderToken(valueOr(mGender, ftx::UserProfile_t::eMale)).Value()));
  xml::Vector_t<up2::AbstractProfileActivityPtr_t> activities;
  mActivities.TcxActivities(activities);
  xml::Optional_t<DateTime> timeStamp;
  if (mTimeStamp) timeStamp = DateTime(*mTimeStamp);
  xml::Optional_t<up2::Extensions_t> extensions;
  mActivities.XmlMetZonesExtension(extensions);
  return up2::ProfileData_t(
      DateTime(birthDate), Decimal(double(valueOr(mWeight.Kilograms(), 0.0f))), gender, activities, timeStamp,
      extensions, xml::OptXercesString_t(xml::WideToXerces(tcx::gcUp2SchemaLocation)), xml::OptXercesString_t());
}

xml::Optional_t<tc2::Extensions_t> UserProfileData_t::XmlExtension() const {
  const auto profile = std::make_shared<up2::ProfileData_t>(Xml());
  return tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(profile)}));
}

// ---- From TCX.

void UserProfileData_t::birthDate(const glo::Time_t& date) {
  mBirthYear = date.YearUtc();
  mBirthMonth = uint8_t(date.MonthUtc());
  mBirthDay = uint8_t(date.DayUtc());
}

template <typename Element>
void UserProfileData_t::baseXml(const Element& element) {
  birthDate(element.BirthDate.Value());
  mWeight = Weight_t(Optional_t<float>(float(element.WeightKilograms.Value())));
  mGender = GenderEnum(element.Gender);
  mActivities.Xml(element.Activities);
}

void UserProfileData_t::Xml(const up1::ProfileData_t& element) {
  UserProfileData_t read(*this);
  read.baseXml(element);
  *this = read;
}

void UserProfileData_t::Xml(const up2::ProfileData_t& element) {
  UserProfileData_t read(*this);
  read.baseXml(element);
  read.SetTimeStamp(element);
  if (const auto calorieBurn = xml::GetExtension<nlfcb1::CalorieBurnData_t>(element.Extensions))
    read.mActivities.MetZones(*calorieBurn);
  *this = read;
}

void UserProfileData_t::SetTimeStamp(const up2::ProfileData_t& element) {
  if (element.TimeStamp) mTimeStamp = element.TimeStamp->Value();
}

void UserProfileData_t::MergeClientProfile(const nlf1::ClientProfile_t& element) {
  UserProfileData_t read(*this);
  read.mGender = element.Sex.Value() == L"Male" ? ftx::UserProfile_t::eMale : ftx::UserProfile_t::eFemale;
  read.birthDate(element.DOB.Value());
  read.mWeight = Weight_t(Optional_t<float>(float(element.WeightKg.Value())));
  read.mActivities.Xml(element.Assessment);
  read.mTimeStamp = Now();
  *this = read;
}

void UserProfileData_t::UpdateBikeOdometers(const UserProfileData_t& other) {
  if (!other.mActivities.Has(ftx::eBiking)) return;
  UserProfileActivity_t& mine = mActivities[ftx::eBiking];
  const UserProfileActivity_t& theirs = other.mActivities[ftx::eBiking];
  if (!mine.HasBikesData() || !theirs.HasBikesData()) return;
  BikeProfileActivityData_t bikes = *mine.Bikes();
  bikes.UpdateOdometers(*theirs.Bikes());
  mine.BikesData(Optional_t<BikeProfileActivityData_t>(bikes));
}

// ---- Binary form.

void UserProfileData_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  doc::WriteOptional(out, mBirthYear);
  doc::WriteOptional(out, mBirthMonth);
  doc::WriteOptional(out, mBirthDay);
  mWeight.Write(out);
  out.Bool(mGender.has_value());
  if (mGender) out.U8(uint8_t(*mGender));
  doc::WriteOptional(out, mTimeStamp, Now());
  mActivities.Write(out);
}

void UserProfileData_t::Read(doc::Input_t& in) {
  checkStream(in);
  in.Encoding(win::SystemEncoding());
  Optional_t<uint16_t> birthYear;
  Optional_t<uint8_t> birthMonth;
  Optional_t<uint8_t> birthDay;
  Weight_t weight;
  const bool current = in.DataVersion() >= kCurrentLayout;
  if (current) {
    doc::ReadOptional(in, birthYear);
    doc::ReadOptional(in, birthMonth);
    doc::ReadOptional(in, birthDay);
    weight.Read(in);
  } else {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    float kilograms = 0;
    in.U16(year);
    in.U8(month);
    in.U8(day);
    in.F32(kilograms);
    birthYear = year;
    birthMonth = month;
    birthDay = day;
    weight = Weight_t(Optional_t<float>(kilograms));
  }
  checkStream(in);

  Optional_t<Gender_t> gender;
  bool present = true;
  if (current) {
    in.Bool(present);
    checkStream(in);
  }
  if (present) {
    uint8_t value = 0;
    in.U8(value);
    checkStream(in);
    if (value > ftx::UserProfile_t::eMale) throw BadStream_t(__FILE__, __LINE__);
    gender = Gender_t(value);
  }

  Optional_t<glo::Time_t> timeStamp;
  if (in.DataVersion() >= kFirstTimeStamp && !in.Failed()) doc::ReadOptional(in, timeStamp);

  UserProfileActivities_t activities;
  activities.Read(in);
  checkStream(in);
  *this = UserProfileData_t(birthYear, birthMonth, birthDay, weight, gender, activities, timeStamp);
}

}  // namespace fdb
