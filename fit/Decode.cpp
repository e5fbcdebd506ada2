#include "fit/Decode.h"

#include "fit/Bytes.h"
#include "fit/DeveloperData.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <memory>

namespace fit {

namespace {

constexpr std::uint8_t TimestampFieldNum = 253;
constexpr char DecodeError[] = "FIT decode error: ";

std::uint8_t highestMajorVersion() { return versionMap.at(ProtocolVersion::Protocol20).GetMajorVersion(); }

// The element size when a field's elements come in the reverse byte order (multi-byte base
// types of a big-endian definition, when at least one whole element fits), else 0.
std::uint8_t reversedElementSize(std::uint8_t type, std::uint8_t size, bool bigEndian)
{
    const std::uint8_t elementSize = baseTypeSize(type);
    return elementSize > 1 && (type & BaseTypeEndianFlag) && bigEndian && elementSize <= size ? elementSize : 0;
}

// Copies `size` bytes to `out` with each element reversed.
const std::uint8_t* reverseElements(const std::uint8_t* in, std::uint8_t size, std::size_t elementSize,
                                    std::uint8_t* out)
{
    std::copy(in, in + size, out);
    for (std::size_t e = 0; e + elementSize <= size; e += elementSize)
        std::reverse(out + e, out + e + elementSize);
    return out;
}

// The bytes of the whole elements a field of `size` bytes holds. Other readers take a field whose
// size is not a multiple of its element size the same way: the whole elements are read and the
// bytes left over are passed by, so the rest of the record and of the file still decode.
std::uint8_t wholeElements(std::uint8_t size, std::uint8_t type)
{
    if ((type & BaseTypeNumMask) >= BaseTypeCount)
        return size;
    const std::uint8_t elementSize = baseTypeSize(type);
    return static_cast<std::uint8_t>(size - size % elementSize);
}

// value / 2^shift rounded half up (the divisors of exact scaling are powers of two).
std::uint64_t divideRounded(std::uint64_t value, std::uint8_t shift)
{
    return shift == 0 ? value : (value >> shift) + ((value >> (shift - 1)) & 1);
}

bool hasComponents(const Profile::FIELD& entry)
{
    if (entry.numComponents > 0)
        return true;
    for (std::uint16_t s = 0; s < entry.numSubFields; ++s)
        if (entry.subFields[s].numComponents > 0)
            return true;
    return false;
}

}  // namespace

Decode::Decode() : compressedTimestamp_(Field::ForEntry(&Profile::mesgs[Profile::MESG_RECORD], 0))
{
    for (std::size_t i = 0; i < LocalMesgCount; ++i)
        localMesgDefs_[i].SetLocalNum(static_cast<std::uint8_t>(i));
}

void Decode::fail(const std::string& text) const { throw RuntimeException(DecodeError + text); }

void Decode::InitRead(std::istream& in, bool startOfFile)
{
    bytesLeft_ = 3;
    headerIndex_ = 0;
    crc_ = 0;
    dataSize_ = 0;
    pendingHeaderError_.clear();
    if (!skipHeader_)
        state_ = ReadingHeader;
    lastTimeOffset_ = 0;
    in.clear();
    if (startOfFile) {
        in.seekg(0, std::ios::beg);
        in.clear();
    }
}

Decode::RecordPlan& Decode::makePlan(std::uint8_t localNum)
{
    RecordPlan& plan = plans_[localNum];
    const MesgDefinition& def = localMesgDefs_[localNum];
    const bool bigEndian = (archs_[localNum] & 1) != 0;
    layoutPlan_ = nullptr;  // the plan is made anew in the same place
    plan.profile = Profile::GetMesg(def.GetNum());
    plan.fields.clear();
    plan.devFields.clear();
    plan.components.clear();
    plan.mainComponents.clear();
    plan.expansions.clear();
    plan.expands = false;
    std::uint32_t offset = 0;
    for (const FieldDefinition& definition : def.GetFields()) {
        FieldPlan& field = plan.fields.emplace_back();
        const std::uint8_t type = definition.GetType();
        field.offset = offset;
        field.size = wholeElements(definition.GetSize(), type);
        offset += definition.GetSize();
        if ((type & BaseTypeNumMask) >= BaseTypeCount || field.size == 0)
            continue;
        field.prototype =
            Field::ForEntry(plan.profile, plan.profile ? Profile::FieldIndexIn(*plan.profile, definition.GetNum())
                                                       : FIELD_NUM_INVALID_INDEX);
        if (!field.prototype.IsValid())
            continue;
        // A defined type narrower than the profile's is kept as defined; a wider one is not read.
        const std::uint8_t definedSize = baseTypeSize(type);
        const std::uint8_t profileSize = baseTypeSize(field.prototype.GetType());
        field.action = FieldPlan::Store;
        if (field.prototype.GetType() != type && definedSize < profileSize)
            field.prototype.SetBaseType(type);
        else if (field.prototype.GetType() != type && definedSize > profileSize)
            field.action = FieldPlan::Widened;
        field.reverse = reversedElementSize(type, field.size, bigEndian);
        field.accumulated = field.prototype.GetIsAccumulated();
        field.timestamp = definition.GetNum() == TimestampFieldNum;
        if (field.action == FieldPlan::Store && hasComponents(*field.prototype.GetEntry()))
            plan.expands = true;
        const std::uint8_t ownType = field.prototype.ownType();
        field.num = field.prototype.GetNum();
        // Up to 8 bytes of whole elements: the field is left empty when every element is invalid.
        const std::size_t width = FieldBase::elementSize(ownType);
        field.small = field.action == FieldPlan::Store && field.reverse == 0 && !field.accumulated &&
                      (!field.timestamp || (ownType == FIT_BASE_TYPE_UINT32 && field.size == 4)) &&
                      (ownType & BaseTypeNumMask) != BaseString && field.size <= 8 && field.size % width == 0;
        for (std::size_t e = 0; field.small && e < field.size; e += width)
            field.invalid |= FieldBase::invalidBits(ownType) << (8 * e);
        field.mask = field.size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * field.size)) - 1;
    }
    plan.fieldBytes = offset;
    plan.keyed = plan.fields.size() <= 63;
    plan.inPlace = plan.keyed;
    plan.hasTimestamp = false;
    std::array<std::uint64_t, 4> nums{};
    for (const FieldPlan& field : plan.fields) {
        if (field.action == FieldPlan::Skip)
            continue;
        const std::uint64_t bit = std::uint64_t{1} << (field.num & 63);
        plan.inPlace = plan.inPlace && field.small && !(nums[field.num >> 6] & bit);
        nums[field.num >> 6] |= bit;
        plan.hasTimestamp = plan.hasTimestamp || field.num == TimestampFieldNum;
    }
    plan.repeatsDevFields = false;
    for (const DeveloperFieldDefinition& definition : def.GetDevFields()) {
        for (const DeveloperFieldDefinition& earlier : def.GetDevFields()) {
            if (&earlier == &definition)
                break;
            plan.repeatsDevFields = plan.repeatsDevFields || earlier == definition;
        }
        DevFieldPlan& field = plan.devFields.emplace_back();
        const std::uint8_t type = definition.GetType();
        field.offset = offset;
        field.size = wholeElements(definition.GetSize(), type);
        offset += definition.GetSize();
        field.skip = (type & BaseTypeNumMask) >= BaseTypeCount || field.size == 0;
        if (field.skip)
            continue;
        field.prototype = DeveloperField(definition);
        field.reverse = reversedElementSize(type, field.size, bigEndian);
    }
    for (const DevFieldPlan& field : plan.devFields)
        plan.inPlace = plan.inPlace && !plan.repeatsDevFields && field.reverse == 0;
    plan.size = offset;
    plan.ready = true;
    return plan;
}

