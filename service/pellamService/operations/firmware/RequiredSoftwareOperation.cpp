#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/FirmwareTokens.h"

#include <algorithm>
#include <cmath>

namespace {

bool isPacketOrAnt(qint32 mountType) {
  return mountType == kMountTypeDodozeModeUSB || mountType == kMountTypeDodozeModeANT || mountType == kMountTypeAntFS;
}

}  // namespace

OperationToken RequiredSoftwareOperation::tokenFor(quint32 unitID) {
  return operation_tokens::requiredSoftware(unitID);
}

bool RequiredSoftwareOperation::installsBefore(const FirmwareUpdate& a, const FirmwareUpdate& b) {
  return firmwareUpdateInstallsBefore(a, b);
}

bool RequiredSoftwareOperation::installsBeforeBySize(const FirmwareUpdate& a, const FirmwareUpdate& b) {
  if (installsBefore(a, b)) return true;
  if (installsBefore(b, a)) return false;
  return a.size() < b.size();
}

RequiredSoftwareOperation::RequiredSoftwareOperation(QList<FirmwareUpdate> updates, XMLDevicePtr device,
                                                     DeviceOperationList requiredOperations, FirmwareServices services)
    : AbstractDeviceOperation(device, tokenFor(device ? device->unitID() : 0)),
      mServices(std::move(services)),
      mOriginalSoftwareVersion(device ? device->softwareVersion() : QString()) {
  std::stable_sort(updates.begin(), updates.end(), installsBefore);
  mPendingUpdates = updates;
  DeviceOperationList dependencies = requiredOperations;
  for (const FirmwareUpdate& update : updates) {
    SoftwareOperation::Options options;
    options.requiredOperations = dependencies;
    auto child = std::make_shared<SoftwareOperation>(update, device, options, mServices);
    mChildren.append(child);
    mUpdateKeyToOp.insert(update.updateKey().identifier(), child);
    dependencies.append(child);
  }
  addBarrier(kBarrierDownloadPending, false);
}

RequiredSoftwareOperation::~RequiredSoftwareOperation() = default;

std::shared_ptr<RequiredSoftwareOperation> RequiredSoftwareOperation::self() {
  return std::static_pointer_cast<RequiredSoftwareOperation>(shared_from_this());
}

// ---- Accessors ----

QList<FirmwareUpdateKey> RequiredSoftwareOperation::successfulUpdateKeys() const {
  std::lock_guard lock(mStateMutex);
  return mSuccessfulUpdateKeys;
}

QList<FirmwareUpdate> RequiredSoftwareOperation::pendingUpdates() const {
  std::lock_guard lock(mStateMutex);
  return mPendingUpdates;
}

std::shared_ptr<SoftwareOperation> RequiredSoftwareOperation::childFor(const FirmwareUpdateKey& key) const {
  std::lock_guard lock(mChildrenMutex);
  return mUpdateKeyToOp.value(key.identifier());
}

QList<std::shared_ptr<SoftwareOperation>> RequiredSoftwareOperation::children() const {
  std::lock_guard lock(mChildrenMutex);
  return mChildren;
}

quint64 RequiredSoftwareOperation::previousStatus() const {
  std::lock_guard lock(mStateMutex);
  return mPreviousStatus;
}

bool RequiredSoftwareOperation::permissionToDeleteActivities() const {
  std::lock_guard lock(mStateMutex);
  return mPermissionToDeleteActivities;
}

void RequiredSoftwareOperation::removePending(const FirmwareUpdate& update) {
  std::lock_guard lock(mStateMutex);
  mPendingUpdates.removeIf([&](const FirmwareUpdate& u) { return u.updateKey() == update.updateKey(); });
}

// ---- Start ----

