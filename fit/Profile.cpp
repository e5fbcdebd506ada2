#include "fit/Profile.h"

#include <array>
#include <functional>
#include <iterator>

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

namespace {

// For every message of the profile, the position of each field number (the first field with
// that number, as a scan finds it), FIELD_NUM_INVALID_INDEX where there is none: decoding looks
// up each field of each definition, and a scan of a message's fields costs as many compares as
// the message has fields.
struct FieldPositions {
    std::array<std::array<std::uint16_t, 256>, Profile::MESGS> byNumber;

    FieldPositions()
    {
        for (std::uint16_t m = 0; m < Profile::MESGS; ++m) {
            byNumber[m].fill(FIELD_NUM_INVALID_INDEX);
            const Profile::MESG& mesg = Profile::mesgs[m];
            for (std::uint16_t i = mesg.numFields; i-- > 0;)
                byNumber[m][mesg.fields[i].num] = i;
        }
    }
};

const FieldPositions& fieldPositions()
{
    static const FieldPositions positions;
    return positions;
}

}  // namespace

std::uint16_t Profile::FieldIndexIn(const MESG& mesg, std::uint8_t fieldNum)
{
    const std::less<const MESG*> before;
    if (!before(&mesg, std::begin(mesgs)) && before(&mesg, std::end(mesgs)))
        return fieldPositions().byNumber[static_cast<std::size_t>(&mesg - std::begin(mesgs))][fieldNum];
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
