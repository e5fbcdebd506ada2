#pragma once
// The queue makers of the store family's operations (Store.operations) that do more than make
// their operation.

#include "service/pellamService/operations/QueueContext.h"

class GarageItem;

namespace store_queues {

// The removal of a garage item's file from the device, at the path the item names there
// (PrepareGarageOperation::removalPath); refused (kOperationNothingToQueueError) for a device
// without a plain path for it.
QueueContext::TokenResult queueDeleteGarageItem(QueueContext& context, const GarageItem& item,
                                                const QueueContext::DevicePtr& device);

}  // namespace store_queues
