// One device's queue: the first operation holds the device, the others run and wait; completion
// and early release hand the device on; each completion is announced with its status.

#include "platform/Dispatch.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/OperationQueue.h"
#include "service/pellamService/tests/OperationTestSupport.h"

using namespace ostrel::test;

namespace {

class QueueTest : public OperationTest {
 protected:
  std::shared_ptr<TestOperation> queued(const QString& identifier, quint64 type = kOperationTypeBackup) {
    auto op = TestOperation::make(device, identifier, type);
    EXPECT_TRUE(queue->enqueue(op));
    return op;
  }
  static bool holdsDevice(const std::shared_ptr<TestOperation>& op) {
    return op->grants.load() == 1 && !op->hasBarrier(kBarrierNoDeviceAccess);
  }
  // The completion notification of the token: its status, or -1 when none came.
  int statusOf(const OperationToken& token, std::optional<Error>* error = nullptr) const {
    for (const auto& n : completed.all()) {
      if (n.userInfo.value(kCompletedOperationTokenKey).value<OperationToken>() != token) continue;
      EXPECT_EQ(n.object.toString(), kOperationQueueNotificationObject);
      if (error && n.userInfo.contains(kCompletedOperationErrorKey)) {
        *error = n.userInfo.value(kCompletedOperationErrorKey).value<Error>();
      }
      return int(n.userInfo.value(kCompletedOperationStatusKey).toUInt());
    }
    return -1;
  }
  QList<OperationToken> tokens(const DeviceOperationList& ops) const {
    QList<OperationToken> out;
    for (const auto& op : ops) out.append(op->token());
    return out;
  }

  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>(5);
  std::shared_ptr<OperationQueue> queue = OperationQueue::create();
  NotificationRecorder completed{kOperationCompletedNotification};
};

}  // namespace

TEST_F(QueueTest, DeviceGoesToOneOperationAtATimeInQueueOrder) {
  auto a = queued(QStringLiteral("A-5"));
  EXPECT_TRUE(holdsDevice(a));  // granted within its enqueue
  auto b = queued(QStringLiteral("B-5"));
  auto c = queued(QStringLiteral("C-5"));
  auto d = queued(QStringLiteral("D-5"));
  for (const auto& waiting : {b, c, d}) {
    EXPECT_EQ(waiting->starts.load(), 1);
    EXPECT_EQ(waiting->progress().phase(), kPhasePreparing);
    EXPECT_TRUE(waiting->hasBarrier(kBarrierNoDeviceAccess));
    EXPECT_EQ(waiting->grants.load(), 0);
  }

  const Error failure =
      Error::errorWithDomain(QLatin1String(kVastelErrorDomain), kVastelDiskFullError, QStringLiteral("Disk full"));
  a->changePhase(kPhaseSucceeded);
  EXPECT_TRUE(holdsDevice(b));
  EXPECT_EQ(c->grants.load(), 0);
  b->operationFailed(failure);
  EXPECT_TRUE(holdsDevice(c));
  c->cancel();
  EXPECT_TRUE(holdsDevice(d));
  d->changePhase(kPhaseSucceeded);

  std::optional<Error> reported;
  EXPECT_EQ(statusOf(a->token()), int(kCompletedOperationStatusSucceeded));
  EXPECT_EQ(statusOf(b->token(), &reported), int(kCompletedOperationStatusFailed));
  ASSERT_TRUE(reported.has_value());
  EXPECT_EQ(*reported, failure);
  EXPECT_EQ(statusOf(c->token()), int(kCompletedOperationStatusCanceled));
  EXPECT_EQ(statusOf(d->token()), int(kCompletedOperationStatusSucceeded));
  EXPECT_EQ(completed.count(), 4);
  EXPECT_FALSE(queue->isRunning());
  for (const auto& op : {a, b, c, d}) EXPECT_EQ(op->grants.load(), 1);
}

