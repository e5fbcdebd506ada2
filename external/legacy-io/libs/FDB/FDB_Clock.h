#pragma once
// The model's "now", from which "today" is taken (scheduled days, schedules, time stamps): the
// system clock unless another one is installed.

#include "GLO/GLO_Time.h"

#include <functional>

namespace fdb {

using Clock_t = std::function<glo::Time_t()>;

// Installs a clock (an empty one restores the system clock).
void SetClock(Clock_t clock);
glo::Time_t Now();

}  // namespace fdb
