#include "FDB/FDB_FitnessTrackPoint.h"

#include "FDB/FDB_Exceptions.h"
#include "GEO/GEO_Geometry.h"
#include "TCX/AX1/AX1_ActivityTrackpointExtension_t.h"
#include "TCX/AX2/AX2_ActivityTrackpointExtension_t.h"
#include "TCX/AX2/AX2_Namespace.h"
#include "TCX/TCX_Constants.h"
#include "TCX/TCX_Conversions.h"
#include "WIN/WIN_Debug.h"
#include "XML/XML_Wildcard.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace fdb {

namespace {

using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;

glo::Optional_t<ax2::ActivityTrackpointExtension_t> tpx(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return xml::GetExtension<ax2::ActivityTrackpointExtension_t>(extensions);
}

glo::Optional_t<ax1::ActivityTrackpointExtension_t> tpxV1(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return xml::GetExtension<ax1::ActivityTrackpointExtension_t>(extensions);
}

// The text of the document writer's values: decimals fixed with seven places (as
// xml::decimalConverter_t), bytes and shorts in decimal, times as UTC date-times.
//
// A decimal below 10^9 in size (every value a track point holds in practice) is worked out in
// whole numbers: the value is m * 2^e exactly, so value * 10^7 is m * 10^7 shifted by e, rounded
// to the nearest whole number with ties to even, as std::to_chars rounds; anything else goes to
// std::to_chars itself.
void appendDecimal(TextBuffer_t& out, double value) {
  const double size = std::fabs(value);
  if (!(size < 1e9)) {
    constexpr size_t kMost = 400;  // a double's fixed text with seven places
    char* const at = out.Room(kMost);
    out.Wrote(std::to_chars(at, at + kMost, value, std::chars_format::fixed, 7).ptr);
    return;
  }
  // size = mantissa / 2^shift: a normal value's 53 bits read off its representation (what
  // frexp and ldexp give, without the calls), zero and the subnormals through them.
  int exponent = 0;
  uint64_t mantissa = 0;
  const auto bits = std::bit_cast<uint64_t>(size);
  if (const int biased = int(bits >> 52) & 0x7FF; biased != 0) {
    mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    exponent = biased - 1022;
  } else {
    mantissa = uint64_t(std::ldexp(std::frexp(size, &exponent), 53));
  }
  const int shift = 53 - exponent;  // at least 23 below 10^9
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 10000000u;
  uint64_t units = 0;  // value * 10^7, rounded
  if (mantissa != 0 && shift < 128) {
    units = uint64_t(scaled >> shift);
    const unsigned __int128 rest = scaled - (static_cast<unsigned __int128>(units) << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (units & 1))) ++units;
  }
  char text[32];
  char* end = text + sizeof text;
  char* at = end;
  uint64_t whole = units / 10000000u;
  uint64_t fraction = units % 10000000u;
  for (int digit = 0; digit < 7; ++digit, fraction /= 10) *--at = char('0' + fraction % 10);
  *--at = '.';
  do {
    *--at = char('0' + whole % 10);
    whole /= 10;
  } while (whole);
  if (std::signbit(value)) *--at = '-';
  out.Append(at, size_t(end - at));
}

void appendNumber(TextBuffer_t& out, unsigned value) {
  constexpr size_t kMost = 16;
  char* const at = out.Room(kMost);
  out.Wrote(std::to_chars(at, at + kMost, value).ptr);
}

