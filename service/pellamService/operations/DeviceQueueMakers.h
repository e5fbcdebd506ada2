#pragma once
// The queue makers of the device's own operations (Device.operations).

#include "service/pellamService/operations/QueueContext.h"

namespace device_queues {

// The work when a device connects. Refused (kOperationAlreadyRunningError) while the device's
// queue holds a device-attached operation, queued or running.
QueueContext::TokenResult queueDeviceAttached(QueueContext& context, const QueueContext::DevicePtr& device);

}  // namespace device_queues
