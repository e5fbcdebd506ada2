#pragma once
// Installs the primary firmware of a head unit built for one car maker (market segment 29). It
// writes nothing itself: it wraps one child that does the work (a required-software operation
// when the update needs a restart, else a software operation), gives the child the device when
// it gets it, mirrors the child's barriers 1 and 32 and its progress, and records the update as
// installed when the child succeeds. The child's failure is this operation's failure; a child
// that ends canceled cancels it.
//
// Threads: the run blocks a thread of the shared pool on the barrier waits; the child's reports
// arrive on the main thread and its completion on the thread that ends it.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

class DuzoraSoftwareOperation : public AbstractDeviceOperation, public DeviceOpDelegate, public ProgressDelegate {
 public:
  // Set while the child runs.
  static constexpr quint64 kBarrierChildRunning = kBarrierFirstCustom;

  DuzoraSoftwareOperation(FirmwareUpdate update, XMLDevicePtr device, FirmwareServices services);
  ~DuzoraSoftwareOperation() override;

  // "DuzoraSoftwareOperation-<unit id>"; type 16384 when the update needs a restart, else 1.
  static OperationToken tokenFor(const FirmwareUpdate& update, quint32 unitID);

  // Half the child's fraction and half the own; while the child runs, the mean of the rates when
  // the child has one (else 0) and the sum of the times left; once it is complete, no rate or time.
  static DeviceOpProgress combinedProgress(const OperationToken& token, const DeviceOpProgress& child,
                                           double ownPercent, double ownInstallSpeed, double ownTimeRemaining);

  const FirmwareUpdate& update() const { return mUpdate; }
  const std::shared_ptr<AbstractDeviceOperation>& softwareOp() const { return mChild; }
  ProcessorProgressCalculator& progressCalculator() { return *mCalculator; }

  // DeviceOpDelegate (the child)
  void operationStatusChanged(const DeviceOpProgress& progress) override;
  void operationProgressChanged(const DeviceOpProgress& progress) override;
  // ProgressDelegate
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;
  // The own calculator's changes fold into the combined progress.
  void progressChanged(ProcessorProgressCalculator& calculator) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override {}
  void onCancel() override;
  void onUpdateEnded() override;

 private:
  void run();
  void publishCombinedProgress();
  std::shared_ptr<DuzoraSoftwareOperation> self();

  const FirmwareUpdate mUpdate;
  const FirmwareServices mServices;
  std::shared_ptr<AbstractDeviceOperation> mChild;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;
};
