// What the decoder's sources share (Decode.cpp, DecodePlan.cpp, DecodeRecord.cpp): the
// constants and small helpers of more than one of them, and the member functions on the path of
// every record, defined inline so each source keeps them in its own code.
#pragma once

#include "fit/Bytes.h"
#include "fit/Decode.h"

#include <cstdint>
#include <cstring>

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
    std::vector<Field>& fields = mesg_->fields_;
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
    // The prototype is bound as the field is to be: its description is taken whole.
    std::vector<Field>& fields = mesg_->fields_;
    Field* const place = fields.data() + position;
    if (place == fields.data() + fields.size())
        return fields.emplace_back(prototype);
    Field& field = *place;
    if (!field.boundTo(prototype.mesg_, prototype.index_, prototype.typeOverride_, false))
        field.takeDescription(prototype);
    field.clearValues();
    return field;
}

inline bool Decode::decodeInPlace(const RecordPlan& recordPlan, Filled& filled, std::uint8_t header,
                                  const std::uint8_t* record)
{
    // The caller has checked the plan is the one that filled the message last. Local messages
    // of the same definition share its plan: the message keeps its local number.
    Mesg& mesg = *filled.mesg;
    const RecordLayout& layout = recordPlan.layout;
    const bool compressed = (header & 0x80) != 0;
    if (mesg.changed_.set || mesg.localNum_ != localMesgIndex_ || (compressed && layout.hasTimestamp) ||
        mesg.fields_.size() != filled.fields || mesg.devFields_.size() != filled.devFields)
        return false;  // a compressed timestamp would leave the record's own timestamp out
    filled_ = &filled;
    mesg_ = &mesg;
    return refillInPlace(recordPlan, header, record);
}

inline bool Decode::refillInPlace(const RecordPlan& recordPlan, std::uint8_t header, const std::uint8_t* record)
{
    const RecordLayout& layout = recordPlan.layout;
    const bool compressed = (header & 0x80) != 0;
    const auto valueOf = [record](const RecordLayout::InPlaceSlot& slot) {
        std::uint64_t value;
        std::memcpy(&value, record + slot.offset, sizeof value);  // LoadSlack bytes follow every record
        if constexpr (std::endian::native != std::endian::little)
            value = bytes::loadLE(record + slot.offset, 8);
        return value & slot.mask;
    };
    const Filled& filled = *filled_;
    if (!filled.inlineOnly) {
        std::uint64_t key = compressed ? std::uint64_t{1} << 63 : 0;
        for (const RecordLayout::InPlaceSlot& slot : layout.refills)
            key |= std::uint64_t{valueOf(slot) != slot.invalid} << slot.bit;
        return key == filled.key && fillInPlace(recordPlan, header, record, key);
    }
    if (compressed != (filled.key >> 63 != 0))
        return false;

    // The fields are those the record before left, bound and sized as they are to be: only their
    // values are written (the bytes past a field's size are not values). A field present where
    // the record before had none, or the other way round, sends the record the general way,
    // which writes every field again.
    Field* const fields = mesg_->fields_.data();
    Field* field = fields + (compressed ? 1 : 0);
    const RecordLayout::InPlaceSlot* const refills = layout.refills.data();
    const std::size_t slotCount = layout.refills.size();
    std::uint64_t present = filled.present;
    for (std::size_t k = 0; k < slotCount; ++k, present >>= 1) {
        const std::uint64_t value = valueOf(refills[k]);
        const bool here = value != refills[k].invalid;
        if (here != ((present & 1) != 0))
            return false;
        if (here)
            bytes::storeLE((field++)->inline_, 8, value);
    }
    if (compressed) {
        advanceTimestamp(header);
        bytes::storeLE(fields->inline_, 8, timestamp_);
    }
    if (layout.hasTimestamp) {
        timestamp_ = static_cast<std::uint32_t>(valueOf(refills[layout.timestampSlot]));
        lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
    }
    shapeKey_ = filled.key;
    const std::size_t count = static_cast<std::size_t>(field - fields);
    fieldCount_ = count;
    if (filled.expansion || !layout.devFields.empty())
        finishInPlace(recordPlan, record, count);
    return true;
}

inline void Decode::keepField(std::uint8_t num)
{
    ++fieldCount_;
    fieldNums_[num >> 6] |= std::uint64_t{1} << (num & 63);
}

// The message no longer looks its fields up in the decoder's table of places.
inline void Decode::forgetPlaces(Mesg& mesg)
{
    mesg.changed_.set = true;
    mesg.changed_.places = nullptr;
}

}  // namespace fit