TEST_F(QueueTest, CancelingAWaitingOperationLeavesTheHolderAlone) {
  auto a = queued(QStringLiteral("A-5"));
  auto b = queued(QStringLiteral("B-5"));
  auto c = queued(QStringLiteral("C-5"));
  b->cancel();
  EXPECT_EQ(statusOf(b->token()), int(kCompletedOperationStatusCanceled));
  EXPECT_TRUE(holdsDevice(a));
  EXPECT_EQ(b->grants.load(), 0);
  EXPECT_EQ(c->grants.load(), 0);
  EXPECT_EQ(tokens(queue->operations()), (QList<OperationToken>{a->token(), c->token()}));
  a->changePhase(kPhaseSucceeded);
  EXPECT_TRUE(holdsDevice(c));
}

TEST_F(QueueTest, AnOperationThatGivesUpTheDeviceEarlyStaysVisibleUntilItCompletes) {
  auto upload = queued(QStringLiteral("SyncUpload-5"), kOperationTypeSyncUpload);
  auto next = queued(QStringLiteral("Backup-5"));
  upload->relinquishDelegate()->operationRelinquishDevice(upload->token());

  EXPECT_TRUE(holdsDevice(next));
  EXPECT_EQ(queue->getOperation(upload->token()), upload);
  EXPECT_EQ(tokens(queue->getRunningOperations(kOperationTypeAll)),
            (QList<OperationToken>{next->token(), upload->token()}));
  next->changePhase(kPhaseSucceeded);
  EXPECT_TRUE(queue->isRunning());
  EXPECT_EQ(statusOf(upload->token()), -1);

  upload->changePhase(kPhaseSucceeded);
  EXPECT_FALSE(queue->isRunning());
  EXPECT_TRUE(queue->relinquishedOperations().isEmpty());
  EXPECT_EQ(statusOf(upload->token()), int(kCompletedOperationStatusSucceeded));
}

TEST_F(QueueTest, RelinquishingAnUnknownTokenChangesNothing) {
  auto a = queued(QStringLiteral("A-5"));
  auto b = queued(QStringLiteral("B-5"));
  queue->operationRelinquishDevice(OperationToken(QStringLiteral("Nobody-5"), kOperationTypeBackup));
  queue->operationRelinquishDevice(
      OperationToken(QStringLiteral("A-5"), kOperationTypeRestore));  // same name, other type
  EXPECT_EQ(tokens(queue->operations()), (QList<OperationToken>{a->token(), b->token()}));
  EXPECT_TRUE(queue->relinquishedOperations().isEmpty());
  EXPECT_EQ(b->grants.load(), 0);
}

