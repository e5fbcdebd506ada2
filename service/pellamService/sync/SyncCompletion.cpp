// The sync manager's side of running syncs: operations joining and leaving a device's sync, the
// end of a sync (what the user is shown, the last sync error, the delegate), the sync event
// report, and the signed-in page of the fitness web service.

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/util/DodozeBundles.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/query/sync/SyncEventDelegate.h"
#include "service/pellamService/sync/SyncManager.h"

namespace {

// FIT battery states the completion looks at.
constexpr qint64 kBatteryLow = 4;
constexpr qint64 kBatteryCritical = 5;

bool isCounted(quint64 type, bool completion) {
  if (type == kOperationTypeSyncDownload || type == kOperationTypeSyncUpload) return true;
  return completion && (type == kOperationTypeSoftwareUpdate || type == kOperationTypeTrueUp);
}

struct NotificationObject {
  quint32 unitID = 0;
  std::optional<DeviceOpProgress> progress;
};

NotificationObject objectOf(const platform::Notification& notification) {
  NotificationObject out;
  const QVariantMap object = notification.object.toMap();
  bool numeric = false;
  out.unitID = object.value(kNotificationUnitIDKey).toUInt(&numeric);
  const QVariant progress = object.value(kNotificationProgressKey);
  if (numeric && progress.canConvert<DeviceOpProgress>()) out.progress = progress.value<DeviceOpProgress>();
  return out;
}

std::optional<Error> errorOf(const std::optional<DeviceOpProgress>& progress) {
  if (!progress) return std::nullopt;
  return progress->info().error;
}

bool isVastel(const std::optional<Error>& error, VastelErrorCode code) {
  return error && error->is(QString::fromLatin1(kVastelErrorDomain), code);
}

}  // namespace

struct SyncManager::EndOfSync {
  quint32 unitID = 0;
  quint64 type = 0;
  bool over = false;
  std::optional<DeviceOpProgress> failure;
};

void SyncManager::onOperationStarted(const platform::Notification& notification) {
  const NotificationObject object = objectOf(notification);
  if (!object.progress || !isCounted(object.progress->token().operationType(), false)) return;
  std::lock_guard lock(mActiveSyncsLock);
  const auto syncs = getActiveSync(object.unitID);
  if (!syncs->hasTokens() && mEnvironment.animateStatusIcon) mEnvironment.animateStatusIcon(true);
  for (qsizetype i = 0; i < mEndsBeforeStarts.size(); ++i) {
    if (mEndsBeforeStarts.at(i).token() != object.progress->token()) continue;
    // Its end came first: the operation is over, whatever its start says.
    const DeviceOpProgress end = mEndsBeforeStarts.takeAt(i);
    syncs->updateProgress(end);
    recordEnd(object.unitID, end);
    return;
  }
  syncs->updateProgress(*object.progress);
}

void SyncManager::onOperationComplete(const platform::Notification& notification) {
  const NotificationObject object = objectOf(notification);
  if (!object.progress || !isCounted(object.progress->token().operationType(), true)) return;
  std::lock_guard lock(mActiveSyncsLock);
  const auto syncs = getActiveSync(object.unitID);
  if (!syncs->containsProgress(object.progress->token())) {
    if (isCounted(object.progress->token().operationType(), false)) {
      constexpr qsizetype kKeptEnds = 16;
      if (mEndsBeforeStarts.size() == kKeptEnds) mEndsBeforeStarts.removeFirst();
      mEndsBeforeStarts.append(*object.progress);
    }
    return;
  }
  syncs->updateProgress(*object.progress);
  recordEnd(object.unitID, *object.progress);
}

void SyncManager::recordEnd(quint32 unitID, const DeviceOpProgress& progress) {
  const auto syncs = getActiveSync(unitID);
  EndOfSync end;
  end.unitID = unitID;
  end.type = progress.token().operationType();
  end.over = !syncs->isRunning();
  end.failure = syncs->firstFailure();
  // The rest waits for the consent service: on the queue, never on the main thread.
  std::weak_ptr<SyncManager> weak = weak_from_this();
  mQueue->async([weak, end] {
    if (auto self = weak.lock()) self->endOfSync(end);
  });
}

void SyncManager::onUploadSucceededShowActivityTrackingError(const platform::Notification& notification) {
  bool numeric = false;
  const quint32 unitID = notification.object.toMap().value(kNotificationUnitIDKey).toUInt(&numeric);
  if (!numeric) return;
  if (const auto d = delegate()) d->showActivityTrackingErrorOnUploadSucceededForDevice(unitID);
}

void SyncManager::showLowBatteryMessage(const XMLDevicePtr& device) {
  notify("BatteriesAreLow", formatted("BatteriesAreLowSeeOstrel", device->model()), kSyncActionOpenClient,
         device->unitID());
}

