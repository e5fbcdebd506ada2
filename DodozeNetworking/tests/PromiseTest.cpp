// The promise: settled once from any thread, handlers on the thread the caller names.

#include "DodozeNetworking/Promise.h"
#include "platform/Dispatch.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using dodozenetworking::Promise;
using ostrel::test::waitUntil;

TEST(networkingPromise, SettlesOnceWhicheverThreadComesFirst) {
  for (int round = 0; round < 20; ++round) {
    Promise<int> promise;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        const bool won = i % 2 ? promise.fulfill(i) : promise.reject(Error(QStringLiteral("test"), i));
        if (won) ++winners;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_FALSE(promise.isPending());
    // A later attempt changes nothing.
    const bool wasFulfilled = promise.isFulfilled();
    EXPECT_FALSE(promise.fulfill(99));
    EXPECT_EQ(promise.isFulfilled(), wasFulfilled);
  }
}

TEST(networkingPromise, HandlersRunOnTheNamedThreadAfterTheCallReturns) {
  platform::DispatchQueue queue(QStringLiteral("promise-test"));
  Promise<int> promise;
  std::atomic<QThread*> fulfilledOn{nullptr};
  std::atomic<QThread*> defaultOn{nullptr};
  promise.then(queue.context(), [&](const int& v) {
    EXPECT_EQ(v, 7);
    fulfilledOn = QThread::currentThread();
  });
  promise.then([&](const int&) { defaultOn = QThread::currentThread(); });
  std::thread([&] { promise.fulfill(7); }).join();
  ASSERT_TRUE(waitUntil([&] { return fulfilledOn.load() && defaultOn.load(); }));
  EXPECT_EQ(fulfilledOn.load(), queue.thread());
  EXPECT_EQ(defaultOn.load(), QThread::currentThread());

  // Attached after settling: still runs, but not inside the attaching call.
  bool ran = false;
  Promise<int>::rejected(testsupport::testError(QStringLiteral("test"), testsupport::kTestQueryRefused))
      .catchError([&](const Error& e) { ran = e.code() == testsupport::kTestQueryRefused; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(networkingPromise, HandlerOfAContextThatIsGoneDoesNotRun) {
  Promise<int> promise;
  bool ran = false;
  auto* context = new QObject();
  promise.then(context, [&](const int&) { ran = true; });
  delete context;
  promise.fulfill(1);
  bool later = false;
  promise.then([&](const int&) { later = true; });
  ASSERT_TRUE(waitUntil([&] { return later; }));
  EXPECT_FALSE(ran);
}
