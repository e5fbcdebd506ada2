#pragma once
// One leg of a multisport session: a run with its own sport. Legs sort oldest first.

#include "FDB/FDB_AbstractRun.h"

namespace fdb {

class MultisportRun_t : public AbstractRun_t {
 public:
  MultisportRun_t() = default;
  MultisportRun_t(const glo::Time_t& start, OptionalTrack_t track, const ftx::Run_t& record,
                  const fdb::Creator_t& creator)
      : AbstractRun_t(start, std::move(track), record, creator), mSport(record.mSport) {}
  // fdb::UnknownSportType_t for a Sport token outside the table.
  explicit MultisportRun_t(const tc2::Activity_t& activity);

  std::unique_ptr<HistoryNode_t> Clone() const override { return std::make_unique<MultisportRun_t>(*this); }
  bool CanBeMoved() const override { return false; }
  bool CanCompare() const override { return false; }
  bool IsSession() const override { return false; }
  // The local start time (short, without date; empty for a start of 0).
  std::wstring Name() const override;
  using AbstractRun_t::Name;
  std::wstring MenuText() const override;
  // The history record of tag 5: the run's, with the sport after the workout.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  bool operator<(const HistoryNode_t& other) const override;
  virtual bool operator==(const HistoryNode_t& other) const;
  // The run's fields and the sport; std::bad_cast for a single-sport run.
  bool identical(const AbstractRun_t& other) const override;

  ftx::Sport_t Sport() const { return mSport; }
  void Sport(ftx::Sport_t sport) { mSport = sport; }

 private:
  ftx::Sport_t mSport = ftx::eRunning;
};

}  // namespace fdb
