#pragma once
// A single-sport activity. Runs sort newest first.

#include "FDB/FDB_AbstractRun.h"

namespace fdb {

class Run_t : public AbstractRun_t {
 public:
  Run_t() = default;
  Run_t(const glo::Time_t& start, OptionalTrack_t track, const ftx::Run_t& record, const fdb::Creator_t& creator)
      : AbstractRun_t(start, std::move(track), record, creator) {}
  explicit Run_t(const tc2::Activity_t& activity) : AbstractRun_t(activity) {}

  std::unique_ptr<HistoryNode_t> Clone() const override { return std::make_unique<Run_t>(*this); }
  bool CanBeMoved() const override { return true; }
  bool CanCompare() const override { return true; }
  bool IsSession() const override { return true; }
  // The local start, full date and medium time (empty for a start of 0).
  std::wstring Name() const override;
  using AbstractRun_t::Name;
  std::wstring MenuText() const override;
  // The history record of tag 2.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  // A later start sorts first.
  bool operator<(const HistoryNode_t& other) const override;
  virtual bool operator==(const HistoryNode_t& other) const;
};

}  // namespace fdb
