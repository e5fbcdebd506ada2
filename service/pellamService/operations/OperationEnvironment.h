#pragma once
// The process-wide neighbours of the operation engine: the device manager, the SD-card manager,
// the keep-awake inhibitor, the clock and the timer. Start-up plugs the real components in; until then the
// null versions answer. Tests put their own in place and restore the previous ones.

#include "service/pellamService/devices/OperationNeighbours.h"
#include "service/pellamService/operations/KeepAwake.h"

#include <functional>
#include <memory>

namespace OperationEnvironment {

// Seconds on a monotonic clock.
using Clock = std::function<double()>;
// Runs the block once, `seconds` from now.
using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

std::shared_ptr<DeviceManagerInterface> deviceManager();
void setDeviceManager(std::shared_ptr<DeviceManagerInterface> manager);

std::shared_ptr<SdCardManagerInterface> sdCardManager();
void setSdCardManager(std::shared_ptr<SdCardManagerInterface> manager);

std::shared_ptr<SleepInhibitor> sleepInhibitor();
void setSleepInhibitor(std::shared_ptr<SleepInhibitor> inhibitor);

// Now on the engine's clock (the steady clock unless replaced).
double now();
void setClock(Clock clock);  // an empty clock puts the steady clock back

// Runs the block once, `seconds` from now, on the engine's timer (the main thread's unless
// replaced); a limit of an operation is kept so, and tests run it when their clock says.
void runAfter(double seconds, std::function<void()> block);
void setScheduler(Scheduler scheduler);  // an empty scheduler puts the main thread's timer back

}  // namespace OperationEnvironment
