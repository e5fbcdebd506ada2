#pragma once

#include "fit/RecordMesg.h"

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
    const RecordMesg& GetBufferedRecord() const { return record_; }

private:
    RecordMesg record_;
    std::vector<BufferedRecordMesgListener*> listeners_;
};

} // namespace fit
