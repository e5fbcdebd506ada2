#include "service/pellamService/operations/sync/SyncDownloadOperation.h"

#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/updates/InstallRecords.h"
#include "core/util/DodozeBundles.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/sync/SyncTokens.h"
#include "service/pellamService/util/SafePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

constexpr quint64 kHeartRateZonesMessageID = ~quint64(1);

DeviceOperationOptions optionsFor(std::shared_ptr<UsageTelemetryClient> telemetry) {
  DeviceOperationOptions options;
  options.userInitiated = false;
  options.telemetry = std::move(telemetry);
  return options;
}

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A regular file, looked at without following a symbolic link.
bool isRegularFile(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

OperationToken SyncDownloadOperation::tokenFor(quint32 unitID, const QString& appId) {
  if (appId.isEmpty()) return operation_tokens::syncDownload(unitID);
  return operation_tokens::syncDownloadForApp(unitID, appId);
}

SyncDownloadOperation::SyncDownloadOperation(std::shared_ptr<XMLDevice> device, OAuthInfo oauth,
                                             SyncDownloadEnvironment environment, QString appId,
                                             std::shared_ptr<UsageTelemetryClient> telemetry)
    : AbstractDeviceOperation(device, tokenFor(device->unitID(), appId), optionsFor(std::move(telemetry))),
      mDevice(std::move(device)),
      mOAuth(std::move(oauth)),
      mEnvironment(std::move(environment)),
      mAppId(std::move(appId)) {
  setOperationName(DodozeBundles::getClientLocalizedString(QStringLiteral("Sync")));
  // Held until a cancel: the operation waits for the device through its children.
  addBarrier(kBarrierDownloadPending);
}

SyncDownloadOperation::~SyncDownloadOperation() = default;

std::shared_ptr<SyncDownloadOperation> SyncDownloadOperation::self() {
  return std::static_pointer_cast<SyncDownloadOperation>(shared_from_this());
}

QList<std::shared_ptr<SyncDownloadFileOperation>> SyncDownloadOperation::children() const {
  std::lock_guard lock(mChildrenMutex);
  return mChildren;
}

// ---- Start and the queue

void SyncDownloadOperation::onStart() {
  if (!mDevice->supportsZantrioApps() || !mAppId.isEmpty()) {
    getKinexaQueueMessages();
    return;
  }
  auto op = self();
  sendQuery<bool>(
      std::make_shared<GetAutoUpdateZantrioAppsDelegate>(unitID(), mOAuth),
      [op](const std::optional<bool>& autoUpdate, const std::optional<Error>& error) {
        if (error) DLOG_ERROR("Error auto update Zantrio apps setting: {}", error->localizedDescription());
        if (autoUpdate.value_or(false)) {
          platform::dispatchGlobal([op] { op->readAppSettingsAndCheckForUpdates(); });
          return;
        }
        op->getKinexaQueueMessages();
      },
      ServerRequest::defaultDelegateQueue());
}

void SyncDownloadOperation::getKinexaQueueMessages() {
  if (isComplete()) return;
  changePhase(kPhasePreparing);
  auto op = self();
  // Another download may deliver a message this read lists while it is on its way.
  auto reading = QueuedMessageDeliveries::shared().reading(unitID());
  sendQuery<DeviceFileMessages>(
      std::make_shared<GetDeviceMessagesDelegate>(*mDevice, mOAuth),
      [op, reading](const std::optional<DeviceFileMessages>& messages, const std::optional<Error>& error) {
        if (error || !messages) {
          const Error failure = error.value_or(vastelError(kVastelNothingToDeserializeError, QString()));
          DLOG_WARN("Failed to retrieve sync queue for {}: {}", op->unitID(), failure.localizedDescription());
          reading->end();
          op->operationFailed(failure);
          return;
        }
        platform::dispatchGlobal(
            [op, messages = *messages, reading] { op->getMessagesRequestComplete(messages, reading); });
      },
      ServerRequest::defaultDelegateQueue());
}

void SyncDownloadOperation::getMessagesRequestComplete(
    const DeviceFileMessages& messages, const std::shared_ptr<QueuedMessageDeliveries::Reading>& reading) {
  bool started = false;
  bool appStarted = false;
  for (const DeviceFileMessage& message : messages) {
    if (!mAppId.isEmpty() && message.isZantrioApp() && !sameText(message.zantrioAppDetails()->appId(), mAppId))
      continue;
    if (message.deviceXmlDataType() == kTrueUpFitType) continue;
    startDownload(message);
    started = true;
    appStarted = appStarted || message.isZantrioApp();
  }
  reading->end();
  if (!mAppId.isEmpty() && !started) {
    operationFailed(vastelError(kVastelAppMessageNotFoundError,
                                QStringLiteral("[%1] Could not find app message: %2").arg(logPrefix(), mAppId)));
    return;
  }
  bool complete = false;
  waitForBarriers(kBarrierNoDeviceAccess, &complete);
  if (complete) return;
  waitForDevice(&complete);
  if (complete) return;

  const auto capabilities = mDevice->capabilities();
  if (capabilities && capabilities->isAntActivityTracker() && mDevice->setupIncomplete()) {
    DLOG_INFO("Queue settings files for device {}.", unitID());
    startDownload(DeviceFileMessage::withRelativeUrl(
        QStringLiteral("device-service/deviceservice/all-settings/fit/%1").arg(unitID()), QStringLiteral("settings"),
        QStringLiteral("fit"), false, kLocalMessageID));
    startDownload(DeviceFileMessage::withRelativeUrl(QStringLiteral("/biometric-service/heartRateZones/FIT/DEFAULT"),
                                                     QStringLiteral("sports"), QStringLiteral("fit"), false,
                                                     kHeartRateZonesMessageID));
  }
  if (mAppId.isEmpty()) addMessagesFromProxyFolder();
  {
    std::lock_guard lock(mChildrenMutex);
    if (mChildren.isEmpty()) {
      changePhase(kPhaseSucceeded);
      return;
    }
  }
  if (appStarted && mDevice->supportsZantrioApps() && !mAppSettings && !readAppSettings()) return;
  runOperations();
}

void SyncDownloadOperation::addMessagesFromProxyFolder() {
  const QString folder = QDir(NonVol::kessetAppDevicePath()).filePath(QString::number(unitID()));
  if (!QFileInfo(folder).isDir()) return;
  const DataTypesByName types = mDevice->nameToDataTypes();
  QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString path = walk.next();
    const QString relative = QDir(folder).relativeFilePath(path);
    // Only regular files: a link in the folder could hand the device any file of the computer.
    if (!isRegularFile(path) || !safe_paths::isSafeRelativePath(relative)) {
      DLOG_INFO("Not queuing proxy download. Not a regular file: {}", relative);
      continue;
    }
    std::optional<DeviceFileMessage> message;
    if (BasicFitParser::isFitFile(path)) {
      message = DeviceFileMessage::withFitFile(path);
    } else if (QFileInfo(path).suffix().compare(QLatin1String("tcx"), Qt::CaseInsensitive) == 0) {
      message = DeviceFileMessage::withTCXFile(path);
    } else {
      DLOG_INFO("File that is not a fit or tcx file found in proxy folder: {}", relative);
      continue;
    }
    if (!message) continue;
    const auto type = types.constFind(message->deviceXmlDataType());
    if (message->deviceXmlDataType().isEmpty() || type == types.constEnd() || !type->firstInput()) {
      DLOG_INFO("Not queuing proxy download. Device does not support input for {}.", message->deviceXmlDataType());
      continue;
    }
    if (message->fileExtension() == QLatin1String("FIT") &&
        !sameText(relative.section(QLatin1Char('/'), 0, 0), QStringLiteral("NewFiles"))) {
      DLOG_INFO("Not queuing proxy download. File does not exist in \"NewFiles\": {}", relative);
      continue;
    }
    startDownload(*message);
  }
}

