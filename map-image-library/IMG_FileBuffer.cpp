#include "map-image-library/IMG_FileBuffer.h"

#include "map-image-library/IMG_Exception.h"

#include <cstring>

void IMG_scramble(std::span<std::uint8_t> bytes) {
  constexpr std::uint64_t kWord = 0x0101010101010101ULL * IMG_kScrambleByte;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    word ^= kWord;
    std::memcpy(bytes.data() + i, &word, 8);
  }
  for (; i < bytes.size(); ++i) bytes[i] ^= IMG_kScrambleByte;
}

std::uint32_t IMG_byteSum(std::span<const std::uint8_t> bytes) {
  // Eight bytes at a time: the byte pairs of a word are added into four 16-bit lanes, which
  // hold up to 128 words before they are folded into the total.
  constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFULL;
  constexpr std::uint64_t kLowHalves = 0x0000FFFF0000FFFFULL;
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i + 8 <= bytes.size()) {
    std::uint64_t lanes = 0;
    for (int n = 0; n < 128 && i + 8 <= bytes.size(); ++n, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
    }
    lanes = (lanes & kLowHalves) + ((lanes >> 16) & kLowHalves);
    total += (lanes & 0xFFFFFFFFULL) + (lanes >> 32);
  }
  for (; i < bytes.size(); ++i) total += bytes[i];
  return static_cast<std::uint32_t>(total);
}

IMG_FileBuffer::IMG_FileBuffer(std::uint32_t size)
    : m_owns(true), m_size(size), m_bytes(new std::uint8_t[size == 0 ? 1 : size]()) {}

IMG_FileBuffer::IMG_FileBuffer(std::uint8_t* memory, std::uint32_t size)
    : m_owns(false), m_size(size), m_bytes(memory) {
  if (m_size != 0 && m_bytes == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "a buffer over no memory");
  clear();
}

IMG_FileBuffer::~IMG_FileBuffer() {
  if (m_owns) delete[] m_bytes;
}

void IMG_FileBuffer::clear() {
  if (m_size != 0) std::memset(m_bytes, 0, m_size);
}

std::unique_ptr<std::uint8_t[]> IMG_FileBuffer::release() {
  if (!m_owns) IMG_raise(IMG_ERR_ASSERTION, "release of a buffer that does not own its bytes");
  std::unique_ptr<std::uint8_t[]> bytes(m_bytes);
  m_owns = false;
  m_bytes = nullptr;
  m_size = 0;
  return bytes;
}
