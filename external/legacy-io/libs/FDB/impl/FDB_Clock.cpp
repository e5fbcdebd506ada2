#include "FDB/FDB_Clock.h"

#include <mutex>

namespace fdb {

namespace {
std::mutex gClockMutex;
Clock_t& clockSlot() {
  static Clock_t clock;
  return clock;
}
}  // namespace

void SetClock(Clock_t clock) {
  const std::lock_guard<std::mutex> guard(gClockMutex);
  clockSlot() = std::move(clock);
}

glo::Time_t Now() {
  Clock_t clock;
  {
    const std::lock_guard<std::mutex> guard(gClockMutex);
    clock = clockSlot();
  }
  return clock ? clock() : glo::Time_t();
}

}  // namespace fdb