void Decode::indexProfile(const Profile::MESG& profile)
{
    indexCache_.fill(FIELD_NUM_INVALID_INDEX);
    for (std::uint16_t i = 0; i < profile.numFields; ++i)
        if (indexCache_[profile.fields[i].num] == FIELD_NUM_INVALID_INDEX)
            indexCache_[profile.fields[i].num] = i;
    indexCacheProfile_ = &profile;
}

Decode::RETURN Decode::ReadByte(std::uint8_t data)
{
    std::uint32_t remaining = 0;
    if (bytesLeft_ != 0 && !skipHeader_) {
        crc_ = CRC::Get16(crc_, data);
        const std::uint32_t before = bytesLeft_--;
        if (before == 1) {
            if (crc_ == 0)
                return FileDone;
            fail("File CRC failed. Error at byte: " + std::to_string(currentByteOffset_));
        }
        if (before == 2) {
            if (state_ == AwaitingRecord)
                return NeedMore;
            fail(
                "Decoder not in correct state after last data byte in file. Check message definitions. "
                "Error at byte: " +
                std::to_string(currentByteOffset_));
        }
        remaining = bytesLeft_;
    } else if (skipHeader_) {
        remaining = bytesLeft_;
    }

    MesgDefinition& slot = localMesgDefs_[localMesgIndex_];
    switch (state_) {
        case ReadingHeader: {
            const std::uint8_t index = headerIndex_++;
            switch (index) {
                case 0:
                    headerSize_ = data;
                    bytesLeft_ = static_cast<std::uint32_t>(data) + 2;
                    break;
                case 1: {
                    const std::uint8_t major = data >> 4;
                    if (major > highestMajorVersion())
                        pendingHeaderError_ = std::string(DecodeError) + "Protocol version " + std::to_string(major) +
                                              "." + std::to_string(data & 0x0F) + " not supported.  Must be " +
                                              std::to_string(highestMajorVersion()) + ".15 or earlier.";
                    break;
                }
                case 4: dataSize_ = data; break;
                case 5: dataSize_ |= static_cast<std::uint32_t>(data) << 8; break;
                case 6: dataSize_ |= static_cast<std::uint32_t>(data) << 16; break;
                case 7:
                    dataSize_ |= static_cast<std::uint32_t>(data) << 24;
                    if (dataSize_ == 0 && !invalidDataSize_) {
                        invalidDataSize_ = true;
                        pendingHeaderError_ = std::string(DecodeError) +
                                              "File Size is 0. Error at byte : " + std::to_string(currentByteOffset_);
                    }
                    break;
                case 8:
                case 9:
                case 10:
                case 11: {
                    static constexpr char signature[] = ".FIT";
                    if (data != static_cast<std::uint8_t>(signature[index - 8]))
                        pendingHeaderError_ = std::string(DecodeError) +
                                              "File header signature mismatch.  File is not FIT. Error at byte : " +
                                              std::to_string(currentByteOffset_);
                    if (index == 11 && !pendingHeaderError_.empty())
                        throw RuntimeException(pendingHeaderError_);
                    break;
                }
                default: break;
            }
            if (headerIndex_ == headerSize_) {
                bytesLeft_ = dataSize_ + 2;
                state_ = AwaitingRecord;
                if (invalidDataSize_)
                    skipHeader_ = true;
            }
            return NeedMore;
        }
        case AwaitingRecord: return recordHeader(data, remaining);
        case DefReserved:
            slot.ClearFields();
            plans_[localMesgIndex_].ready = false;
            state_ = DefArchitecture;
            return NeedMore;
        case DefArchitecture:
            archs_[localMesgIndex_] = data;
            state_ = DefMesgNumFirst;
            return NeedMore;
        case DefMesgNumFirst:
            slot.SetNum(data);
            state_ = DefMesgNumSecond;
            return NeedMore;
        case DefMesgNumSecond: {
            std::uint16_t num = static_cast<std::uint16_t>(data * 256 + slot.GetNum());
            const std::uint8_t arch = archs_[localMesgIndex_];
            if (arch == 1)
                num = static_cast<std::uint16_t>((num >> 8) | (num << 8));
            else if (arch != 0)
                fail("Architecture " + std::to_string(arch) +
                     " not supported. Error at byte: " + std::to_string(currentByteOffset_));
            slot.SetNum(num);
            state_ = DefFieldCount;
            return NeedMore;
        }
        case DefFieldCount:
            numFieldDefs_ = data;
            fieldIndex_ = 0;
            if (data == 0) {
                if (hasDevData_) {
                    state_ = DefDevFieldCount;
                    return NeedMore;
                }
                return definitionDone();
            }
            state_ = DefFieldNumber;
            return NeedMore;
        case DefFieldNumber: {
            FieldDefinition field;
            field.SetNum(data);
            slot.AddField(field);
            state_ = DefFieldSize;
            return NeedMore;
        }
        case DefFieldSize:
            if (data == 0)
                fail("Invalid Field Size " + std::to_string(data) +
                     ". Error at byte: " + std::to_string(currentByteOffset_));
            slot.GetFields().back().SetSize(data);
            state_ = DefFieldType;
            return NeedMore;
        case DefFieldType: {
            FieldDefinition& field = slot.GetFields().back();
            field.SetType(data);
            ++fieldIndex_;
            if (fieldIndex_ < numFieldDefs_) {
                state_ = DefFieldNumber;
                return NeedMore;
            }
            if (hasDevData_) {
                state_ = DefDevFieldCount;
                return NeedMore;
            }
            return definitionDone();
        }
        case DefDevFieldCount:
            numFieldDefs_ = data;
            fieldIndex_ = 0;
            if (data == 0)
                return definitionDone();
            state_ = DefDevFieldNumber;
            return NeedMore;
        case DefDevFieldNumber:
            fieldData_[DevFieldNumOffset] = data;
            state_ = DefDevFieldSize;
            return NeedMore;
        case DefDevFieldSize:
            if (data == 0)
                fail("Invalid Developer Field Size " + std::to_string(data) +
                     ". Error at byte: " + std::to_string(currentByteOffset_));
            fieldData_[DevFieldSizeOffset] = data;
            state_ = DefDevFieldIndex;
            return NeedMore;
        case DefDevFieldIndex: {
            fieldData_[DevFieldIndexOffset] = data;
            const std::uint8_t num = fieldData_[DevFieldNumOffset];
            const std::uint8_t size = fieldData_[DevFieldSizeOffset];
            const auto descriptions = descriptions_.find(data);
            const auto developer = developers_.find(data);
            const Mesg* description = nullptr;
            if (descriptions != descriptions_.end()) {
                const auto found = descriptions->second.find(num);
                if (found != descriptions->second.end())
                    description = &found->second;
            }
            DeveloperFieldDefinition devField = description && developer != developers_.end()
                                                    ? DeveloperFieldDefinition(*description, developer->second, size)
                                                    : DeveloperFieldDefinition(num, size, data);
            slot.AddDevField(devField);
            ++fieldIndex_;
            if (fieldIndex_ < numFieldDefs_) {
                state_ = DefDevFieldNumber;
                return NeedMore;
            }
            return definitionDone();
        }
        case FieldBytes:
        case DevFieldBytes: return recordByte(data);
        case Finished: return NeedMore;
    }
    return NeedMore;
}

