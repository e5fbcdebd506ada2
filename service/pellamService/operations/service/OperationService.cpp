#include "service/pellamService/operations/service/OperationService.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/IPC/IPCServiceProtocol.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/hunting/EnumerateHuntingAudioOperation.h"
#include "service/pellamService/hunting/WriteHuntingAudioOperation.h"
#include "service/pellamService/operations/DLC/InstallDLCOperation.h"
#include "service/pellamService/operations/DeviceAttachedOperation.h"
#include "service/pellamService/operations/DownloadUtil.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/RemountToMassStorageOperation.h"
#include "service/pellamService/operations/backup/BackupOperation.h"
#include "service/pellamService/operations/backup/RestoreOperation.h"
#include "service/pellamService/operations/backup/TransferOperation.h"
#include "service/pellamService/operations/filetransfer/ReadFileOperation.h"
#include "service/pellamService/operations/filetransfer/WriteHuntingFilesOperation.h"
#include "service/pellamService/operations/firmware/DuzoraSoftwareOperation.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"
#include "service/pellamService/operations/languagepacks/LanguagePackOperation.h"
#include "service/pellamService/operations/map/ComputerUpdateOperation.h"
#include "service/pellamService/operations/map/MapUpdateOperation.h"
#include "service/pellamService/operations/map/PrepareGolfCoursesOperation.h"
#include "service/pellamService/operations/map/UniversalMapInstallToComputerOperation.h"
#include "service/pellamService/operations/map/UniversalMapUpdateOperation.h"
#include "service/pellamService/operations/map/UpdatableSdCardMapUpdateOperation.h"
#include "service/pellamService/operations/marine/ChartSubscriptionUpdateOperation.h"
#include "service/pellamService/operations/marine/MarineBulkSoftwareUpdateOperation.h"
#include "service/pellamService/operations/mediatransfer/ReadMediaFilesOperation.h"
#include "service/pellamService/operations/mediatransfer/WriteMediaFilesOperation.h"
#include "service/pellamService/operations/mediatransfer/WriteMediaPlaylistsOperation.h"
#include "service/pellamService/operations/service/FamilyOperationFactory.h"
#include "service/pellamService/operations/settings/FitSettingsOperations.h"
#include "service/pellamService/operations/store/DeleteFileOperation.h"
#include "service/pellamService/operations/store/GarageOperation.h"
#include "service/pellamService/operations/store/PrepareGarageOperation.h"
#include "service/pellamService/operations/store/ZantrioAppOperations.h"
#include "service/pellamService/operations/sync/GetEphemerisOperation.h"
#include "service/pellamService/operations/sync/SyncDownloadOperation.h"
#include "service/pellamService/operations/sync/TrueUpOperation.h"
#include "service/pellamService/operations/wifi/OauthSettingsOperations.h"
#include "service/pellamService/operations/wifi/WifiSettingsOperations.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"

namespace {

Error notManagedError() {
  return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
}

}  // namespace

OperationService::OperationService(std::weak_ptr<OperationProgressDelegate> progressDelegate, DeviceIO* deviceIO,
                                   CheckUpdatesScheduler* updateRepo, std::shared_ptr<UsageTelemetryClient> telemetry)
    : mProgressDelegate(std::move(progressDelegate)),
      mDeviceIO(deviceIO),
      mUpdateRepo(updateRepo),
      mTelemetry(std::move(telemetry)),
      mOperationFactory(std::make_shared<FamilyOperationFactory>()) {
  mStatusObserver = platform::NotificationCenter::defaultCenter().addObserver(
      kOperationStatusChangedNotification, [this](const platform::Notification&) { operationStatusChanged(); });
}

OperationService::~OperationService() { mStatusObserver.remove(); }

void OperationService::setToolTipPresenter(std::weak_ptr<ToolTipPresenter> presenter) {
  std::lock_guard lock(mQueuesLock);
  mToolTipPresenter = std::move(presenter);
}

// ---- Queue entry points ----

