// Rules of a FIT protocol version for what may be written: protocol 1.0 knows neither developer
// fields nor the 64-bit integer base types.
#pragma once

#include "fit/Fit.h"

#include <memory>

namespace fit {

class Mesg;
class MesgDefinition;

class Validator {
public:
    virtual ~Validator() = default;
    virtual bool ValidateMesg(const Mesg& mesg) const = 0;
    virtual bool ValidateMesgDefn(const MesgDefinition& definition) const = 0;
};

class V1Validator : public Validator {
public:
    bool ValidateMesg(const Mesg& mesg) const override;
    bool ValidateMesgDefn(const MesgDefinition& definition) const override;
};

class ProtocolValidator : public Validator {
public:
    explicit ProtocolValidator(ProtocolVersion version);
    bool ValidateMesg(const Mesg& mesg) const override;
    bool ValidateMesgDefn(const MesgDefinition& definition) const override;

private:
    std::unique_ptr<Validator> validator_;
};

}  // namespace fit
