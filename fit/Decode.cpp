// The stream side of the decoder: the file header, definition records and the byte-at-a-time
// state machine, the block reads, the run of whole records straight from the block, and the
// listener calls. Plans are made in DecodePlan.cpp, records decoded in DecodeRecord.cpp, and what
// decoders of one thread hand on to each other is in DecodeThreadShare.cpp.
#include "fit/Decode.h"

#include "fit/DecodeInline.h"
#include "fit/DeveloperData.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace fit {

using namespace decode;

namespace {

constexpr char DecodeError[] = "FIT decode error: ";

std::uint8_t highestMajorVersion() { return versionMap.at(ProtocolVersion::Protocol20).GetMajorVersion(); }

}  // namespace

void Decode::letGo(Filled& filled)
{
    forgetPlaces(*filled.mesg);
    filled.plan = nullptr;
    if (filled_ == &filled) {
        filled_ = nullptr;
        mesg_ = &ownMesg_;
    }
}

void Decode::fillInto(const Profile::MESG* profile, Mesg& mesg)
{
    if (!profile)
        return;
    if (const Filled* known = targetFor(profile); known && known->mesg == &mesg)
        return;
    std::unique_ptr<Filled> made = std::make_unique<Filled>();
    made->mesg = &mesg;
    made->profile = profile;
    forgetPlaces(mesg);  // the next record starts afresh in it
    for (const std::unique_ptr<RecordPlan>& plan : planCache_)
        if (plan->layout.profile == profile) {
            plan->filled = made.get();
            plan->used = true;
        }
    std::erase_if(targets_, [this, profile](const std::unique_ptr<Filled>& target) {
        if (target->profile != profile)
            return false;
        letGo(*target);
        return true;
    });
    targets_.push_back(std::move(made));
}

