#pragma once
// One lap of a course: its number within the course, the values of a device course lap (time,
// distance, begin and end with their altitudes, heart rates, intensity, cadence), an average
// power and a name made from the number.

#include "FDB/FDB_DocStreams.h"
#include "FTX/FTX_Courses.h"
#include "TCX/TC2/TC2_CourseLap_t.h"
#include "TCX/TC2/TC2_Extensions_t.h"

#include <string>

namespace fdb {

class CourseLap_t {
 public:
  // Number 0, no values, active, cadence 255, no power, no name.
  CourseLap_t() = default;
  CourseLap_t(int number, const ftx::CourseLap_t& record, const glo::Optional_t<uint16_t>& averagePower);
  // glo::OutOfRange_t for a position beyond ±90 degrees of latitude.
  CourseLap_t(int number, const tc2::CourseLap_t& element);
  virtual ~CourseLap_t() = default;
  CourseLap_t(const CourseLap_t&) = default;
  CourseLap_t& operator=(const CourseLap_t&) = default;

  // The "IDS_FDB_175" text, " - " and the number.
  virtual std::wstring Name() const { return mName; }
  // The name stays the one made from the number.
  virtual void Name(std::wstring) {}
  // The record of tag 8 (read and checked by the lap itself); the average power from data
  // version 112 on.
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;
  virtual glo::Optional_t<uint16_t> AvgPower() const { return mAveragePower; }

  // The TCX course lap, the power in its course extension.
  tc2::CourseLap_t XmlCourseLap() const;
  // The AvgWatts of the first course-lap extension among the extensions.
  static glo::Optional_t<uint16_t> GetAvgPower(const xml::Optional_t<tc2::Extensions_t>& extensions);
  // The device values of a TCX course lap.
  static ftx::CourseLap_t GetLapData(const tc2::CourseLap_t& element);
  void SetName();

  int Number() const { return mNumber; }
  const ftx::CourseLap_t& Data() const { return mData; }

 private:
  int mNumber = 0;
  ftx::CourseLap_t mData;
  glo::Optional_t<uint16_t> mAveragePower;
  std::wstring mName;
};

}  // namespace fdb
