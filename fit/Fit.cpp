#include "fit/Fit.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

std::uint16_t CRC::Update16Portable(std::uint16_t crc, const void* data, std::size_t size)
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

#if defined(__x86_64__)
namespace {

// Carry-less multiplication folds the data 16 bytes at a time. With no initial value the CRC of
// a message M is M(x) * x^16 mod P, where the first byte's lowest bit is M's highest power;
// so a 128-bit block V stands for every message congruent to it mod P, and the message so far
// followed by the block B becomes V * x^128 + B, which two multiplications by x^192 mod P and
// x^128 mod P bring back to 128 bits. The last block is then taken by the table form, which
// gives the CRC of the whole message. The register's start value is the same as XOR-ing it
// into the first two bytes.

// x^n mod P, P = x^16 + x^15 + x^2 + 1, in the usual order (bit d is the power x^d).
constexpr std::uint64_t powerModP(unsigned n)
{
    std::uint64_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value <<= 1;
        if (value & 0x10000)
            value ^= 0x18005;
    }
    return value;
}

// The multiplier that folds a block over `distance` bits: a 64-bit half of the block (its
// bit i the power 63 - i) times this constant (the same order) gives a product whose bit k is the
// power 126 - k, which read in the 128-bit order (bit k the power 127 - k) is one power higher:
// the constant is one power lower to make up for it.
constexpr std::uint64_t foldConstant(unsigned distance)
{
    const std::uint64_t constant = powerModP(distance - 1);
    std::uint64_t reflected = 0;
    for (unsigned d = 0; d < 64; ++d)
        if (constant & (std::uint64_t{1} << d))
            reflected |= std::uint64_t{1} << (63 - d);
    return reflected;
}

// The lower half (bytes 0 to 7) holds the higher powers: it moves 64 bits further.
constexpr std::uint64_t foldHigh128 = foldConstant(128 + 64);
constexpr std::uint64_t foldLow128 = foldConstant(128);
constexpr std::uint64_t foldHigh512 = foldConstant(512 + 64);
constexpr std::uint64_t foldLow512 = foldConstant(512);
constexpr std::uint64_t foldHigh2048 = foldConstant(2048 + 64);
constexpr std::uint64_t foldLow2048 = foldConstant(2048);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i block, __m128i constants, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00), _mm_clmulepi64_si128(block, constants, 0x11)),
        next);
}

__attribute__((target("pclmul,sse2"))) std::uint16_t updateCarryless(std::uint16_t crc, const std::uint8_t* bytes,
                                                                     std::size_t size)
{
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const std::uint8_t* const end = bytes + size;
    __m128i first = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
    // Four blocks side by side, each folded over the 64 bytes to its next one.
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(foldLow512), static_cast<long long>(foldHigh512));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(foldLow128), static_cast<long long>(foldHigh128));
    __m128i lane0 = first;
    __m128i lane1 = load(bytes + 16);
    __m128i lane2 = load(bytes + 32);
    __m128i lane3 = load(bytes + 48);
    bytes += 64;
    for (; end - bytes >= 64; bytes += 64) {
        lane0 = fold(lane0, by512, load(bytes));
        lane1 = fold(lane1, by512, load(bytes + 16));
        lane2 = fold(lane2, by512, load(bytes + 32));
        lane3 = fold(lane3, by512, load(bytes + 48));
    }
    __m128i block = fold(fold(fold(lane0, by128, lane1), by128, lane2), by128, lane3);
    for (; end - bytes >= 16; bytes += 16)
        block = fold(block, by128, load(bytes));
    alignas(16) std::uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), block);
    return CRC::Update16Portable(CRC::Update16Portable(0, last, sizeof last), bytes,
                                 static_cast<std::size_t>(end - bytes));
}

// The same folds four blocks to a register where the processor multiplies 512-bit registers:
// four registers side by side, each folded over the 256 bytes to its next one, then folded
// into one register, and its four blocks into one as above.
#define FIT_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse2")))

FIT_WIDE_TARGET inline __m512i loadWide(const std::uint8_t* at) { return _mm512_loadu_si512(at); }

FIT_WIDE_TARGET inline __m512i foldWide(__m512i block, __m512i constants, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(block, constants, 0x00),
                                     _mm512_clmulepi64_epi128(block, constants, 0x11), next, 0x96);
}

FIT_WIDE_TARGET inline __m512i broadcastWide(std::uint64_t low, std::uint64_t high)
{
    const auto l = static_cast<long long>(low), h = static_cast<long long>(high);
    return _mm512_set_epi64(l, h, l, h, l, h, l, h);
}

FIT_WIDE_TARGET std::uint16_t updateWide(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size)
{
    const std::uint8_t* const end = bytes + size;
    __m512i lane0 = _mm512_xor_si512(loadWide(bytes), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, crc));
    __m512i lane1 = loadWide(bytes + 64);
    __m512i lane2 = loadWide(bytes + 128);
    __m512i lane3 = loadWide(bytes + 192);
    bytes += 256;
    const __m512i by2048 = broadcastWide(foldLow2048, foldHigh2048);
    for (; end - bytes >= 256; bytes += 256) {
        lane0 = foldWide(lane0, by2048, loadWide(bytes));
        lane1 = foldWide(lane1, by2048, loadWide(bytes + 64));
        lane2 = foldWide(lane2, by2048, loadWide(bytes + 128));
        lane3 = foldWide(lane3, by2048, loadWide(bytes + 192));
    }
    const __m512i by512 = broadcastWide(foldLow512, foldHigh512);
    const __m512i wide = foldWide(foldWide(foldWide(lane0, by512, lane1), by512, lane2), by512, lane3);
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(foldLow128), static_cast<long long>(foldHigh128));
    alignas(64) __m128i blocks[4];
    _mm512_store_si512(blocks, wide);
    __m128i block = fold(fold(fold(blocks[0], by128, blocks[1]), by128, blocks[2]), by128, blocks[3]);
    for (; end - bytes >= 16; bytes += 16)
        block = fold(block, by128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    alignas(16) std::uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), block);
    return CRC::Update16Portable(CRC::Update16Portable(0, last, sizeof last), bytes,
                                 static_cast<std::size_t>(end - bytes));
}

bool hasWideCarrylessMultiply()
{
    static const bool has =
        CRC::HasCarrylessMultiply() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}

#undef FIT_WIDE_TARGET

}  // namespace

bool CRC::HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}

std::uint16_t CRC::Update16(std::uint16_t crc, const void* data, std::size_t size)
{
    // Below a few blocks the tables are as quick.
    if (size >= 1024 && hasWideCarrylessMultiply())
        return updateWide(crc, static_cast<const std::uint8_t*>(data), size);
    if (size >= 128 && HasCarrylessMultiply())
        return updateCarryless(crc, static_cast<const std::uint8_t*>(data), size);
    return Update16Portable(crc, data, size);
}
#else
bool CRC::HasCarrylessMultiply() { return false; }

std::uint16_t CRC::Update16(std::uint16_t crc, const void* data, std::size_t size)
{
    return Update16Portable(crc, data, size);
}
#endif

std::uint16_t CRC::Calc16(const void* data, std::uint32_t size) { return Update16(0, data, size); }

const std::map<ProtocolVersion, DetailedProtocolVersion> versionMap = {
    {ProtocolVersion::Protocol10, DetailedProtocolVersion(1, 0)},
    {ProtocolVersion::Protocol20, DetailedProtocolVersion(2, 0)},
};

std::uint8_t GetArch() { return 0; }

}  // namespace fit
