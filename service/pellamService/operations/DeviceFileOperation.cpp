#include "service/pellamService/operations/DeviceFileOperation.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationEnvironment.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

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
    op.runWork(device);
  });
}

void DeviceFileOperation::runWork(const XMLDevicePtr& device) {
  {
    std::lock_guard lock(mAttemptMutex);
    mAttemptAgent = agentOf(device);
    mAttemptSince = deviceEvents();
    mAttemptOpen = true;
    mWaitingForDevice = false;
  }
  work(device);
}

bool DeviceFileOperation::deviceGoneDuringWork(const std::optional<Error>& error) {
  quint64 since = 0;
  {
    std::lock_guard lock(mAttemptMutex);
    // What the work that lost its device still reports changes nothing: the operation waits.
    if (mWaitingForDevice) return true;
    if (!mAttemptOpen || isComplete()) return false;
    // A child given its device by its parent ends, and its parent waits for the device.
    if (mPresence == Presence::AsCreated) return false;
    // Gone now, or gone and back already while this try ran (its failure may be the leave's).
    if (!deviceLeftSince(mAttemptAgent.get(), mAttemptSince)) return false;
    mAttemptOpen = false;
    mWaitingForDevice = true;
    since = mAttemptSince;
  }
  DLOG_WARN("{} - The device could not be reached ({}); the work waits for it", logPrefix(),
            error ? error->localizedDescription() : QStringLiteral("its volume left"));
  // On a thread of its own: the wait may last the kind's whole limit.
  runBlock(true, [since](DeviceFileOperation& op) {
    const XMLDevicePtr device = std::dynamic_pointer_cast<XMLDevice>(op.waitForDeviceBack(since));
    if (device && !op.isComplete()) op.runWork(device);
  });
  return true;
}

bool DeviceFileOperation::deferFailure(const std::optional<Error>& error) {
  return deviceGoneDuringWork(error ? error : std::optional<Error>(Error()));
}

void DeviceFileOperation::onDeviceLeft() {
  {
    std::lock_guard lock(mAttemptMutex);
    mWaitingForDevice = false;
    mAttemptOpen = false;
  }
  AbstractDeviceOperation::onDeviceLeft();
}

bool DeviceFileOperation::stillOnDevice() { return !deviceGoneDuringWork(std::nullopt); }

void DeviceFileOperation::settleWork() {
  std::lock_guard lock(mAttemptMutex);
  mAttemptOpen = false;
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

DeviceFileOperation::TimePoint DeviceFileOperation::startTime() { return OperationEnvironment::now(); }

void DeviceFileOperation::runAfterMinimum(TimePoint startedAt, double minimumSeconds,
                                          std::function<void(DeviceFileOperation&)> block) {
  const double elapsed = OperationEnvironment::now() - startedAt;
  const double remaining = minimumSeconds - elapsed;
  if (remaining <= 0) {
    runBlock(false, std::move(block));
    return;
  }
  auto self = selfAs<DeviceFileOperation>();
  platform::dispatchMainAfter(int(std::ceil(remaining * 1000.0)),
                              [self, startedAt, minimumSeconds, block = std::move(block)]() mutable {
                                self->runAfterMinimum(startedAt, minimumSeconds, std::move(block));
                              });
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

namespace {

// The bytes of several transfer calls running at once, summed for one receiver.
class LaneProgress {
 public:
  LaneProgress(ProgressPtr receiver, qsizetype lanes, quint64 total)
      : mReceiver(std::move(receiver)), mSent(size_t(lanes)), mTotal(total) {
    mTimer.start();
  }
  // The receiver of one lane's reports.
  ProgressPtr lane(qsizetype index) {
    class Reporter : public ProgressDelegate {
     public:
      Reporter(LaneProgress& sum, qsizetype index) : mSum(sum), mIndex(index) {}
      void transferProgressSent(quint64 sent, quint64, double) override { mSum.report(mIndex, sent); }

     private:
      LaneProgress& mSum;
      const qsizetype mIndex;
    };
    return std::make_shared<Reporter>(*this, index);
  }

 private:
  void report(qsizetype index, quint64 sent) {
    std::lock_guard lock(mMutex);
    mSent[size_t(index)] = sent;
    const quint64 all = std::accumulate(mSent.begin(), mSent.end(), quint64(0));
    const double seconds = double(mTimer.nsecsElapsed()) / 1e9;
    if (mReceiver) mReceiver->transferProgressSent(all, mTotal, seconds > 0 ? double(all) / 1024.0 / seconds : 0);
  }

  const ProgressPtr mReceiver;
  std::mutex mMutex;
  std::vector<quint64> mSent;
  const quint64 mTotal;
  QElapsedTimer mTimer;
};

}  // namespace

namespace {

// The objects (by index) of each lane: the largest first onto the lane with the fewest bytes
// (one lane takes them in their order).
std::vector<QList<qsizetype>> splitIntoLanes(const QList<quint64>& sizes, qsizetype lanes) {
  QList<qsizetype> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  if (lanes <= 1) return {order};
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return sizes[a] > sizes[b]; });
  std::vector<QList<qsizetype>> groups(static_cast<size_t>(lanes));
  std::vector<quint64> load(static_cast<size_t>(lanes), 0);
  for (const qsizetype at : order) {
    const size_t lane = size_t(std::min_element(load.begin(), load.end()) - load.begin());
    groups[lane].append(at);
    load[lane] += sizes[at];
  }
  return groups;
}

// The reports of one object's copy, moved on by the bytes of the lane's copies before it.
class OffsetProgress : public ProgressDelegate {
 public:
  OffsetProgress(ProgressPtr receiver, quint64 offset, quint64 total)
      : mReceiver(std::move(receiver)), mOffset(offset), mTotal(total) {}
  void transferProgressSent(quint64 sent, quint64, double speedKB) override {
    if (mReceiver) mReceiver->transferProgressSent(mOffset + sent, mTotal, speedKB);
  }

 private:
  const ProgressPtr mReceiver;
  const quint64 mOffset;
  const quint64 mTotal;
};

// Runs `run(lane)` for every lane, the first on the calling thread and each other on a thread of
// its own, and waits for all of them.
void runLanes(size_t lanes, const std::function<void(size_t)>& run) {
  std::vector<std::thread> others;
  for (size_t lane = 1; lane < lanes; ++lane) others.emplace_back(run, lane);
  run(0);
  for (std::thread& other : others) other.join();
}

}  // namespace