Decode::RETURN Decode::definitionDone()
{
    state_ = AwaitingRecord;
    plans_[localMesgIndex_].ready = false;
    plan(localMesgIndex_);
    return DefinitionDone;
}

Decode::RETURN Decode::recordHeader(std::uint8_t data, std::uint32_t remaining)
{
    fieldIndex_ = 0;
    if (remaining < 2) {
        state_ = Finished;
        return NeedMore;
    }
    if (data & 0x80) {
        localMesgIndex_ = (data >> 5) & 0x03;
        return startDataRecord(data);
    }
    localMesgIndex_ = data & 0x0F;
    if (data & 0x40) {
        hasDevData_ = (data & 0x20) != 0;
        state_ = DefReserved;
        return NeedMore;
    }
    return startDataRecord(data);
}

const Decode::RecordPlan& Decode::startMessage(std::uint8_t header, std::uint8_t localNum)
{
    if (header & 0x80)
        advanceTimestamp(header);
    if (localMesgDefs_[localNum].GetNum() == MESG_NUM_INVALID)
        fail("Missing FIT message definition for local message number " + std::to_string(localNum) +
             ". Error at byte: " + std::to_string(currentByteOffset_));
    const RecordPlan& recordPlan = plan(localNum);
    beginMessage(header, localNum, recordPlan);
    return recordPlan;
}

inline void Decode::advanceTimestamp(std::uint8_t header)
{
    // Compressed-timestamp header: the timestamp advances by the offset change (mod 32).
    const std::uint8_t offset = header & 0x1F;
    timestamp_ += static_cast<std::uint32_t>((offset - lastTimeOffset_) & 0x1F);
    lastTimeOffset_ = offset;
}

inline void Decode::beginMessage(std::uint8_t header, std::uint8_t localNum, const RecordPlan& recordPlan)
{
    currentMesg_.changed();  // the fields are rebuilt: no places until they are done
    currentMesg_.profile_ = recordPlan.profile;
    currentMesg_.localNum_ = localNum & 0x0F;
    fieldCount_ = 0;
    fieldNums_ = {};
    shapeKey_ = 0;
    if (header & 0x80) {
        fieldAt(fieldCount_, compressedTimestamp_).SetUINT32Value(timestamp_);
        keepField(TimestampFieldNum);
        shapeKey_ = std::uint64_t{1} << 63;
    }
}

Decode::RETURN Decode::startDataRecord(std::uint8_t header)
{
    const RecordPlan& recordPlan = startMessage(header, localMesgIndex_);
    if (recordPlan.size == 0) {
        decodeRecord(recordPlan, nullptr);
        state_ = AwaitingRecord;
        return MesgDone;
    }
    if (recordBytes_.size() < recordPlan.size + LoadSlack)
        recordBytes_.resize(recordPlan.size + LoadSlack);
    recordBytesHeld_ = 0;
    state_ = recordPlan.fieldBytes > 0 ? FieldBytes : DevFieldBytes;
    return NeedMore;
}

Decode::RETURN Decode::recordByte(std::uint8_t data)
{
    const RecordPlan& recordPlan = plans_[localMesgIndex_];
    recordBytes_[recordBytesHeld_++] = data;
    if (recordBytesHeld_ == recordPlan.fieldBytes)
        state_ = DevFieldBytes;
    if (recordBytesHeld_ < recordPlan.size)
        return NeedMore;
    decodeRecord(recordPlan, recordBytes_.data());
    state_ = AwaitingRecord;
    return MesgDone;
}

