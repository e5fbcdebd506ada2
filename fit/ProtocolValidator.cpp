#include "fit/ProtocolValidator.h"

#include "fit/Mesg.h"

namespace fit {

namespace {

// Base type numbers from 14 up (sint64, uint64, uint64z) exist in protocol 2.0 only.
bool v1BaseType(std::uint8_t type) { return (type & BaseTypeNumMask) < BaseSint64; }

}  // namespace

bool V1Validator::ValidateMesg(const Mesg& mesg) const
{
    if (mesg.GetNumDevFields() > 0)
        return false;
    for (int i = 0; i < mesg.GetNumFields(); ++i)
        if (!v1BaseType(mesg.GetFieldByIndex(static_cast<std::uint16_t>(i))->GetType()))
            return false;
    return true;
}

bool V1Validator::ValidateMesgDefn(const MesgDefinition& definition) const
{
    if (!definition.GetDevFields().empty())
        return false;
    for (const FieldDefinition& field : definition.GetFields())
        if (!v1BaseType(field.GetType()))
            return false;
    return true;
}

ProtocolValidator::ProtocolValidator(ProtocolVersion version)
{
    if (version == ProtocolVersion::Protocol10)
        validator_ = std::make_unique<V1Validator>();
}

bool ProtocolValidator::ValidateMesg(const Mesg& mesg) const { return !validator_ || validator_->ValidateMesg(mesg); }

bool ProtocolValidator::ValidateMesgDefn(const MesgDefinition& definition) const
{
    return !validator_ || validator_->ValidateMesgDefn(definition);
}

}  // namespace fit