OperationService::TokenResult OperationService::queueBackupForDevice(const DevicePtr& device) {
  if (auto op = makeFileOperation<BackupOperation>(device, false)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueRestoreBackup(const ImmutableBackup& backup,
                                                                   const DevicePtr& device) {
  if (auto op = makeFileOperation<RestoreOperation>(device, backup)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueTransfer(const ImmutableBackup& backup,
                                                              const DevicePtr& toDevice) {
  if (auto op = makeFileOperation<TransferOperation>(toDevice, backup)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueSaveSettingsForDevice(const DevicePtr& device,
                                                                           const QList<FitSetting>& settings) {
  if (auto op = makeFileOperation<WriteFitSettingsOperation>(device, settings))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueEphemerisForDevice(const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  return enqueueOperation(std::make_shared<GetEphemerisOperation>(record, syncDownloadEnvironment()), record->unitID());
}

OperationService::TokenResult OperationService::queueDeviceAttached(const DevicePtr& device) {
  if (!device) return operationServiceError(kOperationNothingToQueueError, QStringLiteral("No device"));
  if (!getRunningOperations(kOperationTypeDeviceAttached, device->unitID()).isEmpty()) {
    DLOG_INFO("OperationService: queueDeviceAttached - device attached op already running, aborting queue op");
    return operationServiceError(kOperationAlreadyRunningError,
                                 QStringLiteral("A device-attached operation already runs for the device"));
  }
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  auto operation = std::make_shared<DeviceAttachedOperation>(
      record, std::dynamic_pointer_cast<DeviceManager>(OperationEnvironment::deviceManager()), mDeviceIO);
  return enqueueOperation(operation, record->unitID());
}

OperationService::TokenResult OperationService::queueGarage(const GarageItem& item, const DevicePtr& device) {
  if (auto op = makeFileOperation<GarageOperation>(device, item)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueLanguagePack(const InstallLanguagePackRequest& request,
                                                                  const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  // The pack as the update check found it; the request only names it.
  const std::optional<LanguagePackUpdate> found =
      mUpdateRepo ? mUpdateRepo->languagePack(request.update().updateKey(), record->unitID()) : std::nullopt;
  if (!found) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("No language pack %1 for the device").arg(request.update().updateKey().identifier()));
  }
  MutableLanguagePackUpdate pack(found->localeCode());
  pack.setDisplayName(found->displayName());
  for (const FirmwareUpdate& part : found->firmwareUpdates()) pack.addFirmwareUpdate(part);
  return enqueueOperation(std::make_shared<LanguagePackOperation>(pack, record, firmwareServices()), record->unitID());
}
OperationService::TokenResult OperationService::queueComputerMap(const UpdateComputerMapRequest& request,
                                                                 const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  // The update as the update check found it; the request only names it.
  const std::optional<ComputerMapUpdateEx> found =
      mUpdateRepo ? mUpdateRepo->computerMapUpdate(request.update().updateKey(), record->unitID()) : std::nullopt;
  if (!found) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("No computer map update %1 for the device").arg(request.update().updateKey().identifier()));
  }
  return enqueueOperation(std::make_shared<ComputerUpdateOperation>(std::make_shared<const ComputerMapUpdateEx>(*found),
                                                                    record, mUpdateRepo, mTelemetry),
                          record->unitID());
}
OperationService::TokenResult OperationService::queueUniversalMapUpdate(const UniversalMapUpdateRequest& request,
                                                                        const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  UniversalMapUpdateOperation::Services services;
  if (DeviceIO* io = mDeviceIO)
    services.agents = [io](const MountPointPtr& mountPoint) { return io->agentFor(mountPoint); };
  services.telemetry = mTelemetry;
  return enqueueOperation(std::make_shared<UniversalMapUpdateOperation>(request, record, std::move(services)),
                          record->unitID());
}
OperationService::TokenResult OperationService::queueUpdatableSdCardMapUpdate(
    const UpdatableSdCardMapUpdateRequest& request, const std::shared_ptr<SdCardRecord>& card) {
  const auto recorded = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card);
  if (!recorded) return notManagedError();
  UpdatableSdCardMapUpdateOperation::Services services;
  if (DeviceIO* io = mDeviceIO)
    services.agents = [io](const MountPointPtr& mountPoint) { return io->agentFor(mountPoint); };
  services.telemetry = mTelemetry;
  return enqueueOperation(std::make_shared<UpdatableSdCardMapUpdateOperation>(request, recorded, std::move(services)),
                          recorded->uniqueCardId());
}
OperationService::TokenResult OperationService::queueUniversalMapComputerInstall(
    const UniversalMapInstallToComputerRequest& request, const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  // Without a manifest to fetch there is nothing to install.
  if (request.map().computerInstall().manifest().trimmed().isEmpty()) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("The map %1 has no install to the computer").arg(request.map().displayName()));
  }
  UniversalMapInstallToComputerOperation::Services services;
  services.telemetry = mTelemetry;
  return enqueueOperation(
      std::make_shared<UniversalMapInstallToComputerOperation>(request, record, std::move(services)), record->unitID());
}
OperationService::TokenResult OperationService::queueMap(const UpdateMapRequest& request, const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  // The update as the update check found it; the request only names it.
  const std::optional<MapUpdateEx> stored =
      mUpdateRepo ? mUpdateRepo->mapUpdate(request.update().updateKey(), record->unitID()) : std::nullopt;
  if (!stored) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("No map update %1 for the device").arg(request.update().updateKey().identifier()));
  }
  std::shared_ptr<DeviceOperation> backup;
  if (request.performBackup()) backup = std::make_shared<BackupOperation>(record, deviceFileServices());
  const MapOperationRequest operationRequest(
      record, *stored, request.partNumber(), false, backup, std::nullopt,
      getRunningOperations(kOperationTypeRequiredSoftwareUpdate, record->unitID()), request.allowInternalInstall());
  MapUpdateOperation::Services services;
  services.updateRepo = mUpdateRepo;
  services.deviceIO = facadeAgents();
  services.telemetry = mTelemetry;
  services.precedingOperations = getRunningOperations(~quint64(0), record->unitID());
  services.downloadUtil =
      std::make_shared<DownloadUtil>([this](quint64 mask) { return quint64(getRunningOperationsCount(mask)); });
  return enqueueOperation(MapUpdateOperation::createOperationWithRequest(operationRequest, std::move(services)),
                          record->unitID());
}
void OperationService::continueMapUpdate(const ContinueMapUpdateRequest& request) {
  const auto operation = std::dynamic_pointer_cast<MapUpdateOperation>(getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("OperationService: no map update {} for unit {}", request.token().identifier(), request.unitID());
    return;
  }
  operation->continueUpdateWithRequest(request);
}
OperationService::TokenResult OperationService::queuePrepareGolf(const PrepareGolfMapsRequest& request,
                                                                 const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  const FirmwareServices firmware = firmwareServices();
  PrepareGolfCoursesOperation::Services services;
  services.store = firmware.golfMaps;
  services.agents = firmware.agents;
  return enqueueOperation(std::make_shared<PrepareGolfCoursesOperation>(request.updates(), record, services),
                          record->unitID());
}
void OperationService::continuePrepareGolf(const ContinuePrepareGolfMapsRequest& request) {
  const auto operation =
      std::dynamic_pointer_cast<PrepareGolfCoursesOperation>(getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("OperationService: no golf-course preparation {} for unit {}", request.token().identifier(),
              request.unitID());
    return;
  }
  operation->continueWithRejectedCourses(request.rejectedMaps());
}
// ---- Device files ----

