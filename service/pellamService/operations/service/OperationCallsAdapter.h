#pragma once
// Serves the operation calls of the user-interface program: each start call finds the managed
// device it names and queues the operation service's operation of the same kind; cancels go to
// the service's queues. Start calls whose operations are not part of the build answer with no
// token (the area's default).

#include "core/IPC/IPCServiceProtocol.h"

#include <memory>

class DeviceManager;
class OperationService;

class OperationCallsAdapter : public ipc::OperationCalls {
 public:
  // `client` hears the answers that go to the user-interface program directly.
  OperationCallsAdapter(std::shared_ptr<OperationService> service, std::weak_ptr<DeviceManager> devices,
                        std::weak_ptr<IPCClientProtocol> client = {})
      : mService(std::move(service)), mDevices(std::move(devices)), mClient(std::move(client)) {}

  std::optional<OperationToken> startImportantSoftwareUpdates(const UpdateImportantSoftwareRequest& request) override;
  std::optional<OperationToken> startPrepareGarage(const PrepareGarageRequest& request) override;
  std::optional<OperationToken> startGarageUpdate(const GarageItem& item, quint32 device) override;
  // The item's file on the device (PrepareGarageOperation::removalPath) is deleted; a device
  // without a plain path for it is refused.
  std::optional<OperationToken> startDeleteGarageItem(const GarageItem& item, quint32 device) override;
  std::optional<OperationToken> startDeleteFile(const QString& path, quint32 device) override;
  std::optional<OperationToken> startSoftwareUpdate(const UpdateSoftwareRequest& request) override;
  std::optional<OperationToken> startLanguagePackUpdate(const InstallLanguagePackRequest& request) override;
  std::optional<OperationToken> startReadAppSettings(quint32 unitID) override;
  std::optional<OperationToken> startReadFitSettings(quint32 unitID) override;
  std::optional<OperationToken> startSaveSettingsForDevice(quint32 unitID, const QList<FitSetting>& settings) override;
  std::optional<OperationToken> startWriteAppSettings(const WriteAppSettingsRequest& request) override;
  // The device is the one the settings request names.
  std::optional<OperationToken> startDeleteZantrioApp(const ZantrioApp& app,
                                                      const WriteAppSettingsRequest& writeSettingsRequest) override;
  // A store app is deleted as the app it is on the device.
  std::optional<OperationToken> startDeleteStoreApp(const StoreApp& app,
                                                    const WriteAppSettingsRequest& writeSettingsRequest) override;
  std::optional<OperationToken> startReadFile(const QString& path, quint32 device) override;
  std::optional<OperationToken> startWriteHuntingFiles(const WriteHuntingFilesRequest& request) override;
  std::optional<OperationToken> startEnumerateHuntingAudio(const EnumerateHuntingAudioRequest& request) override;
  std::optional<OperationToken> startWriteHuntingAudio(const WriteHuntingAudioRequest& request) override;
  std::optional<OperationToken> startReadOauthSettings(quint32 unitID) override;
  std::optional<OperationToken> startReadWifiSettings(quint32 unitID) override;
  // The two writes also reach a device that is detected but not added yet, as the reads do.
  std::optional<OperationToken> startWriteWifiSettings(const WriteWifiSettingsRequest& request) override;
  // A request without complete credentials writes the device's own: its token from the keychain
  // and this program's consumer (no token when the keychain holds none for the unit).
  std::optional<OperationToken> startWriteOauthSettings(const WriteOauthSettingsRequest& request) override;
  std::optional<OperationToken> startBackupForDevice(quint32 unitID) override;
  std::optional<OperationToken> startRestoreForDevice(quint32 unitID, const ImmutableBackup& backup,
                                                      bool merge) override;
  std::optional<OperationToken> startReadMediaItemsForDevice(quint32 unitID) override;
  std::optional<OperationToken> startLoadAlbumArtForDevice(const LoadDeviceAlbumArtRequest& request) override;
  std::optional<OperationToken> startWriteMediaItemsForDevice(const WriteMediaFilesRequest& request) override;
  std::optional<OperationToken> startRemoveMediaItemsForDevice(const RemoveMediaFilesRequest& request) override;
  std::optional<OperationToken> startWritePlaylistsForDevice(const WriteMediaPlaylistRequest& request) override;
  std::optional<OperationToken> startRemovePlaylistsForDevice(const RemoveMediaPlaylistsRequest& request) override;
  std::optional<OperationToken> startMassStorageRemountForDevice(quint32 unitID) override;
  std::optional<OperationToken> startPrepareGolf(const PrepareGolfMapsRequest& request) override;
  std::optional<OperationToken> startComputerMapUpdate(const UpdateComputerMapRequest& request) override;
  std::optional<OperationToken> startMapUpdate(const UpdateMapRequest& request) override;
  void continueMapUpdate(const ContinueMapUpdateRequest& request) override;
  void continueDLCInstall(const std::optional<ContinueInstallDLCRequest>& request) override;
  void continuePrepareGolf(const ContinuePrepareGolfMapsRequest& request) override;
  // The sign-in a client sends is not used: the device's own is read from the keychain, so no
  // token crosses the connection.
  std::optional<OperationToken> startSyncDownloadForAppID(const QString& appID, quint32 device,
                                                          const std::optional<OAuthInfoWifi>& oauth) override;
  std::optional<OperationToken> startBulkMarineSoftwareUpdate(const QString& softwareKey) override;
  bool isBlankCardForMarineSoftware(const QString& path) override;
  std::optional<OperationToken> startInstallDLCUpdate(const std::optional<InstallDLCRequest>& request) override;
  std::optional<OperationToken> startUniversalMapUpdate(
      const std::optional<UniversalMapUpdateRequest>& request) override;
  std::optional<OperationToken> startUniversalMapComputerInstall(
      const std::optional<UniversalMapInstallToComputerRequest>& request) override;
  std::optional<OperationToken> startChartSubscriptionUpdate(const QString& path, const ChartSubscription& subscription,
                                                             const QString& customerGuid) override;
  void continueRequiredSoftware(const std::optional<ContinueRequiredSoftwareRequest>& request, quint32 device) override;
  // Queued on the card's queue when the SD-card manager knows the card; no token otherwise.
  std::optional<OperationToken> startUpdatableSdCardMapUpdate(const UpdatableSdCardMapUpdateRequest& request) override;
  void cancelOperation(const OperationToken& token, quint32 device) override;
  void cancelOperation(const OperationToken& token, const QString& sdCard) override;
  void cancelOperationsOfType(quint64 typeMask, quint32 device) override;
  quint64 getChartSubscriptionUpdateOperationHdSpaceNeeded(
      const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error) override;
  void getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& path, const ChartSubscription& subscription,
                                                        const QString& customerGuid) override;

 private:
  enum class Record { Managed, Full };  // which form of the device the operation needs
  template <typename Queue>
  std::optional<OperationToken> queueForDevice(const char* call, std::optional<quint32> unitID, Queue queue,
                                               Record record = Record::Managed);

  std::shared_ptr<OperationService> mService;
  std::weak_ptr<DeviceManager> mDevices;
  std::weak_ptr<IPCClientProtocol> mClient;
};
