// What the decoder's sources share (Decode.cpp, DecodePlan.cpp, DecodeRecord.cpp): the
// constants and small helpers of more than one of them, and the member functions on the path of
// every record, defined inline so each source keeps them in its own code.
#pragma once

#include "fit/Decode.h"

#include <cstdint>

namespace fit {

namespace decode {

constexpr std::uint8_t TimestampFieldNum = 253;

// value / 2^shift rounded half up (the divisors of exact scaling are powers of two).
inline std::uint64_t divideRounded(std::uint64_t value, std::uint8_t shift)
{
    return shift == 0 ? value : (value >> shift) + ((value >> (shift - 1)) & 1);
}

inline bool integerBaseType(std::uint8_t type)
{
    const std::uint8_t num = type & BaseTypeNumMask;
    return num < BaseTypeCount && num != BaseString && num != BaseFloat32 && num != BaseFloat64;
}

}  // namespace decode

inline void Decode::advanceTimestamp(std::uint8_t header)
{
    // Compressed-timestamp header: the timestamp advances by the offset change (mod 32).
    const std::uint8_t offset = header & 0x1F;
    timestamp_ += static_cast<std::uint32_t>((offset - lastTimeOffset_) & 0x1F);
    lastTimeOffset_ = offset;
}

inline Field& Decode::fieldAt(std::size_t position, const Profile::MESG* mesg, std::uint16_t index,
                              std::uint8_t typeOverride, bool expanded)
{
    std::vector<Field>& fields = currentMesg_.fields_;
    Field* const place = fields.data() + position;  // compared as pointers, which spares a division
    if (place == fields.data() + fields.size())
        return newFieldAt(mesg, index, typeOverride, expanded);
    Field& field = *place;
    if (!field.boundTo(mesg, index, typeOverride, expanded))
        field.bind(mesg, index, typeOverride, expanded);
    field.clearValues();
    return field;
}

inline Field& Decode::fieldAt(std::size_t position, const Field& prototype)
{
    return fieldAt(position, prototype.mesg_, prototype.index_, prototype.typeOverride_, false);
}

inline void Decode::keepField(std::uint8_t num)
{
    ++fieldCount_;
    fieldNums_[num >> 6] |= std::uint64_t{1} << (num & 63);
}

}  // namespace fit
