#include "service/pellamService/sync/SyncManager.h"

#include "core/oauth/OAuthUtil.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"

#include <QDir>
#include <QFile>
#include <QVariant>
#include <climits>
#include <condition_variable>
#include <sys/stat.h>

namespace {

std::mutex gSharedMutex;
std::shared_ptr<SyncManager>& sharedSlot() {
  static std::shared_ptr<SyncManager> manager;
  return manager;
}

// Every tracked token but the true-up's, whose type bit lies above the low 32 bits.
constexpr quint64 kLowTypesMask = 0xFFFFFFFF;

// The answer of a consent call, waited for with a time-out; the block may still come later.
template <typename Value>
struct ConsentWait {
  std::mutex mutex;
  std::condition_variable condition;
  std::optional<Value> value;
  std::optional<Error> error;
  bool answered = false;
};

// True when the answer came within the time; gives up early once `stopping` is set.
template <typename Value>
bool waitFor(const std::shared_ptr<ConsentWait<Value>>& wait, double seconds, const std::atomic<bool>& stopping) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds * 1000.0));
  std::unique_lock lock(wait->mutex);
  while (!wait->answered && !stopping.load()) {
    const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    wait->condition.wait_until(lock, slice);
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return wait->answered;
}

}  // namespace

std::shared_ptr<SyncManager> SyncManager::sharedManager() {
  std::lock_guard lock(gSharedMutex);
  return sharedSlot();
}

void SyncManager::setSharedManager(std::shared_ptr<SyncManager> manager) {
  std::lock_guard lock(gSharedMutex);
  sharedSlot() = std::move(manager);
}

std::shared_ptr<SyncManager> SyncManager::create(SyncManagerEnvironment environment) {
  std::shared_ptr<SyncManager> manager(new SyncManager(std::move(environment)));
  std::weak_ptr<SyncManager> weak = manager;
  auto& center = platform::NotificationCenter::defaultCenter();
  manager->mStartedObserver =
      center.addObserver(kOperationStartedNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->onOperationStarted(n);
      });
  manager->mCompleteObserver =
      center.addObserver(kOperationCompleteNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->onOperationComplete(n);
      });
  manager->mTrackingErrorObserver = center.addObserver(kUploadSucceededShowActivityTrackingErrorNotification,
                                                       [weak](const platform::Notification& n) {
                                                         if (auto self = weak.lock())
                                                           self->onUploadSucceededShowActivityTrackingError(n);
                                                       });
  const QString root = manager->mEnvironment.proxyRoot;
  if (!root.isEmpty()) {
    QDir().mkpath(root);
    manager->mKessetProxyWatcher = std::make_unique<PathWatcher>(
        QStringList{root}, std::weak_ptr<PathWatcherDelegate>(manager), false, manager->mEnvironment.proxyLatency);
  }
  return manager;
}

SyncManager::SyncManager(SyncManagerEnvironment environment)
    : mEnvironment(std::move(environment)),
      mQueue(std::make_unique<platform::DispatchQueue>(QStringLiteral("SyncManager"))) {}

SyncManager::~SyncManager() { stop(); }

void SyncManager::start() {
  if (!mEnvironment.devices || mRegisteredWithDevices) return;
  for (const XMLDevicePtr& device : mEnvironment.devices->getAllDevices()) {
    const qint32 mountType = device->mountType();
    if (mountType == kMountTypeDodozeModeANT || mountType == kMountTypeAntFS)
      mEnvironment.devices->updateKessetProxyDevice(device->unitID());
  }
  mEnvironment.devices->addDeviceManagerDelegate(this);
  mRegisteredWithDevices = true;
}

void SyncManager::stop() {
  mStopping.store(true);
  if (mRegisteredWithDevices && mEnvironment.devices) mEnvironment.devices->removeDeviceManagerDelegate(this);
  mRegisteredWithDevices = false;
  mKessetProxyWatcher.reset();
  mStartedObserver.remove();
  mCompleteObserver.remove();
  mTrackingErrorObserver.remove();
  if (mQueue && !mQueue->isCurrent()) mQueue->sync([] {});
}

void SyncManager::setDelegate(std::shared_ptr<SyncManagerDelegate> delegate) {
  std::lock_guard lock(mDelegateLock);
  mDelegate = std::move(delegate);
}

std::shared_ptr<SyncManagerDelegate> SyncManager::delegate() const {
  std::lock_guard lock(mDelegateLock);
  return mDelegate;
}