bool SyncDownloadOperation::startDownload(const DeviceFileMessage& message) {
  if (progress().phase() == kPhasePreparing) changePhase(kPhaseDownloading);
  Error error;
  auto child = SyncDownloadFileOperation::create(mDevice, message, mEnvironment, &error);
  if (!child) {
    std::lock_guard lock(mCompletionMutex);
    mFailedSyncFilesErrors.append(error);
    return false;
  }
  child->setDelegate(std::weak_ptr<DeviceOpDelegate>(self()));
  std::weak_ptr<SyncDownloadOperation> weak = self();
  const QString type = message.messageType();
  const QString name = message.displayName();
  const QString dataType = message.deviceXmlDataType();
  {
    std::lock_guard lock(mChildrenMutex);
    mChildren.append(child);
  }
  const DeviceOperation* const ended = child.get();
  child->startWithCompletionHandler(
      [weak, ended, type, name, dataType](qint32 phase, const std::optional<Error>& error) {
        const auto op = weak.lock();
        if (!op) return;
        std::lock_guard lock(op->mCompletionMutex);
        op->mEndedChildren.insert(ended);
        if (phase == kPhaseFailed) {
          op->mFailedSyncFilesErrors.append(
              error.value_or(Error(QString::fromLatin1(kVastelErrorDomain), kVastelDownloadFailedError,
                                   {{QStringLiteral("messageType"), type},
                                    {QStringLiteral("displayName"), name},
                                    {QStringLiteral("dataType"), dataType}})));
        }
        op->mCompletion.notify_all();
      });
  return true;
}

