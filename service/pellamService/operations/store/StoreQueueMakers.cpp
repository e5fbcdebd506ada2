#include "service/pellamService/operations/store/StoreQueueMakers.h"

#include "core/updates/Garage.h"
#include "service/pellamService/operations/store/DeleteFileOperation.h"
#include "service/pellamService/operations/store/PrepareGarageOperation.h"

namespace store_queues {

QueueContext::TokenResult queueDeleteGarageItem(QueueContext& context, const GarageItem& item,
                                                const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  const std::optional<QString> path = record ? PrepareGarageOperation::removalPath(item, *record) : std::nullopt;
  if (!path) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("The garage item %1 names no file of the device").arg(item.updateKey().identifier()));
  }
  return queueFileOperation<DeleteFileOperation>(context, device, *path);
}

}  // namespace store_queues
