#include "fit/Profile.h"

namespace fit {

const Profile::MESG* Profile::GetMesg(std::uint16_t num)
{
    for (const MESG& mesg : mesgs)
        if (mesg.num == num)
            return &mesg;
    return nullptr;
}

const Profile::MESG* Profile::GetMesg(const std::string& name)
{
    for (const MESG& mesg : mesgs)
        if (mesg.name == name)
            return &mesg;
    return nullptr;
}

std::uint16_t Profile::FieldIndexIn(const MESG& mesg, std::uint8_t fieldNum)
{
    for (std::uint16_t i = 0; i < mesg.numFields; ++i)
        if (mesg.fields[i].num == fieldNum)
            return i;
    return FIELD_NUM_INVALID_INDEX;
}

std::uint16_t Profile::GetFieldIndex(std::uint16_t mesgNum, std::uint8_t fieldNum)
{
    const MESG* mesg = GetMesg(mesgNum);
    if (!mesg)
        return FIELD_NUM_INVALID_INDEX;
    return FieldIndexIn(*mesg, fieldNum);
}

namespace {

std::uint16_t fieldIndexByName(const Profile::MESG& mesg, const std::string& fieldName)
{
    for (std::uint16_t i = 0; i < mesg.numFields; ++i) {
        const Profile::FIELD& field = mesg.fields[i];
        if (field.name == fieldName)
            return i;
        for (std::uint16_t s = 0; s < field.numSubFields; ++s)
            if (field.subFields[s].name == fieldName)
                return i;
    }
    return FIELD_NUM_INVALID_INDEX;
}

const Profile::FIELD* fieldByName(const Profile::MESG* mesg, const std::string& fieldName)
{
    if (!mesg)
        return nullptr;
    const std::uint16_t index = fieldIndexByName(*mesg, fieldName);
    return index < mesg->numFields ? &mesg->fields[index] : nullptr;
}

}  // namespace

std::uint16_t Profile::GetFieldIndex(const std::string& mesgName, const std::string& fieldName)
{
    const MESG* mesg = GetMesg(mesgName);
    if (!mesg)
        return FIELD_NUM_INVALID_INDEX;
    return fieldIndexByName(*mesg, fieldName);
}

const Profile::FIELD* Profile::GetField(std::uint16_t mesgNum, std::uint8_t fieldNum)
{
    const MESG* mesg = GetMesg(mesgNum);
    if (!mesg)
        return nullptr;
    const std::uint16_t index = FieldIndexIn(*mesg, fieldNum);
    return index < mesg->numFields ? &mesg->fields[index] : nullptr;
}

const Profile::FIELD* Profile::GetField(const std::string& mesgName, const std::string& fieldName)
{
    return fieldByName(GetMesg(mesgName), fieldName);
}

std::uint16_t Profile::GetSubFieldIndex(const std::string& mesgName, const std::string& fieldName,
                                        const std::string& subFieldName)
{
    const FIELD* field = GetField(mesgName, fieldName);
    if (!field)
        return FIELD_NUM_INVALID_INDEX;
    for (std::uint16_t s = 0; s < field->numSubFields; ++s)
        if (field->subFields[s].name == subFieldName)
            return s;
    return FIELD_NUM_INVALID_INDEX;
}

const Profile::SUBFIELD* Profile::GetSubField(std::uint16_t mesgNum, std::uint8_t fieldNum, std::uint16_t subFieldIndex)
{
    const FIELD* field = GetField(mesgNum, fieldNum);
    if (!field || subFieldIndex >= field->numSubFields)
        return nullptr;
    return &field->subFields[subFieldIndex];
}

const Profile::SUBFIELD* Profile::GetSubField(const std::string& mesgName, const std::string& fieldName,
                                              const std::string& subFieldName)
{
    const FIELD* field = GetField(mesgName, fieldName);
    if (!field)
        return nullptr;
    const std::uint16_t s = GetSubFieldIndex(mesgName, fieldName, subFieldName);
    return s < field->numSubFields ? &field->subFields[s] : nullptr;
}

}  // namespace fit
