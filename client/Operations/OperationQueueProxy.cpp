#include "client/Operations/OperationQueueProxy.h"

#include "client/IPC/FunctionListener.h"
#include "client/Operations/OperationRequests.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/map/MapInstallRequests.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QLocale>
#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace {

// Hands the queue the progress of its own device or card, while the queue lives.
std::shared_ptr<IPCClientListener> queueListener(const std::weak_ptr<OperationQueueProxy>& weakQueue) {
  auto listener = std::make_shared<FunctionListener>(nullptr);
  const auto forDevice = [weakQueue](const DeviceOpProgress& progress, quint32 device) {
    if (auto queue = weakQueue.lock(); queue && queue->unitID() != 0 && queue->unitID() == device)
      queue->saveProgress(progress);
  };
  const auto forCard = [weakQueue](const DeviceOpProgress& progress, const QString& card) {
    if (auto queue = weakQueue.lock();
        queue && !queue->updatableSdCardId().isEmpty() && queue->updatableSdCardId() == card)
      queue->saveProgress(progress);
  };
  listener->onUpdateStateChangedForDevice = forDevice;
  listener->onUpdateProgressForDevice = forDevice;
  listener->onServiceConnectionLost = [weakQueue] {
    if (auto queue = weakQueue.lock()) queue->serviceConnectionLost();
  };
  listener->onUpdateStateChangedForUpdatableSdCard = forCard;
  listener->onUpdateProgressForUpdatableSdCard = forCard;
  return listener;
}

QList<FirmwareUpdate> sortedByInstallOrder(QList<FirmwareUpdate> updates) {
  std::stable_sort(updates.begin(), updates.end(), [](const FirmwareUpdate& a, const FirmwareUpdate& b) {
    return a.installationOrder() < b.installationOrder();
  });
  return updates;
}

std::optional<MapUpdate> mapUpdateOf(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<MapUpdate>()) return update.value<MapUpdate>();
  return std::nullopt;
}

// A computer map travels as the computer record; a map update of type 16 gives its fields.
std::optional<ComputerMapUpdate> computerUpdateOf(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<ComputerMapUpdate>()) return update.value<ComputerMapUpdate>();
  if (const auto map = mapUpdateOf(update)) {
    ComputerMapUpdate computer;
    computer.setUpdateKey(map->updateKey());
    computer.setDisplayName(map->displayName());
    computer.setDisplayVersion(map->displayVersion());
    computer.setDisplayDescription(map->displayDescription());
    computer.setEulaUrl(map->eulaUrl());
    computer.setIsReinstall(map->isReinstall());
    return computer;
  }
  return std::nullopt;
}

std::optional<AnyUpdateKey> computerKeyOfMap(const QVariant& update) {
  const auto map = mapUpdateOf(update);
  if (!map || !map->computerUpdate()) return std::nullopt;
  return AnyUpdateKey(map->computerUpdate()->updateKey());
}

}  // namespace

std::shared_ptr<OperationQueueProxy> OperationQueueProxy::create() {
  const auto device = ActiveItem::sharedInstance().device();
  return create(ServiceClient::shared(), OAuthUtil::sharedInstance(), device ? device->unitID() : 0);
}

std::shared_ptr<OperationQueueProxy> OperationQueueProxy::create(ServiceClient& client, OAuthUtil& oauth,
                                                                 quint32 unitID, const QString& updatableSdCardId) {
  std::shared_ptr<OperationQueueProxy> queue(new OperationQueueProxy(client, oauth, unitID, updatableSdCardId));
  queue->mListening.listenWith(queueListener(queue));
  queue->mListening.start();
  return queue;
}

OperationQueueProxy::OperationQueueProxy(ServiceClient& client, OAuthUtil& oauth, quint32 unitID,
                                         QString updatableSdCardId)
    : mClient(client), mOAuth(oauth), mUnitID(unitID), mUpdatableSdCardId(std::move(updatableSdCardId)) {
  if (unitID != 0)
    if (auto* service = client.service()) mDevice = service->getManagedDeviceWithID(unitID);
}

OperationQueueProxy::~OperationQueueProxy() { mListening.stop(); }

