#include "THR/THR_PhasedProgress.h"

namespace thr {

PhasedProgressBase_t::PhasedProgressBase_t(uint32_t total, uint32_t completed)
    : mCompleted(completed < total ? completed : total), mTotal(total) {}

void PhasedProgressBase_t::Completed(uint32_t completed) {
  std::lock_guard guard(mLock);
  mCompleted = completed < mTotal ? completed : mTotal;
  Update();
}

void PhasedProgressBase_t::Total(uint32_t total) {
  std::lock_guard guard(mLock);
  mTotal = total > mCompleted ? total : mCompleted;
  Update();
}

void PhasedProgressBase_t::Increment(uint32_t amount) {
  std::lock_guard guard(mLock);
  const uint64_t sum = uint64_t(mCompleted) + amount;
  mCompleted = sum > mTotal ? mTotal : uint32_t(sum);
  Update();
}

void PhasedProgressBase_t::Phase(uint32_t phase, uint32_t total) {
  std::lock_guard guard(mLock);
  mCompleted = 0;
  Total(total);
  mPhaseTimer.Start();
  mEventSet = true;
  mEvent.notify_all();
  mPhase = phase;
  Update();
}

uint32_t PhasedProgressBase_t::CompletedCount() const {
  std::lock_guard guard(mLock);
  return mCompleted;
}

uint32_t PhasedProgressBase_t::TotalCount() const {
  std::lock_guard guard(mLock);
  return mTotal;
}

uint32_t PhasedProgressBase_t::PhaseValue() const {
  std::lock_guard guard(mLock);
  return mPhase;
}

double PhasedProgressBase_t::ExactPercentComplete() const {
  std::lock_guard guard(mLock);
  return mTotal ? mCompleted * 100.0 / mTotal : 0.0;
}

uint64_t PhasedProgressBase_t::PhaseElapsedMs() const {
  std::lock_guard guard(mLock);
  return mPhaseTimer.ElapsedTime();
}

bool PhasedProgressBase_t::WaitForPhase(uint32_t milliseconds) {
  std::unique_lock guard(mLock);
  const bool set = mEvent.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return mEventSet; });
  mEventSet = false;
  return set;
}

}  // namespace thr
