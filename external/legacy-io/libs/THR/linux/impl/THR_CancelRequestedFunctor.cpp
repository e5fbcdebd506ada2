#include "GLO/GLO_Assert.h"
#include "THR/THR_Object.h"

#include <chrono>
#include <thread>

namespace thr {

namespace {

// Forwards to the functor that made it.
class CancelRequestedClone_t : public CancelRequested_t {
 public:
  explicit CancelRequestedClone_t(CancelRequestedFunctor_t* target) : mTarget(target) {}
  void Clear() override { mTarget->Clear(); }
  void Set() override { mTarget->Set(); }
  std::unique_ptr<CancelRequested_t> Clone() override { return fail(); }
  std::unique_ptr<CancelRequested_t> Clone() const override { return fail(); }
  WaitStatus_t Wait(win::Duration_t d) const override { return mTarget->Wait(d); }
  WaitStatus_t Wait(const std::list<int>& l, win::Duration_t d) const override { return mTarget->Wait(l, d); }
  bool operator()() const override { return (*mTarget)(); }

 private:
  static std::unique_ptr<CancelRequested_t> fail() {
    glo::Assert(false, __FILE__, __LINE__);
    return nullptr;
  }
  CancelRequestedFunctor_t* mTarget;
};

// Forwards the waits and the query only.
class ConstCancelRequestedClone_t : public CancelRequested_t {
 public:
  explicit ConstCancelRequestedClone_t(const CancelRequestedFunctor_t* target) : mTarget(target) {}
  void Clear() override { glo::Assert(false, __FILE__, __LINE__); }
  void Set() override { glo::Assert(false, __FILE__, __LINE__); }
  std::unique_ptr<CancelRequested_t> Clone() override { return fail(); }
  std::unique_ptr<CancelRequested_t> Clone() const override { return fail(); }
  WaitStatus_t Wait(win::Duration_t d) const override { return mTarget->Wait(d); }
  WaitStatus_t Wait(const std::list<int>& l, win::Duration_t d) const override { return mTarget->Wait(l, d); }
  bool operator()() const override { return (*mTarget)(); }

 private:
  static std::unique_ptr<CancelRequested_t> fail() {
    glo::Assert(false, __FILE__, __LINE__);
    return nullptr;
  }
  const CancelRequestedFunctor_t* mTarget;
};

}  // namespace

std::unique_ptr<CancelRequested_t> CancelRequestedFunctor_t::Clone() {
  if (mObject) return std::make_unique<CancelRequestedClone_t>(this);
  return std::make_unique<CancelRequestedFunctor_t>();
}

std::unique_ptr<CancelRequested_t> CancelRequestedFunctor_t::Clone() const {
  if (mObject) return std::make_unique<ConstCancelRequestedClone_t>(this);
  return std::make_unique<CancelRequestedFunctor_t>();
}

bool CancelRequestedFunctor_t::operator()() const {
  // Only ever raised here: a query that finds no request must not undo a Set of another thread.
  if (mObject && !mFlag && mObject->CancelRequested()) mFlag = true;
  return mFlag;
}

WaitStatus_t CancelRequestedFunctor_t::Wait(win::Duration_t duration) const {
  using Clock = std::chrono::steady_clock;
  const bool unlimited = duration >= win::gcDurationInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : duration);
  for (;;) {
    if ((*this)()) return WaitStatus_t{0};
    const auto now = Clock::now();
    if (!unlimited && now >= deadline) return WaitStatus_t{1};
    const auto slice = std::chrono::milliseconds(10);
    std::this_thread::sleep_for(unlimited ? slice : std::min<Clock::duration>(slice, deadline - now));
  }
}

WaitStatus_t CancelRequestedFunctor_t::Wait(const std::list<int>&, win::Duration_t duration) const {
  return Wait(duration);
}

}  // namespace thr
