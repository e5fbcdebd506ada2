#include "platform/Promise.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace {
Error failure(qint64 code) { return Error(QStringLiteral("PromiseTest"), code); }
}  // namespace

TEST(Promise, SettlesOnceFromAnyThread) {
  Promise<int> promise;
  std::vector<std::thread> threads;
  std::atomic<int> winners{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const bool won = (i % 2) ? promise.fulfill(i) : promise.reject(failure(i));
      if (won) ++winners;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  const bool fulfilled = promise.wait().has_value();
  EXPECT_FALSE(promise.fulfill(100));
  EXPECT_EQ(promise.wait().has_value(), fulfilled);  // a later settlement changes nothing
}

TEST(Promise, StepsRunOnTheirQueueInOrder) {
  DispatchQueue download(QStringLiteral("test.download"));
  DispatchQueue transfer(QStringLiteral("test.transfer"));
  std::mutex m;
  std::vector<QString> trail;
  auto note = [&](const QString& what) {
    std::lock_guard lock(m);
    trail.push_back(what);
  };
  Promise<void> start;
  auto done = start
                  .then(&download,
                        [&] {
                          note(download.isCurrent() ? "download" : "?");
                          return 3;
                        })
                  .then(&transfer,
                        [&](int n) {
                          note(transfer.isCurrent() ? "transfer" : "?");
                          return Promise<QString>::resolved(QString::number(n * 2));
                        })
                  .then(nullptr,
                        [&](const QString& s) {
                          note(QThread::currentThread() != download.thread() ? "pool" : "?");
                          return s.toInt() + 1;
                        })
                  .always(nullptr, [&] { note("always"); });
  start.fulfill();
  const auto result = done.wait();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(trail, (std::vector<QString>{"download", "transfer", "pool", "always"}));
}

TEST(Promise, AFailureSkipsTheStepsUpToItsCatchAndTheFinalStep) {
  struct Row {
    const char* name;
    int failAt;  // 0 none, 1 a rejected promise, 2 one from the second step, 3 a pending promise rejected later
  };
  for (const Row& row : {Row{"no failure", 0}, Row{"rejected", 1}, Row{"second step", 2}, Row{"later", 3}}) {
    SCOPED_TRACE(row.name);
    std::atomic<bool> secondRan{false};
    std::atomic<int> caught{0};
    std::atomic<bool> alwaysRan{false};
    Promise<void> later;
    auto chain = async(nullptr,
                       [&]() -> Promise<int> {
                         if (row.failAt == 1) return Promise<int>::rejected(failure(1));
                         if (row.failAt == 3) {
                           Promise<int> p;
                           later.then(nullptr, [p] { p.reject(failure(3)); });
                           return p;
                         }
                         return Promise<int>::resolved(5);
                       })
                     .then(nullptr,
                           [&](int v) {
                             return row.failAt == 2 ? Promise<int>::rejected(failure(2)) : Promise<int>::resolved(v);
                           })
                     .then(nullptr, [&](int) { secondRan = true; })
                     .catchError(nullptr, [&](const Error& e) { caught = int(e.code()); })
                     .always(nullptr, [&] { alwaysRan = true; });
    later.fulfill();
    Error error;
    const auto result = chain.wait(&error);
    EXPECT_EQ(result.has_value(), row.failAt == 0);
    if (row.failAt) {
      EXPECT_EQ(error.code(), row.failAt);
    }
    EXPECT_EQ(secondRan.load(), row.failAt == 0);
    EXPECT_EQ(caught.load(), row.failAt);
    EXPECT_TRUE(alwaysRan.load());
  }
}

TEST(Promise, AStepOnASettledPromiseStillRuns) {
  auto p = Promise<int>::resolved(4);
  EXPECT_EQ(p.then(nullptr, [](int v) { return v + 1; }).wait(), 5);
  auto r = Promise<int>::rejected(failure(9));
  Error error;
  EXPECT_FALSE(r.then(nullptr, [](int v) { return v; }).wait(&error));
  EXPECT_EQ(error.code(), 9);
}
