#pragma once
// The activity history as the model holds it: single-sport runs by sport, their laps by the run's
// start, multisport sessions, and the transitions, legs and leg laps of each session, every
// collection ordered by start time (an element whose start equals one already there is dropped).
// Built from the runs, laps and tracks a packet-protocol device sends, and by the TCX history
// reader; written by the TCX history writer.

#include "FDB/FDB_Creator.h"
#include "FDB/FDB_Lap.h"
#include "FDB/FDB_MultisportRun.h"
#include "FDB/FDB_MultisportSession.h"
#include "FDB/FDB_MultisportTransition.h"
#include "FDB/FDB_Run.h"
#include "FTX/FTX_History.h"

#include <map>
#include <set>
#include <vector>

namespace fdb {

class DeviceTrack_t;

struct FitnessData_t {
  using Runs_t = std::map<ftx::Sport_t, std::set<Run_t>>;
  using Laps_t = std::map<glo::Time_t, std::set<Lap_t>>;
  using MultisportSessions_t = std::set<MultisportSession_t>;
  using Transitions_t = std::map<glo::Time_t, std::set<MultisportTransition_t>>;
  using MultisportRuns_t = std::map<glo::Time_t, std::set<MultisportRun_t>>;

  // Runs newest first, under their sport.
  Runs_t mRuns;
  // Laps oldest first, under the start of their run.
  Laps_t mLaps;
  // Sessions newest first.
  MultisportSessions_t mMultisportSessions;
  // Under the start of their session, oldest first.
  Transitions_t mTransitions;
  MultisportRuns_t mMultisportRuns;
  // Under the start of their leg, oldest first.
  Laps_t mMultisportLaps;

  FitnessData_t() { InitRuns(); }
  // The three sports with no runs, and nothing else.
  void Clear();
  // An empty run set for running, biking and other.
  void InitRuns();
  void InsertMultisportSession(const MultisportSession_t& session);
};

// Adds the value to the set under the key (made when missing) unless the set holds one of the
// same start.
template <typename Key, typename Value>
void InsertValue(const Key& key, const Value& value, std::map<Key, std::set<Value>>& collection) {
  collection[key].insert(value);
}
// The same for a value that is moved in (a run or a lap with its track).
template <typename Key, typename Value>
void InsertValue(const Key& key, Value&& value, std::map<Key, std::set<Value>>& collection) {
  collection[key].insert(std::move(value));
}

// The device laps of the run, from its first to its last lap index (both included) in index
// order; none when either index is missing or the first is after the last.
std::vector<ftx::Lap_t> GetLaps(const ftx::Run_t& run, const ftx::Laps_t& laps);
// The run's track divided into segments, absent when its index names no track.
OptionalTrack_t GetTrack(const ftx::Run_t& run, const ftx::Tracks_t& tracks);
// A single-sport run (multisport field 0) with its laps (GetLaps, not empty) added as
// MakeFdbFromFtxFitnessData adds it, its track made of `points` (none when null). With
// eLapsOnly the laps get their tracks as ever, the points moved into them rather than copied,
// and the run keeps none (for a history only written out, which writes the laps' tracks).
enum class RunTrack_t { eKept, eLapsOnly };
void AddSingleSportRun(FitnessData_t& history, const ftx::Run_t& run, const std::vector<ftx::Lap_t>& laps,
                       const ftx::Trackpoints_t* points, const Creator_t& creator,
                       RunTrack_t runTrack = RunTrack_t::eKept);
// The same run and laps as AddSingleSportRun with eLapsOnly, the laps' points left in `track`
// (made of the run's records and the laps' starts in their order; null for a run without a
// track): each lap gets a track without points, whose Track elements are written from `track`,
// or its part of the points where it takes its distance and time from them.
void AddSingleSportRunWithDeviceTrack(FitnessData_t& history, const ftx::Run_t& run,
                                      const std::vector<ftx::Lap_t>& laps, const DeviceTrack_t* track,
                                      const Creator_t& creator);
// The lap's part of the run track: from the lap's start to the next lap's (open for the last).
OptionalTrack_t GetLapTrack(const OptionalTrack_t& runTrack, std::vector<ftx::Lap_t>::const_iterator lap,
                            std::vector<ftx::Lap_t>::const_iterator end);

// Replaces `history` by the runs, laps and tracks a device sent, each run with the creator.
void MakeFdbFromFtxFitnessData(FitnessData_t& history, const ftx::FitnessData_t& records, const Creator_t& creator);

}  // namespace fdb
