#include "service/pellamService/operations/RemountToMassStorageOperation.h"

#include "core/device/DeviceRecords.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/operations/DeviceTokens.h"

#include <algorithm>

RemountToMassStorageOperation::RemountToMassStorageOperation(XMLDevicePtr device, DeviceFileServices services)
    : DeviceFileOperation(device, operation_tokens::remountToMassStorage(device ? device->unitID() : 0),
                          std::move(services), Presence::AsCreated) {}

MountPointPtr RemountToMassStorageOperation::dodozeModeDevice() const {
  return services().attachedMountPointOf(unitID());
}

void RemountToMassStorageOperation::onFailed(const RemountDeviceResponse& response) {
  ProgressInfo info = progress().info();
  info.response = response;
  changePhase(kPhaseFailed, info);
}

void RemountToMassStorageOperation::work(const XMLDevicePtr&) {
  DLOG_INFO("Attempting to remount the device {}", unitID());
  const MountPointPtr attached = dodozeModeDevice();
  if (!attached) {
    DLOG_INFO("Device not attached {}", unitID());
    onFailed(RemountDeviceResponse(false, false, false));
    return;
  }
  const DeviceAgentPtr agent = services().agentFor(attached);
  if (!agent->supportsRemountToMassStorage()) {
    DLOG_INFO("Device does not support remount.");
    onFailed(RemountDeviceResponse(false, false, true));
    return;
  }
  if (agent->supportsSetTime()) {
    DLOG_INFO("Setting time on device");
    Error timeError;
    if (!agent->setTime(QDateTime::currentDateTimeUtc(), &timeError))
      DLOG_WARN("Failed to set time on device: {}", timeError.localizedDescription());
  } else {
    DLOG_INFO("Device does not support set time command");
  }
  // Watching starts before the command, so a device that leaves at once is seen to.
  mLeft = false;
  mAwaitingReturn = true;
  addBarrier(kBarrierWaitingForReconnection);
  DLOG_INFO("Sending command to remount device to mass storage");
  Error error;
  if (!agent->remountToMassStorage(&error)) {
    mAwaitingReturn = false;
    DLOG_WARN("Error remounting device to mass storage");
    onFailed(RemountDeviceResponse(false, true, true));
    return;
  }
  const bool back = waitForReturn();
  mAwaitingReturn = false;
  if (!back) return;
  bool complete = false;
  const auto record = waitForDevice(&complete);
  if (complete) return;
  succeed(RemountDeviceResponse(record != nullptr, true, true));
}

bool RemountToMassStorageOperation::waitForReturn() {
  const int generation = ++mGeneration;
  const double limit = services().remountReturnTimeout();
  const std::weak_ptr<RemountToMassStorageOperation> weak = selfAs<RemountToMassStorageOperation>();
  platform::dispatchMainAfter(int(std::min(limit * 1000.0, 2.0e9)), [weak, generation, limit] {
    const auto op = weak.lock();
    if (!op || op->mGeneration.load() != generation || op->isComplete()) return;
    DLOG_WARN("{} - The device did not come back as a volume within {} seconds", op->logPrefix(), limit);
    op->onFailed(RemountDeviceResponse(false, true, true));
  });
  bool complete = false;
  waitForBarriers(kBarrierWaitingForReconnection, &complete);
  ++mGeneration;  // disarms the limit
  return !complete;
}

void RemountToMassStorageOperation::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) {
  // A report of the device before it left (a change of its record) is not its return.
  if (device && device->unitID() == unitID() && mAwaitingReturn && !mLeft) return;
  DeviceFileOperation::deviceConnected(device, changed);
}

void RemountToMassStorageOperation::deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) {
  if (device && device->unitID() == unitID() && mAwaitingReturn) mLeft = true;
  DeviceFileOperation::deviceDisconnected(device);
}
