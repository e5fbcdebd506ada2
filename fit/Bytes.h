// Explicit little-endian access to byte buffers, with bounds checks. Wire bytes are never
// reinterpreted in place: values are assembled and split byte by byte, or copied whole into an
// integer of the element's width where the host is little-endian itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fit::bytes {

template <class T>
inline T copyIn(const std::uint8_t* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <class T>
inline void copyOut(std::uint8_t* data, T value)
{
    std::memcpy(data, &value, sizeof value);
}

// `size` bytes (1 to 8) at `data`, least significant byte first.
inline std::uint64_t loadLE(const std::uint8_t* data, std::size_t size)
{
    if constexpr (std::endian::native == std::endian::little) {
        switch (size) {
            case 1: return data[0];
            case 2: return copyIn<std::uint16_t>(data);
            case 4: return copyIn<std::uint32_t>(data);
            case 8: return copyIn<std::uint64_t>(data);
            default: break;
        }
    }
    std::uint64_t v = 0;
    for (std::size_t i = size; i > 0; --i)
        v = (v << 8) | data[i - 1];
    return v;
}

// Element `index` of `size` bytes (1 to 8) from `length` bytes at `data`, least significant byte
// first; false when the element lies past the end.
inline bool elementLE(const std::uint8_t* data, std::size_t length, std::size_t index, std::size_t size,
                      std::uint64_t& value)
{
    const std::size_t begin = index * size;
    if (size == 0 || size > 8 || begin + size > length)
        return false;
    value = loadLE(data + begin, size);
    return true;
}

// Writes `size` (1 to 8) bytes of `value` at `data`, least significant first; the caller sized
// the buffer.
inline void storeLE(std::uint8_t* data, std::size_t size, std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        switch (size) {
            case 1: data[0] = static_cast<std::uint8_t>(value); return;
            case 2: return copyOut(data, static_cast<std::uint16_t>(value));
            case 4: return copyOut(data, static_cast<std::uint32_t>(value));
            case 8: return copyOut(data, value);
            default: break;
        }
    }
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace fit::bytes

namespace fit::numeric {

std::uint64_t wrapToBitsOutOfRange(double value);

// The value truncated toward zero and taken modulo 2^64 (two's complement for negative
// values), without the undefined conversions of out-of-range doubles. Not-finite values give 0.
inline std::uint64_t wrapToBits(double value)
{
    constexpr double two63 = 9223372036854775808.0;
    if (value >= -two63 && value < two63)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    return wrapToBitsOutOfRange(value);
}

}  // namespace fit::numeric
