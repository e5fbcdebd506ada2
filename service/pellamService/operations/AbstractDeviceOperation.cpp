#include "service/pellamService/operations/AbstractDeviceOperation.h"

#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "core/util/OstrelConstants.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/OperationNotifications.h"

#include <QUuid>

namespace {

constexpr double kProgressReportInterval = 0.25;  // seconds
constexpr qsizetype kLogPrefixLength = 35;
constexpr qint64 kAntAuthenticationRefused = 803;

// The telemetry state of a phase: 2, 3, 4 for the final phases, 0 (running) for all others.
qint32 telemetryState(qint32 phase) { return isCompletePhase(phase) ? phase - 6 : kTelemetryStateRunning; }

}  // namespace

AbstractDeviceOperation::AbstractDeviceOperation(std::shared_ptr<DeviceRecord> device, OperationToken token,
                                                 DeviceOperationOptions options)
    : mToken(std::move(token)),
      mDevice(std::move(device)),
      mUnitID(mDevice ? mDevice->unitID() : 0),
      mUserInitiated(options.userInitiated),
      mUsesDevice(options.usesDevice),
      mTelemetry(std::move(options.telemetry)),
      mRequiredOperations(std::move(options.requiredOperations)),
      mOperationId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      mLogPrefix(mToken.identifier().left(kLogPrefixLength)),
      mProgress(mToken) {
  quint64 barriers = kBarrierNoDeviceAccess;
  if (mUsesDevice) {
    if (!mDevice || !mDevice->isMountPointConnected()) barriers |= kBarrierDeviceNotMounted;
    else mVolume = mDevice->volumeIdentity();
    mRegisteredDeviceManager = OperationEnvironment::deviceManager();
  }
  mProgress.setBarriers(barriers);
  if (mRegisteredDeviceManager) mRegisteredDeviceManager->addDeviceManagerDelegate(this);
}

AbstractDeviceOperation::AbstractDeviceOperation(std::shared_ptr<SdCardRecord> card, OperationToken token,
                                                 bool userInitiated, std::shared_ptr<UsageTelemetryClient> telemetry)
    : mToken(std::move(token)),
      mUpdatableSdCard(std::move(card)),
      mUnitID(0),
      mUniqueCardID(mUpdatableSdCard ? mUpdatableSdCard->uniqueCardId() : QString()),
      mUserInitiated(userInitiated),
      mUsesDevice(true),
      mTelemetry(std::move(telemetry)),
      mOperationId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      mLogPrefix(mToken.identifier().left(kLogPrefixLength)),
      mProgress(mToken) {
  quint64 barriers = kBarrierNoDeviceAccess;
  if (!mUpdatableSdCard || !mUpdatableSdCard->isMountPointConnected()) barriers |= kBarrierDeviceNotMounted;
  mProgress.setBarriers(barriers);
  mRegisteredSdCardManager = OperationEnvironment::sdCardManager();
  mRegisteredSdCardManager->addDeviceManagerDelegate(this);
}

AbstractDeviceOperation::~AbstractDeviceOperation() { unregisterFromManagers(); }

// ---- DeviceOperation ----

void AbstractDeviceOperation::startWithCompletionHandler(CompletionHandler handler) {
  qint32 finishedPhase = -1;
  std::optional<Error> finishedError;
  {
    std::lock_guard lock(mProgressLock);
    if (mStarted.load()) {
      DLOG_INFO("[{}] started more than once", mLogPrefix);
      return;
    }
    mStarted.store(true);
    if (mProgress.isComplete()) {
      // Cancelled before its start: it still ends exactly once, so its queue lets it go.
      finishedPhase = mProgress.phase();
      if (finishedPhase == kPhaseFailed) finishedError = mProgress.info().error;
    } else {
      mCompletionBlock = std::move(handler);
    }
  }
  if (finishedPhase >= 0) {
    if (handler) handler(finishedPhase, finishedError);
    return;
  }
  changePhase(kPhasePreparing);
  if (mUserInitiated) disableSleep();
  // A device that is away when the operation starts has the same time to come as one that left.
  if (mUsesDevice && hasBarrier(kBarrierDeviceNotMounted) && !mDeviceAway.load()) {
    DLOG_INFO("[{}] The device is away; the operation waits {} seconds for it", mLogPrefix, deviceLeaveLimit());
    armDeviceLeaveLimit();
  }
  if (!isComplete()) onStart();
}

