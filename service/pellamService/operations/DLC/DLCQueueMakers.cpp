#include "service/pellamService/operations/DLC/DLCQueueMakers.h"

#include "core/DLC/DLCInstallRequests.h"
#include "platform/Log.h"
#include "service/pellamService/operations/DLC/InstallDLCOperation.h"

namespace dlc_queues {

QueueContext::TokenResult queueDLCUpdate(QueueContext& context, const InstallDLCRequest& request,
                                         const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  InstallDLCOperation::Services services;
  services.deviceIO = context.facadeAgents();
  services.updatesScheduler = context.updateRepo();
  services.telemetry = context.telemetry();
  return context.enqueueOperation(std::make_shared<InstallDLCOperation>(request, record, std::move(services)),
                                  record->unitID());
}

void continueDLCInstall(QueueContext& context, const ContinueInstallDLCRequest& request) {
  const auto operation =
      std::dynamic_pointer_cast<InstallDLCOperation>(context.getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("OperationService: no content install {} for unit {}", request.token().identifier(), request.unitID());
    return;
  }
  operation->continueUpdateWithRequest(request);
}

}  // namespace dlc_queues
