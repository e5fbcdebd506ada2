// The life of one device operation: creation barriers, phases, barrier waits, cancellation,
// failure, the progress-report throttle, telemetry, device events and keep-awake.

#include "DeviceLib/DeviceErrors.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationQueue.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <thread>

using namespace ostrel::test;

namespace {

struct Completion {
  std::mutex mutex;
  int calls = 0;
  qint32 phase = -1;
  std::optional<Error> error;

  DeviceOperation::CompletionHandler handler() {
    return [this](qint32 p, const std::optional<Error>& e) {
      std::lock_guard lock(mutex);
      ++calls;
      phase = p;
      error = e;
    };
  }
};

// A thread that waits on an operation's barriers and tells how the wait ended.
struct Waiter {
  std::atomic<bool> returned{false};
  std::atomic<bool> complete{false};
  std::thread thread;

  template <typename Wait>
  void run(Wait wait) {
    thread = std::thread([this, wait] {
      complete = wait();
      returned = true;
    });
  }
  ~Waiter() {
    if (thread.joinable()) thread.join();
  }
};

class OperationBaseTest : public OperationTest {
 protected:
  std::shared_ptr<TestOperation> started(const std::shared_ptr<TestOperation>& op) {
    op->setDelegate(opDelegate);
    op->startWithCompletionHandler(completion.handler());
    return op;
  }
  std::shared_ptr<FakeDevice> mounted = std::make_shared<FakeDevice>(7);
  std::shared_ptr<RecordingOpDelegate> opDelegate = std::make_shared<RecordingOpDelegate>();
  Completion completion;
};

}  // namespace

TEST_F(OperationBaseTest, CreationSetsDeviceBarriersAndRegistersForDeviceEvents) {
  struct Case {
    const char* name;
    bool card;
    bool connected;
    bool usesDevice;
    quint64 barriers;
    bool registered;
  };
  const Case cases[] = {
      {"mounted device", false, true, true, 8, true},
      {"unmounted device", false, false, true, 12, true},
      {"unmounted, works on the computer only", false, false, false, 8, false},
      {"mounted SD card", true, true, true, 8, true},
      {"unmounted SD card", true, false, true, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<TestOperation> op;
    if (c.card) {
      op = std::make_shared<TestOperation>(
          std::make_shared<FakeCard>(QStringLiteral("card-1"), c.connected),
          OperationToken(QStringLiteral("Card-1"), kOperationTypeUpdatableSdCardMapUpdate));
    } else {
      DeviceOperationOptions options;
      options.usesDevice = c.usesDevice;
      op = TestOperation::make(std::make_shared<FakeDevice>(9, c.connected), QStringLiteral("Op-9"),
                               kOperationTypeBackup, options);
    }
    EXPECT_EQ(op->progress().phase(), kPhaseNotStarted);
    EXPECT_EQ(op->progress().barriers(), c.barriers);
    EXPECT_EQ(deviceManager->isDelegate(op.get()), c.registered);
    AbstractDeviceOperation* raw = op.get();
    op.reset();
    EXPECT_FALSE(deviceManager->isDelegate(raw));  // gone with the operation
  }
}

TEST_F(OperationBaseTest, LogPrefixKeepsTheFirst35CharactersOfTheIdentifier) {
  const QString identifier = QString(50, QLatin1Char('x')).replace(0, 5, QStringLiteral("Long-"));
  auto op = TestOperation::make(mounted, identifier);
  EXPECT_EQ(op->logPrefix(), identifier.left(35));
  EXPECT_EQ(TestOperation::make(mounted, QStringLiteral("Backup-7"))->logPrefix(), QStringLiteral("Backup-7"));
}

TEST_F(OperationBaseTest, RepeatedPhaseIsSilentAndACompletedOperationRefusesEveryChange) {
  auto telemetry = std::make_shared<RecordingTelemetry>();
  DeviceOperationOptions options;
  options.telemetry = telemetry;
  auto op = started(TestOperation::make(mounted, QStringLiteral("Backup-7"), kOperationTypeBackup, options));
  op->changePhase(kPhaseDownloading);
  op->changePhase(kPhaseDownloading, ProgressInfo{.syncIsLocalFile = true});
  drainMainQueue();
  ASSERT_EQ(opDelegate->statusList().size(), 2);  // phase 1, phase 4
  EXPECT_FALSE(op->progress().info().syncIsLocalFile);

  op->cancel();
  op->changePhase(kPhaseSucceeded);
  op->addBarrier(kBarrierDownloadPending);
  op->removeBarrier(kBarrierNoDeviceAccess);
  op->cancel();
  drainMainQueue();

  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(op->progress().barriers(), 0u);
  ASSERT_EQ(opDelegate->statusList().size(), 3);
  EXPECT_EQ(opDelegate->statusList().last().phase(), kPhaseCanceled);
  EXPECT_EQ(op->cancels.load(), 1);
  EXPECT_EQ(op->ends.load(), 1);
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.phase, kPhaseCanceled);
  EXPECT_FALSE(completion.error.has_value());
  EXPECT_EQ(telemetry->states, (QList<qint32>{kTelemetryStateRunning, kTelemetryStateCanceled}));
  EXPECT_FALSE(deviceManager->isDelegate(op.get()));
}