void AbstractDeviceOperation::allowDeviceAccess() {
  if (isComplete()) return;
  for (const auto& required : mRequiredOperations) {
    const qint32 phase = required ? required->progress().phase() : kPhaseSucceeded;
    if (phase == kPhaseFailed || phase == kPhaseCanceled) {
      DLOG_WARN("Not all required operations succeeded; canceling {}", mToken.identifier());
      cancel();
      return;
    }
  }
  removeBarrier(kBarrierNoDeviceAccess);
  onAllowDeviceAccess();
}

void AbstractDeviceOperation::cancel() {
  // Only the cancel that ended the operation goes on (its barriers cleared, its waiters woken and
  // onCancel, all before the end is heard); a later one is refused and logged.
  changePhaseInternal(kPhaseCanceled, nullptr, true);
}

std::shared_ptr<DeviceOpDelegate> AbstractDeviceOperation::delegate() const {
  std::lock_guard lock(mProgressLock);
  return mDelegate.lock();
}

void AbstractDeviceOperation::setDelegate(std::weak_ptr<DeviceOpDelegate> delegate) {
  std::lock_guard lock(mProgressLock);
  mDelegate = std::move(delegate);
}

std::shared_ptr<RelinquishDelegate> AbstractDeviceOperation::relinquishDelegate() const {
  std::lock_guard lock(mProgressLock);
  return mRelinquishDelegate.lock();
}

void AbstractDeviceOperation::setRelinquishDelegate(std::weak_ptr<RelinquishDelegate> delegate) {
  std::lock_guard lock(mProgressLock);
  mRelinquishDelegate = std::move(delegate);
}

DeviceOpProgress AbstractDeviceOperation::progress() const {
  std::lock_guard lock(mProgressLock);
  return mProgress.copy();
}

// ---- State ----

bool AbstractDeviceOperation::isCanceled() const {
  std::lock_guard lock(mProgressLock);
  return mProgress.phase() == kPhaseCanceled;
}

bool AbstractDeviceOperation::isComplete() const {
  std::lock_guard lock(mProgressLock);
  return mProgress.isComplete();
}

std::shared_ptr<DeviceRecord> AbstractDeviceOperation::device() const {
  std::lock_guard lock(mProgressLock);
  return mDevice;
}

QString AbstractDeviceOperation::telemetryName() const { return operationTypeTelemetryName(mToken.operationType()); }

// ---- Phases ----

void AbstractDeviceOperation::changePhase(qint32 phase) { changePhaseInternal(phase, nullptr, false); }

void AbstractDeviceOperation::changePhase(qint32 phase, const ProgressInfo& info) {
  changePhaseInternal(phase, &info, false);
}

bool AbstractDeviceOperation::changePhaseInternal(qint32 phase, const ProgressInfo* info, bool canceling) {
  // The keep-awake lock goes before the end can be seen (isComplete, the status, the handler).
  // The sleep mutex is held until the phase is set, so a lock taken meanwhile (disableSleep)
  // sees the end and goes again, and a second end waits here and is then refused.
  std::unique_lock sleepGuard(mSleepMutex, std::defer_lock);
  if (isCompletePhase(phase)) {
    sleepGuard.lock();
    if (!isComplete()) releaseSleepLockLocked();
  }
  CompletionHandler handler;
  std::optional<Error> copyError;
  qint32 state = kTelemetryStateRunning;
  bool stateChanged = false;
  bool complete = false;
  {
    std::lock_guard lock(mProgressLock);
    if (mProgress.isComplete()) {
      DLOG_INFO("[{}] attempted to change to [{}] phase when it is already finished.", mLogPrefix, phaseName(phase));
      return false;
    }
    if (phase == mProgress.phase()) return false;
    mProgress.setPhase(phase);
    if (info) mProgress.setInfo(*info);
    copyError = mProgress.info().error;
    state = telemetryState(phase);
    if (state != mLastOpState && mTelemetry && !telemetryName().isEmpty()) {
      mLastOpState = state;
      stateChanged = true;
    }
    complete = mProgress.isComplete();
    if (complete) {
      if (canceling) mProgress.setBarriers(0);
      handler = std::move(mCompletionBlock);
      mCompletionBlock = nullptr;
    } else {
      reportStatusLocked();
    }
  }
  if (sleepGuard.owns_lock()) sleepGuard.unlock();
  DLOG_INFO("[{}] Changed to [{}] phase.", mLogPrefix, phaseName(phase));
  if (!complete) {
    trackPhase(state, stateChanged, copyError);
    return true;
  }

  // The handler may drop the last owner elsewhere; the rest of the ending still needs `this`.
  const std::shared_ptr<AbstractDeviceOperation> keepAlive = weak_from_this().lock();
  // What the operation holds goes before its end is heard: its own threads are woken to stop,
  // and a cancel's and the kind's endings let go of their downloads, children and folders. Then
  // the status (as the ending left it) and telemetry; it leaves the managers once its end is
  // reported, and the handler comes last.
  wakeWaiters();
  if (canceling) onCancel();
  onUpdateEnded();
  {
    std::lock_guard lock(mProgressLock);
    reportStatusLocked();
  }
  trackPhase(state, stateChanged, copyError);
  unregisterFromManagers();
  if (handler) handler(phase, phase == kPhaseFailed && info ? info->error : std::nullopt);
  return true;
}

