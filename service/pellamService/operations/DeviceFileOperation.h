#pragma once
// The common shape of the device file, settings, media and app operations: a queue method
// makes the operation with the device record, the services (DeviceFileServices) and its payload
// and queues it; the operation names itself with its token (its family's <Family>Tokens.h); the queue
// starts it (phase 1) and later gives it the device, and then one block does the work away from
// the main thread:
//
//   1. the block returns at once when the operation completed (was canceled) before it ran;
//   2. `beforeDevice` runs (an operation that downloads waits for its downloads there);
//   3. the device's presence: Wait blocks until the device is mounted (barrier 4 clear) and
//      goes on with the current device record, or stops when the operation completed meanwhile;
//      Require fails at once with "VastelErrorDomain" 206 "Device must be connected for <class>."
//      when barrier 4 is set;
//   4. `work` runs with that device record and ends the operation: `succeed` (phase 8, with the
//      result under "progress_response" when there is one) or `operationFailed` (phase 9, the
//      error under "progress_error").
//
// Copies report byte progress through the operation as the transfer's progress receiver
// (`progressReceiver`) to one progress calculator over the bytes of the copy. A copy of under
// 1 KiB still counts as one KB of transfer, and one of no bytes as the whole job, so every
// finished copy ends at 100 %.
//
// A device that leaves while `work` runs: every file is reached from the device's volume as it was
// detected (DeviceLib/DeviceIO/VolumeFiles.h), so once the volume has left nothing reaches the
// folder left at its path, and the step fails. A failure while the work's agent no longer reaches
// its device (DeviceAgent::stillConnected) is not the operation's end: the work stops there, the operation waits for
// the device as its kind's leave rule says (waitForDeviceBack) and, once the same device is back, runs `work` again
// with its new record; a device that stays away ends the operation with its kind's reason ("The device was
// disconnected."). So files that were not copied because the device left are never counted as
// files that could not be read, and a success is never reported for work that lost its device.
//
// A cancel ends the operation at once (phase 10); a block already doing I/O runs to its end and
// its last phase change is ignored.
//
// Threads: the block runs on the shared thread pool; when it may wait without bound (for the
// device to come back, for downloads, for a remounted device to return) it gets a thread of its
// own instead, so waiting operations never hold the pool's threads.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/DeviceFileServices.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class DeviceFileOperation : public AbstractDeviceOperation, public ProgressDelegate {
 public:
  // How the work finds the device (step 3 above); AsCreated works with the record the operation
  // was made with and looks at no barrier (a child given the device by its parent).
  enum class Presence { Wait, Require, AsCreated };

  DeviceFileOperation(XMLDevicePtr device, OperationToken token, DeviceFileServices services, Presence presence,
                      DeviceOperationOptions options = {});
  ~DeviceFileOperation() override;

  const DeviceFileServices& services() const { return mServices; }
  Presence presence() const { return mPresence; }
  // The current device record (replaced when the device connects again).
  XMLDevicePtr xmlDevice() const;
  // The agent of the record's mount point (never null).
  DeviceAgentPtr agentOf(const XMLDevicePtr& device) const;
  std::shared_ptr<ProcessorProgressCalculator> progressCalculator() const;

  // ProgressDelegate: the transfer's bytes go to the progress calculator.
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;

  // "VastelErrorDomain" 206, "Device must be connected for <class>.".
  static Error notConnectedError(const QString& className);
  // The calculator over these byte counts with the unit's measured rate for the location; a copy
  // under 1 KiB counts 1 KB, and a job of no bytes is all transfer.
  static std::shared_ptr<ProcessorProgressCalculator> byteCalculator(quint32 unitID, quint64 downloadBytes,
                                                                     quint64 transferBytes, quint64 location,
                                                                     ProgressCalculatorDelegate* delegate);

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override { startWork(); }
  void onCancel() override {}
  void onUpdateEnded() override {}

  // The operation's work with the device record of step 3, on the block's thread.
  virtual void work(const XMLDevicePtr& device) = 0;
  // Step 2; false stops the block (the operation completed or failed there).
  virtual bool beforeDevice() { return true; }
  // True when the block may wait without bound; by default when it must wait for the device.
  virtual bool mayWait() const;
  // The class name that the 206 message names.
  virtual QString operationClassName() const = 0;

  // Puts the block of steps 1 to 4 on its thread.
  void startWork();
  // Runs `block` on the shared pool, or on a thread of its own when `ownThread`; the operation
  // lives at least until the block has run.
  void runBlock(bool ownThread, std::function<void(DeviceFileOperation&)> block);
  // Now on the engine's clock, in seconds, for runAfterMinimum.
  using TimePoint = double;
  static TimePoint startTime();
  // Runs `block` on the pool once `minimumSeconds` have passed on the engine's clock since
  // `startedAt` (timers may fire a little early, and a clock of its own may move otherwise than
  // the timers: the clock is read again at each, and the rest waited for again).
  void runAfterMinimum(TimePoint startedAt, double minimumSeconds, std::function<void(DeviceFileOperation&)> block);

  // Byte progress over a copy of `transferBytes` (and a download of `downloadBytes` before it).
  void beginByteProgress(quint64 transferBytes, quint64 location = kStorageLocationInternal, quint64 downloadBytes = 0);
  void setProgressCalculator(std::shared_ptr<ProcessorProgressCalculator> calculator);
  // The calculator's transfer is done (fraction 1, nothing left); the progress shows it.
  void endByteProgress();
  // The operation as the transfer's progress receiver.
  ProgressPtr progressReceiver();
  // Whether a failed copy failed on the file itself (the copy goes on without it) rather than on
  // the device or the computer (the copy ends).
  using OwnFault = std::function<bool(const TransferObject& object, const Error& error)>;
  // Copies the objects (`sizes`: their bytes, in the same order) through the agent on as many
  // lanes as it takes transfers at once, at most `maxLanes`, the largest first onto the lane with
  // the fewest bytes, each lane on a thread of its own (the calling one among them) and each object
  // in a transfer call of its own; the lanes' bytes reach the progress receiver summed. An object
  // whose copy fails on its own (`ownFault`) is left out, its index added to `leftOut` (logged),
  // and its lane goes on; any other failure ends the copy, false with that lane's error, the other
  // lanes stopping after the file they copy.
  bool transferEachInLanes(DeviceAgent& agent, const QList<TransferObject>& objects, const QList<quint64>& sizes,
                           const OwnFault& ownFault, QList<qsizetype>* leftOut, Error* error,
                           int maxLanes = std::numeric_limits<int>::max());

  // Phase 8, with `response` as the info's response when there is one; while the work is not
  // settled, only when its agent still reaches the device (else the work runs again once the
  // device is back).
  void succeed(const std::optional<ProgressResponse>& response = std::nullopt);
  // Whether the work's device is still there; when it is not, the work must stop there: the
  // operation waits for the device and runs `work` again. True once the work is settled.
  bool stillOnDevice();
  // The work's result stands from now on (a leave of the device afterwards changes nothing): for
  // work that reports its end later (runAfterMinimum).
  void settleWork();
  bool deferFailure(const std::optional<Error>& error) override;
  void onDeviceLeft() override;
  // The operation as its own class.
  template <typename T>
  std::shared_ptr<T> selfAs() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

 private:
  // Runs `work` with the record, as a new try of the work.
  void runWork(const XMLDevicePtr& device);
  // True when the work lost its device (the failure given, or none: the agent no longer reaches
  // it, or the device left and came back while this try ran): the operation then waits for the
  // device and runs the work again. False for a failure that is not the device's leave, and once
  // the work is settled.
  bool deviceGoneDuringWork(const std::optional<Error>& error);
  // Step 3: the device record to work with, or null when the block stops.
  XMLDevicePtr presentDevice();

  const DeviceFileServices mServices;
  const Presence mPresence;
  // The current try of the work: the agent it was given, the device's events before it, whether
  // its result is still open, and whether the operation waits for a device the work lost.
  std::mutex mAttemptMutex;
  DeviceAgentPtr mAttemptAgent;
  quint64 mAttemptSince = 0;
  bool mAttemptOpen = false;
  bool mWaitingForDevice = false;
  mutable std::mutex mCalculatorMutex;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;
};
