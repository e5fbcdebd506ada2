#include "service/pellamService/operations/DeviceFileOperation.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationEnvironment.h"

#include <cmath>
#include <thread>

DeviceFileOperation::DeviceFileOperation(XMLDevicePtr device, OperationToken token, DeviceFileServices services,
                                         Presence presence, DeviceOperationOptions options)
    : AbstractDeviceOperation(std::move(device), std::move(token), std::move(options)),
      mServices(std::move(services)),
      mPresence(presence) {}

DeviceFileOperation::~DeviceFileOperation() = default;

XMLDevicePtr DeviceFileOperation::xmlDevice() const { return std::dynamic_pointer_cast<XMLDevice>(device()); }

DeviceAgentPtr DeviceFileOperation::agentOf(const XMLDevicePtr& device) const {
  return mServices.agentFor(device ? device->mountPoint() : nullptr);
}

Error DeviceFileOperation::notConnectedError(const QString& className) {
  return vastelError(kVastelDeviceNotConnectedError, QStringLiteral("Device must be connected for %1.").arg(className));
}

// ---- The block ----

bool DeviceFileOperation::mayWait() const {
  return mPresence == Presence::Wait && hasBarrier(kBarrierDeviceNotMounted);
}

void DeviceFileOperation::startWork() {
  runBlock(mayWait(), [](DeviceFileOperation& op) {
    if (op.isComplete()) return;
    if (!op.beforeDevice() || op.isComplete()) return;
    const XMLDevicePtr device = op.presentDevice();
    if (!device) return;
    op.work(device);
  });
}

XMLDevicePtr DeviceFileOperation::presentDevice() {
  if (mPresence == Presence::AsCreated) return xmlDevice();
  if (mPresence == Presence::Require) {
    if (hasBarrier(kBarrierDeviceNotMounted)) {
      DLOG_INFO("{} - Device not connected", logPrefix());
      operationFailed(notConnectedError(operationClassName()));
      return nullptr;
    }
    return xmlDevice();
  }
  bool complete = false;
  const auto record = waitForDevice(&complete);
  if (complete || !record) return nullptr;
  return std::dynamic_pointer_cast<XMLDevice>(record);
}

void DeviceFileOperation::runBlock(bool ownThread, std::function<void(DeviceFileOperation&)> block) {
  auto self = selfAs<DeviceFileOperation>();
  auto run = [self, block = std::move(block)] { block(*self); };
  if (!ownThread) {
    platform::dispatchGlobal(std::move(run));
    return;
  }
  std::thread([run = std::move(run), name = logPrefix().left(15)] {
    platform::setCurrentThreadName(name);
    run();
  }).detach();
}

void DeviceFileOperation::runAfterMinimum(double startedAt, double minimumSeconds,
                                          std::function<void(DeviceFileOperation&)> block) {
  const double remaining = minimumSeconds - (OperationEnvironment::now() - startedAt);
  if (remaining <= 0) {
    runBlock(false, std::move(block));
    return;
  }
  auto self = selfAs<DeviceFileOperation>();
  platform::dispatchMainAfter(int(std::ceil(remaining * 1000.0)),
                              [self, block = std::move(block)]() mutable { self->runBlock(false, std::move(block)); });
}

// ---- Progress ----

std::shared_ptr<ProcessorProgressCalculator> DeviceFileOperation::byteCalculator(quint32 unitID, quint64 downloadBytes,
                                                                                 quint64 transferBytes,
                                                                                 quint64 location,
                                                                                 ProgressCalculatorDelegate* delegate) {
  const auto kilobytes = [](quint64 bytes) { return (bytes + 1023) / 1024; };
  if (downloadBytes == 0 && transferBytes == 0)
    return ProcessorProgressCalculator::createWithStages(unitID, false, false, true, delegate);
  return ProcessorProgressCalculator::createWithUnitID(unitID, kilobytes(downloadBytes), 0, kilobytes(transferBytes),
                                                       delegate, qint32(location));
}

void DeviceFileOperation::beginByteProgress(quint64 transferBytes, quint64 location, quint64 downloadBytes) {
  setProgressCalculator(byteCalculator(unitID(), downloadBytes, transferBytes, location, this));
}

void DeviceFileOperation::setProgressCalculator(std::shared_ptr<ProcessorProgressCalculator> calculator) {
  {
    std::lock_guard lock(mCalculatorMutex);
    mCalculator = calculator;
  }
  if (calculator) updateProgress(*calculator);
}

std::shared_ptr<ProcessorProgressCalculator> DeviceFileOperation::progressCalculator() const {
  std::lock_guard lock(mCalculatorMutex);
  return mCalculator;
}

void DeviceFileOperation::endByteProgress() {
  if (const auto calculator = progressCalculator()) calculator->onTransferEnded();
}

void DeviceFileOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  if (const auto calculator = progressCalculator()) calculator->onTransferProgress(sent, total, speedKB);
}

ProgressPtr DeviceFileOperation::progressReceiver() {
  return ProgressPtr(shared_from_this(), static_cast<ProgressDelegate*>(this));
}

// ---- Results ----

void DeviceFileOperation::succeed(const QVariant& response) {
  if (!response.isValid()) {
    changePhase(kPhaseSucceeded);
    return;
  }
  // The result and the phase change together: a canceled operation shows neither.
  QVariantMap userInfo = progress().userInfo();
  userInfo.insert(QLatin1String(kProgressResponseKey), response);
  changePhase(kPhaseSucceeded, userInfo);
}