bool DeviceFileOperation::transferEachInLanes(DeviceAgent& agent, const QList<TransferObject>& objects,
                                              const QList<quint64>& sizes, const OwnFault& ownFault,
                                              QList<qsizetype>* leftOut, Error* error, int maxLanes) {
  QList<quint64> bytes = sizes;
  if (bytes.size() != objects.size()) bytes = QList<quint64>(objects.size(), 0);
  const quint64 total = std::accumulate(bytes.begin(), bytes.end(), quint64(0));
  const int allowed = std::min(std::max(1, agent.parallelTransfers()), std::max(1, maxLanes));
  const qsizetype lanes = std::max<qsizetype>(1, std::min<qsizetype>(allowed, objects.size()));
  const std::vector<QList<qsizetype>> groups = splitIntoLanes(bytes, lanes);
  LaneProgress summed(progressReceiver(), lanes, total);
  std::vector<Error> errors(groups.size());
  std::vector<char> failed(groups.size(), 0);
  std::atomic<bool> stop{false};
  std::mutex leftOutMutex;
  QList<qsizetype> left;
  runLanes(groups.size(), [&](size_t lane) {
    // One lane reports to the receiver as it is, with the whole copy's total.
    const ProgressPtr receiver = lanes == 1 ? progressReceiver() : summed.lane(qsizetype(lane));
    quint64 before = 0;
    for (const qsizetype at : groups[lane]) {
      if (stop) return;
      Error failure;
      const auto each = std::make_shared<OffsetProgress>(receiver, before, total);
      if (!agent.transferFiles({objects[at]}, each, &failure)) {
        // A file is left out for its own fault only while the device is there: with the device
        // gone every file fails, and none of them is the file's fault.
        if (!ownFault || deviceGone(&agent) || !ownFault(objects[at], failure)) {
          errors[lane] = failure;
          failed[lane] = 1;
          stop = true;
          return;
        }
        DLOG_WARN("{} - Leaving out {}: {}", logPrefix(), objects[at].description(), failure.localizedDescription());
        {
          std::lock_guard lock(leftOutMutex);
          left.append(at);
        }
        // Its share of the progress is done.
        if (receiver) receiver->transferProgressSent(before + bytes[at], total, 0);
      }
      before += bytes[at];
    }
  });
  std::sort(left.begin(), left.end());
  if (leftOut) *leftOut = left;
  for (size_t lane = 0; lane < groups.size(); ++lane) {
    if (!failed[lane]) continue;
    errors[lane].assignTo(error);
    return false;
  }
  return true;
}

// ---- Results ----

void DeviceFileOperation::succeed(const std::optional<ProgressResponse>& response) {
  if (!stillOnDevice()) return;
  if (!response) {
    changePhase(kPhaseSucceeded);
    return;
  }
  // The result and the phase change together: a canceled operation shows neither.
  ProgressInfo info = progress().info();
  info.response = *response;
  changePhase(kPhaseSucceeded, info);
}
