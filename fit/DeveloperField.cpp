#include "fit/DeveloperField.h"

#include "fit/DeveloperData.h"
#include "fit/Mesg.h"
#include "fit/Unicode.h"

namespace fit {

namespace {

using namespace devdata;

std::vector<std::uint8_t> applicationIdBytes(const Mesg& developer)
{
    std::vector<std::uint8_t> id;
    const std::uint8_t count = developer.GetFieldNumValues(DevApplicationId);
    for (std::uint8_t i = 0; i < count; ++i)
        id.push_back(developer.GetFieldBYTEValue(DevApplicationId, i));
    return id;
}

}  // namespace

DeveloperFieldDefinition::DeveloperFieldDefinition(std::uint8_t num, std::uint8_t size, std::uint8_t developerDataIndex)
    : num_(num), size_(size), developerDataIndex_(developerDataIndex)
{
}

DeveloperFieldDefinition::DeveloperFieldDefinition(const Mesg& description, const Mesg& developer, std::uint8_t size)
    : DeveloperFieldDefinition(std::make_shared<const Mesg>(description), std::make_shared<const Mesg>(developer), size)
{
}

DeveloperFieldDefinition::DeveloperFieldDefinition(std::shared_ptr<const Mesg> description,
                                                   std::shared_ptr<const Mesg> developer, std::uint8_t size)
    : num_(description->GetFieldUINT8Value(DescFieldDefinitionNumber)),
      size_(size),
      developerDataIndex_(description->GetFieldUINT8Value(DescDeveloperDataIndex)),
      type_(description->GetFieldUINT8Value(DescFitBaseTypeId)),
      description_(std::move(description)),
      developer_(std::move(developer))
{
}

DeveloperFieldDefinition::DeveloperFieldDefinition(const DeveloperField& field)
    : DeveloperFieldDefinition(field.GetDefinition())
{
    size_ = field.GetSize();
}

DeveloperFieldDefinition::~DeveloperFieldDefinition() = default;

std::uint8_t DeveloperFieldDefinition::Write(std::ostream& out) const
{
    const char bytes[3] = {static_cast<char>(num_), static_cast<char>(size_), static_cast<char>(developerDataIndex_)};
    out.write(bytes, 3);
    return 3;
}

DeveloperField::DeveloperField(const Mesg& description, const Mesg& developer)
    : definition_(DeveloperFieldDefinition(description, developer, 0))
{
    cacheDefinition();
}

DeveloperField& DeveloperField::operator=(const DeveloperField& other)
{
    FieldBase::operator=(other);
    definition_ = other.definition_;
    copyTraits(other);
    return *this;
}

DeveloperField& DeveloperField::operator=(DeveloperField&& other) noexcept
{
    FieldBase::operator=(std::move(other));
    definition_ = std::move(other.definition_);
    copyTraits(other);
    return *this;
}

std::uint8_t DeveloperField::GetNum() const { return definition_ ? definition_->GetNum() : 0xFF; }

std::string DeveloperField::GetName() const
{
    if (!definition_ || !definition_->IsDefined())
        return {};
    return Unicode::Encode_BaseToUTF8(definition_->GetDescription()->GetFieldSTRINGValue(DescFieldName, 0));
}

std::uint8_t DeveloperField::GetType() const { return definition_ ? definition_->GetType() : FIT_BASE_TYPE_UINT8; }

std::string DeveloperField::GetUnits() const
{
    if (!definition_ || !definition_->IsDefined())
        return {};
    return Unicode::Encode_BaseToUTF8(definition_->GetDescription()->GetFieldSTRINGValue(DescUnits, 0));
}

std::vector<std::uint8_t> DeveloperField::GetAppId() const
{
    if (!definition_ || !definition_->IsDefined())
        return {};
    return applicationIdBytes(*definition_->GetDeveloper());
}

std::uint32_t DeveloperField::GetAppVersion() const
{
    if (!definition_ || !definition_->IsDefined())
        return 0;
    return definition_->GetDeveloper()->GetFieldUINT32Value(DevApplicationVersion);
}

std::uint8_t DeveloperField::GetNativeOverride() const
{
    if (!definition_ || !definition_->IsDefined())
        return 0xFF;
    return definition_->GetDescription()->GetFieldUINT8Value(DescNativeFieldNum);
}

const DeveloperFieldDefinition& DeveloperField::noDefinition()
{
    static const DeveloperFieldDefinition none;
    return none;
}

DeveloperFieldDescription::DeveloperFieldDescription(const Mesg& description, const Mesg& developer)
    : description_(std::make_shared<const Mesg>(description)), developer_(std::make_shared<const Mesg>(developer))
{
}

DeveloperFieldDescription::~DeveloperFieldDescription() = default;

std::uint8_t DeveloperFieldDescription::GetFieldDefinitionNumber() const
{
    return description_->GetFieldUINT8Value(DescFieldDefinitionNumber);
}

std::uint32_t DeveloperFieldDescription::GetApplicationVersion() const
{
    return developer_->GetFieldUINT32Value(DevApplicationVersion);
}

std::vector<std::uint8_t> DeveloperFieldDescription::GetApplicationId() const
{
    std::vector<std::uint8_t> id = applicationIdBytes(*developer_);
    if (id.size() != 16)
        id.assign(16, 0);
    return id;
}

}  // namespace fit
