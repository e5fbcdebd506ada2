#pragma once
// The change-over between two legs of a multisport session: a lap-like node numbered within its
// session.

#include "FDB/FDB_AbstractLap.h"

namespace fdb {

class MultisportTransition_t : public AbstractLap_t {
 public:
  MultisportTransition_t() = default;
  MultisportTransition_t(const ftx::Lap_t& record, int number, OptionalTrack_t track)
      : AbstractLap_t(record, number, std::move(track)) {}
  MultisportTransition_t(const tc2::ActivityLap_t& element, const int& number) : AbstractLap_t(element, number) {}

  std::unique_ptr<HistoryNode_t> Clone() const override;
  // The "IDS_FDB_192" text, a blank and the transition number.
  std::wstring Name() const override;
  using AbstractLap_t::Name;
  std::wstring MenuText() const override;
  // The history record of tag 6 (no cadence, trigger method or fat calories).
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;

  virtual void TransitionNumber(int number) { Number(number); }
};

}  // namespace fdb
