#include "service/pellamService/operations/DeviceQueueMakers.h"

#include "core/operation/OperationTypes.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/operations/DeviceAttachedOperation.h"
#include "service/pellamService/operations/OperationEnvironment.h"

namespace device_queues {

QueueContext::TokenResult queueDeviceAttached(QueueContext& context, const QueueContext::DevicePtr& device) {
  if (!device) return operationServiceError(kOperationNothingToQueueError, QStringLiteral("No device"));
  if (!context.getRunningOperations(kOperationTypeDeviceAttached, device->unitID()).isEmpty()) {
    DLOG_INFO("OperationService: queueDeviceAttached - device attached op already running, aborting queue op");
    return operationServiceError(kOperationAlreadyRunningError,
                                 QStringLiteral("A device-attached operation already runs for the device"));
  }
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  auto operation = std::make_shared<DeviceAttachedOperation>(
      record, std::dynamic_pointer_cast<DeviceManager>(OperationEnvironment::deviceManager()), context.deviceIO());
  return context.enqueueOperation(operation, record->unitID());
}

}  // namespace device_queues
