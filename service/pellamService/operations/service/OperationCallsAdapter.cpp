#include "service/pellamService/operations/service/OperationCallsAdapter.h"

#include "core/DLC/DLCInstallRequests.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/Media/MediaItem.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/hunting/HuntingRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/marine/MarineBulkSoftwareUpdateOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/operations/store/PrepareGarageOperation.h"
#include "service/pellamService/sdcards/DodozeSdCardManager.h"

namespace {

using TokenResult = OperationService::TokenResult;
using DevicePtr = OperationService::DevicePtr;

// The token of a queued operation; for a queue that was refused or failed, no token, and the
// reason goes to the user-interface program with the reply.
std::optional<OperationToken> tokenOf(const char* call, const TokenResult& result) {
  if (!result) {
    DLOG_WARN("OperationService: {} not queued: {}", call, result.error().localizedDescription());
    ipc::refuseCall(result.error());
    return std::nullopt;
  }
  return result.value();
}

// The device's own credentials, for a write that asks for them without carrying them: the
// sign-in kept for the unit and this program's consumer. None, with the error, while no sign-in
// is kept for it.
std::optional<OAuthInfoWifi> ownCredentials(quint32 unitID, Error* error) {
  Error readError;
  const std::optional<OAuthInfo> token = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitID, &readError);
  if (!token || !token->authKey() || !token->secret()) {
    if (error)
      *error = !readError.domain().isEmpty()
                   ? readError
                   : operationServiceError(kOperationNothingToQueueError,
                                           QStringLiteral("No sign-in is kept for unit %1").arg(unitID));
    return std::nullopt;
  }
  const oauth1::Consumer consumer = OAuthUtil::sharedInstance().consumer();
  return OAuthInfoWifi(consumer.key, consumer.secret, *token->authKey(), *token->secret());
}

}  // namespace

template <typename Queue>
std::optional<OperationToken> OperationCallsAdapter::queueForDevice(const char* call, std::optional<quint32> unitID,
                                                                    Queue queue, Record record) {
  const auto manager = mDevices.lock();
  if (!unitID || !manager) return std::nullopt;
  // The full form is also the record of a device that is detected but not added yet.
  const DevicePtr device =
      record == Record::Full ? manager->actions().getFullDevice(*unitID) : manager->getManagedDevice(*unitID);
  if (!device) return std::nullopt;
  return tokenOf(call, queue(*mService, device));
}