void RequiredSoftwareOperation::onStart() {
  const std::weak_ptr<RequiredSoftwareOperation> weak = self();
  const std::shared_ptr<DeviceOpDelegate> asDelegate(self(), static_cast<DeviceOpDelegate*>(this));
  for (const auto& child : children()) {
    child->setDelegate(asDelegate);
    const FirmwareUpdateKey key = child->update().updateKey();
    child->startWithCompletionHandler([weak, key](qint32 phase, const std::optional<Error>& error) {
      const auto op = weak.lock();
      if (!op) return;
      if (phase == kPhaseFailed) {
        op->operationFailed(error);
      } else if (phase == kPhaseCanceled) {
        op->cancel();
      } else {
        std::lock_guard lock(op->mStateMutex);
        op->mSuccessfulUpdateKeys.append(key);
      }
      op->wakeCompletionWaiters();
    });
  }
}

void RequiredSoftwareOperation::operationStatusChanged(const DeviceOpProgress& progress) {
  if (progress.hasBarrier(kBarrierDownloadPending) || isComplete()) return;
  for (const auto& child : children()) {
    if (child->hasBarrier(kBarrierDownloadPending)) return;
  }
  if (hasBarrier(kBarrierDownloadPending)) removeBarrier(kBarrierDownloadPending);
}

void RequiredSoftwareOperation::operationProgressChanged(const DeviceOpProgress&) { buildProgress(); }

void RequiredSoftwareOperation::buildProgress() {
  double fractions = 0;
  int parts = 0;
  double remaining = 0;
  double rateSum = 0;
  int rates = 0;
  {
    std::lock_guard lock(mStateMutex);
    for (const auto* phase : {&mBackupProgress, &mRestoreProgress}) {
      if (!*phase) continue;
      fractions += (*phase)->percentComplete();
      ++parts;
    }
  }
  for (const auto& child : children()) {
    const DeviceOpProgress p = child->progress();
    fractions += p.percentComplete();
    ++parts;
    if (p.isComplete()) continue;
    remaining += p.timeRemaining();
    if (p.currentTransferRate() > 0) {
      rateSum += p.currentTransferRate();
      ++rates;
    }
  }
  MutableDeviceOpProgress combined(token());
  combined.setPercentComplete(parts > 0 ? fractions / parts : 0);
  combined.setCurrentTransferRate(rates > 0 ? rateSum / rates : 0);
  combined.setTimeRemaining(remaining);
  setProgress(combined);
}

// ---- Body ----

void RequiredSoftwareOperation::onAllowDeviceAccess() {
  platform::dispatchGlobal([op = self()] { op->runBody(); });
}

void RequiredSoftwareOperation::runBody() {
  bool complete = false;
  const std::shared_ptr<DeviceRecord> record = waitForDevice(&complete);
  if (complete || !record) return;
  const XMLDevicePtr device = std::dynamic_pointer_cast<XMLDevice>(record);
  Error error;
  bool done = false;
  if (!device) {
    error =
        vastelError(kVastelUnknownOperationFailureError, QStringLiteral("%1 has no device record").arg(logPrefix()));
  } else if (isPacketOrAnt(device->mountType())) {
    // No storage planning for these devices.
    QList<FirmwareUpdate> updates = pendingUpdates();
    std::stable_sort(updates.begin(), updates.end(), installsBeforeBySize);
    done = installUpdates(updates, device, false, &error);
  } else {
    done = preparePendingUpdates(device, &error);
  }
  if (done) return;
  if (error.domain().isEmpty())
    error = vastelError(kVastelUnknownOperationFailureError, QStringLiteral("Unknown operation failure."));
  // Files moved off the device go back before the operation reports its end.
  const XMLDevicePtr current = std::dynamic_pointer_cast<XMLDevice>(this->device());
  restoreAfterEnding(current ? current : device);
  operationFailed(error);
  cancelChildren();
}

bool RequiredSoftwareOperation::waitForDownloads() {
  if (!hasBarrier(kBarrierDownloadPending)) return isComplete();
  changePhase(kPhaseDownloading);
  bool complete = false;
  waitForBarriers(kBarrierDownloadPending, &complete);
  return complete;
}

