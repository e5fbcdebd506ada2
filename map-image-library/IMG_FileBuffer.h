#pragma once
// The block buffer every transfer of image bytes goes through, and the scrambling of encrypted
// images.

#include <cstdint>
#include <memory>
#include <span>

// The image format's scramble value: every byte of an encrypted image is XOR-ed with it. It only
// obscures the format; it protects nothing, and it is the same in every image.
inline constexpr std::uint8_t IMG_kScrambleByte = 0x96;

// XOR of every byte with the scramble value; applying it twice restores the bytes.
void IMG_scramble(std::span<std::uint8_t> bytes);
// The 32-bit sum, wrapping, of the bytes.
std::uint32_t IMG_byteSum(std::span<const std::uint8_t> bytes);

class IMG_FileBuffer {
 public:
  // An owned, zero-filled buffer of `size` bytes.
  explicit IMG_FileBuffer(std::uint32_t size);
  // A buffer over the caller's memory, which it zero-fills and does not free.
  IMG_FileBuffer(std::uint8_t* memory, std::uint32_t size);
  virtual ~IMG_FileBuffer();
  IMG_FileBuffer(const IMG_FileBuffer&) = delete;
  IMG_FileBuffer& operator=(const IMG_FileBuffer&) = delete;

  void clear();
  std::uint8_t* getBuffer() { return m_bytes; }
  const std::uint8_t* getBuffer() const { return m_bytes; }
  std::uint32_t getSize() const { return m_size; }
  std::span<std::uint8_t> bytes() { return {m_bytes, m_size}; }
  std::span<const std::uint8_t> bytes() const { return {m_bytes, m_size}; }
  // Gives up ownership of the bytes (an owning buffer only); the buffer then holds nothing.
  std::unique_ptr<std::uint8_t[]> release();

  void encrypt() { IMG_scramble(bytes()); }
  void decrypt() { IMG_scramble(bytes()); }

 private:
  bool m_owns;
  std::uint32_t m_size;
  std::uint8_t* m_bytes;
};
