#pragma once
// The fitness user profile: birth date, body weight, gender, a time stamp and one profile
// activity per sport. Converts to and from the device's user-profile record, from the
// UserProfile version 1 and 2 Profile elements and a client profile, to a version 2 Profile
// element, and to and from the binary form. Every field may be absent: the device record and the
// TCX element get fixed defaults (born 1970-01-01, weight 0, male), the binary form keeps the
// absence.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Optional.h"
#include "FDB/FDB_ProfileWeights.h"
#include "FDB/FDB_UserProfileActivities.h"
#include "FTX/FTX_Profile.h"
#include "GLO/GLO_Time.h"
#include "TCX/NLF1/NLF1_ClientProfile_t.h"
#include "TCX/TC2/TC2_Extensions_t.h"
#include "TCX/UA1/UA1_Extensions_t.h"
#include "TCX/UP1/UP1_ProfileData_t.h"
#include "TCX/UP2/UP2_ProfileData_t.h"

#include <set>
#include <string>

namespace fdb {

class UserProfileData_t {
 public:
  using Gender_t = ftx::UserProfile_t::Gender_t;

  UserProfileData_t() = default;
  UserProfileData_t(const Optional_t<uint16_t>& birthYear, const Optional_t<uint8_t>& birthMonth,
                    const Optional_t<uint8_t>& birthDay, const Weight_t& weight, const Optional_t<Gender_t>& gender,
                    const UserProfileActivities_t& activities, const Optional_t<glo::Time_t>& timeStamp);
  // Every field of the record present (the time stamp as the record has it), the activities
  // built from the record's with the two zone types.
  UserProfileData_t(const ftx::UserProfile_t& record, const Optional_t<SpeedType_t>& speedType,
                    const Optional_t<HRType_t>& heartRateType);
  explicit UserProfileData_t(const up1::ProfileData_t& element) { Xml(element); }
  explicit UserProfileData_t(const up2::ProfileData_t& element) { Xml(element); }
  // The first version 1 Profile among the extensions, else the first version 2 Profile, else
  // an empty profile.
  explicit UserProfileData_t(const xml::Optional_t<tc2::Extensions_t>& extensions);
  explicit UserProfileData_t(const xml::Optional_t<ua1::Extensions_t>& extensions);
  UserProfileData_t(const UserProfileData_t&) = default;
  UserProfileData_t& operator=(const UserProfileData_t&) = default;
  virtual ~UserProfileData_t() = default;

  // The device record: absent fields as 1970-01-01, 0 kg and male; each activity in the slot of
  // its sport (a sport without an activity leaves the record's empty slot).
  ftx::UserProfile_t Ftx() const;
  // The version 2 Profile element, and the TCX Extensions element that holds only it.
  up2::ProfileData_t Xml() const;
  xml::Optional_t<tc2::Extensions_t> XmlExtension() const;

  // Birth date, weight, gender and activities of a Profile element (a version 2 one also its
  // time stamp and calorie-burn tables); the time stamp of a version 1 one is kept. The profile
  // is unchanged when the element is refused (glo::OutOfRange_t, fdb::UnknownSportType_t).
  void Xml(const up1::ProfileData_t& element);
  void Xml(const up2::ProfileData_t& element);
  void SetTimeStamp(const up1::ProfileData_t&) {}
  void SetTimeStamp(const up2::ProfileData_t& element);
  // Gender ("Male" exactly, else female), birth date and weight of a client profile, its
  // assessments for the activities there are, and the time stamp now.
  void MergeClientProfile(const nlf1::ClientProfile_t& element);
  // The biking bikes' odometers become the other profile's where those are greater.
  // glo::OutOfRange_t when the other profile has a biking activity and this one has none.
  void UpdateBikeOdometers(const UserProfileData_t& other);

  std::set<std::wstring> InvalidFieldNames() const { return mActivities.InvalidFieldNames(); }
  void CorrectInvalidToDefault() { mActivities.CorrectInvalidToDefault(); }

  // fdb::BadStream_t at its check points, the profile unchanged; reads the older layouts too.
  virtual void Read(doc::Input_t& in);
  // glo::OutOfRange_t for a time stamp beyond 2038.
  virtual void Write(doc::Output_t& out) const;

  const Optional_t<uint16_t>& BirthYear() const { return mBirthYear; }
  const Optional_t<uint8_t>& BirthMonth() const { return mBirthMonth; }
  const Optional_t<uint8_t>& BirthDay() const { return mBirthDay; }
  const Weight_t& Weight() const { return mWeight; }
  const Optional_t<Gender_t>& Gender() const { return mGender; }
  const UserProfileActivities_t& Activities() const { return mActivities; }
  UserProfileActivities_t& Activities() { return mActivities; }
  const Optional_t<glo::Time_t>& TimeStamp() const { return mTimeStamp; }
  void TimeStamp(const Optional_t<glo::Time_t>& time) { mTimeStamp = time; }

 private:
  template <typename Element>
  void baseXml(const Element& element);
  template <typename Extensions>
  void fromExtensions(const xml::Optional_t<Extensions>& extensions);
  void birthDate(const glo::Time_t& date);

  Optional_t<uint16_t> mBirthYear;
  Optional_t<uint8_t> mBirthMonth;
  Optional_t<uint8_t> mBirthDay;
  Weight_t mWeight;
  Optional_t<Gender_t> mGender;
  UserProfileActivities_t mActivities;
  Optional_t<glo::Time_t> mTimeStamp;
};

}  // namespace fdb
