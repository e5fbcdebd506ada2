#pragma once
// A multisport session: its start, notes and track. Its legs and transitions are kept beside it
// under its start time. Sessions sort newest first.

#include "FDB/FDB_HistoryNode.h"
#include "TCX/TC2/TC2_MultiSportSession_t.h"

namespace fdb {

class MultisportSession_t : public HistoryNode_t {
 public:
  MultisportSession_t() = default;
  MultisportSession_t(const glo::Time_t& start, const OptionalTrack_t& track) : mStartTime(start), mTrack(track) {}
  // Its notes and the start of the first lap of its first sport.
  explicit MultisportSession_t(const tc2::MultiSportSession_t& session);

  std::unique_ptr<HistoryNode_t> Clone() const override { return std::make_unique<MultisportSession_t>(*this); }
  bool CanAddNode() const override { return false; }
  bool CanDeleteNode() const override { return true; }
  bool CanCreateNode() const override { return false; }
  bool CanRename() const override { return false; }
  bool CanBeMoved() const override { return true; }
  bool CanCompare() const override { return false; }
  bool MustHaveChildren() const override { return true; }
  bool IsSession() const override { return true; }
  bool IsTrackFromFile() const override { return false; }
  bool IsTrackFromDescendents() const override { return true; }

  // The local start, short date and time (empty for a start of 0).
  std::wstring Name() const override;
  // Sessions cannot be renamed (glo::Assert_t).
  void Name(std::wstring name) override;
  const std::wstring& Notes() const override { return mNotes; }
  void Notes(const std::wstring& notes) override { mNotes = notes; }
  // The history record of tag 4: the start and the notes.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  glo::Optional_t<glo::Time_t> StartTime() const override { return mStartTime; }
  bool operator<(const HistoryNode_t& other) const override;
  virtual bool operator==(const HistoryNode_t& other) const;
  const OptionalTrack_t& Track() const override { return mTrack; }
  void Track(const OptionalTrack_t& track) override { mTrack = track; }
  std::wstring MenuText() const override;

  // The TCX multisport session of the session with its sports (already converted).
  tc2::MultiSportSession_t Xml(const tc2::FirstSport_t& first, const xml::Vector_t<tc2::NextSport_t>& next) const;

 private:
  std::wstring mNotes;
  glo::Time_t mStartTime;
  OptionalTrack_t mTrack;
};

}  // namespace fdb
