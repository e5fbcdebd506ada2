#include "service/pellamService/ipc/IPCServer.h"

#include "core/IPC/SharedRecords.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/util/OstrelConstants.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <unistd.h>

using Setting = ipcbackend::DeviceManager::Setting;

void ipcbackend::Application::terminate() {
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

IPCServer::IPCServer(IPCServerBackends backends, std::shared_ptr<ClientProxy> clientProxy, Options options)
    : mBackends(std::move(backends)), mClientProxy(std::move(clientProxy)), mOptions(std::move(options)),
      mListener(new IPCListener(mOptions.settings, this)) {
  registerSharedRecordClasses();
  if (mOptions.serviceVersion.isEmpty()) mOptions.serviceVersion = kOstrelShortVersion;
  connect(mListener, &IPCListener::newConnection, this, &IPCServer::onNewConnection);
  const QString path = mOptions.socketPath.isEmpty() ? ipc::socketPath() : mOptions.socketPath;
  if (!mListener->listen(path)) DLOG_WARN("Error registering server");
  mBackends.notificationCenter->setClient(mClientProxy);
}

IPCServer::~IPCServer() {
  mClientProxy->setClient(nullptr);
  for (IPCConnection* connection : std::as_const(mConnections)) {
    connection->disconnect(this);
    delete connection;
  }
}

void IPCServer::onNewConnection(IPCConnection* connection) {
  connection->setParent(this);
  mConnections.insert(connection);
  connection->setIncomingHandler([this, connection](const IPCFrame& frame, QByteArray* reply, QString* error) {
    return serve(connection, frame, reply, error);
  });
  connect(connection, &IPCConnection::disconnected, this, [this, connection] { connectionDidDie(connection); });
}

bool IPCServer::serve(IPCConnection* connection, const IPCFrame& frame, QByteArray* reply, QString* error) {
  const ipc::SelectorInfo* info = ipc::findServiceSelector(frame.selector);
  if (!info) {
    *error = QStringLiteral("not a call of the service");
    return false;
  }
  Decoder arguments(frame.payload);
  Coder result;
  IPCConnection* outer = std::exchange(mCaller, connection);
  const bool served = ipc::dispatchServiceCall(*this, frame.selector, arguments, result);
  mCaller = outer;
  if (!served) {
    const auto why = arguments.finish();
    *error = why ? why->message() : QStringLiteral("arguments do not decode");
    return false;
  }
  *reply = result.data();
  return true;
}

void IPCServer::connectionDidDie(IPCConnection* connection) {
  mConnections.remove(connection);
  connection->deleteLater();
  if (!mRegistered.remove(connection)) return;
  DLOG_INFO("Connection to client is broken.");
  mBackends.deviceManager->setRemountDodozeModeToMassStorage(false);
  if (mClientProxy->client() == connection || !mClientProxy->client()) mClientProxy->setClient(nullptr);
  cancelAllOperations();
}

// Registration and the service itself

void IPCServer::registerWithServer(const IPCClientRegistration& client) {
  DLOG_INFO("IPCServer: Registering client");
  IPCConnection* connection = mCaller;
  if (!connection) return;
  mClientProxy->setClient(connection);
  if (client.version != mOptions.serviceVersion) endClientOfOtherVersion(connection, client);
  if (mConnections.contains(connection) && connection->isOpen()) mRegistered.insert(connection);
  mBackends.upmender->checkServerForUpdates(false);
  mBackends.updateScheduler->clientConnected();
  mBackends.updateDownloadManager->stop();
  mBackends.deviceManager->refreshNicknames();
}

void IPCServer::endClientOfOtherVersion(IPCConnection* connection, const IPCClientRegistration& client) {
  DLOG_WARN("IPCServer: Version mismatch! Service:{} Client:{}", mOptions.serviceVersion, client.version);
  DLOG_WARN("IPCServer: Service location:{}\nClient location:{}", QCoreApplication::applicationFilePath(),
            client.programPath);
  DLOG_WARN("IPCServer: Terminating client.");
  // The client already counts as registered: its death cancels the operations like any other.
  mRegistered.insert(connection);
  auto gone = std::make_shared<bool>(!connection->isOpen());
  QObject guard;
  connect(connection, &IPCConnection::disconnected, &guard, [gone] { *gone = true; });
  connect(connection, &QObject::destroyed, &guard, [gone] { *gone = true; });
  mClientProxy->terminateClient();
  // Wait for the client to end, serving other requests meanwhile; a client that does not end in
  // time is ended by its process id (never this process).
  for (int round = 0; !*gone && round < mOptions.terminateWaitRounds; ++round) {
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    connect(connection, &IPCConnection::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!*gone) {
    const qint64 pid = connection->peerProcessId();
    if (pid > 0 && pid != ::getpid()) ::kill(pid_t(pid), SIGTERM);
    connection->close();
  }
  if (mBackends.application->showOtherVersionAlert(client.programPath)) {
    DLOG_INFO("IPCServer: Displaying location in Finder.");
    mBackends.application->revealInFileViewer(client.programPath);
  }
}

ServiceStatus IPCServer::getServiceStatus() {
  MutableServiceStatus status;
  status.setIsLoadingDevices(mBackends.deviceManager->isLoadingDevices());
  status.setUpdateStatus(mBackends.operationService->isRunning() ? 1 : 0);
  return status;
}

void IPCServer::cancelAllOperations() { mBackends.operationService->cancelAllOperations(); }

void IPCServer::shutdownService() {
  cancelAllOperations();
  mBackends.application->terminate();
}

// Devices

std::optional<ClientDevice> IPCServer::getManagedDeviceWithID(quint32 unitID) {
  return mBackends.deviceManager->getDevice(unitID);
}
std::optional<ClientDeviceInfo> IPCServer::getUnmanagedDeviceWithID(quint32 unitID) {
  return mBackends.deviceManager->getUnmanagedDevice(unitID);
}
QList<ClientDevice> IPCServer::getDevices() { return mBackends.deviceManager->getAllDevices(); }
QList<ClientDevice> IPCServer::getManagedDevicesOfMountType(qint32 mountType) {
  return mBackends.deviceManager->getManagedDevicesOfMountType(mountType);
}
QList<UnsupportedDevice> IPCServer::getAttachedUnsupportedDevices() {
  return mBackends.deviceManager->attachedUnsupportedDevices();
}
QList<ClientDeviceInfo> IPCServer::getNewDevices() { return mBackends.deviceManager->getNewDevices(); }
std::optional<ClientDevice> IPCServer::addDevice(quint32 unitID) { return mBackends.deviceManager->addDevice(unitID); }
std::optional<ClientDevice> IPCServer::getFullDevice(quint32 unitID) {
  return mBackends.deviceManager->getFullDevice(unitID);
}
void IPCServer::ignoreDevice(quint32 unitID) { mBackends.deviceManager->ignoreDevice(unitID); }
void IPCServer::deleteDevice(quint32 unitID, bool removeBackups) {
  mBackends.deviceManager->deleteDevice(unitID, removeBackups);
}
void IPCServer::clearNewDevices() { mBackends.deviceManager->clearNewDevices(); }
void IPCServer::refreshDevices(bool forgetIgnored) { mBackends.deviceManager->refreshDevices(forgetIgnored); }
void IPCServer::refreshManagedConnectedDevices() { mBackends.deviceManager->refreshManagedConnectedDevices(); }
void IPCServer::refreshNickName(quint32 unitID) {
  if (auto device = mBackends.deviceManager->getDevice(unitID)) mBackends.deviceManager->checkServerForNickname(*device);
}
void IPCServer::authenticateDevice(quint32 unitID) { mBackends.deviceManager->authenticateDevice(unitID); }
void IPCServer::findNewAntDevice(const QVariantList& excludedDevices) {
  mBackends.deviceManager->findNewAntDevice(excludedDevices);
}
qint32 IPCServer::antHostStatus() { return mBackends.deviceManager->antHostStatus(); }
QList<ImmutableBackup> IPCServer::backupsForDevice(quint32 unitID) {
  return mBackends.deviceManager->backupsForDevice(unitID);
}
bool IPCServer::factoryResetDevice(quint32 unitID) { return mBackends.deviceManager->factoryResetDevice(unitID); }
void IPCServer::setRemountDodozeModeToMassStorage(bool remount) {
  mBackends.deviceManager->setRemountDodozeModeToMassStorage(remount);
}
void IPCServer::enableAntPingWithTimeout(double timeout) { mBackends.deviceIO->keepAlive(timeout); }
void IPCServer::disableAntPing() { mBackends.deviceIO->disableKeepAlive(); }
void IPCServer::getNetworkDeviceInfosFromServer(quint32 unitID, const QVariantList& networkUnitIds) {
  mBackends.deviceManager->getNetworkDeviceInfosFromServer(unitID, networkUnitIds);
}

void IPCServer::getDeviceInfoFromServer(quint32 unitID) {
  auto request = ServerRequest::createServerRequest(std::make_shared<GetDeviceInfoDelegate>(unitID));
  std::weak_ptr<ClientProxy> proxy = mClientProxy;
  request->performAsyncRequestWithBlock([unitID, proxy](const std::any& result, const std::optional<Error>& error) {
    if (error) DLOG_WARN("Could not download info for device [{}]: {}", unitID, error->message());
    const auto* info = std::any_cast<QVariantMap>(&result);
    const QVariantMap dictionary = info ? *info : QVariantMap();
    DLOG_INFO("IPCServer - DeviceInfo {{ UnitID: {} MarketSegment: {} MapStorageLocation: {} }}",
              dictionary.value(kDeviceInfoUnitID).toString(), dictionary.value(kDeviceInfoMarketSegment).toString(),
              dictionary.value(kDeviceInfoMapStorageLocation).toString());
    if (auto client = proxy.lock()) client->getDeviceInfoFromServerComplete(dictionary, unitID);
  });
}

bool IPCServer::setSetting(Setting setting, const QVariant& value, quint32 unitID) {
  return mBackends.deviceManager->setSetting(setting, value, unitID);
}
bool IPCServer::setFriendlyName(const QString& name, quint32 device) {
  return setSetting(Setting::FriendlyName, name, device);
}
bool IPCServer::setHasIgnoredWifiNoKinexaAccountPrompt(bool ignored, quint32 device) {
  return setSetting(Setting::HasIgnoredWifiNoKinexaAccountPrompt, ignored, device);
}
bool IPCServer::setHasIgnoredOAuthNoKinexaAccountPrompt(bool ignored, quint32 device) {
  return setSetting(Setting::HasIgnoredOAuthNoKinexaAccountPrompt, ignored, device);
}
bool IPCServer::setDeviceRegistrationEmail(const QString& email, quint32 device) {
  return setSetting(Setting::DeviceRegistrationEmail, email, device);
}
bool IPCServer::setDeviceAutoBackupEnabled(bool enabled, quint32 device) {
  return setSetting(Setting::AutoBackupEnabled, enabled, device);
}
bool IPCServer::setDeviceDeleteFitnessFilesAfterTransfer(bool deleteFiles, quint32 device) {
  return setSetting(Setting::DeleteFitnessFilesAfterTransfer, deleteFiles, device);
}
bool IPCServer::setHasSeenActivityTrackerError(bool seen, quint32 device) {
  return setSetting(Setting::HasSeenActivityTrackerError, seen, device);
}
bool IPCServer::setHasSeenLowBatteryAlert(bool seen, quint32 device) {
  return setSetting(Setting::HasSeenLowBatteryAlert, seen, device);
}
bool IPCServer::setPendingWlcOrderId(const QString& orderId, quint32 device) {
  return setSetting(Setting::PendingWlcOrderId, orderId, device);
}
bool IPCServer::setIsDualFitnessWellness(bool isDual, quint32 unitID) {
  return setSetting(Setting::IsDualFitnessWellness, isDual, unitID);
}

// Storage and files: volume 0 is the internal storage (location 1), any other the SD card (2).

namespace {
int storageLocationOfVolume(quint64 volume) { return volume == 0 ? 1 : 2; }
}  // namespace

void IPCServer::refreshSDForDevice(quint32 unitID) {
  mBackends.deviceIO->refreshSD(mBackends.deviceManager->getDevice(unitID));
}
bool IPCServer::eject(quint32 unitID) { return mBackends.deviceIO->eject(mBackends.deviceManager->getDevice(unitID)); }

void IPCServer::startGetDeviceStorageInfoForDevice(quint32 unitID) {
  auto device = mBackends.deviceManager->getDevice(unitID);
  auto deviceIO = mBackends.deviceIO;
  std::weak_ptr<ClientProxy> proxy = mClientProxy;
  platform::dispatchGlobal([device, deviceIO, proxy, unitID] {
    const DeviceStorageInfo info = deviceIO->storageInfo(device);
    if (auto client = proxy.lock()) client->getDeviceStorageInfoForDeviceComplete(unitID, info);
  });
}

bool IPCServer::getFileExists(const QString& path, quint32 device, quint64 atStorageLocation) {
  const auto managed = mBackends.deviceManager->getDevice(device);
  return managed && mBackends.deviceIO->fileExistsAtStorageLocation(storageLocationOfVolume(atStorageLocation), *managed, path);
}
qint64 IPCServer::getSizeOfFile(const QString& path, quint32 device, quint64 atStorageLocation) {
  return getSizeOfFiles({path}, device, atStorageLocation);
}
qint64 IPCServer::getSizeOfFiles(const QStringList& paths, quint32 device, quint64 atStorageLocation) {
  const auto managed = mBackends.deviceManager->getDevice(device);
  if (!managed) return 0;
  qint64 total = 0;
  for (const QString& path : paths)
    total += mBackends.deviceIO->fileSizeAtStorageLocation(storageLocationOfVolume(atStorageLocation), *managed, path);
  return total;
}

// Operations

std::optional<quint32> IPCServer::unitIDOfRequest(const QVariant& request) {
  if (request.metaType() == QMetaType::fromType<QVariantMap>()) {
    const QVariantMap map = request.toMap();
    for (const char* key : {"unitID", "unitId"})
      if (map.contains(QLatin1String(key))) return map.value(QLatin1String(key)).toUInt();
  }
  return std::nullopt;
}

std::optional<OperationToken> IPCServer::queueForUnit(const char* method, std::optional<quint32> unitID,
                                                      QVariantList arguments, bool fullDevice) {
  if (!unitID) return std::nullopt;
  auto device = fullDevice ? mBackends.deviceManager->getFullDevice(*unitID) : mBackends.deviceManager->getDevice(*unitID);
  if (!device) return std::nullopt;
  return mBackends.operationService->queue({method, std::move(arguments), std::move(device), {}});
}

std::optional<OperationToken> IPCServer::startMapUpdate(const QVariant& request) {
  return queueForUnit("queueMap:forDevice:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startPrepareGolf(const QVariant& request) {
  return queueForUnit("queuePrepareGolf:forDevice:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startComputerMapUpdate(const QVariant& request) {
  return queueForUnit("queueComputerMap:forDevice:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startUniversalMapUpdate(const QVariant& request) {
  return queueForUnit("queueUniversalMapUpdate:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startUpdatableSdCardMapUpdate(const QVariant& request) {
  QString cardId;
  if (request.metaType() == QMetaType::fromType<QVariantMap>())
    cardId = request.toMap().value(QStringLiteral("uniqueCardId")).toString();
  if (cardId.isEmpty() || !mBackends.sdCardManager->getUpdatableCardById(cardId).isValid()) return std::nullopt;
  return mBackends.operationService->queue({"queueUpdatableSdCardMapUpdate:card:", {request}, std::nullopt, cardId});
}
std::optional<OperationToken> IPCServer::startUniversalMapComputerInstall(const QVariant& request) {
  return queueForUnit("queueUniversalMapComputerInstall:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startImportantSoftwareUpdates(const UpdateImportantSoftwareRequest& request) {
  return queueForUnit("queueImportantSoftware:forDevice:", request.unitID(), {QVariant::fromValue(request)});
}
std::optional<OperationToken> IPCServer::startPrepareGarage(const PrepareGarageRequest& request) {
  return queueForUnit("queuePrepareGarage:forDevice:", request.unitID(), {QVariant::fromValue(request)});
}
std::optional<OperationToken> IPCServer::startGarageUpdate(const GarageItem& item, quint32 device) {
  return queueForUnit("queueGarage:forDevice:", device, {QVariant::fromValue(item)});
}
std::optional<OperationToken> IPCServer::startDeleteFile(const QString& path, quint32 device) {
  return queueForUnit("queueDeleteFile:forDevice:", device, {path});
}
std::optional<OperationToken> IPCServer::startSoftwareUpdate(const UpdateSoftwareRequest& request) {
  return queueForUnit("queueSoftware:forDevice:", request.unitID(), {QVariant::fromValue(request)});
}
std::optional<OperationToken> IPCServer::startLanguagePackUpdate(const InstallLanguagePackRequest& request) {
  return queueForUnit("queueLanguagePack:forDevice:", request.unitID(), {QVariant::fromValue(request)});
}
std::optional<OperationToken> IPCServer::startReadAppSettings(quint32 unitID) {
  return queueForUnit("queueReadAppSettingsOperationForDevice:", unitID, {});
}
std::optional<OperationToken> IPCServer::startReadFitSettings(quint32 unitID) {
  return queueForUnit("queueReadFitSettingsOperationForDevice:", unitID, {});
}
std::optional<OperationToken> IPCServer::startWriteAppSettings(const QVariant& request) {
  return queueForUnit("queueWriteAppSettingsOperation:forDevice:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startReadFile(const QString& path, quint32 device) {
  return queueForUnit("queueReadFileOperationForPath:device:", device, {path});
}
std::optional<OperationToken> IPCServer::startWriteHuntingFiles(const QVariant& request) {
  return queueForUnit("queueWriteHuntingFilesOperation:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startInstallDLCUpdate(const QVariant& request) {
  return queueForUnit("queueDLCUpdate:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startEnumerateHuntingAudio(const QVariant& request) {
  return queueForUnit("queueEnumerateHuntingAudioOperationForDevice:software:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startWriteHuntingAudio(const QVariant& request) {
  return queueForUnit("queueWriteHuntingAudioOperation:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startDeleteZantrioApp(const QVariant& app, const QVariant& writeSettingsRequest) {
  return queueForUnit("queueDeleteZantrioAppOperation:writeSettingsRequest:device:",
                      unitIDOfRequest(writeSettingsRequest), {app, writeSettingsRequest});
}
std::optional<OperationToken> IPCServer::startReadOauthSettings(quint32 unitID) {
  return queueForUnit("queueReadOauthSettingsOperationForDevice:", unitID, {}, true);
}
std::optional<OperationToken> IPCServer::startReadWifiSettings(quint32 unitID) {
  return queueForUnit("queueReadWifiSettingsOperationForDevice:", unitID, {}, true);
}
std::optional<OperationToken> IPCServer::startWriteWifiSettings(const QVariant& request) {
  return queueForUnit("queueWriteWifiSettingsOperation:forDevice:", unitIDOfRequest(request), {request}, true);
}
std::optional<OperationToken> IPCServer::startWriteOauthSettings(const QVariant& request) {
  return queueForUnit("queueWriteOauthSettingsOperation:forDevice:", unitIDOfRequest(request), {request}, true);
}
std::optional<OperationToken> IPCServer::startBackupForDevice(quint32 unitID) {
  return queueForUnit("queueBackupForDevice:", unitID, {});
}
std::optional<OperationToken> IPCServer::startSaveSettingsForDevice(quint32 unitID, const QVariantList& settings) {
  return queueForUnit("queueSaveSettingsForDevice:settings:", unitID, {settings});
}
std::optional<OperationToken> IPCServer::startRestoreForDevice(quint32 unitID, const QVariant& backup, bool merge) {
  return queueForUnit(merge ? "queueTransfer:toDevice:" : "queueRestoreBackup:forDevice:", unitID, {backup});
}
std::optional<OperationToken> IPCServer::startLoadAlbumArtForDevice(const QVariant& request) {
  return queueForUnit("queueLoadAlbumArtForDevice:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startReadMediaItemsForDevice(quint32 unitID) {
  return queueForUnit("queueReadMediaFilesOperationForDevice:", unitID, {});
}
std::optional<OperationToken> IPCServer::startWriteMediaItemsForDevice(const QVariant& request) {
  return queueForUnit("queueWriteMediaFilesOperation:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startRemoveMediaItemsForDevice(const QVariant& request) {
  return queueForUnit("queueRemoveMediaFilesOperation:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startWritePlaylistsForDevice(const QVariant& request) {
  return queueForUnit("queueWritePlaylistsOperation:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startRemovePlaylistsForDevice(const QVariant& request) {
  return queueForUnit("queueRemovePlaylistsOperation:device:", unitIDOfRequest(request), {request});
}
std::optional<OperationToken> IPCServer::startMassStorageRemountForDevice(quint32 unitID) {
  return queueForUnit("queueRemountToMassStorage:", unitID, {});
}
std::optional<OperationToken> IPCServer::startSyncDownloadForAppID(const QString& appID, quint32 device,
                                                                   const QVariant& oauth) {
  return queueForUnit("queueSyncDownloadForAppID:device:oauth:", device, {appID, oauth});
}
std::optional<OperationToken> IPCServer::startBulkMarineSoftwareUpdate(const QString& softwareKey) {
  return mBackends.operationService->queue({"queueMarineBulkSoftwareUpdateOperation:", {softwareKey}, std::nullopt, {}});
}
std::optional<OperationToken> IPCServer::startChartSubscriptionUpdate(const QString& path, const QVariant& subscription,
                                                                      const QString& customerGuid) {
  return mBackends.operationService->queue(
      {"queueChartSubscriptionUpdateOperation:subscription:customerGuid:", {path, subscription, customerGuid}, std::nullopt, {}});
}
void IPCServer::continueMapUpdate(const QVariant& request) {
  mBackends.operationService->continueOperation("continueMapUpdate:", {request});
}
void IPCServer::continueRequiredSoftware(const std::optional<ContinueRequiredSoftwareRequest>& request, quint32 device) {
  if (!request) return;
  mBackends.operationService->continueOperation("continueRequiredSoftware:device:",
                                                {QVariant::fromValue(*request), device});
}
void IPCServer::continuePrepareGolf(const QVariant& request) {
  mBackends.operationService->continueOperation("continuePrepareGolf:", {request});
}
void IPCServer::continueDLCInstall(const QVariant& request) {
  mBackends.operationService->continueOperation("continueDLCInstall:", {request});
}
void IPCServer::cancelOperation(const OperationToken& token, quint32 device) {
  mBackends.operationService->cancelOperation(token, device);
}
void IPCServer::cancelOperation(const OperationToken& token, const QString& sdCard) {
  mBackends.operationService->cancelOperation(token, sdCard);
}
void IPCServer::cancelOperationsOfType(quint64 typeMask, quint32 device) {
  mBackends.operationService->cancelOperationsOfType(typeMask, device);
}
quint64 IPCServer::getChartSubscriptionUpdateOperationHdSpaceNeeded(const QVariant& response, std::optional<Error>* error) {
  return mBackends.operationService->getChartSubscriptionUpdateOperationHdSpaceNeeded(response, error);
}
void IPCServer::getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& path, const QVariant& subscription,
                                                                 const QString& customerGuid) {
  mBackends.operationService->getChartSubscriptionUpdateOperationSdSpaceNeeded(path, subscription, customerGuid,
                                                                               *mClientProxy);
}

// Updates, sync, the application's own update, notifications, logs

DeviceStatus IPCServer::statusOfDevice(quint32 unitID) {
  MutableDeviceStatus status;
  bool isChecking = false;
  std::optional<Error> error;
  const auto group = mBackends.updateScheduler->updatesForDevice(unitID, &isChecking, &error);
  if (isChecking) {
    status.setState(0);
  } else if (error) {
    status.setState(1);
    status.setCheckError(error);
  } else {
    status.setState(group ? 3 : 2);
  }
  return status;
}
std::optional<UpdateGroup> IPCServer::updatesForDevice(quint32 unitID) {
  return mBackends.updateScheduler->updatesForDevice(unitID, nullptr, nullptr);
}
bool IPCServer::checkThirdPartyUpdatesWithManifest(const QVariant& manifest, quint32 device) {
  return mBackends.updateScheduler->checkThirdPartyUpdatesWithManifest(manifest, device);
}
bool IPCServer::checkUpdatesForDevice(quint32 unitID) {
  return mBackends.updateScheduler->checkUpdatesForDevice(unitID, QString());
}
bool IPCServer::checkUpdatesForDevice(quint32 unitID, const QString& locale) {
  return mBackends.updateScheduler->checkUpdatesForDevice(unitID, locale);
}
bool IPCServer::hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) {
  return mBackends.updateScheduler->hasUnappliedPrimaryFirmwareUpdate(unitID);
}
QVariant IPCServer::getGarageItemsForceCheck(bool forceCheck) {
  const QVariant held = mBackends.garageManager->garageItems();
  if (held.isValid() && !forceCheck) return held;
  std::weak_ptr<ClientProxy> proxy = mClientProxy;
  mBackends.garageManager->downloadGarageItemsWithBlock([proxy](const QVariant& items, const std::optional<Error>& error) {
    if (auto client = proxy.lock()) client->garageItemsAvailable(error ? QVariant() : items, error);
  });
  return {};
}
QVariantList IPCServer::startKinexaSync(quint32 unitID, bool userInitated) {
  return startKinexaSync(unitID, true, userInitated);
}
QVariantList IPCServer::startKinexaSync(quint32 unitID, bool autoUpdate, bool userInitated) {
  return mBackends.syncManager->startSyncsForDevice(mBackends.deviceManager->getDevice(unitID), autoUpdate, userInitated);
}
QList<DeviceOpProgress> IPCServer::getCurrentSyncProgressesForDevice(quint32 unitID) {
  return mBackends.syncManager->getCurrentSyncProgressesForDevice(unitID);
}
std::optional<Error> IPCServer::popLastSyncErrorForDevice(quint32 unitID) {
  return mBackends.syncManager->popLastSyncErrorForDevice(unitID);
}
void IPCServer::launchAuthenticatedKinexaUrlForDevice(quint32 unitID, const QString& withParameters) {
  mBackends.syncManager->launchAuthenticatedKinexaUrlForDevice(unitID, withParameters);
}
void IPCServer::blackoutAutoSyncForDevice(quint32 unitID, double timeout) {
  mBackends.syncManager->blackoutAutoSyncForDevice(unitID, timeout);
}
void IPCServer::removeAutoSyncBlackoutForDevice(quint32 unitID) {
  mBackends.syncManager->removeAutoSyncBlackoutForDevice(unitID);
}
std::optional<AppUpdateProgress> IPCServer::applicationUpdateProgress() { return mBackends.upmender->progress(); }
void IPCServer::checkForApplicationUpdate(bool userInitiated) { mBackends.upmender->checkServerForUpdates(userInitiated); }
void IPCServer::installApplicationUpdate(bool userInitiated) {
  mBackends.upmender->startUpdateClientInitiated(true, userInitiated);
}
QList<DodozeNotification> IPCServer::getNotifications() { return mBackends.notificationCenter->notifications(); }
void IPCServer::checkForNotifications() { mBackends.notificationCenter->checkForNotifications(); }
void IPCServer::setIsClientWindowStatusOpen(bool open) { mBackends.notificationCenter->setSuppressMessages(open); }
double IPCServer::historicalDownloadRate() { return mBackends.progressMetrics->downloadRateKB(); }
void IPCServer::sendLogsToProductSupportWithCode(const QString& code) {
  std::weak_ptr<ClientProxy> proxy = mClientProxy;
  mBackends.logReporter->sendLogsToProductSupportWithCode(code, [proxy](qint32 result) {
    if (auto client = proxy.lock()) client->sendLogsToProductSupportWithCodeComplete(result);
  });
}
void IPCServer::logPageView(const QString& page, const QString& state) {
  DLOG_VERBOSE("IPCServer: page view {} {}", page, state);
}

// Universal maps and updatable SD cards

bool IPCServer::checkUniversalMapsForDevice(quint32 unitID) {
  const auto device = mBackends.deviceManager->getDevice(unitID);
  if (!device) return false;
  mBackends.universalMapHelper->requestWithDevice(*device, *mClientProxy);
  return true;
}
bool IPCServer::canStartUniversalMapUpdateForDevice(quint32 unitID) {
  const auto device = mBackends.deviceManager->getDevice(unitID);
  return device && mBackends.universalMapHelper->canStartUniversalMapUpdate(*device);
}
quint64 IPCServer::getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) {
  return mBackends.universalMapHelper->getFreeSpaceByInstallationLocation(location, device);
}
bool IPCServer::enoughSpaceCheck(const UpdateGroup& updateGroup, const ClientDevice& device) {
  return mBackends.universalMapHelper->enoughSpaceCheck(updateGroup, device);
}
QVariantList IPCServer::getUpdatableSdCards() { return mBackends.sdCardManager->getAllConnectedUpdatableSdCards(); }
QVariant IPCServer::getUpdatableSdCardWithParentId(quint32 parentUnitID) {
  return mBackends.sdCardManager->getUpdatableSdCardWithParentId(parentUnitID);
}
QVariant IPCServer::getUpdatableSdCardWithUniqueCardId(const QString& uniqueCardId) {
  return mBackends.sdCardManager->getUpdatableCardById(uniqueCardId);
}
bool IPCServer::checkUpdatesForDodozeSdCard(const QString& uniqueCardId, const QString& customerGuid) {
  const QVariant card = mBackends.sdCardManager->getUpdatableCardById(uniqueCardId);
  if (!card.isValid()) return false;
  mBackends.sdCardHelper->requestUpdatesWithUpdatableSdCard(card, customerGuid, *mClientProxy);
  return true;
}
bool IPCServer::checkReinstallForDodozeSdCard(const QString& uniqueCardId) {
  const QVariant card = mBackends.sdCardManager->getUpdatableCardById(uniqueCardId);
  if (!card.isValid()) return false;
  mBackends.sdCardHelper->requestReinstallWithUpdatableSdCard(card, *mClientProxy);
  return true;
}
bool IPCServer::registerUpdatableSdCard(const QString& uniqueCardId, const QString& customerGuid) {
  mBackends.sdCardHelper->requestRegisterUpdatableSdCardWithSdCardId(uniqueCardId, customerGuid, *mClientProxy);
  return true;
}
quint64 IPCServer::getUpdatableSdCardCapacity(const QString& uniqueCardId) {
  return mBackends.sdCardManager->getSdCardCapacityWithUniqueCardId(uniqueCardId);
}
quint64 IPCServer::getUpdatableSdCardFreeSpace(const QString& uniqueCardId) {
  return mBackends.sdCardManager->getSdCardFreeSpaceWithUniqueCardId(uniqueCardId);
}
bool IPCServer::fileExists(const QString& fileName, const QString& onUpdatableSdCard) {
  return mBackends.sdCardManager->getFileExistsWithFileName(fileName, onUpdatableSdCard);
}
qint64 IPCServer::fileSizeOfFile(const QString& fileName, const QString& onUpdatableSdCard) {
  return mBackends.sdCardManager->getFileSizeWithFileName(fileName, onUpdatableSdCard);
}

// Sub-protocols, passed on unchanged

void IPCServer::addAccount(const AddAccountRequest& request) { mBackends.accountService->addAccount(request); }
void IPCServer::removeAccount(const RemoveAccountRequest& request) { mBackends.accountService->removeAccount(request); }
void IPCServer::getAllAccounts(const GetAllAccountsRequest& request) { mBackends.accountService->getAllAccounts(request); }
void IPCServer::getAccount(const GetAccountRequest& request) { mBackends.accountService->getAccount(request); }
void IPCServer::getConsent(const GetConsentRequest& request) { mBackends.consentService->getConsent(request); }
void IPCServer::setConsent(const SetConsentRequest& request) { mBackends.consentService->setConsent(request); }
void IPCServer::revokeConsent(const RevokeConsentRequest& request) { mBackends.consentService->revokeConsent(request); }
void IPCServer::confirmDeletion(const ConfirmDeletionRequest& request) {
  mBackends.consentService->confirmDeletion(request);
}
void IPCServer::getContent(const GetConsentContentRequest& request) { mBackends.consentService->getContent(request); }
void IPCServer::checkConsents(const CheckConsentsRequest& request) { mBackends.consentService->checkConsents(request); }
void IPCServer::refreshConsent(const RefreshConsentRequest& request) { mBackends.consentService->refreshConsent(request); }

void IPCServer::marineRequest(const char* selector, QVariantList arguments) {
  mBackends.marineService->request(QByteArray(selector), arguments);
}
void IPCServer::getCharts(const QVariant& request) { marineRequest("getCharts:", {request}); }
void IPCServer::getChartSubscriptions(const QVariant& oauth, const Account& account) {
  marineRequest("getChartSubscriptions:account:", {oauth, QVariant::fromValue(account)});
}
void IPCServer::getChartSubscriptionDownloadInfo(const QVariant& oauth, const Account& account,
                                                 const QVariant& subscription) {
  marineRequest("getChartSubscriptionDownloadInfo:account:subscription:", {oauth, QVariant::fromValue(account), subscription});
}
void IPCServer::getChartSubscriptionCompressedDownloadInfo(const QVariant& oauth, const Account& account,
                                                           const QVariant& subscription) {
  marineRequest("getChartSubscriptionCompressedDownloadInfo:account:subscription:",
                {oauth, QVariant::fromValue(account), subscription});
}
void IPCServer::getChartManifest(const QVariant& request) { marineRequest("getChartManifest:", {request}); }
std::optional<OperationToken> IPCServer::startMarineInstall(const QVariant& request) {
  return mBackends.marineService->startMarineInstall(request);
}
void IPCServer::cancelMarineInstall(const OperationToken& token) { mBackends.marineService->cancelMarineInstall(token); }
void IPCServer::registerDevicesToCustomer(const QVariant& request) { marineRequest("registerDevicesToCustomer:", {request}); }
void IPCServer::registerVesselToCustomer(const QVariant& request) { marineRequest("registerVesselToCustomer:", {request}); }
void IPCServer::getSellableChartRegionForOrder(const QVariant& request) {
  marineRequest("getSellableChartRegionForOrder:", {request});
}
void IPCServer::redeemChartUpdate(const QVariant& request) { marineRequest("redeemChartUpdate:", {request}); }
void IPCServer::clearCache(const QVariant& request) { marineRequest("clearCache:", {request}); }
void IPCServer::getQmvProducts(const QVariant& request) { marineRequest("getQmvProducts:", {request}); }
void IPCServer::getBrindleMapUpdates(const QVariant& request) { mBackends.brindleService->getBrindleMapUpdates(request); }
std::optional<OperationToken> IPCServer::startBrindleMapUpdate(const QVariant& request) {
  return mBackends.brindleService->startBrindleMapUpdate(request);
}
void IPCServer::cancelBrindleMapUpdate(const OperationToken& token, quint32 device) {
  mBackends.brindleService->cancelBrindleMapUpdate(token, device);
}
void IPCServer::continueBrindleMapUpdate(const QVariant& request) {
  mBackends.brindleService->continueBrindleMapUpdate(request);
}