// ---- Tracking

class OperationQueueProxy::StartCalls {
 public:
  explicit StartCalls(OperationQueueProxy& queue) : mQueue(queue) {
    QMutexLocker locker(&mQueue.mProgressLock);
    mQueue.mStarting = true;
  }
  ~StartCalls() {
    QMutexLocker locker(&mQueue.mProgressLock);
    mQueue.mStarting = false;
    mQueue.mEarlyProgress.clear();
  }
  StartCalls(const StartCalls&) = delete;
  StartCalls& operator=(const StartCalls&) = delete;

 private:
  OperationQueueProxy& mQueue;
};

void OperationQueueProxy::track(const OperationToken& token) {
  QMutexLocker locker(&mProgressLock);
  const auto early = mEarlyProgress.constFind(token);
  mTokenToProgress.setObject(early == mEarlyProgress.cend() ? std::nullopt : std::optional(*early), token);
  mEarlyProgress.remove(token);
}

std::optional<OperationToken> OperationQueueProxy::trackAnswer(const std::optional<OperationToken>& token,
                                                               quint64 operationType, const QString& kind) {
  // The reason the service gave for refusing the start call, if any; taken for this call only.
  const Error refusal = std::exchange(mStartRefusal, Error());
  if (token && !token->isNull()) {
    track(*token);
    return token;
  }
  DLOG_ERROR("OperationQueueProxy: the service started no {} operation for unit {}", kind, mUnitID);
  const OperationToken unstarted(QString::fromLatin1(kUnstartedTokenPrefix) + QString::number(++mUnstartedCount),
                                 operationType);
  MutableDeviceOpProgress failed(unstarted);
  failed.setDisplayName(kind);
  failed.setPhase(kPhaseFailed);
  failed.setPercentComplete(1.0);
  // A refusal names its reason; a start call that gave none (a call this service does not serve,
  // an answer that never came) is one this version cannot make.
  const bool refused = !refusal.domain().isEmpty() && refusal.domain() != QLatin1String(kIPCCallErrorDomain);
  failed.setInfo(ProgressInfo{.error = refused ? refusal
                                               : vastelError(kVastelFeatureNotAvailableError,
                                                             QStringLiteral("The %1 could not be started").arg(kind))});
  QMutexLocker locker(&mProgressLock);
  mTokenToProgress.setObject(DeviceOpProgress(failed), unstarted);
  mUnstartedTokens.insert(unstarted);
  return std::nullopt;
}

bool OperationQueueProxy::isUnstarted(const OperationToken& token) const {
  QMutexLocker locker(&mProgressLock);
  return mUnstartedTokens.contains(token);
}

void OperationQueueProxy::saveProgress(const DeviceOpProgress& progress) {
  QMutexLocker locker(&mProgressLock);
  if (mUnstartedTokens.contains(progress.token())) return;
  if (auto* entry = mTokenToProgress.find(progress.token())) *entry = progress;
  else if (mStarting) mEarlyProgress.insert(progress.token(), progress);
}

void OperationQueueProxy::serviceConnectionLost() {
  QMutexLocker locker(&mProgressLock);
  for (const OperationToken& token : mTokenToProgress.allKeys()) {
    auto* entry = mTokenToProgress.find(token);
    if (mUnstartedTokens.contains(token) || (entry->has_value() && (*entry)->isComplete())) continue;
    *entry = lostWithTheService(token);
  }
  mEarlyProgress.clear();
}

bool OperationQueueProxy::endedWithTheService(const OperationToken& token) const {
  const std::optional<DeviceOpProgress> progress = progressForToken(token);
  return progress && isLostWithTheService(*progress);
}

DeviceOpProgress OperationQueueProxy::lostWithTheService(const OperationToken& token) {
  MutableDeviceOpProgress failed(token);
  failed.setPhase(kPhaseFailed);
  failed.setInfo(ProgressInfo{.error = ipc::connectionLostError()});
  return failed;
}

bool OperationQueueProxy::isLostWithTheService(const DeviceOpProgress& progress) {
  if (progress.phase() != kPhaseFailed) return false;
  if (!progress.info().error) return false;
  const Error& error = *progress.info().error;
  const Error lost = ipc::connectionLostError();
  return error.domain() == lost.domain() && error.code() == lost.code() &&
         error.localizedDescription() == lost.localizedDescription();
}

