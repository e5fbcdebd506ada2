// A field of a FIT message described by the profile, and the three-byte field definition of a
// definition record.
#pragma once

#include "fit/FieldBase.h"
#include "fit/Profile.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace fit {

class Field final : public FieldBase {
public:
    Field() { cacheEntry(); }
    Field(const Field&) = default;
    Field(Field&&) noexcept = default;
    Field& operator=(const Field& other)
    {
        FieldBase::operator=(other);
        takeDescription(other);
        return *this;
    }
    Field& operator=(Field&& other) noexcept
    {
        FieldBase::operator=(std::move(other));
        takeDescription(other);
        return *this;
    }
    ~Field() override = default;
    Field(Profile::MESG_INDEX mesgIndex, std::uint16_t fieldIndex);
    Field(std::uint16_t mesgNum, std::uint8_t fieldNum);
    Field(const std::string& mesgName, const std::string& fieldName);
    // A field of a known profile entry at a known position (no lookups).
    static Field ForEntry(const Profile::MESG* mesg, std::uint16_t fieldIndex)
    {
        Field field;
        field.mesg_ = mesg;
        field.index_ = fieldIndex;
        field.cacheEntry();
        return field;
    }

    using FieldBase::GetName;
    using FieldBase::GetOffset;
    using FieldBase::GetScale;
    using FieldBase::GetSubField;
    using FieldBase::GetType;
    using FieldBase::GetUnits;

    bool GetIsAccumulated() const override;
    bool IsValid() const override { return index_ != FIELD_NUM_INVALID_INDEX; }
    std::uint8_t GetNum() const override { return num_; }
    std::string GetName() const override;
    std::uint8_t GetType() const override;
    std::string GetUnits() const override;
    double GetScale() const override;
    double GetOffset() const override;
    const Profile::SUBFIELD* GetSubField(std::uint16_t subFieldIndex) const override;
    std::uint16_t GetNumSubFields() const override;
    const Profile::FIELD_COMPONENT* GetComponent(std::uint16_t component) const override;
    std::uint16_t GetNumComponents() const override;
    virtual void SetBaseType(std::uint8_t type)
    {
        typeOverride_ = type;
        cacheEntry();
    }

    std::uint16_t GetIndex() const { return index_; }
    bool GetIsExpanded() const { return expanded_ != 0; }
    void SetIsExpanded(bool expanded) { expanded_ = expanded ? 1 : 0; }
    const Profile::MESG* GetMesgEntry() const { return mesg_; }
    // The profile entry of the field, or null when the field has none.
    const Profile::FIELD* GetEntry() const
    {
        return mesg_ && index_ < mesg_->numFields ? &mesg_->fields[index_] : nullptr;
    }

private:
    friend class Decode;  // rebinds the fields of its message from record to record

    bool boundTo(const Profile::MESG* mesg, std::uint16_t index, std::uint8_t typeOverride, bool expanded) const
    {
        return mesg_ == mesg && index_ == index && typeOverride_ == typeOverride && expanded_ == (expanded ? 1 : 0);
    }
    void bind(const Profile::MESG* mesg, std::uint16_t index, std::uint8_t typeOverride, bool expanded)
    {
        mesg_ = mesg;
        index_ = index;
        typeOverride_ = typeOverride;
        expanded_ = expanded ? 1 : 0;
        cacheEntry();
    }
    void takeDescription(const Field& other)
    {
        mesg_ = other.mesg_;
        index_ = other.index_;
        num_ = other.num_;
        typeOverride_ = other.typeOverride_;
        expanded_ = other.expanded_;
        copyTraits(other);
    }
    // The number, base type and validity follow from the entry and the type override alone.
    void cacheEntry()
    {
        const Profile::FIELD* entry = GetEntry();
        num_ = entry ? entry->num : FIELD_NUM_INVALID;
        cacheTraits(typeOverride_ != 0xFF ? typeOverride_
                    : entry               ? entry->baseType
                                          : std::uint8_t{0xFF},
                    index_ != FIELD_NUM_INVALID_INDEX);
    }

    const Profile::MESG* mesg_ = nullptr;
    std::uint16_t index_ = FIELD_NUM_INVALID_INDEX;
    std::uint8_t num_ = FIELD_NUM_INVALID;  // the entry's number, fixed with the entry
    std::uint8_t typeOverride_ = 0xFF;
    std::uint8_t expanded_ = 0;
};

class FieldDefinition {
public:
    FieldDefinition() = default;
    explicit FieldDefinition(const Field& field);
    explicit FieldDefinition(const Field* field);
    FieldDefinition(std::uint8_t num, std::uint8_t size, std::uint8_t type) : num_(num), size_(size), type_(type) {}

    std::uint8_t GetNum() const { return num_; }
    std::uint8_t GetSize() const { return size_; }
    std::uint8_t GetType() const { return type_; }
    void SetNum(std::uint8_t num) { num_ = num; }
    void SetSize(std::uint8_t size) { size_ = size; }
    void SetType(std::uint8_t type) { type_ = type; }

    bool operator==(const FieldDefinition& other) const = default;
    std::uint8_t Write(std::ostream& out) const;

private:
    std::uint8_t num_ = FIELD_NUM_INVALID;
    std::uint8_t size_ = 0;
    std::uint8_t type_ = 0xFF;
};

}  // namespace fit
