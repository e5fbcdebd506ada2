#include "common/AntChecksum.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> makeCrc8Table() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint8_t value = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80) ? static_cast<uint8_t>((value << 1) ^ 0x07) : static_cast<uint8_t>(value << 1);
    }
    table[static_cast<size_t>(i)] = value;
  }
  return table;
}

constexpr auto kCrc8Table = makeCrc8Table();

// CRC-16/ARC a nibble at a time.
constexpr std::array<uint16_t, 16> kCrc16Table = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                                  0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};

}  // namespace

uint8_t CheckSum_Calc8(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; bytes && i < count; ++i) sum ^= bytes[i];
  return sum;
}

uint8_t CRC_Get8(uint8_t crc, uint8_t byte) { return kCrc8Table[crc ^ byte]; }

uint8_t CRC_UpdateCRC8(uint8_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; bytes && i < count; ++i) crc = CRC_Get8(crc, bytes[i]);
  return crc;
}

uint8_t CRC_Calc8(const uint8_t* bytes, size_t count) { return CRC_UpdateCRC8(0, bytes, count); }

uint16_t CRC_Get16(uint16_t crc, uint8_t byte) {
  uint16_t step = kCrc16Table[crc & 0xF];
  crc = static_cast<uint16_t>((crc >> 4) & 0x0FFF);
  crc = static_cast<uint16_t>(crc ^ step ^ kCrc16Table[byte & 0xF]);
  step = kCrc16Table[crc & 0xF];
  crc = static_cast<uint16_t>((crc >> 4) & 0x0FFF);
  return static_cast<uint16_t>(crc ^ step ^ kCrc16Table[(byte >> 4) & 0xF]);
}

uint16_t CRC_UpdateCRC16(uint16_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; bytes && i < count; ++i) crc = CRC_Get16(crc, bytes[i]);
  return crc;
}

uint16_t CRC_UpdateCRC16Short(uint16_t crc, const uint8_t* bytes, uint16_t count) {
  return CRC_UpdateCRC16(crc, bytes, count);
}

uint16_t CRC_Calc16(const uint8_t* bytes, size_t count) { return CRC_UpdateCRC16(0, bytes, count); }

uint32_t CRC_Get32(uint32_t value) {
  for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
  return value;
}

uint32_t CRC_UpdateCRC32(uint32_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; bytes && i < count; ++i) crc = (crc >> 8) ^ CRC_Get32((crc ^ bytes[i]) & 0xFF);
  return crc;
}

uint32_t CRC_Calc32(const uint8_t* bytes, size_t count) { return CRC_UpdateCRC32(0, bytes, count); }
