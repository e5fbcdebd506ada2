// FIT encoders: `Encode` writes a file into a caller's read/write stream under the rules of a
// protocol version; `BufferEncode` builds a protocol 2.0 file in memory. Both write a definition
// record only when the last definition of the local message number does not support a message.
#pragma once

#include "fit/Listeners.h"
#include "fit/Mesg.h"
#include "fit/ProtocolValidator.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fit {

namespace detail {

// Definition slots and the record count shared by both encoders.
class RecordWriter {
public:
    static constexpr std::size_t LocalMesgCount = 16;

    void reset(bool numberSlots);
    // Definitions whose local number lies past the 16 slots are refused with a RuntimeException.
    bool writeDefinition(std::ostream& out, const MesgDefinition& definition, const Validator* validator);
    void writeMesg(std::ostream& out, const Mesg& mesg, const Validator* validator);
    std::uint32_t dataSize() const { return dataSize_; }

private:
    std::array<MesgDefinition, LocalMesgCount> slots_;
    std::uint32_t dataSize_ = 0;
    // Kept between messages for their storage: the definition and the bytes of the last record.
    MesgDefinition own_;
    std::string record_;
};

// The 14-byte file header for a protocol version byte and data size.
std::array<char, 14> fileHeader(std::uint8_t versionByte, std::uint32_t dataSize);

}  // namespace detail

class Encode : public MesgListener, public MesgDefinitionListener {
public:
    Encode();
    explicit Encode(ProtocolVersion version);

    void Open(std::iostream& file);
    void Write(const MesgDefinition& mesgDefinition);
    void Write(const Mesg& mesg);
    void Write(const std::vector<Mesg>& mesgs);
    bool Close();
    void OnMesg(Mesg& mesg) override { Write(mesg); }
    void OnMesgDefinition(MesgDefinition& mesgDefinition) override { Write(mesgDefinition); }

private:
    void WriteFileHeader();

    detail::RecordWriter writer_;
    std::iostream* file_ = nullptr;
    ProtocolVersion version_;
    ProtocolValidator validator_;
};

class BufferEncode : public MesgListener, public MesgDefinitionListener {
public:
    BufferEncode();

    void Open();
    void Write(const MesgDefinition& mesgDefinition);
    void Write(const Mesg& mesg);
    void Write(const std::vector<Mesg>& mesgs);
    std::string Close();
    void OnMesg(Mesg& mesg) override { Write(mesg); }
    void OnMesgDefinition(MesgDefinition& mesgDefinition) override { Write(mesgDefinition); }

private:
    std::stringstream buffer_;
    detail::RecordWriter writer_;
};

}  // namespace fit
