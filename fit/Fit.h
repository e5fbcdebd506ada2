// Basic facts of the FIT byte format: base types and their invalid values, the CRC-16,
// protocol versions and the codec's exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace fit {

// The codec's own error. Decode errors carry texts starting "FIT decode error: ".
class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& what) : std::runtime_error(what) {}
    ~RuntimeException() override;
};

// Base type bytes: the type number sits in the low five bits, bit 7 marks multi-byte types.
inline constexpr std::uint8_t BaseTypeNumMask = 0x1F;
inline constexpr std::uint8_t BaseTypeEndianFlag = 0x80;
inline constexpr std::uint8_t BaseTypeCount = 17;

inline constexpr std::uint8_t FIT_BASE_TYPE_ENUM = 0x00;
inline constexpr std::uint8_t FIT_BASE_TYPE_SINT8 = 0x01;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT8 = 0x02;
inline constexpr std::uint8_t FIT_BASE_TYPE_SINT16 = 0x83;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT16 = 0x84;
inline constexpr std::uint8_t FIT_BASE_TYPE_SINT32 = 0x85;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT32 = 0x86;
inline constexpr std::uint8_t FIT_BASE_TYPE_STRING = 0x07;
inline constexpr std::uint8_t FIT_BASE_TYPE_FLOAT32 = 0x88;
inline constexpr std::uint8_t FIT_BASE_TYPE_FLOAT64 = 0x89;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT8Z = 0x0A;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT16Z = 0x8B;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT32Z = 0x8C;
inline constexpr std::uint8_t FIT_BASE_TYPE_BYTE = 0x0D;
inline constexpr std::uint8_t FIT_BASE_TYPE_SINT64 = 0x8E;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT64 = 0x8F;
inline constexpr std::uint8_t FIT_BASE_TYPE_UINT64Z = 0x90;

// Base type numbers (low five bits).
enum BaseTypeNum : std::uint8_t {
    BaseEnum = 0,
    BaseSint8,
    BaseUint8,
    BaseSint16,
    BaseUint16,
    BaseSint32,
    BaseUint32,
    BaseString,
    BaseFloat32,
    BaseFloat64,
    BaseUint8z,
    BaseUint16z,
    BaseUint32z,
    BaseByte,
    BaseSint64,
    BaseUint64,
    BaseUint64z
};

inline constexpr std::uint8_t enumInvalid = 0xFF;
inline constexpr std::int8_t sint8Invalid = 0x7F;
inline constexpr std::uint8_t uint8Invalid = 0xFF;
inline constexpr std::int16_t sint16Invalid = 0x7FFF;
inline constexpr std::uint16_t uint16Invalid = 0xFFFF;
inline constexpr std::int32_t sint32Invalid = 0x7FFFFFFF;
inline constexpr std::uint32_t uint32Invalid = 0xFFFFFFFF;
inline constexpr char stringInvalid = 0x00;
inline constexpr std::uint8_t uint8zInvalid = 0x00;
inline constexpr std::uint16_t uint16zInvalid = 0x0000;
inline constexpr std::uint32_t uint32zInvalid = 0x00000000;
inline constexpr std::uint8_t byteInvalid = 0xFF;
inline constexpr std::int64_t sint64Invalid = 0x7FFFFFFFFFFFFFFF;
inline constexpr std::uint64_t uint64Invalid = 0xFFFFFFFFFFFFFFFF;
inline constexpr std::uint64_t uint64zInvalid = 0;
// float32 and float64 share one all-ones pattern; float32 uses its first four bytes.
inline constexpr std::uint64_t floatInvalid = 0xFFFFFFFFFFFFFFFF;

extern const std::uint8_t baseTypeSizes[BaseTypeCount];
// Pointers to the invalid value of each base type, in the type's own representation.
extern const void* const baseTypeInvalids[BaseTypeCount];
// The invalid value of each base type as its wire bytes, least significant byte first.
extern const std::uint8_t baseTypeInvalidBytes[BaseTypeCount][8];
// The invalid value of each base type widened to 64 bits (raw bit pattern).
extern const std::uint64_t baseTypeInvalidBits[BaseTypeCount];

float float32Invalid();
double float64Invalid();
bool isFloat32Invalid(float value);
bool isFloat64Invalid(double value);

// Reflected CRC-16 (polynomial 0xA001), initial value 0, as the file CRC of FIT files.
class CRC {
public:
    static std::uint16_t Get16(std::uint16_t crc, std::uint8_t byte);
    static std::uint16_t Calc16(const void* data, std::uint32_t size);
    // Continues `crc` over `size` bytes: by carry-less multiplication where the processor has it
    // (HasCarrylessMultiply), else by Update16Portable; both give the same CRC.
    static std::uint16_t Update16(std::uint16_t crc, const void* data, std::size_t size);
    // The same through tables, sixteen bytes a step, on any processor.
    static std::uint16_t Update16Portable(std::uint16_t crc, const void* data, std::size_t size);
    static bool HasCarrylessMultiply();
};

enum class ProtocolVersion : std::uint8_t { Protocol10 = 0, Protocol20 = 1 };

// Major version in the high four bits, minor version in the low four bits.
class DetailedProtocolVersion {
public:
    constexpr DetailedProtocolVersion(std::uint8_t major, std::uint8_t minor)
        : version_(static_cast<std::uint8_t>(major * 16 + minor))
    {
    }
    constexpr std::uint8_t GetMajorVersion() const { return version_ >> 4; }
    constexpr std::uint8_t GetMinorVersion() const { return version_ & 0x0F; }
    constexpr std::uint8_t GetVersionByte() const { return version_; }

private:
    std::uint8_t version_;
};

extern const std::map<ProtocolVersion, DetailedProtocolVersion> versionMap;

// The architecture byte this codec writes into definition records: 0, little-endian.
std::uint8_t GetArch();

// Element size of a base type byte; 0 for unknown base types.
inline std::uint8_t baseTypeSize(std::uint8_t baseType)
{
    const std::uint8_t num = baseType & BaseTypeNumMask;
    return num < BaseTypeCount ? baseTypeSizes[num] : 0;
}

}  // namespace fit
