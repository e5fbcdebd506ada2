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
    record_.SetFields(mesg);
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->OnBufferedRecordMesg(record_);
}

} // namespace fit