void SyncManager::runOnQueue(platform::Block block) { mQueue->async(std::move(block)); }

void SyncManager::drainQueue() {
  if (!mQueue->isCurrent()) mQueue->sync([] {});
}

// ---- Texts and notifications

QString SyncManager::formatted(const char* key, const QString& model) {
  QString text = DodozeBundles::getClientLocalizedString(QString::fromLatin1(key));
  text.replace(QLatin1String("%@"), model);
  return text;
}

void SyncManager::notify(const char* titleKey, const QString& message, quint32 action, quint32 unitID) {
  if (!mEnvironment.notify) return;
  mEnvironment.notify(DodozeBundles::getClientLocalizedString(QString::fromLatin1(titleKey)), message, action, unitID);
}

// ---- Consent waits

double SyncManager::consentTimeout() {
  const auto& defaults = platform::UserDefaults::standard();
  if (!defaults.hasKey(kSyncConsentTimeoutKey)) return kDefaultSyncConsentTimeout;
  const double seconds = defaults.doubleForKey(kSyncConsentTimeoutKey);
  return seconds > 0 ? seconds : kDefaultSyncConsentTimeout;
}

ConsentResult SyncManager::waitForConsentCheck(const CheckConsentsRequest& request, std::optional<Error>& error) {
  if (platform::isMainThread()) DLOG_WARN("SyncManager: a consent wait on the main thread");
  error.reset();
  if (!mEnvironment.consents) return kConsentResultCountryUnknown;
  auto wait = std::make_shared<ConsentWait<ConsentResult>>();
  mEnvironment.consents->checkConsents(request,
                                       [wait](const CheckConsentsResponse& response, const std::optional<Error>& e) {
                                         std::lock_guard lock(wait->mutex);
                                         if (wait->answered) return;
                                         wait->value = response.consentResult;
                                         wait->error = e;
                                         wait->answered = true;
                                         wait->condition.notify_all();
                                       });
  if (!waitFor(wait, consentTimeout(), mStopping)) {
    DLOG_WARN("SyncManager: no consent answer for unit {} within {} seconds", request.unitId, consentTimeout());
    return kConsentResultCountryUnknown;
  }
  std::lock_guard lock(wait->mutex);
  error = wait->error;
  return wait->value.value_or(kConsentResultNotApplicable);
}

ConsentState SyncManager::waitForConsentState(const GetConsentRequest& request) {
  if (platform::isMainThread()) DLOG_WARN("SyncManager: a consent wait on the main thread");
  if (!mEnvironment.consents) return kConsentStateFailed;
  auto wait = std::make_shared<ConsentWait<ConsentState>>();
  mEnvironment.consents->getConsent(
      request, [wait](const std::optional<GetConsentResponse>& response, const std::optional<Error>& e) {
        std::lock_guard lock(wait->mutex);
        if (wait->answered) return;
        if (response) wait->value = response->consentState;
        wait->error = e;
        wait->answered = true;
        wait->condition.notify_all();
      });
  if (!waitFor(wait, consentTimeout(), mStopping)) {
    DLOG_WARN("SyncManager: no answer for consent type {} of unit {} within {} seconds", request.consentType,
              request.unitId, consentTimeout());
    return kConsentStateFailed;
  }
  std::lock_guard lock(wait->mutex);
  return wait->value.value_or(kConsentStateFailed);
}

// ---- Active syncs

std::shared_ptr<ActiveSyncs> SyncManager::getActiveSync(quint32 unitID) {
  std::lock_guard lock(mActiveSyncsLock);
  std::shared_ptr<ActiveSyncs>& syncs = mActiveSyncs[unitID];
  if (!syncs) syncs = std::make_shared<ActiveSyncs>();
  return syncs;
}

QList<DeviceOpProgress> SyncManager::progressesOf(quint32 unitID) { return getActiveSync(unitID)->allProgresses(); }

bool SyncManager::canDeviceSync(const XMLDevicePtr& device, quint64 type) {
  if (!device || !device->isMountPointConnected() || !device->isSupportedByKinexa()) return false;
  return getActiveSync(device->unitID())->runningTokensWithType(type).isEmpty();
}

QList<XMLDevicePtr> SyncManager::getSyncDevices() {
  QList<XMLDevicePtr> out;
  if (!mEnvironment.devices) return out;
  for (const XMLDevicePtr& device : mEnvironment.devices->getAllDevices()) {
    if (canDeviceSync(device, kOperationTypeSyncDownload) && canDeviceSync(device, kOperationTypeSyncUpload) &&
        canDeviceSync(device, kOperationTypeSoftwareUpdate))
      out.append(device);
  }
  return out;
}

