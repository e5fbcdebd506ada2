#include "fit/Mesg.h"

#include <algorithm>
#include <cmath>

namespace fit {

namespace {

// The reference value a subfield map compares with: the physical value rounded half away
// from zero to a 32-bit integer; false when there is none.
bool referenceValue(const Field& field, std::uint32_t& value)
{
    const double physical = field.GetFLOAT64Value(0, SUBFIELD_INDEX_MAIN_FIELD);
    if (isFloat64Invalid(physical) || !std::isfinite(physical))
        return false;
    const double rounded = std::trunc(physical >= 0 ? physical + 0.5 : physical - 0.5);
    if (rounded < -2147483648.0 || rounded > 4294967295.0)
        return false;
    value = static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded));
    return true;
}

}  // namespace

bool Mesg::HasField(int num) const
{
    if (num < 0 || num > 255)
        return false;
    return GetField(static_cast<std::uint8_t>(num)) != nullptr;
}

const Field* Mesg::GetField(const std::string& name) const
{
    for (const Field& field : fields_) {
        if (field.GetName() == name)
            return &field;
        const std::uint16_t count = field.GetNumSubFields();
        for (std::uint16_t s = 0; s < count; ++s) {
            const Profile::SUBFIELD* sub = field.GetSubField(s);
            if (sub && sub->name == name && CanSupportSubField(&field, s))
                return &field;
        }
    }
    return nullptr;
}

Field* Mesg::GetField(const std::string& name)
{
    changed();
    return const_cast<Field*>(static_cast<const Mesg*>(this)->GetField(name));
}

DeveloperField* Mesg::GetDeveloperField(std::uint8_t developerDataIndex, std::uint8_t num)
{
    changed();
    for (DeveloperField& field : devFields_) {
        const DeveloperFieldDefinition& def = field.GetDefinition();
        if (def.GetNum() == num && def.GetDeveloperDataIndex() == developerDataIndex)
            return &field;
    }
    return nullptr;
}

bool Mesg::GetIsFieldAccumulated(std::uint8_t num) const
{
    const Field* field = GetField(num);
    return field && field->GetIsAccumulated();
}

void Mesg::AddField(const Field& field)
{
    changed();
    if (!GetField(field.GetNum()))
        fields_.push_back(field);
}

void Mesg::AddField(Field&& field)
{
    changed();
    if (!GetField(field.GetNum()))
        fields_.push_back(std::move(field));
}

Field* Mesg::AddField(std::uint8_t num)
{
    changed();
    if (Field* field = GetField(num))
        return field;
    if (profile_)
        fields_.push_back(Field::ForEntry(profile_, Profile::FieldIndexIn(*profile_, num)));
    else
        fields_.push_back(Field(GetNum(), num));
    return &fields_.back();
}

void Mesg::SetField(const Field& field)
{
    changed();
    if (Field* existing = GetField(field.GetNum()))
        *existing = field;
    else
        fields_.push_back(field);
}

void Mesg::SetFields(const Mesg& mesg)
{
    if (mesg.GetNum() != GetNum())
        return;
    for (const Field& field : mesg.fields_)
        SetField(field);
}

void Mesg::AddDeveloperField(const DeveloperField& field)
{
    changed();
    for (DeveloperField& existing : devFields_) {
        if (existing.GetDefinition() == field.GetDefinition()) {
            existing = field;
            return;
        }
    }
    devFields_.push_back(field);
}

void Mesg::AddDeveloperField(DeveloperField&& field)
{
    changed();
    for (DeveloperField& existing : devFields_) {
        if (existing.GetDefinition() == field.GetDefinition()) {
            existing = std::move(field);
            return;
        }
    }
    devFields_.push_back(std::move(field));
}

std::vector<const FieldBase*> Mesg::GetOverrideFields(std::uint8_t num) const
{
    std::vector<const FieldBase*> result;
    if (const Field* field = GetField(num))
        result.push_back(field);
    for (const DeveloperField& field : devFields_)
        if (field.GetNativeOverride() == num)
            result.push_back(&field);
    return result;
}

void Mesg::RemoveExpandedFields()
{
    changed();
    std::erase_if(fields_, [](const Field& field) { return field.GetIsExpanded(); });
}