template <typename Op, typename... Payload>
std::shared_ptr<Op> OperationService::makeFileOperation(const DevicePtr& device, Payload&&... payload) const {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return nullptr;
  return std::make_shared<Op>(record, deviceFileServices(), std::forward<Payload>(payload)...);
}

DeviceAgentSource OperationService::facadeAgents() const {
  DeviceIO* io = mDeviceIO ? mDeviceIO : &DeviceIO::sharedInstance();
  return [io](const MountPointPtr& mountPoint) { return io->agentFor(mountPoint); };
}

void OperationService::setDeviceFileServices(DeviceFileServices services) {
  std::lock_guard lock(mQueuesLock);
  mDeviceFileServices = std::move(services);
}

DeviceFileServices OperationService::deviceFileServices() const {
  std::lock_guard lock(mQueuesLock);
  DeviceFileServices services = mDeviceFileServices;
  if (!services.agents) services.agents = facadeAgents();
  if (!services.telemetry) services.telemetry = mTelemetry;
  return services;
}

// ---- Firmware ----

void OperationService::setFirmwareServices(FirmwareServices services) {
  std::lock_guard lock(mQueuesLock);
  mFirmwareServices = std::move(services);
}

FirmwareServices OperationService::firmwareServices() const {
  std::lock_guard lock(mQueuesLock);
  FirmwareServices services = mFirmwareServices;
  if (!services.agents) services.agents = facadeAgents();
  return services;
}