// ---- Last sync errors and blackouts

void SyncManager::setLastSyncError(quint32 unitID, const Error& error) {
  std::lock_guard lock(mLastErrorLock);
  mUnitIdToLastSyncError.insert(unitID, error);
}

std::optional<Error> SyncManager::popLastSyncErrorForDevice(quint32 unitID) {
  std::lock_guard lock(mLastErrorLock);
  const auto it = mUnitIdToLastSyncError.find(unitID);
  if (it == mUnitIdToLastSyncError.end()) return std::nullopt;
  Error error = *it;
  mUnitIdToLastSyncError.erase(it);
  return error;
}

bool SyncManager::isBlackedOut(quint32 unitID) const {
  std::lock_guard lock(mBlackoutLock);
  return mAutoSyncBlackList.contains(unitID);
}

void SyncManager::blackoutAutoSyncForDevice(quint32 unitID, double timeout) {
  {
    std::lock_guard lock(mBlackoutLock);
    mAutoSyncBlackList.append(unitID);
  }
  if (timeout > 0.0) {
    const double ms = std::min(timeout * 1000.0, double(INT_MAX));
    std::weak_ptr<SyncManager> weak = weak_from_this();
    mQueue->after(int(ms), [weak, unitID] {
      if (auto self = weak.lock()) self->removeAutoSyncBlackoutForDevice(unitID);
    });
  }
}

void SyncManager::removeAutoSyncBlackoutForDevice(quint32 unitID) {
  std::lock_guard lock(mBlackoutLock);
  mAutoSyncBlackList.removeAll(unitID);
}

// ---- Failure handlers

void SyncManager::handleMissingOAuthForDevice(const XMLDevicePtr& device) {
  const Error error = vastelError(kVastelNoFitnessSignInError, QString());
  if (const auto d = delegate()) d->kinexaSyncFailedForDevice(device->unitID(), error);
  notify("SyncFailed", formatted("SyncTrayErrorSeeOstrel", device->model()), kSyncActionOpenClient, device->unitID());
  setLastSyncError(device->unitID(), error);
}

void SyncManager::handleUninitializedAntStickForDevice(const XMLDevicePtr& device) {
  const Error error = vastelError(kVastelAntStickHeldError, QString());
  if (const auto d = delegate()) d->kinexaSyncFailedForDevice(device->unitID(), error);
  notify("SyncFailed", formatted("SyncTrayError", device->model()), kSyncActionOpenClient, device->unitID());
  setLastSyncError(device->unitID(), error);
}

// ---- Start sequence

std::optional<QList<OperationToken>> SyncManager::startSyncsForDevice(const XMLDevicePtr& device, bool autoUpdate,
                                                                      bool userInitiated, Error* error) {
  if (!device) return std::nullopt;
  const auto capabilities = device->capabilities();
  if (!userInitiated) {
    if (!device->isSupportedByKinexa() || (capabilities && capabilities->isWifiScale())) {
      DLOG_INFO("Ignoring autosync requests for market segment {}", capabilities ? capabilities->marketSegment() : 0);
      return std::nullopt;
    }
    if (isBlackedOut(device->unitID())) {
      DLOG_INFO("Ignoring the automatic sync of device {}: its automatic syncs are held back", device->unitID());
      return std::nullopt;
    }
  }

  Error readError;
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), &readError);
  if (!oauth) {
    DLOG_INFO("No OAuth for device {}: {}", device->unitID(), readError.localizedDescription());
    if (!capabilities || !capabilities->isKinexaOptional()) handleMissingOAuthForDevice(device);
    if (error) *error = readError;
    return std::nullopt;
  }

  CheckConsentsRequest privacy;
  privacy.capabilities = capabilities;
  privacy.unitId = device->unitID();
  privacy.supportsKinexa = device->isSupportedByKinexa();
  privacy.cache = true;
  privacy.consentTypes = {kConsentTypeKinexaPrivacy, kConsentTypeGolfPrivacy};
  std::optional<Error> consentError;
  const ConsentResult result = waitForConsentCheck(privacy, consentError);
  if (consentError) {
    DLOG_WARN("Unable to retrieve consents: {}", consentError->localizedDescription());
    return std::nullopt;
  }
  if (result == kConsentResultAskUser || result == kConsentResultSignIn) {
    notify("SyncFailed", formatted("SyncErrorAttention", device->model()), kSyncActionOpenClient, device->unitID());
    return std::nullopt;
  }
  if (result != kConsentResultNotApplicable && result != kConsentResultGranted) return std::nullopt;
  return prepareForSync(device, *oauth, autoUpdate);
}

