#pragma once
// The one place where the service creates and queues device operations. It keeps one
// DeviceQueue per device unit id and one per updatable map SD card (made on first use, never
// removed); each queue forwards its operations' status and progress to the progress delegate
// (the client proxy). Each `queue...` entry point builds one kind of operation, puts it on the
// right queue and returns its token, or the error that kept it from being queued.
//
// The operation classes behind the entry points belong to the feature subsystems; until a class
// is part of the build its entry point answers kOperationNotAvailableError.
//
// Threads: entry points run on the caller's thread (the IPC server's main thread, the sync
// manager) and return once the operation is queued and started. Queue look-ups hold the
// service's lock; cancels run outside it, on the caller's thread.

#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "core/device/DeviceRecords.h"
#include "core/updates/Garage.h"
#include "core/updates/SoftwareRequests.h"
#include "platform/Expected.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/operations/DeviceFileServices.h"
#include "service/pellamService/operations/DeviceQueue.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <QHash>
#include <QList>
#include <memory>
#include <mutex>

class ChartSubscription;
class CheckUpdatesScheduler;
class GetChartSubscriptionCompressedDownloadInfoResponse;
class IPCClientProtocol;
class DeviceIO;
class InstallDLCRequest;
class LoadDeviceAlbumArtRequest;
class OAuthInfo;
class OperationFactory;
class ContinuePrepareGolfMapsRequest;
class PrepareGolfMapsRequest;
class RemoveMediaFilesRequest;
class RemoveMediaPlaylistsRequest;
class UniversalMapInstallToComputerRequest;
class UniversalMapUpdateRequest;
class UpdatableSdCardMapUpdateRequest;
class UpdateComputerMapRequest;
class UpdateMapRequest;
class ContinueMapUpdateRequest;
class ContinueInstallDLCRequest;
class WriteAppSettingsRequest;
class WriteHuntingAudioRequest;
class WriteHuntingFilesRequest;
class WriteMediaFilesRequest;
class WriteMediaPlaylistRequest;
class WriteOauthSettingsRequest;
class WriteWifiSettingsRequest;
class ZantrioApp;

// Shows the status item's tool tip (the application delegate); an empty text clears it.
class ToolTipPresenter {
 public:
  virtual ~ToolTipPresenter() = default;
  virtual void showToolTip(const QString& text) = 0;
};

// Type masks the service selects with.
inline constexpr quint64 kOperationUpdateMask = 0xC0006093;
inline constexpr quint64 kOperationSyncMask = 0x20C00;

class OperationService {
 public:
  using DevicePtr = std::shared_ptr<DeviceRecord>;
  using TokenResult = Expected<OperationToken>;

  OperationService(std::weak_ptr<OperationProgressDelegate> progressDelegate, DeviceIO* deviceIO,
                   CheckUpdatesScheduler* updateRepo, std::shared_ptr<UsageTelemetryClient> telemetry);
  ~OperationService();
  OperationService(const OperationService&) = delete;
  OperationService& operator=(const OperationService&) = delete;

  DeviceIO* deviceIO() const { return mDeviceIO; }
  CheckUpdatesScheduler* updateRepo() const { return mUpdateRepo; }
  const std::shared_ptr<UsageTelemetryClient>& telemetry() const { return mTelemetry; }
  void setToolTipPresenter(std::weak_ptr<ToolTipPresenter> presenter);
  // What the firmware operations use (the update store, the update check's cache); the device
  // I/O defaults to the service's facade.
  void setFirmwareServices(FirmwareServices services);
  FirmwareServices firmwareServices() const;
  // What the sync uploads use (the sync manager, the device manager, notifications).
  void setSyncUploadEnvironment(SyncUploadEnvironment environment);
  // What the sync downloads, true-ups and ephemeris writes use; the agents default to the
  // service's facade and the delivered messages go to the update store.
  void setSyncDownloadEnvironment(SyncDownloadEnvironment environment);
  SyncDownloadEnvironment syncDownloadEnvironment() const;
  // What the device file operations use; the device I/O defaults to the service's facade.
  void setDeviceFileServices(DeviceFileServices services);
  DeviceFileServices deviceFileServices() const;