void appendTime(TextBuffer_t& out, const glo::Time_t& time) {
  // The points of a track share their day: its date is made once, the time of day by hand.
  struct Day {
    int64_t number = std::numeric_limits<int64_t>::min();
    char text[48] = {};
    size_t size = 0;
  };
  thread_local Day day;
  constexpr int64_t kDay = 86400;
  const int64_t seconds = time.Seconds();
  const int64_t number = seconds / kDay - (seconds % kDay < 0 ? 1 : 0);
  if (number != day.number) {
    const struct tm t = time.Utc();
    if (t.tm_mday == 0) {  // beyond what the calendar functions take: their zero fields, as ever
      char text[96];       // room for six fields of any int
      const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      out.Append(text, std::min(size_t(std::max(n, 0)), sizeof text - 1));
      return;
    }
    const int n =
        std::snprintf(day.text, sizeof day.text, "%04d-%02d-%02dT", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    day.size = size_t(std::clamp(n, 0, int(sizeof day.text) - 1));
    day.number = number;
  }
  out.Append(day.text, day.size);
  const int64_t inDay = seconds - number * kDay;
  const int hour = int(inDay / 3600), minute = int(inDay / 60 % 60), second = int(inDay % 60);
  const char text[9] = {char('0' + hour / 10),   char('0' + hour % 10),   ':',
                        char('0' + minute / 10), char('0' + minute % 10), ':',
                        char('0' + second / 10), char('0' + second % 10), 'Z'};
  out.Append(text, sizeof text);
}

// A token of the schemas' tables (plain ASCII words).
void appendToken(TextBuffer_t& out, const std::wstring& token) {
  for (const wchar_t c : token) out.Append(char(c));
}

// `count` spaces (as many as a document's nesting allows).
std::string_view spaces(size_t count) {
  static const std::string text(2 * xml::gcMaxNesting * 8, ' ');
  return std::string_view(text).substr(0, std::min(count, text.size()));
}

const std::string& ax2Namespace() {
  static const std::string text = [] {
    std::string out;
    for (const char16_t c : ax2::gXmlNamespace) out.push_back(char(c));
    return out;
  }();
  return text;
}

void log(const char* text) {
  win::DebugServer_t& log = win::DebugServer();
  if (log.IsOn()) log.PrintStr(text);
}

}  // namespace

FitnessTrackPoint_t::FitnessTrackPoint_t()
    : mCadence(ftx::gcInvalidCadence), mSensorState(ftx::Trackpoint_t::eNotGiven) {}

FitnessTrackPoint_t::FitnessTrackPoint_t(const ftx::Trackpoint_t& record, const glo::Optional_t<ftx::Sport_t>& sport)
    : mPosition(record.mPosition),
      mAltitude(record.mAltitude),
      mHeartRate(record.mHeartRate),
      mCadence(record.mCadence),
      mSensorState(record.mSensor),
      mDistance(record.mDistance),
      mSourceSensor(GetSourceSensor(sport)) {}

FitnessTrackPoint_t::FitnessTrackPoint_t(const tc2::Trackpoint_t& element) : FitnessTrackPoint_t() {
  mPosition = GetPosition(element.Position);
  if (element.AltitudeMeters) mAltitude = element.AltitudeMeters->Value();
  if (element.HeartRateBpm) mHeartRate = element.HeartRateBpm->Value.Value();
  mCadence = GetCadence(element);
  mSensorState = GetSensorState(element.SensorState);
  if (element.DistanceMeters) mDistance = float(element.DistanceMeters->Value());
  mSpeed = GetSpeed(element.Extensions);
  mSourceSensor = GetSourceSensor(element.Extensions);
  mPower = GetPowerWatts(element.Extensions);
  // A cadence that came from an extension's run cadence was measured by a foot pod.
  if (!mSourceSensor && !element.Cadence && mCadence.IsValid()) mSourceSensor = eFootpodSensor;
}

FitnessTrackPoint_t::FitnessTrackPoint_t(const tc1::Trackpoint_t& element) : FitnessTrackPoint_t() {
  mPosition = GetPosition(element.Position);
  if (element.AltitudeMeters) mAltitude = element.AltitudeMeters->Value();
  if (element.HeartRateBpm && element.HeartRateBpm->Value() != 0) mHeartRate = element.HeartRateBpm->Value();
  if (element.Cadence) mCadence = ftx::Cadence_t(element.Cadence->Value());
  mSensorState = GetSensorState(element.SensorState);
  if (element.DistanceMeters) mDistance = float(element.DistanceMeters->Value());
}

