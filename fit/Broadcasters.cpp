#include "fit/BufferedRecordMesgBroadcaster.h"
#include "fit/MesgWithEventBroadcaster.h"

#include <algorithm>
#include <utility>

namespace fit {

namespace {

template <class L>
void removeFirst(std::vector<L*>& list, L& listener)
{
    const auto it = std::find(list.begin(), list.end(), &listener);
    if (it != list.end())
        list.erase(it);
}

}  // namespace

void MesgWithEventBroadcaster::AddListener(MesgWithEventListener& listener) { listeners_.push_back(&listener); }

void MesgWithEventBroadcaster::RemoveListener(MesgWithEventListener& listener) { removeFirst(listeners_, listener); }

void MesgWithEventBroadcaster::OnMesg(MesgWithEvent& mesg) { Broadcast(mesg); }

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
    if (mesg.GetNum() == record_.GetNum() && mesg.GetNumFields() > 0) {
        const Field* incoming = std::as_const(mesg).GetFieldByIndex(0);
        const std::size_t count = static_cast<std::size_t>(mesg.GetNumFields());
        Field* held = record_.GetFieldByIndex(0);
        std::size_t heldCount = static_cast<std::size_t>(record_.GetNumFields());
        for (std::size_t i = 0; i < count; ++i) {
            const Field& field = incoming[i];
            std::uint16_t& position = positions_[field.GetNum()];
            std::size_t place = position - std::size_t{1};
            if (position == 0 || place >= heldCount || held[place].GetNum() != field.GetNum()) {
                record_.SetField(field);
                held = record_.GetFieldByIndex(0);
                heldCount = static_cast<std::size_t>(record_.GetNumFields());
                place = static_cast<std::size_t>(record_.GetField(field.GetNum()) - held);
                position = static_cast<std::uint16_t>(place + 1);
                continue;
            }
            held[place] = field;
        }
    }
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->OnBufferedRecordMesg(record_);
}

}  // namespace fit
