#include "core/util/Tea.h"

#include <algorithm>
#include <cstring>

namespace utl {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr std::uint32_t kDecipherSum = 0xC6EF3720u;  // 32 × delta modulo 2^32
constexpr int kCycles = 32;
constexpr std::size_t kBlock = 8;

std::uint32_t loadLittleEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeLittleEndian(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

}  // namespace

void WipeBytes(void* data, std::size_t length) {
  // A wipe the compiler keeps even when the bytes are not read again.
  if (data && length) ::explicit_bzero(data, length);
}

Tea_t::Tea_t(const Key& key, std::uint32_t chainingValue) : mKey(key), mChain(std::uint8_t(chainingValue & 0xFF)) {}

Tea_t::~Tea_t() {
  FlushBuffer();
  WipeBytes(mKey.data(), sizeof(mKey));
  WipeBytes(&mChain, sizeof(mChain));
}

std::size_t Tea_t::PaddedSize(std::size_t n) {
  const std::size_t m = n + 1;
  return m % kBlock == 0 ? m : m + kBlock - m % kBlock;
}

void Tea_t::FlushBuffer() {
  WipeBytes(mWork.data(), mWork.size());
  mWork.clear();
  mWork.shrink_to_fit();
}

void Tea_t::EncipherBlock(std::uint32_t& y, std::uint32_t& z, const Key& key) {
  std::uint32_t sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    y += (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
    sum += kDelta;
    z += (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
  }
}

void Tea_t::DecipherBlock(std::uint32_t& y, std::uint32_t& z, const Key& key) {
  std::uint32_t sum = kDecipherSum;
  for (int i = 0; i < kCycles; ++i) {
    z -= (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
    sum -= kDelta;
    y -= (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
  }
}

std::vector<std::uint8_t> Tea_t::Encrypt(const std::uint8_t* data, std::size_t length) {
  const std::size_t padded = PaddedSize(length);
  FlushBuffer();
  mWork.assign(padded, 0);
  if (length) std::copy(data, data + length, mWork.begin());
  for (std::size_t i = length; i < padded; ++i) mWork[i] = kFiller[(i - length) % kFiller.size()];
  mWork[padded - 1] = std::uint8_t(padded - length);

  mWork[0] = std::uint8_t(mWork[0] + mChain);
  for (std::size_t i = 1; i < padded; ++i) mWork[i] = std::uint8_t((mWork[i] ^ mWork[i - 1]) + mChain);

  for (std::size_t at = 0; at < padded; at += kBlock) {
    std::uint32_t y = loadLittleEndian(&mWork[at]);
    std::uint32_t z = loadLittleEndian(&mWork[at + 4]);
    EncipherBlock(y, z, mKey);
    storeLittleEndian(&mWork[at], y);
    storeLittleEndian(&mWork[at + 4], z);
  }
  std::vector<std::uint8_t> out(mWork.begin(), mWork.end());
  FlushBuffer();
  return out;
}

bool Tea_t::DecipherIntoWork(const std::uint8_t* data, std::size_t length) {
  if (length == 0 || length % kBlock != 0) return false;
  FlushBuffer();
  mWork.assign(data, data + length);
  for (std::size_t at = 0; at < length; at += kBlock) {
    std::uint32_t y = loadLittleEndian(&mWork[at]);
    std::uint32_t z = loadLittleEndian(&mWork[at + 4]);
    DecipherBlock(y, z, mKey);
    storeLittleEndian(&mWork[at], y);
    storeLittleEndian(&mWork[at + 4], z);
  }
  for (std::size_t i = length - 1; i >= 1; --i) mWork[i] = std::uint8_t(std::uint8_t(mWork[i] - mChain) ^ mWork[i - 1]);
  mWork[0] = std::uint8_t(mWork[0] - mChain);
  return true;
}

std::vector<std::uint8_t> Tea_t::Decrypt(const std::uint8_t* data, std::size_t length) {
  if (!DecipherIntoWork(data, length)) return {};
  const std::size_t pad = mWork[length - 1];
  std::vector<std::uint8_t> out;
  if (pad <= kBlock) out.assign(mWork.begin(), mWork.end() - std::ptrdiff_t(pad));
  FlushBuffer();
  return out;
}

std::optional<std::vector<std::uint8_t>> Tea_t::DecryptChecked(const std::uint8_t* data, std::size_t length) {
  if (!DecipherIntoWork(data, length)) return std::nullopt;
  const std::size_t pad = mWork[length - 1];
  std::optional<std::vector<std::uint8_t>> out;
  if (pad >= 1 && pad <= kBlock) out.emplace(mWork.begin(), mWork.end() - std::ptrdiff_t(pad));
  FlushBuffer();
  return out;
}

std::string Tea_t::Encrypt(const std::string& data) {
  std::vector<std::uint8_t> bytes = Encrypt(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  std::string out(bytes.begin(), bytes.end());
  WipeBytes(bytes.data(), bytes.size());
  return out;
}

std::string Tea_t::Decrypt(const std::string& data) {
  std::vector<std::uint8_t> bytes = Decrypt(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  std::string out(bytes.begin(), bytes.end());
  WipeBytes(bytes.data(), bytes.size());
  return out;
}

}  // namespace utl
