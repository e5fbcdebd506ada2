#pragma once
// The binary document streams of the fitness data model. A document stream stands over a binary
// stream and carries the document's format version, data version and kind, which its creator
// gives it; the model's records write and read their fields through it.
//
// Byte format (every number explicitly little-endian, no padding): u8/i8 1 byte, bool 1 byte (0
// or 1; any non-zero byte reads true), u16/i16 2, u32/i32 4, u64/i64 8, f32 4, f64 8 (IEEE 754);
// a count is a u32 in 8 bytes (the upper four bytes written 0 and ignored when read); a wide
// string is converted to the stream's encoding, cut at its first NUL and written with one 0 byte;
// a time is the i32 of its seconds since 1970 (a negative one reads as 0); a time span is an
// f64 of seconds; a position is the i32 latitude then the i32 longitude in semicircles.
//
// An optional member is a bool presence and, when present, the value; documents of format
// version 101 or lower also carry a placeholder value after an absent flag.
//
// Writes are staged: the fields of a record go to a buffer, and only a whole outermost record
// reaches the binary stream, so a record that is refused (a time beyond 2038-01-19 03:14:07 UTC
// raises glo::OutOfRange_t) leaves nothing of itself in the document. Reads never throw: a value
// that cannot be read sets the stream's failbit, one the reader refuses its badbit, and the
// target keeps its value; the records turn a failed stream into fdb::BadStream_t.

#include "BIN/BIN_Stream.h"
#include "GEO/GEO_Geometry.h"
#include "GLO/GLO_Base.h"
#include "GLO/GLO_Time.h"
#include "WIN/WIN_Encoding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace doc {

// The document kinds the distance readers tell apart.
inline constexpr uint32_t gcHistoryDocumentKind = 0x48735472;
inline constexpr uint32_t gcWorkoutDocumentKind = 0x576b5472;
// The format version from which absent optional members carry no placeholder.
inline constexpr uint16_t gcFirstFormatWithoutPlaceholders = 102;

class Output_t : public glo::NonCopyable_t {
 public:
  Output_t(bin::ostream& stream, uint16_t formatVersion);
  ~Output_t();

  uint16_t FormatVersion() const { return mFormatVersion; }
  bool WritesPlaceholders() const { return mFormatVersion < gcFirstFormatWithoutPlaceholders; }
  // The encoding of the wide strings that follow.
  void Encoding(win::Encoding_t encoding);

  // One record being written: the outermost one hands its bytes to the binary stream when it
  // ends normally, and drops them when it ends with an exception.
  class Record_t : public glo::NonCopyable_t {
   public:
    explicit Record_t(Output_t& output);
    ~Record_t();

   private:
    Output_t& mOutput;
    int mExceptions;
  };

  void U8(uint8_t value) { put(value, 1); }
  void I8(int8_t value) { put(uint8_t(value), 1); }
  void Bool(bool value) { put(value ? 1 : 0, 1); }
  void U16(uint16_t value) { put(value, 2); }
  void I16(int16_t value) { put(uint16_t(value), 2); }
  void U32(uint32_t value) { put(value, 4); }
  void I32(int32_t value) { put(uint32_t(value), 4); }
  void U64(uint64_t value) { put(value, 8); }
  void F32(float value);
  void F64(double value);
  // Element counts: glo::OutOfRange_t for one beyond 32 bits.
  void Count(uint64_t value);
  // glo::Assert_t while no encoding is set.
  void WString(const std::wstring& text);
  // glo::OutOfRange_t for a time beyond the i32 range.
  void Time(const glo::Time_t& time);
  void TimeSpan(const glo::TimeSpan_t& span) { F64(span.Seconds()); }

  // The buffer of the record being written, for writers of the binary layer's own forms.
  bin::ostream& Stream();

 private:
  void put(uint64_t value, unsigned bytes);
  void flush();

  bin::ostream& mTarget;
  uint16_t mFormatVersion;
  std::unique_ptr<bin::stringstream> mBuffer;
  std::optional<win::Encoding_t> mEncoding;
  unsigned mDepth = 0;
};

class Input_t : public glo::NonCopyable_t {
 public:
  Input_t(bin::istream& stream, uint16_t formatVersion, uint16_t dataVersion, uint32_t kind = 0);

  uint16_t FormatVersion() const { return mFormatVersion; }
  uint16_t DataVersion() const { return mDataVersion; }
  uint32_t Kind() const { return mKind; }
  bool ReadsPlaceholders() const { return mFormatVersion < gcFirstFormatWithoutPlaceholders; }
  void Encoding(win::Encoding_t encoding) { mStream.encodingg(encoding); }

  // Bad or failed.
  bool Failed() const { return !mStream.good(); }
  // A value the reader refuses.
  void SetBad() { mStream.setstate(bin::ios::badbit); }
  bin::istream& Stream() { return mStream; }

  // Each stores into its target only when the stream has not failed.
  void U8(uint8_t& value) { get(value); }
  void I8(int8_t& value) { get(value); }
  void Bool(bool& value);
  void U16(uint16_t& value) { get(value); }
  void I16(int16_t& value) { get(value); }
  void U32(uint32_t& value) { get(value); }
  void I32(int32_t& value) { get(value); }
  void U64(uint64_t& value) { get(value); }
  void F32(float& value);
  void F64(double& value);
  // The low 32 bits of 8 bytes. A count of more elements than bytes are left (every element
  // takes one at least) sets the badbit: nothing is ever sized from a count.
  void Count(uint32_t& value);
  // glo::Assert_t while no encoding is set.
  void WString(std::wstring& text);
  void Time(glo::Time_t& time);
  void TimeSpan(glo::TimeSpan_t& span);