glo::Optional_t<SourceSensorType_t> FitnessTrackPoint_t::GetSourceSensor(const glo::Optional_t<ftx::Sport_t>& sport) {
  if (!sport) return {};
  return *sport == ftx::eRunning ? eFootpodSensor : eBikeSensor;
}

glo::Optional_t<SourceSensorType_t> FitnessTrackPoint_t::GetSourceSensor(
    const xml::Optional_t<tc2::Extensions_t>& extensions) {
  if (const auto v2 = tpx(extensions); v2 && v2->CadenceSensor) return SourceSensorEnum(*v2->CadenceSensor);
  if (const auto v1 = tpxV1(extensions); v1 && v1->SourceSensor) return SourceSensorEnum(*v1->SourceSensor);
  return {};
}

glo::Optional_t<float> FitnessTrackPoint_t::GetSpeed(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  if (const auto v2 = tpx(extensions); v2 && v2->Speed) return float(v2->Speed->Value());
  if (const auto v1 = tpxV1(extensions); v1 && v1->Speed) return float(v1->Speed->Value());
  return {};
}

glo::Optional_t<uint16_t> FitnessTrackPoint_t::GetPowerWatts(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  if (const auto v2 = tpx(extensions); v2 && v2->Watts) return v2->Watts->Value();
  return {};
}

uint8_t FitnessTrackPoint_t::GetCadence(const tc2::Trackpoint_t& element) {
  if (element.Cadence && element.Cadence->Value() != ftx::gcInvalidCadence) return element.Cadence->Value();
  if (const auto v2 = tpx(element.Extensions); v2 && v2->RunCadence) return v2->RunCadence->Value();
  if (const auto v1 = tpxV1(element.Extensions); v1 && v1->RunCadence) return v1->RunCadence->Value();
  return ftx::gcInvalidCadence;
}

tc2::Trackpoint_t FitnessTrackPoint_t::XmlTrackPoint(const glo::Time_t& time) const {
  xml::Optional_t<tc2::Position_t> position;
  if (mPosition) position = tcx::GetTc2Position(*mPosition);
  xml::Optional_t<Decimal> altitude, distance;
  if (mAltitude) altitude = Decimal(*mAltitude);
  if (mDistance) distance = Decimal(double(*mDistance));
  xml::Optional_t<tc2::HeartRateInBeatsPerMinute_t> heartRate;
  if (mHeartRate && *mHeartRate != 0)
    heartRate = tc2::HeartRateInBeatsPerMinute_t(tc2::positiveByte(UByte(*mHeartRate)));
  const bool footpod = mSourceSensor && *mSourceSensor != eBikeSensor;
  xml::Optional_t<tc2::CadenceValue_t> cadence;
  if (mCadence.IsValid() && !footpod) cadence = tc2::CadenceValue_t(UByte(mCadence.Byte()));
  xml::Optional_t<tc2::SensorState_t> sensorState;
  if (mSensorState != ftx::Trackpoint_t::eNotGiven)
    sensorState = tc2::SensorState_t(tc2::Token_t(SensorStateToken(mSensorState)));

  xml::Optional_t<Decimal> speed;
  if (mSpeed) speed = Decimal(double(*mSpeed));
  xml::Optional_t<ax2::CadenceValue_t> runCadence;
  if (mCadence.IsValid() && footpod) runCadence = ax2::CadenceValue_t(UByte(mCadence.Byte()));
  xml::Optional_t<UShort> watts;
  if (mPower) watts = UShort(*mPower);
  xml::Optional_t<ax2::CadenceSensorType_t> cadenceSensor;
  if (mSourceSensor && (mSpeed || mCadence.IsValid()))
    cadenceSensor = ax2::CadenceSensorType_t(ax2::Token_t(SourceSensorToken(*mSourceSensor).Value()));
  xml::Optional_t<tc2::Extensions_t> extensions;
  if (speed || runCadence || watts || cadenceSensor) {
    auto element = std::make_shared<ax2::ActivityTrackpointExtension_t>(
        speed, runCadence, watts, xml::Optional_t<ax2::Extensions_t>(), cadenceSensor,
        xml::OptXercesString_t(xml::WideToXerces(tcx::gcAx2SchemaLocation)), xml::OptXercesString_t());
    extensions = tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(element)}));
  }
  return tc2::Trackpoint_t(xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>(time), position, altitude, distance,
                           heartRate, cadence, sensorState, extensions);
}

