#pragma once
// Events that one thread sets and another waits for. Every event owns one bit of a process-wide
// group of 32 bits guarded by a mutex and a condition variable; a wait that returns with an
// event's bit consumes it (events reset themselves), and setting a set event changes nothing.

#include <cstdint>
#include <memory>
#include <vector>

namespace win {

class Event_t {
 public:
  // The only form allowed: no attributes, automatic reset, not set, no name. Any other form,
  // and a 33rd event while 32 exist, raise glo::Assert_t.
  Event_t(int attributes = 0, signed char flag = 1, signed char initialState = 0, const wchar_t* name = nullptr);

  // The event's bit in the group.
  uint32_t Bit() const;
  void Set() const;
  // Clears the event's bit; whether it was set.
  bool Reset();
  // Waits (milliseconds; 0 does not block, a negative time or 0xFFFFFFFF has no limit) until
  // one of the bits is set; returns the bits that were set and clears exactly those; 0 on
  // time-out. Bits outside the mask are left for their own waiters.
  uint32_t Wait(uint32_t bits, int timeoutMs) const;
  // Waits for this event's own bit.
  bool Wait(int timeoutMs) const { return Wait(Bit(), timeoutMs) != 0; }
  void SetBits(uint32_t bits) const;

  // Waits for the union of the events' bits; one flag per event, in list order. An empty list
  // raises glo::Assert_t.
  static std::vector<bool> WaitForMultiple(const std::vector<const Event_t*>& events, int timeoutMs);
  // The bits owned by live events (for tests).
  static uint32_t AllocatedBits();

 private:
  class Handle_t;
  std::shared_ptr<Handle_t> mHandle;  // copies of an event share its bit
};

}  // namespace win
