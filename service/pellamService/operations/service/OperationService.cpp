#include "service/pellamService/operations/service/OperationService.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/service/FamilyOperationFactory.h"
#include "service/pellamService/operations/store/ZantrioAppOperations.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"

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

// ---- The services the operations are made with ----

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

void OperationService::setSyncUploadEnvironment(SyncUploadEnvironment environment) {
  std::lock_guard lock(mQueuesLock);
  mSyncUploadEnvironment = std::move(environment);
}

SyncUploadEnvironment OperationService::syncUploadEnvironment() const {
  SyncUploadEnvironment environment;
  {
    std::lock_guard lock(mQueuesLock);
    environment = mSyncUploadEnvironment;
  }
  if (!environment.agents) environment.agents = facadeAgents();
  return environment;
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
