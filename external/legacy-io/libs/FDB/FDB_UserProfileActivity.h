#pragma once
// One sport's part of the user profile: maximum and resting heart rate, gear weight, heart-rate
// and speed zones with the way each is shown, the calorie-burn table, power data with the way
// power is shown and, for biking, the bikes. Every part may be absent; the device record and the
// TCX element get fixed defaults for what is absent (maximum heart rate 185, gear weight 0, the
// default profile's zones), the binary form keeps the absence.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Optional.h"
#include "FDB/FDB_ProfileWeights.h"
#include "FDB/FDB_ProfileZones.h"
#include "FTX/FTX_Profile.h"
#include "GLO/GLO_Base.h"
#include "TCX/NLF1/NLF1_AssessmentData_t.h"
#include "TCX/NLFCB1/NLFCB1_AssessmentData_t.h"
#include "TCX/UP1/UP1_AbstractProfileActivityPtr_t.h"
#include "TCX/UP1/UP1_Extensions_t.h"
#include "TCX/UP2/UP2_AbstractProfileActivityPtr_t.h"
#include "TCX/UP2/UP2_Extensions_t.h"
#include "TCX/UP2/UP2_ProfileHeartRateZone_t.h"

#include <set>
#include <string>

namespace fdb {

class UserProfileActivity_t {
 public:
  using CalorieBurn_t = ftx::CalorieBurnData_t::ValueList_t;

  UserProfileActivity_t() = default;
  UserProfileActivity_t(const Optional_t<uint8_t>& maximumHeartRate, const Weight_t& gearWeight,
                        const HeartRateZones_t& heartRateZones, const SpeedZones_t& speedZones,
                        const Optional_t<ftx::Sport_t>& sport, const Optional_t<uint8_t>& restingHeartRate,
                        const Optional_t<SpeedType_t>& speedType, const Optional_t<HRType_t>& heartRateType,
                        const Optional_t<CalorieBurn_t>& calorieBurn, const Optional_t<PowerData_t>& powerData,
                        const Optional_t<BikeProfileActivityData_t>& bikes, const Optional_t<PowerType_t>& powerType);
  UserProfileActivity_t(const ftx::Activity_t& record, const Optional_t<SpeedType_t>& speedType,
                        const Optional_t<HRType_t>& heartRateType, const Optional_t<CalorieBurn_t>& calorieBurn,
                        const Optional_t<PowerData_t>& powerData, const Optional_t<BikeProfileActivityData_t>& bikes,
                        const Optional_t<PowerType_t>& powerType);
  UserProfileActivity_t(const UserProfileActivity_t&) = default;
  UserProfileActivity_t& operator=(const UserProfileActivity_t&) = default;
  virtual ~UserProfileActivity_t() = default;

  // Every part present and both zone lists complete (the power type not required).
  bool IsKnown() const;
  bool IsValid() const;
  // The labels ("fdb" table) of the invalid parts.
  std::set<std::wstring> InvalidFieldNames() const;
  // Invalid zones take the default profile's.
  void CorrectInvalidToDefault();
  // Every part equal where both have it (the view types not compared).
  bool Equals(const UserProfileActivity_t& other) const;

  // The device record, with defaults for what is absent.
  ftx::Activity_t Data() const;
  // Takes the record's heart rates, gear weight, zones and sport.
  void Data(const ftx::Activity_t& record);
  // Takes over what the device knows.
  void MergeDeviceActivity(const UserProfileActivity_t& device);
  void SetRestingHeartRate(ftx::Activity_t& record, const up1::AbstractProfileActivity_t& element) const;
  void SetRestingHeartRate(ftx::Activity_t& record, const up2::AbstractProfileActivity_t& element) const;

  // The version 2 profile activity element (a bike profile activity for biking with bikes).
  void TcxActivity(glo::AutoPtr<up2::AbstractProfileActivity_t>& element) const;
  xml::Vector_t<up2::ProfileHeartRateZone_t> XmlHrZones() const;
  void XmlPowerExtension(xml::Optional_t<up2::Extensions_t>& extensions) const;
  void XmlPowerType(std::vector<xml::WildcardPtr_t>& elements) const;