bool SyncDownloadOperation::waitForOp(const std::shared_ptr<DeviceOperation>& child) {
  // Until the child's handler has run, not only until its phase is complete: its failure is
  // recorded there, and the summary of failed files must not miss it. The child's steps may be
  // queued on the shared pool behind this block.
  const platform::PoolWait poolWait;
  std::unique_lock lock(mCompletionMutex);
  mCompletion.wait(lock, [&] { return isComplete() || mEndedChildren.count(child.get()) != 0; });
  return isComplete();
}

void SyncDownloadOperation::runOperations() {
  const auto snapshot = children();
  for (const auto& child : snapshot) {
    const DeviceFileMessage& message = child->fileMessage();
    if (message.isZantrioApp()) {
      const qint32 verdict = checkIfZantrioAppWillFit(message, *mDevice);
      if (verdict == kZantrioAppNoSlot || verdict == kZantrioAppNoRoom) {
        mAppCheckResult = verdict;
        mFailedZantrioAppNames.append(message.zantrioAppName());
        child->cancel();
        continue;
      }
    }
    child->allowDeviceAccess();
    if (waitForOp(child)) return;
    operationProgressChanged(child->progress());
    if (child->progress().phase() != kPhaseSucceeded) continue;
    if (message.isZantrioApp()) addDeliveredApp(message, child->fileName());
    if (mEnvironment.syncDownloadComplete) mEnvironment.syncDownloadComplete(message, unitID());
  }
  if (!mAppId.isEmpty() && !snapshot.isEmpty()) {
    const QString name = snapshot.first()->fileName();
    if (!name.isEmpty()) {
      // Not over the error of an end that came meanwhile (the device's leave limit).
      changeOperationInfo([&](ProgressInfo& info) { info.response = name; });
      // The size of the file the device now holds, which the store's listing need not match.
      const DeviceFileMessage& message = snapshot.first()->fileMessage();
      if (message.isZantrioApp() && message.zantrioAppDetails() && message.zantrioAppDetails()->appSize() > 0)
        changeOperationInfo([&](ProgressInfo& info) { info.appFileSize = message.zantrioAppDetails()->appSize(); });
    } else {
      DLOG_WARN("{} - Invalid Zantrio app file name", logPrefix());
    }
  }
  if (!mDeliveredApps.isEmpty()) {
    getDownloadedApps();
    return;
  }
  operationsComplete();
}

QString SyncDownloadOperation::getFailureMessageWithCode(qint64 code) {
  const char* key = code == kVastelAppCannotInstallError       ? "CannotInstallAppOrWidget"
                    : code == kVastelDataTypeNotSupportedError ? "ErrorNotCompatible"
                                                               : "ErrorTransferError";
  return DodozeBundles::getClientLocalizedString(QString::fromLatin1(key));
}