bool FitnessTrackPoint_t::HasTcxExtension() const {
  const bool footpod = mSourceSensor && *mSourceSensor != eBikeSensor;
  return mSpeed || (mCadence.IsValid() && footpod) || mPower || (mSourceSensor && (mSpeed || mCadence.IsValid()));
}

namespace {

// A line break and `indent` spaces.
std::string lineStart(size_t indent) {
  std::string text = "\n";
  text += spaces(indent);
  return text;
}

// A token as text, the common ones made once.
std::string narrow(const std::wstring& token) {
  std::string out;
  for (const wchar_t c : token) out.push_back(char(c));
  return out;
}

void appendSensorState(TextBuffer_t& out, ftx::Trackpoint_t::Sensor_t state) {
  static const std::string absent = narrow(SensorStateToken(ftx::Trackpoint_t::eAbsent).Value());
  static const std::string present = narrow(SensorStateToken(ftx::Trackpoint_t::ePresent).Value());
  if (state == ftx::Trackpoint_t::eAbsent) out.Append(absent);
  else if (state == ftx::Trackpoint_t::ePresent) out.Append(present);
  else appendToken(out, SensorStateToken(state).Value());
}

void appendSourceSensor(TextBuffer_t& out, SourceSensorType_t sensor) {
  static const std::string footpod = narrow(SourceSensorToken(eFootpodSensor).Value());
  static const std::string bike = narrow(SourceSensorToken(eBikeSensor).Value());
  if (sensor == eFootpodSensor) out.Append(footpod);
  else if (sensor == eBikeSensor) out.Append(bike);
  else appendToken(out, SourceSensorToken(sensor).Value());
}

}  // namespace

FitnessTrackPoint_t::TcxText_t::TcxText_t(size_t indent) {
  const std::string point = lineStart(indent), inner = lineStart(indent + 2), deeper = lineStart(indent + 4),
                    values = lineStart(indent + 6);
  mOpen = point + "<Trackpoint>" + inner + "<Time>";
  mPosition = inner + "<Position>" + deeper + "<LatitudeDegrees>";
  mLongitude = "</LatitudeDegrees>" + deeper + "<LongitudeDegrees>";
  mPositionEnd = "</LongitudeDegrees>" + inner + "</Position>";
  mAltitude = inner + "<AltitudeMeters>";
  mDistance = inner + "<DistanceMeters>";
  mHeartRate = inner + "<HeartRateBpm xsi:type=\"HeartRateInBeatsPerMinute_t\">" + deeper + "<Value>";
  mHeartRateEnd = "</Value>" + inner + "</HeartRateBpm>";
  mCadence = inner + "<Cadence>";
  mSensorState = inner + "<SensorState>";
  mExtensions = inner + "<Extensions>" + deeper + "<TPX xmlns=\"" + ax2Namespace() + "\"";
  mSpeed = values + "<Speed>";
  mRunCadence = values + "<RunCadence>";
  mWatts = values + "<Watts>";
  mTpxEnd = deeper + "</TPX>";
  mExtensionsEnd = inner + "</Extensions>";
  mClose = point + "</Trackpoint>";
}

void FitnessTrackPoint_t::AppendTcxText(std::string& out, const glo::Time_t& time, size_t indent) const {
  TextBuffer_t text;
  WriteTcxText(text, time, TcxText_t(indent));
  out.append(text.View());
}