  // One level of a record that holds records of its kind (repeat steps): deeper than
  // gcMaxNesting sets the badbit, so no document can exhaust the stack.
  static constexpr unsigned gcMaxNesting = 64;
  class Nesting_t : public glo::NonCopyable_t {
   public:
    explicit Nesting_t(Input_t& input);
    ~Nesting_t() { --mInput.mDepth; }

   private:
    Input_t& mInput;
  };

 private:
  template <typename T>
  void get(T& value) {
    uint8_t bytes[sizeof(T)];
    if (!take(bytes, sizeof(T))) return;
    uint64_t assembled = 0;
    for (size_t i = 0; i < sizeof(T); ++i) assembled |= uint64_t(bytes[i]) << (8 * i);
    value = T(assembled);
  }
  bool take(uint8_t* bytes, unsigned count);

  bin::istream& mStream;
  uint16_t mFormatVersion;
  uint16_t mDataVersion;
  uint32_t mKind;
  unsigned mDepth = 0;
};

// ---- The value kinds as optional members.

inline void WriteValue(Output_t& out, uint8_t value) { out.U8(value); }
inline void WriteValue(Output_t& out, uint16_t value) { out.U16(value); }
inline void WriteValue(Output_t& out, uint32_t value) { out.U32(value); }
inline void WriteValue(Output_t& out, float value) { out.F32(value); }
inline void WriteValue(Output_t& out, double value) { out.F64(value); }
inline void WriteValue(Output_t& out, const std::wstring& value) { out.WString(value); }
inline void WriteValue(Output_t& out, const glo::Time_t& value) { out.Time(value); }
inline void ReadValue(Input_t& in, uint8_t& value) { in.U8(value); }
inline void ReadValue(Input_t& in, uint16_t& value) { in.U16(value); }
inline void ReadValue(Input_t& in, uint32_t& value) { in.U32(value); }
inline void ReadValue(Input_t& in, float& value) { in.F32(value); }
inline void ReadValue(Input_t& in, double& value) { in.F64(value); }
inline void ReadValue(Input_t& in, std::wstring& value) { in.WString(value); }
inline void ReadValue(Input_t& in, glo::Time_t& value) { in.Time(value); }
// Records with their own form.
template <typename T>
requires requires(const T& t, Output_t& out) { t.Write(out); }
void WriteValue(Output_t& out, const T& value) { value.Write(out); }
template <typename T>
requires requires(T& t, Input_t& in) { t.Read(in); }
void ReadValue(Input_t& in, T& value) { value.Read(in); }

// An optional member: bool presence, then the value; when absent and the format needs it, the
// placeholder (the value's default unless given).
template <typename T>
void WriteOptional(Output_t& out, const std::optional<T>& value, const T& placeholder) {
  out.Bool(value.has_value());
  if (value) WriteValue(out, *value);
  else if (out.WritesPlaceholders()) WriteValue(out, placeholder);
}
template <typename T>
void WriteOptional(Output_t& out, const std::optional<T>& value) {
  WriteOptional(out, value, T{});
}

// Reads an optional member into `value`; a stream that fails leaves it as it was. The value is
// read into a copy of `blank`, and so is a placeholder, which is dropped.
template <typename T>
void ReadOptional(Input_t& in, std::optional<T>& value, const T& blank) {
  if (in.Failed()) return;
  bool present = false;
  in.Bool(present);
  if (in.Failed()) return;
  T read = blank;
  if (present || in.ReadsPlaceholders()) ReadValue(in, read);
  if (in.Failed()) return;
  if (present) value = std::move(read);
  else value.reset();
}
template <typename T>
void ReadOptional(Input_t& in, std::optional<T>& value) {
  ReadOptional(in, value, T{});
}

// The optional-member operators of the model's members.
template <typename T>
Output_t& operator<<(Output_t& out, const std::optional<T>& value) {
  WriteOptional(out, value);
  return out;
}
template <typename T>
Input_t& operator>>(Input_t& in, std::optional<T>& value) {
  ReadOptional(in, value);
  return in;
}

}  // namespace doc

namespace geo {

// Positions on the document streams. A latitude beyond ±2^30 semicircles sets the badbit and
// the position is not stored; a read on a failed stream changes nothing.
doc::Output_t& operator<<(doc::Output_t& out, const Position_t& position);
doc::Input_t& operator>>(doc::Input_t& in, Position_t& position);
// The position, then the altitude as an optional f64 (placeholder 0.0).
doc::Output_t& operator<<(doc::Output_t& out, const PositionWithAlt_t& position);
doc::Input_t& operator>>(doc::Input_t& in, PositionWithAlt_t& position);
// bool "empty"; when not empty, the north-east and then the south-west corner.
doc::Output_t& operator<<(doc::Output_t& out, const Box_t& box);
doc::Input_t& operator>>(doc::Input_t& in, Box_t& box);

}  // namespace geo

namespace doc {

inline void WriteValue(Output_t& out, const geo::Position_t& value) { out << value; }
inline void WriteValue(Output_t& out, const geo::PositionWithAlt_t& value) { out << value; }
inline void ReadValue(Input_t& in, geo::Position_t& value) { in >> value; }
inline void ReadValue(Input_t& in, geo::PositionWithAlt_t& value) { in >> value; }

}  // namespace doc
