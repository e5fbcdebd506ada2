#include "fit/Encode.h"

namespace fit {

namespace {

constexpr std::uint16_t ProfileVersion = 2100;
constexpr std::uint8_t HeaderSize = 14;

// The encoder reuses the last definition of a local number only when the message's data fit it
// without loss: besides `Supports`, every field keeps its base type and every developer field
// is listed at no smaller size (otherwise their values would be garbled or dropped).
bool reusable(const MesgDefinition& slot, const MesgDefinition& own)
{
    if (slot.GetNum() == own.GetNum() && slot.GetLocalNum() == own.GetLocalNum() &&
        slot.GetFields() == own.GetFields() && slot.GetDevFields().size() == own.GetDevFields().size()) {
        // The usual case, the layout of the message before.
        bool same = true;
        for (std::size_t i = 0; i < own.GetDevFields().size() && same; ++i)
            same = slot.GetDevFields()[i] == own.GetDevFields()[i] &&
                   slot.GetDevFields()[i].GetSize() >= own.GetDevFields()[i].GetSize();
        if (same)
            return true;
    }
    if (!slot.Supports(own))
        return false;
    for (const FieldDefinition& field : own.GetFields())
        if (slot.GetField(field.GetNum())->GetType() != field.GetType())
            return false;
    for (const DeveloperFieldDefinition& devField : own.GetDevFields()) {
        bool listed = false;
        for (const DeveloperFieldDefinition& candidate : slot.GetDevFields())
            listed = listed || (candidate == devField && candidate.GetSize() >= devField.GetSize());
        if (!listed)
            return false;
    }
    return true;
}

}  // namespace

namespace detail {

void RecordWriter::reset(bool numberSlots)
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i] = MesgDefinition();
        if (numberSlots)
            slots_[i].SetLocalNum(static_cast<std::uint8_t>(i));
    }
    dataSize_ = 0;
}

bool RecordWriter::writeDefinition(std::ostream& out, const MesgDefinition& definition, const Validator* validator)
{
    if (definition.GetLocalNum() >= LocalMesgCount)
        throw RuntimeException("FIT encode error: local message number " + std::to_string(definition.GetLocalNum()) +
                               " is not below " + std::to_string(LocalMesgCount));
    if (validator && !validator->ValidateMesgDefn(definition))
        return false;
    dataSize_ += definition.Write(out);
    slots_[definition.GetLocalNum()] = definition;
    return true;
}

void RecordWriter::writeMesg(std::ostream& out, const Mesg& mesg, const Validator* validator)
{
    for (int i = 0; i < mesg.GetNumFields(); ++i) {
        if (mesg.GetFieldByIndex(static_cast<std::uint16_t>(i))->GetSize() == 0) {
            // Fields without value bytes carry nothing; they are left out of the definition and
            // the record (a zero-size field definition could not be decoded).
            Mesg trimmed = mesg;
            for (int f = 0; f < trimmed.GetNumFields(); ++f) {
                Field* field = trimmed.GetFieldByIndex(static_cast<std::uint16_t>(f));
                field->SetIsExpanded(field->GetSize() == 0);
            }
            trimmed.RemoveExpandedFields();
            writeMesg(out, trimmed, validator);
            return;
        }
    }
    own_.describe(mesg);
    if (validator && !validator->ValidateMesg(mesg))
        return;
    if (!reusable(slots_[mesg.GetLocalNum()], own_) && !writeDefinition(out, own_, validator))
        return;
    // The record is staged first: one that cannot be written whole is left out.
    record_.clear();
    const std::uint32_t size = mesg.appendRecord(record_, &slots_[mesg.GetLocalNum()]);
    if (size == 0)
        return;
    out.write(record_.data(), static_cast<std::streamsize>(record_.size()));
    dataSize_ += size;
}

