#pragma once
// How the fitness records lay out their bytes. Each layout is a plain struct deriving from
// Layout_t whose static Fields(record, io) names its fields in wire order; Read and Write walk that
// one list through the frame stream (little-endian numbers in their own widths; a nested layout or
// an array is walked field by field), and Size counts it, so every layout's width is checked at
// compile time. A read past the end fails the stream; the record then refuses the frame. The
// conversions between the wire's markers (no position, no time, 1.0e25 for no altitude) and the
// plain fitness types are here too, once for every record.

#include "FTX/FTX_Conventions.h"
#include "IOL/IOL_Link.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace win {
class DebugServer_t;
}

namespace ftx::wire {

struct Layout_t {};

template <typename T>
inline constexpr bool gcIsLayout = std::is_base_of_v<Layout_t, T>;
template <typename T>
struct IsArray_t : std::false_type {};
template <typename T, size_t N>
struct IsArray_t<std::array<T, N>> : std::true_type {};

class Reader_t {
 public:
  explicit Reader_t(bin::istream& stream) : mStream(stream) {}
  template <typename T>
  void operator()(T& value) {
    if constexpr (gcIsLayout<T>) T::Fields(value, *this);
    else if constexpr (IsArray_t<T>::value)
      for (auto& element : value) (*this)(element);
    else mStream >> value;
  }

 private:
  bin::istream& mStream;
};

class Writer_t {
 public:
  explicit Writer_t(bin::ostream& stream) : mStream(stream) {}
  template <typename T>
  void operator()(const T& value) {
    if constexpr (gcIsLayout<T>) T::Fields(value, *this);
    else if constexpr (IsArray_t<T>::value)
      for (const auto& element : value) (*this)(element);
    else mStream << value;
  }

 private:
  bin::ostream& mStream;
};

class Sizer_t {
 public:
  template <typename T>
  constexpr void operator()(const T& value) {
    if constexpr (gcIsLayout<T>) T::Fields(value, *this);
    else if constexpr (IsArray_t<T>::value)
      for (const auto& element : value) (*this)(element);
    else mSize += sizeof(T);
  }
  size_t mSize = 0;
};

// Reads fields as Reader_t does, from bytes known to hold the whole layout (nothing is checked).
class BytesReader_t {
 public:
  explicit BytesReader_t(const uint8_t* bytes) : mAt(bytes) {}
  template <typename T>
  void operator()(T& value) {
    if constexpr (gcIsLayout<T>) T::Fields(value, *this);
    else if constexpr (IsArray_t<T>::value)
      for (auto& element : value) (*this)(element);
    else {
      std::memcpy(&value, mAt, sizeof(T));
      mAt += sizeof(T);
    }
  }

 private:
  const uint8_t* mAt;
};

template <typename Layout>
constexpr size_t Size() {
  const Layout layout{};
  Sizer_t sizer;
  Layout::Fields(layout, sizer);
  return sizer.mSize;
}

// Reads the layout; the caller looks at the stream's state.
template <typename Layout>
void Read(bin::istream& stream, Layout& layout) {
  Reader_t reader(stream);
  reader(layout);
}

// Reads the layout from at least Size<Layout>() bytes.
template <typename Layout>
void ReadBytes(const uint8_t* bytes, Layout& layout) {
  BytesReader_t reader(bytes);
  reader(layout);
}

template <typename Layout>
void Write(bin::ostream& stream, const Layout& layout) {
  Writer_t writer(stream);
  writer(layout);
}

// ---- Markers of missing values.

inline constexpr int32_t gcNoSemicircle = 0x7FFFFFFF;
// 1.0e25 (bits 0x69045951): the altitude or distance is not valid.
inline constexpr float gcInvalidFloat = 1.0e25f;

// Both values 0x7FFFFFFF, or a latitude out of range: no position.
glo::Optional_t<geo::Position_t> ToPosition(int32_t lat, int32_t lon);
void FromPosition(const glo::Optional_t<geo::Position_t>& position, int32_t& lat, int32_t& lon);

template <typename T>
glo::Optional_t<T> ToMeasure(float value) {
  if (value == gcInvalidFloat) return {};
  return T(value);
}
template <typename T>
float FromMeasure(const glo::Optional_t<T>& value) {
  return value ? float(*value) : gcInvalidFloat;
}

// 0 means none (heart rates).
template <typename T>
glo::Optional_t<T> ToNonZero(T value) {
  if (value == 0) return {};
  return value;
}
template <typename T>
T FromNonZero(const glo::Optional_t<T>& value) {
  return value ? *value : T(0);
}

// Device time; 0, 0x7FFFFFFF and 0xFFFFFFFF are no time.
glo::Optional_t<glo::Time_t> ToTime(uint32_t value);
// glo::OutOfRange_t before the device epoch.
uint32_t FromTime(const glo::Time_t& time);

// ---- Fixed-width text fields.

template <size_t W>
using Text_t = std::array<uint8_t, W>;

// The text field of a record: the bytes before the first zero, converted from the encoding when a
// zero was among them and the text is not empty; otherwise nothing.
std::optional<std::wstring> FieldText(const uint8_t* bytes, size_t width, win::Encoding_t encoding);
// The text in the encoding, cut to width − 1 bytes, zero bytes up to the width.
void PutFieldText(const std::wstring& text, win::Encoding_t encoding, uint8_t* bytes, size_t width);

template <size_t W>
std::optional<std::wstring> FieldText(const Text_t<W>& bytes, win::Encoding_t encoding) {
  return FieldText(bytes.data(), W, encoding);
}
template <size_t W>
Text_t<W> PutFieldText(const std::wstring& text, win::Encoding_t encoding) {
  Text_t<W> bytes{};
  PutFieldText(text, encoding, bytes.data(), W);
  return bytes;
}

// The default debug log, when it is on; null otherwise (the lines are only formatted for a log
// that writes them).
win::DebugServer_t* DebugLog();

}  // namespace ftx::wire