void FitnessTrackPoint_t::WriteTcxText(TextBuffer_t& out, const glo::Time_t& time, const TcxText_t& text) const {
  // Each value goes where XmlTrackPoint puts it, under the same conditions.
  out.Append(text.mOpen);
  appendTime(out, time);
  out.Literal("</Time>");
  if (mPosition) {
    out.Append(text.mPosition);
    appendDecimal(out, double(mPosition->Lat()) / geo::gcSemicirclesPerDegree);
    out.Append(text.mLongitude);
    appendDecimal(out, double(mPosition->Lon()) / geo::gcSemicirclesPerDegree);
    out.Append(text.mPositionEnd);
  }
  if (mAltitude) {
    out.Append(text.mAltitude);
    appendDecimal(out, *mAltitude);
    out.Literal("</AltitudeMeters>");
  }
  if (mDistance) {
    out.Append(text.mDistance);
    appendDecimal(out, double(*mDistance));
    out.Literal("</DistanceMeters>");
  }
  if (mHeartRate && *mHeartRate != 0) {
    out.Append(text.mHeartRate);
    appendNumber(out, *mHeartRate);
    out.Append(text.mHeartRateEnd);
  }
  const bool footpod = mSourceSensor && *mSourceSensor != eBikeSensor;
  if (mCadence.IsValid() && !footpod) {
    out.Append(text.mCadence);
    appendNumber(out, mCadence.Byte());
    out.Literal("</Cadence>");
  }
  if (mSensorState != ftx::Trackpoint_t::eNotGiven) {
    out.Append(text.mSensorState);
    appendSensorState(out, mSensorState);
    out.Literal("</SensorState>");
  }

  if (HasTcxExtension()) {
    const bool runCadence = mCadence.IsValid() && footpod;
    const bool cadenceSensor = mSourceSensor && (mSpeed || mCadence.IsValid());
    out.Append(text.mExtensions);
    if (cadenceSensor) {
      out.Literal(" CadenceSensor=\"");
      appendSourceSensor(out, *mSourceSensor);
      out.Append('"');
    }
    if (mSpeed || runCadence || mPower) {
      out.Append('>');
      if (mSpeed) {
        out.Append(text.mSpeed);
        appendDecimal(out, double(*mSpeed));
        out.Literal("</Speed>");
      }
      if (runCadence) {
        out.Append(text.mRunCadence);
        appendNumber(out, mCadence.Byte());
        out.Literal("</RunCadence>");
      }
      if (mPower) {
        out.Append(text.mWatts);
        appendNumber(out, *mPower);
        out.Literal("</Watts>");
      }
      out.Append(text.mTpxEnd);
    } else {
      out.Literal("/>");
    }
    out.Append(text.mExtensionsEnd);
  }
  out.Append(text.mClose);
}

void FitnessTrackPoint_t::MergeData(const FitnessTrackPoint_t& other) {
  if (other.mPosition) mPosition = other.mPosition;
  if (other.mAltitude) mAltitude = other.mAltitude;
  if (other.mHeartRate) mHeartRate = other.mHeartRate;
  if (other.mDistance) mDistance = other.mDistance;
  if (other.mSpeed) mSpeed = other.mSpeed;
  if (other.mSourceSensor) mSourceSensor = other.mSourceSensor;
  if (other.mPower) mPower = other.mPower;
  if (other.mCadence.IsValid()) mCadence = other.mCadence;
  mSensorState = other.mSensorState;
}

bool FitnessTrackPoint_t::Invalid() const {
  return !mPosition && !mHeartRate && !mCadence.IsValid() && !mDistance && !mAltitude && !mSpeed && !mSourceSensor;
}

double FitnessTrackPoint_t::DistanceToPoint(const FitnessTrackPoint_t& other) const {
  if (mDistance && other.mDistance) return double(std::fabs(*mDistance - *other.mDistance));
  if (mPosition && other.mPosition) return geo::Distance(*mPosition, *other.mPosition);
  return 0.0;
}

