// Explicit little-endian access to byte buffers, with bounds checks. Wire bytes are never
// reinterpreted in place: values are assembled and split byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fit::bytes {

// Element `index` of `size` bytes (1 to 8) from a byte string, least significant byte first;
// false when the element lies past the end.
inline bool elementLE(const std::string& buffer, std::size_t index, std::size_t size, std::uint64_t& value)
{
    const std::size_t begin = index * size;
    if (size == 0 || size > 8 || begin + size > buffer.size())
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = size; i > 0; --i)
        v = (v << 8) | static_cast<unsigned char>(buffer[begin + i - 1]);
    value = v;
    return true;
}

// Writes `size` (1 to 8) bytes of `value` at `offset`, least significant first; the caller sized
// the buffer.
inline void storeLE(std::string& buffer, std::size_t offset, std::size_t size, std::uint64_t value)
{
    for (std::size_t i = 0; i < size; ++i) {
        buffer[offset + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace fit::bytes

namespace fit::numeric {

// The value truncated toward zero and taken modulo 2^64 (two's complement for negative
// values), without the undefined conversions of out-of-range doubles. Not-finite values give 0.
std::uint64_t wrapToBits(double value);

} // namespace fit::numeric
