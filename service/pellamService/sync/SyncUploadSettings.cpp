// What the upload sync asks of the sync manager: the upload settings kept to the locations whose
// consents are granted, and the automatic firmware install after the upload.

#include "core/device/SoftwareVersion.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/query/sync/UploadSettings.h"
#include "service/pellamService/sync/SyncManager.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// The sync manager's queue as the place where a query's answer is delivered.
DelegateQueue queueOf(const std::weak_ptr<SyncManager>& weak) {
  return [weak](std::function<void()> block) {
    if (auto self = weak.lock()) self->runOnQueue(std::move(block));
  };
}

}  // namespace

void SyncManager::getConsentedUnitUploadSettings(quint32 unitID, bool isSync, SettingsCompletion completion) {
  std::weak_ptr<SyncManager> weak = weak_from_this();
  // The answer comes to the sync manager's queue, where the consent waits of the filter belong.
  sendQuery<GetUnitUploadSettingsResponse>(
      std::make_shared<GetUnitUploadSettingsDelegate>(unitID),
      [weak, unitID, isSync, completion](const std::optional<GetUnitUploadSettingsResponse>& response,
                                         const std::optional<Error>& error) {
        const auto self = weak.lock();
        if (!self || error || !response) {
          DLOG_WARN("Error getting unit upload settings.");
          if (completion)
            completion(std::nullopt,
                       error ? error
                             : std::optional<Error>(vastelError(kVastelFeatureNotAvailableError,
                                                                QStringLiteral("No upload settings came."))));
          return;
        }
        self->filterUploadSettings(unitID, isSync, response->dataTypes(), completion);
      },
      queueOf(weak));
}

void SyncManager::filterUploadSettings(quint32 unitID, bool isSync, const QList<UploadSettingsDataType>& dataTypes,
                                       const SettingsCompletion& completion) {
  QList<UploadSettingsDataType> result;
  QSet<ConsentType> unknown;
  for (const UploadSettingsDataType& type : dataTypes) {
    QList<UploadSettingsUploadLocation> kept;
    for (const UploadSettingsUploadLocation& location : type.uploadLocations()) {
      bool granted = true;
      for (const UploadSettingsRequiredConsentType& required : location.requiredConsentTypes()) {
        GetConsentRequest request;
        request.unitId = unitID;
        request.consentType = ConsentType(required.consentType());
        request.cache = true;
        const ConsentState state = waitForConsentState(request);
        if (state != kConsentStateGranted) granted = false;
        if (state == kConsentStateExpired || state == kConsentStateUnknown) unknown.insert(request.consentType);
      }
      if (granted) kept.append(location);
    }
    if (kept.isEmpty()) continue;
    MutableUploadSettingsDataType copy = type.mutableCopy();
    copy.setUploadLocations(kept);
    result.append(copy);
  }
  if (!unknown.isEmpty()) {
    if (isSync)
      notify("SyncErrorTitle", DodozeBundles::getClientLocalizedString(QStringLiteral("SyncErrorAttention")),
             kSyncActionOpenClient, unitID);
    if (const auto d = delegate()) d->unknownConsentsDetected(unitID, unknown);
  }
  if (completion) completion(result, std::nullopt);
}

// ---- Automatic firmware install

void SyncManager::startAutoFirmwareUpdate(const std::shared_ptr<XMLDevice>& device) {
  if (!device) return;
  const auto capabilities = device->capabilities();
  if (!capabilities || !capabilities->supportsFirmwareOnFirstSync()) return;
  const quint32 unitID = device->unitID();
  const auto syncs = getActiveSync(unitID);
  if (!syncs->runningTokensWithType(kOperationTypeSoftwareUpdate).isEmpty()) {
    DLOG_INFO("[SyncManager] Ignoring firmware install request for device {}. Firmware operation is already running.",
              unitID);
    return;
  }
  const auto group = mEnvironment.cachedUpdates ? mEnvironment.cachedUpdates(unitID) : std::nullopt;
  if (!group || group->recommendedFirmware().isEmpty()) {
    DLOG_INFO("[SyncManager] No auto-install firmware for device {}.", unitID);
    return;
  }
  QList<FirmwareUpdate> installs;
  quint64 total = 0;
  const UpdateFilesByPart installed = device->partToUpdateFiles();
  const auto& recommended = group->recommendedFirmware();
  for (auto it = recommended.cbegin(); it != recommended.cend(); ++it) {
    const auto files = installed.value(it.key().partNumber());
    const quint64 installedVersion = files.isEmpty() ? 0 : files.first().combinedVersion();
    // The web service writes the version as the device does ("300") or with its point ("3.00").
    const qint32 updateVersion = qint32(qint64(software_version::hundredths(it.key().versionString())));
    if (installedVersion < quint64(qint64(updateVersion))) {
      if (it.value().isReinstall()) continue;
      installs.append(it.value());
      total += it.value().size();
    } else {
      DLOG_INFO("[SyncManager] Software {} [{}] on device[{}] is newer then the update [{}].", it.key().partNumber(),
                installedVersion, unitID, updateVersion);
    }
  }
  const qint32 mountType = device->mountType();
  if ((mountType == kMountTypeMassStorage || mountType == kMountTypeMTP) && mEnvironment.devices) {
    const quint64 free = mEnvironment.devices->freeInternalSpace(device);
    if (total > free) {
      DLOG_INFO("[SyncManager] Skipping auto-update for device {}. Not enough space. Required:{}, Available:{}.",
                unitID, total, free);
      return;
    }
  }
  if (!syncs->isRunning()) syncs->clear();
  std::stable_sort(installs.begin(), installs.end(), [](const FirmwareUpdate& a, const FirmwareUpdate& b) {
    return a.installationOrder() < b.installationOrder();
  });
  for (const FirmwareUpdate& update : installs) {
    if (!mEnvironment.operations) break;
    Error error;
    const auto token =
        mEnvironment.operations->queueSoftware(UpdateSoftwareRequest(unitID, update, true), device, &error);
    if (!token) {
      DLOG_INFO("[SyncManager] The firmware install of {} was not queued: {}", unitID, error.localizedDescription());
      continue;
    }
    if (const auto progress = mEnvironment.operations->progressOfOperation(*token, unitID))
      syncs->updateProgress(*progress);
  }
  if (const auto d = delegate()) d->syncAmended(syncs->allProgresses(), unitID);
}
