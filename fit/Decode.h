// The FIT decoder: a byte-at-a-time state machine over the FIT byte format, and the driver that
// feeds it from a stream and notifies the listeners. Every error is a RuntimeException whose
// text begins "FIT decode error: ".
#pragma once

#include "fit/Accumulator.h"
#include "fit/Listeners.h"
#include "fit/Mesg.h"

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

namespace fit {

class Decode {
public:
    enum RETURN : std::uint8_t { NeedMore = 0, MesgDone = 1, DefinitionDone = 2, FileDone = 3 };
    enum STATE : std::uint32_t {
        ReadingHeader = 0,
        AwaitingRecord,
        DefReserved,
        DefArchitecture,
        DefMesgNumFirst,
        DefMesgNumSecond,
        DefFieldCount,
        DefFieldNumber,
        DefFieldSize,
        DefFieldType,
        DefDevFieldCount,
        DefDevFieldNumber,
        DefDevFieldSize,
        DefDevFieldIndex,
        FieldBytes,
        DevFieldBytes,
        Finished,
    };

    static constexpr std::uint8_t DevFieldNumOffset = 0;
    static constexpr std::uint8_t DevFieldSizeOffset = 1;
    static constexpr std::uint8_t DevFieldIndexOffset = 2;
    static constexpr std::size_t LocalMesgCount = 16;
    static constexpr std::size_t ReadBufferSize = 512;

    Decode();
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;

    void InitRead(std::istream& in, bool startOfFile = true);
    RETURN ReadByte(std::uint8_t data);
    void UpdateEndianness(std::uint8_t type, std::uint8_t size);
    void ExpandComponents(const Field& containingField, const Profile::FIELD_COMPONENT* components,
                          std::uint16_t numComponents);

    bool Read(std::istream* in, MesgListener* mesgListener, MesgDefinitionListener* mesgDefinitionListener,
              DeveloperFieldDescriptionListener* descriptionListener);
    bool Read(std::istream& in, MesgListener& mesgListener);
    bool Read(std::istream& in, MesgListener& mesgListener, MesgDefinitionListener& mesgDefinitionListener);
    bool Read(std::istream* in);
    bool Resume();
    void Pause() { pause_ = true; }
    bool IsFIT(std::istream& in);
    bool CheckIntegrity(std::istream& in);
    void SkipHeader();
    void IncompleteStream();
    std::uint8_t getInvalidDataSize() const { return invalidDataSize_ ? 1 : 0; }
    void setInvalidDataSize(std::uint8_t invalid) { invalidDataSize_ = invalid != 0; }
    void SuppressComponentExpansion() { suppressComponentExpansion_ = true; }

private:
    struct SlotLayout {
        bool ready = false;
        const Profile::MESG* profile = nullptr;
        std::vector<std::uint16_t> fieldIndexes; // profile position of each field definition
    };

    [[noreturn]] void fail(const std::string& text) const;
    RETURN recordHeader(std::uint8_t data, std::uint32_t remaining);
    RETURN startDataRecord();
    // Collects one byte of a field of `size` bytes; true when the field is complete.
    bool gatherFieldByte(std::uint8_t data, std::uint8_t size);
    RETURN fieldByte(std::uint8_t data);
    // After the regular fields of a data record: its developer fields, or the end of the message.
    RETURN afterFields(const MesgDefinition& slot);
    RETURN devFieldByte(std::uint8_t data);
    RETURN definitionDone();
    void readField(const FieldDefinition& definition, std::uint16_t profileIndex);
    void resyncAccumulator(const Field& field);
    void expandMessage();
    SlotLayout& layout(std::uint8_t localNum);
    std::uint16_t profileFieldIndex(const Profile::MESG& profile, std::uint8_t fieldNum);
    void checkFieldSize(std::uint8_t size, std::uint8_t type) const;
    void developerBookkeeping(bool& descriptionStored, std::uint8_t& descriptionIndex);
    bool runWithoutListeners(std::istream& in, bool headerOnly);

    STATE state_ = ReadingHeader;
    bool hasDevData_ = false;
    std::uint8_t headerIndex_ = 0;
    std::uint8_t headerSize_ = 0;
    std::uint32_t dataSize_ = 0;
    std::uint32_t bytesLeft_ = 0;
    std::uint16_t crc_ = 0;
    Mesg currentMesg_;
    std::uint8_t localMesgIndex_ = 0;
    std::array<MesgDefinition, LocalMesgCount> localMesgDefs_;
    std::array<std::uint8_t, LocalMesgCount> archs_{};
    std::uint8_t numFieldDefs_ = 0;
    std::uint8_t fieldIndex_ = 0;
    std::uint8_t fieldDataIndex_ = 0;
    std::uint8_t fieldBytesLeft_ = 0;
    std::array<std::uint8_t, 255> fieldData_{};
    std::uint8_t lastTimeOffset_ = 0;
    std::uint32_t timestamp_ = 0;
    Accumulator accumulator_;
    std::istream* stream_ = nullptr;
    MesgListener* mesgListener_ = nullptr;
    MesgDefinitionListener* mesgDefinitionListener_ = nullptr;
    DeveloperFieldDescriptionListener* descriptionListener_ = nullptr;
    bool pause_ = false;
    std::string pendingHeaderError_;
    bool skipHeader_ = false;
    bool streamIsComplete_ = true;
    bool invalidDataSize_ = false;
    bool suppressComponentExpansion_ = false;
    std::uint32_t currentByteOffset_ = 0;
    std::unordered_map<std::uint8_t, Mesg> developers_;
    std::unordered_map<std::uint8_t, std::unordered_map<std::uint8_t, Mesg>> descriptions_;
    std::uint32_t currentByteIndex_ = 0;
    std::uint32_t bytesRead_ = 0;
    std::array<char, ReadBufferSize> buffer_{};
    std::array<SlotLayout, LocalMesgCount> layouts_;
    // Field positions by number for the profile entry met last (component targets).
    const Profile::MESG* indexCacheProfile_ = nullptr;
    std::array<std::uint16_t, 256> indexCache_{};
};

} // namespace fit