std::optional<QList<OperationToken>> SyncManager::prepareForSync(const XMLDevicePtr& device, const OAuthInfo& oauth,
                                                                 bool autoUpdate) {
  const quint32 unitID = device->unitID();
  {
    std::lock_guard lock(mLastErrorLock);
    mUnitIdToLastSyncError.remove(unitID);
  }
  const qint32 mountType = device->mountType();
  if (mountType == kMountTypeAntFS || mountType == kMountTypeDodozeModeANT) {
    const qint32 status = mEnvironment.antHostStatus ? mEnvironment.antHostStatus() : 0;
    if (status == kAntHostStatusUninitialized) {
      handleUninitializedAntStickForDevice(device);
      return std::nullopt;
    }
    if (mEnvironment.operations) mEnvironment.operations->queueDeviceAttached(device);
  }

  const auto upload = startSyncUploadForDevice(device, autoUpdate);
  const auto capabilities = device->capabilities();
  if (upload && capabilities && capabilities->supportsTrueUp(*device)) {
    const auto again = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitID, nullptr);
    if (again) {
      DLOG_INFO("Starting true up operation");
      startTrueUpOperationForDevice(device, *again, *upload);
    }
  }
  startSyncDownloadForDevice(device, oauth);

  const auto syncs = getActiveSync(unitID);
  if (const auto d = delegate()) d->syncStarted(syncs->allProgresses(), unitID);
  return syncs->tokensWithType(kLowTypesMask);
}

std::optional<OperationToken> SyncManager::startSyncUploadForDevice(const XMLDevicePtr& device, bool autoUpdate) {
  const quint32 unitID = device->unitID();
  // The consent wait runs before the active-syncs lock is taken, so a slow consent service
  // never holds up the callers of that lock (the IPC's progress calls among them).
  CheckConsentsRequest request;
  request.capabilities = device->capabilities();
  request.unitId = unitID;
  request.supportsKinexa = device->isSupportedByKinexa();
  request.cache = true;
  request.consentTypes = {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload};
  std::optional<Error> consentError;
  const ConsentResult result = waitForConsentCheck(request, consentError);
  if (consentError) {
    DLOG_WARN("Unable to retrieve consents: {}", consentError->localizedDescription());
    return std::nullopt;
  }
  if (result == kConsentResultAskUser || result == kConsentResultSignIn || result == kConsentResultCountryUnknown) {
    notify("SyncErrorTitle", DodozeBundles::getClientLocalizedString(QStringLiteral("SyncErrorAttention")),
           kSyncActionOpenClient, unitID);
    return std::nullopt;
  }
  if (result != kConsentResultNotApplicable && result != kConsentResultGranted) return std::nullopt;

  std::lock_guard lock(mActiveSyncsLock);
  if (!canDeviceSync(device, kOperationTypeSyncUpload) || !mEnvironment.operations) return std::nullopt;
  const auto syncs = getActiveSync(unitID);
  if (!syncs->isRunning()) syncs->clear();
  Error error;
  const auto token = mEnvironment.operations->queueSyncUploadForDevice(device, autoUpdate, &error);
  if (!token) {
    DLOG_WARN("SyncManager: the sync upload of {} was not queued: {}", unitID, error.localizedDescription());
    return std::nullopt;
  }
  if (const auto progress = mEnvironment.operations->progressOfOperation(*token, unitID))
    syncs->updateProgress(*progress);
  return token;
}

void SyncManager::startTrueUpOperationForDevice(const XMLDevicePtr& device, const OAuthInfo& oauth,
                                                const OperationToken& syncUploadToken) {
  std::lock_guard lock(mActiveSyncsLock);
  if (!canDeviceSync(device, kOperationTypeTrueUp) || !mEnvironment.operations) return;
  Error error;
  const auto token =
      mEnvironment.operations->queueSyncTrueUp(TrueUpRequest(oauth, device->unitID()), device, syncUploadToken, &error);
  if (!token) {
    DLOG_INFO("SyncManager: no true-up for {}: {}", device->unitID(), error.localizedDescription());
    return;
  }
  if (const auto progress = mEnvironment.operations->progressOfOperation(*token, device->unitID()))
    getActiveSync(device->unitID())->updateProgress(*progress);
}

