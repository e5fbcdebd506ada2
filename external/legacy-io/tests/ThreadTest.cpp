// Marshalled values on byte stacks, per-thread in-process ports with asynchronous and
// synchronous calls, cancel requests and waits, locks and owner counts.

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Base.h"
#include "THR/THR_Object.h"
#include "THR/THR_Port.h"
#include "WIN/WIN_Lock.h"
#include "WIN/WIN_Misc.h"
#include "tests/support/ThreadState.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(LegacyStackTest, ValuesPopInReverseOrder) {
  thr::Stack_t stack;
  stack << std::string("abc");
  EXPECT_EQ(stack.Size(), 11u);
  stack << std::string() << std::wstring(L"\u00E9\U0001F600") << uint16_t(7) << true;
  bool flag = false;
  uint16_t number = 0;
  std::wstring wide;
  std::string empty = "x", text;
  stack >> flag >> number >> wide >> empty >> text;
  EXPECT_TRUE(flag);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(wide, L"\u00E9\U0001F600");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(stack.Empty());
  // Any byte but 0 pops as true (outside bytes are no valid bool objects).
  stack << uint8_t(0xAC) << uint8_t(0);
  stack >> flag;
  EXPECT_FALSE(flag);
  stack >> flag;
  EXPECT_TRUE(flag);
}

TEST(LegacyStackTest, UnderflowReportsSizesAndDump) {
  const uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
  thr::Stack_t stack(bytes, bytes + 3);
  uint64_t value = 0;
  try {
    stack >> value;
    ADD_FAILURE() << "popped 8 bytes from 3";
  } catch (const thr::BadStackException_t& e) {
    const std::string expected =
        "Requested Data Size: 8\nStack Size: 3\nStack Contents:\n0000: aa bb cc " + std::string(13 * 3, ' ') + "  \n";
    EXPECT_EQ(std::string(e.what()), expected);
  }
  // A count claiming more than the stack holds never allocates for it.
  thr::Stack_t lying;
  lying << uint64_t(1) << uint64_t(0xFFFFFFFFFFFFull);
  std::wstring text;
  EXPECT_THROW(lying >> text, thr::BadStackException_t);
}

// A counter living on one thread, reached through its port.
class Counter_t : public thr::Object_t {
 public:
  enum : thr::Function_t { eAdd = 4, eGet = 5 };
  Counter_t();
  int value = 0;
  std::atomic<int> canceled{0};
  void Canceled() const override { const_cast<Counter_t*>(this)->canceled++; }
};

class CounterReference_t : public thr::LocalReference_t {
 public:
  explicit CounterReference_t(Counter_t& counter) : LocalReference_t(counter), mCounter(counter) {}
  void Call(const thr::Function_t& function, thr::Stack_t& stack) override {
    if (function == Counter_t::eAdd) {
      int amount = 0;
      stack >> amount;
      if (!stack.Empty()) throw thr::Exception_t(__FILE__, __LINE__, L"arguments left");
      mCounter.value += amount;
    } else if (function == Counter_t::eGet) {
      stack << mCounter.value;
    } else {
      throw thr::Exception_t(__FILE__, __LINE__, L"unknown function");
    }
  }
  const char* Name() const override { return "CounterReference_t"; }

 private:
  Counter_t& mCounter;
};

Counter_t::Counter_t() { AddReference(std::make_unique<CounterReference_t>(*this)); }

// The calling side, written here since the system itself sends no calls: a reply port of its
// own that collects 300 and 400 answers.
class Caller_t : public thr::MessageHandlerIntf_t {
 public:
  Caller_t() : mPort(this) {}
  void ProcessMessage(thr::Stack_t& stack, uint32_t messageId, const std::wstring&) override {
    replies.emplace_back(messageId, stack);
  }
  void Send(uint32_t messageId, thr::Stack_t stack, const thr::ObjectId_t& id, thr::Function_t function,
            const std::wstring& port) {
    stack << function << id;
    mPort.SendStack(messageId, stack, port);
  }
  std::vector<std::pair<uint32_t, thr::Stack_t>> replies;

 private:
  thr::MessagePort_t mPort;
};

TEST(LegacyPortTest, CallsRunOnTheObjectsThread) {
  std::promise<std::pair<thr::ObjectId_t, std::wstring>> ready;
  std::atomic<bool> stop{false};
  std::atomic<int> seen{-1};
  std::thread owner([&] {
    Counter_t counter;
    ready.set_value({counter.Id(), thr::LocalPort_t::GetLocalPort().Name()});
    while (!stop) {
      thr::ProcessMessageUntil(win::AbsoluteTimeNow() + 0.02);
      seen = counter.value;
    }
  });
  const auto [id, port] = ready.get_future().get();
  Caller_t caller;
  thr::Stack_t add;
  add << int(5);
  caller.Send(thr::gcAsyncCall, add, id, Counter_t::eAdd, port);
  caller.Send(thr::gcSyncCall, thr::Stack_t(), id, Counter_t::eGet, port);
  caller.Send(thr::gcSyncCall, thr::Stack_t(), thr::ObjectId_t(), Counter_t::eGet, port);
  caller.Send(thr::gcAsyncCall, thr::Stack_t(), thr::ObjectId_t(), Counter_t::eGet, port);  // ignored
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (caller.replies.size() < 2 && std::chrono::steady_clock::now() < deadline)
    thr::ProcessMessageUntil(win::AbsoluteTimeNow() + 0.02);
  stop = true;
  owner.join();

  ASSERT_EQ(caller.replies.size(), 2u);
  auto& [doneId, done] = caller.replies[0];
  EXPECT_EQ(doneId, thr::gcReplyDone);
  thr::ObjectId_t repliedId;
  thr::Function_t function = 0;
  int value = 0;
  done >> repliedId >> function >> value;
  EXPECT_EQ(repliedId, id);
  EXPECT_EQ(function, thr::Function_t(Counter_t::eGet));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(caller.replies[1].first, thr::gcReplyNoObject);
  EXPECT_TRUE(caller.replies[1].second.Empty());  // only the replying port's name, popped already
  EXPECT_EQ(seen, 5);
  EXPECT_THROW(thr::MessagePort_t{port}, thr::Exception_t);  // the thread's port went with its last object
}

