#pragma once
// The progress of the packet protocol's legacy transfers, shown to the progress delegate of the
// operation that runs them.
//
// - DodozeModeProgressBridge_t: firmware and region uploads. Only the data phase (13) counts;
//   each region's counts restart from 0, so a further data phase with a size opens a new slot
//   and the slots add up: the delegate hears the bytes sent of the whole upload, the total of
//   the first announcement and the speed since the last phase start.
// - DodozeModeFtxProgressBridge_t: fitness transfers of a known number of data phases. Each phase
//   in which records are counted takes the next slot with its percentage; the delegate hears the
//   mean of the slots as a whole percent of 100. The limit queries and the data model's checks
//   (phases 17 to 23) and phase 0 take no slot.
//
// A bridge lives for one legacy call on that call's thread and calls its delegate there, from
// within the progress call that caused the report. A null delegate hears nothing.

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "FTX/FTX_Conventions.h"
#include "THR/THR_PhasedProgress.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace legacy {

class DodozeModeProgressBridge_t : public thr::PhasedProgress_t<thr::TransferPhase_t> {
 public:
  // Seconds on a monotonic clock; tests give their own.
  using Clock_t = std::function<double()>;
  static double SteadySeconds();

  explicit DodozeModeProgressBridge_t(std::shared_ptr<ProgressDelegate> delegate, Clock_t clock = SteadySeconds);

  void Phase(uint32_t phase, uint32_t total) override;
  using PhasedProgress_t::Phase;
  void Completed(uint32_t completed) override;
  void Update() override;

  // The bytes counted over all slots.
  uint64_t Sent() const;

 private:
  std::shared_ptr<ProgressDelegate> mDelegate;
  Clock_t mClock;
  std::vector<uint32_t> mSlots{0};
  size_t mSlot = 0;
  bool mStarted = false;
  double mPhaseStart = 0;
  double mElapsed = 0;
};

class DodozeModeFtxProgressBridge_t : public thr::PhasedProgress_t<ftx::Phase_t> {
 public:
  // The largest finite single-precision number: the speed of every fitness report.
  static constexpr double mcSpeed = 3.4028234663852886e38;

  DodozeModeFtxProgressBridge_t(std::shared_ptr<ProgressDelegate> delegate, uint32_t phases);

  void Increment(uint32_t amount) override;
  void Update() override;

  // The whole percent the delegate hears now.
  uint32_t Percent() const;

 private:
  std::shared_ptr<ProgressDelegate> mDelegate;
  std::vector<double> mPercentages;
  uint32_t mLastPhase = 0;
  size_t mSlot = 0;
};

}  // namespace legacy
