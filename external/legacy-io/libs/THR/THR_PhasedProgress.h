#pragma once
// The progress of a transfer that runs in phases: a completed count and a total (32 bits each)
// under the object's own lock, the current phase, an event set at each phase start and a timer of
// the phase. Subclasses show it by overriding Update.

#include "WIN/WIN_Timer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace thr {

// The phases of a transfer to or from a device, as the link and the uploads report them.
enum class TransferPhase_t : uint32_t {
  eIdle = 0,
  eWaitingForDevice = 4,  // the upload request went out; the device's answer is awaited
  eSendingData = 13,      // the data goes to the device
  eComplete = 16,         // every region of a package has gone
};

class PhasedProgressBase_t {
 public:
  PhasedProgressBase_t(uint32_t total, uint32_t completed);
  virtual ~PhasedProgressBase_t() = default;

  // Sets completed, never above the total; then Update.
  virtual void Completed(uint32_t completed);
  // Sets the total, never below completed; then Update.
  virtual void Total(uint32_t total);
  // Adds to completed, never above the total; then Update.
  virtual void Increment(uint32_t amount);
  virtual void Update() {}
  // Starts a phase: completed 0, the total, the phase timer restarted, the event set, Update.
  virtual void Phase(uint32_t phase, uint32_t total);

  uint32_t CompletedCount() const;
  uint32_t TotalCount() const;
  uint32_t PhaseValue() const;
  // completed × 100 ÷ total, 0 without a total.
  double ExactPercentComplete() const;
  uint64_t PhaseElapsedMs() const;
  // Waits until a phase starts after the last call (or the time passes); true when one did.
  bool WaitForPhase(uint32_t milliseconds);

 protected:
  mutable std::recursive_mutex mLock;

 private:
  uint32_t mCompleted;
  uint32_t mTotal;
  uint32_t mPhase = 0;
  win::Timer_t mPhaseTimer;
  std::condition_variable_any mEvent;
  bool mEventSet = false;
};

template <typename PhaseEnum>
class PhasedProgress_t : public PhasedProgressBase_t {
 public:
  explicit PhasedProgress_t(uint32_t total = 0, PhaseEnum phase = PhaseEnum(0), uint32_t completed = 0)
      : PhasedProgressBase_t(total, completed) {
    PhasedProgressBase_t::Phase(uint32_t(phase), total);
  }
  using PhasedProgressBase_t::Phase;
  void Phase(PhaseEnum phase, uint32_t total) { Phase(uint32_t(phase), total); }
  PhaseEnum CurrentPhase() const { return PhaseEnum(PhaseValue()); }
};

}  // namespace thr
