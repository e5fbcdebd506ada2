// Throughput of the operation engine: 1,000 operations queued over 50 devices and run to
// completion through the operation service, with status and progress going to a client-proxy
// stand-in on the main thread. Reports operations per second and progress reports sent, and
// checks that the throttle held every operation to at most 4 progress reports per second (plus
// its first one).
//
//   build/bench/operation_queue_bench

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/service/OperationService.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr int kOperations = 1000;
constexpr int kDevices = 50;
constexpr int kProgressUpdates = 200;  // per operation

class MountedDevice : public DeviceRecord {
 public:
  explicit MountedDevice(quint32 unitID) : mUnitID(unitID) {}
  quint32 unitID() const override { return mUnitID; }
  QString model() const override { return QStringLiteral("Bench"); }
  bool isMountPointConnected() const override { return true; }
  qint32 mountType() const override { return 0; }
  double historicalTransferRate() const override { return 0; }
  double historicalMediaTransferRate() const override { return 0; }

 private:
  quint32 mUnitID;
};

class FreeSleepInhibitor : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> acquire(const QString&, const QString&) override { return std::make_unique<SleepLock>(); }
};

// The client proxy's place: counts what reaches the main thread.
class CountingProxy : public OperationProgressDelegate {
 public:
  void operationStatusChanged(const DeviceOpProgress&, quint32) override { ++statuses; }
  void operationProgressChanged(const DeviceOpProgress& p, quint32) override {
    ++progresses;
    ++perOperation[p.token().identifier()];
  }
  void operationStatusChanged(const DeviceOpProgress&, const QString&) override { ++statuses; }
  void operationProgressChanged(const DeviceOpProgress&, const QString&) override { ++progresses; }

  qint64 statuses = 0;
  qint64 progresses = 0;
  QHash<QString, int> perOperation;  // main thread only
};

// Works for `workMs` once it has the device, reporting progress all the while, then succeeds.
class BenchOperation : public AbstractDeviceOperation {
 public:
  BenchOperation(std::shared_ptr<DeviceRecord> device, const QString& identifier, int workMs, QThreadPool* pool)
      : AbstractDeviceOperation(std::move(device), OperationToken(identifier, kOperationTypeBackup)),
        mWorkMs(workMs),
        mPool(pool) {}

  double activeSeconds() const { return mActiveSeconds.load(); }

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override {
    std::weak_ptr<AbstractDeviceOperation> weak = weak_from_this();
    mPool->start([weak, this] {
      auto self = weak.lock();
      if (!self) return;
      const auto begin = std::chrono::steady_clock::now();
      changePhase(kPhaseCopying);
      for (int k = 1; k <= kProgressUpdates; ++k) {
        setProgressPercent(double(k) / kProgressUpdates);
        if (mWorkMs > 0) std::this_thread::sleep_for(std::chrono::microseconds(mWorkMs * 1000 / kProgressUpdates));
      }
      mActiveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      changePhase(kPhaseSucceeded);
    });
  }
  void onCancel() override {}
  void onUpdateEnded() override {}

 private:
  const int mWorkMs;
  QThreadPool* const mPool;
  std::atomic<double> mActiveSeconds{0};
};

// Runs one round; returns false (with the reason) when the throttle was broken.
void runRound(benchmark::State& state, int shortWorkMs, int longWorkMs) {
  QThreadPool pool;
  pool.setMaxThreadCount(kDevices + 4);
  auto proxy = std::make_shared<CountingProxy>();
  OperationService service(proxy, nullptr, nullptr, nullptr);
  std::atomic<int> completed{0};
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      kOperationCompletedNotification, [&completed](const platform::Notification&) { ++completed; });

  QList<std::shared_ptr<BenchOperation>> operations;
  for (int i = 0; i < kOperations; ++i) {
    const quint32 unit = quint32(1000 + i % kDevices);
    // One operation in 20 works long enough for the throttle to matter.
    const int work = (i / kDevices) % 20 == 0 ? longWorkMs : shortWorkMs;
    operations.append(std::make_shared<BenchOperation>(std::make_shared<MountedDevice>(unit),
                                                       QStringLiteral("Bench-%1").arg(i), work, &pool));
  }
  const auto begin = std::chrono::steady_clock::now();
  for (const auto& op : operations) {
    if (!service.enqueueOperation(op, op->unitID()).hasValue()) state.SkipWithError("an operation was refused");
  }
  while (completed.load() < kOperations) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  pool.waitForDone();
  // Deliver the reports still queued for the main thread.
  std::atomic<bool> drained{false};
  platform::dispatchMain([&drained] { drained = true; });
  while (!drained.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  state.SetIterationTime(seconds);

  int worst = 0;
  int violations = 0;
  for (const auto& op : operations) {
    const int reports = proxy->perOperation.value(op->token().identifier());
    worst = std::max(worst, reports);
    // At most one report per 0.25 s after the first.
    if (reports > 1 + int(op->activeSeconds() / 0.25)) ++violations;
  }
  state.counters["ops_per_s"] = benchmark::Counter(kOperations, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["progress_reports"] = double(proxy->progresses);
  state.counters["progress_calls"] = double(kOperations) * kProgressUpdates;
  state.counters["status_reports"] = double(proxy->statuses);
  state.counters["max_reports_per_op"] = worst;
  state.counters["throttle_violations"] = violations;
  if (violations > 0) state.SkipWithError("the progress throttle let more than 4 reports a second through");
}

void BM_QueueOperationsOverDevices(benchmark::State& state) {
  const int shortWorkMs = int(state.range(0));
  const int longWorkMs = int(state.range(1));
  for (auto _ : state) runRound(state, shortWorkMs, longWorkMs);
}

}  // namespace

// Immediate work: the engine's own cost. Timed work: 20 ms operations, one in 20 taking 1.2 s.
BENCHMARK(BM_QueueOperationsOverDevices)->Args({0, 0})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueOperationsOverDevices)
    ->Args({20, 1200})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error | dlog::Warning);
  OperationEnvironment::setSleepInhibitor(std::make_shared<FreeSleepInhibitor>());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
