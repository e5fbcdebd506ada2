// The common interface of the six messages that carry an event (activity, session, lap, length,
// event and segment lap).
#pragma once

#include <cstdint>

namespace fit {

class MesgWithEvent {
public:
    virtual ~MesgWithEvent() = default;
    virtual std::uint32_t GetTimestamp() const = 0;
    virtual void SetTimestamp(std::uint32_t timestamp) = 0;
    virtual std::uint8_t GetEvent() const = 0;
    virtual void SetEvent(std::uint8_t event) = 0;
    virtual std::uint8_t GetEventType() const = 0;
    virtual void SetEventType(std::uint8_t eventType) = 0;
    virtual std::uint8_t GetEventGroup() const = 0;
    virtual void SetEventGroup(std::uint8_t eventGroup) = 0;
};

class MesgWithEventListener {
public:
    virtual ~MesgWithEventListener() = default;
    virtual void OnMesg(MesgWithEvent& mesg) = 0;
};

}  // namespace fit
