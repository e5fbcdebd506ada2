#include "FDB/FDB_DocStreams.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Constants.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"

#include <bit>
#include <cstdint>
#include <exception>
#include <limits>

namespace doc {

// ---- Output.

Output_t::Output_t(bin::ostream& stream, uint16_t formatVersion) : mTarget(stream), mFormatVersion(formatVersion) {}

Output_t::~Output_t() = default;

void Output_t::Encoding(win::Encoding_t encoding) {
  mEncoding = encoding;
  mTarget.encodingp(encoding);
  if (mBuffer) mBuffer->encodingp(encoding);
}

Output_t::Record_t::Record_t(Output_t& output) : mOutput(output), mExceptions(std::uncaught_exceptions()) {
  if (mOutput.mDepth++ == 0) {
    mOutput.mBuffer = std::make_unique<bin::stringstream>();
    mOutput.mBuffer->encodingp(mOutput.mEncoding);
  }
}

Output_t::Record_t::~Record_t() {
  if (--mOutput.mDepth > 0) return;
  if (std::uncaught_exceptions() == mExceptions) mOutput.flush();
  mOutput.mBuffer.reset();
}

void Output_t::flush() {
  const std::vector<uint8_t>& bytes = mBuffer->Buffer();
  if (!bytes.empty()) mTarget.write(bytes.data(), bytes.size());
}

bin::ostream& Output_t::Stream() { return mDepth > 0 ? static_cast<bin::ostream&>(*mBuffer) : mTarget; }

void Output_t::put(uint64_t value, unsigned bytes) {
  uint8_t data[8];
  for (unsigned i = 0; i < bytes; ++i) data[i] = uint8_t(value >> (8 * i));
  Stream().write(data, bytes);
}

void Output_t::F32(float value) { U32(std::bit_cast<uint32_t>(value)); }

void Output_t::F64(double value) { U64(std::bit_cast<uint64_t>(value)); }

void Output_t::Count(uint64_t value) {
  if (value > std::numeric_limits<uint32_t>::max()) throw glo::OutOfRange_t(__FILE__, __LINE__);
  U64(value);
}

void Output_t::WString(const std::wstring& text) {
  glo::Assert(mEncoding.has_value(), __FILE__, __LINE__);
  const std::string narrow = glo::string(text.c_str(), *mEncoding);
  Stream().write(narrow.data(), narrow.size());
  U8(0);
}

void Output_t::Time(const glo::Time_t& time) {
  if (time.Seconds() > std::numeric_limits<int32_t>::max())
    throw glo::OutOfRange_t(__FILE__, __LINE__, L"A time after 2038-01-19 03:14:07 UTC has no document form");
  I32(int32_t(time.Seconds()));
}

// ---- Input.

Input_t::Input_t(bin::istream& stream, uint16_t formatVersion, uint16_t dataVersion, uint32_t kind)
    : mStream(stream), mFormatVersion(formatVersion), mDataVersion(dataVersion), mKind(kind) {}

bool Input_t::take(uint8_t* bytes, unsigned count) {
  if (Failed()) return false;
  mStream.BinInput(bytes, count);
  return !Failed();
}

void Input_t::Bool(bool& value) {
  uint8_t byte = 0;
  get(byte);
  if (!Failed()) value = byte != 0;
}

void Input_t::F32(float& value) {
  uint32_t bits = 0;
  get(bits);
  if (!Failed()) value = std::bit_cast<float>(bits);
}

void Input_t::F64(double& value) {
  uint64_t bits = 0;
  get(bits);
  if (!Failed()) value = std::bit_cast<double>(bits);
}

void Input_t::Count(uint32_t& value) {
  uint64_t field = 0;
  get(field);
  if (Failed()) return;
  const uint32_t count = uint32_t(field);
  if (count > mStream.RemainingSize()) {
    SetBad();
    return;
  }
  value = count;
}

void Input_t::WString(std::wstring& text) {
  glo::Assert(mStream.encodingg().has_value(), __FILE__, __LINE__);
  if (Failed()) return;
  std::string narrow;
  mStream >> narrow;
  if (!Failed()) text = glo::wstring(narrow, *mStream.encodingg());
}

void Input_t::Time(glo::Time_t& time) {
  int32_t seconds = 0;
  get(seconds);
  if (!Failed()) time = glo::Time_t(int64_t(seconds));
}

void Input_t::TimeSpan(glo::TimeSpan_t& span) {
  double seconds = 0;
  F64(seconds);
  if (!Failed()) span = glo::TimeSpan_t(seconds);
}

Input_t::Nesting_t::Nesting_t(Input_t& input) : mInput(input) {
  if (++mInput.mDepth > gcMaxNesting) mInput.SetBad();
}

}  // namespace doc

namespace geo {

doc::Output_t& operator<<(doc::Output_t& out, const Position_t& position) {
  out.I32(position.Lat());
  out.I32(position.Lon());
  return out;
}

doc::Input_t& operator>>(doc::Input_t& in, Position_t& position) {
  if (in.Failed()) return in;
  int32_t lat = 0, lon = 0;
  in.I32(lat);
  in.I32(lon);
  if (in.Failed()) return in;
  if (lat < gcMinLat || lat > gcMaxLat) {
    in.SetBad();
    return in;
  }
  position = Position_t(lat, lon);
  return in;
}

doc::Output_t& operator<<(doc::Output_t& out, const PositionWithAlt_t& position) {
  out << position.Position();
  doc::WriteOptional(out, std::optional<double>(position.Altitude()));
  return out;
}

doc::Input_t& operator>>(doc::Input_t& in, PositionWithAlt_t& position) {
  if (in.Failed()) return in;
  Position_t read;
  in >> read;
  std::optional<double> altitude;
  doc::ReadOptional(in, altitude);
  if (!in.Failed()) position = PositionWithAlt_t(read, glo::Optional_t<double>(altitude));
  return in;
}

doc::Output_t& operator<<(doc::Output_t& out, const Box_t& box) {
  out.Bool(box.IsEmpty());
  if (!box.IsEmpty()) out << box.NE() << box.SW();
  return out;
}

doc::Input_t& operator>>(doc::Input_t& in, Box_t& box) {
  if (in.Failed()) return in;
  bool empty = true;
  in.Bool(empty);
  Position_t ne, sw;
  if (!empty) in >> ne >> sw;
  if (in.Failed()) return in;
  Box_t read;
  if (!empty) read = Box_t(ne, sw);
  box = read;
  return in;
}

}  // namespace geo
