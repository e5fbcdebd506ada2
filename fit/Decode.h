// The FIT decoder: a state machine over the FIT byte format, and the driver that feeds it from a
// stream and notifies the listeners. The driver reads the stream in large blocks and decodes
// every data record that lies whole in the block straight from it; definition records, records
// cut by a block end and the bytes around the file CRC go through the byte-at-a-time machine,
// which gives the same messages. Every error is a RuntimeException whose text begins
// "FIT decode error: ".
#pragma once

#include "fit/Accumulator.h"
#include "fit/Listeners.h"
#include "fit/Mesg.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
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
    static constexpr std::size_t ReadBufferSize = 64 * 1024;
    // Bytes after the read buffer and the gathered record bytes, so that a field of up to 8
    // bytes is read with one 8-byte load wherever it ends.
    static constexpr std::size_t LoadSlack = 8;

    Decode();
    ~Decode();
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
    friend class MesgBroadcaster;  // has the records of a message type filled into its typed message

    // How the data records of one definition turn into a message, worked out once per definition:
    // each field's place in the record, its profile entry as a ready field, and what to do with it.
    struct FieldPlan {
        enum Action : std::uint8_t {
            Skip,     // unknown base type or no profile field: nothing is kept
            Store,    // read into the field
            Widened,  // defined wider than the profile type: the field stays empty
        };
        // What every record reads first; the prototype follows.
        std::uint64_t invalid = 0;  // the invalid bits of every element
        std::uint64_t mask = 0;     // the bits of `size` bytes
        std::uint32_t offset = 0;   // within the record, after its header byte
        std::uint8_t size = 0;      // bytes of the whole elements; a partial element's bytes are passed by
        Action action = Skip;
        // A stored field of whole elements in up to 8 bytes in the record's byte order, not
        // accumulated, and a timestamp only as one uint32: read straight into the field with one
        // 8-byte load masked to its size, kept unless all invalid.
        bool small = false;
        bool timestamp = false;
        std::uint8_t num = FIELD_NUM_INVALID;
        std::uint8_t reverse = 0;  // element size of a big-endian definition's multi-byte elements
        bool accumulated = false;
        Field prototype;
    };
    struct DevFieldPlan {
        DeveloperField prototype;
        std::uint32_t offset = 0;
        std::uint8_t size = 0;
        bool skip = false;
        std::uint8_t reverse = 0;
    };
    // One component of a field's component list, resolved against the message's profile entry:
    // the target field and how a component value turns into the target's stored value.
    struct ComponentPlan {
        std::uint16_t targetIndex = FIELD_NUM_INVALID_INDEX;  // past the profile's fields: no target
        bool isSigned = false;
        // The stored value is exactly value * multiplier / divisor (rounded half away from zero)
        // when divisor is not 0, which spares the floating-point steps for integer targets.
        std::uint64_t multiplier = 0;
        std::uint64_t divisor = 0;  // 1 or a power of two when not 0
        std::uint8_t shift = 0;     // log2 of the divisor
    };
    // A component list met in a definition's records and its steps: the profile's own lists
    // share steps resolved once for the program, other lists (ExpandComponents) own theirs.
    struct ComponentsPlan {
        const Profile::MESG* profile = nullptr;
        const Profile::FIELD_COMPONENT* components = nullptr;
        std::uint16_t count = 0;
        const ComponentPlan* steps = nullptr;
        std::vector<ComponentPlan> own;
    };
    // The expansion of the messages whose fields, before expansion, are the same profile fields in
    // the same places: recorded from the first such message, then replayed step by step while
    // every component's bits lie inside its field (else the message expands the general way).
    struct ExpansionStep {
        const Profile::FIELD_COMPONENT* component = nullptr;
        ComponentPlan plan;
        std::uint16_t offset = 0;  // bit offset within the containing field
        std::uint8_t source = 0;   // place of the containing field
        std::uint8_t target = 0;   // place of the target field
        bool append = false;       // the target was in the message already: the value is added to it
        // An unsigned component stored as a whole number into a new field: read, accumulated and
        // stored in place, `width` bytes, with the running total at `accumulated` (when not -1).
        bool direct = false;
        std::uint8_t width = 0;
        std::int32_t accumulated = -1;
        std::uint64_t widthMask = 0;  // the bits of `width` bytes
        std::uint32_t bitsMask = 0;   // the bits of the component
        std::uint8_t byte = 0;        // the byte of the source where the component's bits begin
        std::uint8_t shift = 0;       // and the bit within it
        bool inlineRead = false;      // an 8-byte load from `byte` stays inside a field's inline bytes
        // The component's bits lie in the first 8 bytes: read with the 8-byte load the field's
        // value was stored with, which the processor hands on from the store.
        bool wordRead = false;
    };
    struct Expansion {
        // The fields before expansion (only for plans that are not keyed).
        std::vector<std::pair<const Profile::MESG*, std::uint16_t>> shape;
        std::uint64_t key = 0;  // the same shape as a key of the record's plan (RecordPlan::keyed)
        std::vector<ExpansionStep> steps;
        // The steps that read a field of the record: its place and the end of the bits read.
        std::vector<std::pair<std::uint8_t, std::uint16_t>> sourceEnds;
        std::size_t fieldCount = 0;  // the fields after expansion
        bool recorded = false;       // the steps are those of the shape's second message
        bool usable = true;          // every step of the recorded message could be recorded
        bool allDirect = false;      // every step is direct
    };
    // Where the fields of a definition's records lie and how each is read: worked out from the
    // definition's bytes alone, never changed once made, and so shared by the decoders of one
    // thread (makePlan), unless the definition has developer fields (their layouts are made for
    // the descriptions they name and go from decoder to decoder with their plans).
    struct RecordLayout {
        std::string key;            // the definition's bytes (makePlan)
        std::uint64_t keyHash = 0;  // a hash of them, compared first
        const Profile::MESG* profile = nullptr;
        std::vector<FieldPlan> fields;
        std::vector<std::uint16_t> read;  // the places in `fields` of those not skipped
        std::vector<DevFieldPlan> devFields;
        std::uint32_t fieldBytes = 0;   // bytes of the regular fields
        std::uint32_t size = 0;         // bytes after the header byte
        bool expands = false;           // a kept field has components, directly or in a subfield
        bool repeatsDevFields = false;  // a developer field comes twice
        // At most 63 fields: the fields a record keeps, before expansion, follow from which of
        // them are kept (one bit each) and whether the header brought a timestamp (bit 63).
        bool keyed = false;
        // Keyed, every field read is small, no two share a number, no developer field comes
        // twice or reversed: a record can be filled in place (decodeInPlace).
        bool inPlace = false;
        bool hasTimestamp = false;  // a field read is the timestamp
        // What filling in place reads of each field read, in plan order (inPlace layouts only).
        struct InPlaceSlot {
            std::uint64_t mask = 0;
            std::uint64_t invalid = 0;
            std::uint32_t offset = 0;
            std::uint8_t bit = 0;  // the field's place in the plan, its bit of the key
        };
        std::vector<InPlaceSlot> refills;
        std::uint8_t timestampSlot = 0;  // the slot of the timestamp (hasTimestamp)
        bool developerData = false;      // developer ids and field descriptions: kept by the decoder
    };
    struct RecordPlan;
    // A message the decoder fills, and what the record last decoded the general way into it left
    // there when a record like it can be filled in place: its plan (null without one), key and
    // replayed expansion. Each message keeps its own table of places, so that the messages of
    // layouts that take turns each keep theirs.
    struct Filled {
        Mesg* mesg = nullptr;
        const Profile::MESG* profile = nullptr;  // the type a named message is filled for (fillInto)
        const RecordPlan* plan = nullptr;
        std::uint64_t key = 0;
        const Expansion* expansion = nullptr;
        std::size_t fields = 0;  // the fields and developer fields it left
        std::size_t devFields = 0;
        bool inlineOnly = false;    // every field it left holds its values inside itself
        std::uint64_t present = 0;  // the slots of its layout it kept a field of, one bit each
        // The place plus one of the first field of each number in the message (Mesg::ChangeMark).
        std::array<std::uint8_t, 256> places{};
        std::array<std::uint8_t, 256> placed{};  // the numbers whose place is set, placedCount of them
        std::size_t placedCount = 0;
    };
    // A layout and what this decoder has learnt from the records of its definition.
    struct RecordPlan {
        explicit RecordPlan(std::shared_ptr<const RecordLayout> shared)
            : owner(std::move(shared)), layout(*owner), devFieldCount(layout.devFields.size())
        {
            own.mesg = &mesg;
        }
        RecordPlan(const RecordPlan&) = delete;
        RecordPlan& operator=(const RecordPlan&) = delete;
        std::shared_ptr<const RecordLayout> owner;
        const RecordLayout& layout;
        const std::size_t devFieldCount;  // of the layout
        // The records are filled into the plan's own message unless one is named for their type.
        Mesg mesg;
        Filled own;
        Filled* filled = &own;
        // The component lists met in this definition's records.
        std::vector<ComponentsPlan> components;
        std::vector<Expansion> expansions;  // a few shapes at most
        // The definition's fields, for a definition record of the same bytes to take whole
        // (definitions without developer fields; empty for the others).
        std::vector<FieldDefinition> definition;
        // Bound to a local message or given a named message by this decoder: what leaveSpare
        // looks at again (the others are as the decoder before left them).
        bool used = false;
        std::size_t keptFields = 0;  // the capacity of the message's fields when last handed on
    };
    // The layouts shared by the decoders of one thread (DecodePlan.cpp).
    class SharedLayouts;
    // The developer and field description messages shared by the decoders of one thread
    // (Decode.cpp).
    class SharedDescriptions;
    // The storage a decoder leaves to the next decoder of its thread (Decode.cpp): its buffers,
    // its fields and its plans, so that a program decoding file after file allocates and plans
    // little per file.
    struct Spare;
    void takeSpare() noexcept;
    void leaveSpare() noexcept;
    // The layout of the definition on `localNum` whose key is planKey_: a shared one when there
    // is one, else a new one.
    std::shared_ptr<const RecordLayout> layoutFor(std::uint8_t localNum);
    std::shared_ptr<RecordLayout> makeLayout(std::uint8_t localNum);

    [[noreturn]] void fail(const std::string& text) const;
    RETURN recordHeader(std::uint8_t data, std::uint32_t remaining);
    // From the next record on, the records of `profile` are filled into `mesg` (not owned, to
    // outlive the decoder, which leaves it marked changed) instead of the plans' own messages,
    // and handed to the listener as it.
    void fillInto(const Profile::MESG* profile, Mesg& mesg);
    Filled* targetFor(const Profile::MESG* profile) const;
    // No longer filled by this decoder: the message stops looking its fields up in its table.
    void letGo(Filled& filled);
    static void forgetPlaces(Mesg& mesg);
    // Starts the message of a data record on `localNum`; the compressed-timestamp header byte
    // brings its timestamp.
    const RecordPlan& startMessage(std::uint8_t header, std::uint8_t localNum);
    void advanceTimestamp(std::uint8_t header);
    // Starts the message of a data record whose definition and plan are known to be there.
    void beginMessage(std::uint8_t header, std::uint8_t localNum, const RecordPlan& recordPlan);
    RETURN startDataRecord(std::uint8_t header);
    RETURN recordByte(std::uint8_t data);
    RETURN definitionDone();
    // Fills the started message from the record bytes after its header.
    void decodeRecord(const RecordPlan& plan, const std::uint8_t* record);
    // Fills the message of a record whose plan and kept fields are those of the record last
    // filled into `filled`, when nobody has changed the message since: its fields are still where
    // that record left them, bound as they were, and only take the new values. False, with the
    // message unchanged, when that does not hold.
    bool decodeInPlace(const RecordPlan& plan, Filled& filled, std::uint8_t header, const std::uint8_t* record);
    // decodeInPlace for a record that follows one filled by `plan` with the same header
    // (compressed headers: the same local message) while the message is not marked changed.
    bool refillInPlace(const RecordPlan& plan, std::uint8_t header, const std::uint8_t* record);
    // decodeInPlace once the record is known to keep the same fields, when one of them holds
    // its values outside itself.
    bool fillInPlace(const RecordPlan& plan, std::uint8_t header, const std::uint8_t* record, std::uint64_t key);
    // The expansion and developer fields of a record filled in place, after its `count` fields.
    void finishInPlace(const RecordPlan& plan, const std::uint8_t* record, std::size_t count);
    // The field at `position` of the message, empty and bound to a profile entry: the field the
    // previous record left there when it has the same entry, so that records of one definition
    // reuse their fields.
    Field& fieldAt(std::size_t position, const Profile::MESG* mesg, std::uint16_t index, std::uint8_t typeOverride,
                   bool expanded);
    Field& fieldAt(std::size_t position, const Field& prototype);
    Field& newFieldAt(const Profile::MESG* mesg, std::uint16_t index, std::uint8_t typeOverride, bool expanded);
    // Counts the field last bound by fieldAt as part of the message.
    void keepField(std::uint8_t num);
    DeveloperField& devFieldAt(std::size_t position, const DeveloperField& prototype);
    void resyncAccumulator(const Field& field, int fieldsBefore);
    void expandMessage();
    bool replayExpansion(const Expansion& expansion);
    // Stores the value of one component (`whole`, already read and accumulated) into `target`.
    void storeComponent(Field& target, std::uint8_t index, const Profile::FIELD_COMPONENT& component,
                        const ComponentPlan& step, std::int64_t whole);
    void expandComponents(const Field& containingField, const Profile::FIELD_COMPONENT* components,
                          std::uint16_t numComponents);
    const ComponentPlan* componentsPlan(const Profile::MESG& profile, const Profile::FIELD_COMPONENT* components,
                                        std::uint16_t numComponents);
    // The steps of one of the profile's component lists (null for another list).
    static const ComponentPlan* profileComponents(const Profile::MESG& profile,
                                                  const Profile::FIELD_COMPONENT* components,
                                                  std::uint16_t numComponents);
    static void resolveComponents(const Profile::MESG& profile, const Profile::FIELD_COMPONENT* components,
                                  std::uint16_t numComponents, ComponentPlan* steps);
    RecordPlan& plan(std::uint8_t localNum)
    {
        RecordPlan* const plan = plans_[localNum];
        return plan ? *plan : makePlan(localNum);
    }
    // The plan of the definition on `localNum`: the one made for the same definition before
    // when there is one, else a new one.
    RecordPlan& makePlan(std::uint8_t localNum);
    // makePlan for a definition record whose bytes after its header and reserved byte are at
    // `definition` (`devFields`: it defines developer fields).
    RecordPlan& makePlan(std::uint8_t localNum, const std::uint8_t* definition, std::uint32_t size, bool devFields);
    // The plan of the key in planKey_, the describing messages of the developer fields added when
    // `devFields`.
    RecordPlan& findPlan(std::uint8_t localNum, bool devFields);
    // The plan made for a definition record without developer fields whose bytes after its header
    // and reserved byte are these (its fields kept with it), null when there is none.
    RecordPlan* knownPlan(const std::uint8_t* definition, std::uint32_t size);
    void forgetUnusedPlans();
    void developerBookkeeping(bool& descriptionStored, std::uint8_t& descriptionIndex);
    void mesgDone();
    void developerMesgDone();  // mesgDone of a developer id or field description
    // Takes the file header at the current byte in one step when it lies whole in the read
    // buffer and holds nothing to report; false when the byte-at-a-time machine is to read it.
    bool wholeHeader();
    // Decodes the data records that lie whole in the read buffer from the current byte on;
    // false when the next record needs the byte-at-a-time machine.
    bool wholeRecords();
    // Takes the definition record at `record` (its header byte first, `available` bytes there)
    // when it lies whole there and holds nothing the byte-at-a-time machine would reject.
    bool wholeDefinition(const std::uint8_t* record, std::uint32_t available);
    void addDevFieldDefinition(MesgDefinition& definition, std::uint8_t num, std::uint8_t size,
                               std::uint8_t developerIndex);
    bool runWithoutListeners(std::istream& in, bool headerOnly);

    STATE state_ = ReadingHeader;
    bool hasDevData_ = false;
    std::uint8_t headerIndex_ = 0;
    std::uint8_t headerSize_ = 0;
    std::uint32_t dataSize_ = 0;
    std::uint32_t bytesLeft_ = 0;
    std::uint16_t crc_ = 0;
    // The message being filled: a plan's own, or the one named for its type (fillInto); the
    // decoder's own before the first record.
    Mesg ownMesg_;
    Mesg* mesg_ = &ownMesg_;
    Filled* filled_ = nullptr;  // mesg_ and what it holds, once a record has been started
    // The messages named for message types.
    std::vector<std::unique_ptr<Filled>> targets_;
    // The fields of currentMesg_ while a record is decoded; those past it are left from the
    // previous record for reuse and go when the record is done.
    std::size_t fieldCount_ = 0;
    std::array<std::uint64_t, 4> fieldNums_{};  // the numbers of those fields
    std::uint64_t shapeKey_ = 0;                // the fields kept from the record, see RecordPlan::keyed
    const Expansion* replayed_ = nullptr;       // the expansion replayed for the current record
    std::uint8_t localMesgIndex_ = 0;
    // The definition of each local number, in a block that goes from decoder to decoder of a
    // thread whole (emptied) with the other storage (takeSpare).
    using LocalDefinitions = std::array<MesgDefinition, LocalMesgCount>;
    static std::unique_ptr<LocalDefinitions> localDefinitions();
    std::unique_ptr<LocalDefinitions> definitions_;
    LocalDefinitions& localMesgDefs_;
    // The local numbers defined by this decoder, emptied when it hands its storage on.
    std::uint16_t definedLocals_ = 0;
    std::array<std::uint8_t, LocalMesgCount> archs_{};
    std::uint8_t numFieldDefs_ = 0;
    std::uint8_t fieldIndex_ = 0;
    std::array<std::uint8_t, 255> fieldData_{};
    // The bytes of a data record gathered one at a time.
    std::vector<std::uint8_t> recordBytes_;
    std::uint32_t recordBytesHeld_ = 0;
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
    // The developer and field description messages met, never changed once kept: the developer
    // field definitions made from them share them, and so do the decoders of a thread that meet
    // equal ones (SharedDescriptions).
    struct Developer {
        std::uint8_t index = 0;
        std::shared_ptr<const Mesg> mesg;
        std::vector<std::pair<std::uint8_t, std::shared_ptr<const Mesg>>> descriptions;  // by field number
    };
    // Those in use first; the storage of the others stays for the next file.
    std::vector<Developer> developers_;
    std::size_t developerCount_ = 0;
    Developer* developer(std::uint8_t index);
    void forgetDevelopers();
    std::uint32_t currentByteIndex_ = 0;
    std::uint32_t bytesRead_ = 0;
    std::vector<char> buffer_;
    std::size_t readSize_ = ReadBufferSize;  // what one read of the stream asks for
    // The plan of each local message (null until its first record), one of planCache_'s: files
    // that define the same messages again and again (a definition before every few records is
    // common) make each plan once. The key holds the definition's bytes and, for definitions
    // with developer fields, which description and developer message each of them names (the
    // layout keeps them alive, so no other message can come to have the same address).
    std::array<RecordPlan*, LocalMesgCount> plans_{};
    std::vector<std::unique_ptr<RecordPlan>> planCache_;
    // The place in planCache_ after the plan knownPlan last found: files define their messages
    // in the order they did before, which is the order their plans were made in.
    std::size_t nextPlan_ = 0;
    static constexpr std::size_t PlanCacheSize = 64;
    std::string planKey_;
    std::uint64_t planKeyHash_ = 0;
    Field compressedTimestamp_;       // record timestamp, for compressed-timestamp headers
    Expansion* recording_ = nullptr;  // the expansion being recorded by expandComponents
    std::unique_ptr<Spare> spare_;    // the box the storage came in and goes back in
};

}  // namespace fit
