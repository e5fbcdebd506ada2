#pragma once
// The one place where bytes of the settings format are read and written: fixed-width,
// big-endian fields through a reader that never reads past its buffer and a writer that only
// appends.

#include <algorithm>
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

// Appends to a byte buffer. The buffer grows ahead in large steps and is cut to the bytes
// written when the writer goes away; until then read its size through size().
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : mOut(out), mUsed(out.size()) {}
  ~ByteWriter() { mOut.resize(mUsed); }
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  std::size_t size() const { return mUsed; }
  // Writes over bytes already appended (a length known only later).
  void patchInt32Big(std::size_t at, std::uint32_t value) { storeBig(mOut.data() + at, value); }

  void appendInt8(std::uint8_t value) { *room(1) = value; }
  void appendInt16Big(std::uint16_t value) { storeBig(room(2), value); }
  void appendInt32Big(std::uint32_t value) { storeBig(room(4), value); }
  void appendInt64Big(std::uint64_t value) { storeBig(room(8), value); }
  void appendFloatBig(float value) { storeBig(room(4), std::bit_cast<std::uint32_t>(value)); }
  void appendDoubleBig(double value) { storeBig(room(8), std::bit_cast<std::uint64_t>(value)); }
  // A tag byte and its 32-bit payload, the most common record.
  void appendTagged32(std::uint8_t tag, std::uint32_t value) {
    std::uint8_t* p = room(5);
    p[0] = tag;
    storeBig(p + 1, value);
  }
  void append(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  }
  void append(const char* bytes, std::size_t length) {
    append(std::span(reinterpret_cast<const std::uint8_t*>(bytes), length));
  }

 private:
  std::uint8_t* room(std::size_t n) {
    if (mOut.size() - mUsed < n) mOut.resize(std::max({mOut.size() * 2, mOut.capacity(), mUsed + n + 4096}));
    std::uint8_t* p = mOut.data() + mUsed;
    mUsed += n;
    return p;
  }
  template <typename U>
  static void storeBig(std::uint8_t* p, U value) {
    for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = std::uint8_t(value >> (8 * (sizeof(U) - 1 - i)));
  }

  std::vector<std::uint8_t>& mOut;
  std::size_t mUsed;
};

}  // namespace zts
