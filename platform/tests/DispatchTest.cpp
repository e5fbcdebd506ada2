#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/PoolWait.h"
#include "tests/support/TestEnv.h"

#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

TEST(DispatchQueue, RunsBlocksInOrderOnItsOwnThread) {
  std::vector<int> order;
  std::mutex m;
  QThread* seen = nullptr;
  {
    DispatchQueue queue(QStringLiteral("test.queue"));
    for (int i = 0; i < 100; ++i) {
      queue.async([&, i] {
        std::lock_guard lock(m);
        order.push_back(i);
        seen = QThread::currentThread();
      });
    }
    int fromSync = 0;
    queue.sync([&] { fromSync = int(order.size()); });
    EXPECT_EQ(fromSync, 100);  // sync runs after everything queued before it
    EXPECT_NE(seen, QThread::currentThread());
    queue.async([&] { order.push_back(100); });
  }  // the destructor drains the queue
  ASSERT_EQ(order.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[size_t(i)], i);
}

TEST(DispatchQueue, SyncFromItsOwnThreadDoesNotDeadlock) {
  DispatchQueue queue(QStringLiteral("test.reentrant"));
  bool inner = false;
  queue.sync([&] { queue.sync([&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

TEST(Dispatch, MainBlocksRunOnTheMainThread) {
  DispatchQueue queue(QStringLiteral("test.main"));
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> done{false};
  queue.async([&] {
    EXPECT_FALSE(isMainThread());
    dispatchMain([&] {
      ranOnMain = isMainThread();
      done = true;
    });
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return done.load(); }));
  EXPECT_TRUE(ranOnMain);

  // A queue may wait for the main thread as long as the main thread does not wait for it.
  std::atomic<int> value{0};
  queue.async([&] { dispatchMainSync([&] { value = isMainThread() ? 1 : 2; }); });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return value.load() != 0; }));
  EXPECT_EQ(value, 1);
}

// Plain data handed along with the work: under ThreadSanitizer these hand-overs go through Qt's
// own locks, which it cannot see, so the queue, the pool and the thread's end mark them.
TEST(Dispatch, PlainDataGoesWithTheHandOver) {
  struct Box {
    int before = 0;
    int inside = 0;
  };
  auto box = std::make_unique<Box>();
  {
    DispatchQueue queue(QStringLiteral("test.handover"));
    box->before = 1;
    queue.async([&] { box->inside = box->before + 1; });
    int seen = 0;
    queue.sync([&] { seen = box->inside; });
    EXPECT_EQ(seen, 2);
    box->before = 3;
    queue.async([&] { box->inside = box->before + 1; });
  }  // the destructor waits for the thread's end
  EXPECT_EQ(box->inside, 4);

  box->before = 5;
  std::atomic<bool> done{false};
  dispatchGlobal([&] {
    box->inside = box->before + 1;
    dispatchMain([&] {
      box->inside += 1;
      done = true;
    });
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return done.load(); }));
  EXPECT_EQ(box->inside, 7);
  box.reset();  // freed here after the other threads wrote to it
}

// A block of the shared pool that waits for work queued behind it lets that work run, also when
// the pool has one thread (a one-core computer, or a process bound to one core).
TEST(Dispatch, APoolBlockThatWaitsLetsTheWorkItWaitsForRun) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  std::mutex mutex;
  std::condition_variable changed;
  bool ran = false;
  bool giveUp = false;
  dispatchGlobal([&] {
    dispatchGlobal([&] {
      std::lock_guard lock(mutex);
      ran = true;
      changed.notify_all();
    });
    const PoolWait wait;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ran || giveUp; });
  });
  const auto hasRun = [&] {
    std::lock_guard lock(mutex);
    return ran;
  };
  const bool ranWhileWaited = ostrel::test::waitUntil(hasRun, std::chrono::seconds(20));
  {
    std::lock_guard lock(mutex);
    giveUp = true;
    changed.notify_all();
  }
  EXPECT_TRUE(hb::waitForDone(pool, 20000));
  pool.setMaxThreadCount(threads);
  EXPECT_TRUE(ranWhileWaited);
  EXPECT_TRUE(hasRun());
}