bool FitnessTrackPoint_t::operator==(const FitnessTrackPoint_t& other) const {
  const bool position =
      mPosition.has_value() == other.mPosition.has_value() && (!mPosition || *mPosition == *other.mPosition);
  const bool altitude = mAltitude.has_value() == other.mAltitude.has_value() &&
                        (!mAltitude || std::fabs(*mAltitude - *other.mAltitude) <= 1.0);
  const bool heartRate =
      mHeartRate.has_value() == other.mHeartRate.has_value() && (!mHeartRate || *mHeartRate == *other.mHeartRate);
  const bool cadence = mCadence == other.mCadence;
  const bool speed =
      mSpeed.has_value() == other.mSpeed.has_value() && (!mSpeed || std::fabs(*mSpeed - *other.mSpeed) < 0.01f);
  const bool equal = position && altitude && heartRate && cadence && speed;
  if (!equal) {
    log("Fitness Track Point: ");
    log("is not equal\n");
    if (!position) log("Position not equal\n");
    if (!altitude) log("Altitude not equal\n");
    if (!heartRate) log("HeartRate not equal\n");
    if (!cadence) log("Cadence not equal\n");
    if (!speed) log("Speed not equal\n");
    if (std::optional<SourceSensorType_t>(mSourceSensor) != std::optional<SourceSensorType_t>(other.mSourceSensor))
      log("Source Sensor not equal\n");
  }
  return equal;
}

void FitnessTrackPoint_t::WriteRecord(doc::Output_t& out, const glo::Time_t& time) const {
  const doc::Output_t::Record_t record(out);
  out.Time(time);
  std::optional<geo::PositionWithAlt_t> positioned;
  if (mPosition) positioned = geo::PositionWithAlt_t(*mPosition, mAltitude);
  doc::WriteOptional(out, positioned);
  doc::WriteOptional(out, mHeartRate);
  mCadence.Write(out.Stream(), out.FormatVersion());
  out.U8(uint8_t(mSensorState));
  doc::WriteOptional(out, mDistance);
  doc::WriteOptional(out, mAltitude);
  doc::WriteOptional(out, mSpeed);
  std::optional<uint8_t> sensor;
  if (mSourceSensor) sensor = uint8_t(*mSourceSensor);
  doc::WriteOptional(out, sensor);
  doc::WriteOptional(out, mPower);
  doc::WriteOptional(out, mVersion114Value);
}

void FitnessTrackPoint_t::ReadRecord(doc::Input_t& in, glo::Time_t& time, FitnessTrackPoint_t& point) {
  const uint16_t version = in.DataVersion();
  glo::Time_t readTime(int64_t(0));
  FitnessTrackPoint_t read;
  in.Time(readTime);
  std::optional<geo::PositionWithAlt_t> positioned;
  doc::ReadOptional(in, positioned);
  if (positioned) {
    read.mPosition = positioned->Position();
    read.mAltitude = positioned->Altitude();
  }
  doc::ReadOptional(in, read.mHeartRate);
  if (version >= 106) {
    read.mCadence.Read(in.Stream(), in.FormatVersion());
    uint8_t sensor = ftx::Trackpoint_t::eNotGiven;
    in.U8(sensor);
    if (sensor > ftx::Trackpoint_t::eNotGiven) in.SetBad();
    read.mSensorState = ftx::Trackpoint_t::Sensor_t(sensor);
    std::optional<float> distance;
    doc::ReadOptional(in, distance);
    if (distance && *distance >= 0.0f) read.mDistance = *distance;
  }
  if (version >= 107) {
    read.mAltitude.reset();
    doc::ReadOptional(in, read.mAltitude);
  }
  if (version >= 111) {
    doc::ReadOptional(in, read.mSpeed);
    std::optional<uint8_t> sensor;
    doc::ReadOptional(in, sensor);
    // A sensor the model has no name for would fail every later conversion.
    if (sensor && *sensor > eBikeSensor) in.SetBad();
    if (sensor) read.mSourceSensor = SourceSensorType_t(*sensor);
  }
  if (version >= 112) {
    doc::ReadOptional(in, read.mPower);
  }
  if (version >= 114) {
    doc::ReadOptional(in, read.mVersion114Value);
  }
  if (in.Failed()) return;
  time = readTime;
  point = read;
}

}  // namespace fdb
