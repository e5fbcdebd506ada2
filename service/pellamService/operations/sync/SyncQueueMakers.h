#pragma once
// The queue makers of the sync family's operations (Sync.operations).

#include "service/pellamService/operations/QueueContext.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"

#include <QVariant>

class OAuthInfo;

namespace sync_queues {

// The ephemeris write onto the managed device.
QueueContext::TokenResult queueEphemeris(QueueContext& context, const SyncDownloadEnvironment& environment,
                                         const QueueContext::DevicePtr& device);
// The download of the fitness service's queue for the device (of one app's part of it when
// `appID` is not empty), signed in with `oauth`.
QueueContext::TokenResult queueSyncDownload(QueueContext& context, const SyncDownloadEnvironment& environment,
                                            const QString& appID, const QueueContext::DevicePtr& device,
                                            const OAuthInfo& oauth);
// The same, signed in with the device's own sign-in from the keychain; refused with the keychain's
// error while it keeps none for the unit.
QueueContext::TokenResult queueSyncDownloadWithDeviceSignIn(QueueContext& context,
                                                            const SyncDownloadEnvironment& environment,
                                                            const QString& appID,
                                                            const QueueContext::DevicePtr& device);
// The upload of the device's activities.
QueueContext::TokenResult queueSyncUpload(QueueContext& context, SyncUploadEnvironment environment,
                                          const QueueContext::DevicePtr& device, bool autoUpdate);
// The true-up of a TrueUpRequest after the upload of `syncUploadToken`, while that is still in
// the device's queue; refused for any other request or an unmanaged record.
QueueContext::TokenResult queueTrueUp(QueueContext& context, const SyncDownloadEnvironment& environment,
                                      const QVariant& request, const QueueContext::DevicePtr& device,
                                      const OperationToken& syncUploadToken);

}  // namespace sync_queues