// ---- Starting

void OperationQueueProxy::startUpdates(const UpdateRequest& request) {
  const StartCalls starting(*this);
  IPCServiceProtocol* service = mClient.service();
  QHash<OperationToken, QVariant> pairs;
  auto started = [&](const std::optional<OperationToken>& token, quint64 type, const QString& kind,
                     const QVariant& update = {}) {
    const auto tracked = trackAnswer(token, type, kind);
    if (tracked && update.isValid()) pairs.insert(*tracked, update);
  };
  auto addPairs = [&] {
    QMutexLocker locker(&mUpdateLock);
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) mTokenToUpdate.insert(it.key(), it.value());
  };

  // An SD-card run starts its maps and nothing else.
  if (!request.sdCardMaps().isEmpty()) {
    for (const auto& map : request.sdCardMaps()) {
      const auto r =
          operation_requests::updatableSdCardMapUpdateRequest(map, mUpdatableSdCardId, request.clearUpdatableSdCard());
      started(service ? service->startUpdatableSdCardMapUpdate(r, &mStartRefusal) : std::nullopt,
              kOperationTypeUpdatableSdCardMapUpdate, QStringLiteral("SD-card map update"), map);
    }
    addPairs();
    return;
  }

  mIsComputerOnly = request.isComputerOnly();
  std::optional<Capabilities> capabilities;
  if (mDevice) capabilities = mDevice->capabilities();

  if (mOAuth.deviceHasKinexaAccount(mUnitID) && service) {
    // A sync the service does not start is no failure of the run: it has its own reasons.
    for (const QVariant& value : service->startKinexaSync(mUnitID, false, true))
      if (value.canConvert<OperationToken>() && !value.value<OperationToken>().isNull())
        track(value.value<OperationToken>());
  }

  if (mDevice && mDevice->autoBackupEnabled() && mDevice->isBackupFeatureAvailable())
    started(service ? service->startBackupForDevice(mUnitID, &mStartRefusal) : std::nullopt, kOperationTypeBackup,
            QStringLiteral("backup"));

  if (!request.importantSoftware().isEmpty()) {
    const QList<FirmwareUpdate> sorted = sortedByInstallOrder(request.importantSoftware());
    mNumberOfRequiredSoftware = quint32(sorted.size());
    const UpdateImportantSoftwareRequest r(mUnitID, sorted);
    started(service ? service->startImportantSoftwareUpdates(r, &mStartRefusal) : std::nullopt,
            kOperationTypeRequiredSoftwareUpdate, QStringLiteral("software update"));
    const bool ejects = mDevice && mDevice->supportsEjectAfterFirmwareTransfer();
    for (const auto& update : sorted)
      if (update.requiresRestart() || (ejects && update.isPrimaryFirmware())) mSoftwareRequiresRestart = true;
  }

  for (const auto& pack : request.languagePacks()) {
    const InstallLanguagePackRequest r(mUnitID, pack);
    started(service ? service->startLanguagePackUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeLanguagePack,
            QStringLiteral("language pack"), QVariant::fromValue(pack));
  }

  for (const auto& update : sortedByInstallOrder(request.otherSoftware())) {
    const UpdateSoftwareRequest r(mUnitID, update, false);
    started(service ? service->startSoftwareUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeSoftwareUpdate,
            QStringLiteral("software update"), QVariant::fromValue(update));
  }

  for (const auto& item : request.dlcUpdates()) {
    const auto r = operation_requests::installDLCRequest({mUnitID, operation_requests::DlcItem::General, item,
                                                          request.isDashboardInstall(), request.isDashboardInstall()});
    started(service ? service->startInstallDLCUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeInstallDlc,
            QStringLiteral("content install"));
  }
  for (const auto& item : request.safetyCameraUpdates()) {
    const auto r =
        operation_requests::installDLCRequest({mUnitID, operation_requests::DlcItem::SafetyCamera, item, true, false});
    started(service ? service->startInstallDLCUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeInstallDlc,
            QStringLiteral("safety-camera install"));
  }
  for (const auto& item : request.firstPartyDlc()) {
    const auto r =
        operation_requests::installDLCRequest({mUnitID, operation_requests::DlcItem::FirstParty, item, false, false});
    started(service ? service->startInstallDLCUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeInstallDlc,
            QStringLiteral("purchased content install"));
  }

  bool golfPrepared = false;
  if (capabilities && capabilities->supportsFennickUpdates() && !request.maps().isEmpty()) {
    QVariantList members;
    auto addMembers = [&](const QVariantList& maps) {
      for (const auto& map : maps) {
        const bool listed = std::any_of(members.cbegin(), members.cend(),
                                        [&](const QVariant& member) { return update_items::sameUpdate(member, map); });
        if (!listed) members << map;
      }
    };
    addMembers(request.maps());
    addMembers(request.unqueuedMaps());
    addMembers(request.mapReinstalls());
    if (request.isRegionChange()) addMembers(request.rejectedMaps());
    if (members.size() > 1) {
      golfPrepared = true;
      setPendingGolfMapUpdates(request.maps());
      PrepareGolfMapsRequest r;
      r.setUnitID(mUnitID);
      QList<MapUpdate> updates;
      for (const auto& member : members)
        if (const auto map = mapUpdateOf(member)) updates << *map;
      r.setUpdates(updates);
      started(service ? service->startPrepareGolf(r, &mStartRefusal) : std::nullopt, kOperationTypePrepareGolf,
              QStringLiteral("golf-course preparation"));
    }
  }

  if (!golfPrepared) {
    for (const auto& update : request.maps()) {
      const auto map = mapUpdateOf(update);
      if (!map) {
        DLOG_ERROR("OperationQueueProxy: a map update of an unknown class is not started");
        continue;
      }
      UpdateMapRequest r;
      r.setUnitID(mUnitID);
      r.setUpdate(*map);
      if (request.isRegionChange() && map->rootContent()) r.setPartNumber(map->rootContent()->partNumber());
      started(service ? service->startMapUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeDeviceMapUpdate,
              QStringLiteral("map update"), update);
    }
    if (!request.universalMaps().isEmpty()) {
      const QList<UniversalMapUpdate> selected = operation_requests::selectedUniversalMaps(request.universalMaps());
      const auto r = operation_requests::universalMapUpdateRequest(mUnitID, selected);
      QVariantList tracked;
      for (const auto& one : selected) tracked << QVariant::fromValue(one);
      started(service ? service->startUniversalMapUpdate(r, &mStartRefusal) : std::nullopt,
              kOperationTypeUniversalMapUpdate, QStringLiteral("universal map update"), tracked);
    }
  }

  for (const auto& update : request.computerUpdates()) {
    const auto computer = computerUpdateOf(update);
    if (!computer) {
      DLOG_ERROR("OperationQueueProxy: a computer map of an unknown class is not started");
      continue;
    }
    UpdateComputerMapRequest r;
    r.setUnitID(mUnitID);
    r.setUpdate(*computer);
    started(service ? service->startComputerMapUpdate(r, &mStartRefusal) : std::nullopt,
            kOperationTypeComputerMapUpdate, QStringLiteral("computer map install"), update);
  }

  for (const auto& update : request.brindleMapUpdates()) {
    const auto r = operation_requests::brindleMapInstallRequest(mUnitID, update);
    started(service ? service->startBrindleMapUpdate(r, &mStartRefusal) : std::nullopt, kOperationTypeBrindleMapUpdate,
            QStringLiteral("regional map install"), update);
  }

  addPairs();
}

