#pragma once
// The process-wide neighbours of the operation engine: the device manager, the SD-card manager,
// the keep-awake inhibitor and the clock. Start-up plugs the real components in; until then the
// null versions answer. Tests put their own in place and restore the previous ones.

#include "service/pellamService/operations/KeepAwake.h"
#include "service/pellamService/operations/OperationNeighbours.h"

#include <functional>
#include <memory>

namespace OperationEnvironment {

// Seconds on a monotonic clock.
using Clock = std::function<double()>;

std::shared_ptr<DeviceManagerInterface> deviceManager();
void setDeviceManager(std::shared_ptr<DeviceManagerInterface> manager);

std::shared_ptr<SdCardManagerInterface> sdCardManager();
void setSdCardManager(std::shared_ptr<SdCardManagerInterface> manager);

std::shared_ptr<SleepInhibitor> sleepInhibitor();
void setSleepInhibitor(std::shared_ptr<SleepInhibitor> inhibitor);

// Now on the engine's clock (the steady clock unless replaced).
double now();
void setClock(Clock clock);  // an empty clock puts the steady clock back

}  // namespace OperationEnvironment
