#include "map-image-library/IMG_FileBuffer.h"

#include "map-image-library/IMG_Exception.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  std::uint64_t total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the sum of absolute differences to zero adds each half's bytes
  // into a 64-bit lane; four accumulators keep the additions independent.
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, b = zero, c = zero, d = zero;
  const std::uint8_t* p = bytes.data();
  for (; i + 64 <= bytes.size(); i += 64) {
    a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
    b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), zero));
    c = _mm_add_epi64(c, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)), zero));
    d = _mm_add_epi64(d, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)), zero));
  }
  const __m128i all = _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d));
  total = std::uint64_t(_mm_cvtsi128_si64(all)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(all, all)));
#else
  // Eight bytes at a time: the byte pairs of a word are added into four 16-bit lanes, which
  // hold up to 128 words before they are folded into the total.
  constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFULL;
  constexpr std::uint64_t kLowHalves = 0x0000FFFF0000FFFFULL;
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
#endif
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
