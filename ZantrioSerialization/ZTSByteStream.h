#pragma once
// The one place where bytes of the settings format are read and written: fixed-width,
// big-endian fields through a reader that never reads past its buffer and a writer that only
// appends.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace zts {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : mData(data) {}

  std::size_t position() const { return mPosition; }
  std::size_t remaining() const { return mData.size() - mPosition; }
  bool atEnd() const { return mPosition >= mData.size(); }

  // Each reader gives nothing, and moves nowhere, when fewer bytes than its width are left.
  std::optional<std::uint8_t> readUInt8() {
    if (atEnd()) return std::nullopt;
    return mData[mPosition++];
  }
  std::optional<std::uint16_t> readUInt16Big() { return readBig<std::uint16_t>(); }
  std::optional<std::uint32_t> readUInt32Big() { return readBig<std::uint32_t>(); }
  std::optional<std::int32_t> readInt32Big() { return bitsAs<std::int32_t>(readBig<std::uint32_t>()); }
  std::optional<std::int64_t> readInt64Big() { return bitsAs<std::int64_t>(readBig<std::uint64_t>()); }
  std::optional<float> readFloatBig() { return bitsAs<float>(readBig<std::uint32_t>()); }
  std::optional<double> readDoubleBig() { return bitsAs<double>(readBig<std::uint64_t>()); }

  // Exactly `length` bytes; nothing when none is left (also for length 0) or fewer are.
  std::optional<std::span<const std::uint8_t>> readData(std::size_t length) {
    if (atEnd() || length > remaining()) return std::nullopt;
    const auto piece = mData.subspan(mPosition, length);
    mPosition += length;
    return piece;
  }

 private:
  template <typename U>
  std::optional<U> readBig() {
    if (remaining() < sizeof(U)) return std::nullopt;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) value = U((value << 8) | mData[mPosition + i]);
    mPosition += sizeof(U);
    return value;
  }
  template <typename T, typename U>
  static std::optional<T> bitsAs(std::optional<U> bits) {
    static_assert(sizeof(T) == sizeof(U));
    if (!bits) return std::nullopt;
    return std::bit_cast<T>(*bits);
  }

  std::span<const std::uint8_t> mData;
  std::size_t mPosition = 0;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : mOut(out) {}

  void appendInt8(std::uint8_t value) { mOut.push_back(value); }
  void appendInt16Big(std::uint16_t value) { appendBig(value); }
  void appendInt32Big(std::uint32_t value) { appendBig(value); }
  void appendInt64Big(std::uint64_t value) { appendBig(value); }
  void appendFloatBig(float value) { appendBig(std::bit_cast<std::uint32_t>(value)); }
  void appendDoubleBig(double value) { appendBig(std::bit_cast<std::uint64_t>(value)); }
  void append(std::span<const std::uint8_t> bytes) { mOut.insert(mOut.end(), bytes.begin(), bytes.end()); }
  void append(const char* bytes, std::size_t length) {
    append(std::span(reinterpret_cast<const std::uint8_t*>(bytes), length));
  }

 private:
  template <typename U>
  void appendBig(U value) {
    std::uint8_t bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = std::uint8_t(value >> (8 * (sizeof(U) - 1 - i)));
    mOut.insert(mOut.end(), bytes, bytes + sizeof(U));
  }

  std::vector<std::uint8_t>& mOut;
};

}  // namespace zts