OperationService::TokenResult OperationService::queueSoftware(const UpdateSoftwareRequest& request,
                                                              const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  SoftwareOperation::Options options;
  options.automatic = request.isAutomatic();
  options.requiredOperations =
      getRunningOperations(kOperationTypeRequiredSoftwareUpdate | kOperationTypeSyncUpload, record->unitID());
  auto operation = std::make_shared<SoftwareOperation>(request.update(), record, options, firmwareServices());
  return enqueueOperation(operation, record->unitID());
}

OperationService::TokenResult OperationService::queueImportantSoftware(const UpdateImportantSoftwareRequest& request,
                                                                       const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  if (request.updates().isEmpty()) {
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("No software updates to install"));
  }
  const std::optional<Capabilities> capabilities = record->capabilities();
  const FirmwareServices services = firmwareServices();
  if (capabilities && capabilities->marketSegment() == kMarketSegmentDuzora &&
      !(services.updates && services.updates->hasCachedMapUpdates(record->unitID()))) {
    // The head unit's primary firmware goes through an operation of its own.
    for (const FirmwareUpdate& update : request.updates()) {
      if (!update.isPrimaryFirmware()) continue;
      return enqueueOperation(std::make_shared<DuzoraSoftwareOperation>(update, record, services), record->unitID());
    }
  }
  auto operation = std::make_shared<RequiredSoftwareOperation>(
      request.updates(), record, getRunningOperations(kOperationTypeSyncUpload, record->unitID()), services);
  return enqueueOperation(operation, record->unitID());
}

void OperationService::continueRequiredSoftware(const ContinueRequiredSoftwareRequest& request, quint32 unitID) {
  const auto operation = std::dynamic_pointer_cast<RequiredSoftwareOperation>(getOperation(request.token(), unitID));
  if (!operation) {
    DLOG_INFO("OperationService: no required-software operation {} for unit {}", request.token().identifier(), unitID);
    return;
  }
  operation->continueWithRequest(request);
}
void OperationService::setSyncDownloadEnvironment(SyncDownloadEnvironment environment) {
  std::lock_guard lock(mQueuesLock);
  mSyncDownloadEnvironment = std::move(environment);
}