void OperationQueueProxy::addUpdate(const QVariant& update) {
  const StartCalls starting(*this);
  IPCServiceProtocol* service = mClient.service();
  const quint64 type = update_items::updateType(update);
  std::optional<OperationToken> token;
  switch (type) {
    case kUpdateTypeDeviceMap: {
      const auto map = mapUpdateOf(update);
      if (!map) break;
      UpdateMapRequest r;
      r.setUnitID(mUnitID);
      r.setUpdate(*map);
      token = trackAnswer(service ? service->startMapUpdate(r, &mStartRefusal) : std::nullopt,
                          kOperationTypeDeviceMapUpdate, QStringLiteral("map update"));
      break;
    }
    case kUpdateTypeComputerMap: {
      const auto computer = computerUpdateOf(update);
      if (!computer) break;
      UpdateComputerMapRequest r;
      r.setUnitID(mUnitID);
      r.setUpdate(*computer);
      token = trackAnswer(service ? service->startComputerMapUpdate(r, &mStartRefusal) : std::nullopt,
                          kOperationTypeComputerMapUpdate, QStringLiteral("computer map install"));
      break;
    }
    case kUpdateTypeFirmware: {
      const auto firmware = update_items::firmwareUpdate(update);
      if (!firmware) break;
      const UpdateSoftwareRequest r(mUnitID, *firmware, false);
      token = trackAnswer(service ? service->startSoftwareUpdate(r, &mStartRefusal) : std::nullopt,
                          kOperationTypeSoftwareUpdate, QStringLiteral("software update"));
      break;
    }
    case kUpdateTypeDLC:
    case kUpdateTypeSafetyCamera: {
      const bool camera = type == kUpdateTypeSafetyCamera;
      const auto r = operation_requests::installDLCRequest(
          {mUnitID, camera ? operation_requests::DlcItem::SafetyCamera : operation_requests::DlcItem::General, update,
           false, false});
      token = trackAnswer(service ? service->startInstallDLCUpdate(r, &mStartRefusal) : std::nullopt,
                          kOperationTypeInstallDlc,
                          camera ? QStringLiteral("safety-camera install") : QStringLiteral("content install"));
      break;
    }
    default: DLOG_ERROR("Unknown type of update: {}", type); return;
  }
  if (token) {
    QMutexLocker locker(&mUpdateLock);
    mTokenToUpdate.insert(*token, update);
  }
}

