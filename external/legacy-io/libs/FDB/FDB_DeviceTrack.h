#pragma once
// A run's track as a history file writes it, kept in its device records: the points are places
// in the records held in one array (a segment's points in time order, those of one time in the
// records' order, the empty point a break leaves as in FitnessTrack_t::AddTrackpoints), the track's segments and each
// lap's part of them ranges of that array. It is made without a node per point, for the history
// files a download writes; the points, segments and lap parts are those of the model's tracks
// (AddSingleSportRun, FDB_FitnessData.h).

#include "FDB/FDB_FitnessTrack.h"
#include "FDB/FDB_FitnessTrackPoint.h"
#include "FDB/FDB_TextBuffer.h"
#include "FTX/FTX_Conventions.h"
#include "FTX/FTX_History.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace fdb {

class DeviceTrack_t {
 public:
  // The run's track of the records and each lap's part of it, from the lap's start to the next
  // lap's (both included; the last lap's to the end). The records stay the caller's and must not
  // change while the track is used; glo::OutOfRange_t for more than 2^31 records.
  DeviceTrack_t(const ftx::Trackpoints_t& records, const glo::Optional_t<ftx::Sport_t>& sport,
                const std::vector<glo::Time_t>& lapStarts);

  size_t Laps() const { return mLaps.size(); }
  // The points of the lap's part, across its segments.
  size_t LapPoints(size_t lap) const;
  // The lap's part as a track of the model.
  FitnessTrack_t LapTrack(size_t lap) const;
  // Whether a point of the lap's part holds the activity extension.
  bool HasTcxExtension(size_t lap) const;
  // The Track elements of the lap's part as FitnessTrack_t::WriteTcxText writes them, for its
  // points from `first` to before `last` (counted across its segments): a segment's start tag goes
  // with its first point, its end tag with its last, so the pieces of a part written one after
  // the other are its whole text. `spaces` go before each Track tag; `text` is made for two more.
  void WriteTcxText(size_t lap, size_t first, size_t last, std::string_view spaces,
                    const FitnessTrackPoint_t::TcxText_t& text, TextBuffer_t& out) const;

 private:
  // A place in the records, shifted up one bit; the low bit set for the empty point a break
  // leaves at that record's time.
  using Entry_t = uint32_t;
  struct Range_t {
    uint32_t begin, end;  // in mPoints
  };

  const glo::Time_t& time(Entry_t entry) const { return mRecords[entry >> 1].mTime; }
  FitnessTrackPoint_t point(Entry_t entry) const;
  bool sameDistance(Entry_t a, Entry_t b) const;
  // How many of the points from `from` to `to` repeat the last ones of the points from
  // `trackBegin` to `trackEnd` (FitnessTrackSegments_t::RepeatedPoints).
  size_t repeated(const Entry_t* trackBegin, const Entry_t* trackEnd, const Entry_t* from, const Entry_t* to) const;
  // The segment's points in time order (those of one time in the order added), appended from the
  // first one the track takes after its last points (FitnessTrackSegments_t::AddSegment).
  void addSegment(std::vector<Entry_t>& segment, bool inOrder);
  // The lap's part: FitnessTrack_t::MakeTrack over the run's segments.
  std::vector<Range_t> window(const glo::Time_t& start, const glo::Optional_t<glo::Time_t>& end) const;

  const ftx::Trackpoints_t& mRecords;
  const glo::Optional_t<ftx::Sport_t> mSport;
  std::vector<Entry_t> mPoints;
  std::vector<Range_t> mSegments;
  std::vector<std::vector<Range_t>> mLaps;
};

}  // namespace fdb