SyncDownloadEnvironment OperationService::syncDownloadEnvironment() const {
  SyncDownloadEnvironment environment;
  {
    std::lock_guard lock(mQueuesLock);
    environment = mSyncDownloadEnvironment;
  }
  if (!environment.agents) environment.agents = facadeAgents();
  // A download of watch apps reads the device's app configuration and writes it with the apps
  // it delivered, on the device the download already holds.
  const DeviceFileServices services = deviceFileServices();
  if (!environment.readAppSettings) {
    environment.readAppSettings = [services](const std::shared_ptr<XMLDevice>& device) {
      return std::make_shared<ReadAppSettingsOperation>(device, services, DeviceFileOperation::Presence::AsCreated);
    };
  }
  if (!environment.writeAppSettings) {
    environment.writeAppSettings = [services](const std::shared_ptr<XMLDevice>& device,
                                              const WriteAppSettingsRequest& request,
                                              const ReadAppSettingsResponse& current) {
      auto write = std::make_shared<WriteAppSettingsOperation>(device, services, request,
                                                               DeviceFileOperation::Presence::AsCreated);
      write->setCurrentZantrioAppSettings(current);
      return write;
    };
  }
  if (!environment.syncDownloadComplete && mUpdateRepo) {
    CheckUpdatesScheduler* repo = mUpdateRepo;
    environment.syncDownloadComplete = [repo](const DeviceFileMessage& message, quint32 unitID) {
      repo->syncDownloadComplete(message, unitID);
    };
  }
  return environment;
}

OperationService::TokenResult OperationService::queueSyncDownloadForDevice(const DevicePtr& device,
                                                                           const OAuthInfo& oauth) {
  return queueSyncDownloadForAppID(QString(), device, oauth);
}

OperationService::TokenResult OperationService::queueSyncDownloadForAppID(const QString& appID, const DevicePtr& device,
                                                                          const OAuthInfo& oauth) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  auto operation = std::make_shared<SyncDownloadOperation>(record, oauth, syncDownloadEnvironment(), appID, mTelemetry);
  return enqueueOperation(operation, record->unitID());
}
void OperationService::setSyncUploadEnvironment(SyncUploadEnvironment environment) {
  std::lock_guard lock(mQueuesLock);
  mSyncUploadEnvironment = std::move(environment);
}

