// Events on the process-wide group of 32 bits, and callback timers.

#include "GLO/GLO_Exception.h"
#include "WIN/WIN_Event.h"
#include "WIN/WIN_Timer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(LegacyEventTest, ThirtyTwoEventsAndTheFreedBitIsReused) {
  ASSERT_EQ(win::Event_t::AllocatedBits(), 0u);
  std::vector<std::unique_ptr<win::Event_t>> events;
  for (int i = 0; i < 32; ++i) events.push_back(std::make_unique<win::Event_t>());
  EXPECT_EQ(win::Event_t::AllocatedBits(), 0xFFFFFFFFu);
  EXPECT_THROW(win::Event_t(), glo::Assert_t);
  const uint32_t freed = events[5]->Bit();
  events[5].reset();
  win::Event_t again;
  EXPECT_EQ(again.Bit(), freed);
  // A copy shares the bit; the bit goes with the last copy.
  {
    win::Event_t copy = again;
    EXPECT_EQ(copy.Bit(), freed);
  }
  EXPECT_EQ(win::Event_t::AllocatedBits(), 0xFFFFFFFFu);
}

TEST(LegacyEventTest, OnlyTheAllowedFormIsMade) {
  EXPECT_THROW(win::Event_t(1, 1, 0, nullptr), glo::Assert_t);
  EXPECT_THROW(win::Event_t(0, 0, 0, nullptr), glo::Assert_t);
  EXPECT_THROW(win::Event_t(0, 1, 1, nullptr), glo::Assert_t);
  EXPECT_THROW(win::Event_t(0, 1, 0, L"name"), glo::Assert_t);
  EXPECT_THROW(win::Event_t::WaitForMultiple({}, 0), glo::Assert_t);
}

TEST(LegacyEventTest, WaitsConsumeOnlyTheirOwnBits) {
  win::Event_t a, b, c;
  // Set twice: one wait is satisfied, the next finds nothing.
  a.Set();
  a.Set();
  EXPECT_TRUE(a.Wait(0));
  EXPECT_FALSE(a.Wait(0));
  // A wait for A while B is set leaves B for its own waiter.
  b.Set();
  EXPECT_EQ(a.Wait(a.Bit(), 10), 0u);
  EXPECT_TRUE(b.Wait(0));
  // WaitForMultiple on [A, B, C] with B set.
  b.Set();
  c.SetBits(0);
  EXPECT_EQ(win::Event_t::WaitForMultiple({&a, &b, &c}, 0), (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(b.Wait(0));
  // Reset clears a set bit and tells whether it was set.
  c.Set();
  EXPECT_TRUE(c.Reset());
  EXPECT_FALSE(c.Reset());
}

TEST(LegacyEventTest, AnotherThreadWakesTheWaiter) {
  win::Event_t event;
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    event.Set();
  });
  EXPECT_TRUE(event.Wait(5000));
  setter.join();
}

using Clock = std::chrono::steady_clock;

class CountingHandler : public win::TimerEventIntf_t {
 public:
  void HandleTimeout() override {
    if (fires == 0) firstFire = Clock::now().time_since_epoch().count();
    ++fires;
  }
  Clock::time_point FirstFire() const { return Clock::time_point(Clock::duration(firstFire.load())); }
  std::atomic<int> fires{0};
  std::atomic<Clock::rep> firstFire{0};
};

// Polls `condition` (real time, a safety net only: a timer is never asked to be on time).
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(LegacyCallbackTimerTest, OneShotRepeatingAndRestart) {
  CountingHandler handler;
  win::CallbackTimer_t timer;
  timer.SetHandler(&handler);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.Interval(), 100u);

  // A one-shot fires once and stops; the interval stays.
  timer.OneShot(5);
  ASSERT_TRUE(waitFor([&] { return handler.fires == 1; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(handler.fires, 1);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.Interval(), 100u);

  // Repeating until stopped.
  handler.fires = 0;
  timer.Start(2);
  ASSERT_TRUE(waitFor([&] { return handler.fires >= 3; }));
  timer.Stop();
  std::this_thread::sleep_for(20ms);
  const int afterStop = handler.fires;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(handler.fires, afterStop);

  // OneShot on a repeating timer ends the repetition and fires once.
  handler.fires = 0;
  timer.Start(1000);
  timer.OneShot(5);
  ASSERT_TRUE(waitFor([&] { return handler.fires == 1; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(handler.fires, 1);
  EXPECT_FALSE(timer.IsRunning());
}

TEST(LegacyCallbackTimerTest, RestartPushesTheFireBackAndDurationRules) {
  CountingHandler handler;
  win::CallbackTimer_t timer;
  timer.SetHandler(&handler);
  // A second Start before the first fire replaces it: the first fire comes a whole interval after
  // the second Start, not one after the first. A timer is never early, however loaded the
  // computer, so only that lower bound is checked, and only when the second Start came well
  // before the first one's fire was due (a test thread held up by a loaded computer cannot tell).
  const Clock::time_point started = Clock::now();
  timer.Start(200);
  std::this_thread::sleep_for(100ms);
  const Clock::time_point restarted = Clock::now();
  timer.Start(200);
  if (Clock::now() - started < 150ms) {
    ASSERT_TRUE(waitFor([&] { return handler.fires != 0; }));
    EXPECT_GE(handler.FirstFire() - restarted, 200ms);
  }
  timer.Stop();
  handler.fires = 0;

  // Duration on a stopped timer changes nothing.
  timer.Duration(7);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.Interval(), 200u);
  // On a running timer with another interval it restarts with the new one.
  timer.Start(1000);
  timer.Duration(1000);
  EXPECT_EQ(timer.Interval(), 1000u);
  timer.Duration(2);
  EXPECT_EQ(timer.Interval(), 2u);
  EXPECT_TRUE(waitFor([&] { return handler.fires >= 2; }));
  timer.Stop();
}

TEST(LegacyCallbackTimerTest, DestroyedTimerNeverCalls) {
  CountingHandler handler;
  const Clock::time_point started = Clock::now();
  {
    win::CallbackTimer_t timer;
    timer.SetHandler(&handler);
    timer.OneShot(20);
  }
  // Judged only when the timer went before its fire was due (a test thread held up by a loaded
  // computer may let it fire first, as it should).
  const bool destroyedInTime = Clock::now() - started < 20ms;
  std::this_thread::sleep_for(60ms);
  if (destroyedInTime) {
    EXPECT_EQ(handler.fires, 0);
  }
}

}  // namespace
