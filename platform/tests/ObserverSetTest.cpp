#include "platform/ObserverSet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using platform::ObserverSet;

namespace {

struct Listener {
  std::function<void(Listener&)> onEvent;
  std::atomic<int> calls{0};
  void event() {
    ++calls;
    if (onEvent) onEvent(*this);
  }
};

void notify(ObserverSet<Listener*>& set) {
  set.forEach([](Listener* l) { l->event(); });
}

}  // namespace

TEST(ObserverSet, ObserversChangeTheSetFromWithinTheirCall) {
  ObserverSet<Listener*> set;
  Listener first, second, third, added;
  // The first removes the second and itself and adds a new one; the third removes the one
  // the first added. Nothing deadlocks, removed observers are skipped in the same round and
  // an observer added during a round waits for the next.
  first.onEvent = [&](Listener& self) {
    set.remove(&second);
    set.remove(&self);
    set.add(&added);
  };
  third.onEvent = [&](Listener&) {
    if (third.calls == 2) set.remove(&added);
  };
  set.add(&first);
  set.add(&second);
  set.add(&third);

  notify(set);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(third.calls, 1);
  EXPECT_EQ(added.calls, 0);

  notify(set);  // the third runs before the added one and removes it
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(third.calls, 2);
  EXPECT_EQ(added.calls, 0);
  EXPECT_EQ(set.size(), 1u);
}

TEST(ObserverSet, AddIsOncePerObserverAndInsertHandsOutIds) {
  ObserverSet<Listener*> pointers;
  Listener l;
  EXPECT_TRUE(pointers.add(&l));
  EXPECT_FALSE(pointers.add(&l));
  EXPECT_TRUE(pointers.contains(&l));
  EXPECT_TRUE(pointers.remove(&l));
  EXPECT_FALSE(pointers.remove(&l));

  ObserverSet<std::function<void()>> callbacks;
  int calls = 0;
  const auto a = callbacks.insert([&] { calls += 1; });
  const auto b = callbacks.insert([&] { calls += 10; });
  EXPECT_NE(a, b);
  callbacks.forEach([](const std::function<void()>& f) { f(); });
  EXPECT_TRUE(callbacks.remove(a));
  EXPECT_FALSE(callbacks.remove(a));
  callbacks.forEach([](const std::function<void()>& f) { f(); });
  EXPECT_EQ(calls, 21);
}

// Removal from another thread waits for the call under way and no call starts after it returns.
TEST(ObserverSet, RemovalWaitsForARunningCallOnAnotherThread) {
  ObserverSet<Listener*> set;
  Listener l;
  std::promise<void> entered, release;
  auto releaseFuture = release.get_future().share();
  std::atomic<bool> removed{false};
  std::atomic<int> callsAfterRemoval{0};
  l.onEvent = [&](Listener& self) {
    if (removed) ++callsAfterRemoval;
    if (self.calls == 1) {
      entered.set_value();
      releaseFuture.wait();
    }
  };
  set.add(&l);

  std::thread poster([&] { notify(set); });
  entered.get_future().wait();
  auto removal = std::async(std::launch::async, [&] {
    set.remove(&l);
    removed = true;
  });
  EXPECT_EQ(removal.wait_for(100ms), std::future_status::timeout) << "removal returned during the call";
  release.set_value();
  removal.get();
  poster.join();
  for (int i = 0; i < 3; ++i) notify(set);
  EXPECT_EQ(callsAfterRemoval.load(), 0);
  EXPECT_EQ(l.calls, 1);
}

// No lock is held during a call: two threads can be inside the same observer at once, and an
// observer that waits on another thread's delivery does not lock it out.
TEST(ObserverSet, CallsOnTwoThreadsDoNotLockEachOtherOut) {
  ObserverSet<std::function<void()>> set;
  std::mutex mutex;
  std::condition_variable entered;
  int inside = 0;
  std::atomic<bool> bothInside{false};
  set.insert([&] {
    std::unique_lock lock(mutex);
    ++inside;
    entered.notify_all();
    // Each call waits for the other to come in (5 s is only a safety net: a lock held during the
    // call keeps the other out for good).
    if (entered.wait_for(lock, 5s, [&] { return inside >= 2; })) bothInside = true;
  });
  auto deliver = [&] { set.forEach([](const std::function<void()>& f) { f(); }); };
  std::thread a(deliver), b(deliver);
  a.join();
  b.join();
  EXPECT_TRUE(bothInside.load());
}

// Many threads deliver while observers come and go; a removed observer never runs once its
// removal has returned.
TEST(ObserverSet, ConcurrentChurnNeverCallsARemovedObserver) {
  ObserverSet<Listener*> set;
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < 3; ++i) {
    posters.emplace_back([&] {
      while (!stop) notify(set);
    });
  }
  for (int round = 0; round < 200; ++round) {
    auto gone = std::make_shared<std::atomic<bool>>(false);
    Listener l;
    l.onEvent = [gone, &violations](Listener&) {
      if (*gone) ++violations;
    };
    set.add(&l);
    std::this_thread::yield();
    set.remove(&l);
    *gone = true;
  }
  stop = true;
  for (auto& t : posters) t.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(set.size(), 0u);
}
