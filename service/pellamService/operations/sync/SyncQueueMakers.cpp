#include "service/pellamService/operations/sync/SyncQueueMakers.h"

#include "core/oauth/OAuthUtil.h"
#include "core/sync/SyncRecords.h"
#include "service/pellamService/operations/sync/GetEphemerisOperation.h"
#include "service/pellamService/operations/sync/SyncDownloadOperation.h"
#include "service/pellamService/operations/sync/TrueUpOperation.h"

namespace sync_queues {

QueueContext::TokenResult queueEphemeris(QueueContext& context, const SyncDownloadEnvironment& environment,
                                         const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  return context.enqueueOperation(std::make_shared<GetEphemerisOperation>(record, environment), record->unitID());
}

QueueContext::TokenResult queueSyncDownload(QueueContext& context, const SyncDownloadEnvironment& environment,
                                            const QString& appID, const QueueContext::DevicePtr& device,
                                            const OAuthInfo& oauth) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  auto operation = std::make_shared<SyncDownloadOperation>(record, oauth, environment, appID, context.telemetry());
  return context.enqueueOperation(operation, record->unitID());
}

QueueContext::TokenResult queueSyncDownloadWithDeviceSignIn(QueueContext& context,
                                                            const SyncDownloadEnvironment& environment,
                                                            const QString& appID,
                                                            const QueueContext::DevicePtr& device) {
  Error error;
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), &error);
  if (!oauth) return error;
  return queueSyncDownload(context, environment, appID, device, *oauth);
}

QueueContext::TokenResult queueSyncUpload(QueueContext& context, SyncUploadEnvironment environment,
                                          const QueueContext::DevicePtr& device, bool autoUpdate) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  auto operation =
      std::make_shared<SyncUploadOperation>(record, autoUpdate, std::move(environment), context.telemetry());
  return context.enqueueOperation(operation, record->unitID());
}

QueueContext::TokenResult queueTrueUp(QueueContext& context, const SyncDownloadEnvironment& environment,
                                      const QVariant& request, const QueueContext::DevicePtr& device,
                                      const OperationToken& syncUploadToken) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record || request.metaType() != QMetaType::fromType<TrueUpRequest>())
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a true-up of a managed device"));
  // The upload it follows, while it is still queued.
  const auto upload = context.getOperation(syncUploadToken, record->unitID());
  const auto& trueUp = *static_cast<const TrueUpRequest*>(request.constData());
  return context.enqueueOperation(
      std::make_shared<TrueUpOperation>(trueUp, record, upload, environment, context.operationFactory()),
      record->unitID());
}

}  // namespace sync_queues