TEST(LegacyPortTest, ReservedFunctionsOnlyInAsynchronousCalls) {
  Counter_t counter;
  const std::wstring port = thr::LocalPort_t::GetLocalPort().Name();
  Caller_t caller;
  caller.Send(thr::gcAsyncCall, thr::Stack_t(), counter.Id(), thr::gcRetain, port);
  caller.Send(thr::gcAsyncCall, thr::Stack_t(), counter.Id(), thr::gcRequestCancel, port);
  caller.Send(thr::gcSyncCall, thr::Stack_t(), counter.Id(), thr::gcRetain, port);  // reaches Call: rejected, no reply
  for (int i = 0; i < 3; ++i) thr::ProcessMessageWithNoWait();
  EXPECT_EQ(counter.RetainCount(), 1u);
  EXPECT_EQ(counter.canceled, 1);
  thr::ProcessMessageWithNoWait();
  EXPECT_TRUE(caller.replies.empty());
  counter.Release();
  EXPECT_THROW(counter.Release(), thr::Exception_t);
  EXPECT_TRUE(glo::Blackbox().CurrentText().find("Snapshot: Calling function 0 on object CounterReference_t") !=
              std::string::npos);
}

TEST(LegacyPortTest, RunLoopServesUntilReleased) {
  Counter_t counter;
  counter.Retain();
  win::PerformBlockAfterDelay([&] { counter.Release(); }, 0);
  EXPECT_EQ(thr::RunLoop_t::Current()->Pending(), 1u);  // not at once
  counter.RunLoop();
  EXPECT_EQ(counter.RetainCount(), 0u);
}

TEST(LegacyCancelTest, WaitsEndWhenCancellationIsRequested) {
  thr::CancelRequestedFunctor_t cancel;
  const auto start = std::chrono::steady_clock::now();
  thr::Delay(100, cancel);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

  // The request comes while the wait is under way: once this thread sleeps in it.
  const pid_t waiter = gettid();
  std::atomic<bool> waited{false};
  std::thread setter([&] {
    ostrel::test::waitUntilAsleep(waiter, [&] { return waited.load(); });
    cancel.Set();
  });
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_THROW(thr::Delay(60000, cancel), glo::Terminate_t);
  waited = true;
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  setter.join();
  EXPECT_EQ(cancel.Wait(win::gcDurationInfinite).completed, 0);

  auto clone = static_cast<const thr::CancelRequestedFunctor_t&>(cancel).Clone();
  EXPECT_FALSE((*clone)());  // a clone of a functor without an object starts clear

  Counter_t counter;
  counter.Retain();
  counter.ResetCancel();
  auto forwarding = static_cast<const thr::CancelRequestedFunctor_t&>(counter.CancelFunctor()).Clone();
  EXPECT_THROW(forwarding->Set(), glo::Assert_t);
  EXPECT_FALSE((*forwarding)());
  counter.RequestCancel();
  EXPECT_FALSE(counter.CancelRequested());  // a query clears the flag first
  counter.Release();
  EXPECT_TRUE(counter.CancelRequested());  // retain count 0
}

TEST(LegacyThreadTest, StartedThreadsGetTheirArguments) {
  static std::promise<std::string> result;
  thr::Stack_t arguments;
  arguments << std::string("hello");
  thr::StartThread(
      [](thr::Stack_t& stack) {
        std::string text;
        stack >> text;
        result.set_value(text);
      },
      arguments);
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), "hello");
}

TEST(LegacyThreadTest, MainThreadBlocksRunOnTheMainRunLoop) {
  EXPECT_TRUE(win::IsMainThread());
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    EXPECT_FALSE(win::IsMainThread());
    win::PerformBlockOnMainThread([&] { ran = true; }, true);
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!ran && std::chrono::steady_clock::now() < deadline) thr::ProcessMessageUntil(win::AbsoluteTimeNow() + 0.01);
  worker.join();
  EXPECT_TRUE(ran);
  thr::ProcessMessageUntil(win::AbsoluteTimeNow() - 5);  // in the past: returns at once
}

TEST(LegacyLockTest, RecursiveSectionsAndOwnerCounts) {
  win::CriticalSection_t section;
  section.Enter();
  section.Enter();
  section.Leave();
  section.Leave();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    win::SmartCriticalSection_t guard(section);
    entered = true;
  });
  other.join();
  EXPECT_TRUE(entered);

  win::DummyCriticalSection_t dummy;
  dummy.Enter();
  std::thread second([&] { dummy.Enter(); });
  second.join();

  struct Counted : glo::ThreadSafeRefCounter_t {
    explicit Counted(bool& gone) : mGone(gone) {}
    ~Counted() override { mGone = true; }
    bool& mGone;
  };
  bool gone = false;
  auto* counted = new Counted(gone);
  EXPECT_EQ(counted->AddRef(), 1);
  EXPECT_EQ(counted->AddRef(), 2);
  EXPECT_EQ(counted->RemoveRef(), 1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(counted->RemoveRef(), 0);
  EXPECT_TRUE(gone);
}

}  // namespace
