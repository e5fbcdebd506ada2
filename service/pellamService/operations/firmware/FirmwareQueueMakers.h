#pragma once
// The queue makers of the firmware family's operations (Firmware.operations).

#include "service/pellamService/operations/QueueContext.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

class ContinueRequiredSoftwareRequest;
class UpdateImportantSoftwareRequest;
class UpdateSoftwareRequest;

namespace firmware_queues {

// The software update of the request; the required-software updates and sync uploads already in
// the device's queue go first.
QueueContext::TokenResult queueSoftware(QueueContext& context, const FirmwareServices& services,
                                        const UpdateSoftwareRequest& request, const QueueContext::DevicePtr& device);
// The required-software update of the request's updates, after the sync uploads in the device's
// queue; for a head unit whose cached update group holds no map update, its primary firmware
// through the head unit's operation instead (nothing, and kOperationNothingToQueueError, without
// one). Refused for a request without updates.
QueueContext::TokenResult queueImportantSoftware(QueueContext& context, const FirmwareServices& services,
                                                 const UpdateImportantSoftwareRequest& request,
                                                 const QueueContext::DevicePtr& device);
// Hands the answer to the required-software operation of the unit whose token it carries; logs
// when the unit's queue holds none.
void continueRequiredSoftware(QueueContext& context, const ContinueRequiredSoftwareRequest& request, quint32 unitID);

}  // namespace firmware_queues