std::optional<OperationToken> OperationCallsAdapter::startImportantSoftwareUpdates(
    const UpdateImportantSoftwareRequest& request) {
  return queueForDevice("startImportantSoftwareUpdates", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queueImportantSoftware(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startPrepareGarage(const PrepareGarageRequest& request) {
  return queueForDevice("startPrepareGarage", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queuePrepareGarage(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startGarageUpdate(const GarageItem& item, quint32 device) {
  return queueForDevice("startGarageUpdate", device,
                        [&](OperationService& s, const DevicePtr& d) { return s.queueGarage(item, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startDeleteFile(const QString& path, quint32 device) {
  return queueForDevice("startDeleteFile", device,
                        [&](OperationService& s, const DevicePtr& d) { return s.queueDeleteFile(path, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startDeleteGarageItem(const GarageItem& item, quint32 device) {
  return queueForDevice("startDeleteGarageItem", device, [&](OperationService& s, const DevicePtr& d) -> TokenResult {
    const auto record = std::dynamic_pointer_cast<XMLDevice>(d);
    const std::optional<QString> path = record ? PrepareGarageOperation::removalPath(item, *record) : std::nullopt;
    if (!path) {
      return operationServiceError(
          kOperationNothingToQueueError,
          QStringLiteral("The garage item %1 names no file of the device").arg(item.updateKey().identifier()));
    }
    return s.queueDeleteFile(*path, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startSoftwareUpdate(const UpdateSoftwareRequest& request) {
  return queueForDevice("startSoftwareUpdate", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queueSoftware(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startLanguagePackUpdate(
    const InstallLanguagePackRequest& request) {
  return queueForDevice("startLanguagePackUpdate", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queueLanguagePack(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startInstallDLCUpdate(
    const std::optional<InstallDLCRequest>& request) {
  if (!request) return std::nullopt;
  return queueForDevice("startInstallDLCUpdate", request->unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queueDLCUpdate(*request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startUniversalMapUpdate(
    const std::optional<UniversalMapUpdateRequest>& request) {
  if (!request) return std::nullopt;
  return queueForDevice("startUniversalMapUpdate", request->unitID(), [&](OperationService& s, const DevicePtr& d) {
    return s.queueUniversalMapUpdate(*request, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startUniversalMapComputerInstall(
    const std::optional<UniversalMapInstallToComputerRequest>& request) {
  if (!request) return std::nullopt;
  return queueForDevice(
      "startUniversalMapComputerInstall", request->unitID(),
      [&](OperationService& s, const DevicePtr& d) { return s.queueUniversalMapComputerInstall(*request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startReadAppSettings(quint32 unitID) {
  return queueForDevice("startReadAppSettings", unitID, [](OperationService& s, const DevicePtr& d) {
    return s.queueReadAppSettingsOperationForDevice(d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startReadFitSettings(quint32 unitID) {
  return queueForDevice("startReadFitSettings", unitID, [](OperationService& s, const DevicePtr& d) {
    return s.queueReadFitSettingsOperationForDevice(d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startSaveSettingsForDevice(quint32 unitID,
                                                                                const QList<FitSetting>& settings) {
  return queueForDevice("startSaveSettingsForDevice", unitID, [&](OperationService& s, const DevicePtr& d) {
    return s.queueSaveSettingsForDevice(d, settings);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startWriteAppSettings(const WriteAppSettingsRequest& request) {
  return queueForDevice("startWriteAppSettings", request.unitId(), [&](OperationService& s, const DevicePtr& d) {
    return s.queueWriteAppSettingsOperation(request, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startDeleteZantrioApp(
    const ZantrioApp& app, const WriteAppSettingsRequest& writeSettingsRequest) {
  return queueForDevice("startDeleteZantrioApp", writeSettingsRequest.unitId(),
                        [&](OperationService& s, const DevicePtr& d) {
                          return s.queueDeleteZantrioAppOperation(app, writeSettingsRequest, d);
                        });
}
std::optional<OperationToken> OperationCallsAdapter::startDeleteStoreApp(
    const StoreApp& app, const WriteAppSettingsRequest& writeSettingsRequest) {
  return queueForDevice("startDeleteStoreApp", writeSettingsRequest.unitId(),
                        [&](OperationService& s, const DevicePtr& d) {
                          return s.queueDeleteZantrioAppOperation(app, writeSettingsRequest, d);
                        });
}
std::optional<OperationToken> OperationCallsAdapter::startReadFile(const QString& path, quint32 device) {
  return queueForDevice("startReadFile", device, [&](OperationService& s, const DevicePtr& d) {
    return s.queueReadFileOperationForPath(path, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startWriteHuntingFiles(const WriteHuntingFilesRequest& request) {
  return queueForDevice("startWriteHuntingFiles", request.unitID(), [&](OperationService& s, const DevicePtr& d) {
    return s.queueWriteHuntingFilesOperation(request, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startEnumerateHuntingAudio(
    const EnumerateHuntingAudioRequest& request) {
  return queueForDevice("startEnumerateHuntingAudio", request.unitID(), [&](OperationService& s, const DevicePtr& d) {
    return s.queueEnumerateHuntingAudioOperationForDevice(d, request.software());
  });
}
std::optional<OperationToken> OperationCallsAdapter::startWriteHuntingAudio(const WriteHuntingAudioRequest& request) {
  return queueForDevice("startWriteHuntingAudio", request.unitID(), [&](OperationService& s, const DevicePtr& d) {
    return s.queueWriteHuntingAudioOperation(request, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startReadOauthSettings(quint32 unitID) {
  return queueForDevice(
      "startReadOauthSettings", unitID,
      [](OperationService& s, const DevicePtr& d) { return s.queueReadOauthSettingsOperationForDevice(d); },
      Record::Full);
}
std::optional<OperationToken> OperationCallsAdapter::startReadWifiSettings(quint32 unitID) {
  return queueForDevice(
      "startReadWifiSettings", unitID,
      [](OperationService& s, const DevicePtr& d) { return s.queueReadWifiSettingsOperationForDevice(d); },
      Record::Full);
}
std::optional<OperationToken> OperationCallsAdapter::startWriteWifiSettings(const WriteWifiSettingsRequest& request) {
  return queueForDevice(
      "startWriteWifiSettings", request.unitID(),
      [&](OperationService& s, const DevicePtr& d) -> TokenResult {
        // Credentials asked for but not given (a device linked to the account that asks for
        // them): the device's own.
        if (!request.oAuthInfo() || request.oAuthInfo()->isValid())
          return s.queueWriteWifiSettingsOperation(request, d);
        Error error;
        const std::optional<OAuthInfoWifi> own = ownCredentials(d->unitID(), &error);
        if (!own) return error;
        WriteWifiSettingsRequest filled = request;
        filled.setOAuthInfo(*own);
        return s.queueWriteWifiSettingsOperation(filled, d);
      },
      Record::Full);
}
std::optional<OperationToken> OperationCallsAdapter::startWriteOauthSettings(const WriteOauthSettingsRequest& request) {
  return queueForDevice(
      "startWriteOauthSettings", request.unitID(),
      [&](OperationService& s, const DevicePtr& d) -> TokenResult {
        if (request.oAuthInfo().isValid()) return s.queueWriteOauthSettingsOperation(request, d);
        // The user interface names the unit only: the device's own credentials.
        Error error;
        const std::optional<OAuthInfoWifi> own = ownCredentials(d->unitID(), &error);
        if (!own) return error;
        return s.queueWriteOauthSettingsOperation(WriteOauthSettingsRequest(*own, request.unitID()), d);
      },
      Record::Full);
}
std::optional<OperationToken> OperationCallsAdapter::startBackupForDevice(quint32 unitID) {
  return queueForDevice("startBackupForDevice", unitID,
                        [](OperationService& s, const DevicePtr& d) { return s.queueBackupForDevice(d); });
}
std::optional<OperationToken> OperationCallsAdapter::startRestoreForDevice(quint32 unitID,
                                                                           const ImmutableBackup& backup, bool merge) {
  return queueForDevice("startRestoreForDevice", unitID, [&](OperationService& s, const DevicePtr& d) {
    return merge ? s.queueTransfer(backup, d) : s.queueRestoreBackup(backup, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startReadMediaItemsForDevice(quint32 unitID) {
  return queueForDevice("startReadMediaItemsForDevice", unitID, [](OperationService& s, const DevicePtr& d) {
    return s.queueReadMediaFilesOperationForDevice(d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startPrepareGolf(const PrepareGolfMapsRequest& request) {
  return queueForDevice("startPrepareGolf", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queuePrepareGolf(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startComputerMapUpdate(const UpdateComputerMapRequest& request) {
  return queueForDevice("startComputerMapUpdate", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queueComputerMap(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startMapUpdate(const UpdateMapRequest& request) {
  return queueForDevice("startMapUpdate", request.unitID(),
                        [&](OperationService& s, const DevicePtr& d) { return s.queueMap(request, d); });
}
void OperationCallsAdapter::continueMapUpdate(const ContinueMapUpdateRequest& request) {
  mService->continueMapUpdate(request);
}
void OperationCallsAdapter::continueDLCInstall(const std::optional<ContinueInstallDLCRequest>& request) {
  if (!request) {
    DLOG_WARN("OperationService: continueDLCInstall without a request");
    return;
  }
  mService->continueDLCInstall(*request);
}
void OperationCallsAdapter::continuePrepareGolf(const ContinuePrepareGolfMapsRequest& request) {
  mService->continuePrepareGolf(request);
}
std::optional<OperationToken> OperationCallsAdapter::startLoadAlbumArtForDevice(
    const LoadDeviceAlbumArtRequest& request) {
  if (request.unitID() > 0xFFFFFFFFull) return std::nullopt;
  return queueForDevice(
      "startLoadAlbumArtForDevice", quint32(request.unitID()),
      [&](OperationService& s, const DevicePtr& d) { return s.queueLoadAlbumArtForDevice(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startWriteMediaItemsForDevice(
    const WriteMediaFilesRequest& request) {
  return queueForDevice(
      "startWriteMediaItemsForDevice", request.unitID(),
      [&](OperationService& s, const DevicePtr& d) { return s.queueWriteMediaFilesOperation(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startRemoveMediaItemsForDevice(
    const RemoveMediaFilesRequest& request) {
  return queueForDevice(
      "startRemoveMediaItemsForDevice", request.unitID(),
      [&](OperationService& s, const DevicePtr& d) { return s.queueRemoveMediaFilesOperation(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startWritePlaylistsForDevice(
    const WriteMediaPlaylistRequest& request) {
  return queueForDevice("startWritePlaylistsForDevice", request.unitID(), [&](OperationService& s, const DevicePtr& d) {
    return s.queueWritePlaylistsOperation(request, d);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startRemovePlaylistsForDevice(
    const RemoveMediaPlaylistsRequest& request) {
  return queueForDevice(
      "startRemovePlaylistsForDevice", request.unitID(),
      [&](OperationService& s, const DevicePtr& d) { return s.queueRemovePlaylistsOperation(request, d); });
}
std::optional<OperationToken> OperationCallsAdapter::startMassStorageRemountForDevice(quint32 unitID) {
  return queueForDevice("startMassStorageRemountForDevice", unitID,
                        [](OperationService& s, const DevicePtr& d) { return s.queueRemountToMassStorage(d); });
}
std::optional<OperationToken> OperationCallsAdapter::startSyncDownloadForAppID(const QString& appID, quint32 device,
                                                                               const std::optional<OAuthInfoWifi>&) {
  return queueForDevice("startSyncDownloadForAppID", device, [&](OperationService& s, const DevicePtr& d) {
    Error error;
    const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(d->unitID(), &error);
    if (!oauth) return TokenResult(error);
    return s.queueSyncDownloadForAppID(appID, d, *oauth);
  });
}
std::optional<OperationToken> OperationCallsAdapter::startBulkMarineSoftwareUpdate(const QString& softwareKey) {
  return tokenOf("startBulkMarineSoftwareUpdate", mService->queueMarineBulkSoftwareUpdateOperation(softwareKey));
}
bool OperationCallsAdapter::isBlankCardForMarineSoftware(const QString& path) { return isBlankCard(path); }
std::optional<OperationToken> OperationCallsAdapter::startChartSubscriptionUpdate(const QString& path,
                                                                                  const ChartSubscription& subscription,
                                                                                  const QString& customerGuid) {
  return tokenOf("startChartSubscriptionUpdate",
                 mService->queueChartSubscriptionUpdateOperation(path, subscription, customerGuid));
}

void OperationCallsAdapter::continueRequiredSoftware(const std::optional<ContinueRequiredSoftwareRequest>& request,
                                                     quint32 device) {
  if (!request) {
    DLOG_WARN("OperationService: continueRequiredSoftware without a request for unit {}", device);
    return;
  }
  mService->continueRequiredSoftware(*request, device);
}
void OperationCallsAdapter::cancelOperation(const OperationToken& token, quint32 device) {
  mService->cancelOperation(token, device);
}
std::optional<OperationToken> OperationCallsAdapter::startUpdatableSdCardMapUpdate(
    const UpdatableSdCardMapUpdateRequest& request) {
  const UpdatableSdCardPtr card = DodozeSdCardManager::sharedManager()->getUpdatableCardById(request.uniqueCardId());
  if (!card) return std::nullopt;
  return tokenOf("startUpdatableSdCardMapUpdate", mService->queueUpdatableSdCardMapUpdate(
                                                      request, std::const_pointer_cast<UpdatableSdCardRecord>(card)));
}
void OperationCallsAdapter::cancelOperation(const OperationToken& token, const QString& sdCard) {
  mService->cancelOperation(token, sdCard);
}
void OperationCallsAdapter::cancelOperationsOfType(quint64 typeMask, quint32 device) {
  mService->cancelOperationsOfType(typeMask, device);
}

quint64 OperationCallsAdapter::getChartSubscriptionUpdateOperationHdSpaceNeeded(
    const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error) {
  return mService->getChartSubscriptionUpdateOperationHdSpaceNeeded(response, error);
}

void OperationCallsAdapter::getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& path,
                                                                             const ChartSubscription& subscription,
                                                                             const QString& customerGuid) {
  mService->getChartSubscriptionUpdateOperationSdSpaceNeeded(path, subscription, customerGuid, mClient);
}
