// A FIT message (its profile entry, local message number, profile fields and developer fields)
// and a message definition (the content of one definition record).
#pragma once

#include "fit/DeveloperField.h"
#include "fit/Field.h"
#include "fit/Profile.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fit {

class MesgDefinition;
namespace detail {
class RecordWriter;
}

class Mesg {
public:
    Mesg() = default;
    explicit Mesg(Profile::MESG_INDEX index) : profile_(&Profile::mesgs[index]) {}
    explicit Mesg(const std::string& name) : profile_(Profile::GetMesg(name)) {}
    explicit Mesg(std::uint16_t num) : profile_(Profile::GetMesg(num)) {}

    bool IsValid() const { return profile_ != nullptr; }
    std::string GetName() const { return profile_ ? std::string(profile_->name) : std::string("unknown"); }
    std::uint16_t GetNum() const { return profile_ ? profile_->num : MESG_NUM_INVALID; }
    std::uint8_t GetLocalNum() const { return localNum_; }
    void SetLocalNum(std::uint8_t localNum)
    {
        changed();
        if (localNum < 16)
            localNum_ = localNum;
    }
    const Profile::MESG* GetProfile() const { return profile_; }

    int GetNumFields() const { return static_cast<int>(fields_.size()); }
    int GetNumDevFields() const { return static_cast<int>(devFields_.size()); }
    Field* GetFieldByIndex(std::uint16_t index)
    {
        changed();
        return index < fields_.size() ? &fields_[index] : nullptr;
    }
    const Field* GetFieldByIndex(std::uint16_t index) const
    {
        return index < fields_.size() ? &fields_[index] : nullptr;
    }
    const std::vector<DeveloperField>& GetDeveloperFields() const { return devFields_; }
    bool HasField(int num) const;
    Field* GetField(std::uint8_t num)
    {
        changed();
        for (Field& field : fields_)
            if (field.GetNum() == num)
                return &field;
        return nullptr;
    }
    const Field* GetField(std::uint8_t num) const
    {
        if (!changed_.set && changed_.places) {
            const std::uint8_t place = changed_.places[num];
            return place ? &fields_[place - 1u] : nullptr;
        }
        for (const Field& field : fields_)
            if (field.GetNum() == num)
                return &field;
        return nullptr;
    }
    Field* GetField(const std::string& name);
    const Field* GetField(const std::string& name) const;
    DeveloperField* GetDeveloperField(std::uint8_t developerDataIndex, std::uint8_t num);
    bool GetIsFieldAccumulated(std::uint8_t num) const;

    void AddField(const Field& field);
    void AddField(Field&& field);
    Field* AddField(std::uint8_t num);
    void SetField(const Field& field);
    void SetFields(const Mesg& mesg);
    void AddDeveloperField(const DeveloperField& field);
    void AddDeveloperField(DeveloperField&& field);
    std::vector<const FieldBase*> GetOverrideFields(std::uint8_t num) const;
    void RemoveExpandedFields();

