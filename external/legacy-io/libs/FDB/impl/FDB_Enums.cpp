#include "FDB/FDB_Enums.h"

#include "FDB/FDB_Exceptions.h"
#include "FDB/impl/FDB_TokenTables.h"
#include "GLO/GLO_Assert.h"

#include <initializer_list>
#include <utility>

namespace fdb {

namespace {

using tokens::build;
using tokens::Table_t;
using tokens::tokenOf;
using tokens::valueOf;

const Table_t<ftx::Intensity_t>& IntensityTable() {
  static const auto table = build<ftx::Intensity_t>({{ftx::eActive, L"Active"}, {ftx::eResting, L"Resting"}});
  return table;
}

const Table_t<SourceSensorType_t>& SourceSensorTable() {
  static const auto table = build<SourceSensorType_t>({{eFootpodSensor, L"Footpod"}, {eBikeSensor, L"Bike"}});
  return table;
}

const Table_t<ftx::Lap_t::TriggerMethod_t>& TriggerMethodTable() {
  static const auto table = build<ftx::Lap_t::TriggerMethod_t>({{ftx::Lap_t::eManual, L"Manual"},
                                                                {ftx::Lap_t::eDistance, L"Distance"},
                                                                {ftx::Lap_t::eLocation, L"Location"},
                                                                {ftx::Lap_t::eTime, L"Time"},
                                                                {ftx::Lap_t::eHeartRate, L"HeartRate"}});
  return table;
}

const Table_t<ftx::CoursePoint_t::PointType_t>& CoursePointTypeTable() {
  using P = ftx::CoursePoint_t;
  static const auto table = build<P::PointType_t>({{P::eGeneric, L"Generic"},
                                                   {P::eSummit, L"Summit"},
                                                   {P::eValley, L"Valley"},
                                                   {P::eWater, L"Water"},
                                                   {P::eFood, L"Food"},
                                                   {P::eDanger, L"Danger"},
                                                   {P::eLeft, L"Left"},
                                                   {P::eRight, L"Right"},
                                                   {P::eStraight, L"Straight"},
                                                   {P::eFirstAid, L"First Aid"},
                                                   {P::eFourthCategory, L"4th Category"},
                                                   {P::eThirdCategory, L"3rd Category"},
                                                   {P::eSecondCategory, L"2nd Category"},
                                                   {P::eFirstCategory, L"1st Category"},
                                                   {P::eHorsCategory, L"Hors Category"},
                                                   {P::eSprint, L"Sprint"}});
  return table;
}

const Table_t<ftx::Trackpoint_t::Sensor_t>& SensorStateTable() {
  static const auto table = build<ftx::Trackpoint_t::Sensor_t>(
      {{ftx::Trackpoint_t::eAbsent, L"Absent"}, {ftx::Trackpoint_t::ePresent, L"Present"}});
  return table;
}

const Table_t<ProgramType_t>& WorkoutTypeTable() {
  static const auto table = build<ProgramType_t>({{eWorkoutProgram, L"Workout"}, {eCourseProgram, L"Course"}});
  return table;
}

const Table_t<SpeedType_t>& SpeedTypeTable() {
  static const auto table = build<SpeedType_t>({{ePaceType, L"Pace"}, {eSpeedType, L"Speed"}});
  return table;
}

const Table_t<ftx::Sport_t>& SportTable() {
  static const auto table =
      build<ftx::Sport_t>({{ftx::eRunning, L"Running"}, {ftx::eBiking, L"Biking"}, {ftx::eOther, L"Other"}});
  return table;
}

const Table_t<ftx::UserProfile_t::Gender_t>& GenderTable() {
  static const auto table = build<ftx::UserProfile_t::Gender_t>(
      {{ftx::UserProfile_t::eMale, L"Male"}, {ftx::UserProfile_t::eFemale, L"Female"}});
  return table;
}

const Table_t<HRType_t>& HeartRateTable() {
  static const auto table =
      build<HRType_t>({{ePercentMaxType, L"Percent Max"}, {eBeatsPerMinuteType, L"Beats Per Minute"}});
  return table;
}

const Table_t<PowerType_t>& PowerTable() {
  static const auto table = build<PowerType_t>({{ePercentFtpType, L"Percent FTP"}, {eWattsType, L"Watts"}});
  return table;
}

}  // namespace

const Token_t& IntensityToken(const ftx::Intensity_t& value) { return tokenOf(IntensityTable(), value); }
const ftx::Intensity_t& IntensityEnum(const Token_t& token) { return valueOf(IntensityTable(), token, L"intensity"); }
const Token_t& IntensityToken(bool resting) { return IntensityToken(resting ? ftx::eResting : ftx::eActive); }
const ftx::Intensity_t& IntensityEnum(bool resting) { return IntensityEnum(IntensityToken(resting)); }

const Token_t& SourceSensorToken(const SourceSensorType_t& value) { return tokenOf(SourceSensorTable(), value); }
const SourceSensorType_t& SourceSensorEnum(const Token_t& token) {
  return valueOf(SourceSensorTable(), token, L"source sensor");
}

const Token_t& TriggerMethodToken(const ftx::Lap_t::TriggerMethod_t& value) {
  return tokenOf(TriggerMethodTable(), value);
}
const ftx::Lap_t::TriggerMethod_t& TriggerMethodEnum(const Token_t& token) {
  return valueOf(TriggerMethodTable(), token, L"trigger method");
}

const Token_t& CoursePointTypeToken(const ftx::CoursePoint_t::PointType_t& value) {
  return tokenOf(CoursePointTypeTable(), value);
}
const ftx::CoursePoint_t::PointType_t& CoursePointTypeEnum(const Token_t& token) {
  return valueOf(CoursePointTypeTable(), token, L"course point type");
}

const Token_t& SensorStateToken(const ftx::Trackpoint_t::Sensor_t& value) { return tokenOf(SensorStateTable(), value); }
const ftx::Trackpoint_t::Sensor_t& SensorStateEnum(const Token_t& token) {
  return valueOf(SensorStateTable(), token, L"sensor state");
}

const Token_t& WorkoutTypeToken(const ProgramType_t& value) { return tokenOf(WorkoutTypeTable(), value); }
const ProgramType_t& WorkoutTypeEnum(const Token_t& token) {
  return valueOf(WorkoutTypeTable(), token, L"workout type");
}

const Token_t& SpeedTypeToken(const SpeedType_t& value) { return tokenOf(SpeedTypeTable(), value); }
const SpeedType_t& SpeedTypeEnum(const Token_t& token) { return valueOf(SpeedTypeTable(), token, L"speed type"); }

const Token_t& SportToken(const ftx::Sport_t& value) { return tokenOf(SportTable(), value); }
const ftx::Sport_t& SportEnum(const Token_t& token) {
  const auto found = SportTable().FindBySecond(token);
  if (found == SportTable().end()) throw UnknownSportType_t(__FILE__, __LINE__);
  return found->first;
}

const Token_t& GenderToken(const ftx::UserProfile_t::Gender_t& value) { return tokenOf(GenderTable(), value); }
const ftx::UserProfile_t::Gender_t& GenderEnum(const Token_t& token) {
  return valueOf(GenderTable(), token, L"gender");
}

const Token_t& HeartRateTypeToken(const HRType_t& value) { return tokenOf(HeartRateTable(), value); }
const HRType_t& HeartRateTypeEnum(const Token_t& token) { return valueOf(HeartRateTable(), token, L"heart-rate type"); }

const Token_t& PowerTypeToken(const PowerType_t& value) { return tokenOf(PowerTable(), value); }
const PowerType_t& PowerTypeEnum(const Token_t& token) { return valueOf(PowerTable(), token, L"power type"); }

}  // namespace fdb
