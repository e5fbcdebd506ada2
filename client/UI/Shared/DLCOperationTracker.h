#pragma once
// Downloadable-content installs run in the background while the user moves between pages. The
// tracker remembers, per device, the queue of the latest such run and the web-install manifest
// it came from, so the device hub can show the device's install state and the queue pod can
// pick the run up again, show its progress and report its outcome once. Main thread only.

#include "core/operation/DeviceOpProgress.h"
#include "core/updates/InstallRecords.h"

#include <QHash>
#include <memory>
#include <optional>

class OperationQueueProxy;

class DLCOperationInfo {
 public:
  const std::shared_ptr<OperationQueueProxy>& queueProxy() const { return mQueueProxy; }
  const std::optional<WebInstallManifestDetails>& manifest() const { return mManifest; }
  void updateWithQueueProxy(std::shared_ptr<OperationQueueProxy> queueProxy,
                            std::optional<WebInstallManifestDetails> manifest);
  void acknowledge();

  // Those of the queue; NO, NO and none without one.
  bool isComplete() const;
  bool hasFailures() const;
  std::optional<DeviceOpProgress> firstFailure() const;

 private:
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  std::optional<WebInstallManifestDetails> mManifest;
};
using DLCOperationInfoPtr = std::shared_ptr<DLCOperationInfo>;

class DLCOperationTracker {
 public:
  static DLCOperationTracker& sharedInstance();
  DLCOperationTracker(const DLCOperationTracker&) = delete;
  DLCOperationTracker& operator=(const DLCOperationTracker&) = delete;

  // The device's record; an empty one is made and kept on first use.
  DLCOperationInfoPtr getDLCOperationInfoForDevice(quint32 unitID);
  void updateDLCOperationforDevice(quint32 unitID, std::shared_ptr<OperationQueueProxy> queueProxy,
                                   std::optional<WebInstallManifestDetails> manifest);
  void acknowledgeDLCOperationInfoForDevice(quint32 unitID);

 private:
  DLCOperationTracker() = default;
  QHash<quint32, DLCOperationInfoPtr> mDlcOperations;
};