TEST_F(OperationBaseTest, CancelWakesEveryWaiterWithTheCompleteFlag) {
  auto op = started(TestOperation::make(std::make_shared<FakeDevice>(7, false), QStringLiteral("Backup-7")));
  op->addBarrier(kBarrierDownloadPending);
  op->addBarrier(kBarrierInstallOptionsRequested);
  std::atomic<int> waiting{0};
  Waiter download, options, device;
  download.run([&] {
    ++waiting;
    bool complete = false;
    op->waitForBarriers(kBarrierDownloadPending, &complete);
    return complete;
  });
  options.run([&] {
    ++waiting;
    bool complete = false;
    op->waitForBarriers(kBarrierInstallOptionsRequested, &complete);
    return complete;
  });
  device.run([&] {
    ++waiting;
    bool complete = false;
    const auto record = op->waitForDevice(&complete);
    return complete && record == nullptr;
  });
  ASSERT_TRUE(waitUntil([&] { return waiting.load() == 3; }));
  EXPECT_FALSE(download.returned.load());

  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return download.returned && options.returned && device.returned; }));
  EXPECT_TRUE(download.complete);
  EXPECT_TRUE(options.complete);
  EXPECT_TRUE(device.complete);
  EXPECT_EQ(completion.phase, kPhaseCanceled);
  EXPECT_FALSE(completion.error.has_value());
  EXPECT_EQ(op->progress().barriers(), 0u);
}

TEST_F(OperationBaseTest, ClearingABarrierReleasesOnlyItsWaitAndSuccessReleasesTheRest) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Backup-7")));
  op->addBarrier(kBarrierDownloadPending | kBarrierInstallOptionsRequested);
  Waiter download, options;
  download.run([&] {
    bool complete = true;
    op->waitForBarriers(kBarrierDownloadPending, &complete);
    return complete;
  });
  options.run([&] {
    bool complete = false;
    op->waitForBarriers(kBarrierInstallOptionsRequested, &complete);
    return complete;
  });

  op->removeBarrier(kBarrierDownloadPending);
  ASSERT_TRUE(waitUntil([&] { return download.returned.load(); }));
  EXPECT_FALSE(download.complete);
  EXPECT_FALSE(options.returned.load());

  // Success on another thread, barrier still set: the waiter must not hang.
  std::thread([&] { op->changePhase(kPhaseSucceeded); }).join();
  ASSERT_TRUE(waitUntil([&] { return options.returned.load(); }));
  EXPECT_TRUE(options.complete);
  EXPECT_EQ(completion.phase, kPhaseSucceeded);
}

TEST_F(OperationBaseTest, InstallOptionsRequestWaitsUntilTheAnswerClearsBarrier16) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Map-7")));
  const ProgressInfo request{.installOptions =
                                 QList{ImmutableInstallOption(1, 100, 0), ImmutableInstallOption(4, 0, 0)}};
  Waiter waiter;
  waiter.run([&] {
    bool complete = true;
    op->requestAndWaitForInstallOptions(request, &complete);
    return complete;
  });
  ASSERT_TRUE(waitUntil([&] { return op->hasBarrier(kBarrierInstallOptionsRequested); }));
  EXPECT_TRUE(op->progress().info() == request);
  drainMainQueue();
  EXPECT_TRUE(opDelegate->statusList().last().hasBarrier(kBarrierInstallOptionsRequested));
  EXPECT_FALSE(waiter.returned.load());

  op->removeBarrier(kBarrierInstallOptionsRequested);
  ASSERT_TRUE(waitUntil([&] { return waiter.returned.load(); }));
  EXPECT_FALSE(waiter.complete);
}