Field& Decode::newFieldAt(const Profile::MESG* mesg, std::uint16_t index, std::uint8_t typeOverride, bool expanded)
{
    Field& field = currentMesg_.fields_.emplace_back();
    field.bind(mesg, index, typeOverride, expanded);
    return field;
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

inline DeveloperField& Decode::devFieldAt(std::size_t position, const DeveloperField& prototype)
{
    std::vector<DeveloperField>& fields = currentMesg_.devFields_;
    if (fields.data() + position == std::to_address(fields.end()))
        return fields.emplace_back(prototype);
    DeveloperField& field = fields[position];
    const DeveloperFieldDefinition& mine = field.GetDefinition();
    const DeveloperFieldDefinition& wanted = prototype.GetDefinition();
    // The same definition, down to the describing messages it shares: only the values change.
    if (!field.IsValid() || mine.GetNum() != wanted.GetNum() || mine.GetSize() != wanted.GetSize() ||
        mine.GetDeveloperDataIndex() != wanted.GetDeveloperDataIndex() || mine.GetType() != wanted.GetType() ||
        mine.GetDescription() != wanted.GetDescription() || mine.GetDeveloper() != wanted.GetDeveloper())
        field = prototype;
    return field;
}

void Decode::decodeRecord(const RecordPlan& recordPlan, const std::uint8_t* record)
{
    std::vector<Field>& fields = currentMesg_.fields_;
    layoutPlan_ = nullptr;
    replayed_ = nullptr;
    // The count and key live in locals while small fields are read (stores into the field bytes
    // could alias members), and go back to the members around the general path. The numbers
    // stay in place: copying them whole would wait for their single-word stores to land.
    std::size_t count = fieldCount_;
    std::uint64_t key = shapeKey_;
    const FieldPlan* const plans = recordPlan.fields.data();
    const std::size_t planCount = recordPlan.fields.size();
    Field* base = fields.data();
    Field* held = std::to_address(fields.end());
    for (std::size_t i = 0; i < planCount; ++i) {
        const FieldPlan& plan = plans[i];
        if (plan.action == FieldPlan::Skip)
            continue;
        const std::uint64_t keyBit = std::uint64_t{1} << (i & 63);  // used while i < 63 only (keyed)
        if (plan.small) {
            Field* field = base + count;
            if (field == held) {
                field = &newFieldAt(plan.prototype.mesg_, plan.prototype.index_, plan.prototype.typeOverride_, false);
                base = fields.data();
                held = std::to_address(fields.end());
            } else if (!field->boundTo(plan.prototype.mesg_, plan.prototype.index_, plan.prototype.typeOverride_,
                                       false)) {
                field->bind(plan.prototype.mesg_, plan.prototype.index_, plan.prototype.typeOverride_, false);
            }
            if (!field->onHeap_) {
                std::uint64_t value;
                std::memcpy(&value, record + plan.offset, sizeof value);  // LoadSlack bytes follow every record
                if constexpr (std::endian::native != std::endian::little)
                    value = bytes::loadLE(record + plan.offset, plan.size);
                value &= plan.mask;
                field->size_ = 0;
                field->stringCount_ = 0;
                if (plan.timestamp) {
                    timestamp_ = static_cast<std::uint32_t>(value);
                    lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
                }
                const std::uint8_t num = plan.num;
                const std::uint64_t numBit = std::uint64_t{1} << (num & 63);
                std::uint64_t& numWord = fieldNums_[num >> 6];
                if (value != plan.invalid && !(numWord & numBit)) {
                    bytes::storeLE(field->inline_, 8, value);  // the bytes past the size are not values
                    field->size_ = plan.size;
                    ++count;
                    numWord |= numBit;
                    key |= keyBit;
                }
                continue;
            }
        }
        fieldCount_ = count;
        const std::uint8_t* bytes = record + plan.offset;
        if (plan.reverse)
            bytes = reverseElements(bytes, plan.size, plan.reverse, fieldData_.data());
        const std::size_t before = fieldCount_;
        Field& field = fieldAt(before, plan.prototype);
        if (plan.action == FieldPlan::Store)
            field.Read(bytes, plan.size);
        if (plan.timestamp) {
            timestamp_ = field.GetUINT32Value(0);
            lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
        }
        if (plan.accumulated)
            resyncAccumulator(field, static_cast<int>(before));
        // A field is kept when it holds values and its number is new to the message.
        const std::uint8_t num = field.GetNum();
        if (field.GetNumValues() > 0 && !(fieldNums_[num >> 6] & (std::uint64_t{1} << (num & 63)))) {
            keepField(num);
            key |= keyBit;
        }
        count = fieldCount_;
        base = fields.data();
        held = std::to_address(fields.end());
    }
    fieldCount_ = count;
    shapeKey_ = key;
    if (!recordPlan.fields.empty() && recordPlan.expands)
        expandMessage();
    if (fields.data() + fieldCount_ != std::to_address(fields.end()))
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(fieldCount_), fields.end());

    std::vector<DeveloperField>& devFields = currentMesg_.devFields_;
    if (recordPlan.repeatsDevFields)
        devFields.clear();  // a later copy of a developer field replaces the earlier one
    std::size_t devCount = 0;
    for (const DevFieldPlan& plan : recordPlan.devFields) {
        if (plan.skip)
            continue;
        const std::uint8_t* bytes = record + plan.offset;
        if (plan.reverse)
            bytes = reverseElements(bytes, plan.size, plan.reverse, fieldData_.data());
        if (recordPlan.repeatsDevFields) {
            DeveloperField field(plan.prototype);
            field.Read(bytes, plan.size);
            currentMesg_.AddDeveloperField(std::move(field));
        } else {
            devFieldAt(devCount++, plan.prototype).Read(bytes, plan.size);
        }
    }
    if (!recordPlan.repeatsDevFields && devFields.data() + devCount != std::to_address(devFields.end()))
        devFields.erase(devFields.begin() + static_cast<std::ptrdiff_t>(devCount), devFields.end());
    // The next record of this plan and key can be filled in place when no expansion or a replay
    // of direct steps only made this one.
    const bool expanded = !recordPlan.fields.empty() && recordPlan.expands;
    if (recordPlan.inPlace && (!expanded || (replayed_ && replayed_->allDirect))) {
        layoutPlan_ = &recordPlan;
        layoutKey_ = shapeKey_;
        layoutExpansion_ = expanded ? replayed_ : nullptr;
        layoutFields_ = fields.size();
        layoutDevFields_ = devFields.size();
    }
    places_.fill(0);
    const bool placed = fields.size() < 255;
    for (std::size_t f = 0; placed && f < fields.size(); ++f) {
        std::uint8_t& place = places_[fields[f].GetNum()];
        if (place == 0)
            place = static_cast<std::uint8_t>(f + 1);
    }
    currentMesg_.changed_.places = placed ? places_.data() : nullptr;
    currentMesg_.changed_.set = false;
}

bool Decode::decodeInPlace(const RecordPlan& recordPlan, std::uint8_t header, const std::uint8_t* record)
{
    if (&recordPlan != layoutPlan_ || currentMesg_.changed_.set || currentMesg_.fields_.size() != layoutFields_ ||
        currentMesg_.devFields_.size() != layoutDevFields_)
        return false;
    const bool compressed = (header & 0x80) != 0;
    if (compressed && recordPlan.hasTimestamp)
        return false;  // the record's own timestamp would be left out
    const FieldPlan* const plans = recordPlan.fields.data();
    const std::size_t planCount = recordPlan.fields.size();
    std::uint64_t key = compressed ? std::uint64_t{1} << 63 : 0;
    std::array<std::uint64_t, 63> values;  // the plan has at most 63 fields (keyed)
    for (std::size_t i = 0; i < planCount; ++i) {
        const FieldPlan& plan = plans[i];
        std::uint64_t value;
        std::memcpy(&value, record + plan.offset, sizeof value);
        if constexpr (std::endian::native != std::endian::little)
            value = bytes::loadLE(record + plan.offset, plan.size);
        value &= plan.mask;
        values[i] = value;
        if (plan.action != FieldPlan::Skip && value != plan.invalid)
            key |= std::uint64_t{1} << i;
    }
    if (key != layoutKey_)
        return false;

    Field* const fields = currentMesg_.fields_.data();
    std::size_t count = 0;
    if (compressed) {
        advanceTimestamp(header);
        fields[count++].SetUINT32Value(timestamp_);
    }
    for (std::size_t i = 0; i < planCount; ++i) {
        if (!(key & (std::uint64_t{1} << i)))
            continue;
        const FieldPlan& plan = plans[i];
        Field& field = fields[count++];
        const std::uint64_t value = values[i];
        if (plan.timestamp) {
            timestamp_ = static_cast<std::uint32_t>(value);
            lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
        }
        if (!field.onHeap_) {
            bytes::storeLE(field.inline_, 8, value);  // the bytes past the size are not values
            field.size_ = plan.size;
            field.stringCount_ = 0;
        } else {
            field.clearValues();
            field.Read(record + plan.offset, plan.size);
        }
    }
    if (layoutExpansion_) {
        for (const ExpansionStep& step : layoutExpansion_->steps) {
            const Field& source = fields[step.source];
            const std::uint8_t bits = step.component->bits;
            std::uint32_t value;
            if (step.inlineRead && !source.onHeap_)
                value = static_cast<std::uint32_t>(bytes::loadLE(source.inline_ + step.byte, 8) >> step.shift) &
                        step.bitsMask;
            else
                value = source.GetBitsValue(step.offset, bits);
            if (step.accumulated >= 0)
                value = accumulator_.AccumulateAt(static_cast<std::size_t>(step.accumulated), value, bits);
            const std::uint64_t stored = divideRounded(std::uint64_t{value} * step.plan.multiplier, step.plan.shift);
            Field& target = fields[count++];
            if (!target.onHeap_) {
                bytes::storeLE(target.inline_, 8, stored & step.widthMask);
                target.size_ = step.width;
                target.stringCount_ = 0;
            } else {
                target.clearValues();
                target.storeNumber(stored, 0.0f, 0.0, 0);
            }
        }
    }
    fieldCount_ = count;
    shapeKey_ = key;
    DeveloperField* devFields = currentMesg_.devFields_.data();
    for (const DevFieldPlan& plan : recordPlan.devFields)
        if (!plan.skip)
            (devFields++)->Read(record + plan.offset, plan.size);
    return true;
}