void SyncDownloadOperation::operationsComplete() {
  if (!mFailedZantrioAppNames.isEmpty()) {
    const bool noSlot = mAppCheckResult == kZantrioAppNoSlot;
    Error error = vastelError(noSlot ? kVastelAppCountLimitError : kVastelAppStorageLimitError,
                              noSlot ? QStringLiteral("The device has no free app slot.")
                                     : QStringLiteral("The device has no room for the app."));
    QVariantMap info = error.userInfo();
    info.insert(QString::fromLatin1(kZantrioAppsFailedNamesKey), mFailedZantrioAppNames);
    operationFailed(Error(error.domain(), error.code(), info));
    return;
  }
  QList<Error> failures;
  {
    std::lock_guard lock(mCompletionMutex);
    failures = mFailedSyncFilesErrors;
  }
  if (failures.isEmpty()) {
    changePhase(kPhaseSucceeded);
    return;
  }
  // A file that could not be sent because the device left and stayed away: the sync ends for
  // that reason (as its own wait for the device does), not as a sync that left out some files.
  for (const Error& failure : failures) {
    if (failure == deviceDisconnectedError()) {
      operationFailed(failure);
      return;
    }
  }
  QVariantList infos;
  bool protectedFile = false;
  for (const Error& failure : failures) {
    const QVariantMap& info = failure.userInfo();
    const QString displayName = info.value(QStringLiteral("displayName")).toString();
    infos.append(QVariant::fromValue(
        FailedFileInfo{displayName.isEmpty() ? info.value(QStringLiteral("messageType")).toString() : displayName,
                       getFailureMessageWithCode(failure.code()), info.value(QStringLiteral("dataType")).toString()}));
    protectedFile = protectedFile || failure.code() == kVastelAppCannotInstallError;
  }
  const Error base =
      protectedFile
          ? vastelError(kVastelAppCannotInstallError, QStringLiteral("A file may not be installed."))
          : vastelError(kVastelPartialSyncDownloadError, QStringLiteral("Some files could not be sent to the device."));
  QVariantMap info = base.userInfo();
  info.insert(QString::fromLatin1(kFailedFileInfosKey), infos);
  operationFailed(Error(base.domain(), base.code(), info));
}

// ---- Progress and cancel

void SyncDownloadOperation::operationStatusChanged(const DeviceOpProgress& child) {
  if (child.phase() == kPhaseCopying && progress().phase() == kPhaseDownloading) changePhase(kPhaseCopying);
}

void SyncDownloadOperation::operationProgressChanged(const DeviceOpProgress&) {
  const auto all = children();
  if (all.isEmpty()) return;
  double sum = 0;
  for (const auto& child : all) {
    const DeviceOpProgress p = child->progress();
    sum += (p.phase() == kPhaseSucceeded || p.phase() == kPhaseFailed) ? 1.0 : p.percentComplete();
  }
  setProgressPercent(sum / double(all.size()));
}

void SyncDownloadOperation::onCancel() {
  for (const auto& child : children()) child->cancel();
  std::lock_guard lock(mCompletionMutex);
  mCompletion.notify_all();
}

// ---- Watch apps

std::pair<qint32, std::optional<Error>> SyncDownloadOperation::runSettingsOperation(
    const std::shared_ptr<DeviceOperation>& operation) {
  if (!operation)
    return {kPhaseFailed, vastelError(kVastelNothingToTransferError,
                                      QStringLiteral("The device's app settings cannot be read or written here."))};
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::pair<qint32, std::optional<Error>>> value;
  };
  auto outcome = std::make_shared<Outcome>();
  auto op = self();
  operation->startWithCompletionHandler([outcome, op](qint32 phase, const std::optional<Error>& error) {
    {
      std::lock_guard lock(outcome->mutex);
      outcome->value = {phase, error};
    }
    outcome->done.notify_all();
    std::lock_guard lock(op->mCompletionMutex);
    op->mCompletion.notify_all();
  });
  operation->allowDeviceAccess();
  {
    const platform::PoolWait poolWait;
    std::unique_lock lock(mCompletionMutex);
    mCompletion.wait(lock, [&] {
      std::lock_guard inner(outcome->mutex);
      return outcome->value.has_value() || isComplete();
    });
  }
  if (isComplete()) {
    operation->cancel();
    return {kPhaseCanceled, std::nullopt};
  }
  std::lock_guard lock(outcome->mutex);
  return *outcome->value;
}

bool SyncDownloadOperation::readAppSettings() {
  const auto operation = mEnvironment.readAppSettings ? mEnvironment.readAppSettings(mDevice) : nullptr;
  const auto [phase, error] = runSettingsOperation(operation);
  if (phase == kPhaseCanceled && isComplete()) return false;
  if (phase != kPhaseSucceeded) {
    DLOG_ERROR("{} - Error reading app settings: {}", logPrefix(), error ? error->localizedDescription() : QString());
    operationFailed(error);
    return false;
  }
  const DeviceOpProgress ended = operation->progress();
  const auto* response = ended.info().responseAs<ReadAppSettingsResponse>();
  mAppSettings = response ? *response : ReadAppSettingsResponse();
  return true;
}

void SyncDownloadOperation::readAppSettingsAndCheckForUpdates() {
  bool complete = false;
  waitForBarriers(kBarrierNoDeviceAccess, &complete);
  if (complete) return;
  waitForDevice(&complete);
  if (complete || !readAppSettings()) return;
  if (!mAppSettings->storeApps().isEmpty()) {
    getZantrioAppUpdates();
    return;
  }
  getKinexaQueueMessages();
}