void SyncManager::startSyncDownloadForDevice(const XMLDevicePtr& device, const OAuthInfo& oauth) {
  std::lock_guard lock(mActiveSyncsLock);
  if (!canDeviceSync(device, kOperationTypeSyncDownload) || !mEnvironment.operations) return;
  const auto syncs = getActiveSync(device->unitID());
  if (!syncs->isRunning()) syncs->clear();
  Error error;
  const auto token = mEnvironment.operations->queueSyncDownloadForDevice(device, oauth, &error);
  if (!token) {
    DLOG_INFO("SyncManager: no sync download for {}: {}", device->unitID(), error.localizedDescription());
    return;
  }
  if (const auto progress = mEnvironment.operations->progressOfOperation(*token, device->unitID()))
    syncs->updateProgress(*progress);
}

void SyncManager::startSyncsLater(const XMLDevicePtr& device, bool autoUpdate, bool userInitiated) {
  std::weak_ptr<SyncManager> weak = weak_from_this();
  mQueue->async([weak, device, autoUpdate, userInitiated] {
    if (auto self = weak.lock()) self->startSyncsForDevice(device, autoUpdate, userInitiated);
  });
}

// ---- Device manager

void SyncManager::deviceConnected(const std::shared_ptr<DeviceRecord>& record, bool) {
  const auto device = std::dynamic_pointer_cast<XMLDevice>(record);
  if (!device) return;
  std::weak_ptr<SyncManager> weak = weak_from_this();
  mQueue->async([weak, device] {
    const auto self = weak.lock();
    if (!self) return;
    if (device->ephemerisDataType() && self->mEnvironment.operations &&
        (self->mEnvironment.operations->runningOperationTypesForDevice(device->unitID()) & kOperationTypeEphemeris) ==
            0) {
      self->mEnvironment.operations->queueEphemerisForDevice(device);
      DLOG_INFO("Starting GetEphemerisOperation for {}.", device->unitID());
    }
    self->startSyncsForDevice(device, true, false);
  });
}

void SyncManager::antDeviceSeenWithNewData(const std::shared_ptr<DeviceRecord>& record) {
  if (const auto device = std::dynamic_pointer_cast<XMLDevice>(record)) startSyncsLater(device, true, false);
}

// ---- Proxy folders

void SyncManager::pathsDidChange(const QStringList& paths) {
  QString root = mEnvironment.proxyRoot;
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  QSet<quint32> handled;
  for (const QString& path : paths) {
    if (path.contains(QLatin1String(".DS_Store"))) continue;
    // A regular file, looked at without following a link.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (!path.startsWith(root + QLatin1Char('/'))) {
      DLOG_INFO("Not queuing proxy download. Unexpected proxy path: {}", path);
      continue;
    }
    const QStringList parts = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const quint32 unitID = parts.isEmpty() ? 0 : parts.first().toUInt();
    if (unitID == 0 || parts.contains(QStringLiteral(".."))) {
      DLOG_INFO("Not queuing proxy download. Unexpected proxy path: {}", path);
      continue;
    }
    if (handled.contains(unitID)) continue;
    const XMLDevicePtr device = mEnvironment.devices ? mEnvironment.devices->getDevice(unitID) : nullptr;
    if (!device) {
      DLOG_INFO("Not queueing proxy download. Device does not exist: {}", unitID);
      continue;
    }
    const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitID, nullptr);
    if (!oauth) {
      DLOG_INFO("Not queueing proxy download. Device does not have oauth: {}", unitID);
      continue;
    }
    startSyncDownloadForDevice(device, *oauth);
    handled.insert(unitID);
  }
}

// ---- IPC calls

QVariantList SyncManager::startKinexaSync(quint32 unitID, bool userInitated) {
  return startKinexaSync(unitID, true, userInitated);
}

QVariantList SyncManager::startKinexaSync(quint32 unitID, bool autoUpdate, bool userInitated) {
  QVariantList running;
  const XMLDevicePtr device = mEnvironment.devices ? mEnvironment.devices->getDevice(unitID) : nullptr;
  if (!device) return running;
  for (const OperationToken& token : getActiveSync(unitID)->runningTokensWithType(kLowTypesMask))
    running.append(QVariant::fromValue(token));
  startSyncsLater(device, autoUpdate, userInitated);
  return running;
}

QList<DeviceOpProgress> SyncManager::getCurrentSyncProgressesForDevice(quint32 unitID) { return progressesOf(unitID); }
