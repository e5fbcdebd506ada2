#include "service/pellamService/operations/firmware/FirmwareQueueMakers.h"

#include "core/device/Capabilities.h"
#include "core/updates/SoftwareRequests.h"
#include "platform/Log.h"
#include "service/pellamService/operations/firmware/DuzoraSoftwareOperation.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"

namespace firmware_queues {

QueueContext::TokenResult queueSoftware(QueueContext& context, const FirmwareServices& services,
                                        const UpdateSoftwareRequest& request, const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  SoftwareOperation::Options options;
  options.automatic = request.isAutomatic();
  options.requiredOperations =
      context.getRunningOperations(kOperationTypeRequiredSoftwareUpdate | kOperationTypeSyncUpload, record->unitID());
  auto operation = std::make_shared<SoftwareOperation>(request.update(), record, options, services);
  return context.enqueueOperation(operation, record->unitID());
}

QueueContext::TokenResult queueImportantSoftware(QueueContext& context, const FirmwareServices& services,
                                                 const UpdateImportantSoftwareRequest& request,
                                                 const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  if (request.updates().isEmpty()) {
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("No software updates to install"));
  }
  const std::optional<Capabilities> capabilities = record->capabilities();
  if (capabilities && capabilities->marketSegment() == kMarketSegmentDuzora &&
      !(services.updates && services.updates->hasCachedMapUpdates(record->unitID()))) {
    // The head unit's primary firmware goes through an operation of its own.
    for (const FirmwareUpdate& update : request.updates()) {
      if (!update.isPrimaryFirmware()) continue;
      return context.enqueueOperation(std::make_shared<DuzoraSoftwareOperation>(update, record, services),
                                      record->unitID());
    }
  }
  auto operation = std::make_shared<RequiredSoftwareOperation>(
      request.updates(), record, context.getRunningOperations(kOperationTypeSyncUpload, record->unitID()), services);
  return context.enqueueOperation(operation, record->unitID());
}

void continueRequiredSoftware(QueueContext& context, const ContinueRequiredSoftwareRequest& request, quint32 unitID) {
  const auto operation =
      std::dynamic_pointer_cast<RequiredSoftwareOperation>(context.getOperation(request.token(), unitID));
  if (!operation) {
    DLOG_INFO("OperationService: no required-software operation {} for unit {}", request.token().identifier(), unitID);
    return;
  }
  operation->continueWithRequest(request);
}

}  // namespace firmware_queues