void SyncDownloadOperation::getZantrioAppUpdates() {
  auto op = self();
  sendQuery<AppUpdatesByKey>(
      std::make_shared<GetZantrioAppUpdateDelegate>(mAppSettings->storeApps(), mDevice->softwarePartNumber()),
      [op](const std::optional<AppUpdatesByKey>& updates, const std::optional<Error>& error) {
        if (error) DLOG_ERROR("Error checking for Zantrio App updates: {}", error->localizedDescription());
        if (updates && !updates->isEmpty()) {
          op->installZantrioAppUpdates(*updates);
          return;
        }
        op->getKinexaQueueMessages();
      },
      ServerRequest::defaultDelegateQueue());
}

void SyncDownloadOperation::installZantrioAppUpdates(const AppUpdatesByKey& updates) {
  QList<AppItem> chosen;
  for (const AppItem& item : updates) {
    if (item.permisionsChanged()) continue;
    qint64 installed = 0;
    for (const StoreApp& app : mAppSettings->storeApps()) {
      if (app.appId() == item.appId() && app.appType() == item.appType()) {
        installed = app.version();
        break;
      }
    }
    if (item.latestInternalVersionNumber() > installed) chosen.append(item);
  }
  if (chosen.isEmpty()) {
    getKinexaQueueMessages();
    return;
  }
  auto op = self();
  sendQuery(
      std::make_shared<InstallAppsToZantrioDelegate>(unitID(), chosen),
      [op](const std::optional<Error>& error) {
        if (error) DLOG_WARN("{} - InstallAppsToZantrio Failed (Error Code: {})", op->logPrefix(), error->code());
        op->getKinexaQueueMessages();
      },
      ServerRequest::defaultDelegateQueue());
}

void SyncDownloadOperation::addDeliveredApp(const DeviceFileMessage& message, const QString& fileName) {
  mDeliveredApps.append({message, fileName});
}

qint32 SyncDownloadOperation::checkIfZantrioAppWillFit(const DeviceFileMessage& message, const XMLDevice& device) {
  if (!device.supportsZantrioApps() || !message.isZantrioApp()) {
    DLOG_ERROR("{} - Deivce does not support Zantrio Apps, or message is not an Zantrio App.", logPrefix());
    return kZantrioAppFits;
  }
  const ZantrioAppDetails& details = *message.zantrioAppDetails();
  const QList<StoreApp> storeApps = mAppSettings ? mAppSettings->storeApps() : QList<StoreApp>();
  // Every installed app takes its room; an update gives back the room of the copy it replaces.
  qint64 total = 0;
  std::optional<StoreApp> installed;
  for (const StoreApp& app : storeApps) {
    total += qint64(app.size());
    if (!installed && app.appId() == details.appId()) installed = app;
  }
  for (const DeliveredApp& delivered : mDeliveredApps)
    total += qint64(delivered.message.zantrioAppDetails()->appSize());
  if (!installed && quint64(storeApps.size() + mDeliveredApps.size()) >= device.maxInstallApps()) {
    DLOG_WARN("{} - Not enough slots for Zantrio app {}", logPrefix(), details.appId());
    return kZantrioAppNoSlot;
  }
  Error error;
  const auto device_agent = mEnvironment.agentFor(mDevice->mountPoint());
  const quint64 free = device_agent ? device_agent->freeInternalSpace(&error) : 0;
  if (!device_agent || !error.domain().isEmpty()) {
    DLOG_ERROR("{} - Error checking device free space: {}", logPrefix(), error.localizedDescription());
    return kZantrioAppSpaceUnknown;
  }
  qint64 room = std::min<qint64>(qint64(std::min<quint64>(free, quint64(INT64_MAX))),
                                 std::max<qint64>(0, qint64(device.appsDiskSpace()) - total));
  room = std::max<qint64>(0, room);
  if (installed) room += qint64(installed->size());
  if (qint64(details.appSize()) > room) {
    DLOG_WARN("{} - Not enough space for Zantrio app {}", logPrefix(), details.appId());
    return kZantrioAppNoRoom;
  }
  return kZantrioAppFits;
}

