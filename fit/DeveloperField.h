// Developer fields: fields described inside a FIT file by a developer_data_id message (207) and
// one field_description message (206) per field.
#pragma once

#include "fit/FieldBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace fit {

class Mesg;
class DeveloperField;

// The describing messages are immutable once attached, so copies of a definition share them;
// each copy keeps them alive on its own.
class DeveloperFieldDefinition {
public:
    DeveloperFieldDefinition() = default;
    DeveloperFieldDefinition(std::uint8_t num, std::uint8_t size, std::uint8_t developerDataIndex);
    DeveloperFieldDefinition(const Mesg& description, const Mesg& developer, std::uint8_t size);
    explicit DeveloperFieldDefinition(const DeveloperField& field);
    DeveloperFieldDefinition(const DeveloperFieldDefinition&) = default;
    DeveloperFieldDefinition(DeveloperFieldDefinition&&) noexcept = default;
    DeveloperFieldDefinition& operator=(const DeveloperFieldDefinition&) = default;
    DeveloperFieldDefinition& operator=(DeveloperFieldDefinition&&) noexcept = default;
    virtual ~DeveloperFieldDefinition();

    bool IsDefined() const { return description_ && developer_; }
    std::uint8_t GetNum() const { return num_; }
    std::uint8_t GetSize() const { return size_; }
    std::uint8_t GetDeveloperDataIndex() const { return developerDataIndex_; }
    std::uint8_t GetType() const { return type_; }
    const Mesg* GetDescription() const { return description_.get(); }
    const Mesg* GetDeveloper() const { return developer_.get(); }

    bool operator==(const DeveloperFieldDefinition& other) const
    {
        return num_ == other.num_ && developerDataIndex_ == other.developerDataIndex_;
    }
    std::uint8_t Write(std::ostream& out) const;

private:
    friend class Decode;  // shares the describing messages it keeps

    DeveloperFieldDefinition(std::shared_ptr<const Mesg> description, std::shared_ptr<const Mesg> developer,
                             std::uint8_t size);

    std::uint8_t num_ = 0xFF;
    std::uint8_t size_ = 0;
    std::uint8_t developerDataIndex_ = 0xFF;
    std::uint8_t type_ = FIT_BASE_TYPE_UINT8;  // description field 2 when defined
    std::shared_ptr<const Mesg> description_;
    std::shared_ptr<const Mesg> developer_;
};

class DeveloperField final : public FieldBase {
public:
    DeveloperField() { cacheDefinition(); }
    explicit DeveloperField(const DeveloperFieldDefinition& definition) : definition_(definition) { cacheDefinition(); }
    DeveloperField(const Mesg& description, const Mesg& developer);
    DeveloperField(const DeveloperField&) = default;
    DeveloperField(DeveloperField&&) noexcept = default;
    DeveloperField& operator=(const DeveloperField& other);
    DeveloperField& operator=(DeveloperField&& other) noexcept;
    ~DeveloperField() override = default;

    using FieldBase::GetName;
    using FieldBase::GetOffset;
    using FieldBase::GetScale;
    using FieldBase::GetSubField;
    using FieldBase::GetType;
    using FieldBase::GetUnits;

    bool GetIsAccumulated() const override { return false; }
    bool IsValid() const override { return definition_.has_value(); }
    std::uint8_t GetNum() const override;
    std::string GetName() const override;
    std::uint8_t GetType() const override;
    std::string GetUnits() const override;
    double GetScale() const override { return 1.0; }
    double GetOffset() const override { return 0.0; }
    const Profile::SUBFIELD* GetSubField(std::uint16_t) const override { return nullptr; }
    std::uint16_t GetNumSubFields() const override { return 0; }
    const Profile::FIELD_COMPONENT* GetComponent(std::uint16_t) const override { return nullptr; }
    std::uint16_t GetNumComponents() const override { return 0; }

    std::vector<std::uint8_t> GetAppId() const;
    std::uint32_t GetAppVersion() const;
    std::uint8_t GetNativeOverride() const;
    // The definition; a default one when the field has none.
    const DeveloperFieldDefinition& GetDefinition() const { return definition_ ? *definition_ : noDefinition(); }

private:
    static const DeveloperFieldDefinition& noDefinition();
    void cacheDefinition()
    {
        cacheTraits(definition_ ? definition_->GetType() : FIT_BASE_TYPE_UINT8, definition_.has_value());
    }

    std::optional<DeveloperFieldDefinition> definition_;
};

class DeveloperFieldDescription {
public:
    DeveloperFieldDescription(const Mesg& description, const Mesg& developer);
    DeveloperFieldDescription(const DeveloperFieldDescription&) = default;
    DeveloperFieldDescription& operator=(const DeveloperFieldDescription&) = default;
    virtual ~DeveloperFieldDescription();

    std::uint8_t GetFieldDefinitionNumber() const;
    std::uint32_t GetApplicationVersion() const;
    std::vector<std::uint8_t> GetApplicationId() const;

private:
    std::shared_ptr<const Mesg> description_;
    std::shared_ptr<const Mesg> developer_;
};

}  // namespace fit