void AbstractDeviceOperation::operationFailed(const std::optional<Error>& error) {
  if (deferFailure(error)) return;
  DLOG_WARN("[{}] Failed with error: {}", mLogPrefix, error ? error->localizedDescription() : QStringLiteral("(null)"));
  ProgressInfo info = progress().info();
  if (error) {
    info.error = *error;
    if (error->is(QLatin1String(kDeviceErrorDomain), kAntAuthenticationRefused)) {
      OperationEnvironment::deviceManager()->setNeedsAntAuthentication(true, mUnitID);
    }
  }
  changePhase(kPhaseFailed, info);
}

void AbstractDeviceOperation::trackPhase(qint32 state, bool stateChanged, const std::optional<Error>& error) {
  if (!mTelemetry) return;
  const QString name = telemetryName();
  if (name.isEmpty()) {
    DLOG_INFO("Not sending telemetry [{}]. Telemetry name not set.", mLogPrefix);
    return;
  }
  if (!stateChanged) return;
  const std::shared_ptr<DeviceRecord> record = device();
  QVariantMap properties{{QStringLiteral("UnitId"), mUnitID}};
  if (record) properties.insert(QStringLiteral("Model"), record->model());
  mTelemetry->sendOperationEvent(name, mOperationId, state, properties);
  if (error) mTelemetry->sendErrorEvent(*error, properties, mOperationId);
}

// ---- Progress ----

void AbstractDeviceOperation::reportStatusLocked() {
  if (!mStarted.load()) return;
  platform::dispatchMain([delegate = mDelegate, copy = mProgress.copy()] {
    if (auto d = delegate.lock()) d->operationStatusChanged(copy);
  });
}

void AbstractDeviceOperation::reportProgressLocked(bool rateLimited) {
  if (!mStarted.load()) return;
  if (rateLimited) {
    const double now = OperationEnvironment::now();
    if (mLastReportedProgressTime && now - *mLastReportedProgressTime < kProgressReportInterval) return;
    mLastReportedProgressTime = now;
  }
  platform::dispatchMain([delegate = mDelegate, copy = mProgress.copy()] {
    if (auto d = delegate.lock()) d->operationProgressChanged(copy);
  });
}

void AbstractDeviceOperation::setOperationName(const QString& name) {
  std::lock_guard lock(mProgressLock);
  mProgress.setDisplayName(name);
  reportProgressLocked(false);
}

void AbstractDeviceOperation::setOperationInfo(const ProgressInfo& info) {
  std::lock_guard lock(mProgressLock);
  mProgress.setInfo(info);
  reportProgressLocked(false);
}

void AbstractDeviceOperation::changeOperationInfo(const std::function<void(ProgressInfo&)>& change) {
  std::lock_guard lock(mProgressLock);
  if (mProgress.isComplete()) return;
  ProgressInfo info = mProgress.info();
  change(info);
  mProgress.setInfo(info);
  reportProgressLocked(false);
}

void AbstractDeviceOperation::setProgressPercent(double fraction) {
  std::lock_guard lock(mProgressLock);
  if (mProgress.isComplete()) return;
  mProgress.setPercentComplete(fraction);
  reportProgressLocked(true);
}

