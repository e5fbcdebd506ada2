#include "service/pellamService/operations/map/MapQueueMakers.h"

#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Log.h"
#include "service/pellamService/operations/DownloadUtil.h"
#include "service/pellamService/operations/OperationFactory.h"
#include "service/pellamService/operations/map/ComputerUpdateOperation.h"
#include "service/pellamService/operations/map/MapUpdateOperation.h"
#include "service/pellamService/operations/map/PrepareGolfCoursesOperation.h"
#include "service/pellamService/operations/map/UniversalMapInstallToComputerOperation.h"
#include "service/pellamService/operations/map/UniversalMapUpdateOperation.h"
#include "service/pellamService/operations/map/UpdatableSdCardMapUpdateOperation.h"
#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"

namespace map_queues {
namespace {

// The agents of the facade the service was given; none without one (the operation's own default).
DeviceAgentSource givenAgents(const QueueContext& context) {
  DeviceIO* io = context.deviceIO();
  if (!io) return {};
  return [io](const MountPointPtr& mountPoint) { return io->agentFor(mountPoint); };
}

}  // namespace

QueueContext::TokenResult queueMap(QueueContext& context, const UpdateMapRequest& request,
                                   const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  CheckUpdatesScheduler* const updates = context.updateRepo();
  const std::optional<MapUpdateEx> stored =
      updates ? updates->mapUpdate(request.update().updateKey(), record->unitID()) : std::nullopt;
  if (!stored) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("No map update %1 for the device").arg(request.update().updateKey().identifier()));
  }
  std::shared_ptr<DeviceOperation> backup;
  if (request.performBackup())
    backup = context.operationFactory()->backupOperation(record, context.deviceFileServices());
  const MapOperationRequest operationRequest(
      record, *stored, request.partNumber(), false, backup, std::nullopt,
      context.getRunningOperations(kOperationTypeRequiredSoftwareUpdate, record->unitID()),
      request.allowInternalInstall());
  MapUpdateOperation::Services services;
  services.updateRepo = updates;
  services.deviceIO = context.facadeAgents();
  services.telemetry = context.telemetry();
  services.precedingOperations = context.getRunningOperations(~quint64(0), record->unitID());
  services.downloadUtil = std::make_shared<DownloadUtil>(
      [&context](quint64 mask) { return quint64(context.getRunningOperationsCount(mask)); });
  return context.enqueueOperation(MapUpdateOperation::createOperationWithRequest(operationRequest, std::move(services)),
                                  record->unitID());
}

void continueMapUpdate(QueueContext& context, const ContinueMapUpdateRequest& request) {
  const auto operation =
      std::dynamic_pointer_cast<MapUpdateOperation>(context.getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("OperationService: no map update {} for unit {}", request.token().identifier(), request.unitID());
    return;
  }
  operation->continueUpdateWithRequest(request);
}

QueueContext::TokenResult queueComputerMap(QueueContext& context, const UpdateComputerMapRequest& request,
                                           const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  CheckUpdatesScheduler* const updates = context.updateRepo();
  const std::optional<ComputerMapUpdateEx> found =
      updates ? updates->computerMapUpdate(request.update().updateKey(), record->unitID()) : std::nullopt;
  if (!found) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("No computer map update %1 for the device").arg(request.update().updateKey().identifier()));
  }
  return context.enqueueOperation(
      std::make_shared<ComputerUpdateOperation>(std::make_shared<const ComputerMapUpdateEx>(*found), record, updates,
                                                context.telemetry()),
      record->unitID());
}

QueueContext::TokenResult queuePrepareGolf(QueueContext& context, const FirmwareServices& firmware,
                                           const PrepareGolfMapsRequest& request,
                                           const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  PrepareGolfCoursesOperation::Services services;
  services.store = firmware.golfMaps;
  services.agents = firmware.agents;
  return context.enqueueOperation(std::make_shared<PrepareGolfCoursesOperation>(request.updates(), record, services),
                                  record->unitID());
}

void continuePrepareGolf(QueueContext& context, const ContinuePrepareGolfMapsRequest& request) {
  const auto operation =
      std::dynamic_pointer_cast<PrepareGolfCoursesOperation>(context.getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("OperationService: no golf-course preparation {} for unit {}", request.token().identifier(),
              request.unitID());
    return;
  }
  operation->continueWithRejectedCourses(request.rejectedMaps());
}

QueueContext::TokenResult queueUniversalMapUpdate(QueueContext& context, const UniversalMapUpdateRequest& request,
                                                  const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  UniversalMapUpdateOperation::Services services;
  services.agents = givenAgents(context);
  services.telemetry = context.telemetry();
  return context.enqueueOperation(std::make_shared<UniversalMapUpdateOperation>(request, record, std::move(services)),
                                  record->unitID());
}

QueueContext::TokenResult queueUniversalMapComputerInstall(QueueContext& context,
                                                           const UniversalMapInstallToComputerRequest& request,
                                                           const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  // Without a manifest to fetch there is nothing to install.
  if (request.map().computerInstall().manifest().trimmed().isEmpty()) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("The map %1 has no install to the computer").arg(request.map().displayName()));
  }
  UniversalMapInstallToComputerOperation::Services services;
  services.telemetry = context.telemetry();
  return context.enqueueOperation(
      std::make_shared<UniversalMapInstallToComputerOperation>(request, record, std::move(services)), record->unitID());
}

QueueContext::TokenResult queueUpdatableSdCardMapUpdate(QueueContext& context,
                                                        const UpdatableSdCardMapUpdateRequest& request,
                                                        const std::shared_ptr<SdCardRecord>& card) {
  const auto recorded = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card);
  if (!recorded) return notManagedError();
  UpdatableSdCardMapUpdateOperation::Services services;
  services.agents = givenAgents(context);
  services.telemetry = context.telemetry();
  return context.enqueueOperation(
      std::make_shared<UpdatableSdCardMapUpdateOperation>(request, recorded, std::move(services)),
      recorded->uniqueCardId());
}

}  // namespace map_queues
