#pragma once
// The block cipher of the devices' Wi-Fi and sign-in set-up files: XTEA (64-bit blocks, 128-bit
// key, 32 cycles) over a buffer padded to whole blocks and whitened byte by byte first.
//
// Enciphering n bytes gives PaddedSize(n) bytes: the data, filler bytes and, as the last byte,
// the number of bytes added (1 to 8). The whitening adds the chaining value to the first byte
// and, for every later byte, XORs it with the whitened byte before it and adds the chaining
// value (sums modulo 256). Each 8-byte block is then enciphered on its own as two little-endian
// 32-bit words. Deciphering reverses the steps; a length that is not a whole number of blocks,
// or a last byte above 8, gives an empty result.
//
// The object keeps no data between calls: each call works on its own work buffer, which is
// wiped and freed when the call ends (FlushBuffer does the same on demand). The key material is
// wiped when the object goes away. See ProvisioningCipher.h for the key of a device.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace utl {

// Overwrites the bytes with zeros in a way the compiler does not drop.
void WipeBytes(void* data, std::size_t length);

class Tea_t {
 public:
  using Key = std::array<std::uint32_t, 4>;

  // Only the low 8 bits of the chaining value are used.
  Tea_t(const Key& key, std::uint32_t chainingValue);
  ~Tea_t();
  Tea_t(const Tea_t&) = default;
  Tea_t& operator=(const Tea_t&) = default;

  std::vector<std::uint8_t> Encrypt(const std::uint8_t* data, std::size_t length);
  std::string Encrypt(const std::string& data);
  // Empty when the input is malformed.
  std::vector<std::uint8_t> Decrypt(const std::uint8_t* data, std::size_t length);
  std::string Decrypt(const std::string& data);
  // Decrypt for input from outside: none for a length that is no whole number of blocks, or a
  // deciphered count byte outside 1 to 8 (what every writer adds), instead of a short or empty
  // plaintext. The filler bytes before the count are not looked at: a writer may put any bytes
  // there. What the plaintext holds is for the caller to check.
  std::optional<std::vector<std::uint8_t>> DecryptChecked(const std::uint8_t* data, std::size_t length);

  // n + 1 rounded up to the next multiple of 8.
  static std::size_t PaddedSize(std::size_t n);

  // Wipes and frees the work buffer.
  void FlushBuffer();

  // One XTEA block, in place: words y and z of one 8-byte block.
  static void EncipherBlock(std::uint32_t& y, std::uint32_t& z, const Key& key);
  static void DecipherBlock(std::uint32_t& y, std::uint32_t& z, const Key& key);

  // The filler bytes Encrypt pads with, repeated as often as needed before the final count byte.
  static constexpr std::array<std::uint8_t, 5> kFiller{0x5A, 0xC3, 0x17, 0xE8, 0x6D};

 private:
  // Deciphers whole blocks into the work buffer and undoes the whitening; false for a length
  // that is no whole number of blocks.
  bool DecipherIntoWork(const std::uint8_t* data, std::size_t length);

  Key mKey;
  std::uint8_t mChain;
  std::vector<std::uint8_t> mWork;
};

}  // namespace utl