void AbstractDeviceOperation::setProgressSpeed(double rateKBPerSecond, double timeRemaining) {
  std::lock_guard lock(mProgressLock);
  if (mProgress.isComplete()) return;
  mProgress.setCurrentTransferRate(rateKBPerSecond);
  mProgress.setTimeRemaining(timeRemaining);
  reportProgressLocked(true);
}

void AbstractDeviceOperation::setProgress(const DeviceOpProgress& progress) {
  std::lock_guard lock(mProgressLock);
  if (mProgress.isComplete()) return;
  mProgress.setPercentComplete(progress.percentComplete());
  mProgress.setTimeRemaining(progress.timeRemaining());
  mProgress.setCurrentTransferRate(progress.currentTransferRate());
  reportProgressLocked(true);
}

void AbstractDeviceOperation::updateProgress(ProcessorProgressCalculator& calculator) {
  // Read the calculator before taking the lock: it has a lock of its own.
  const double percent = calculator.percentComplete();
  const double remaining = calculator.timeRemaining();
  const double downloadSpeed = calculator.downloadSpeed();
  const double installSpeed = calculator.installSpeed();
  std::lock_guard lock(mProgressLock);
  if (mProgress.isComplete()) return;
  mProgress.setPercentComplete(percent);
  mProgress.setTimeRemaining(remaining);
  if (mProgress.hasBarrier(kBarrierDownloadPending)) {
    mProgress.setCurrentTransferRate(downloadSpeed);
  } else if (mProgress.phase() == kPhaseCopying) {
    mProgress.setCurrentTransferRate(installSpeed);
  } else {
    mProgress.setCurrentTransferRate(0);
  }
  reportProgressLocked(true);
}

// ---- Barriers ----

void AbstractDeviceOperation::addBarrier(quint64 bits, bool notifyChange) {
  std::lock_guard lock(mProgressLock);
  if (mProgress.isComplete()) {
    DLOG_INFO("[{}] attempted to add {} barrier when it is already finished.", mLogPrefix, bits);
    return;
  }
  mProgress.setBarriers(mProgress.barriers() | bits);
  if (notifyChange) reportStatusLocked();
}

void AbstractDeviceOperation::removeBarrier(quint64 bits) {
  {
    std::lock_guard lock(mProgressLock);
    if (mProgress.isComplete()) {
      DLOG_INFO("[{}] attempted to remove {} barrier when it is already finished.", mLogPrefix, bits);
      return;
    }
    mProgress.setBarriers(mProgress.barriers() & ~bits);
    reportStatusLocked();
  }
  wakeWaiters();
}

bool AbstractDeviceOperation::hasBarrier(quint64 mask) const {
  std::lock_guard lock(mProgressLock);
  return mProgress.hasBarrier(mask);
}

void AbstractDeviceOperation::wakeWaiters() {
  std::lock_guard lock(mBarrierMutex);
  mBarrierCondition.notify_all();
}

void AbstractDeviceOperation::waitForBarriers(quint64 mask, bool* isCompleteOut) {
  if (platform::isMainThread()) DLOG_ERROR("[{}] waits for barriers {} on the main thread", mLogPrefix, mask);
  // What lifts the barriers may be work of the shared pool queued behind this one.
  const platform::PoolWait poolWait;
  std::unique_lock lock(mBarrierMutex);
  // A mask of no bits is never "set", so there is nothing to wait for.
  while (mask != 0 && hasBarrier(mask) && !isComplete()) mBarrierCondition.wait(lock);
  lock.unlock();
  if (isCompleteOut) *isCompleteOut = isComplete();
}

std::shared_ptr<DeviceRecord> AbstractDeviceOperation::waitForDevice(bool* isCompleteOut) {
  bool complete = false;
  waitForBarriers(kBarrierDeviceNotMounted, &complete);
  if (isCompleteOut) *isCompleteOut = complete;
  return complete ? nullptr : device();
}

std::shared_ptr<DeviceRecord> AbstractDeviceOperation::waitForDeviceBack(quint64 since, bool* isCompleteOut) {
  if (platform::isMainThread()) DLOG_ERROR("[{}] waits for its device on the main thread", mLogPrefix);
  // The device's news may come after the step saw it go (the mount table is read a little later),
  // or never (a volume that changed under a mount point that stays): the kind's limit runs from now.
  if (mDeviceEvents.load() == since) {
    OperationEnvironment::runAfter(deviceLeaveLimit(), [weak = weak_from_this(), since] {
      if (const auto op = weak.lock()) op->unheardLeaveLimitPassed(since);
    });
  }
  {
    const platform::PoolWait poolWait;
    std::unique_lock lock(mBarrierMutex);
    mBarrierCondition.wait(lock, [&] { return isComplete() || (mDeviceEvents.load() > since && !mDeviceAway.load()); });
  }
  const bool complete = isComplete();
  if (isCompleteOut) *isCompleteOut = complete;
  if (complete) return nullptr;
  DLOG_INFO("[{}] The device is back; the operation goes on", mLogPrefix);
  return device();
}

