#include "FDB/FDB_FitnessData.h"

#include "FDB/FDB_DeviceTrack.h"

#include <cmath>

namespace fdb {

namespace {

constexpr ftx::Run_t::Program_t kAutomaticMultisport = 32;
constexpr ftx::Run_t::Multisport_t kSessionEnds = 2;

// A lap of the run: the running cadence becomes the average run cadence.
Lap_t runLap(ftx::Lap_t record, ftx::Sport_t sport, int number, OptionalTrack_t track) {
  ftx::Cadence_t runCadence;
  if (sport == ftx::eRunning) {
    runCadence = record.mCadence;
    record.mCadence = ftx::Cadence_t();
  }
  Lap_t lap(record, number, std::move(track));
  lap.AvgRunCadence(runCadence);
  return lap;
}

const ftx::Trackpoints_t* pointsOf(const ftx::Run_t& run, const ftx::Tracks_t& tracks) {
  const auto found = tracks.find(run.mTrackIndex);
  return found == tracks.end() ? nullptr : &found->second;
}

OptionalTrack_t trackOf(const ftx::Trackpoints_t* points, ftx::Sport_t sport) {
  if (!points) return {};
  FitnessTrack_t track;
  track.AddTrackpoints(*points, sport);
  return track;
}

// The session that starts at `first`; the index of its last run.
size_t addSession(FitnessData_t& history, const ftx::FitnessData_t& records, size_t first, const Creator_t& creator) {
  const ftx::Runs_t& runs = records.mRuns;
  glo::Optional_t<glo::Time_t> session;
  int transition = 1;
  size_t index = first;
  for (;; ++index) {
    const ftx::Run_t& run = runs[index];
    const std::vector<ftx::Lap_t> laps = GetLaps(run, records.mLaps);
    if (!laps.empty()) {
      if (!session) {
        session = laps.front().mStartTime;
        history.InsertMultisportSession(MultisportSession_t(*session, {}));
      }
      MultisportRun_t leg(laps.front().mStartTime, GetTrack(run, records.mTracks), run, creator);
      const glo::Time_t start = leg.StartTime().Value();
      int number = 1;
      for (auto lap = laps.begin(); lap != laps.end(); ++lap) {
        OptionalTrack_t lapTrack = GetLapTrack(leg.Track(), lap, laps.end());
        if (run.mProgram == kAutomaticMultisport && std::next(lap) == laps.end() && lap->mIntensity == ftx::eResting) {
          InsertValue(*session, MultisportTransition_t(*lap, transition++, std::move(lapTrack)), history.mTransitions);
          continue;
        }
        InsertValue(start, runLap(*lap, run.mSport, number++, std::move(lapTrack)), history.mMultisportLaps);
      }
      InsertValue(*session, std::move(leg), history.mMultisportRuns);
    }
    if (run.mMultisport == kSessionEnds || index + 1 == runs.size() || runs[index + 1].mMultisport == 0) break;
  }
  return index;
}

}  // namespace

void FitnessData_t::InitRuns() {
  for (const ftx::Sport_t sport : {ftx::eRunning, ftx::eBiking, ftx::eOther}) mRuns.emplace(sport, std::set<Run_t>());
}

void FitnessData_t::Clear() {
  mRuns.clear();
  InitRuns();
  mLaps.clear();
  mMultisportSessions.clear();
  mTransitions.clear();
  mMultisportRuns.clear();
  mMultisportLaps.clear();
}

void FitnessData_t::InsertMultisportSession(const MultisportSession_t& session) { mMultisportSessions.insert(session); }

std::vector<ftx::Lap_t> GetLaps(const ftx::Run_t& run, const ftx::Laps_t& laps) {
  const auto first = laps.find(run.mFirstLapIndex);
  const auto last = laps.find(run.mLastLapIndex);
  if (first == laps.end() || last == laps.end() || run.mFirstLapIndex > run.mLastLapIndex) return {};
  std::vector<ftx::Lap_t> out;
  for (auto it = first; it != std::next(last); ++it) out.push_back(it->second);
  return out;
}

OptionalTrack_t GetTrack(const ftx::Run_t& run, const ftx::Tracks_t& tracks) {
  return trackOf(pointsOf(run, tracks), run.mSport);
}

void AddSingleSportRun(FitnessData_t& history, const ftx::Run_t& run, const std::vector<ftx::Lap_t>& laps,
                       const ftx::Trackpoints_t* points, const Creator_t& creator, RunTrack_t runTrack) {
  OptionalTrack_t track = trackOf(points, run.mSport);
  const bool lapsOnly = runTrack == RunTrack_t::eLapsOnly;
  // The laps cut their tracks from the run's, before the run moves into the history.
  std::vector<OptionalTrack_t> lapTracks;
  if (lapsOnly && track) {
    // A lap takes over the points no later lap takes: those before the earliest start after it.
    std::vector<glo::Optional_t<glo::Time_t>> keepFrom(laps.size());
    for (size_t i = laps.size(); i-- > 1;)
      keepFrom[i - 1] = keepFrom[i] && *keepFrom[i] < laps[i].mStartTime ? *keepFrom[i] : laps[i].mStartTime;
    for (size_t i = 0; i < laps.size(); ++i) {
      glo::Optional_t<glo::Time_t> until;
      if (i + 1 < laps.size()) until = laps[i + 1].mStartTime;
      lapTracks.push_back(track->TakeTrack(laps[i].mStartTime, until, keepFrom[i]));
    }
  } else {
    for (auto lap = laps.begin(); lap != laps.end(); ++lap) lapTracks.push_back(GetLapTrack(track, lap, laps.end()));
  }
  Run_t model(laps.front().mStartTime, lapsOnly ? OptionalTrack_t() : std::move(track), run, creator);
  const glo::Time_t start = model.StartTime().Value();
  for (size_t i = 0; i < laps.size(); ++i)
    InsertValue(start, runLap(laps[i], run.mSport, int(i) + 1, std::move(lapTracks[i])), history.mLaps);
  InsertValue(run.mSport, std::move(model), history.mRuns);
}

void AddSingleSportRunWithDeviceTrack(FitnessData_t& history, const ftx::Run_t& run,
                                      const std::vector<ftx::Lap_t>& laps, const DeviceTrack_t* track,
                                      const Creator_t& creator) {
  const auto lapOf = [&](size_t i) {
    Lap_t lap = runLap(laps[i], run.mSport, int(i) + 1, {});
    if (!track) return lap;
    // A lap without distance and time takes them from its points (as it is made with them).
    if (!(lap.Distance() != 0.0 || std::fabs(lap.TimeSpan().Seconds()) >= 0.0001))
      return runLap(laps[i], run.mSport, int(i) + 1, track->LapTrack(i));
    lap.Track(OptionalTrack_t(FitnessTrack_t()));
    return lap;
  };
  Run_t model(laps.front().mStartTime, OptionalTrack_t(), run, creator);
  const glo::Time_t start = model.StartTime().Value();
  for (size_t i = 0; i < laps.size(); ++i) InsertValue(start, lapOf(i), history.mLaps);
  InsertValue(run.mSport, std::move(model), history.mRuns);
}

OptionalTrack_t GetLapTrack(const OptionalTrack_t& runTrack, std::vector<ftx::Lap_t>::const_iterator lap,
                            std::vector<ftx::Lap_t>::const_iterator end) {
  if (!runTrack) return {};
  glo::Optional_t<glo::Time_t> until;
  if (std::next(lap) != end) until = std::next(lap)->mStartTime;
  return runTrack->MakeTrack(lap->mStartTime, until);
}

void MakeFdbFromFtxFitnessData(FitnessData_t& history, const ftx::FitnessData_t& records, const Creator_t& creator) {
  history.Clear();
  const ftx::Runs_t& runs = records.mRuns;
  for (size_t index = 0; index < runs.size(); ++index) {
    const ftx::Run_t& run = runs[index];
    const std::vector<ftx::Lap_t> laps = GetLaps(run, records.mLaps);
    // A run without laps is passed over, also one that would open a session.
    if (laps.empty()) continue;
    if (run.mMultisport == 0) AddSingleSportRun(history, run, laps, pointsOf(run, records.mTracks), creator);
    else index = addSession(history, records, index, creator);
  }
}

}  // namespace fdb