TEST_F(OperationBaseTest, FailureEndsInPhase9WithTheErrorAndMarksAntAuthentication) {
  struct Case {
    const char* name;
    std::optional<Error> error;
    bool needsAntAuthentication;
  };
  const Case cases[] = {
      {"no error", std::nullopt, false},
      {"disk full",
       Error::errorWithDomain(QLatin1String(kVastelErrorDomain), kVastelDiskFullError, QStringLiteral("Disk full")),
       false},
      {"ANT authentication refused",
       Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired,
                              QStringLiteral("Refused")),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deviceManager->antAuthentication.clear();
    Completion done;
    auto op = TestOperation::make(mounted, QStringLiteral("Backup-7"));
    op->startWithCompletionHandler(done.handler());
    op->operationFailed(c.error);

    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.phase, kPhaseFailed);
    EXPECT_EQ(done.error.has_value(), c.error.has_value());
    if (c.error) {
      EXPECT_EQ(*done.error, *c.error);
      EXPECT_EQ(op->progress().info().error.value_or(Error()), *c.error);
    }
    EXPECT_EQ(deviceManager->antAuthentication.contains(7), c.needsAntAuthentication);
  }
}

TEST_F(OperationBaseTest, ProgressReportsAreHeldToOneEveryQuarterSecond) {
  auto op = TestOperation::make(mounted, QStringLiteral("Backup-7"));
  op->setDelegate(opDelegate);
  op->setProgressPercent(0.05);  // not started: nothing goes out
  op->startWithCompletionHandler(completion.handler());

  op->setProgressPercent(0.1);  // t = 0: reported
  clock = clock + 0.125;
  op->setProgressPercent(0.2);              // t = 0.125: held back
  op->addBarrier(kBarrierDownloadPending);  // a status change carries it
  clock = clock + 0.0625;
  op->setProgressSpeed(900, 12);  // t = 0.1875: held back
  clock = clock + 0.0625;
  op->setProgressPercent(0.3);                         // t = 0.25: reported
  op->setOperationName(QStringLiteral("Backing up"));  // names and user info go at once
  drainMainQueue();

  const auto progresses = opDelegate->progressList();
  ASSERT_EQ(progresses.size(), 3);
  EXPECT_DOUBLE_EQ(progresses[0].percentComplete(), 0.1);
  EXPECT_DOUBLE_EQ(progresses[1].percentComplete(), 0.3);
  EXPECT_DOUBLE_EQ(progresses[1].currentTransferRate(), 900);
  EXPECT_EQ(progresses[2].displayName(), QStringLiteral("Backing up"));
  EXPECT_DOUBLE_EQ(opDelegate->statusList().last().percentComplete(), 0.2);
}

TEST_F(OperationBaseTest, TransferRateFollowsTheStageOfTheCalculator) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Map-7")));
  ProgressMetrics metrics(platform::UserDefaults::forDomain(QStringLiteral("test.rates")));
  auto calculator = ProcessorProgressCalculator::createWithSizes(1000, 0, 3000, 1500, nullptr, &metrics);
  calculator->onDownloadProgress(10, 100, 640);
  calculator->onTransferProgress(0, 4096, 55);

  op->addBarrier(kBarrierDownloadPending);
  op->updateProgress(*calculator);
  EXPECT_DOUBLE_EQ(op->progress().currentTransferRate(), 640);
  op->removeBarrier(kBarrierDownloadPending);
  op->changePhase(kPhaseCopying);
  op->updateProgress(*calculator);
  EXPECT_DOUBLE_EQ(op->progress().currentTransferRate(), 55);
  op->changePhase(kPhaseFinalizing);
  op->updateProgress(*calculator);
  EXPECT_DOUBLE_EQ(op->progress().currentTransferRate(), 0);
  EXPECT_DOUBLE_EQ(op->progress().percentComplete(), calculator->percentComplete());
}