bool Mesg::mapHolds(const Profile::SUBFIELD& sub, std::size_t fieldLimit) const
{
    const std::size_t limit = std::min(fieldLimit, fields_.size());
    for (std::uint8_t m = 0; m < sub.numMaps; ++m) {
        const Field* ref = nullptr;
        for (std::size_t f = 0; f < limit && !ref; ++f)
            if (fields_[f].GetNum() == sub.maps[m].refFieldNum)
                ref = &fields_[f];
        std::uint32_t value;
        if (ref && referenceValue(*ref, value) && value == sub.maps[m].refFieldValue)
            return true;
    }
    return false;
}

bool Mesg::supportsSubField(std::uint8_t num, std::uint16_t subFieldIndex) const
{
    if (!profile_)
        return false;
    const std::uint16_t index = Profile::FieldIndexIn(*profile_, num);
    if (index >= profile_->numFields)
        return false;
    const Profile::FIELD& entry = profile_->fields[index];
    if (subFieldIndex >= entry.numSubFields)
        return false;
    return mapHolds(entry.subFields[subFieldIndex]);
}

bool Mesg::CanSupportSubField(const Field* field, std::uint16_t subFieldIndex) const
{
    if (!field)
        return false;
    if (subFieldIndex == SUBFIELD_INDEX_ACTIVE_SUBFIELD || subFieldIndex == SUBFIELD_INDEX_MAIN_FIELD)
        return true;
    const Profile::SUBFIELD* sub = field->GetSubField(subFieldIndex);
    return sub && mapHolds(*sub);
}

std::uint16_t Mesg::activeSubField(const Profile::FIELD* entry, std::size_t fieldLimit) const
{
    if (!entry)
        return SUBFIELD_INDEX_MAIN_FIELD;
    for (std::uint16_t s = 0; s < entry->numSubFields; ++s)
        if (mapHolds(entry->subFields[s], fieldLimit))
            return s;
    return SUBFIELD_INDEX_MAIN_FIELD;
}

std::uint16_t Mesg::GetActiveSubFieldIndex(std::uint8_t num) const
{
    if (!profile_)
        return SUBFIELD_INDEX_MAIN_FIELD;
    const std::uint16_t index = Profile::FieldIndexIn(*profile_, num);
    return activeSubField(index < profile_->numFields ? &profile_->fields[index] : nullptr);
}

std::uint16_t Mesg::GetActiveSubFieldIndexByFieldIndex(std::uint16_t fieldIndex) const
{
    if (fieldIndex >= fields_.size())
        return SUBFIELD_INDEX_MAIN_FIELD;
    return activeSubField(fields_[fieldIndex].GetEntry());
}

#define FIT_MESG_INTEGER_SETTER(FAMILY, TYPE)                                                                         \
    void Mesg::SetField##FAMILY##Value(std::uint8_t num, TYPE value, std::uint8_t index, std::uint16_t subFieldIndex) \
    {                                                                                                                 \
        if (!CanSupportSubField(num, subFieldIndex))                                                                  \
            return;                                                                                                   \
        AddField(num)->Set##FAMILY##Value(value, index);                                                              \
    }

FIT_MESG_INTEGER_SETTER(ENUM, std::uint8_t)
FIT_MESG_INTEGER_SETTER(BYTE, std::uint8_t)
FIT_MESG_INTEGER_SETTER(SINT8, std::int8_t)
FIT_MESG_INTEGER_SETTER(UINT8, std::uint8_t)
FIT_MESG_INTEGER_SETTER(UINT8Z, std::uint8_t)
FIT_MESG_INTEGER_SETTER(SINT16, std::int16_t)
FIT_MESG_INTEGER_SETTER(UINT16, std::uint16_t)
FIT_MESG_INTEGER_SETTER(UINT16Z, std::uint16_t)
FIT_MESG_INTEGER_SETTER(SINT32, std::int32_t)
FIT_MESG_INTEGER_SETTER(UINT32, std::uint32_t)
FIT_MESG_INTEGER_SETTER(UINT32Z, std::uint32_t)
FIT_MESG_INTEGER_SETTER(SINT64, std::int64_t)
FIT_MESG_INTEGER_SETTER(UINT64, std::uint64_t)
FIT_MESG_INTEGER_SETTER(UINT64Z, std::uint64_t)
#undef FIT_MESG_INTEGER_SETTER