bool RequiredSoftwareOperation::waitForOp(const std::shared_ptr<SoftwareOperation>& child) {
  // The child's steps may be queued on the shared pool behind this block.
  const platform::PoolWait poolWait;
  std::unique_lock lock(mCompletionMutex);
  while (!child->isComplete() && !isComplete()) mCompletionCondition.wait(lock);
  return isComplete();
}

void RequiredSoftwareOperation::wakeCompletionWaiters() {
  std::lock_guard lock(mCompletionMutex);
  mCompletionCondition.notify_all();
}

bool RequiredSoftwareOperation::installUpdates(const QList<FirmwareUpdate>& updates, const XMLDevicePtr& device,
                                               bool forceRestart, Error* error) {
  const QList<FirmwareUpdate> list = updates;
  if (waitForDownloads()) return true;
  changePhase(kPhaseCopying);
  bool restart = forceRestart;
  const std::optional<Capabilities> capabilities = device->capabilities();
  for (const FirmwareUpdate& update : list) {
    if (update.requiresRestart()) {
      if (capabilities && capabilities->supportsAutoOemUpdates()) {
        restart = mServices.updates && mServices.updates->hasCachedMapUpdates(unitID());
      } else {
        restart = true;
      }
    }
    if (update.isPrimaryFirmware() && device->supportsEjectAfterFirmwareTransfer()) restart = true;
    const auto child = childFor(update.updateKey());
    if (!child) continue;
    DLOG_INFO("{} start SoftwareOperation:{}", logPrefix(), update.updateKey().identifier());
    child->allowDeviceAccess();
    if (waitForOp(child)) return true;
    removePending(update);
  }
  if (isPacketOrAnt(device->mountType())) {
    changePhase(kPhaseSucceeded);
    return true;
  }
  if (!restart && pendingUpdates().isEmpty()) {
    changePhase(kPhaseSucceeded);
    return true;
  }
  if (!waitForRestart(error)) return false;
  if (isComplete()) return true;
  const XMLDevicePtr reconnected = std::dynamic_pointer_cast<XMLDevice>(this->device());
  return completeUpdatesAfterRestart(reconnected ? reconnected : device, error);
}

double RequiredSoftwareOperation::restartTimeout() const {
  if (mServices.restartTimeoutSeconds > 0) return mServices.restartTimeoutSeconds;
  const double configured =
      platform::UserDefaults::standard().doubleForKey(QString::fromLatin1(kRequiredSoftwareRestartTimeoutKey));
  return configured > 0 ? configured : kDefaultRequiredSoftwareRestartTimeout;
}

bool RequiredSoftwareOperation::waitForRestart(Error*) {
  DLOG_INFO("Device restart required to complete software updates.");
  ProgressInfo info;
  info.hasPendingSoftwareUpdates = !pendingUpdates().isEmpty();
  setOperationInfo(info);
  // The limit ends the operation, which ends every wait below.
  const int generation = ++mRestartGeneration;
  const double limit = restartTimeout();
  const std::weak_ptr<RequiredSoftwareOperation> weak = self();
  platform::dispatchMainAfter(int(std::min(limit * 1000.0, 2.0e9)), [weak, generation, limit] {
    const auto op = weak.lock();
    if (!op || op->mRestartGeneration.load() != generation || op->isComplete()) return;
    op->operationFailed(vastelError(kVastelDeviceRestartTimeoutError,
                                    QStringLiteral("The device did not come back with new software within %1 minutes.")
                                        .arg(limit / 60.0, 0, 'f', 1)));
    op->cancelChildren();
  });
  const auto newSoftwareShows = [this] {
    const auto current = std::dynamic_pointer_cast<XMLDevice>(device());
    return current && !hasBarrier(kBarrierDeviceNotMounted) && current->softwareVersion() != mOriginalSoftwareVersion;
  };
  addBarrier(kBarrierWaitingForReconnection | kBarrierDeviceRestart);
  // A device that restarted very quickly may be back before the barriers were set.
  if (newSoftwareShows()) removeBarrier(kBarrierWaitingForReconnection | kBarrierDeviceRestart);
  bool complete = false;
  while (hasBarrier(kBarrierDeviceRestart) && !isComplete()) {
    waitForBarriers(kBarrierWaitingForReconnection, &complete);
    if (complete) break;
    waitForDevice(&complete);
    if (complete) break;
    if (newSoftwareShows()) {
      removeBarrier(kBarrierDeviceRestart);
    } else {
      DLOG_INFO("{} The device came back with its old software {}; waiting for its next return", logPrefix(),
                mOriginalSoftwareVersion);
      addBarrier(kBarrierWaitingForReconnection);
    }
  }
  ++mRestartGeneration;  // disarms the limit
  return true;
}

