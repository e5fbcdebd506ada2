#pragma once
// The queue makers of the content family's operation (DLC.operations).

#include "service/pellamService/operations/QueueContext.h"

class ContinueInstallDLCRequest;
class InstallDLCRequest;

namespace dlc_queues {

// The install of the request's content onto the managed device.
QueueContext::TokenResult queueDLCUpdate(QueueContext& context, const InstallDLCRequest& request,
                                         const QueueContext::DevicePtr& device);
// Hands the user's answer to the waiting content install of its token; logs when the unit's
// queue holds none.
void continueDLCInstall(QueueContext& context, const ContinueInstallDLCRequest& request);

}  // namespace dlc_queues