void AbstractDeviceOperation::unheardLeaveLimitPassed(quint64 since) {
  if (mDeviceEvents.load() != since || isComplete()) return;
  DLOG_WARN("[{}] The device could not be reached and was not seen again within {} seconds", mLogPrefix,
            deviceLeaveLimit());
  onDeviceLeft();
  wakeWaiters();
}

std::shared_ptr<SdCardRecord> AbstractDeviceOperation::waitForUpdatableSdCard(bool* isCompleteOut) {
  bool complete = false;
  waitForBarriers(kBarrierDeviceNotMounted, &complete);
  if (isCompleteOut) *isCompleteOut = complete;
  return complete ? nullptr : mUpdatableSdCard;
}

void AbstractDeviceOperation::requestAndWaitForInstallOptions(const ProgressInfo& info, bool* isCompleteOut) {
  DLOG_INFO("{} - Waiting for install options", mLogPrefix);
  {
    std::lock_guard lock(mProgressLock);
    mProgress.setInfo(info);
  }
  addBarrier(kBarrierInstallOptionsRequested);
  waitForBarriers(kBarrierInstallOptionsRequested, isCompleteOut);
}

void AbstractDeviceOperation::awaitOtherOperations(const DeviceOperationList& operations, bool* isCompleteOut) {
  {
    std::lock_guard lock(mAwaitedMutex);
    mAwaitedOperations = operations;
  }
  addBarrier(kBarrierWaitingForOperations);
  platform::NotificationObserver observer = platform::NotificationCenter::defaultCenter().addObserver(
      kOperationCompletedNotification, [this](const platform::Notification& n) { otherOperationCompleted(n); });
  bool anyRunning = false;
  for (const auto& op : operations) anyRunning = anyRunning || (op && !op->progress().isComplete());
  if (anyRunning) {
    waitForBarriers(kBarrierWaitingForOperations, isCompleteOut);
  } else {
    removeBarrier(kBarrierWaitingForOperations);
    if (isCompleteOut) *isCompleteOut = isComplete();
  }
  observer.remove();
  std::lock_guard lock(mAwaitedMutex);
  mAwaitedOperations.clear();
}

void AbstractDeviceOperation::otherOperationCompleted(const platform::Notification& notification) {
  const auto token = notification.userInfo.value(kCompletedOperationTokenKey).value<OperationToken>();
  {
    std::lock_guard lock(mAwaitedMutex);
    if (mAwaitedOperations.isEmpty()) return;
    mAwaitedOperations.removeIf([&token](const std::shared_ptr<DeviceOperation>& op) {
      return !op || op->token() == token || op->progress().isComplete();
    });
    if (!mAwaitedOperations.isEmpty()) return;
  }
  if (!isComplete()) removeBarrier(kBarrierWaitingForOperations);
}

// ---- Device events ----

void AbstractDeviceOperation::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool) {
  if (!device || mUpdatableSdCard || device->unitID() != mUnitID) return;
  const VolumeIdentity volume = device->volumeIdentity();
  {
    std::lock_guard lock(mProgressLock);
    // Another volume whose description names the unit (a copy of the device's files) is not the
    // device the operation started on: the operation goes on waiting for its own.
    if (mVolume.valid() && volume.valid() && !mVolume.sameDeviceAs(volume)) {
      DLOG_WARN(
          "[{}] The device's unit is on another volume now ({}), not on the one the operation started on ({}); "
          "it waits for its own",
          mLogPrefix, volume.description(), mVolume.description());
      return;
    }
    if (!mVolume.valid()) mVolume = volume;
    mDevice = device;
  }
  ownDeviceReturned();
  removeBarrier(kBarrierDeviceNotMounted);
  removeBarrier(kBarrierWaitingForReconnection);
}

void AbstractDeviceOperation::deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) {
  if (!device || mUpdatableSdCard || device->unitID() != mUnitID) return;
  ownDeviceLeft();
}

