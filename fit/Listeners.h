// Listener interfaces of the decoder.
#pragma once

namespace fit {

class Mesg;
class MesgDefinition;
class DeveloperFieldDescription;

class MesgListener {
public:
    virtual ~MesgListener() = default;
    virtual void OnMesg(Mesg& mesg) = 0;
};

class MesgDefinitionListener {
public:
    virtual ~MesgDefinitionListener() = default;
    virtual void OnMesgDefinition(MesgDefinition& mesgDef) = 0;
};

class DeveloperFieldDescriptionListener {
public:
    virtual ~DeveloperFieldDescriptionListener() = default;
    virtual void OnDescriptionDecoded(DeveloperFieldDescription& description) = 0;
};

}  // namespace fit