void Decode::resyncAccumulator(const Field& field, int fieldsBefore)
{
    const std::uint8_t num = field.GetNum();
    const std::uint8_t count = field.GetNumValues();
    for (std::uint8_t i = 0; i < count; ++i) {
        double raw = field.GetRawValue(i);
        if (isFloat64Invalid(raw))
            continue;  // an invalid element leaves the running total alone
        for (int f = 0; f < fieldsBefore; ++f) {
            const Field* other = &currentMesg_.fields_[static_cast<std::size_t>(f)];
            const std::uint16_t components = other->GetNumComponents();
            for (std::uint16_t c = 0; c < components; ++c) {
                const Profile::FIELD_COMPONENT* component = other->GetComponent(c);
                if (component->num == num && component->accumulate)
                    raw = (raw / field.GetScale() - field.GetOffset() + component->offset) * component->scale;
            }
        }
        accumulator_.Set(currentMesg_.GetNum(), num, static_cast<std::uint32_t>(numeric::wrapToBits(raw)));
    }
}

void Decode::expandMessage()
{
    if (suppressComponentExpansion_)
        return;
    std::vector<Field>& fields = currentMesg_.fields_;
    RecordPlan& recordPlan = plans_[localMesgIndex_];
    Expansion* known = nullptr;
    for (Expansion& expansion : recordPlan.expansions) {
        if (recordPlan.keyed) {
            if (expansion.key != shapeKey_)
                continue;
            known = &expansion;
            break;
        }
        if (expansion.shape.size() != fieldCount_)
            continue;
        bool same = true;
        for (std::size_t j = 0; j < fieldCount_ && same; ++j)
            same = expansion.shape[j].first == fields[j].GetMesgEntry() &&
                   expansion.shape[j].second == fields[j].GetIndex();
        if (same) {
            known = &expansion;
            break;
        }
    }
    if (known && known->usable && replayExpansion(*known)) {
        replayed_ = known;
        return;
    }
    constexpr std::size_t MaxShapes = 4;
    if (!known && recordPlan.expansions.size() < MaxShapes && fieldCount_ <= 255) {
        Expansion& expansion = recordPlan.expansions.emplace_back();
        expansion.key = shapeKey_;
        for (std::size_t j = 0; j < fieldCount_; ++j)
            expansion.shape.emplace_back(fields[j].GetMesgEntry(), fields[j].GetIndex());
        recording_ = &expansion;
    }
    struct StopRecording {
        Decode& decode;
        std::size_t before;
        ~StopRecording()
        {
            if (Expansion* recorded = decode.recording_) {
                recorded->fieldCount = decode.fieldCount_;
                recorded->allDirect = true;
                for (const ExpansionStep& step : recorded->steps)
                    recorded->allDirect = recorded->allDirect && step.direct;
                for (const ExpansionStep& step : recorded->steps)
                    if (step.source < before)
                        recorded->sourceEnds.emplace_back(
                            step.source, static_cast<std::uint16_t>(step.offset + step.component->bits));
            }
            decode.recording_ = nullptr;
        }
    } stop{*this, fieldCount_};
    // Fields appended by expansion are visited too, so their own components expand in turn.
    for (std::size_t j = 0; j < fieldCount_; ++j) {
        const Profile::FIELD* entry = fields[j].GetEntry();
        if (!entry || (entry->numComponents == 0 && entry->numSubFields == 0))
            continue;
        if (recording_ && (entry->numSubFields > 0 || j > 255))
            recording_->usable = false;
        const std::uint16_t sub =
            entry->numSubFields > 0 ? currentMesg_.activeSubField(entry, fieldCount_) : SUBFIELD_INDEX_MAIN_FIELD;
        const Profile::FIELD_COMPONENT* components = entry->components;
        std::uint16_t count = entry->numComponents;
        if (sub != SUBFIELD_INDEX_MAIN_FIELD) {
            components = entry->subFields[sub].components;
            count = entry->subFields[sub].numComponents;
        }
        if (count == 0)
            continue;
        // Each component adds at most one field: with room for them the fields stay in place,
        // and the containing field is read where it is unless a component writes into it.
        const std::uint8_t num = fields[j].GetNum();
        bool intoItself = false;
        for (std::uint16_t c = 0; c < count; ++c)
            intoItself = intoItself || components[c].num == num;
        fields.reserve(fieldCount_ + count);
        if (intoItself) {
            if (recording_)
                recording_->usable = false;
            const Field containing = fields[j];
            expandComponents(containing, components, count);
        } else {
            expandComponents(fields[j], components, count);
        }
    }
}

void Decode::ExpandComponents(const Field& containingField, const Profile::FIELD_COMPONENT* components,
                              std::uint16_t numComponents)
{
    currentMesg_.changed();
    fieldCount_ = 0;
    fieldNums_ = {};
    for (const Field& field : currentMesg_.fields_)
        keepField(field.GetNum());
    expandComponents(containingField, components, numComponents);
}

namespace {

// A whole number in [1, 2^20] as an integer, else 0.
std::uint64_t smallWhole(double value)
{
    return value >= 1 && value <= 1048576.0 && value == static_cast<double>(static_cast<std::uint64_t>(value))
               ? static_cast<std::uint64_t>(value)
               : 0;
}

// Whether the stored value (value / scale - offset + targetOffset) * targetScale of a component
// value below 2^32 is, once rounded, exactly value * multiplier / divisor rounded half away from
// zero: both offsets are the same small whole number and either the scales divide evenly (the
// floating-point result is that whole number within far less than a half) or the component's
// scale is a power of two (every floating-point step is exact).
bool exactScaling(const Profile::FIELD_COMPONENT& component, double targetScale, double targetOffset,
                  std::uint64_t& multiplier, std::uint64_t& divisor)
{
    const std::uint64_t scale = smallWhole(component.scale);
    const std::uint64_t target = smallWhole(targetScale);
    if (component.offset != targetOffset || !(component.offset > -1048576.0 && component.offset < 1048576.0) ||
        component.offset != static_cast<double>(static_cast<std::int64_t>(component.offset)) || scale == 0 ||
        target == 0 || component.bits > 32)
        return false;
    if (target % scale == 0) {
        multiplier = target / scale;
        divisor = 1;
        return true;
    }
    if (std::has_single_bit(scale)) {
        multiplier = target;
        divisor = scale;
        return true;
    }
    return false;
}

bool integerBaseType(std::uint8_t type)
{
    const std::uint8_t num = type & BaseTypeNumMask;
    return num < BaseTypeCount && num != BaseString && num != BaseFloat32 && num != BaseFloat64;
}

}  // namespace