Decode::Filled* Decode::targetFor(const Profile::MESG* profile) const
{
    for (const std::unique_ptr<Filled>& target : targets_)
        if (target->profile == profile)
            return target.get();
    return nullptr;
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
            definedLocals_ = static_cast<std::uint16_t>(definedLocals_ | 1u << localMesgIndex_);
            plans_[localMesgIndex_] = nullptr;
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
            addDevFieldDefinition(slot, fieldData_[DevFieldNumOffset], fieldData_[DevFieldSizeOffset], data);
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

Decode::Developer* Decode::developer(std::uint8_t index)
{
    for (std::size_t d = 0; d < developerCount_; ++d)
        if (developers_[d].index == index)
            return &developers_[d];
    return nullptr;
}

void Decode::forgetDevelopers()
{
    for (std::size_t d = 0; d < developerCount_; ++d) {
        developers_[d].mesg.reset();
        developers_[d].descriptions.clear();
    }
    developerCount_ = 0;
}

void Decode::addDevFieldDefinition(MesgDefinition& definition, std::uint8_t num, std::uint8_t size,
                                   std::uint8_t developerIndex)
{
    if (const Developer* const known = developer(developerIndex))
        for (const auto& [fieldNum, description] : known->descriptions)
            if (fieldNum == num) {
                definition.AddDevField(DeveloperFieldDefinition(description, known->mesg, size));
                return;
            }
    definition.AddDevField(DeveloperFieldDefinition(num, size, developerIndex));
}

Decode::RETURN Decode::definitionDone()
{
    state_ = AwaitingRecord;
    plans_[localMesgIndex_] = nullptr;
    plan(localMesgIndex_);
    return DefinitionDone;
}

bool Decode::wholeDefinition(const std::uint8_t* record, std::uint32_t available)
{
    // Header, reserved byte, architecture, message number, field count, three bytes a field,
    // then with developer data the developer field count and three bytes each.
    constexpr std::uint32_t fixed = 6;
    const std::uint8_t header = record[0];
    const bool devData = (header & 0x20) != 0;
    if (available < fixed || record[2] > 1)
        return false;
    const std::uint32_t fieldCount = record[5];
    std::uint32_t size = fixed + 3 * fieldCount;
    std::uint32_t devCount = 0;
    if (devData) {
        if (available <= size)
            return false;
        devCount = record[size];
        size += 1 + 3 * devCount;
    }
    // The whole record in the buffer, and in the file before its CRC.
    if (size > available || (skipHeader_ ? bytesLeft_ < 2 : bytesLeft_ < size + 2))
        return false;
    const std::uint8_t local = header & 0x0F;
    const std::uint8_t arch = record[2];
    // The same bytes as a definition met before: its plan and its fields are taken whole.
    RecordPlan* const known = devCount == 0 ? knownPlan(record + 2, size - 2) : nullptr;
    if (!known) {
        const std::uint8_t* const fields = record + fixed;
        const std::uint8_t* const devFields = record + fixed + 3 * fieldCount + 1;
        for (std::uint32_t f = 0; f < fieldCount; ++f)
            if (fields[3 * f + 1] == 0)
                return false;  // the byte path reports the byte
        for (std::uint32_t f = 0; f < devCount; ++f)
            if (devFields[3 * f + 1] == 0)
                return false;
    }

    localMesgIndex_ = local;
    hasDevData_ = devData;
    MesgDefinition& definition = localMesgDefs_[local];
    definedLocals_ = static_cast<std::uint16_t>(definedLocals_ | 1u << local);
    archs_[local] = arch;
    const std::uint16_t num = static_cast<std::uint16_t>(record[3] | (record[4] << 8));
    definition.SetNum(arch == 1 ? static_cast<std::uint16_t>((num >> 8) | (num << 8)) : num);
    fieldIndex_ = 0;
    state_ = AwaitingRecord;
    if (known) {
        definition.GetFields() = known->definition;
        definition.GetDevFields().clear();
        plans_[local] = known;
        known->used = true;
    } else {
        const std::uint8_t* const fields = record + fixed;
        const std::uint8_t* const devFields = record + fixed + 3 * fieldCount + 1;
        definition.ClearFields();
        definition.GetFields().reserve(fieldCount);
        definition.GetDevFields().reserve(devCount);
        plans_[local] = nullptr;
        for (std::uint32_t f = 0; f < fieldCount; ++f)
            definition.AddField(FieldDefinition(fields[3 * f], fields[3 * f + 1], fields[3 * f + 2]));
        for (std::uint32_t f = 0; f < devCount; ++f)
            addDevFieldDefinition(definition, devFields[3 * f], devFields[3 * f + 1], devFields[3 * f + 2]);
        makePlan(local, record + 2, size - 2, devCount > 0);
    }
    if (!skipHeader_)
        bytesLeft_ -= size;
    currentByteIndex_ += size;
    currentByteOffset_ += size;
    if (mesgDefinitionListener_)
        mesgDefinitionListener_->OnMesgDefinition(definition);
    return true;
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

inline void Decode::beginMessage(std::uint8_t header, std::uint8_t localNum, const RecordPlan& recordPlan)
{
    filled_ = recordPlan.filled;
    mesg_ = filled_->mesg;
    mesg_->changed();  // the fields are rebuilt: no places until they are done
    mesg_->profile_ = recordPlan.layout.profile;
    mesg_->localNum_ = localNum & 0x0F;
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
    if (recordPlan.layout.size == 0) {
        decodeRecord(recordPlan, nullptr);
        state_ = AwaitingRecord;
        return MesgDone;
    }
    if (recordBytes_.size() < recordPlan.layout.size + LoadSlack)
        recordBytes_.resize(recordPlan.layout.size + LoadSlack);
    recordBytesHeld_ = 0;
    state_ = recordPlan.layout.fieldBytes > 0 ? FieldBytes : DevFieldBytes;
    return NeedMore;
}

Decode::RETURN Decode::recordByte(std::uint8_t data)
{
    const RecordPlan& recordPlan = *plans_[localMesgIndex_];
    recordBytes_[recordBytesHeld_++] = data;
    if (recordBytesHeld_ == recordPlan.layout.fieldBytes)
        state_ = DevFieldBytes;
    if (recordBytesHeld_ < recordPlan.layout.size)
        return NeedMore;
    decodeRecord(recordPlan, recordBytes_.data());
    state_ = AwaitingRecord;
    return MesgDone;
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
    forgetDevelopers();
    currentByteIndex_ = 0;
    bytesRead_ = 0;

    // The length decides how many files to read; a stream that cannot tell it is read to its end.
    // The buffer's own seeks give the end and go back with one call each (seekg and tellg would
    // ask the file system three times).
    in->clear();
    std::streambuf* const source = in->rdbuf();
    const std::streamoff end =
        source ? static_cast<std::streamoff>(source->pubseekoff(0, std::ios::end, std::ios::in)) : -1;
    if (end < 0 || source->pubseekpos(0, std::ios::in) != std::streampos(0))
        in->seekg(0, std::ios::beg);
    in->clear();
    const bool lengthKnown = end >= 0;
    const std::uint32_t length =
        lengthKnown
            ? static_cast<std::uint32_t>(std::min<std::streamoff>(end, std::numeric_limits<std::uint32_t>::max()))
            : std::numeric_limits<std::uint32_t>::max();
    // A file shorter than the read buffer is read whole into a buffer of its size: a small file's
    // decode should not pay for filling a large buffer first.
    readSize_ = lengthKnown ? std::clamp<std::size_t>(length, 1, ReadBufferSize) : ReadBufferSize;
    buffer_.resize(readSize_ + LoadSlack);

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

inline void Decode::mesgDone()
{
    const std::uint16_t num = mesg_->GetNum();
    if (num == devdata::DeveloperDataIdMesgNum || num == devdata::FieldDescriptionMesgNum) {
        developerMesgDone();
        return;
    }
    if (mesgListener_)
        mesgListener_->OnMesg(*mesg_);
}

void Decode::developerMesgDone()
{
    bool stored = false;
    std::uint8_t index = 0;
    developerBookkeeping(stored, index);
    if (stored && descriptionListener_) {
        DeveloperFieldDescription description(*mesg_, *developer(index)->mesg);
        descriptionListener_->OnDescriptionDecoded(description);
    }
    if (mesgListener_)
        mesgListener_->OnMesg(*mesg_);
}

bool Decode::wholeHeader()
{
    // A 12- or 14-byte header in the buffer that the byte machine would accept without a word:
    // taken in one step. Anything else (another size, an error to report) goes byte by byte.
    const auto* const header = reinterpret_cast<const std::uint8_t*>(buffer_.data()) + currentByteIndex_;
    const std::uint32_t available = bytesRead_ - currentByteIndex_;
    if (skipHeader_ || invalidDataSize_ || headerIndex_ != 0 || bytesLeft_ != 3 || available < 12)
        return false;
    const std::uint8_t size = header[0];
    const std::uint32_t dataSize = static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
                                   static_cast<std::uint32_t>(header[6]) << 16 |
                                   static_cast<std::uint32_t>(header[7]) << 24;
    if ((size != 12 && size != 14) || available < size || (header[1] >> 4) > highestMajorVersion() || dataSize == 0 ||
        header[8] != '.' || header[9] != 'F' || header[10] != 'I' || header[11] != 'T')
        return false;
    crc_ = CRC::Update16(crc_, header, size);
    headerSize_ = size;
    headerIndex_ = size;
    dataSize_ = dataSize;
    bytesLeft_ = dataSize + 2;
    state_ = AwaitingRecord;
    currentByteIndex_ += size;
    currentByteOffset_ += size;
    return true;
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
        if (!compressed && (header & 0x40)) {
            if (!wholeDefinition(data + currentByteIndex_, bytesRead_ - currentByteIndex_))
                break;  // the byte path takes it
            continue;
        }
        const std::uint8_t local = compressed ? (header >> 5) & 0x03 : header & 0x0F;
        if (localMesgDefs_[local].GetNum() == MESG_NUM_INVALID)
            break;
        const RecordPlan& recordPlan = plan(local);
        const std::uint32_t total = recordPlan.layout.size + 1;
        // The record lies in the buffer, and in the file before its CRC.
        if (total > bytesRead_ - currentByteIndex_ || (skipHeader_ ? bytesLeft_ < 2 : bytesLeft_ < total + 2))
            break;
        localMesgIndex_ = local;
        fieldIndex_ = 0;
        Filled& filled = *recordPlan.filled;
        if (filled.plan != &recordPlan || !decodeInPlace(recordPlan, filled, header, data + currentByteIndex_ + 1)) {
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
        // The records that follow with the same header are filled in place one after another
        // while nobody changes the message: the plan and the fields are those of this record.
        const RecordLayout& layout = recordPlan.layout;
        if (filled.plan != &recordPlan || (compressed && layout.hasTimestamp))
            continue;
        const std::uint8_t same = compressed ? 0xE0 : 0xFF;
        // Where the records must end: in the buffer, and in the file before its CRC (the bytes
        // left fall as the index rises).
        const std::uint64_t dataEnd = skipHeader_ || bytesLeft_ < 2 ? (skipHeader_ && bytesLeft_ >= 2 ? bytesRead_ : 0)
                                                                    : std::uint64_t{currentByteIndex_} + bytesLeft_ - 2;
        const std::uint64_t limit = std::min<std::uint64_t>(bytesRead_, dataEnd);
        for (;;) {
            const std::uint32_t at = currentByteIndex_;
            // A listener may have named another message for the type (fillInto): `filled` is that
            // of the plan, which then holds no record of it.
            if (at + std::uint64_t{total} > limit || pause_ || recordPlan.filled != filled_ ||
                filled.plan != &recordPlan || mesg_->changed_.set)
                break;
            const std::uint8_t next = data[at];
            if (((next ^ header) & same) != 0 || !refillInPlace(recordPlan, next, data + at + 1))
                break;
            if (!skipHeader_)
                bytesLeft_ -= total;
            currentByteIndex_ = at + total;
            currentByteOffset_ += total;
            if (layout.developerData)
                developerMesgDone();
            else if (mesgListener_)
                mesgListener_->OnMesg(*mesg_);
        }
    }
    return currentByteIndex_ != start;
}

bool Decode::Resume()
{
    pause_ = false;
    RETURN last = NeedMore;
    for (;;) {
        if (currentByteIndex_ >= bytesRead_) {
            stream_->read(buffer_.data(), static_cast<std::streamsize>(readSize_));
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
            if (state_ == ReadingHeader && wholeHeader())
                continue;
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
