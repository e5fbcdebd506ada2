#pragma once
// The queue makers of the map family's operations (Map.operations).

#include "service/pellamService/operations/QueueContext.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

class ContinueMapUpdateRequest;
class ContinuePrepareGolfMapsRequest;
class PrepareGolfMapsRequest;
class SdCardRecord;
class UniversalMapInstallToComputerRequest;
class UniversalMapUpdateRequest;
class UpdatableSdCardMapUpdateRequest;
class UpdateComputerMapRequest;
class UpdateMapRequest;

namespace map_queues {

// The map update as the update check found it (the request only names it): after every
// operation already in the device's queue, the required-software updates first among them, with
// the device's backup first when the request asks for one. Refused (kOperationNothingToQueueError)
// when the update scheduler holds no such update for the device.
QueueContext::TokenResult queueMap(QueueContext& context, const UpdateMapRequest& request,
                                   const QueueContext::DevicePtr& device);
// Hands the user's answer to the waiting map update of its token; logs when the unit's queue holds
// none.
void continueMapUpdate(QueueContext& context, const ContinueMapUpdateRequest& request);
// The install of a map release to the computer, as the update check found it; refused as above.
QueueContext::TokenResult queueComputerMap(QueueContext& context, const UpdateComputerMapRequest& request,
                                           const QueueContext::DevicePtr& device);
// The golf courses' preparation, with the update store's map updates of the device.
QueueContext::TokenResult queuePrepareGolf(QueueContext& context, const FirmwareServices& services,
                                           const PrepareGolfMapsRequest& request,
                                           const QueueContext::DevicePtr& device);
// The user's choice of golf courses, to the preparation of its token in the unit's queue.
void continuePrepareGolf(QueueContext& context, const ContinuePrepareGolfMapsRequest& request);
QueueContext::TokenResult queueUniversalMapUpdate(QueueContext& context, const UniversalMapUpdateRequest& request,
                                                  const QueueContext::DevicePtr& device);
// Refused (kOperationNothingToQueueError) for a map without a manifest to fetch.
QueueContext::TokenResult queueUniversalMapComputerInstall(QueueContext& context,
                                                           const UniversalMapInstallToComputerRequest& request,
                                                           const QueueContext::DevicePtr& device);
// On the card's queue; notManagedError() for a card the SD-card manager does not keep.
QueueContext::TokenResult queueUpdatableSdCardMapUpdate(QueueContext& context,
                                                        const UpdatableSdCardMapUpdateRequest& request,
                                                        const std::shared_ptr<SdCardRecord>& card);

}  // namespace map_queues
