#include "fit/Fit.h"

#include <array>
#include <bit>
#include <cstring>

namespace fit {

RuntimeException::~RuntimeException() = default;

const std::uint8_t baseTypeSizes[BaseTypeCount] = {1, 1, 1, 2, 2, 4, 4, 1, 4, 8, 1, 2, 4, 1, 8, 8, 8};

const void* const baseTypeInvalids[BaseTypeCount] = {
    &enumInvalid,    &sint8Invalid,  &uint8Invalid,  &sint16Invalid, &uint16Invalid,  &sint32Invalid,
    &uint32Invalid,  &stringInvalid, &floatInvalid,  &floatInvalid,  &uint8zInvalid,  &uint16zInvalid,
    &uint32zInvalid, &byteInvalid,   &sint64Invalid, &uint64Invalid, &uint64zInvalid,
};

const std::uint64_t baseTypeInvalidBits[BaseTypeCount] = {
    0xFF,
    0x7F,
    0xFF,
    0x7FFF,
    0xFFFF,
    0x7FFFFFFF,
    0xFFFFFFFF,
    0x00,
    0xFFFFFFFF,
    0xFFFFFFFFFFFFFFFF,
    0x00,
    0x0000,
    0x00000000,
    0xFF,
    0x7FFFFFFFFFFFFFFF,
    0xFFFFFFFFFFFFFFFF,
    0,
};

const std::uint8_t baseTypeInvalidBytes[BaseTypeCount][8] = {
    {0xFF},
    {0x7F},
    {0xFF},
    {0xFF, 0x7F},
    {0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0x7F},
    {0xFF, 0xFF, 0xFF, 0xFF},
    {0x00},
    {0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x00},
    {0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00},
    {0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

float float32Invalid() { return std::bit_cast<float>(std::uint32_t{0xFFFFFFFF}); }

double float64Invalid() { return std::bit_cast<double>(floatInvalid); }

bool isFloat32Invalid(float value) { return std::bit_cast<std::uint32_t>(value) == 0xFFFFFFFF; }

bool isFloat64Invalid(double value) { return std::bit_cast<std::uint64_t>(value) == floatInvalid; }

namespace {

constexpr std::uint16_t crc_table[16] = {
    0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
    0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400,
};

// One step: the low nibble of the byte, then the high nibble, each through crc_table.
constexpr std::uint16_t nibbleStep(std::uint16_t crc, std::uint8_t byte)
{
    std::uint16_t tmp = crc_table[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ tmp ^ crc_table[byte & 0xF];
    tmp = crc_table[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ tmp ^ crc_table[(byte >> 4) & 0xF];
    return crc;
}

// The same CRC a byte at a time: the register's low byte and the data byte combine linearly,
// so one 256-entry table of nibbleStep(0, b) serves every step. Tables 1 to 15 hold the effect
// of a byte followed by 1 to 15 zero bytes, so sixteen bytes take one step ("slicing by
// sixteen"), in which only the first two table reads wait for the register.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr CrcTables crcTables()
{
    CrcTables tables{};
    for (int b = 0; b < 256; ++b)
        tables[0][static_cast<std::size_t>(b)] = nibbleStep(0, static_cast<std::uint8_t>(b));
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t b = 0; b < 256; ++b) {
            const std::uint16_t previous = tables[k - 1][b];
            tables[k][b] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

constexpr CrcTables crc_tables = crcTables();
constexpr const std::array<std::uint16_t, 256>& crc_byte_table = crc_tables[0];

static_assert(nibbleStep(0x1234, 0x56) == ((0x1234 >> 8) ^ crc_byte_table[(0x1234 ^ 0x56) & 0xFF]));

}  // namespace

std::uint16_t CRC::Get16(std::uint16_t crc, std::uint8_t byte)
{
    return static_cast<std::uint16_t>((crc >> 8) ^ crc_byte_table[(crc ^ byte) & 0xFF]);
}

std::uint16_t CRC::Update16(std::uint16_t crc, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint8_t* const end = bytes + size;
    while (end - bytes >= 16) {
        const std::uint8_t low = static_cast<std::uint8_t>(bytes[0] ^ (crc & 0xFF));
        const std::uint8_t high = static_cast<std::uint8_t>(bytes[1] ^ (crc >> 8));
        const std::uint16_t rest = crc_tables[13][bytes[2]] ^ crc_tables[12][bytes[3]] ^ crc_tables[11][bytes[4]] ^
                                   crc_tables[10][bytes[5]] ^ crc_tables[9][bytes[6]] ^ crc_tables[8][bytes[7]] ^
                                   crc_tables[7][bytes[8]] ^ crc_tables[6][bytes[9]] ^ crc_tables[5][bytes[10]] ^
                                   crc_tables[4][bytes[11]] ^ crc_tables[3][bytes[12]] ^ crc_tables[2][bytes[13]] ^
                                   crc_tables[1][bytes[14]] ^ crc_tables[0][bytes[15]];
        crc = static_cast<std::uint16_t>(crc_tables[15][low] ^ crc_tables[14][high] ^ rest);
        bytes += 16;
    }
    for (; bytes != end; ++bytes)
        crc = Get16(crc, *bytes);
    return crc;
}

std::uint16_t CRC::Calc16(const void* data, std::uint32_t size) { return Update16(0, data, size); }

const std::map<ProtocolVersion, DetailedProtocolVersion> versionMap = {
    {ProtocolVersion::Protocol10, DetailedProtocolVersion(1, 0)},
    {ProtocolVersion::Protocol20, DetailedProtocolVersion(2, 0)},
};

std::uint8_t GetArch() { return 0; }

}  // namespace fit