const Decode::ComponentPlan* Decode::componentsPlan(const Profile::MESG& profile, const Field& containingField,
                                                    const Profile::FIELD_COMPONENT* components,
                                                    std::uint16_t numComponents)
{
    RecordPlan& recordPlan = plans_[localMesgIndex_];
    std::vector<ComponentsPlan>& known = recordPlan.components;
    // The main list of a field of the message's own entry is found by the field's place.
    const std::uint16_t fieldIndex = containingField.GetIndex();
    const bool main = containingField.GetMesgEntry() == &profile && fieldIndex < profile.numFields &&
                      profile.fields[fieldIndex].components == components;
    if (main) {
        if (recordPlan.mainComponents.size() != profile.numFields)
            recordPlan.mainComponents.assign(profile.numFields, 0);
        const std::uint16_t place = recordPlan.mainComponents[fieldIndex];
        if (place != 0 && known[place - 1u].profile == &profile && known[place - 1u].components == components)
            return known[place - 1u].steps.data();
    } else {
        for (const ComponentsPlan& entry : known)
            if (entry.components == components && entry.profile == &profile)
                return entry.steps.data();
    }
    if (main)
        recordPlan.mainComponents[fieldIndex] = static_cast<std::uint16_t>(known.size() + 1);
    ComponentsPlan& entry = known.emplace_back();
    entry.components = components;
    entry.profile = &profile;
    entry.steps.resize(numComponents);
    for (std::uint16_t i = 0; i < numComponents; ++i) {
        const Profile::FIELD_COMPONENT& component = components[i];
        ComponentPlan& step = entry.steps[i];
        if (component.num == FIELD_NUM_INVALID)
            continue;
        step.targetIndex = profileFieldIndex(profile, component.num);
        if (step.targetIndex >= profile.numFields)
            continue;
        const Profile::FIELD& target = profile.fields[step.targetIndex];
        // Signedness follows the first subfield when there are subfields.
        const std::uint8_t signType = target.numSubFields > 0 ? target.subFields[0].baseType : target.baseType;
        step.isSigned =
            signType == FIT_BASE_TYPE_SINT8 || signType == FIT_BASE_TYPE_SINT16 || signType == FIT_BASE_TYPE_SINT32;
        if (target.numSubFields > 0 || !integerBaseType(target.baseType))
            continue;
        const double targetScale = target.numComponents == 1 ? target.components[0].scale : target.scale;
        const double targetOffset = target.numComponents == 1 ? target.components[0].offset : target.offset;
        if (!exactScaling(component, targetScale, targetOffset, step.multiplier, step.divisor))
            step.divisor = 0;
        step.shift = static_cast<std::uint8_t>(std::countr_zero(step.divisor | (std::uint64_t{1} << 63)));
    }
    return entry.steps.data();
}

void Decode::expandComponents(const Field& containingField, const Profile::FIELD_COMPONENT* components,
                              std::uint16_t numComponents)
{
    std::vector<Field>& fields = currentMesg_.fields_;
    const Profile::MESG* profile = currentMesg_.GetProfile();
    if (!profile) {
        // Nothing is expanded without a profile entry; leading unused bits are passed by alike.
        return;
    }
    const ComponentPlan* steps = componentsPlan(*profile, containingField, components, numComponents);
    std::uint16_t offset = 0;
    for (std::uint16_t i = 0; i < numComponents; ++i) {
        const Profile::FIELD_COMPONENT& component = components[i];
        const ComponentPlan& step = steps[i];
        if (step.targetIndex >= profile->numFields) {
            offset = static_cast<std::uint16_t>(offset + component.bits);
            continue;
        }
        std::int64_t whole;
        if (step.isSigned) {
            const std::int32_t bits = containingField.GetBitsSignedValue(offset, component.bits);
            if (bits == 0x7FFFFFFF) {
                if (recording_)
                    recording_->usable = false;
                return;
            }
            whole = bits;
        } else {
            std::uint32_t bits = containingField.GetBitsValue(offset, component.bits);
            if (bits == 0xFFFFFFFF) {
                if (recording_)
                    recording_->usable = false;
                return;
            }
            if (component.accumulate)
                bits = accumulator_.Accumulate(currentMesg_.GetNum(), component.num, bits, component.bits);
            whole = bits;
        }
        Field* existing = nullptr;
        if (fieldNums_[component.num >> 6] & (std::uint64_t{1} << (component.num & 63)))
            for (std::size_t f = 0; f < fieldCount_ && !existing; ++f)
                if (fields[f].GetNum() == component.num)
                    existing = &fields[f];
        const std::size_t targetPlace = existing ? static_cast<std::size_t>(existing - fields.data()) : fieldCount_;
        Field& target = existing ? *existing : fieldAt(fieldCount_, profile, step.targetIndex, 0xFF, true);
        if (recording_) {
            // A replay reads the same bits at the same places; the message's values do not
            // change which steps are taken as long as no value can read as invalid.
            const Profile::FIELD& entry = profile->fields[step.targetIndex];
            const std::less<const Field*> before;
            const bool inMessage =
                !before(&containingField, fields.data()) && before(&containingField, fields.data() + fieldCount_);
            const std::size_t source = inMessage ? static_cast<std::size_t>(&containingField - fields.data()) : 0;
            if (!inMessage || source > 255 || targetPlace > 255 || component.bits >= 31 || entry.numSubFields > 0 ||
                !integerBaseType(target.ownType()))
                recording_->usable = false;
            else {
                ExpansionStep& recorded = recording_->steps.emplace_back(
                    ExpansionStep{&component, step, offset, static_cast<std::uint8_t>(source),
                                  static_cast<std::uint8_t>(targetPlace), existing != nullptr});
                recorded.direct = !existing && !step.isSigned && step.divisor != 0;
                recorded.width = baseTypeSize(target.ownType());
                recorded.widthMask =
                    recorded.width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * recorded.width)) - 1;
                recorded.bitsMask = static_cast<std::uint32_t>((std::uint64_t{1} << component.bits) - 1);
                recorded.byte = static_cast<std::uint8_t>(offset / 8u);
                recorded.shift = static_cast<std::uint8_t>(offset % 8u);
                recorded.inlineRead = std::size_t{recorded.byte} + 8 <= FieldBase::InlineBytes;
                if (recorded.direct && component.accumulate)
                    recorded.accumulated =
                        static_cast<std::int32_t>(accumulator_.Place(currentMesg_.GetNum(), component.num));
            }
        }
        storeComponent(target, existing ? existing->GetNumValues() : 0, component, step, whole);
        if (!existing)
            keepField(component.num);
        offset = static_cast<std::uint16_t>(offset + component.bits);
    }
}

