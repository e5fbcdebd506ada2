#pragma once
// The simulated devices' own byte writer and reader: little-endian numbers, zero-terminated and
// fixed-width texts, every short read leaving the reader not ok.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace usbsim {

// Little-endian bytes, as the device puts them on the wire.
class Out {
 public:
  Out& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Out& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Out& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Out& i32(int32_t v) { return u32(uint32_t(v)); }
  Out& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Out& f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u32(uint32_t(bits)).u32(uint32_t(bits >> 32));
  }
  Out& text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return u8(0);
  }
  // A text field of fixed width: at most width − 1 bytes of the text, then zero bytes.
  Out& field(const std::string& s, size_t width) {
    const size_t n = std::min(s.size(), width ? width - 1 : 0);
    bytes.insert(bytes.end(), s.begin(), s.begin() + long(n));
    bytes.insert(bytes.end(), width - n, 0);
    return *this;
  }
  Out& raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Reads the computer's packets; every short read leaves ok() false.
class In {
 public:
  explicit In(const std::vector<uint8_t>& b) : mBytes(b) {}
  bool ok() const { return mOk; }
  uint8_t u8() { return take(1) ? mBytes[mPos - 1] : 0; }
  uint16_t u16() {
    const uint16_t lo = u8();
    return uint16_t(lo | u8() << 8);
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  std::string text() {
    std::string s;
    while (mOk) {
      const uint8_t c = u8();
      if (!mOk || c == 0) break;
      s += char(c);
    }
    return s;
  }
  std::vector<uint8_t> rest() {
    std::vector<uint8_t> r(mBytes.begin() + long(std::min(mPos, mBytes.size())), mBytes.end());
    mPos = mBytes.size();
    return r;
  }

 private:
  bool take(size_t n) {
    if (!mOk || mBytes.size() - mPos < n) return mOk = false;
    mPos += n;
    return true;
  }
  const std::vector<uint8_t>& mBytes;
  size_t mPos = 0;
  bool mOk = true;
};

}  // namespace usbsim