TEST_F(OperationBaseTest, TelemetryGetsOneRunningAndOneFinalEvent) {
  struct Case {
    const char* name;
    quint64 type;
    std::function<void(TestOperation&)> run;
    QList<qint32> states;
    int errors;
  };
  const Error error =
      Error::errorWithDomain(QLatin1String(kVastelErrorDomain), kVastelDiskFullError, QStringLiteral("Disk full"));
  const Case cases[] = {
      {"succeeds through phases 4, 11, 6",
       kOperationTypeBackup,
       [](TestOperation& op) {
         for (qint32 phase : {kPhaseDownloading, kPhaseWaitingForResource, kPhaseCopying, kPhaseSucceeded})
           op.changePhase(phase);
       },
       {kTelemetryStateRunning, kTelemetryStateSucceeded},
       0},
      {"fails with an error",
       kOperationTypeBackup,
       [error](TestOperation& op) { op.operationFailed(error); },
       {kTelemetryStateRunning, kTelemetryStateFailed},
       1},
      {"is canceled",
       kOperationTypeSyncUpload,
       [](TestOperation& op) { op.cancel(); },
       {kTelemetryStateRunning, kTelemetryStateCanceled},
       0},
      {"has no telemetry name",
       kOperationTypeDeviceAttached,
       [](TestOperation& op) { op.changePhase(kPhaseSucceeded); },
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto telemetry = std::make_shared<RecordingTelemetry>();
    DeviceOperationOptions options;
    options.telemetry = telemetry;
    auto op = TestOperation::make(mounted, QStringLiteral("Op-7"), c.type, options);
    op->startWithCompletionHandler({});
    c.run(*op);
    EXPECT_EQ(telemetry->states, c.states);
    EXPECT_EQ(telemetry->errors.size(), c.errors);
    if (!c.states.isEmpty()) {
      EXPECT_EQ(telemetry->names.first(), operationTypeTelemetryName(c.type));
    }
  }
}

TEST_F(OperationBaseTest, DeviceReconnectReplacesTheRecordAndClearsItsBarriers) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Software-7")));
  op->addBarrier(kBarrierWaitingForReconnection);
  deviceManager->announceDisconnected(std::make_shared<FakeDevice>(8));  // another unit: ignored
  EXPECT_FALSE(op->hasBarrier(kBarrierDeviceNotMounted));
  deviceManager->announceDisconnected(mounted);
  EXPECT_TRUE(op->hasBarrier(kBarrierDeviceNotMounted));

  Waiter waiter;
  std::shared_ptr<DeviceRecord> seen;
  waiter.run([&] {
    bool complete = true;
    seen = op->waitForDevice(&complete);
    return complete;
  });
  auto reconnected = std::make_shared<FakeDevice>(7, true, 0, QStringLiteral("Edge 1050"));
  deviceManager->announceConnected(reconnected);
  ASSERT_TRUE(waitUntil([&] { return waiter.returned.load(); }));
  EXPECT_FALSE(waiter.complete);
  EXPECT_EQ(seen, reconnected);
  EXPECT_EQ(op->device(), reconnected);
  EXPECT_FALSE(op->hasBarrier(kBarrierDeviceNotMounted));
  EXPECT_FALSE(op->hasBarrier(kBarrierWaitingForReconnection));
}

TEST_F(OperationBaseTest, UserInitiatedOperationsKeepTheComputerAwakeUntilTheyEnd) {
  DeviceOperationOptions background;
  background.userInitiated = false;
  auto quiet =
      started(TestOperation::make(mounted, QStringLiteral("Ephemeris-7"), kOperationTypeEphemeris, background));
  EXPECT_EQ(inhibitor->acquired.load(), 0);

  auto user = TestOperation::make(mounted, QStringLiteral("Backup-7"));
  user->startWithCompletionHandler({});
  EXPECT_EQ(inhibitor->held.load(), 1);
  EXPECT_EQ(inhibitor->lastWhy, QLatin1String(kKeepAwakeReason));
  user->changePhase(kPhaseSucceeded);
  EXPECT_EQ(inhibitor->held.load(), 0);

  auto canceledEarly = TestOperation::make(mounted, QStringLiteral("Backup-8"));
  canceledEarly->cancel();
  Completion early;
  canceledEarly->startWithCompletionHandler(early.handler());
  EXPECT_EQ(early.calls, 1);  // it still ends exactly once
  EXPECT_EQ(early.phase, kPhaseCanceled);
  EXPECT_EQ(canceledEarly->starts.load(), 0);
  EXPECT_EQ(inhibitor->acquired.load(), 1);
  EXPECT_EQ(inhibitor->held.load(), 0);
}