void Decode::storeComponent(Field& target, std::uint8_t index, const Profile::FIELD_COMPONENT& component,
                            const ComponentPlan& step, std::int64_t whole)
{
    if (step.divisor != 0 && integerBaseType(target.ownType())) {
        // The rounded value is a whole number: it is stored as one without the floating-point steps.
        const bool negative = whole < 0;
        const std::uint64_t scaled =
            (negative ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole)) * step.multiplier;
        const std::uint64_t quotient = divideRounded(scaled, step.shift);
        target.storeNumber(negative ? 0 - quotient : quotient, 0.0f, 0.0, index);
        return;
    }
    const Profile::FIELD& entry = currentMesg_.GetProfile()->fields[step.targetIndex];
    const Profile::SUBFIELD* targetSub =
        entry.numSubFields > 0 ? currentMesg_.activeSubFieldEntry(&entry, fieldCount_) : nullptr;
    const double value = static_cast<double>(whole);
    double stored;
    if (entry.numComponents == 1) {
        const Profile::FIELD_COMPONENT& own = entry.components[0];
        stored = (value / component.scale - component.offset + own.offset) * own.scale;
    } else {
        const double targetOffset = targetSub ? targetSub->offset : entry.offset;
        const double targetScale = targetSub ? targetSub->scale : entry.scale;
        stored = (value / component.scale - component.offset + targetOffset) * targetScale;
    }
    target.AddRawValue(stored, index);
}

bool Decode::replayExpansion(const Expansion& expansion)
{
    std::vector<Field>& fields = currentMesg_.fields_;
    // Every component read from a field of the record must lie inside it; fields added by the
    // expansion have the sizes of their types.
    for (const auto& [source, end] : expansion.sourceEnds)
        if (end > std::size_t{fields[source].GetSize()} * 8)
            return false;
    fields.reserve(expansion.fieldCount);
    const Profile::MESG* profile = currentMesg_.GetProfile();
    Field* const base = fields.data();  // no step adds past the reserved fields
    for (const ExpansionStep& step : expansion.steps) {
        const Profile::FIELD_COMPONENT& component = *step.component;
        const Field& source = base[step.source];
        if (step.direct) {
            // The bits lie inside the source (checked above), below 31 of them.
            std::uint32_t bits;
            if (step.inlineRead && !source.onHeap_)
                bits = static_cast<std::uint32_t>(bytes::loadLE(source.inline_ + step.byte, 8) >> step.shift) &
                       step.bitsMask;
            else
                bits = source.GetBitsValue(step.offset, component.bits);
            if (step.accumulated >= 0)
                bits = accumulator_.AccumulateAt(static_cast<std::size_t>(step.accumulated), bits, component.bits);
            const std::uint64_t stored = divideRounded(std::uint64_t{bits} * step.plan.multiplier, step.plan.shift);
            Field* target = base + fieldCount_;
            if (target == std::to_address(fields.end()))
                target = &newFieldAt(profile, step.plan.targetIndex, 0xFF, true);
            else if (!target->boundTo(profile, step.plan.targetIndex, 0xFF, true))
                target->bind(profile, step.plan.targetIndex, 0xFF, true);
            target->stringCount_ = 0;
            if (!target->onHeap_) {
                // The element keeps the low `width` bytes; the bytes past the size are not values.
                bytes::storeLE(target->inline_, 8, stored & step.widthMask);
                target->size_ = step.width;
            } else {
                target->size_ = 0;
                target->storeNumber(stored, 0.0f, 0.0, 0);
            }
            keepField(component.num);
            continue;
        }
        std::int64_t whole;
        if (step.plan.isSigned) {
            whole = source.GetBitsSignedValue(step.offset, component.bits);
        } else {
            std::uint32_t bits = source.GetBitsValue(step.offset, component.bits);
            if (component.accumulate)
                bits = accumulator_.Accumulate(currentMesg_.GetNum(), component.num, bits, component.bits);
            whole = bits;
        }
        if (step.append) {
            Field& target = fields[step.target];
            storeComponent(target, target.GetNumValues(), component, step.plan, whole);
        } else {
            storeComponent(fieldAt(fieldCount_, profile, step.plan.targetIndex, 0xFF, true), 0, component, step.plan,
                           whole);
            keepField(component.num);
        }
    }
    return true;
}

void Decode::UpdateEndianness(std::uint8_t type, std::uint8_t size)
{
    const std::uint8_t elementSize = baseTypeSize(type);
    if (elementSize == 0 || !(type & BaseTypeEndianFlag) || !(archs_[localMesgIndex_] & 1) || elementSize > size)
        return;
    const std::size_t count = size / elementSize;
    for (std::size_t e = 0; e < count; ++e) {
        auto begin = fieldData_.begin() + static_cast<std::ptrdiff_t>(e * elementSize);
        std::reverse(begin, begin + elementSize);
    }
}

bool Decode::Read(std::istream& in, MesgListener& mesgListener) { return Read(&in, &mesgListener, nullptr, nullptr); }

bool Decode::Read(std::istream& in, MesgListener& mesgListener, MesgDefinitionListener& mesgDefinitionListener)
{
    return Read(&in, &mesgListener, &mesgDefinitionListener, nullptr);
}

bool Decode::Read(std::istream* in, MesgListener* mesgListener, MesgDefinitionListener* mesgDefinitionListener,
                  DeveloperFieldDescriptionListener* descriptionListener)
{
    mesgListener_ = mesgListener;
    mesgDefinitionListener_ = mesgDefinitionListener;
    descriptionListener_ = descriptionListener;
    return Read(in);
}

bool Decode::Read(std::istream* in)
{
    stream_ = in;
    currentByteOffset_ = 0;
    layoutPlan_ = nullptr;
    developers_.clear();
    descriptions_.clear();
    currentByteIndex_ = 0;
    bytesRead_ = 0;
    buffer_.resize(ReadBufferSize + LoadSlack);

    // The length decides how many files to read; a stream that cannot tell it is read to its end.
    in->clear();
    in->seekg(0, std::ios::end);
    const std::streamoff end = in->fail() ? -1 : static_cast<std::streamoff>(in->tellg());
    in->clear();
    in->seekg(0, std::ios::beg);
    in->clear();
    const bool lengthKnown = end >= 0;
    const std::uint32_t length =
        lengthKnown
            ? static_cast<std::uint32_t>(std::min<std::streamoff>(end, std::numeric_limits<std::uint32_t>::max()))
            : std::numeric_limits<std::uint32_t>::max();

    bool result = true;
    while (currentByteOffset_ < length) {
        if (!lengthKnown && currentByteIndex_ >= bytesRead_ && in->peek() == std::char_traits<char>::eof())
            break;
        InitRead(*in, false);
        result = Resume();
        if (!result)
            break;
    }
    return result;
}