    bool CanSupportSubField(std::uint8_t num, std::uint16_t subFieldIndex) const
    {
        return subFieldIndex == SUBFIELD_INDEX_ACTIVE_SUBFIELD || subFieldIndex == SUBFIELD_INDEX_MAIN_FIELD ||
               supportsSubField(num, subFieldIndex);
    }
    bool CanSupportSubField(const Field* field, std::uint16_t subFieldIndex) const;
    std::uint16_t GetActiveSubFieldIndex(std::uint8_t num) const;
    std::uint16_t GetActiveSubFieldIndexByFieldIndex(std::uint16_t fieldIndex) const;

#define FIT_MESG_INTEGER_ACCESSORS(FAMILY, TYPE, INVALID)                                       \
    TYPE GetField##FAMILY##Value(std::uint8_t num, std::uint8_t index = 0,                      \
                                 std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const \
    {                                                                                           \
        const Field* field = GetField(num);                                                     \
        if (!field || !CanSupportSubField(num, subFieldIndex))                                  \
            return static_cast<TYPE>(INVALID);                                                  \
        return field->Get##FAMILY##Value(index);                                                \
    }                                                                                           \
    void SetField##FAMILY##Value(std::uint8_t num, TYPE value, std::uint8_t index = 0,          \
                                 std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD);
    FIT_MESG_INTEGER_ACCESSORS(ENUM, std::uint8_t, enumInvalid)
    FIT_MESG_INTEGER_ACCESSORS(BYTE, std::uint8_t, byteInvalid)
    FIT_MESG_INTEGER_ACCESSORS(SINT8, std::int8_t, sint8Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT8, std::uint8_t, uint8Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT8Z, std::uint8_t, uint8zInvalid)
    FIT_MESG_INTEGER_ACCESSORS(SINT16, std::int16_t, sint16Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT16, std::uint16_t, uint16Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT16Z, std::uint16_t, uint16zInvalid)
    FIT_MESG_INTEGER_ACCESSORS(SINT32, std::int32_t, sint32Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT32, std::uint32_t, uint32Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT32Z, std::uint32_t, uint32zInvalid)
    FIT_MESG_INTEGER_ACCESSORS(SINT64, std::int64_t, sint64Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT64, std::uint64_t, uint64Invalid)
    FIT_MESG_INTEGER_ACCESSORS(UINT64Z, std::uint64_t, uint64zInvalid)
#undef FIT_MESG_INTEGER_ACCESSORS
#define FIT_MESG_FLOAT_ACCESSORS(FAMILY, TYPE)                                                   \
    TYPE GetField##FAMILY##Value(std::uint8_t num, std::uint8_t index = 0,                       \
                                 std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const; \
    void SetField##FAMILY##Value(std::uint8_t num, TYPE value, std::uint8_t index = 0,           \
                                 std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD);
    FIT_MESG_FLOAT_ACCESSORS(FLOAT32, float)
    FIT_MESG_FLOAT_ACCESSORS(FLOAT64, double)