void AbstractDeviceOperation::updatableSdCardConnected(const std::shared_ptr<SdCardRecord>& card) {
  if (!card || !mUpdatableSdCard || card->uniqueCardId() != mUniqueCardID) return;
  ownDeviceReturned();
  removeBarrier(kBarrierDeviceNotMounted);
}

void AbstractDeviceOperation::updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) {
  if (!card || !mUpdatableSdCard || card->uniqueCardId() != mUniqueCardID) return;
  ownDeviceLeft();
}

Error AbstractDeviceOperation::deviceDisconnectedError(const QString& message) {
  return Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                message.isEmpty() ? QStringLiteral("The device was disconnected.") : message);
}

bool AbstractDeviceOperation::deviceGone(DeviceAgent* agent) { return agent && !agent->stillConnected(); }

bool AbstractDeviceOperation::expectsDeviceAway() const {
  return hasBarrier(kBarrierDeviceRestart) || hasBarrier(kBarrierWaitingForReconnection);
}

void AbstractDeviceOperation::ownDeviceLeft() {
  if (isComplete()) return;
  onDeviceDisconnected();
  DLOG_INFO("[{}] The device left; the operation waits {} seconds for it", mLogPrefix, deviceLeaveLimit());
  armDeviceLeaveLimit();
}

void AbstractDeviceOperation::armDeviceLeaveLimit() {
  // Both under the waiters' lock: a waiter for the device's return never sees the new event
  // without the leave it is.
  quint64 generation = 0;
  {
    std::lock_guard lock(mBarrierMutex);
    mDeviceAway = true;
    generation = ++mDeviceEvents;
  }
  mBarrierCondition.notify_all();
  OperationEnvironment::runAfter(deviceLeaveLimit(), [weak = weak_from_this(), generation] {
    if (const auto op = weak.lock()) op->deviceLeaveLimitPassed(generation);
  });
}

void AbstractDeviceOperation::ownDeviceReturned() {
  {
    std::lock_guard lock(mBarrierMutex);
    mDeviceAway = false;
    ++mDeviceEvents;
  }
  mBarrierCondition.notify_all();
}

void AbstractDeviceOperation::deviceLeaveLimitPassed(quint64 generation) {
  if (mDeviceEvents.load() != generation || !mDeviceAway.load() || isComplete()) return;
  if (expectsDeviceAway()) {
    DLOG_INFO("[{}] The device is still away, as the operation expects", mLogPrefix);
    return;
  }
  DLOG_WARN("[{}] The device left and did not come back within {} seconds", mLogPrefix, deviceLeaveLimit());
  onDeviceLeft();
}

// ---- Keep-awake and registrations ----

void AbstractDeviceOperation::disableSleep() {
  const std::shared_ptr<SleepInhibitor> inhibitor = OperationEnvironment::sleepInhibitor();
  std::unique_ptr<SleepLock> sleepLock =
      inhibitor ? inhibitor->acquire(kClientApplicationName, QLatin1String(kKeepAwakeReason)) : nullptr;
  if (!sleepLock) {
    DLOG_INFO("[{}] Failed to get sleep lock. Computer may go to sleep during this update.", mLogPrefix);
    return;
  }
  bool kept = false;
  {
    std::lock_guard lock(mSleepMutex);
    // An operation that ended meanwhile has already let go; this lock goes again at once.
    if (!isComplete()) {
      mSleepLock = std::move(sleepLock);
      kept = true;
    }
  }
  if (kept) DLOG_INFO("[{}] Preventing computer from sleeping", mLogPrefix);
}

void AbstractDeviceOperation::releaseSleepLockLocked() {
  if (!mSleepLock) return;
  mSleepLock.reset();
  DLOG_INFO("[{}] Released sleep lock", mLogPrefix);
}

void AbstractDeviceOperation::unregisterFromManagers() {
  std::shared_ptr<DeviceManagerInterface> deviceManager;
  std::shared_ptr<SdCardManagerInterface> sdCardManager;
  {
    std::lock_guard lock(mRegistrationMutex);
    deviceManager = std::move(mRegisteredDeviceManager);
    sdCardManager = std::move(mRegisteredSdCardManager);
  }
  if (deviceManager) deviceManager->removeDeviceManagerDelegate(this);
  if (sdCardManager) sdCardManager->removeDeviceManagerDelegate(this);
}