void Decode::developerBookkeeping(bool& descriptionStored, std::uint8_t& descriptionIndex)
{
    descriptionStored = false;
    const std::uint16_t num = currentMesg_.GetNum();
    if (num == devdata::DeveloperDataIdMesgNum) {
        const std::uint8_t index = currentMesg_.GetFieldUINT8Value(devdata::DevDeveloperDataIndex);
        developers_.insert_or_assign(index, currentMesg_);
        descriptions_[index] = {};
    } else if (num == devdata::FieldDescriptionMesgNum) {
        const std::uint8_t index = currentMesg_.GetFieldUINT8Value(devdata::DescDeveloperDataIndex);
        const std::uint8_t fieldNum = currentMesg_.GetFieldUINT8Value(devdata::DescFieldDefinitionNumber);
        const auto found = descriptions_.find(index);
        if (found != descriptions_.end()) {
            found->second.insert_or_assign(fieldNum, currentMesg_);
            descriptionStored = true;
            descriptionIndex = index;
        }
    }
}

void Decode::mesgDone()
{
    bool stored = false;
    std::uint8_t index = 0;
    const std::uint16_t num = currentMesg_.GetNum();
    if (num == devdata::DeveloperDataIdMesgNum || num == devdata::FieldDescriptionMesgNum)
        developerBookkeeping(stored, index);
    if (stored && descriptionListener_) {
        DeveloperFieldDescription description(currentMesg_, developers_.at(index));
        descriptionListener_->OnDescriptionDecoded(description);
    }
    if (mesgListener_)
        mesgListener_->OnMesg(currentMesg_);
}

bool Decode::wholeRecords()
{
    const auto* const data = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    const std::uint32_t start = currentByteIndex_;
    // The file CRC takes the consumed records in one pass, also when a listener throws.
    struct CrcCatchUp {
        Decode& decode;
        const std::uint8_t* from;
        std::uint32_t start;
        ~CrcCatchUp()
        {
            if (!decode.skipHeader_)
                decode.crc_ = CRC::Update16(decode.crc_, from + start, decode.currentByteIndex_ - start);
        }
    } catchUp{*this, data, start};
    while (currentByteIndex_ < bytesRead_ && !pause_) {
        const std::uint8_t header = data[currentByteIndex_];
        const bool compressed = (header & 0x80) != 0;
        if (!compressed && (header & 0x40))
            break;  // definitions take the byte path
        const std::uint8_t local = compressed ? (header >> 5) & 0x03 : header & 0x0F;
        if (localMesgDefs_[local].GetNum() == MESG_NUM_INVALID)
            break;
        const RecordPlan& recordPlan = plan(local);
        const std::uint32_t total = recordPlan.size + 1;
        // The record lies in the buffer, and in the file before its CRC.
        if (total > bytesRead_ - currentByteIndex_ || (skipHeader_ ? bytesLeft_ < 2 : bytesLeft_ < total + 2))
            break;
        localMesgIndex_ = local;
        fieldIndex_ = 0;
        if (!decodeInPlace(recordPlan, header, data + currentByteIndex_ + 1)) {
            if (compressed)
                advanceTimestamp(header);
            beginMessage(header, local, recordPlan);  // the definition and plan are there (checked above)
            decodeRecord(recordPlan, data + currentByteIndex_ + 1);
        }
        if (!skipHeader_)
            bytesLeft_ -= total;
        currentByteIndex_ += total;
        currentByteOffset_ += total;
        mesgDone();
    }
    return currentByteIndex_ != start;
}

bool Decode::Resume()
{
    pause_ = false;
    RETURN last = NeedMore;
    for (;;) {
        if (currentByteIndex_ >= bytesRead_) {
            stream_->read(buffer_.data(), static_cast<std::streamsize>(ReadBufferSize));
            bytesRead_ = static_cast<std::uint32_t>(stream_->gcount());
            currentByteIndex_ = 0;
        }
        while (currentByteIndex_ < bytesRead_) {
            if (pause_)
                return false;
            if (state_ == AwaitingRecord && wholeRecords()) {
                last = MesgDone;
                continue;
            }
            last = ReadByte(static_cast<std::uint8_t>(buffer_[currentByteIndex_]));
            switch (last) {
                case MesgDone: mesgDone(); break;
                case DefinitionDone:
                    if (mesgDefinitionListener_)
                        mesgDefinitionListener_->OnMesgDefinition(localMesgDefs_[localMesgIndex_]);
                    break;
                case FileDone:
                    ++currentByteOffset_;
                    ++currentByteIndex_;
                    return true;
                case NeedMore: break;
            }
            ++currentByteOffset_;
            ++currentByteIndex_;
        }
        if (stream_->good())
            continue;
        break;
    }
    const bool recordEnded = last == MesgDone || last == DefinitionDone;
    if (!streamIsComplete_)
        return recordEnded;
    if (skipHeader_ && (recordEnded || invalidDataSize_))
        return true;
    fail("Unexpected end of input stream at byte: " + std::to_string(currentByteOffset_));
}

bool Decode::runWithoutListeners(std::istream& in, bool headerOnly)
{
    InitRead(in, true);
    bool result = !headerOnly;
    std::vector<char> chunk(ReadBufferSize);
    try {
        bool done = false;
        while (!done && in.good()) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const std::streamsize got = in.gcount();
            for (std::streamsize i = 0; i < got && !done; ++i) {
                const RETURN rc = ReadByte(static_cast<std::uint8_t>(chunk[static_cast<std::size_t>(i)]));
                if (headerOnly) {
                    if (state_ != ReadingHeader) {
                        result = true;
                        done = true;
                    } else if (rc != NeedMore) {
                        done = true;
                    }
                } else if (rc == FileDone) {
                    const std::ios::iostate saved = in.rdstate();
                    InitRead(in, false);
                    in.setstate(saved);
                }
            }
        }
    } catch (const RuntimeException&) {
        result = false;
    }
    currentByteIndex_ = 0;
    bytesRead_ = 0;
    InitRead(in, true);
    return result;
}

bool Decode::IsFIT(std::istream& in) { return runWithoutListeners(in, true); }

bool Decode::CheckIntegrity(std::istream& in) { return runWithoutListeners(in, false); }

void Decode::SkipHeader()
{
    if (stream_)
        throw RuntimeException("Can't set skipHeader option after Decode started!");
    state_ = AwaitingRecord;
    skipHeader_ = true;
}

void Decode::IncompleteStream()
{
    if (stream_)
        throw RuntimeException("Can't set incompleteStream option after Decode started!");
    streamIsComplete_ = false;
}

}  // namespace fit