bool RequiredSoftwareOperation::completeUpdatesAfterRestart(const XMLDevicePtr& device, Error* error) {
  if (!cleanupInstalledUpdates(device, 0, error)) return false;
  const QList<BasicFileInfo> moved = filesToRestore();
  if (!moved.isEmpty() && !restoreBackup(moved, device, error)) return false;
  if (!pendingUpdates().isEmpty()) return preparePendingUpdates(device, error);
  changePhase(kPhaseSucceeded);
  return true;
}

bool RequiredSoftwareOperation::cleanupInstalledUpdates(const XMLDevicePtr&, quint64, Error*) { return true; }

// ---- Answers ----

void RequiredSoftwareOperation::continueWithRequest(const ContinueRequiredSoftwareRequest& request) {
  platform::dispatchGlobal([op = self(), request] {
    bool matches = false;
    bool grantPermission = false;
    {
      std::lock_guard lock(op->mStateMutex);
      op->mContinueRequest = request;
      matches = op->mPreviousStatus == request.originalStatus();
      if (matches) {
        op->mPreviousStatus = 0;
        if (request.originalStatus() == ContinueRequiredSoftwareRequest::kDeleteActivities) {
          op->mPermissionToDeleteActivities = true;
          grantPermission = true;
        }
      }
    }
    if (!matches) {
      DLOG_ERROR("Unexpected continuation requested.");
      op->operationFailed(vastelError(kVastelIncorrectContinueError, QStringLiteral("Incorrect continue called")));
      return;
    }
    switch (request.originalStatus()) {
      case ContinueRequiredSoftwareRequest::kDeleteActivities:
        if (grantPermission) op->removeBarrier(kBarrierInstallOptionsRequested);
        break;
      case ContinueRequiredSoftwareRequest::kDeleteGolfMaps:
        if (request.coursesToRemove().isEmpty()) {
          op->operationFailed(
              vastelError(kVastelIncorrectContinueError, QStringLiteral("Must have golf maps to remove.")));
          break;
        }
        [[fallthrough]];
      case ContinueRequiredSoftwareRequest::kPendingGolfMaps:
        op->setOperationInfo({});
        op->removeBarrier(kBarrierInstallOptionsRequested);
        break;
      default: break;
    }
  });
}

// ---- Ending ----

void RequiredSoftwareOperation::cancelChildren() {
  for (const auto& child : children()) child->cancel();
}

void RequiredSoftwareOperation::onCancel() { cancelChildren(); }

void RequiredSoftwareOperation::onUpdateEnded() {
  ++mRestartGeneration;
  // Children that have not run must not go on downloading or wait for the device for nothing.
  if (progress().phase() != kPhaseSucceeded) cancelChildren();
  wakeCompletionWaiters();
  // Canceled, a child failed or the client went away: moved files go back (the body, should it
  // still run, stops first, since the backup's steps hold the folder's lock).
  if (const auto backup = currentBackup()) {
    platform::dispatchGlobal(
        [op = self()] { op->restoreAfterEnding(std::dynamic_pointer_cast<XMLDevice>(op->device())); });
  }
}
