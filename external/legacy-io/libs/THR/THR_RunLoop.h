#pragma once
// The legacy run loop of a thread: an in-process mailbox of blocks, each due at a time, which
// the run-loop functions (THR_Utilities.h) drain one at a time on the owning thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace thr {

class RunLoop_t {
 public:
  using Clock = std::chrono::steady_clock;

  // The calling thread's run loop, made on first use.
  static std::shared_ptr<RunLoop_t> Current();

  // Queues the block, due after the delay; blocks due at the same time run in posting order.
  void Post(std::function<void()> block, Clock::duration delay = Clock::duration::zero());
  // Runs one due block, waiting for one until the deadline; true when one ran.
  bool RunOnce(Clock::time_point deadline);
  size_t Pending() const;

 private:
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::multimap<Clock::time_point, std::function<void()>> mBlocks;
};

}  // namespace thr