#undef FIT_MESG_FLOAT_ACCESSORS
    std::wstring GetFieldSTRINGValue(std::uint8_t num, std::uint8_t index = 0,
                                     std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const;
    void SetFieldSTRINGValue(std::uint8_t num, const std::wstring& value, std::uint8_t index = 0);
    std::uint8_t GetFieldNumValues(std::uint8_t num, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const;

    // Writes a data record laid out by `definition` (this message's own layout when null);
    // returns the bytes written, 0 on failure.
    std::uint32_t Write(std::ostream& out, const MesgDefinition* definition = nullptr) const;
    static std::uint8_t WriteField(std::ostream& out, const FieldBase* field, std::uint8_t size, std::uint8_t type);

    // Empties the message and binds it to another profile entry, keeping its storage.
    void Reset(const Profile::MESG* profile, std::uint8_t localNum);

private:
    friend class Decode;                // fills the message of each data record in place
    friend class MesgBroadcaster;       // lends a decoded message to its typed listeners
    friend class detail::RecordWriter;  // writes records into its own buffer

    // Write and WriteField, appending to `bytes`; on failure the bytes up to it stay appended.
    std::uint32_t appendRecord(std::string& bytes, const MesgDefinition* definition) const;
    static std::uint8_t appendField(std::string& bytes, const FieldBase* field, std::uint8_t size, std::uint8_t type);

    // Exchanges everything but the class: profile entry, local number, fields and change mark.
    void swapContents(Mesg& other) noexcept
    {
        std::swap(profile_, other.profile_);
        std::swap(localNum_, other.localNum_);
        fields_.swap(other.fields_);
        devFields_.swap(other.devFields_);
        std::swap(changed_.set, other.changed_.set);
        std::swap(changed_.places, other.changed_.places);
    }

    // Set by every member that can change the message or hand out a field to change, and by
    // copying or moving a message into it. The decoder clears it once it has filled the message
    // and finds it clear at the next record when nobody changed the fields it left in place.
    // While it is clear, `places` (when not null) gives the place plus one of the first field of
    // each number, 0 for none: the decoder keeps that table for the message it fills.
    struct ChangeMark {
        ChangeMark() = default;
        ChangeMark(const ChangeMark&) noexcept {}
        ChangeMark& operator=(const ChangeMark&) noexcept
        {
            set = true;
            return *this;
        }
        bool set = true;
        const std::uint8_t* places = nullptr;
    };
    void changed() { changed_.set = true; }

    // Subfield maps look at the first `fieldLimit` fields only (the decoder keeps fields of the
    // previous record behind the ones it has filled).
    static constexpr std::size_t AllFields = static_cast<std::size_t>(-1);
    bool mapHolds(const Profile::SUBFIELD& sub, std::size_t fieldLimit = AllFields) const;
    bool supportsSubField(std::uint8_t num, std::uint16_t subFieldIndex) const;
    std::uint16_t activeSubField(const Profile::FIELD* entry, std::size_t fieldLimit = AllFields) const;
    // The subfield whose map the message's fields satisfy, null for the main field.
    const Profile::SUBFIELD* activeSubFieldEntry(const Profile::FIELD* entry, std::size_t fieldLimit) const
    {
        const std::uint16_t sub = activeSubField(entry, fieldLimit);
        return sub == SUBFIELD_INDEX_MAIN_FIELD ? nullptr : &entry->subFields[sub];
    }

    const Profile::MESG* profile_ = nullptr;
    std::uint8_t localNum_ = 0;
    std::vector<Field> fields_;
    std::vector<DeveloperField> devFields_;
    ChangeMark changed_;
};

class MesgDefinition {
public:
    MesgDefinition() = default;
    explicit MesgDefinition(const Mesg& mesg);

    std::uint16_t GetNum() const { return num_; }
    void SetNum(std::uint16_t num) { num_ = num; }
    std::uint8_t GetLocalNum() const { return localNum_; }
    void SetLocalNum(std::uint8_t localNum) { localNum_ = localNum; }
    void AddField(const FieldDefinition& field) { fields_.push_back(field); }
    void AddDevField(const DeveloperFieldDefinition& field) { devFields_.push_back(field); }
    void ClearFields()
    {
        fields_.clear();
        devFields_.clear();
    }
    int GetNumFields() const { return static_cast<int>(fields_.size()); }
    std::vector<FieldDefinition>& GetFields() { return fields_; }
    const std::vector<FieldDefinition>& GetFields() const { return fields_; }
    std::vector<DeveloperFieldDefinition>& GetDevFields() { return devFields_; }
    const std::vector<DeveloperFieldDefinition>& GetDevFields() const { return devFields_; }
    FieldDefinition* GetField(std::uint8_t num);
    const FieldDefinition* GetField(std::uint8_t num) const;
    FieldDefinition* GetFieldByIndex(std::uint16_t index);
    const FieldDefinition* GetFieldByIndex(std::uint16_t index) const;
    DeveloperFieldDefinition* GetDevFieldByIndex(std::uint16_t index);

    bool operator==(const MesgDefinition& other) const;
    bool Supports(const Mesg& mesg) const;
    bool Supports(const MesgDefinition& other) const;
    std::uint32_t Write(std::ostream& out) const;

private:
    friend class detail::RecordWriter;  // describes every message it writes in one definition

    // Becomes the definition of `mesg`, keeping its storage.
    void describe(const Mesg& mesg);

    std::uint16_t num_ = MESG_NUM_INVALID;
    std::uint8_t localNum_ = 0;
    std::vector<FieldDefinition> fields_;
    std::vector<DeveloperFieldDefinition> devFields_;
};

}  // namespace fit