// ---- Stopping

void OperationQueueProxy::sendCancel(const OperationToken& token) {
  if (isUnstarted(token)) return;
  IPCServiceProtocol* service = mClient.service();
  if (!service) return;
  if (token.operationType() == kOperationTypeUpdatableSdCardMapUpdate)
    service->cancelOperation(token, mUpdatableSdCardId);
  else service->cancelOperation(token, mUnitID);
}

void OperationQueueProxy::removeUpdate(const OperationToken& token) {
  const bool unstarted = isUnstarted(token);
  {
    QMutexLocker locker(&mProgressLock);
    mTokenToProgress.removeObjectForKey(token);
    mUnstartedTokens.remove(token);
  }
  {
    QMutexLocker locker(&mUpdateLock);
    mTokenToUpdate.remove(token);
  }
  if (!unstarted)
    if (auto* service = mClient.service()) service->cancelOperation(token, mUnitID);
}

void OperationQueueProxy::cancelUpdates() {
  mWasCancelled = true;
  for (const auto& token : allTokens()) sendCancel(token);
}

// ---- Queries

bool OperationQueueProxy::isComplete() const {
  if (mWasCancelled) return true;
  QMutexLocker locker(&mProgressLock);
  for (const auto& token : mTokenToProgress.allKeys()) {
    const auto* entry = mTokenToProgress.find(token);
    if (!entry->has_value() || !(*entry)->isComplete()) return false;
  }
  return true;
}

bool OperationQueueProxy::hasFailures() const { return firstFailure().has_value(); }

std::optional<DeviceOpProgress> OperationQueueProxy::firstFailure() const {
  QMutexLocker locker(&mProgressLock);
  for (const auto& token : mTokenToProgress.allKeys()) {
    const auto* entry = mTokenToProgress.find(token);
    if (entry->has_value() && (*entry)->phase() == kPhaseFailed) return **entry;
  }
  return std::nullopt;
}

std::optional<DeviceOpProgress> OperationQueueProxy::progressForToken(const OperationToken& token) const {
  QMutexLocker locker(&mProgressLock);
  const auto* entry = mTokenToProgress.find(token);
  return entry ? *entry : std::nullopt;
}

