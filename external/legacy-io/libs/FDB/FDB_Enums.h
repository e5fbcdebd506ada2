#pragma once
// The small enumerations the model shares with the device records, and their TCX tokens. Each
// enumeration has one table of (value, token) pairs; a Token function gives the token of a value
// and an Enum function the value of a token. Tokens are matched exactly (case and blanks count).
//
// A value without a token is a programming error (glo::Assert_t): callers pass table values, and
// the binary readers refuse others. A token without a value comes from a document, so it raises
// a recoverable exception: fdb::UnknownSportType_t for a sport, glo::OutOfRange_t otherwise.

#include "FTX/FTX_Conventions.h"
#include "FTX/FTX_Courses.h"
#include "FTX/FTX_History.h"
#include "FTX/FTX_Profile.h"
#include "XML/XML_SchemaBuiltIn.h"

#include <cstdint>

namespace fdb {

// Which sensor measured a track point's cadence.
enum SourceSensorType_t : int32_t { eFootpodSensor = 0, eBikeSensor = 1 };
// What a run followed: a workout or a course.
enum ProgramType_t : int32_t { eWorkoutProgram = 2, eCourseProgram = 8 };
// How speed zones are shown.
enum SpeedType_t : int32_t { ePaceType = 0, eSpeedType = 1 };
// How heart-rate zones and values are given.
enum HRType_t : int32_t { ePercentMaxType = 0, eBeatsPerMinuteType = 1 };
// How power zones and values are given.
enum PowerType_t : int32_t { ePercentFtpType = 0, eWattsType = 1 };

// A TCX token: the string value of the schema bindings.
using Token_t = xml::SchemaBuiltIn_t<xml::stringConverter_t>;

const Token_t& IntensityToken(const ftx::Intensity_t& value);
const ftx::Intensity_t& IntensityEnum(const Token_t& token);
// Resting (true) or active.
const Token_t& IntensityToken(bool resting);
const ftx::Intensity_t& IntensityEnum(bool resting);

const Token_t& SourceSensorToken(const SourceSensorType_t& value);
const SourceSensorType_t& SourceSensorEnum(const Token_t& token);

// Values 0 to 4; the device's 5 to 7 have no token.
const Token_t& TriggerMethodToken(const ftx::Lap_t::TriggerMethod_t& value);
const ftx::Lap_t::TriggerMethod_t& TriggerMethodEnum(const Token_t& token);

const Token_t& CoursePointTypeToken(const ftx::CoursePoint_t::PointType_t& value);
const ftx::CoursePoint_t::PointType_t& CoursePointTypeEnum(const Token_t& token);

// Absent (0) and present (1); 2, no state known, has no token.
const Token_t& SensorStateToken(const ftx::Trackpoint_t::Sensor_t& value);
const ftx::Trackpoint_t::Sensor_t& SensorStateEnum(const Token_t& token);

const Token_t& WorkoutTypeToken(const ProgramType_t& value);
const ProgramType_t& WorkoutTypeEnum(const Token_t& token);

const Token_t& SpeedTypeToken(const SpeedType_t& value);
const SpeedType_t& SpeedTypeEnum(const Token_t& token);

// fdb::UnknownSportType_t for a token outside the table.
const Token_t& SportToken(const ftx::Sport_t& value);
const ftx::Sport_t& SportEnum(const Token_t& token);

const Token_t& GenderToken(const ftx::UserProfile_t::Gender_t& value);
const ftx::UserProfile_t::Gender_t& GenderEnum(const Token_t& token);

const Token_t& HeartRateTypeToken(const HRType_t& value);
const HRType_t& HeartRateTypeEnum(const Token_t& token);

const Token_t& PowerTypeToken(const PowerType_t& value);
const PowerType_t& PowerTypeEnum(const Token_t& token);

}  // namespace fdb
