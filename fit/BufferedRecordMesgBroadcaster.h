#pragma once

#include "fit/RecordMesg.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fit {

class BufferedRecordMesgListener {
public:
    virtual ~BufferedRecordMesgListener() = default;
    virtual void OnBufferedRecordMesg(RecordMesg& mesg) = 0;
};

// Merges every record into one held record, so that its listeners see the latest value of each
// record field met so far.
class BufferedRecordMesgBroadcaster : public RecordMesgListener {
public:
    void AddListener(BufferedRecordMesgListener& listener);
    void RemoveListener(BufferedRecordMesgListener& listener);
    void OnMesg(RecordMesg& mesg) override;
    bool HasListeners() const { return !listeners_.empty(); }
    const RecordMesg& GetBufferedRecord() const { return record_; }

private:
    RecordMesg record_;
    std::vector<BufferedRecordMesgListener*> listeners_;
    // Where each field number was last found in the held record, plus one; checked before use,
    // as listeners may change the record.
    std::array<std::uint16_t, 256> positions_{};
};

}  // namespace fit