OperationService::TokenResult OperationService::queueSyncUploadForDevice(const DevicePtr& device, bool autoUpdate) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
  SyncUploadEnvironment environment;
  {
    std::lock_guard lock(mQueuesLock);
    environment = mSyncUploadEnvironment;
  }
  if (!environment.agents) {
    DeviceIO* io = mDeviceIO ? mDeviceIO : &DeviceIO::sharedInstance();
    environment.agents = [io](const MountPointPtr& mountPoint) { return io->agentFor(mountPoint); };
  }
  auto operation = std::make_shared<SyncUploadOperation>(record, autoUpdate, std::move(environment), mTelemetry);
  return enqueueOperation(operation, record->unitID());
}
OperationService::TokenResult OperationService::queueSyncTrueUp(const QVariant& request, const DevicePtr& device,
                                                                const OperationToken& syncUploadToken) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record || request.metaType() != QMetaType::fromType<TrueUpRequest>())
    return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a true-up of a managed device"));
  // The upload it follows, while it is still queued.
  const auto upload = getOperation(syncUploadToken, record->unitID());
  const auto& trueUp = *static_cast<const TrueUpRequest*>(request.constData());
  return enqueueOperation(
      std::make_shared<TrueUpOperation>(trueUp, record, upload, syncDownloadEnvironment(), mOperationFactory),
      record->unitID());
}
OperationService::TokenResult OperationService::queuePrepareGarage(const PrepareGarageRequest& request,
                                                                   const DevicePtr& device) {
  if (auto op = makeFileOperation<PrepareGarageOperation>(device, request)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueDeleteFile(const QString& path, const DevicePtr& device) {
  if (auto op = makeFileOperation<DeleteFileOperation>(device, path)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWriteAppSettingsOperation(const WriteAppSettingsRequest& request,
                                                                               const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteAppSettingsOperation>(device, request))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueReadFitSettingsOperationForDevice(const DevicePtr& device) {
  // The user interface reads only the settings the device declares.
  if (auto op = makeFileOperation<ReadFitSettingsOperation>(device, false)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueReadFileOperationForPath(const QString& path,
                                                                              const DevicePtr& device) {
  if (auto op = makeFileOperation<ReadFileOperation>(device, path)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWriteHuntingFilesOperation(const WriteHuntingFilesRequest& request,
                                                                                const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteHuntingFilesOperation>(device, request.dataDestinations(),
                                                              request.downloadDestinations()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueDLCUpdate(const InstallDLCRequest& request,
                                                               const DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  InstallDLCOperation::Services services;
  services.deviceIO = facadeAgents();
  services.updatesScheduler = mUpdateRepo;
  services.telemetry = mTelemetry;
  return enqueueOperation(std::make_shared<InstallDLCOperation>(request, record, std::move(services)),
                          record->unitID());
}
void OperationService::continueDLCInstall(const ContinueInstallDLCRequest& request) {
  const auto operation =
      std::dynamic_pointer_cast<InstallDLCOperation>(getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("OperationService: no content install {} for unit {}", request.token().identifier(), request.unitID());
    return;
  }
  operation->continueUpdateWithRequest(request);
}
OperationService::TokenResult OperationService::queueEnumerateHuntingAudioOperationForDevice(
    const DevicePtr& device, const QList<FirmwareUpdate>& software) {
  if (auto op = makeFileOperation<EnumerateHuntingAudioOperation>(device, software))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWriteHuntingAudioOperation(const WriteHuntingAudioRequest& request,
                                                                                const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteHuntingAudioOperation>(device, request, mOperationFactory))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueReadAppSettingsOperationForDevice(const DevicePtr& device) {
  if (auto op = makeFileOperation<ReadAppSettingsOperation>(device)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueReadOauthSettingsOperationForDevice(const DevicePtr& device) {
  if (auto op = makeFileOperation<ReadOauthSettingsOperation>(device)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueReadWifiSettingsOperationForDevice(const DevicePtr& device) {
  if (auto op = makeFileOperation<ReadWifiSettingsOperation>(device)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWriteWifiSettingsOperation(const WriteWifiSettingsRequest& request,
                                                                                const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteWifiSettingsOperation>(device, request))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWriteOauthSettingsOperation(
    const WriteOauthSettingsRequest& request, const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteOauthSettingsOperation>(device, request.oAuthInfo()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueDeleteZantrioAppOperation(
    const ZantrioApp& app, const WriteAppSettingsRequest& writeSettingsRequest, const DevicePtr& device) {
  if (auto op = makeFileOperation<DeleteZantrioAppOperation>(device, app, writeSettingsRequest))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueRemountToMassStorage(const DevicePtr& device) {
  if (auto op = makeFileOperation<RemountToMassStorageOperation>(device)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueLoadAlbumArtForDevice(const LoadDeviceAlbumArtRequest& request,
                                                                           const DevicePtr& device) {
  if (auto op = makeFileOperation<LoadDeviceAlbumArtOperation>(device, request.mediaItems()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueReadMediaFilesOperationForDevice(const DevicePtr& device) {
  if (auto op = makeFileOperation<ReadMediaFilesOperation>(device)) return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWriteMediaFilesOperation(const WriteMediaFilesRequest& request,
                                                                              const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteMediaFilesOperation>(device, request.mediaItems()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueRemoveMediaFilesOperation(const RemoveMediaFilesRequest& request,
                                                                               const DevicePtr& device) {
  if (auto op = makeFileOperation<RemoveMediaFilesOperation>(device, request.mediaItems()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueWritePlaylistsOperation(const WriteMediaPlaylistRequest& request,
                                                                             const DevicePtr& device) {
  if (auto op = makeFileOperation<WriteMediaPlaylistsOperation>(device, request.playlists()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
OperationService::TokenResult OperationService::queueRemovePlaylistsOperation(
    const RemoveMediaPlaylistsRequest& request, const DevicePtr& device) {
  if (auto op = makeFileOperation<RemoveMediaPlaylistsOperation>(device, request.playlists()))
    return enqueueOperation(op, op->unitID());
  return notManagedError();
}
namespace {
// A marine destination is a write target another program names: only a detected card volume's
// root is taken, and never the volume of a device the service manages.
bool acceptsDestination(const char* what, const QString& path, Error* error) {
  if (isMarineCard(path)) return true;
  DLOG_ERROR("OperationService: refused a {} to \"{}\": it is no detected card volume", what, path);
  operationServiceError(kOperationRefusedDestinationError,
                        QStringLiteral("The destination is no removable volume's root"))
      .assignTo(error);
  return false;
}
}  // namespace

OperationService::TokenResult OperationService::queueMarineBulkSoftwareUpdateOperation(const QString& destination) {
  // The software erases the whole card: only a blank one is taken, never one of the program's own
  // cards or one that holds the maker's content.
  if (!isBlankCard(destination)) {
    DLOG_ERROR("OperationService: refused a marine software update to \"{}\": it is no blank memory card", destination);
    return operationServiceError(kOperationRefusedDestinationError,
                                 QStringLiteral("The destination is no blank memory card"));
  }
  return MarineBulkSoftwareUpdateOperation::create(destination)->token();
}

OperationService::TokenResult OperationService::queueChartSubscriptionUpdateOperation(
    const QString& destination, const ChartSubscription& subscription, const QString& customerGuid) {
  Error refused;
  if (!acceptsDestination("chart subscription update", destination, &refused)) return refused;
  return ChartSubscriptionUpdateOperation::create(destination, subscription, customerGuid, false)->token();
}

quint64 OperationService::getChartSubscriptionUpdateOperationHdSpaceNeeded(
    const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error) {
  return ChartSubscriptionUpdateOperation::computerSpaceNeeded(response, {}, error);
}

void OperationService::getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& destination,
                                                                        const ChartSubscription& subscription,
                                                                        const QString& customerGuid,
                                                                        std::weak_ptr<IPCClientProtocol> client) {
  auto answer = [client](quint64 bytes, const std::optional<Error>& error) {
    platform::dispatchMain([client, bytes, error] {
      if (const auto c = client.lock()) c->getChartSubscriptionUpdateOperationSdSpaceNeededFinished(bytes, error);
    });
  };
  Error refused;
  if (!acceptsDestination("chart space question", destination, &refused)) {
    answer(0, refused);
    return;
  }
  // A failed planning answers too, with its error.
  ChartSubscriptionUpdateOperation::create(destination, subscription, customerGuid, true)
      ->calculateSdSpaceNeeded()
      .then(nullptr, [answer](qint64 bytes) { answer(quint64(std::max<qint64>(0, bytes)), std::nullopt); })
      .catchError(nullptr, [answer](const Error& error) {
        DLOG_ERROR("OperationService: the chart card's space could not be told: {}", error.localizedDescription());
        answer(0, error);
      });
}

// ---- Queueing ----

std::shared_ptr<DeviceQueue> OperationService::getQueueForDevice(quint32 unitID) {
  std::lock_guard lock(mQueuesLock);
  std::shared_ptr<DeviceQueue>& queue = mDeviceQueues[unitID];
  if (!queue) {
    queue = DeviceQueue::createForDevice(unitID, mProgressDelegate);
    mQueueOrder.append(queue);
  }
  return queue;
}

std::shared_ptr<DeviceQueue> OperationService::getQueueForUpdatableSdCard(const QString& uniqueCardId) {
  std::lock_guard lock(mQueuesLock);
  std::shared_ptr<DeviceQueue>& queue = mCardQueues[uniqueCardId];
  if (!queue) {
    queue = DeviceQueue::createForUpdatableSdCard(uniqueCardId, mProgressDelegate);
    mQueueOrder.append(queue);
  }
  return queue;
}

OperationService::TokenResult OperationService::enqueueOperation(const std::shared_ptr<DeviceOperation>& operation,
                                                                 quint32 unitID) {
  return enqueueOn(getQueueForDevice(unitID), operation, unitID);
}

OperationService::TokenResult OperationService::enqueueOperation(const std::shared_ptr<DeviceOperation>& operation,
                                                                 const QString& uniqueCardId) {
  return enqueueOn(getQueueForUpdatableSdCard(uniqueCardId), operation, uniqueCardId);
}

OperationService::TokenResult OperationService::enqueueOn(const std::shared_ptr<DeviceQueue>& queue,
                                                          const std::shared_ptr<DeviceOperation>& operation,
                                                          const QVariant& queueKey) {
  if (Error error; !queue->enqueueOperation(operation, &error)) return error;
  const QVariantMap object{{kNotificationUnitIDKey, queueKey},
                           {kNotificationProgressKey, QVariant::fromValue(operation->progress())}};
  platform::NotificationCenter::defaultCenter().post(kOperationStartedNotification, object, {}, this);
  return operation->token();
}

// ---- Look-ups and control ----

QList<std::shared_ptr<DeviceQueue>> OperationService::allQueues() const {
  std::lock_guard lock(mQueuesLock);
  return mQueueOrder;
}

bool OperationService::isRunning() const {
  for (const auto& queue : allQueues()) {
    if (queue->queue()->isRunning()) return true;
  }
  return false;
}

qsizetype OperationService::getRunningOperationsCount(quint64 mask) const {
  qsizetype count = 0;
  for (const auto& queue : allQueues()) count += queue->queue()->getRunningOperations(mask).size();
  return count;
}

DeviceOperationList OperationService::getRunningOperations(quint64 mask, quint32 unitID) {
  return getQueueForDevice(unitID)->queue()->getRunningOperations(mask);
}

quint64 OperationService::runningOperationTypesForDevice(quint32 unitID) {
  quint64 types = 0;
  for (const auto& op : getRunningOperations(kOperationTypeAll, unitID)) types |= op->token().operationType();
  return types;
}

std::optional<DeviceOpProgress> OperationService::progressOfOperation(const OperationToken& token, quint32 unitID) {
  const auto operation = getOperation(token, unitID);
  if (!operation) return std::nullopt;
  return operation->progress();
}

std::shared_ptr<DeviceOperation> OperationService::getOperation(const OperationToken& token, quint32 unitID) {
  return getQueueForDevice(unitID)->queue()->getOperation(token);
}

void OperationService::cancelOperation(const OperationToken& token, quint32 unitID) {
  if (const auto operation = getOperation(token, unitID)) operation->cancel();
}

void OperationService::cancelOperation(const OperationToken& token, const QString& uniqueCardId) {
  if (const auto operation = getQueueForUpdatableSdCard(uniqueCardId)->queue()->getOperation(token))
    operation->cancel();
}

void OperationService::cancelOperationsOfType(quint64 mask, quint32 unitID) {
  for (const auto& operation : getRunningOperations(mask, unitID)) operation->cancel();
}

void OperationService::cancelAllOperations() {
  // The cancels run outside the service's lock: completions they cause may call back in.
  for (const auto& queue : allQueues()) {
    for (const auto& operation : queue->queue()->getRunningOperations(kOperationTypeAll)) operation->cancel();
  }
}

void OperationService::operationStatusChanged() {
  QString key;
  for (const auto& queue : allQueues()) {
    if (!queue->queue()->getRunningOperations(kOperationUpdateMask).isEmpty()) {
      key = QStringLiteral("Updating");
      break;
    }
    if (!queue->queue()->getRunningOperations(kOperationSyncMask).isEmpty()) {
      key = QStringLiteral("Syncing");
      break;
    }
  }
  const QString text = key.isEmpty() ? QString() : DodozeBundles::getClientLocalizedString(key);
  std::shared_ptr<ToolTipPresenter> presenter;
  {
    std::lock_guard lock(mQueuesLock);
    if (text == mShownToolTip) return;
    mShownToolTip = text;
    presenter = mToolTipPresenter.lock();
  }
  if (presenter) presenter->showToolTip(text);
}
