#pragma once
// A named folder of the activity history. A fixed folder (the standard ones) may not be deleted,
// renamed or moved. Folders have no track, no start time and no summaries, and sort by name in
// the user's locale, ignoring case.

#include "FDB/FDB_HistoryNode.h"

namespace fdb {

class Folder_t : public HistoryNode_t {
 public:
  Folder_t() = default;
  Folder_t(std::wstring name, bool fixed) : mFixed(fixed), mName(std::move(name)) {}

  std::unique_ptr<HistoryNode_t> Clone() const override;

  bool CanAddNode() const override { return true; }
  bool CanDeleteNode() const override { return !mFixed; }
  bool CanCreateNode() const override { return true; }
  bool CanRename() const override { return !mFixed; }
  bool CanBeMoved() const override { return !mFixed; }
  bool CanCompare() const override { return false; }
  bool MustHaveChildren() const override { return false; }
  bool IsSession() const override { return false; }
  bool IsTrackFromFile() const override { return false; }
  bool IsTrackFromDescendents() const override { return false; }

  std::wstring Name() const override { return mName; }
  void Name(std::wstring name) override { mName = std::move(name); }
  const std::wstring& Notes() const override { return mNotes; }
  void Notes(const std::wstring& notes) override { mNotes = notes; }

  // Name, notes and the fixed flag.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;

  glo::Optional_t<glo::Time_t> StartTime() const override { return {}; }
  bool operator<(const HistoryNode_t& other) const override;
  virtual bool operator==(const HistoryNode_t& other) const;
  // Always absent; setting one is a programming error (glo::Assert_t).
  const OptionalTrack_t& Track() const override;
  void Track(const OptionalTrack_t& track) override;
  std::wstring MenuText() const override;

  bool Fixed() const { return mFixed; }

 private:
  bool mFixed = false;
  std::wstring mName;
  std::wstring mNotes;
};

}  // namespace fdb