  // ---- Queue entry points ----
  TokenResult queueBackupForDevice(const DevicePtr& device);
  TokenResult queueRestoreBackup(const ImmutableBackup& backup, const DevicePtr& device);
  TokenResult queueTransfer(const ImmutableBackup& backup, const DevicePtr& toDevice);
  TokenResult queueSaveSettingsForDevice(const DevicePtr& device, const QList<FitSetting>& settings);
  TokenResult queueEphemerisForDevice(const DevicePtr& device);
  // Refused (kOperationAlreadyRunningError) while the device's queue holds a device-attached operation.
  TokenResult queueDeviceAttached(const DevicePtr& device);
  TokenResult queueGarage(const GarageItem& item, const DevicePtr& device);
  TokenResult queueLanguagePack(const InstallLanguagePackRequest& request, const DevicePtr& device);
  TokenResult queueComputerMap(const UpdateComputerMapRequest& request, const DevicePtr& device);
  TokenResult queueUniversalMapUpdate(const UniversalMapUpdateRequest& request, const DevicePtr& device);
  TokenResult queueUpdatableSdCardMapUpdate(const UpdatableSdCardMapUpdateRequest& request,
                                            const std::shared_ptr<SdCardRecord>& card);
  TokenResult queueUniversalMapComputerInstall(const UniversalMapInstallToComputerRequest& request,
                                               const DevicePtr& device);
  TokenResult queueMap(const UpdateMapRequest& request, const DevicePtr& device);
  TokenResult queuePrepareGolf(const PrepareGolfMapsRequest& request, const DevicePtr& device);
  // The user's choice of golf courses, to the preparation of its token in the unit's queue.
  void continuePrepareGolf(const ContinuePrepareGolfMapsRequest& request);
  // Hands the user's answer to the waiting map update of its token.
  void continueMapUpdate(const ContinueMapUpdateRequest& request);
  // Hands the user's answer to the waiting content install of its token.
  void continueDLCInstall(const ContinueInstallDLCRequest& request);
  TokenResult queueSoftware(const UpdateSoftwareRequest& request, const DevicePtr& device);
  TokenResult queueImportantSoftware(const UpdateImportantSoftwareRequest& request, const DevicePtr& device);
  // Hands the answer to the required-software operation of the unit whose token it carries.
  void continueRequiredSoftware(const ContinueRequiredSoftwareRequest& request, quint32 unitID);
  TokenResult queueSyncDownloadForDevice(const DevicePtr& device, const OAuthInfo& oauth);
  TokenResult queueSyncDownloadForAppID(const QString& appID, const DevicePtr& device, const OAuthInfo& oauth);
  TokenResult queueSyncUploadForDevice(const DevicePtr& device, bool autoUpdate);
  TokenResult queueSyncTrueUp(const QVariant& request, const DevicePtr& device, const OperationToken& syncUploadToken);
  TokenResult queuePrepareGarage(const PrepareGarageRequest& request, const DevicePtr& device);
  TokenResult queueDeleteFile(const QString& path, const DevicePtr& device);
  TokenResult queueWriteAppSettingsOperation(const WriteAppSettingsRequest& request, const DevicePtr& device);
  TokenResult queueReadFitSettingsOperationForDevice(const DevicePtr& device);
  TokenResult queueReadFileOperationForPath(const QString& path, const DevicePtr& device);
  TokenResult queueWriteHuntingFilesOperation(const WriteHuntingFilesRequest& request, const DevicePtr& device);
  TokenResult queueDLCUpdate(const InstallDLCRequest& request, const DevicePtr& device);
  TokenResult queueEnumerateHuntingAudioOperationForDevice(const DevicePtr& device,
                                                           const QList<FirmwareUpdate>& software);
  TokenResult queueWriteHuntingAudioOperation(const WriteHuntingAudioRequest& request, const DevicePtr& device);
  TokenResult queueReadAppSettingsOperationForDevice(const DevicePtr& device);
  TokenResult queueReadOauthSettingsOperationForDevice(const DevicePtr& device);
  TokenResult queueReadWifiSettingsOperationForDevice(const DevicePtr& device);
  TokenResult queueWriteWifiSettingsOperation(const WriteWifiSettingsRequest& request, const DevicePtr& device);
  TokenResult queueWriteOauthSettingsOperation(const WriteOauthSettingsRequest& request, const DevicePtr& device);
  TokenResult queueDeleteZantrioAppOperation(const ZantrioApp& app, const WriteAppSettingsRequest& writeSettingsRequest,
                                             const DevicePtr& device);
  TokenResult queueRemountToMassStorage(const DevicePtr& device);
  TokenResult queueLoadAlbumArtForDevice(const LoadDeviceAlbumArtRequest& request, const DevicePtr& device);
  TokenResult queueReadMediaFilesOperationForDevice(const DevicePtr& device);
  TokenResult queueWriteMediaFilesOperation(const WriteMediaFilesRequest& request, const DevicePtr& device);
  TokenResult queueRemoveMediaFilesOperation(const RemoveMediaFilesRequest& request, const DevicePtr& device);
  TokenResult queueWritePlaylistsOperation(const WriteMediaPlaylistRequest& request, const DevicePtr& device);
  TokenResult queueRemovePlaylistsOperation(const RemoveMediaPlaylistsRequest& request, const DevicePtr& device);
  // These two join no queue: the operations run their own work.
  // The marine operations refuse a destination that is no detected removable volume's root.
  TokenResult queueMarineBulkSoftwareUpdateOperation(const QString& destination);
  TokenResult queueChartSubscriptionUpdateOperation(const QString& destination, const ChartSubscription& subscription,
                                                    const QString& customerGuid);
  // The bytes a chart-subscription download needs on the computer (0 with the error on failure).
  quint64 getChartSubscriptionUpdateOperationHdSpaceNeeded(
      const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error);
  // Answers the client with the bytes the update needs on the card, or 0 and the error.
  void getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& destination,
                                                        const ChartSubscription& subscription,
                                                        const QString& customerGuid,
                                                        std::weak_ptr<IPCClientProtocol> client);

  // ---- Queueing ----
  // Puts the operation on the queue (made when missing), which starts it, and posts
  // kOperationStartedNotification; the operation's token, or why it was refused.
  TokenResult enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, quint32 unitID);
  TokenResult enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, const QString& uniqueCardId);
  std::shared_ptr<DeviceQueue> getQueueForDevice(quint32 unitID);
  std::shared_ptr<DeviceQueue> getQueueForUpdatableSdCard(const QString& uniqueCardId);

  // ---- Look-ups and control ----
  // True when any queue holds an operation (queued, running or relinquished).
  bool isRunning() const;
  qsizetype getRunningOperationsCount(quint64 mask) const;
  DeviceOperationList getRunningOperations(quint64 mask, quint32 unitID);
  // The OR of the type bits of the device's operations.
  quint64 runningOperationTypesForDevice(quint32 unitID);
  std::optional<DeviceOpProgress> progressOfOperation(const OperationToken& token, quint32 unitID);
  std::shared_ptr<DeviceOperation> getOperation(const OperationToken& token, quint32 unitID);
  void cancelOperation(const OperationToken& token, quint32 unitID);
  void cancelOperation(const OperationToken& token, const QString& uniqueCardId);
  void cancelOperationsOfType(quint64 mask, quint32 unitID);
  // Cancels every operation of every queue (every type bit).
  void cancelAllOperations();

 private:
  QList<std::shared_ptr<DeviceQueue>> allQueues() const;
  // The agents of the service's device I/O facade.
  DeviceAgentSource facadeAgents() const;
  // The device file operation `Op` (record, services, payload) of a managed device record; null
  // for any other record.
  template <typename Op, typename... Payload>
  std::shared_ptr<Op> makeFileOperation(const DevicePtr& device, Payload&&... payload) const;
  TokenResult enqueueOn(const std::shared_ptr<DeviceQueue>& queue, const std::shared_ptr<DeviceOperation>& operation,
                        const QVariant& queueKey);
  // Shows "Updating" or "Syncing" while a queue holds such an operation; clears it otherwise.
  void operationStatusChanged();

  const std::weak_ptr<OperationProgressDelegate> mProgressDelegate;
  DeviceIO* const mDeviceIO;
  CheckUpdatesScheduler* const mUpdateRepo;
  const std::shared_ptr<UsageTelemetryClient> mTelemetry;

  mutable std::recursive_mutex mQueuesLock;
  QHash<quint32, std::shared_ptr<DeviceQueue>> mDeviceQueues;
  QHash<QString, std::shared_ptr<DeviceQueue>> mCardQueues;
  QList<std::shared_ptr<DeviceQueue>> mQueueOrder;  // in order of creation
  std::weak_ptr<ToolTipPresenter> mToolTipPresenter;
  FirmwareServices mFirmwareServices;
  SyncUploadEnvironment mSyncUploadEnvironment;
  SyncDownloadEnvironment mSyncDownloadEnvironment;
  DeviceFileServices mDeviceFileServices;
  // The sub-operations of the operations it makes.
  const std::shared_ptr<OperationFactory> mOperationFactory;
  QString mShownToolTip;
  platform::NotificationObserver mStatusObserver;
};