  // A version 1 or 2 profile activity element. glo::OutOfRange_t for an element without a
  // heart-rate or a speed zone, or with a zone numbered outside 1 to its count: such an activity
  // is refused. fdb::UnknownSportType_t for a sport token outside the table.
  void Xml(const up1::AbstractProfileActivityPtr_t& element);
  void Xml(const up2::AbstractProfileActivityPtr_t& element);
  void SetBaseProfileActivityData(const up1::AbstractProfileActivity_t& element);
  void SetBaseProfileActivityData(const up2::AbstractProfileActivity_t& element);
  static Optional_t<PowerData_t> GetPowerData(const xml::Optional_t<up1::Extensions_t>& extensions);
  static Optional_t<PowerData_t> GetPowerData(const xml::Optional_t<up2::Extensions_t>& extensions);
  static Optional_t<PowerType_t> GetPowerType(const xml::Optional_t<up1::Extensions_t>& extensions);
  static Optional_t<PowerType_t> GetPowerType(const xml::Optional_t<up2::Extensions_t>& extensions);
  void BikesData(const Optional_t<BikeProfileActivityData_t>& bikes) { mBikes = bikes; }
  void BikesData(const up1::BikeProfileActivity_t& element);
  void BikesData(const up2::BikeProfileActivity_t& element);
  // A biking activity (or one of no known sport) with bikes.
  bool HasBikesData() const;

  // The heart-rate zones, maximum heart rate and calorie-burn table of a client-profile
  // assessment; the calorie-burn table of a calorie-burn extension assessment. glo::OutOfRange_t
  // unless the assessment has 21 rows.
  void MetZones(const nlf1::AssessmentData_t& assessment);
  void MetZones(const nlfcb1::AssessmentData_t& assessment);
  void MetZones(const Optional_t<CalorieBurn_t>& table) { mCalorieBurn = table; }

  // Data version 114 on (older layouts are the activity set's); fdb::BadStream_t at its check
  // points, the activity unchanged.
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;

  const Optional_t<uint8_t>& MaximumHeartRate() const { return mMaximumHeartRate; }
  const Weight_t& GearWeight() const { return mGearWeight; }
  const HeartRateZones_t& HeartRateZones() const { return mHeartRateZones; }
  const SpeedZones_t& SpeedZones() const { return mSpeedZones; }
  const Optional_t<ftx::Sport_t>& Sport() const { return mSport; }
  const Optional_t<uint8_t>& RestingHeartRate() const { return mRestingHeartRate; }
  void RestingHeartRate(const Optional_t<uint8_t>& rate) { mRestingHeartRate = rate; }
  const Optional_t<SpeedType_t>& SpeedType() const { return mSpeedType; }
  const Optional_t<HRType_t>& HeartRateType() const { return mHeartRateType; }
  const Optional_t<PowerType_t>& PowerType() const { return mPowerType; }
  const Optional_t<CalorieBurn_t>& CalorieBurn() const { return mCalorieBurn; }
  const Optional_t<PowerData_t>& Power() const { return mPowerData; }
  const Optional_t<BikeProfileActivityData_t>& Bikes() const { return mBikes; }

 private:
  template <typename Ptr>
  void fromXml(const Ptr& element);
  template <typename Element>
  void baseFromXml(const Element& element, const Optional_t<uint8_t>& restingHeartRate);

  Optional_t<uint8_t> mMaximumHeartRate;
  Weight_t mGearWeight;
  HeartRateZones_t mHeartRateZones;
  SpeedZones_t mSpeedZones;
  Optional_t<ftx::Sport_t> mSport;
  Optional_t<uint8_t> mRestingHeartRate;
  Optional_t<SpeedType_t> mSpeedType;
  Optional_t<HRType_t> mHeartRateType;
  Optional_t<PowerType_t> mPowerType;
  Optional_t<CalorieBurn_t> mCalorieBurn;
  Optional_t<PowerData_t> mPowerData;
  Optional_t<BikeProfileActivityData_t> mBikes;
};

}  // namespace fdb
