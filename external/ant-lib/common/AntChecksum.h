#pragma once
// Checksums of the ANT host library: the XOR checksum of ANT serial frames, and the CRC-8,
// CRC-16 (the one that guards ANT-FS downloads and uploads) and CRC-32 of ANT-FS data.

#include <cstddef>
#include <cstdint>

// XOR of the bytes; 0 for none.
uint8_t CheckSum_Calc8(const uint8_t* bytes, size_t count);

// CRC-8, polynomial 0x07, most significant bit first, initial value 0, no final XOR.
uint8_t CRC_Calc8(const uint8_t* bytes, size_t count);
uint8_t CRC_UpdateCRC8(uint8_t crc, const uint8_t* bytes, size_t count);
uint8_t CRC_Get8(uint8_t crc, uint8_t byte);

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR ("123456789" gives 0xBB3D).
uint16_t CRC_Calc16(const uint8_t* bytes, size_t count);
uint16_t CRC_UpdateCRC16(uint16_t crc, const uint8_t* bytes, size_t count);
uint16_t CRC_UpdateCRC16Short(uint16_t crc, const uint8_t* bytes, uint16_t count);
uint16_t CRC_Get16(uint16_t crc, uint8_t byte);

// CRC-32, reflected polynomial 0xEDB88320, initial value 0, no final inversion.
uint32_t CRC_Calc32(const uint8_t* bytes, size_t count);
uint32_t CRC_UpdateCRC32(uint32_t crc, const uint8_t* bytes, size_t count);
// The eight shift steps applied to one value (one table entry).
uint32_t CRC_Get32(uint32_t value);
