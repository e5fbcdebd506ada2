#include "client/UI/Shared/DLCOperationTracker.h"

#include "client/Operations/OperationQueueProxy.h"

void DLCOperationInfo::updateWithQueueProxy(std::shared_ptr<OperationQueueProxy> queueProxy,
                                            std::optional<WebInstallManifestDetails> manifest) {
  mQueueProxy = std::move(queueProxy);
  mManifest = std::move(manifest);
}

void DLCOperationInfo::acknowledge() {
  mQueueProxy.reset();
  mManifest.reset();
}

bool DLCOperationInfo::isComplete() const { return mQueueProxy && mQueueProxy->isComplete(); }

bool DLCOperationInfo::hasFailures() const { return mQueueProxy && mQueueProxy->hasFailures(); }

std::optional<DeviceOpProgress> DLCOperationInfo::firstFailure() const {
  return mQueueProxy ? mQueueProxy->firstFailure() : std::nullopt;
}

DLCOperationTracker& DLCOperationTracker::sharedInstance() {
  static DLCOperationTracker tracker;
  return tracker;
}

DLCOperationInfoPtr DLCOperationTracker::getDLCOperationInfoForDevice(quint32 unitID) {
  auto& info = mDlcOperations[unitID];
  if (!info) info = std::make_shared<DLCOperationInfo>();
  return info;
}

void DLCOperationTracker::updateDLCOperationforDevice(quint32 unitID, std::shared_ptr<OperationQueueProxy> queueProxy,
                                                      std::optional<WebInstallManifestDetails> manifest) {
  getDLCOperationInfoForDevice(unitID)->updateWithQueueProxy(std::move(queueProxy), std::move(manifest));
}

void DLCOperationTracker::acknowledgeDLCOperationInfoForDevice(quint32 unitID) {
  getDLCOperationInfoForDevice(unitID)->acknowledge();
}