// Every end of a user-initiated operation, from the thread that does the work: the keep-awake
// lock has gone before anyone can read the operation as complete, and what the operation holds
// (a cancel's and the kind's endings) has gone before the completion handler; by then the
// operation has left the device manager too. The end's status is reported once.
struct EndCase {
  const char* name;
  std::function<void(TestOperation&)> end;
  qint32 phase;
  QStringList order;
};

TEST_F(OperationBaseTest, AnOperationLetsGoOfWhatItHoldsBeforeItsEndIsHeard) {
  const QList<EndCase> cases = {
      {"succeeded", [](TestOperation& op) { op.changePhase(kPhaseSucceeded); }, kPhaseSucceeded, {"ended", "handler"}},
      {"failed", [](TestOperation& op) { op.operationFailed(std::nullopt); }, kPhaseFailed, {"ended", "handler"}},
      {"canceled", [](TestOperation& op) { op.cancel(); }, kPhaseCanceled, {"canceled", "ended", "handler"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = TestOperation::make(mounted, QStringLiteral("Backup-") + QLatin1String(c.name));
    op->setDelegate(opDelegate);
    std::mutex mutex;
    QStringList order;
    std::optional<bool> completeAtRelease;
    int heldAtHandler = -1;
    bool delegateAtHandler = true;
    const auto note = [&](const char* what) {
      std::lock_guard lock(mutex);
      order << QLatin1String(what);
    };
    inhibitor->whenReleased = [&] { completeAtRelease = op->isComplete(); };
    op->cancelHook = [&](TestOperation&) { note("canceled"); };
    op->endHook = [&](TestOperation&) { note("ended"); };
    op->startWithCompletionHandler([&](qint32, const std::optional<Error>&) {
      note("handler");
      heldAtHandler = inhibitor->held.load();
      delegateAtHandler = deviceManager->isDelegate(op.get());
    });
    drainMainQueue();
    const qsizetype statusesBefore = opDelegate->statusList().size();
    ASSERT_EQ(inhibitor->held.load(), 1);

    std::thread worker([&] { c.end(*op); });
    worker.join();
    inhibitor->whenReleased = nullptr;

    EXPECT_EQ(op->progress().phase(), c.phase);
    ASSERT_TRUE(completeAtRelease.has_value());
    EXPECT_FALSE(*completeAtRelease);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(heldAtHandler, 0);
    EXPECT_FALSE(delegateAtHandler);
    drainMainQueue();
    ASSERT_EQ(opDelegate->statusList().size(), statusesBefore + 1);
    EXPECT_EQ(opDelegate->statusList().last().phase(), c.phase);
  }
}

TEST(KeepAwake, WithoutLogindTheInhibitorGivesNoLockAndOperationsGoOn) {
  LogindSleepInhibitor inhibitor(QStringLiteral("unix:path=/nonexistent/ostrel-test-bus"));
  EXPECT_EQ(inhibitor.acquire(QStringLiteral("Dodoze Ostrel"), QLatin1String(kKeepAwakeReason)), nullptr);
  EXPECT_EQ(inhibitor.acquire(QStringLiteral("Dodoze Ostrel"), QLatin1String(kKeepAwakeReason)), nullptr);
}

TEST_F(OperationBaseTest, DeviceAccessTurnsIntoCancelWhenARequiredOperationDidNotSucceed) {
  auto failedRequirement = TestOperation::make(mounted, QStringLiteral("SyncUpload-7"), kOperationTypeSyncUpload);
  failedRequirement->cancel();
  auto goodRequirement =
      TestOperation::make(mounted, QStringLiteral("Required-7"), kOperationTypeRequiredSoftwareUpdate);
  goodRequirement->changePhase(kPhaseSucceeded);

  DeviceOperationOptions blocked;
  blocked.requiredOperations = {goodRequirement, failedRequirement};
  auto op = started(TestOperation::make(mounted, QStringLiteral("Software-7"), kOperationTypeSoftwareUpdate, blocked));
  op->allowDeviceAccess();
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(op->grants.load(), 0);

  DeviceOperationOptions fine;
  fine.requiredOperations = {goodRequirement};
  auto granted = TestOperation::make(mounted, QStringLiteral("Software-8"), kOperationTypeSoftwareUpdate, fine);
  granted->startWithCompletionHandler({});
  granted->allowDeviceAccess();
  EXPECT_EQ(granted->grants.load(), 1);
  EXPECT_FALSE(granted->hasBarrier(kBarrierNoDeviceAccess));
}

TEST_F(OperationBaseTest, AwaitingOtherOperationsEndsWhenTheLastOneCompletes) {
  auto queueA = OperationQueue::create();
  auto queueB = OperationQueue::create();
  auto a = TestOperation::make(std::make_shared<FakeDevice>(1), QStringLiteral("A-1"));
  auto b = TestOperation::make(std::make_shared<FakeDevice>(2), QStringLiteral("B-2"));
  ASSERT_TRUE(queueA->enqueue(a));
  ASSERT_TRUE(queueB->enqueue(b));
  auto waiting = started(TestOperation::make(mounted, QStringLiteral("Garage-7"), kOperationTypeGarageUpdate));

  Waiter waiter;
  waiter.run([&] {
    bool complete = true;
    waiting->awaitOtherOperations({a, b}, &complete);
    return complete;
  });
  ASSERT_TRUE(waitUntil([&] { return waiting->hasBarrier(kBarrierWaitingForOperations); }));
  a->changePhase(kPhaseSucceeded);
  EXPECT_TRUE(waiting->hasBarrier(kBarrierWaitingForOperations));
  EXPECT_FALSE(waiter.returned.load());
  b->cancel();
  ASSERT_TRUE(waitUntil([&] { return waiter.returned.load(); }));
  EXPECT_FALSE(waiter.complete);
  EXPECT_FALSE(waiting->hasBarrier(kBarrierWaitingForOperations));

  // Operations already complete: no wait at all.
  waiting->awaitOtherOperations({a, b});
  EXPECT_FALSE(waiting->hasBarrier(kBarrierWaitingForOperations));
}

// ---- A device that leaves

namespace {

// One operation's road when its device (or card) leaves, as a row of the table below.
struct LeaveCase {
  const char* name;
  bool onCard;       // the operation is one of an updatable SD card's queue
  bool behind;       // it waits its turn behind another operation of the queue
  quint64 expected;  // a barrier saying it waits for the device to be away (0: none)
  bool backInTime;   // the device comes back just before the limit
  qint32 phaseAtLimit;
  bool awayAtStart = false;  // the device is away already when the operation is queued
};

const LeaveCase kLeaveCases[] = {
    {"AtWorkEndsAtTheLimit", false, false, 0, false, kPhaseFailed},
    {"WaitingItsTurnEndsAtTheLimit", false, true, 0, false, kPhaseFailed},
    {"OfACardEndsAtTheLimit", true, false, 0, false, kPhaseFailed},
    {"AwayAtItsStartEndsAtTheLimit", false, false, 0, false, kPhaseFailed, true},
    {"CardAwayAtItsStartEndsAtTheLimit", true, false, 0, false, kPhaseFailed, true},
    {"BackInTimeGoesOn", false, false, 0, true, kPhasePreparing},
    {"CardBackInTimeGoesOn", true, false, 0, true, kPhasePreparing},
    {"AwayAtItsStartBackInTimeGoesOn", false, false, 0, true, kPhasePreparing, true},
    {"AwaitingARestartGoesOn", false, false, kBarrierDeviceRestart, false, kPhasePreparing},
    {"AwaitingAReconnectionGoesOn", false, false, kBarrierWaitingForReconnection, false, kPhasePreparing},
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class DeviceLeaves : public OperationBaseTest, public ::testing::WithParamInterface<LeaveCase> {};

}  // namespace

// The queue's operation waits for its device while the device is away: at the limit it ends with
// the device's reason and leaves its queue, unless the device came back or the operation waits
// for it to be away (a restart, a remount).
TEST_P(DeviceLeaves, ByTheLimit) {
  const LeaveCase& c = GetParam();
  const auto card = std::make_shared<FakeCard>(QStringLiteral("CARD-1"), !c.awayAtStart);
  const auto device = c.awayAtStart ? std::make_shared<FakeDevice>(7, false) : mounted;
  const auto make = [&](const QString& id) {
    return c.onCard ? std::make_shared<TestOperation>(card, OperationToken(id, kOperationTypeUpdatableSdCardMapUpdate))
                    : TestOperation::make(device, id);
  };
  const auto queue = OperationQueue::create();
  const auto first = make(QStringLiteral("First-7"));
  const auto op = c.behind ? make(QStringLiteral("Second-7")) : first;
  // The one at work waits for its device; the other waits for its turn.
  Waiter waiter;
  first->accessHook = [&waiter](TestOperation& self) {
    waiter.run([&self] {
      bool complete = false;
      while (!self.hasBarrier(kBarrierDeviceNotMounted) && !self.isComplete()) std::this_thread::yield();
      self.waitForDevice(&complete);
      return complete;
    });
  };
  op->setDelegate(opDelegate);
  ASSERT_TRUE(queue->enqueue(first));
  if (c.behind) {
    ASSERT_TRUE(queue->enqueue(op));
  }
  if (c.expected) op->addBarrier(c.expected);

  if (!c.awayAtStart) {
    if (c.onCard) deviceManager->announceCardDisconnected(card);
    else deviceManager->announceDisconnected(mounted);
  }
  EXPECT_TRUE(op->hasBarrier(kBarrierDeviceNotMounted));
  timer.advance(kDeviceLeaveLimit - 0.5);
  EXPECT_FALSE(op->isComplete()) << "before its limit";
  if (c.backInTime) {
    if (c.onCard) deviceManager->announceCardConnected(std::make_shared<FakeCard>(QStringLiteral("CARD-1")));
    else deviceManager->announceConnected(mounted);
  }
  timer.advance(0.5);

  EXPECT_EQ(op->progress().phase(), c.phaseAtLimit);
  if (c.phaseAtLimit == kPhaseFailed) {
    const Error error = op->progress().info().error.value_or(Error());
    EXPECT_TRUE(error.is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The device was disconnected."));
    EXPECT_FALSE(queue->isRunning()) << "an operation is left in the queue";
  } else {
    EXPECT_TRUE(queue->isRunning());
    first->cancel();
    if (c.behind) op->cancel();
  }
  if (waiter.thread.joinable()) waiter.thread.join();
  EXPECT_EQ(timer.pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, DeviceLeaves, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// An operation that ended before its device left keeps the result it had; the limit changes
// nothing.
TEST_F(OperationBaseTest, AResultThatCameBeforeTheDeviceLeftStands) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Backup-7")));
  op->changePhase(kPhaseSucceeded);
  deviceManager->announceDisconnected(mounted);
  timer.advance(kDeviceLeaveLimit * 2);
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(op->hasBarrier(kBarrierDeviceNotMounted));
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.phase, kPhaseSucceeded);
}

// A device that leaves again after it came back is given the whole limit anew.
TEST_F(OperationBaseTest, EachLeaveHasItsOwnLimit) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Backup-7")));
  deviceManager->announceDisconnected(mounted);
  timer.advance(kDeviceLeaveLimit - 1);
  deviceManager->announceConnected(mounted);
  deviceManager->announceDisconnected(mounted);
  timer.advance(kDeviceLeaveLimit - 1);
  EXPECT_FALSE(op->isComplete()) << "the first leave's limit ended the second";
  timer.advance(1);
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_EQ(completion.phase, kPhaseFailed);
  ASSERT_TRUE(completion.error);
  EXPECT_TRUE(completion.error->is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
}

// A value the work adds once the device's leave limit has ended the operation leaves the end's
// error as it was: the error is what the operation ended with, not what the work found later.
TEST_F(OperationBaseTest, AValueAddedAfterTheEndLeavesItsError) {
  auto op = started(TestOperation::make(mounted, QStringLiteral("Backup-7")));
  op->changeOperationInfo([](ProgressInfo& info) { info.appFileSize = 1; });
  deviceManager->announceDisconnected(mounted);
  timer.advance(kDeviceLeaveLimit + 1);
  ASSERT_EQ(op->progress().phase(), kPhaseFailed);
  op->changeOperationInfo([](ProgressInfo& info) { info.response = QStringLiteral("late.PRG"); });
  const ProgressInfo info = op->progress().info();
  EXPECT_EQ(info.error, AbstractDeviceOperation::deviceDisconnectedError());
  EXPECT_EQ(info.appFileSize, 1u);
  EXPECT_FALSE(info.response);
}