#define FIT_MESG_FLOAT_ACCESSORS(FAMILY, TYPE, INVALID)                                                               \
    TYPE Mesg::GetField##FAMILY##Value(std::uint8_t num, std::uint8_t index, std::uint16_t subFieldIndex) const       \
    {                                                                                                                 \
        const Field* field = GetField(num);                                                                           \
        if (!field || !CanSupportSubField(num, subFieldIndex))                                                        \
            return INVALID;                                                                                           \
        if (subFieldIndex == SUBFIELD_INDEX_ACTIVE_SUBFIELD)                                                          \
            subFieldIndex = GetActiveSubFieldIndex(num);                                                              \
        return field->Get##FAMILY##Value(index, subFieldIndex);                                                       \
    }                                                                                                                 \
    void Mesg::SetField##FAMILY##Value(std::uint8_t num, TYPE value, std::uint8_t index, std::uint16_t subFieldIndex) \
    {                                                                                                                 \
        if (!CanSupportSubField(num, subFieldIndex))                                                                  \
            return;                                                                                                   \
        if (subFieldIndex == SUBFIELD_INDEX_ACTIVE_SUBFIELD)                                                          \
            subFieldIndex = GetActiveSubFieldIndex(num);                                                              \
        AddField(num)->Set##FAMILY##Value(value, index, subFieldIndex);                                               \
    }

FIT_MESG_FLOAT_ACCESSORS(FLOAT32, float, float32Invalid())
FIT_MESG_FLOAT_ACCESSORS(FLOAT64, double, float64Invalid())
#undef FIT_MESG_FLOAT_ACCESSORS

std::wstring Mesg::GetFieldSTRINGValue(std::uint8_t num, std::uint8_t index, std::uint16_t subFieldIndex) const
{
    const Field* field = GetField(num);
    if (!field || !CanSupportSubField(num, subFieldIndex))
        return {};
    if (subFieldIndex == SUBFIELD_INDEX_ACTIVE_SUBFIELD)
        subFieldIndex = GetActiveSubFieldIndex(num);
    return field->GetSTRINGValue(index, subFieldIndex);
}

void Mesg::SetFieldSTRINGValue(std::uint8_t num, const std::wstring& value, std::uint8_t index)
{
    changed();
    AddField(num)->SetSTRINGValue(value, index);
}

std::uint8_t Mesg::GetFieldNumValues(std::uint8_t num, std::uint16_t subFieldIndex) const
{
    const Field* field = GetField(num);
    if (!field || !CanSupportSubField(num, subFieldIndex))
        return 0;
    return field->GetNumValues();
}

std::uint8_t Mesg::appendField(std::string& bytes, const FieldBase* field, std::uint8_t size, std::uint8_t type)
{
    std::size_t written = 0;
    if (field) {
        written = field->appendTo(bytes);
        if (written == 0)
            return 0;
    }
    if (written >= size)
        return static_cast<std::uint8_t>(written);
    const std::uint8_t num = type & BaseTypeNumMask;
    if (num >= BaseTypeCount)
        return 0;
    const std::uint8_t elemSize = baseTypeSizes[num];
    for (std::size_t i = written; i < size; ++i)
        bytes.push_back(static_cast<char>(baseTypeInvalidBytes[num][i % elemSize]));
    return size;
}

std::uint8_t Mesg::WriteField(std::ostream& out, const FieldBase* field, std::uint8_t size, std::uint8_t type)
{
    std::string bytes;
    const std::uint8_t written = appendField(bytes, field, size, type);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return written;
}

std::uint32_t Mesg::appendRecord(std::string& bytes, const MesgDefinition* definition) const
{
    bytes.push_back(static_cast<char>(localNum_ & 0x0F));
    MesgDefinition own;
    if (!definition) {
        own = MesgDefinition(*this);
        definition = &own;
    }
    std::uint32_t total = 1;
    for (const FieldDefinition& fieldDef : definition->GetFields()) {
        const std::uint8_t n = appendField(bytes, GetField(fieldDef.GetNum()), fieldDef.GetSize(), fieldDef.GetType());
        if (n == 0)
            return 0;
        total += n;
    }
    for (const DeveloperFieldDefinition& devDef : definition->GetDevFields()) {
        const DeveloperField* field = nullptr;
        for (const DeveloperField& candidate : devFields_) {
            const DeveloperFieldDefinition& def = candidate.GetDefinition();
            if (def.GetNum() == devDef.GetNum() && def.GetDeveloperDataIndex() == devDef.GetDeveloperDataIndex()) {
                field = &candidate;
                break;
            }
        }
        const std::uint8_t n = appendField(bytes, field, devDef.GetSize(), devDef.GetType());
        if (n == 0)
            return 0;
        total += n;
    }
    return total;
}