std::array<char, 14> fileHeader(std::uint8_t versionByte, std::uint32_t dataSize)
{
    std::array<char, 14> header{};
    header[0] = static_cast<char>(HeaderSize);
    header[1] = static_cast<char>(versionByte);
    header[2] = static_cast<char>(ProfileVersion & 0xFF);
    header[3] = static_cast<char>(ProfileVersion >> 8);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<char>((dataSize >> (8 * i)) & 0xFF);
    header[8] = '.';
    header[9] = 'F';
    header[10] = 'I';
    header[11] = 'T';
    std::uint16_t crc = 0;
    for (int i = 0; i < 12; ++i)
        crc = CRC::Get16(crc, static_cast<std::uint8_t>(header[i]));
    header[12] = static_cast<char>(crc & 0xFF);
    header[13] = static_cast<char>(crc >> 8);
    return header;
}

}  // namespace detail

Encode::Encode() : Encode(ProtocolVersion::Protocol10) {}

Encode::Encode(ProtocolVersion version) : version_(version), validator_(version) { writer_.reset(false); }

void Encode::WriteFileHeader()
{
    if (!file_)
        return;
    const auto header = detail::fileHeader(versionMap.at(version_).GetVersionByte(), writer_.dataSize());
    file_->seekp(0, std::ios::beg);
    file_->write(header.data(), static_cast<std::streamsize>(header.size()));
}

void Encode::Open(std::iostream& file)
{
    file_ = &file;
    WriteFileHeader();
}

void Encode::Write(const MesgDefinition& mesgDefinition)
{
    if (file_)
        writer_.writeDefinition(*file_, mesgDefinition, &validator_);
}

void Encode::Write(const Mesg& mesg)
{
    if (file_)
        writer_.writeMesg(*file_, mesg, &validator_);
}

void Encode::Write(const std::vector<Mesg>& mesgs)
{
    for (const Mesg& mesg : mesgs)
        Write(mesg);
}

bool Encode::Close()
{
    if (!file_)
        return false;
    WriteFileHeader();
    file_->seekg(0, std::ios::beg);
    std::uint64_t left = std::uint64_t{HeaderSize} + writer_.dataSize();
    std::uint16_t crc = 0;
    std::vector<char> chunk(64 * 1024);
    while (left > 0) {
        const std::streamsize want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, chunk.size()));
        file_->read(chunk.data(), want);
        const std::streamsize got = file_->gcount();
        crc = CRC::Update16(crc, chunk.data(), static_cast<std::size_t>(got));
        left -= static_cast<std::uint64_t>(got);
        if (got < want)
            return false;
    }
    file_->clear();
    file_->seekp(0, std::ios::end);
    file_->put(static_cast<char>(crc & 0xFF));
    file_->put(static_cast<char>(crc >> 8));
    return true;
}

BufferEncode::BufferEncode() { Open(); }

void BufferEncode::Open()
{
    buffer_.str(std::string());
    buffer_.clear();
    writer_.reset(true);
}

void BufferEncode::Write(const MesgDefinition& mesgDefinition)
{
    writer_.writeDefinition(buffer_, mesgDefinition, nullptr);
}

void BufferEncode::Write(const Mesg& mesg) { writer_.writeMesg(buffer_, mesg, nullptr); }

void BufferEncode::Write(const std::vector<Mesg>& mesgs)
{
    for (const Mesg& mesg : mesgs)
        Write(mesg);
}

std::string BufferEncode::Close()
{
    const std::string records = buffer_.str();
    const auto header =
        detail::fileHeader(versionMap.at(ProtocolVersion::Protocol20).GetVersionByte(), writer_.dataSize());
    std::string file(header.begin(), header.end());
    file += records;
    const std::uint16_t crc = CRC::Calc16(file.data(), static_cast<std::uint32_t>(file.size()));
    file.push_back(static_cast<char>(crc & 0xFF));
    file.push_back(static_cast<char>(crc >> 8));
    Open();
    return file;
}

}  // namespace fit
