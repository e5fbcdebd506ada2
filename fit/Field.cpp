#include "fit/Field.h"

namespace fit {

Field::Field(Profile::MESG_INDEX mesgIndex, std::uint16_t fieldIndex)
    : mesg_(&Profile::mesgs[mesgIndex]), index_(fieldIndex)
{
    cacheEntry();
}

Field::Field(std::uint16_t mesgNum, std::uint8_t fieldNum)
    : mesg_(Profile::GetMesg(mesgNum)), index_(Profile::GetFieldIndex(mesgNum, fieldNum))
{
    cacheEntry();
}

Field::Field(const std::string& mesgName, const std::string& fieldName)
    : mesg_(Profile::GetMesg(mesgName)), index_(Profile::GetFieldIndex(mesgName, fieldName))
{
    cacheEntry();
}

bool Field::GetIsAccumulated() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry && entry->isAccumulated;
}

std::string Field::GetName() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry ? std::string(entry->name) : std::string("unknown");
}

std::uint8_t Field::GetType() const
{
    if (typeOverride_ != 0xFF)
        return typeOverride_;
    const Profile::FIELD* entry = GetEntry();
    return entry ? entry->baseType : 0xFF;
}

std::string Field::GetUnits() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry ? std::string(entry->units) : std::string();
}

double Field::GetScale() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry ? entry->scale : 1.0;
}

double Field::GetOffset() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry ? entry->offset : 0.0;
}

const Profile::SUBFIELD* Field::GetSubField(std::uint16_t subFieldIndex) const
{
    const Profile::FIELD* entry = GetEntry();
    return entry && subFieldIndex < entry->numSubFields ? &entry->subFields[subFieldIndex] : nullptr;
}

std::uint16_t Field::GetNumSubFields() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry ? entry->numSubFields : 0;
}

const Profile::FIELD_COMPONENT* Field::GetComponent(std::uint16_t component) const
{
    const Profile::FIELD* entry = GetEntry();
    return entry && component < entry->numComponents ? &entry->components[component] : nullptr;
}

std::uint16_t Field::GetNumComponents() const
{
    const Profile::FIELD* entry = GetEntry();
    return entry ? entry->numComponents : 0;
}

FieldDefinition::FieldDefinition(const Field& field)
    : num_(field.GetNum()), size_(field.GetSize()), type_(field.GetType())
{
}

FieldDefinition::FieldDefinition(const Field* field)
{
    if (field)
        *this = FieldDefinition(*field);
}

std::uint8_t FieldDefinition::Write(std::ostream& out) const
{
    const char bytes[3] = {static_cast<char>(num_), static_cast<char>(size_), static_cast<char>(type_)};
    out.write(bytes, 3);
    return 3;
}

}  // namespace fit
