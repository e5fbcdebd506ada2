#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeProgress.h"

#include "platform/Log.h"

#include <numeric>

namespace legacy {

namespace {
constexpr uint32_t kDataPhase = uint32_t(thr::TransferPhase_t::eSendingData);
}  // namespace

double DodozeModeProgressBridge_t::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DodozeModeProgressBridge_t::DodozeModeProgressBridge_t(std::shared_ptr<ProgressDelegate> delegate, Clock_t clock)
    : mDelegate(std::move(delegate)), mClock(std::move(clock)) {}

void DodozeModeProgressBridge_t::Phase(uint32_t phase, uint32_t total) {
  if (phase != kDataPhase) return;
  std::lock_guard guard(mLock);
  mPhaseStart = mClock();
  if (!mStarted) {
    mStarted = true;
    PhasedProgress_t::Phase(phase, total);
    return;
  }
  // The next part of the upload counts from 0 again: it gets a slot of its own.
  if (total != 0 && mSlots[mSlot] > 0) {
    mSlots.push_back(0);
    ++mSlot;
  }
}

void DodozeModeProgressBridge_t::Completed(uint32_t completed) {
  std::lock_guard guard(mLock);
  if (mSlot >= mSlots.size()) {
    DLOG_INFO("DodozeModeProgressBridge_t ProgIndex count exceeds buffer size. ignoring");
    return;
  }
  mSlots[mSlot] = completed;
  PhasedProgress_t::Completed(completed);
  mElapsed = mClock() - mPhaseStart;
}

uint64_t DodozeModeProgressBridge_t::Sent() const {
  std::lock_guard guard(mLock);
  return std::accumulate(mSlots.begin(), mSlots.end(), uint64_t(0));
}

void DodozeModeProgressBridge_t::Update() {
  if (PhaseValue() != kDataPhase || !mDelegate) return;
  const uint64_t sent = Sent();
  // Before any time has passed there is no speed to tell.
  const double speed = mElapsed > 0 ? double(sent) / mElapsed / 1024.0 : 0.0;
  mDelegate->transferProgressSent(sent, TotalCount(), speed);
}

DodozeModeFtxProgressBridge_t::DodozeModeFtxProgressBridge_t(std::shared_ptr<ProgressDelegate> delegate,
                                                             uint32_t phases)
    : mDelegate(std::move(delegate)), mPercentages(phases, 0.0) {}

void DodozeModeFtxProgressBridge_t::Increment(uint32_t amount) {
  std::lock_guard guard(mLock);
  // Reports first, with the percentages as they stood.
  PhasedProgress_t::Increment(amount);
  const uint32_t phase = PhaseValue();
  if (phase == 0 || (phase >= 17 && phase <= 23)) return;
  if (phase != mLastPhase) {
    if (mLastPhase != 0) ++mSlot;
    mLastPhase = phase;
  }
  if (mSlot >= mPercentages.size()) {
    DLOG_INFO("DodozeModeFtxProgressBridge_t Phase count exceeds specified size. ignoring");
    return;
  }
  mPercentages[mSlot] = ExactPercentComplete();
}

uint32_t DodozeModeFtxProgressBridge_t::Percent() const {
  std::lock_guard guard(mLock);
  if (mPercentages.empty()) return 0;
  return uint32_t(std::accumulate(mPercentages.begin(), mPercentages.end(), 0.0) / double(mPercentages.size()));
}

void DodozeModeFtxProgressBridge_t::Update() {
  if (mDelegate) mDelegate->transferProgressSent(Percent(), 100, mcSpeed);
}

}  // namespace legacy
