#include "FTX/FTX_Conventions.h"

#include "BIN/BIN_Stream.h"
#include "FTX/impl/FTX_Wire.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Constants.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Language.h"

#include <algorithm>
#include <cstring>

namespace ftx {

// ---- Cadence.

uint8_t Cadence_t::Value() const {
  glo::Assert(mByte < gcInvalidCadence, __FILE__, __LINE__);
  return mByte;
}

void Cadence_t::ProduceFrame(bin::ostream& stream) const { stream << mByte; }

void Cadence_t::Read(bin::istream& stream, unsigned dataVersion) {
  bool present = false;
  stream >> present;
  uint8_t byte = gcInvalidCadence;
  if (present) stream >> byte;
  else if (dataVersion < 102) {
    uint8_t dropped = 0;
    stream >> dropped;
  }
  if (stream.good()) mByte = present ? byte : gcInvalidCadence;
}

void Cadence_t::Write(bin::ostream& stream, unsigned dataVersion) const {
  if (!IsValid()) {
    stream << false;
    if (dataVersion < 102) stream << uint8_t(0);
    return;
  }
  stream << true << mByte;
}

// ---- Track points.

Trackpoint_t::Trackpoint_t() : mCadence(gcInvalidCadence), mSensor(eNotGiven) {}

Trackpoint_t::Trackpoint_t(glo::Optional_t<geo::Position_t> position, glo::Optional_t<double> altitude,
                           glo::Optional_t<uint8_t> heartRate, glo::Time_t time, glo::Optional_t<float> distance,
                           Cadence_t cadence, Sensor_t sensor)
    : mPosition(position),
      mAltitude(altitude),
      mHeartRate(heartRate),
      mTime(time),
      mDistance(distance),
      mCadence(cadence),
      mSensor(sensor) {}

bool Trackpoint_t::IsEmpty() const {
  return !mPosition && !mHeartRate && !mDistance && !mAltitude && !mCadence.IsValid();
}

// ---- Text fields.

void String_t::Read(bin::istream& stream) {
  std::vector<uint8_t> bytes(mWidth);
  if (mWidth) stream.BinInput(bytes.data(), mWidth);
  if (!stream.good()) return;
  if (auto text = wire::FieldText(bytes.data(), mWidth, win::AppEncoding())) mText = std::move(*text);
}

void String_t::Write(bin::ostream& stream) const {
  glo::Assert(mWidth >= 1, __FILE__, __LINE__);
  std::vector<uint8_t> bytes(mWidth);
  wire::PutFieldText(mText, win::AppEncoding(), bytes.data(), mWidth);
  stream.write(bytes.data(), mWidth);
}

namespace wire {

glo::Optional_t<geo::Position_t> ToPosition(int32_t lat, int32_t lon) {
  if (lat == gcNoSemicircle && lon == gcNoSemicircle) return {};
  // Checked here rather than caught from the position's constructor: every legacy exception is
  // written to the debug log when it is made.
  if (lat < geo::gcMinLat || lat > geo::gcMaxLat) return {};
  return geo::Position_t(lat, lon);
}

void FromPosition(const glo::Optional_t<geo::Position_t>& position, int32_t& lat, int32_t& lon) {
  lat = position ? position->Lat() : gcNoSemicircle;
  lon = position ? position->Lon() : gcNoSemicircle;
}

glo::Optional_t<glo::Time_t> ToTime(uint32_t value) { return glo::GpsTime_t(value); }

uint32_t FromTime(const glo::Time_t& time) { return glo::GpsTime_t(time).Value(); }

std::optional<std::wstring> FieldText(const uint8_t* bytes, size_t width, win::Encoding_t encoding) {
  const uint8_t* end = std::find(bytes, bytes + width, uint8_t(0));
  if (end == bytes + width || end == bytes) return std::nullopt;
  return glo::wstring(std::string(bytes, end), encoding);
}

void PutFieldText(const std::wstring& text, win::Encoding_t encoding, uint8_t* bytes, size_t width) {
  std::memset(bytes, 0, width);
  if (width == 0) return;
  const std::string narrow = glo::string(text, encoding);
  std::memcpy(bytes, narrow.data(), std::min(narrow.size(), width - 1));
}

win::DebugServer_t* DebugLog() {
  win::DebugServer_t& log = win::DebugServer();
  return log.IsOn() ? &log : nullptr;
}

}  // namespace wire

}  // namespace ftx
