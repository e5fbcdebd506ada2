#pragma once
// The per-sport half of the user profile: one profile activity per sport (running, biking,
// other), kept in ascending sport order, with the calorie-burn tables ("MET zones") of the
// sports. Converts to and from the device's activity and calorie-burn records, the UserProfile
// TCX elements and the binary form. A sport has at most one activity: inserting a sport that is
// there keeps the activity that is there.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Optional.h"
#include "FDB/FDB_UserProfileActivity.h"
#include "FTX/FTX_Profile.h"
#include "TCX/NLF1/NLF1_AssessmentData_t.h"
#include "TCX/NLFCB1/NLFCB1_CalorieBurnData_t.h"
#include "TCX/UP1/UP1_AbstractProfileActivityPtr_t.h"
#include "TCX/UP2/UP2_AbstractProfileActivityPtr_t.h"
#include "TCX/UP2/UP2_Extensions_t.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fdb {

class UserProfileActivities_t {
 public:
  using Activities_t = std::map<ftx::Sport_t, UserProfileActivity_t>;

  UserProfileActivities_t() = default;
  explicit UserProfileActivities_t(const Activities_t& activities) : mActivities(activities) {}
  // One activity per record, keyed by the record's sport (the first record of a sport stays),
  // with the two zone types; the calorie-burn table, power data, bikes and power type absent.
  UserProfileActivities_t(const std::vector<ftx::Activity_t>& records, const Optional_t<SpeedType_t>& speedType,
                          const Optional_t<HRType_t>& heartRateType);
  UserProfileActivities_t(const UserProfileActivities_t&) = default;
  UserProfileActivities_t& operator=(const UserProfileActivities_t&) = default;
  virtual ~UserProfileActivities_t() = default;

  // glo::OutOfRange_t for a sport without an activity, naming the sports there are.
  const UserProfileActivity_t& operator[](ftx::Sport_t sport) const;
  UserProfileActivity_t& operator[](ftx::Sport_t sport);
  bool Has(ftx::Sport_t sport) const { return mActivities.count(sport) != 0; }
  void InsertActivity(ftx::Sport_t sport, const UserProfileActivity_t& activity);
  const Activities_t& Activities() const { return mActivities; }

  // The device records, in sport order.
  std::vector<ftx::Activity_t> FtxActivities() const;
  // Takes over what the device knows, for the sports this set holds.
  void MergeDeviceActivities(const UserProfileActivities_t& device);

  // False without activities, else whether every activity is known.
  bool IsKnown() const;
  bool HasMetZones() const;
  // The first resting heart rate in sport order; setting gives every activity the one given.
  Optional_t<uint8_t> RestingHeartRate() const;
  void RestingHeartRate(const Optional_t<uint8_t>& rate);
  // Equal where both sides hold the sport; a sport one side lacks does not count.
  bool Equals(const UserProfileActivities_t& other) const;
  bool IsValid() const;
  std::set<std::wstring> InvalidFieldNames() const;
  void CorrectInvalidToDefault();

  // The calorie-burn record: three tables of 21 rows, a sport's table at its code (capped at 2),
  // zero rows where a sport has none.
  ftx::CalorieBurnData_t FtxMetZones() const;
  // Every activity takes the record's table of its sport.
  void MetZones(const ftx::CalorieBurnData_t& data);
  // The calorie-burn extension's assessments ("Treadmill", "Bike", "Other"), each for the
  // activity of its sport when there is one. glo::OutOfRange_t for another assessment type or a
  // table of other than 21 rows.
  void MetZones(const nlfcb1::CalorieBurnData_t& element);
  // A client profile's assessments: heart-rate zones, maximum heart rate and calorie-burn table
  // for the activity of each assessment's sport. The same refusals.
  void Xml(const xml::Vector_t<nlf1::AssessmentData_t>& assessments);
  // The version 2 Profile's Extensions with the calorie-burn element, absent without MET zones.
  // A table whose first row is all zero is left out.
  void XmlMetZonesExtension(xml::Optional_t<up2::Extensions_t>& extensions) const;

  // The version 2 activity elements, in sport order.
  void TcxActivities(xml::Vector_t<up2::AbstractProfileActivityPtr_t>& elements) const;
  // Replaces the activities by those of a version 1 or 2 Profile's activity list (the first of
  // a sport stays). The activity's refusals pass on.
  void Xml(const xml::Vector_t<up1::AbstractProfileActivityPtr_t>& elements);
  void Xml(const xml::Vector_t<up2::AbstractProfileActivityPtr_t>& elements);

  // Adds what the stream holds (data version 114 on: a count and per entry the sport and the
  // activity; before: the three device records and their extras) to what is held.
  // fdb::BadStream_t at each check point.
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;

 private:
  template <typename Element>
  void fromXml(const xml::Vector_t<Element>& elements);
  void readOlder(doc::Input_t& in);

  Activities_t mActivities;
};

}  // namespace fdb
