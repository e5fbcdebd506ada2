#include "fit/BufferedRecordMesgBroadcaster.h"
#include "fit/MesgWithEventBroadcaster.h"

#include <algorithm>

namespace fit {

namespace {

template <class L>
void removeFirst(std::vector<L*>& list, L& listener)
{
    const auto it = std::find(list.begin(), list.end(), &listener);
    if (it != list.end())
        list.erase(it);
}

} // namespace

void MesgWithEventBroadcaster::AddListener(MesgWithEventListener& listener)
{
    listeners_.push_back(&listener);
}

void MesgWithEventBroadcaster::RemoveListener(MesgWithEventListener& listener)
{
    removeFirst(listeners_, listener);
}

void MesgWithEventBroadcaster::OnMesg(MesgWithEvent& mesg)
{
    Broadcast(mesg);
}

void MesgWithEventBroadcaster::Broadcast(MesgWithEvent& mesg)
{
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->OnMesg(mesg);
}

void BufferedRecordMesgBroadcaster::AddListener(BufferedRecordMesgListener& listener)
{
    listeners_.push_back(&listener);
}

void BufferedRecordMesgBroadcaster::RemoveListener(BufferedRecordMesgListener& listener)
{
    removeFirst(listeners_, listener);
}

void BufferedRecordMesgBroadcaster::OnMesg(RecordMesg& mesg)
{
    // The same merge as record_.SetFields(mesg), with the held field found by its last place.
    if (mesg.GetNum() == record_.GetNum()) {
        for (int i = 0; i < mesg.GetNumFields(); ++i) {
            const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(i));
            std::uint16_t& position = positions_[field.GetNum()];
            Field* held = position > 0 ? record_.GetFieldByIndex(static_cast<std::uint16_t>(position - 1)) : nullptr;
            if (!held || held->GetNum() != field.GetNum())
                held = record_.GetField(field.GetNum());
            if (held) {
                *held = field;
            } else {
                record_.SetField(field);
                held = record_.GetFieldByIndex(static_cast<std::uint16_t>(record_.GetNumFields() - 1));
            }
            position = static_cast<std::uint16_t>(held - record_.GetFieldByIndex(0) + 1);
        }
    }
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->OnBufferedRecordMesg(record_);
}

} // namespace fit