QVariant OperationQueueProxy::updateForToken(const OperationToken& token) const {
  QMutexLocker locker(&mUpdateLock);
  return mTokenToUpdate.value(token);
}

QList<OperationToken> OperationQueueProxy::allTokens() const {
  QMutexLocker locker(&mProgressLock);
  return mTokenToProgress.allKeys();
}

QList<OperationToken> OperationQueueProxy::tokensOfType(quint64 mask) const {
  QList<OperationToken> tokens;
  for (const auto& token : allTokens())
    if ((token.operationType() & mask) == token.operationType()) tokens << token;
  return tokens;
}

std::optional<OperationToken> OperationQueueProxy::backupToken() const {
  const auto tokens = tokensOfType(kOperationTypeBackup);
  return tokens.isEmpty() ? std::nullopt : std::optional(tokens.first());
}

std::optional<OperationToken> OperationQueueProxy::requiredSoftwareToken() const {
  const auto tokens = tokensOfType(kOperationTypeRequiredSoftwareUpdate);
  return tokens.isEmpty() ? std::nullopt : std::optional(tokens.first());
}

std::optional<QList<OperationToken>> OperationQueueProxy::getUniqueMapTokens() const {
  const auto computerTokens = tokensOfType(kOperationTypeComputerMapUpdate);
  QList<OperationToken> unique;
  for (const auto& mapToken : tokensOfType(kOperationTypeDeviceMapUpdate)) {
    const auto computerKey = computerKeyOfMap(updateForToken(mapToken));
    const bool paired = computerKey && std::any_of(computerTokens.cbegin(), computerTokens.cend(), [&](const auto& t) {
                          return update_items::updateKey(updateForToken(t)) == computerKey;
                        });
    if (!paired) unique << mapToken;
  }
  return unique.isEmpty() ? std::nullopt : std::optional(unique);
}

std::optional<QList<OperationToken>> OperationQueueProxy::getUniqueComputerTokens() const {
  const auto mapTokens = tokensOfType(kOperationTypeDeviceMapUpdate);
  QList<OperationToken> unique;
  for (const auto& computerToken : tokensOfType(kOperationTypeComputerMapUpdate)) {
    const auto key = update_items::updateKey(updateForToken(computerToken));
    const bool paired = key && std::any_of(mapTokens.cbegin(), mapTokens.cend(),
                                           [&](const auto& t) { return computerKeyOfMap(updateForToken(t)) == key; });
    if (!paired) unique << computerToken;
  }
  return unique.isEmpty() ? std::nullopt : std::optional(unique);
}

std::optional<std::vector<PairContainer>> OperationQueueProxy::getPairedMapAndComputerTokens() const {
  const auto computerTokens = tokensOfType(kOperationTypeComputerMapUpdate);
  std::vector<PairContainer> pairs;
  for (const auto& mapToken : tokensOfType(kOperationTypeDeviceMapUpdate)) {
    const auto computerKey = computerKeyOfMap(updateForToken(mapToken));
    if (!computerKey) continue;
    for (const auto& computerToken : computerTokens) {
      if (update_items::updateKey(updateForToken(computerToken)) == computerKey) {
        pairs.emplace_back(QVariant::fromValue(mapToken), QVariant::fromValue(computerToken));
        break;
      }
    }
  }
  return pairs.empty() ? std::nullopt : std::optional(std::move(pairs));
}

void OperationQueueProxy::setSelectedContentPartNumber(const QString& partNumber, const OperationToken& token) {
  QMutexLocker locker(&mPartNumberLock);
  mTokenToSelectedContentPartNumber.insert(token, partNumber);
}

QString OperationQueueProxy::getSelectedContentPartNumberForToken(const OperationToken& token) const {
  QMutexLocker locker(&mPartNumberLock);
  return mTokenToSelectedContentPartNumber.value(token);
}

QVariantList OperationQueueProxy::pendingGolfMapUpdates() const {
  QMutexLocker locker(&mGolfLock);
  return mPendingGolfMapUpdates;
}

void OperationQueueProxy::setPendingGolfMapUpdates(const QVariantList& updates) {
  QMutexLocker locker(&mGolfLock);
  mPendingGolfMapUpdates = updates;
}
