#pragma once
// The training zones of a profile activity: heart-rate zones (beats per minute), speed zones
// (metres per second, each with a name) and power zones (watts) with the functional threshold
// power, and the binary forms of the calorie-burn tables. The zone classes keep their zones as
// one list of boundaries (n zones are n + 1 boundaries) with a validity flag: every constructor
// empties a list in which a boundary is smaller than the one before it and clears the flag.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Optional.h"
#include "FTX/FTX_Profile.h"
#include "TCX/UP2/UP2_ProfileSpeedZone_t.h"
#include "TCX/UPX1/UPX1_ProfilePowerZones_t.h"
#include "XML/XML_Wildcard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fdb {

class HeartRateZones_t {
 public:
  HeartRateZones_t() = default;
  explicit HeartRateZones_t(const std::vector<uint8_t>& bounds);
  // The first zone's low bound and every zone's high bound.
  explicit HeartRateZones_t(const std::vector<ftx::HeartRateZone_t>& zones);
  virtual ~HeartRateZones_t() = default;

  // One zone per adjacent pair of boundaries.
  std::vector<ftx::HeartRateZone_t> Values() const;
  // True when either side has no boundaries, else when all boundaries are equal.
  bool Equals(const HeartRateZones_t& other) const;
  // The count and the boundaries; reading replaces the boundaries and keeps the flag.
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;

  const std::vector<uint8_t>& Bounds() const { return mBounds; }
  bool IsValid() const { return mValid; }

 private:
  std::vector<uint8_t> mBounds;
  bool mValid = true;
};

// One boundary of the speed zones with the name of the zone that ends at it.
struct SpeedValue_t {
  float mSpeed = 0;
  std::wstring mName;
  // By the speed rounded to whole metres per second, then by name.
  bool less_than(const SpeedValue_t& other) const;
};

class SpeedZones_t {
 public:
  SpeedZones_t() = default;
  explicit SpeedZones_t(const std::vector<SpeedValue_t>& values);
  // The first zone's low speed and name, then every zone's high speed with its name.
  explicit SpeedZones_t(const std::vector<ftx::SpeedZone_t>& zones);
  virtual ~SpeedZones_t() = default;

  // No rounded speed smaller than the one before it.
  static bool ValidateSpeedZones(const std::vector<SpeedValue_t>& values);
  std::vector<ftx::SpeedZone_t> Values() const;
  bool Equals(const SpeedZones_t& other) const;
  // The TCX speed zones of a profile activity: the default profile's zones of the sport when
  // there are fewer than 11 values. glo::OutOfRange_t from the bindings for more than 10 zones
  // or a speed of 0.
  xml::Vector_t<up2::ProfileSpeedZone_t> Xml(const Optional_t<ftx::Sport_t>& sport,
                                             const Optional_t<SpeedType_t>& speedType) const;
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;

  const std::vector<SpeedValue_t>& Speeds() const { return mValues; }
  bool IsValid() const { return mValid; }

 private:
  std::vector<SpeedValue_t> mValues;
  bool mValid = true;
};

struct PowerZone_t {
  uint16_t mLow = 0;  // watts or percent of FTP
  uint16_t mHigh = 0;
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;
};

class PowerZones_t {
 public:
  PowerZones_t() = default;
  explicit PowerZones_t(const std::vector<uint16_t>& bounds);
  explicit PowerZones_t(const std::vector<PowerZone_t>& zones);
  // The first zone element's Low, then every element's High.
  explicit PowerZones_t(const upx1::ProfilePowerZones_t& element);
  virtual ~PowerZones_t() = default;

  std::vector<PowerZone_t> Values() const;
  bool Equals(const PowerZones_t& other) const;
  // Replaces the list by one element per zone; more than 7 are refused by the binding.
  void Xml(xml::Vector_t<upx1::ProfilePowerZone_t>& zones) const;
  // Data version 114 on: the boundaries; 112 and 113: the zones (a count of 0 keeps them as
  // they are); before 112 nothing.
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;

  const std::vector<uint16_t>& Bounds() const { return mBounds; }
  bool IsValid() const { return mValid; }

 private:
  std::vector<uint16_t> mBounds;
  bool mValid = true;
};

struct FunctionalThresholdPower_t {
  uint16_t mWatts = 20;
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;
  bool operator==(const FunctionalThresholdPower_t&) const = default;
};

class PowerData_t {
 public:
  PowerData_t() = default;
  PowerData_t(uint16_t ftp, const PowerZones_t& zones);
  // The zones of the element and its FTP limited to 20 to 1000 watts (20 without one).
  explicit PowerData_t(const upx1::ProfilePowerZones_t& element);

  // Appends the "PowerZones" extension element.
  void XmlPowerExtension(std::vector<xml::WildcardPtr_t>& elements) const;
  // Nothing before data version 112.
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;
  bool operator==(const PowerData_t& other) const { return mFtp == other.mFtp && mZones.Equals(other.mZones); }

  uint16_t Ftp() const { return mFtp.mWatts; }
  const PowerZones_t& Zones() const { return mZones; }
  void Zones(const PowerZones_t& zones) { mZones = zones; }

 private:
  FunctionalThresholdPower_t mFtp;
  PowerZones_t mZones;
};

// ---- The calorie-burn tables (records of the device link) in the binary form: a row is the
// u16 total energy rate, the u8 low heart rate and the u8 fat energy rate; a table its 21 rows,
// the record its 3 tables, without counts. The readers never throw and store only what they read
// whole.
void WriteCalorieBurnRow(doc::Output_t& out, const ftx::CalorieBurnData_t::Value_t& row);
void ReadCalorieBurnRow(doc::Input_t& in, ftx::CalorieBurnData_t::Value_t& row);
void WriteCalorieBurnList(doc::Output_t& out, const ftx::CalorieBurnData_t::ValueList_t& list);
void ReadCalorieBurnList(doc::Input_t& in, ftx::CalorieBurnData_t::ValueList_t& list);
void WriteCalorieBurnData(doc::Output_t& out, const ftx::CalorieBurnData_t& data);
void ReadCalorieBurnData(doc::Input_t& in, ftx::CalorieBurnData_t& data);
// A table of 21 zero rows, and the record of three of them.
ftx::CalorieBurnData_t::ValueList_t ZeroCalorieBurnList();
ftx::CalorieBurnData_t ZeroCalorieBurnData();
// The table of a document's rows; glo::OutOfRange_t unless there are exactly 21.
ftx::CalorieBurnData_t::ValueList_t CalorieBurnList(const std::vector<ftx::CalorieBurnData_t::Value_t>& rows);

}  // namespace fdb

namespace doc {

// The calorie-burn table as an optional member: its 21 rows.
inline void WriteValue(Output_t& out, const ftx::CalorieBurnData_t::ValueList_t& list) {
  fdb::WriteCalorieBurnList(out, list);
}
inline void ReadValue(Input_t& in, ftx::CalorieBurnData_t::ValueList_t& list) { fdb::ReadCalorieBurnList(in, list); }

}  // namespace doc
