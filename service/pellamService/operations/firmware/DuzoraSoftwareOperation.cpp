#include "service/pellamService/operations/firmware/DuzoraSoftwareOperation.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/FirmwareTokens.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"

OperationToken DuzoraSoftwareOperation::tokenFor(const FirmwareUpdate& update, quint32 unitID) {
  return operation_tokens::duzoraSoftware(
      unitID, update.requiresRestart() ? kOperationTypeRequiredSoftwareUpdate : kOperationTypeSoftwareUpdate);
}

DuzoraSoftwareOperation::DuzoraSoftwareOperation(FirmwareUpdate update, XMLDevicePtr device, FirmwareServices services)
    : AbstractDeviceOperation(device, tokenFor(update, device ? device->unitID() : 0)),
      mUpdate(std::move(update)),
      mServices(std::move(services)) {
  if (mUpdate.requiresRestart()) {
    mChild = std::make_shared<RequiredSoftwareOperation>(QList<FirmwareUpdate>{mUpdate}, device, DeviceOperationList{},
                                                         mServices);
  } else {
    mChild = std::make_shared<SoftwareOperation>(mUpdate, device, SoftwareOperation::Options{}, mServices);
  }
  const quint64 sizeKB = mUpdate.size() / 1024;
  mCalculator = ProcessorProgressCalculator::createWithUnitID(unitID(), sizeKB, 0, sizeKB, this);
}

DuzoraSoftwareOperation::~DuzoraSoftwareOperation() = default;

std::shared_ptr<DuzoraSoftwareOperation> DuzoraSoftwareOperation::self() {
  return std::static_pointer_cast<DuzoraSoftwareOperation>(shared_from_this());
}

void DuzoraSoftwareOperation::onStart() {
  mChild->setDelegate(std::shared_ptr<DeviceOpDelegate>(self(), static_cast<DeviceOpDelegate*>(this)));
  platform::dispatchGlobal([op = self()] { op->run(); });
}

void DuzoraSoftwareOperation::run() {
  addBarrier(kBarrierChildRunning);
  const std::weak_ptr<DuzoraSoftwareOperation> weak = self();
  mChild->startWithCompletionHandler([weak](qint32 phase, const std::optional<Error>& error) {
    const auto op = weak.lock();
    if (!op) return;
    if (phase == kPhaseCanceled) {
      op->cancel();
    } else if (phase == kPhaseFailed) {
      op->operationFailed(error ? error
                                : std::optional(vastelError(kVastelUnknownOperationFailureError,
                                                            QStringLiteral("Unknown operation failure."))));
    } else {
      op->removeBarrier(kBarrierChildRunning);
    }
  });
  bool complete = false;
  waitForBarriers(kBarrierNoDeviceAccess, &complete);
  if (complete) return;
  mChild->allowDeviceAccess();
  waitForBarriers(kBarrierChildRunning, &complete);
  if (complete) return;
  waitForBarriers(kBarrierDeviceRestart, &complete);
  if (complete) return;
  mCalculator->onTransferEnded();
  changePhase(kPhaseSucceeded);
}

void DuzoraSoftwareOperation::operationStatusChanged(const DeviceOpProgress& progress) {
  if (isComplete()) return;
  for (const quint64 barrier : {kBarrierDownloadPending, kBarrierDeviceRestart}) {
    if (progress.hasBarrier(barrier)) continue;
    const bool childHas = mChild->progress().hasBarrier(barrier);
    if (childHas && !hasBarrier(barrier)) addBarrier(barrier);
    if (!childHas && hasBarrier(barrier)) removeBarrier(barrier);
  }
}

void DuzoraSoftwareOperation::operationProgressChanged(const DeviceOpProgress&) { publishCombinedProgress(); }

void DuzoraSoftwareOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  mCalculator->onTransferProgress(sent, total, speedKB);
  publishCombinedProgress();
}

void DuzoraSoftwareOperation::progressChanged(ProcessorProgressCalculator&) {
  // The calculator reports once while it is made, before it is kept.
  if (mChild && mCalculator) publishCombinedProgress();
}

DeviceOpProgress DuzoraSoftwareOperation::combinedProgress(const OperationToken& token, const DeviceOpProgress& child,
                                                           double ownPercent, double ownInstallSpeed,
                                                           double ownTimeRemaining) {
  MutableDeviceOpProgress combined(token);
  combined.setPercentComplete((child.percentComplete() + ownPercent) * 0.5);
  if (!child.isComplete()) {
    combined.setCurrentTransferRate(
        child.currentTransferRate() > 0 ? (child.currentTransferRate() + ownInstallSpeed) * 0.5 : 0);
    combined.setTimeRemaining(child.timeRemaining() + ownTimeRemaining);
  }
  return combined;
}

void DuzoraSoftwareOperation::publishCombinedProgress() {
  setProgress(combinedProgress(token(), mChild->progress(), mCalculator->percentComplete(), mCalculator->installSpeed(),
                               mCalculator->timeRemaining()));
}

void DuzoraSoftwareOperation::onCancel() { mChild->cancel(); }

void DuzoraSoftwareOperation::onUpdateEnded() {
  if (progress().phase() != kPhaseSucceeded) {
    mChild->cancel();  // nothing further once this one has ended
    return;
  }
  if (!mServices.recorder) {
    DLOG_WARN("{} - No update store to record {}", logPrefix(), mUpdate.updateKey().identifier());
    return;
  }
  mServices.recorder->recordInstalledFirmware(unitID(), mUpdate);
}