void SyncDownloadOperation::getDownloadedApps() {
  auto op = self();
  sendQuery<AppItemsById>(
      std::make_shared<GetAppItemsDelegate>(unitID(), mDevice->softwarePartNumber()),
      [op](const std::optional<AppItemsById>& records, const std::optional<Error>& error) {
        if (error || !records) {
          DLOG_ERROR("{} - Get downloaded apps call failed:{}", op->logPrefix(),
                     error ? error->localizedDescription() : QString());
          op->operationFailed(error);
          return;
        }
        platform::dispatchGlobal([op, records = *records] { op->writeAppsSettingsFile(records); });
      },
      ServerRequest::defaultDelegateQueue());
}

QVariantList SyncDownloadOperation::orderedAppsAfterDelivery(const AppItemsById& storeRecords) const {
  const ReadAppSettingsResponse settings = mAppSettings.value_or(ReadAppSettingsResponse());
  QStringList order = settings.orderedAppIds();
  QList<StoreApp> store = settings.storeApps();
  for (const DeliveredApp& delivered : mDeliveredApps) {
    const ZantrioAppDetails& details = *delivered.message.zantrioAppDetails();
    const auto record = storeRecords.constFind(details.appId());
    const quint32 version =
        record != storeRecords.constEnd() ? quint32(record->latestInternalVersionNumber()) : quint32(details.version());
    bool favorite = false;
    bool existing = false;
    for (const StoreApp& app : store) {
      if (app.appId() == details.appId() && app.appType() == details.zantrioAppType()) {
        favorite = app.isFavorite();
        existing = true;
        break;
      }
    }
    if (!existing) order.append(details.appId());
    store.append(StoreApp(details.appId(), delivered.message.zantrioAppName(), details.zantrioAppType(),
                          delivered.fileName, version, details.appSize(), favorite));
  }
  QVariantList ordered;
  QStringList placed;
  for (const QString& id : order) {
    bool preloaded = false;
    for (const ZantrioApp& app : settings.preloadedApps()) {
      if (app.appId() != id) continue;
      ordered.append(QVariant::fromValue(app));
      preloaded = true;
    }
    if (preloaded) {
      placed.append(id);
      continue;
    }
    const StoreApp* first = nullptr;
    const StoreApp* chosen = nullptr;
    const bool inList = placed.contains(id);
    for (const StoreApp& app : store) {
      if (app.appId() != id) continue;
      if (!first) first = &app;
      if ((app.appType() == kZantrioAppTypeApplication && !inList) ||
          (app.appType() == kZantrioAppTypeWidget && inList)) {
        chosen = &app;
        break;
      }
    }
    // An app of another kind (a watch face, a data field, a music app) or a widget that is its
    // app's only part keeps its place too: the list written is the whole list the device keeps,
    // and one left out would be gone from it.
    if (!chosen && !inList) chosen = first;
    if (chosen) {
      ordered.append(QVariant::fromValue(*chosen));
      placed.append(id);
    }
    if (!first) DLOG_ERROR("{} - Couldn't find app for ID {}", logPrefix(), id);
  }
  return ordered;
}

void SyncDownloadOperation::writeAppsSettingsFile(const AppItemsById& storeRecords) {
  const WriteAppSettingsRequest request(OrderedApp::fromVariants(orderedAppsAfterDelivery(storeRecords)), unitID());
  qint32 phase = kPhaseFailed;
  std::optional<Error> error;
  // A device that leaves during the write is waited for as the kind's leave rule says; once the
  // same device is back, the app list is written to it again.
  for (;;) {
    const quint64 since = deviceEvents();
    const auto current = std::dynamic_pointer_cast<XMLDevice>(device());
    const std::shared_ptr<XMLDevice> target = current ? current : mDevice;
    const auto operation =
        mEnvironment.writeAppSettings
            ? mEnvironment.writeAppSettings(target, request, mAppSettings.value_or(ReadAppSettingsResponse()))
            : nullptr;
    std::tie(phase, error) = runSettingsOperation(operation);
    if (phase == kPhaseSucceeded || phase == kPhaseCanceled || isComplete()) break;
    // The device may have left and be back already: its record then names the new mount.
    if (!deviceLeftSince(mEnvironment.agentFor(target->mountPoint()).get(), since)) break;
    DLOG_WARN("{} - The device could not be reached while the app list was written; the sync waits for it",
              logPrefix());
    bool complete = false;
    if (!waitForDeviceBack(since, &complete) || complete) return;
  }
  if (phase == kPhaseCanceled && isComplete()) return;
  if (phase != kPhaseSucceeded) {
    DLOG_ERROR("{} - Error writing app settings: {}", logPrefix(), error ? error->localizedDescription() : QString());
    operationFailed(error);
    return;
  }
  operationsComplete();
}