TEST_F(QueueTest, RunningOperationsAreSelectedByTypeMask) {
  auto upload = queued(QStringLiteral("SyncUpload-5"), kOperationTypeSyncUpload);
  auto required = queued(QStringLiteral("RequiredSoftware-5"), kOperationTypeRequiredSoftwareUpdate);
  auto software = queued(QStringLiteral("Software-x-5"), kOperationTypeSoftwareUpdate);
  auto trueUp = queued(QStringLiteral("TrueUpOperation-5-g"), kOperationTypeTrueUp);
  struct Case {
    quint64 mask;
    QList<OperationToken> expected;
  };
  const Case cases[] = {
      {0x800, {upload->token()}},
      {0x4800, {upload->token(), required->token()}},
      {0xFFFFFFFF, {upload->token(), required->token(), software->token()}},
      {kOperationTypeAll, {upload->token(), required->token(), software->token(), trueUp->token()}},
      {0x2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(tokens(queue->getRunningOperations(c.mask)), c.expected);
  }
}

TEST_F(QueueTest, ASecondOperationWithAQueuedTokenIsRefusedNotSwappedIn) {
  auto first = queued(QStringLiteral("Backup-5"));
  auto waiting = queued(QStringLiteral("Restore-x-5"), kOperationTypeRestore);
  auto duplicate = TestOperation::make(device, QStringLiteral("Backup-5"));
  Error refused;
  ASSERT_FALSE(queue->enqueue(duplicate, &refused));
  EXPECT_TRUE(refused.is(QLatin1String(kOperationServiceErrorDomain), kOperationDuplicateTokenError));
  EXPECT_EQ(duplicate->starts.load(), 0);
  EXPECT_EQ(queue->getOperation(first->token()), first);
  EXPECT_EQ(tokens(queue->operations()), (QList<OperationToken>{first->token(), waiting->token()}));

  // The same holds for an operation that gave the device up and still runs.
  first->relinquishDelegate()->operationRelinquishDevice(first->token());
  EXPECT_FALSE(queue->enqueue(TestOperation::make(device, QStringLiteral("Backup-5"))));

  // Once the first is gone the name is free again, and every operation gets its turn.
  first->changePhase(kPhaseSucceeded);
  waiting->changePhase(kPhaseSucceeded);
  auto again = queued(QStringLiteral("Backup-5"));
  EXPECT_TRUE(holdsDevice(again));
}

TEST_F(QueueTest, AnOperationCanceledBeforeItsTurnLeavesAtOnceAndThePathStaysClear) {
  auto canceled = TestOperation::make(device, QStringLiteral("Backup-5"));
  canceled->cancel();
  EXPECT_TRUE(queue->enqueue(canceled));
  EXPECT_EQ(statusOf(canceled->token()), int(kCompletedOperationStatusCanceled));
  EXPECT_EQ(canceled->grants.load(), 0);
  EXPECT_FALSE(queue->isRunning());
  auto next = queued(QStringLiteral("Restore-x-5"), kOperationTypeRestore);
  EXPECT_TRUE(holdsDevice(next));
}

TEST_F(QueueTest, CompletionsFromManyThreadsHandTheDeviceOnInOrder) {
  // Operations end on pool threads (succeeded, failed, canceled) while the main thread cancels
  // others; the device must pass in queue order and only ever to one running operation.
  constexpr int kCount = 200;
  std::atomic<int> lastGranted{-1};
  std::atomic<int> overlaps{0};
  std::mutex orderMutex;
  QList<int> grantOrder;
  QList<std::shared_ptr<TestOperation>> ops;
  for (int i = 0; i < kCount; ++i) ops.append(TestOperation::make(device, QStringLiteral("Op-%1").arg(i)));
  for (int i = 0; i < kCount; ++i) {
    ops[i]->accessHook = [&, i](TestOperation& self) {
      const int previous = lastGranted.exchange(i);
      if (previous >= 0 && !ops[previous]->isComplete()) ++overlaps;
      {
        std::lock_guard lock(orderMutex);
        grantOrder.append(i);
      }
      std::weak_ptr<AbstractDeviceOperation> weak = self.weak_from_this();
      platform::dispatchGlobal([weak, i] {
        auto op = weak.lock();
        if (!op) return;
        if (i % 3 == 0) op->changePhase(kPhaseSucceeded);
        if (i % 3 == 1) op->operationFailed(std::nullopt);
        if (i % 3 == 2) op->cancel();
      });
    };
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(queue->enqueue(ops[i]));
    if (i % 7 == 3) ops[i - 1]->cancel();  // cancels racing with the hand-over
  }
  ASSERT_TRUE(waitUntil([&] { return completed.count() == kCount; }, std::chrono::seconds(30)));

  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_FALSE(queue->isRunning());
  std::lock_guard lock(orderMutex);
  for (qsizetype k = 1; k < grantOrder.size(); ++k) EXPECT_LT(grantOrder[k - 1], grantOrder[k]);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_LE(ops[i]->grants.load(), 1) << i;
    // Only an operation canceled before its turn goes without the device.
    if (ops[i]->grants.load() == 0) {
      EXPECT_EQ(statusOf(ops[i]->token()), int(kCompletedOperationStatusCanceled)) << i;
    }
  }
}
