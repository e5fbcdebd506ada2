#include "THR/THR_RunLoop.h"

namespace thr {

std::shared_ptr<RunLoop_t> RunLoop_t::Current() {
  thread_local std::shared_ptr<RunLoop_t> loop = std::make_shared<RunLoop_t>();
  return loop;
}

void RunLoop_t::Post(std::function<void()> block, Clock::duration delay) {
  {
    std::lock_guard<std::mutex> guard(mMutex);
    mBlocks.emplace(Clock::now() + delay, std::move(block));
  }
  mChanged.notify_all();
}

bool RunLoop_t::RunOnce(Clock::time_point deadline) {
  std::function<void()> block;
  {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      const auto now = Clock::now();
      if (!mBlocks.empty() && mBlocks.begin()->first <= now) break;
      if (now >= deadline) return false;
      const auto until = mBlocks.empty() ? deadline : std::min(deadline, mBlocks.begin()->first);
      mChanged.wait_until(lock, until);
    }
    block = std::move(mBlocks.begin()->second);
    mBlocks.erase(mBlocks.begin());
  }
  block();
  return true;
}

size_t RunLoop_t::Pending() const {
  std::lock_guard<std::mutex> guard(mMutex);
  return mBlocks.size();
}

}  // namespace thr