std::uint32_t Mesg::Write(std::ostream& out, const MesgDefinition* definition) const
{
    std::string bytes;
    const std::uint32_t written = appendRecord(bytes, definition);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return written;
}

void Mesg::Reset(const Profile::MESG* profile, std::uint8_t localNum)
{
    changed();
    profile_ = profile;
    localNum_ = localNum & 0x0F;
    fields_.clear();
    devFields_.clear();
}

MesgDefinition::MesgDefinition(const Mesg& mesg) { describe(mesg); }

void MesgDefinition::describe(const Mesg& mesg)
{
    num_ = mesg.GetNum();
    localNum_ = mesg.GetLocalNum();
    fields_.clear();
    devFields_.clear();
    fields_.reserve(static_cast<std::size_t>(mesg.GetNumFields()));
    for (int i = 0; i < mesg.GetNumFields(); ++i)
        fields_.emplace_back(*mesg.GetFieldByIndex(static_cast<std::uint16_t>(i)));
    for (const DeveloperField& field : mesg.GetDeveloperFields())
        devFields_.emplace_back(field);
}

FieldDefinition* MesgDefinition::GetField(std::uint8_t num)
{
    for (FieldDefinition& field : fields_)
        if (field.GetNum() == num)
            return &field;
    return nullptr;
}

const FieldDefinition* MesgDefinition::GetField(std::uint8_t num) const
{
    return const_cast<MesgDefinition*>(this)->GetField(num);
}

FieldDefinition* MesgDefinition::GetFieldByIndex(std::uint16_t index)
{
    return index < fields_.size() ? &fields_[index] : nullptr;
}

const FieldDefinition* MesgDefinition::GetFieldByIndex(std::uint16_t index) const
{
    return index < fields_.size() ? &fields_[index] : nullptr;
}

DeveloperFieldDefinition* MesgDefinition::GetDevFieldByIndex(std::uint16_t index)
{
    return index < devFields_.size() ? &devFields_[index] : nullptr;
}

bool MesgDefinition::operator==(const MesgDefinition& other) const
{
    return num_ == other.num_ && localNum_ == other.localNum_ && fields_ == other.fields_;
}

bool MesgDefinition::Supports(const Mesg& mesg) const { return Supports(MesgDefinition(mesg)); }

bool MesgDefinition::Supports(const MesgDefinition& other) const
{
    if (num_ != other.num_ || localNum_ != other.localNum_)
        return false;
    for (const FieldDefinition& field : other.fields_) {
        const FieldDefinition* mine = GetField(field.GetNum());
        if (!mine || mine->GetSize() < field.GetSize())
            return false;
    }
    return true;
}

std::uint32_t MesgDefinition::Write(std::ostream& out) const
{
    const std::uint8_t arch = GetArch();
    std::uint8_t header = static_cast<std::uint8_t>((localNum_ & 0x0F) | 0x40);
    if (!devFields_.empty())
        header |= 0x20;
    out.put(static_cast<char>(header));
    out.put(0);
    out.put(static_cast<char>(arch));
    const char low = static_cast<char>(num_ & 0xFF);
    const char high = static_cast<char>(num_ >> 8);
    out.put(arch == 0 ? low : high);
    out.put(arch == 0 ? high : low);
    out.put(static_cast<char>(fields_.size()));
    std::uint32_t total = 6;
    for (const FieldDefinition& field : fields_) {
        const std::uint8_t n = field.Write(out);
        if (n == 0)
            return 0;
        total += n;
    }
    if (!devFields_.empty()) {
        out.put(static_cast<char>(devFields_.size()));
        total += 1;
        for (const DeveloperFieldDefinition& field : devFields_)
            total += field.Write(out);
    }
    return total;
}

}  // namespace fit