// The pool's rest: its threads get the rest as their expiry, and what runs at the end of a rest
// runs a rest after a burst of blocks has ended, never while a block runs, and once per burst;
// single blocks (a timer's now and then) start no rest. The looks at the end of a rest are
// scheduled here and run by the test, in place of the main thread's timers.
TEST(Dispatch, WhatRunsAtTheEndOfAPoolRestWaitsForTheBurstToEnd) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int expiry = pool.expiryTimeout();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(std::max(threads, 2));  // two blocks at once also on one core
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, Block>> looks;
  std::atomic<int> rests{0};
  setPoolRest(
      4000, [&] { ++rests; },
      [&](int milliseconds, Block look) {
        std::lock_guard lock(mutex);
        looks.emplace_back(milliseconds, std::move(look));
      });
  EXPECT_EQ(pool.expiryTimeout(), 4000);
  const auto scheduled = [&] {
    std::lock_guard lock(mutex);
    return looks.size();
  };
  const auto runLook = [&](size_t index) {
    Block look;
    {
      std::lock_guard lock(mutex);
      look = looks.at(index).second;
    }
    look();
  };
  // Runs a block on the pool that holds it until `release` is set.
  bool release = false;
  std::atomic<int> running{0};
  const auto hold = [&] {
    dispatchGlobal([&] {
      ++running;
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return release; });
      --running;
    });
  };
  const auto letGo = [&] {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  };
  const auto holdAgain = [&] {
    EXPECT_TRUE(hb::waitForDone(pool, 20000));
    std::lock_guard lock(mutex);
    release = false;
  };
  const auto runOne = [&] {
    dispatchGlobal([] {});
    EXPECT_TRUE(hb::waitForDone(pool, 20000));
  };

  // Single blocks one after another: no burst, nothing scheduled.
  runOne();
  runOne();
  EXPECT_EQ(scheduled(), 0u);

  // Two blocks at once: the first to end schedules nothing, the last one a look after a rest.
  hold();
  hold();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return running.load() == 2; }));
  EXPECT_EQ(scheduled(), 0u);
  letGo();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return scheduled() == 1; }));
  holdAgain();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(looks[0].first, 4000);
  }

  // A block that runs when the look comes: nothing now, the block's end looks again.
  hold();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return running.load() == 1; }));
  runLook(0);
  EXPECT_EQ(rests, 0);
  EXPECT_EQ(scheduled(), 1u);
  letGo();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return scheduled() == 2; }));
  holdAgain();
  runOne();  // a timer's block during the rest: one look pending at a time
  EXPECT_EQ(scheduled(), 2u);
  runLook(1);
  EXPECT_EQ(rests, 1);

  // After the rest, single blocks again schedule nothing, and a look left over finds no burst.
  runOne();
  EXPECT_EQ(scheduled(), 2u);
  runLook(1);
  EXPECT_EQ(rests, 1);

  // Turned off: a burst schedules nothing.
  setPoolRest(0);
  hold();
  hold();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return running.load() == 2; }));
  letGo();
  EXPECT_TRUE(hb::waitForDone(pool, 20000));
  EXPECT_EQ(scheduled(), 2u);
  pool.setExpiryTimeout(expiry);
  pool.setMaxThreadCount(threads);
}

// A program whose last owner of a queue is a block still posted to the main thread, while the
// queue's thread waits in a block for a thread that a shutdown routine ends. When that routine
// stops the queues first, the block gets its answer and the program ends, every time; when it
// does not, the queue's thread can never end, and the program still ends, leaving it running.
// The shutdown routine stops the queues while the last owner of one lets it go on another
// thread (an operation released by a pool thread as the program ends): the queue waits for the
// stop it is in, and its thread object never goes while the thread runs (which would abort).
TEST(DispatchShutdown, AQueueLetGoWhileTheShutdownStopsItWaitsForTheStop) {
  for (int round = 0; round < 20; ++round) {
    auto queue = std::make_unique<platform::DispatchQueue>(QStringLiteral("test.letgo"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> inBlock;
    queue->async([released, &inBlock] {
      inBlock.set_value();
      released.wait();
    });
    inBlock.get_future().wait();
    std::thread stopper([] { platform::stopDispatchQueues(); });
    std::thread owner([&queue, round] {
      // Both orders: the owner before the stopper has the queue, and after.
      std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
      queue.reset();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    release.set_value();
    stopper.join();
    owner.join();
    EXPECT_EQ(queue, nullptr);
  }
}

namespace {
std::tuple<int, QString, QString> runExitProbe(const QString& mode) {
  QProcess probe;
  probe.start(ostrel::test::binaryDir() + QStringLiteral("/tests/dispatch_exit_probe"), {mode});
  const bool ended = probe.waitForFinished(60000);
  if (!ended) probe.kill(), probe.waitForFinished();
  return std::make_tuple(ended && probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1,
                         QString::fromUtf8(probe.readAllStandardOutput()),
                         QString::fromUtf8(probe.readAllStandardError()));
}
}  // namespace

// The exit steps run in their one order whatever order their routines were added in: the
// device threads' while the queues still run, then the queues, the requests' and the networking.
TEST(DispatchShutdown, TheExitStepsRunInTheirOrderWhateverOrderTheyWereAddedIn) {
  const auto [code, out, err] = runExitProbe(QStringLiteral("steps"));
  EXPECT_EQ(code, 0) << err.toStdString();
  EXPECT_EQ(out, QStringLiteral("devices queue running\nrequests queue stopped\nnetworking queue stopped\n"));
}

// A queue let go in one of its own blocks goes once that block is over, from the main thread,
// with its thread ended.
TEST(DispatchShutdown, AQueueDeletedFromItsOwnBlockGoesAfterIt) {
  auto queue = std::make_unique<platform::DispatchQueue>(QStringLiteral("test.own"));
  QPointer<QObject> context = queue->context();
  std::atomic<bool> handedOver{false};
  platform::DispatchQueue* raw = queue.release();
  raw->async([raw, &handedOver] {
    platform::deleteQueue(std::unique_ptr<platform::DispatchQueue>(raw));
    handedOver = true;
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return handedOver.load() && context.isNull(); }));
}

TEST(DispatchShutdown, AProgramThatEndsWithWorkPendingEnds) {
  const auto run = runExitProbe;
  for (int i = 0; i < 50; ++i) {
    const auto [code, out, err] = run(QStringLiteral("ordered"));
    ASSERT_EQ(code, 0) << "run " << i << ": " << err.toStdString();
    ASSERT_EQ(out, QStringLiteral("served\n")) << "run " << i;
  }
  const auto [code, out, err] = run(QStringLiteral("stuck"));
  EXPECT_EQ(code, 0) << err.toStdString();
  EXPECT_TRUE(out.isEmpty());
  EXPECT_TRUE(err.contains(QStringLiteral("probe.queue: its thread did not end within"))) << err.toStdString();
}