void SyncManager::endOfSync(const EndOfSync& end) {
  const XMLDevicePtr device = mEnvironment.devices ? mEnvironment.devices->getDevice(end.unitID) : nullptr;
  const QString model = device ? device->model() : QString();
  const auto d = delegate();
  if (end.over) {
    if (mEnvironment.animateStatusIcon) mEnvironment.animateStatusIcon(false);
    std::optional<Error> error = errorOf(end.failure);

    CheckConsentsRequest request;
    if (device) {
      request.capabilities = device->capabilities();
      request.supportsKinexa = device->isSupportedByKinexa();
    }
    request.unitId = end.unitID;
    request.cache = true;
    request.consentTypes = {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload};
    std::optional<Error> ignored;
    const ConsentResult result = waitForConsentCheck(request, ignored);

    if (end.failure && end.failure->token().operationType() == kOperationTypeTrueUp)
      error = vastelError(kVastelTrueUpFailedError, QStringLiteral("true up operation failed"));
    if (error) {
      setLastSyncError(end.unitID, *error);
    } else {
      platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
          .setBool(true, ServerUtil::kGeolocationValidKey);
    }

    if (end.failure) {
      if (isVastel(error, kVastelConsentNotGrantedError) || result == kConsentResultNotGranted) {
        // Nothing is shown and nothing reported, but the user interface learns that the sync ended.
        if (d) d->kinexaSyncFailedForDevice(end.unitID, error);
        return;
      }
      if (isVastel(error, kVastelIncorrectComputerTimeError)) {
        notify("SyncFailed", formatted("IncorrectTimeNotification", model), kSyncActionOpenClient, end.unitID);
      } else if (isVastel(error, kVastelPartialSyncUploadError) || isVastel(error, kVastelPartialSyncDownloadError) ||
                 isVastel(error, kVastelTrueUpFailedError) || isVastel(error, kVastelPartialSyncUnauthorizedError)) {
        notify("SyncPartialFailure", formatted("PartialSyncTrayError", model), kSyncActionOpenClient, end.unitID);
      } else if (!isVastel(error, kVastelActivityTrackerConflictError)) {
        notify("SyncFailed", formatted("SyncTrayError", model), kSyncActionOpenClient, end.unitID);
      }
      if (d) d->kinexaSyncFailedForDevice(end.unitID, error);
    } else {
      const qint64 battery = device ? device->batteryStatus() : 0;
      if (device && battery == kBatteryLow && !device->hasSeenLowBatteryAlert()) {
        showLowBatteryMessage(device);
        if (mEnvironment.devices) mEnvironment.devices->setHasSeenLowBatteryAlert(true, end.unitID);
      } else if (device && battery == kBatteryCritical) {
        showLowBatteryMessage(device);
      } else if (result == kConsentResultGranted) {
        notify("BubbleMessageSyncTitle", formatted("BubbleMessageSyncComplete", model), kSyncActionOpenKinexaPage,
               end.unitID);
      }
      // Every clean end reaches the user interface, with or without a message.
      if (d) d->kinexaSyncCompleteForDevice(end.unitID);
    }
  }
  if (end.type == kOperationTypeSyncDownload || end.type == kOperationTypeSyncUpload)
    sendSyncEventReport(end.unitID, end.type, errorOf(end.failure));
}

// ---- Sync event report

void SyncManager::sendSyncEventReport(quint32 unitID, quint64 operationType, const std::optional<Error>& error) {
  const XMLDevicePtr device = mEnvironment.devices ? mEnvironment.devices->getDevice(unitID) : nullptr;
  AnalyticDevice analytic;
  if (device) analytic = AnalyticDevice::fromDevice(*device);
  else analytic.unitId = unitID;
  sendQuery(std::make_shared<SyncEventDelegate>(analytic, operationType, error),
            [](const std::optional<Error>& failure) {
              if (failure) DLOG_WARN("Error sending sync analytics report: {}", failure->localizedDescription());
              else DLOG_INFO("Successfully sent sync analytics report");
            });
}

// ---- Signed-in page

void SyncManager::launchAuthenticatedKinexaUrlForDevice(quint32 unitID, const QString& withParameters) {
  DLOG_INFO("Getting authenticated kinexa URL for device {}", unitID);
  const QUrl start = ServerUtil::kinexaWebsiteURL();
  const auto open = mEnvironment.openUrl;
  Error error;
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitID, &error);
  if (!oauth) {
    DLOG_WARN("Error getting OAuth info (Code: {})", error.code());
    if (open) open(start);
    return;
  }
  sendQuery<GetWebTokenResponse>(
      std::make_shared<GetWebTokenDelegate>(unitID, *oauth),
      [open, start, withParameters](const std::optional<GetWebTokenResponse>& response,
                                    const std::optional<Error>& failure) {
        QUrl address = start;
        if (failure) {
          DLOG_WARN("GetWebTokenDelegate Failed (Code: {})", failure->code());
        } else if (response && !response->webToken.isEmpty()) {
          // The address carries the token: it is opened, never logged.
          if (const auto resolved = safeURLWithString(
                  QStringLiteral("dashboard?web_token=") + response->webToken + withParameters, start))
            address = *resolved;
        }
        if (open) open(address);
      });
}
