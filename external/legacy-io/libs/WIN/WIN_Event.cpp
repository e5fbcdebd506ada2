#include "WIN/WIN_Event.h"

#include "GLO/GLO_Assert.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace win {

namespace {

struct EventGroup_t {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t setBits = 0;
  uint32_t allocatedBits = 0;
};

EventGroup_t& group() {
  static EventGroup_t* g = new EventGroup_t;  // lives until the program ends
  return *g;
}

}  // namespace

class Event_t::Handle_t {
 public:
  Handle_t() {
    EventGroup_t& g = group();
    std::lock_guard<std::mutex> guard(g.mutex);
    glo::Assert(g.allocatedBits != 0xFFFFFFFFu, __FILE__, __LINE__);
    uint32_t bit = 1;
    while (g.allocatedBits & bit) bit <<= 1;
    g.allocatedBits |= bit;
    g.setBits &= ~bit;
    mBit = bit;
  }
  ~Handle_t() {
    EventGroup_t& g = group();
    std::lock_guard<std::mutex> guard(g.mutex);
    g.allocatedBits &= ~mBit;
    g.setBits &= ~mBit;
  }
  Handle_t(const Handle_t&) = delete;
  Handle_t& operator=(const Handle_t&) = delete;
  uint32_t Bit() const { return mBit; }

 private:
  uint32_t mBit = 0;
};

Event_t::Event_t(int attributes, signed char flag, signed char initialState, const wchar_t* name) {
  glo::Assert(attributes == 0 && flag != 0 && initialState == 0 && name == nullptr, __FILE__, __LINE__);
  mHandle = std::make_shared<Handle_t>();
}

uint32_t Event_t::Bit() const { return mHandle->Bit(); }

void Event_t::Set() const { SetBits(Bit()); }

bool Event_t::Reset() { return Wait(Bit(), 0) != 0; }

void Event_t::SetBits(uint32_t bits) const {
  EventGroup_t& g = group();
  {
    std::lock_guard<std::mutex> guard(g.mutex);
    g.setBits |= bits;
  }
  g.changed.notify_all();
}

uint32_t Event_t::Wait(uint32_t bits, int timeoutMs) const {
  EventGroup_t& g = group();
  std::unique_lock<std::mutex> lock(g.mutex);
  const auto ready = [&] { return (g.setBits & bits) != 0; };
  if (timeoutMs < 0 || uint32_t(timeoutMs) == 0xFFFFFFFFu) {
    g.changed.wait(lock, ready);
  } else if (!g.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return 0;
  }
  const uint32_t got = g.setBits & bits;
  g.setBits &= ~got;
  return got;
}

std::vector<bool> Event_t::WaitForMultiple(const std::vector<const Event_t*>& events, int timeoutMs) {
  glo::Assert(!events.empty(), __FILE__, __LINE__);
  uint32_t bits = 0;
  for (const Event_t* e : events) bits |= e->Bit();
  const uint32_t got = events.front()->Wait(bits, timeoutMs);
  std::vector<bool> result;
  result.reserve(events.size());
  for (const Event_t* e : events) result.push_back((got & e->Bit()) != 0);
  return result;
}

uint32_t Event_t::AllocatedBits() {
  EventGroup_t& g = group();
  std::lock_guard<std::mutex> guard(g.mutex);
  return g.allocatedBits;
}

}  // namespace win
