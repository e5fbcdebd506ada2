#pragma once

#include "fit/MesgWithEvent.h"

#include <array>
#include <memory>
#include <vector>

namespace fit {

// Receives every message with an event, in file order, and passes each on to its listeners.
class MesgWithEventBroadcaster : public MesgWithEventListener {
public:
    void AddListener(MesgWithEventListener& listener);
    void RemoveListener(MesgWithEventListener& listener);
    void OnMesg(MesgWithEvent& mesg) override;
    void Broadcast(MesgWithEvent& mesg);
    bool HasListeners() const { return !listeners_.empty(); }

private:
    std::vector<MesgWithEventListener*> listeners_;
    // One list per event group, for grouping start and stop events, which nothing does yet: all
    // 256 are made together when first needed, so that a broadcaster costs no 256 lists to make
    // and destroy.
    std::unique_ptr<std::array<std::vector<MesgWithEvent*>, 256>> eventGroups_;
};

}  // namespace fit
