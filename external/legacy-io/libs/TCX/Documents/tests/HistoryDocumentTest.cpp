// The activity history: built from device runs, laps and tracks, written one TCX file per
// activity and per session into a folder, written whole, as a listing or one activity, and read
// back into the same runs, laps and sessions.

#include "FDB/FDB_HistoryDocument.h"
#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"
#include "TCX/Documents/TCX_HistoryDocument.h"
#include "TCX/Documents/TCX_Namespaces.h"
#include "TCX/TC2/TC2_All.h"
#include "THR/THR_Object.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

const glo::Time_t kStart(int64_t(1236236889));  // 2009-03-05 07:08:09 UTC

glo::Time_t at(int seconds) { return glo::Time_t(kStart.Seconds() + seconds); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ftx::Lap_t lap(int start, double seconds = 60, float distance = 100, ftx::Intensity_t intensity = ftx::eActive,
               uint8_t cadence = 80) {
  return ftx::Lap_t(at(start), seconds, {}, {}, {}, {}, distance, 120, uint8_t(140), intensity, 4.5f, uint8_t(170),
                    ftx::Cadence_t(cadence), ftx::Lap_t::eDistance, uint16_t(30));
}

ftx::Run_t run(ftx::Sport_t sport, int first, int last, uint32_t multisport = 0, uint32_t program = 0, int track = 99) {
  return ftx::Run_t(sport, program, multisport, track, first, last, {}, {});
}

ftx::Trackpoints_t points(int from, int to) {
  ftx::Trackpoints_t out;
  for (int s = from; s <= to; ++s) {
    geo::Position_t position;
    position.LatDegrees(45.0 + 0.0001 * s);
    position.LonDegrees(7.0);
    out.push_back(ftx::Trackpoint_t(position, 300.0 + s, uint8_t(120 + s % 10), at(s), float(10 * s),
                                    ftx::Cadence_t(85), ftx::Trackpoint_t::ePresent));
  }
  return out;
}

const fdb::Creator_t& device() {
  static const fdb::Creator_t creator(
      fdb::DeviceSource_t(L"Forelan 305", 3412345678u, 484, win::Version_t(3, 20, 0, 0)));
  return creator;
}

fdb::FitnessData_t model(const ftx::FitnessData_t& records) {
  fdb::FitnessData_t history;
  fdb::MakeFdbFromFtxFitnessData(history, records, device());
  return history;
}

size_t runCount(const fdb::FitnessData_t& history) {
  size_t n = 0;
  for (const auto& [sport, runs] : history.mRuns) n += runs.size();
  return n;
}

std::vector<int> lapNumbers(const std::set<fdb::Lap_t>& laps) {
  std::vector<int> out;
  for (const fdb::Lap_t& lap : laps) out.push_back(lap.Number());
  return out;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string documentText(const fdb::FitnessData_t& history, bool listing = false) {
  xml::OStringStream_t out;
  if (listing) tcx::WriteHistoryDirectory(out, history);
  else tcx::WriteHistoryDocument(out, history);
  return out.Bytes();
}

// Written as one document and read back through the schemas.
fdb::FitnessData_t readBack(const fdb::FitnessData_t& history) {
  const tcx::HistoryDocument_t document(documentText(history));
  fdb::FitnessData_t read;
  document.Read(read);
  return read;
}

// ---- From device records.

TEST(TcxHistoryFromDevice, RunsWithoutLapsLeaveTheThreeEmptySports) {
  EXPECT_EQ(model({}).mRuns.size(), 3u);
  ftx::FitnessData_t records;
  records.mRuns = {run(ftx::eRunning, 3, 1), run(ftx::eBiking, 7, 8)};
  records.mLaps = {{1, lap(0)}, {3, lap(60)}};
  const fdb::FitnessData_t history = model(records);
  EXPECT_EQ(history.mRuns.size(), 3u);
  EXPECT_EQ(runCount(history), 0u);
  EXPECT_TRUE(history.mLaps.empty());
}

TEST(TcxHistoryFromDevice, LapsAreNumberedInIndexOrderAndRunningCadenceIsTheRunCadence) {
  ftx::FitnessData_t records;
  records.mRuns = {run(ftx::eRunning, 3, 6), run(ftx::eBiking, 7, 7)};
  records.mLaps = {{3, lap(0)}, {4, lap(60)}, {6, lap(120)}, {7, lap(1000)}};
  const fdb::FitnessData_t history = model(records);
  const auto& laps = history.mLaps.at(at(0));
  EXPECT_EQ(lapNumbers(laps), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(laps.begin()->AvgRunCadence().Byte(), 80);
  EXPECT_EQ(laps.begin()->AvgBikeCadence().Byte(), 255);
  const auto& bike = *history.mLaps.at(at(1000)).begin();
  EXPECT_EQ(bike.AvgBikeCadence().Byte(), 80);
  EXPECT_EQ(bike.AvgRunCadence().Byte(), 255);
  const fdb::Run_t& first = *history.mRuns.at(ftx::eRunning).begin();
  EXPECT_TRUE(first.Creator().Equal(device()));
  EXPECT_FALSE(first.Track());  // track index 99 names no track
  EXPECT_FALSE(laps.begin()->Track());
}

TEST(TcxHistoryFromDevice, TwoRunsOfOneStartAreOneWithTheLapsOfBoth) {
  ftx::FitnessData_t records;
  records.mRuns = {run(ftx::eRunning, 0, 1), run(ftx::eRunning, 2, 3)};
  records.mLaps = {{0, lap(0)}, {1, lap(60)}, {2, lap(0)}, {3, lap(90)}};
  const fdb::FitnessData_t history = model(records);
  EXPECT_EQ(history.mRuns.at(ftx::eRunning).size(), 1u);
  EXPECT_EQ(history.mLaps.at(at(0)).size(), 3u);
}

TEST(TcxHistoryFromDevice, MultisportValuesFormTheSessions) {
  ftx::FitnessData_t records;
  for (int i = 0; i < 6; ++i) records.mLaps[i] = lap(1000 * i);
  records.mRuns = {run(ftx::eRunning, 0, 0, 1), run(ftx::eBiking, 1, 1, 1), run(ftx::eRunning, 2, 2, 2),
                   run(ftx::eOther, 3, 3, 1),   run(ftx::eBiking, 4, 4, 2), run(ftx::eRunning, 5, 5, 0)};
  const fdb::FitnessData_t history = model(records);
  ASSERT_EQ(history.mMultisportSessions.size(), 2u);
  EXPECT_EQ(history.mMultisportRuns.at(at(0)).size(), 3u);
  EXPECT_EQ(history.mMultisportRuns.at(at(3000)).size(), 2u);
  EXPECT_EQ(history.mMultisportRuns.at(at(0)).rbegin()->Sport(), ftx::eRunning);
  EXPECT_EQ(runCount(history), 1u);

  ftx::FitnessData_t alone;
  alone.mLaps = {{0, lap(0)}, {1, lap(100)}};
  alone.mRuns = {run(ftx::eBiking, 0, 0, 2)};
  EXPECT_EQ(model(alone).mMultisportSessions.size(), 1u);
  alone.mRuns = {run(ftx::eBiking, 0, 0, 1), run(ftx::eRunning, 1, 1, 0)};
  const fdb::FitnessData_t split = model(alone);
  EXPECT_EQ(split.mMultisportSessions.size(), 1u);
  EXPECT_EQ(split.mMultisportRuns.at(at(0)).size(), 1u);
  EXPECT_EQ(runCount(split), 1u);
}

TEST(TcxHistoryFromDevice, AnAutomaticMultisportRunsLastRestingLapIsATransition) {
  ftx::FitnessData_t records;
  records.mLaps = {{0, lap(0)}, {1, lap(60)}, {2, lap(120, 30, 0, ftx::eResting)}, {3, lap(200)}};
  records.mRuns = {run(ftx::eRunning, 0, 2, 1, 32), run(ftx::eBiking, 3, 3, 2)};
  const fdb::FitnessData_t automatic = model(records);
  ASSERT_EQ(automatic.mTransitions.at(at(0)).size(), 1u);
  EXPECT_EQ(automatic.mTransitions.at(at(0)).begin()->Number(), 1);
  EXPECT_EQ(lapNumbers(automatic.mMultisportLaps.at(at(0))), (std::vector<int>{1, 2}));
  records.mRuns[0] = run(ftx::eRunning, 0, 2, 1, 33);
  const fdb::FitnessData_t ordinary = model(records);
  EXPECT_TRUE(ordinary.mTransitions.empty());
  EXPECT_EQ(lapNumbers(ordinary.mMultisportLaps.at(at(0))), (std::vector<int>{1, 2, 3}));
}

TEST(TcxHistoryFromDevice, LapsTakeTheirPartOfTheTrackAndAMissingDistanceAndTime) {
  ftx::FitnessData_t records;
  records.mLaps = {{0, lap(0, 0, 0)}, {1, lap(60, 5, 0)}};
  records.mRuns = {run(ftx::eBiking, 0, 1, 0, 0, 4)};
  records.mTracks = {{4, points(0, 100)}};
  const fdb::FitnessData_t history = model(records);
  const auto& laps = history.mLaps.at(at(0));
  const fdb::Lap_t& first = *laps.begin();
  const fdb::Lap_t& last = *laps.rbegin();
  ASSERT_TRUE(first.Track());
  EXPECT_EQ(first.Track()->NumPoints(), 61u);  // up to the next lap's start, that point included
  EXPECT_GT(first.Distance(), 0.0);
  EXPECT_DOUBLE_EQ(first.TimeSpan().Seconds(), 60.0);
  EXPECT_EQ(last.Track()->NumPoints(), 41u);  // to the end of the track
  EXPECT_EQ(last.Distance(), 0.0);            // a time of its own keeps both
  EXPECT_DOUBLE_EQ(last.TimeSpan().Seconds(), 5.0);
  EXPECT_TRUE(history.mRuns.at(ftx::eBiking).begin()->Track());
}

// ---- Written as files.

fdb::FitnessData_t sample() {
  ftx::FitnessData_t records;
  records.mLaps = {{0, lap(0)}, {1, lap(60)}, {2, lap(5000)}, {3, lap(6000)}, {4, lap(7000)}};
  records.mRuns = {run(ftx::eRunning, 0, 1, 0, 0, 1), run(ftx::eBiking, 2, 2, 1), run(ftx::eRunning, 3, 4, 2)};
  records.mTracks = {{1, points(0, 119)}};
  return model(records);
}

TEST(TcxHistoryFiles, OneFilePerActivityAndSessionNamedByTheUtcStartAndReadBackIdentical) {
  const std::string folder = legacytest::MakeFolder("history-files");
  const fdb::FitnessData_t history = sample();
  thr::CancelRequestedFunctor_t cancel;
  ftx::Progress_t progress;
  fdb::WriteFitnessActivityFiles(history, cancel, legacytest::Wide(folder + "/"), &progress);
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"2009-03-05-070809.TCX", "2009-03-05-083129.TCX"}));
  EXPECT_EQ(progress.TotalCount(), 2u);
  EXPECT_EQ(progress.CompletedCount(), 2u);

  const tcx::HistoryDocument_t single(legacytest::Wide(folder + "/2009-03-05-070809.TCX"));
  ASSERT_TRUE(single.Root());
  fdb::FitnessData_t read;
  single.Read(read);
  ASSERT_EQ(read.mRuns.at(ftx::eRunning).size(), 1u);
  const fdb::Run_t& written = *history.mRuns.at(ftx::eRunning).begin();
  const fdb::Run_t& back = *read.mRuns.at(ftx::eRunning).begin();
  // The run's own track is not a part of TCX.
  fdb::Run_t withoutTrack = written;
  withoutTrack.Track({});
  EXPECT_TRUE(back.identical(withoutTrack));
  EXPECT_FALSE(back.identical(written));
  EXPECT_EQ(read.mLaps.at(at(0)).size(), 2u);
  const fdb::Lap_t& lapBack = *read.mLaps.at(at(0)).begin();
  const fdb::Lap_t& lapWritten = *history.mLaps.at(at(0)).begin();
  ASSERT_TRUE(lapBack.Track());
  EXPECT_TRUE(lapBack.Track()->Equal(*lapWritten.Track()));
  EXPECT_EQ(lapBack.AvgRunCadence().Byte(), 80);
  EXPECT_EQ(*lapBack.TotalFatCalories(), 30);

  const tcx::HistoryDocument_t session(legacytest::Wide(folder + "/2009-03-05-083129.TCX"));
  fdb::FitnessData_t sessions;
  session.Read(sessions);
  ASSERT_EQ(sessions.mMultisportSessions.size(), 1u);
  EXPECT_EQ(sessions.mMultisportRuns.at(at(5000)).size(), 2u);
  EXPECT_EQ(runCount(sessions), 0u);
}

TEST(TcxHistoryFiles, TwoActivitiesOfOneSecondBothKeepAFile) {
  ftx::FitnessData_t records;
  records.mLaps = {{0, lap(0)}, {1, lap(0)}};
  records.mRuns = {run(ftx::eRunning, 0, 0), run(ftx::eBiking, 1, 1)};
  const std::string folder = legacytest::MakeFolder("same-second");
  thr::CancelRequestedFunctor_t cancel;
  fdb::WriteFitnessActivityFiles(model(records), cancel, legacytest::Wide(folder + "/"), nullptr);
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"2009-03-05-070809.TCX", "2009-03-05-070809000.TCX"}));
  EXPECT_TRUE(has(legacytest::ReadText(folder + "/2009-03-05-070809.TCX"), "Sport=\"Running\""));
  EXPECT_TRUE(has(legacytest::ReadText(folder + "/2009-03-05-070809000.TCX"), "Sport=\"Biking\""));
  // A later transfer writes the same names again.
  fdb::WriteFitnessActivityFiles(model(records), cancel, legacytest::Wide(folder + "/"), nullptr);
  EXPECT_EQ(filesIn(folder).size(), 2u);
}

TEST(TcxHistoryFiles, NothingToWriteAndACancelBeforeTheFirstFile) {
  const std::string empty = legacytest::MakeFolder("empty-history");
  thr::CancelRequestedFunctor_t cancel;
  fdb::WriteFitnessActivityFiles(fdb::FitnessData_t(), cancel, legacytest::Wide(empty + "/"), nullptr);
  EXPECT_TRUE(filesIn(empty).empty());

  cancel.Set();
  const std::string cancelled = legacytest::MakeFolder("cancelled");
  EXPECT_THROW(fdb::WriteFitnessActivityFiles(sample(), cancel, legacytest::Wide(cancelled + "/"), nullptr),
               glo::Terminate_t);
  EXPECT_TRUE(filesIn(cancelled).empty());
  fdb::FitnessData_t sessionsOnly = sample();
  for (auto& [sport, runs] : sessionsOnly.mRuns) runs.clear();
  fdb::WriteFitnessActivityFiles(sessionsOnly, cancel, legacytest::Wide(cancelled + "/"), nullptr);
  EXPECT_EQ(filesIn(cancelled).size(), 1u);
}

// The files written while the tracks come in, one track at a time as the channel stores them
// (a second track of one index is dropped there), are the files of the whole history.
TEST(TcxHistoryFiles, FilesWrittenAsTheTracksComeInAreThoseOfTheWholeHistory) {
  struct Case {
    const char* name;
    ftx::Runs_t runs;
    ftx::Laps_t laps;
    std::vector<std::pair<int, ftx::Trackpoints_t>> tracks;  // in the order they come
  };
  const std::vector<Case> cases = {
      {"runs-and-a-session",
       {run(ftx::eRunning, 0, 1, 0, 0, 1), run(ftx::eBiking, 2, 2, 1, 0, 2), run(ftx::eRunning, 3, 4, 2, 0, 3),
        run(ftx::eOther, 5, 5, 0, 0, 4)},
       {{0, lap(0)}, {1, lap(60)}, {2, lap(5000)}, {3, lap(6000)}, {4, lap(7000)}, {5, lap(9000)}},
       {{1, points(0, 119)}, {2, points(5000, 5100)}, {3, points(6000, 6050)}, {4, points(9000, 9030)}}},
      {"one-second-twice-one-track-twice-and-a-track-that-never-comes",
       {run(ftx::eRunning, 0, 0, 0, 0, 1), run(ftx::eBiking, 1, 1, 0, 0, 2), run(ftx::eRunning, 2, 2, 0, 0, 3),
        run(ftx::eBiking, 3, 3, 0, 0, 3), run(ftx::eRunning, 4, 4, 0, 0, 7)},
       {{0, lap(0)}, {1, lap(0)}, {2, lap(200)}, {3, lap(300)}, {4, lap(400)}},
       {{3, points(200, 390)}, {1, points(0, 30)}, {3, points(500, 510)}, {2, points(0, 20)}}},
      {"sessions-between-runs",
       {run(ftx::eBiking, 0, 0, 1, 0, 1), run(ftx::eRunning, 1, 1, 1, 0, 2), run(ftx::eRunning, 2, 2, 0, 0, 3),
        run(ftx::eBiking, 3, 3, 1, 0, 4), run(ftx::eRunning, 4, 4, 2, 0, 5)},
       {{0, lap(0)}, {1, lap(100)}, {2, lap(200)}, {3, lap(300)}, {4, lap(400)}},
       {{3, points(200, 250)}, {1, points(0, 50)}, {5, points(400, 450)}}},
  };
  for (const Case& c : cases) {
    ftx::FitnessData_t whole{c.runs, c.laps, {}};
    for (const auto& [index, track] : c.tracks) whole.mTracks.emplace(index, track);
    const std::string expected = legacytest::MakeFolder(std::string("whole-") + c.name);
    thr::CancelRequestedFunctor_t cancel;
    fdb::WriteFitnessActivityFiles(model(whole), cancel, legacytest::Wide(expected + "/"), nullptr);

    const std::string streamed = legacytest::MakeFolder(std::string("streamed-") + c.name);
    ftx::FitnessData_t coming{c.runs, c.laps, {}};
    fdb::ActivityFilesWriter_t files(coming, device(), cancel, legacytest::Wide(streamed + "/"));
    for (const auto& [index, track] : c.tracks)
      if (coming.mTracks.emplace(index, track).second) files.TrackReceived(index);
    files.Finish();

    ASSERT_EQ(filesIn(streamed), filesIn(expected)) << c.name;
    for (const std::string& name : filesIn(expected))
      EXPECT_EQ(legacytest::ReadText(streamed + "/" + name), legacytest::ReadText(expected + "/" + name))
          << c.name << " " << name;
  }
}

// The files written from the device records as they come in, each run's points read from its
// records, are those of the whole history's tracks, for tracks of every form: breaks and lone
// markers, points out of time order or repeating a time, a break's repeated point, laps before,
// between and after the points, two laps of one start, a lap without distance and time, breaks
// where a piece of a track's text is made in steps, and a last track long enough for idle writer
// threads to make parts of its text, put back in order.
TEST(TcxHistoryFiles, FilesOfEveryFormOfTrackAreThoseOfTheWholeHistory) {
  const auto marker = [](int s) {
    return ftx::Trackpoint_t({}, {}, {}, at(s), {}, ftx::Cadence_t(), ftx::Trackpoint_t::eNotGiven);
  };
  const auto join = [](std::initializer_list<ftx::Trackpoints_t> parts) {
    ftx::Trackpoints_t out;
    for (const ftx::Trackpoints_t& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const auto withoutCadence = [](ftx::Trackpoints_t track, int from, int to) {
    for (ftx::Trackpoint_t& point : track)
      if (point.mTime.Seconds() >= at(from).Seconds() && point.mTime.Seconds() <= at(to).Seconds())
        point.mCadence = ftx::Cadence_t(255);
    return track;
  };
  ftx::Trackpoints_t repeated = points(0, 9);
  repeated.push_back(marker(9));
  repeated.push_back(marker(9));
  repeated.push_back(points(9, 9).front());  // the break's last point again: left out
  ftx::Trackpoint_t moved = points(9, 9).front();
  moved.mDistance = 7.0f;  // the same time with another distance: kept
  repeated.push_back(moved);
  repeated.push_back(marker(20));
  repeated.push_back(marker(21));
  for (const ftx::Trackpoint_t& point : join({points(5, 8), points(21, 40)})) repeated.push_back(point);
  // Two records of one second, the second one where the next lap starts.
  ftx::Trackpoints_t sameSecond = join({points(0, 3), points(3, 5), points(5, 9)});
  sameSecond[4].mHeartRate = 99;
  sameSecond[7].mHeartRate = 98;

  struct Case {
    const char* name;
    ftx::Sport_t sport;
    std::vector<ftx::Lap_t> laps;
    ftx::Trackpoints_t track;
  };
  const std::vector<Case> cases = {
      {"breaks",
       ftx::eRunning,
       {lap(0), lap(25), lap(50)},
       join({{marker(0)},
             points(1, 9),
             {marker(9), marker(15)},
             points(15, 30),
             {marker(31), marker(32)},
             points(40, 49),
             {marker(50)},
             points(51, 60),
             {marker(61)}})},
      {"two markers at the end and before the first point",
       ftx::eBiking,
       {lap(0), lap(5)},
       join({{marker(0), marker(1)}, points(2, 9), {marker(10), marker(11)}})},
      {"out of time order and repeated times",
       ftx::eRunning,
       {lap(0), lap(12), lap(30)},
       join({points(0, 10),
             points(5, 7),
             points(30, 40),
             points(20, 25),
             {marker(26), marker(27)},
             points(3, 4),
             points(41, 45)})},
      {"a break's point repeated", ftx::eBiking, {lap(0), lap(9), lap(22)}, repeated},
      {"laps before, between and after the points",
       ftx::eRunning,
       {lap(-30), lap(-10), lap(10), lap(10, 0, 0), lap(15), lap(5), lap(100), lap(200)},
       join({points(0, 20), {marker(21), marker(40)}, points(40, 60)})},
      {"a lap without distance and time",
       ftx::eBiking,
       {lap(0, 0, 0), lap(60, 5, 0)},
       join({points(0, 30), {marker(31), marker(40)}, points(40, 100)})},
      {"no extension but in a lap the history drops",
       ftx::eOther,
       {lap(0, 60, 100, ftx::eActive, 255), lap(0, 60, 100, ftx::eActive, 255), lap(100, 60, 100, ftx::eActive, 255)},
       withoutCadence(withoutCadence(points(0, 150), 0, 0), 100, 150)},
      {"no points", ftx::eRunning, {lap(0), lap(60)}, {}},
      {"breaks at and beside the steps in which a piece's text is made",
       ftx::eBiking,
       {lap(0), lap(700)},
       join({points(0, 127),
             {marker(128), marker(129)},
             points(130, 385),
             {marker(386)},
             points(387, 387),
             {marker(388), marker(389)},
             points(390, 1300)})},
      {"a long last track",
       ftx::eRunning,
       {lap(0), lap(3000), lap(3001), lap(7000)},
       join({points(0, 4999), {marker(5000), marker(5001)}, points(5001, 12000)})},
      {"two records of one second, also at a lap's start", ftx::eRunning, {lap(0), lap(5)}, sameSecond},
  };
  ftx::FitnessData_t whole;
  std::vector<int> order;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int track = int(i) + 1;
    const int first = 1000 * int(i);
    // Each run a day after the one before.
    for (size_t l = 0; l < c.laps.size(); ++l) {
      ftx::Lap_t shifted = c.laps[l];
      shifted.mStartTime = glo::Time_t(shifted.mStartTime.Seconds() + 86400 * int64_t(i));
      whole.mLaps.emplace(first + int(l), shifted);
    }
    whole.mRuns.push_back(run(c.sport, first, first + int(c.laps.size()) - 1, 0, 0, track));
    ftx::Trackpoints_t later = c.track;
    for (ftx::Trackpoint_t& point : later) point.mTime = glo::Time_t(point.mTime.Seconds() + 86400 * int64_t(i));
    whole.mTracks.emplace(track, later);
    order.push_back(track);
  }
  const std::string expected = legacytest::MakeFolder("whole-every-form");
  thr::CancelRequestedFunctor_t cancel;
  fdb::WriteFitnessActivityFiles(model(whole), cancel, legacytest::Wide(expected + "/"), nullptr);
  ASSERT_EQ(filesIn(expected).size(), cases.size());

  const std::string streamed = legacytest::MakeFolder("streamed-every-form");
  ftx::FitnessData_t coming{whole.mRuns, whole.mLaps, {}};
  fdb::ActivityFilesWriter_t files(coming, device(), cancel, legacytest::Wide(streamed + "/"));
  for (const int track : order) {
    coming.mTracks.emplace(track, whole.mTracks.at(track));
    files.TrackReceived(track);
  }
  files.Finish();
  ASSERT_EQ(filesIn(streamed), filesIn(expected));
  const std::vector<std::string> names = filesIn(expected);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(legacytest::ReadText(streamed + "/" + names[i]), legacytest::ReadText(expected + "/" + names[i]))
        << cases[i].name;
  // The case that has no extension came through to be compared, and the long track has several
  // thousand points.
  EXPECT_FALSE(has(legacytest::ReadText(expected + "/" + names[6]), "ActivityExtension"));
  EXPECT_GT(legacytest::ReadText(expected + "/" + names[9]).size(), 12000u * 200u);
  // Every record of a second is there: the first lap's 0 to 5 with both of 3 and of 5, the
  // second's from both of 5 on, each in the records' order.
  fdb::FitnessData_t sameSecondRead;
  tcx::HistoryDocument_t(legacytest::ReadText(expected + "/" + names[10])).Read(sameSecondRead);
  std::vector<int> heartRates;
  for (const auto& [start, laps] : sameSecondRead.mLaps)
    for (const fdb::Lap_t& lap : laps)
      if (lap.Track())
        for (const auto& [time, point] : *lap.Track()) heartRates.push_back(point.mHeartRate.value_or(0));
  const std::vector<int> wanted{120, 121, 122, 123, 99, 124, 125, 98, 125, 98, 126, 127, 128, 129};
  EXPECT_EQ(heartRates, wanted);
}

TEST(TcxHistoryFiles, ACancelBeforeTheTracksWritesNoActivity) {
  ftx::FitnessData_t coming{{run(ftx::eRunning, 0, 1, 0, 0, 1)}, {{0, lap(0)}, {1, lap(60)}}, {}};
  thr::CancelRequestedFunctor_t cancel;
  cancel.Set();
  const std::string folder = legacytest::MakeFolder("streamed-cancelled");
  fdb::ActivityFilesWriter_t files(coming, device(), cancel, legacytest::Wide(folder + "/"));
  coming.mTracks.emplace(1, points(0, 119));
  files.TrackReceived(1);
  EXPECT_THROW(files.Finish(), glo::Terminate_t);
  EXPECT_TRUE(filesIn(folder).empty());
}

TEST(TcxHistoryFiles, ActivitiesWithoutLapsAreLeftOutOfTheirFile) {
  fdb::FitnessData_t history = sample();
  history.mLaps.clear();
  history.mMultisportLaps.erase(at(6000));
  const std::string folder = legacytest::MakeFolder("no-laps");
  thr::CancelRequestedFunctor_t cancel;
  fdb::WriteFitnessActivityFiles(history, cancel, legacytest::Wide(folder + "/"), nullptr);
  ASSERT_EQ(filesIn(folder).size(), 2u);
  for (const std::string& name : filesIn(folder)) {
    const tcx::HistoryDocument_t document(legacytest::Wide(folder + "/" + name));
    ASSERT_TRUE(document.Root()) << name;
    EXPECT_FALSE(document.HasActivities()) << name;
  }
}

// ---- Written as documents.

fdb::Run_t deviceRun(uint32_t program, glo::Optional_t<ftx::Run_t::QuickWorkout_t> quick = {}) {
  return fdb::Run_t(kStart, {}, ftx::Run_t(ftx::eRunning, program, 0, 0, 0, 0, {}, quick), fdb::UnknownCreator());
}

tc2::Activity_t activityOf(const fdb::Run_t& run) {
  fdb::FitnessData_t history;
  fdb::InsertValue(ftx::eRunning, run, history.mRuns);
  fdb::InsertValue(kStart, fdb::Lap_t(lap(0), 1, {}), history.mLaps);
  xml::Vector_t<tc2::Activity_t> activities;
  tcx::GetActivities(activities, history, false);
  EXPECT_NO_THROW(readBack(history));  // valid against the schemas
  return activities.at(0);
}

TEST(TcxHistoryDocuments, TrainingCarriesTheQuickWorkoutAndThePlan) {
  const tc2::Activity_t interval = activityOf(deviceRun(16));
  ASSERT_TRUE(interval.Training && interval.Training->Plan);
  EXPECT_TRUE(interval.Training->Plan->IntervalWorkout.Value());
  EXPECT_EQ(interval.Training->Plan->Type.Value(), L"Workout");
  EXPECT_FALSE(interval.Training->Plan->Name);
  EXPECT_FALSE(interval.Training->QuickWorkoutResults);
  const tc2::Activity_t quick = activityOf(deviceRun(0, ftx::Run_t::QuickWorkout_t{1800, 5000.0f}));
  ASSERT_TRUE(quick.Training && quick.Training->QuickWorkoutResults);
  EXPECT_FALSE(quick.Training->VirtualPartner.Value());
  EXPECT_EQ(quick.Training->QuickWorkoutResults->TotalTimeSeconds.Value(), 1800.0);
  EXPECT_EQ(quick.Training->QuickWorkoutResults->DistanceMeters.Value(), 5000.0);
  EXPECT_FALSE(quick.Training->Plan);
  EXPECT_FALSE(activityOf(deviceRun(0)).Training);
  EXPECT_TRUE(activityOf(deviceRun(1)).Training->VirtualPartner.Value());

  // A workout's name goes cut to the token's 15 characters, an empty one not at all (the schema's
  // token is never empty): the history is written either way.
  const auto withWorkout = [](const wchar_t* name) {
    ftx::Workout_t::Data_t data;
    data.mName = name;
    data.mSteps = {ftx::Workout_t::Step_t(L"", ftx::eActive, 5, 0, {2, 0, 0, 0})};
    return fdb::Run_t(kStart, {}, ftx::Run_t(ftx::eRunning, 0x02, 0, 0, 0, 0, ftx::Workout_t(data), {}),
                      fdb::UnknownCreator());
  };
  const tc2::Activity_t unnamed = activityOf(withWorkout(L""));
  ASSERT_TRUE(unnamed.Training && unnamed.Training->Plan);
  EXPECT_FALSE(unnamed.Training->Plan->Name);
  const tc2::Activity_t longName = activityOf(withWorkout(L"Twenty characters!!!"));
  EXPECT_EQ(longName.Training->Plan->Name->Value(), L"Twenty characte");
}

TEST(TcxHistoryDocuments, ATransitionGoesBeforeTheFirstLegStartingAtOrAfterIt) {
  fdb::FitnessData_t history;
  history.InsertMultisportSession(fdb::MultisportSession_t(at(0), {}));
  for (const int start : {0, 1000, 2000}) {
    const fdb::MultisportRun_t leg(at(start), {}, run(ftx::eBiking, 0, 0, 1), fdb::UnknownCreator());
    fdb::InsertValue(at(0), leg, history.mMultisportRuns);
    fdb::InsertValue(at(start), fdb::Lap_t(lap(start), 1, {}), history.mMultisportLaps);
  }
  fdb::InsertValue(at(0), fdb::MultisportTransition_t(lap(1500, 30, 0, ftx::eResting), 1, {}), history.mTransitions);
  xml::Vector_t<tc2::MultiSportSession_t> sessions;
  tcx::GetMultisportSessions(sessions, history, false);
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(sessions[0].NextSport.size(), 2u);
  EXPECT_FALSE(sessions[0].NextSport[0].Transition);
  ASSERT_TRUE(sessions[0].NextSport[1].Transition);
  EXPECT_EQ(sessions[0].NextSport[1].Transition->StartTime.Value(), at(1500));

  // Read back both ways: the transition numbered by its order, or by its NextSport's position.
  const fdb::FitnessData_t read = readBack(history);
  EXPECT_EQ(read.mTransitions.at(at(0)).begin()->Number(), 1);
  fdb::FitnessData_t populated;
  tcx::PopulateMultiSportFdbFitnessData(populated, sessions[0]);
  EXPECT_EQ(populated.mTransitions.at(at(0)).begin()->Number(), 2);
  EXPECT_EQ(populated.mMultisportLaps.count(at(2000)), 1u);
}

TEST(TcxHistoryDocuments, AListingIsNewestFirstWithShortLapsAndOneActivityByItsIdentifier) {
  const fdb::FitnessData_t history = sample();
  fdb::FitnessData_t two = history;
  fdb::InsertValue(ftx::eBiking, fdb::Run_t(at(9000), {}, run(ftx::eBiking, 0, 0), fdb::UnknownCreator()), two.mRuns);
  fdb::InsertValue(at(9000), fdb::Lap_t(lap(9000), 1, {}), two.mLaps);
  xml::Vector_t<tc2::Activity_t> listing;
  tcx::GetActivities(listing, two, true);
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].Id.Value(), at(9000));
  EXPECT_FALSE(listing[1].Lap[0].Track.size());
  EXPECT_FALSE(listing[1].Lap[0].AverageHeartRateBpm);
  EXPECT_FALSE(listing[1].Lap[0].Extensions);
  EXPECT_EQ(listing[1].Lap[0].Calories.Value(), 120);
  const std::string text = documentText(two, true);
  EXPECT_NO_THROW(tcx::HistoryDocument_t{text});

  xml::OStringStream_t one;
  tcx::WriteHistoryDocument(one, history, L"2009-03-05T07:08:09Z");
  const tcx::HistoryDocument_t document(one.Bytes());
  fdb::FitnessData_t read;
  document.Read(read);
  EXPECT_EQ(runCount(read), 1u);
  EXPECT_TRUE(read.mMultisportSessions.empty());
  xml::OStringStream_t session;
  tcx::WriteHistoryDocument(session, history, L"2009-03-05T08:31:29Z");
  tcx::HistoryDocument_t(session.Bytes()).Read(read);
  EXPECT_EQ(read.mMultisportSessions.size(), 1u);
  EXPECT_EQ(runCount(read), 0u);
}

TEST(TcxHistoryDocuments, FolderAndReferenceBuilders) {
  const fdb::FitnessData_t history = sample();
  const auto folder = tcx::GetNewHistoryFolder(L"Races", L"");
  EXPECT_EQ(folder->Name.Value(), L"Races");
  EXPECT_FALSE(folder->Notes);
  tcx::AddActivityRefsToHistoryFolder(*folder, history);
  ASSERT_EQ(folder->ActivityRef.size(), 1u);
  EXPECT_EQ(folder->ActivityRef[0].Id.Value(), kStart);
  const auto multisport = tcx::GetNewMultiSportFolder(fdb::Folder_t(L"Tri", false));
  tcx::AddActivityRefsToMultiSportFolder(*multisport, history);
  EXPECT_EQ(multisport->MultisportActivityRef.size(), 1u);
  EXPECT_EQ(tcx::CreateEmptyHistoryFolder()->Name.Value(), L"");
  EXPECT_TRUE(tcx::CreateEmptyMultiSportFolder()->MultisportActivityRef.empty());
}

// ---- Read from documents.

std::string activityXml(const std::string& id, const std::string& laps, const std::string& training = "") {
  return "<Activity Sport=\"Running\"><Id>" + id + "</Id>" + laps + training + "</Activity>";
}

std::string lapXml(const std::string& start, const std::string& inner = "", double seconds = 60, double metres = 100) {
  return "<Lap StartTime=\"" + start + "\"><TotalTimeSeconds>" + std::to_string(seconds) +
         "</TotalTimeSeconds><DistanceMeters>" + std::to_string(metres) + "</DistanceMeters><Calories>10</Calories>" +
         inner + "<Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod></Lap>";
}

fdb::FitnessData_t readActivities(const std::string& activities) {
  const tcxtest::Dom dom(
      "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Activities>" +
      activities + "</Activities></DovezideZeroreDozodazu>");
  const tc2::DovezideZeroreDozodazu_t root(dom.Root(), dom.Stream());
  fdb::FitnessData_t history;
  tcx::AddActivities(history, root.Activities->Activity);
  tcx::AddMultisportActivities(history, root.Activities->MultiSportSession);
  return history;
}

TEST(TcxHistoryRead, AnEmptyActivitiesElementReadsAsNothing) {
  const tcx::HistoryDocument_t document(
      "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/"
      "DovezideZeroreDozodazu/v2\"><Activities/></DovezideZeroreDozodazu>");
  fdb::FitnessData_t read = sample();
  document.Read(read);
  EXPECT_EQ(read.mRuns.size(), 3u);
  EXPECT_EQ(runCount(read), 0u);
  EXPECT_TRUE(read.mLaps.empty());
  tcx::HistoryDocument_t().Read(read);
  EXPECT_EQ(runCount(read), 0u);
}

TEST(TcxHistoryRead, TheRunStartsAtItsFirstLapAndItsLapsGoUnderItsId) {
  const auto history = readActivities(activityXml(
      "2009-03-05T07:00:00Z",
      lapXml("2009-03-05T07:08:09Z", "<AverageHeartRateBpm><Value>0</Value></AverageHeartRateBpm>"),
      "<Training VirtualPartner=\"false\"><QuickWorkoutResults><TotalTimeSeconds>95.9</TotalTimeSeconds>"
      "<DistanceMeters>400</DistanceMeters></QuickWorkoutResults><Plan Type=\"Course\" IntervalWorkout=\"true\"/>"
      "</Training>"));
  const fdb::Run_t& run = *history.mRuns.at(ftx::eRunning).begin();
  EXPECT_EQ(run.StartTime().Value(), kStart);
  EXPECT_TRUE(run.IntervalWorkout());
  EXPECT_FALSE(run.Workout());
  EXPECT_EQ(run.QuickWorkout()->mTime, 95u);
  ASSERT_EQ(history.mLaps.count(glo::Time_t(2009, 3, 5, 7, 0, 0)), 1u);
  const fdb::Lap_t& lap = *history.mLaps.begin()->second.begin();
  EXPECT_EQ(lap.Cadence().Byte(), 255);
  ASSERT_TRUE(lap.HeartRate());
  EXPECT_EQ(*lap.HeartRate(), 0);
}

TEST(TcxHistoryRead, LapTracksKeepEveryPointOfATimeAndFillDistanceAndTime) {
  const std::string point =
      "<Trackpoint><Time>2009-03-05T07:08:09Z</Time><HeartRateBpm><Value>100</Value>"
      "</HeartRateBpm></Trackpoint>";
  const std::string second =
      "<Trackpoint><Time>2009-03-05T07:08:09Z</Time><HeartRateBpm><Value>111</Value>"
      "</HeartRateBpm></Trackpoint>";
  const std::string later =
      "<Trackpoint><Time>2009-03-05T07:08:29Z</Time><DistanceMeters>40</DistanceMeters>"
      "</Trackpoint>";
  const auto history = readActivities(
      activityXml("2009-03-05T07:08:09Z",
                  lapXml("2009-03-05T07:08:09Z", "<Track/>") +
                      lapXml("2009-03-05T07:09:09Z", "<Track>" + point + second + later + "</Track>", 0, 0)));
  const auto& laps = history.mLaps.at(kStart);
  ASSERT_EQ(laps.size(), 2u);
  EXPECT_FALSE(laps.begin()->Track());
  const fdb::Lap_t& filled = *laps.rbegin();
  ASSERT_TRUE(filled.Track());
  EXPECT_EQ(filled.Track()->NumPoints(), 3u);
  EXPECT_EQ(*filled.Track()->begin()->second.mHeartRate, 100);
  auto next = filled.Track()->begin();
  ++next;
  EXPECT_EQ(*next->second.mHeartRate, 111);
  EXPECT_DOUBLE_EQ(filled.TimeSpan().Seconds(), 20.0);
}

TEST(TcxHistoryRead, FilledDistancesGoByTimeBetweenTheAnchors) {
  const std::string track =
      "<Track><Trackpoint><Time>2009-03-05T07:08:09Z</Time><Position><LatitudeDegrees>45</LatitudeDegrees>"
      "<LongitudeDegrees>7</LongitudeDegrees></Position></Trackpoint><Trackpoint><Time>2009-03-05T07:08:14Z</Time>"
      "</Trackpoint><Trackpoint><Time>2009-03-05T07:08:19Z</Time><Position><LatitudeDegrees>45.000899</LatitudeDegrees>"
      "<LongitudeDegrees>7</LongitudeDegrees></Position></Trackpoint></Track>";
  const tcxtest::Dom dom(track.substr(0, 6) + " xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\"" +
                         track.substr(6));
  const xml::Vector_t<tc2::Track_t> tracks{tc2::Track_t(dom.Root(), dom.Stream())};
  const fdb::FitnessTrackSegments_t segments = fdb::FitnessTrack_t::GetTCDbTrackSegments(tracks, true);
  ASSERT_EQ(segments.Segments().size(), 1u);
  const auto& points = segments.Segments().front();
  ASSERT_EQ(points.size(), 3u);
  const float total = *points.rbegin()->second.mDistance;
  EXPECT_NEAR(total, 100.0f, 1.0f);
  EXPECT_FLOAT_EQ(*std::next(points.begin())->second.mDistance, total / 2);
}

TEST(TcxHistoryRead, PointEqualityAllowsAMetreOfAltitudeAndNamesWhatDiffers) {
  fdb::FitnessTrackPoint_t a, b;
  a.mAltitude = 100.0;
  b.mAltitude = 101.0;
  EXPECT_TRUE(a == b);
  a.mSpeed = 2.0f;
  b.mSpeed = 2.5f;
  std::ostringstream log;
  win::DebugServer().SetOutput(&log);
  EXPECT_FALSE(a == b);
  win::DebugServer().SetOutput(nullptr);
  EXPECT_TRUE(has(log.str(), "Speed not equal")) << log.str();
  EXPECT_FALSE(has(log.str(), "Altitude not equal")) << log.str();
}

// ---- Streamed.

// One activity of two laps whose points take every form a Trackpoint has: the sensors, speed and
// power, no heart rate, no position, a break in the track; the second lap has notes to escape and
// a transition-free multisport session follows with a track on its transition.
const char kVariedPoints[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<DovezideZeroreDozodazu xmlns="http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2"
    xmlns:ax2="http://www.dodoze.com/xmlschemas/ActivityExtension/v2"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
 <Activities>
  <Activity Sport="Biking"><Id>2009-03-05T07:08:09Z</Id>
   <Lap StartTime="2009-03-05T07:08:09Z"><TotalTimeSeconds>10</TotalTimeSeconds><DistanceMeters>50</DistanceMeters>
    <Calories>5</Calories><Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod>
    <Track>
     <Trackpoint><Time>2009-03-05T07:08:09Z</Time><Position><LatitudeDegrees>-33.8688197</LatitudeDegrees>
      <LongitudeDegrees>151.2092955</LongitudeDegrees></Position><AltitudeMeters>-12.25</AltitudeMeters>
      <DistanceMeters>0</DistanceMeters><Cadence>90</Cadence><SensorState>Present</SensorState>
      <Extensions><ax2:TPX CadenceSensor="Bike"/></Extensions></Trackpoint>
     <Trackpoint><Time>2009-03-05T07:08:10Z</Time><HeartRateBpm><Value>131</Value></HeartRateBpm>
      <SensorState>Absent</SensorState>
      <Extensions><ax2:TPX CadenceSensor="Bike"><ax2:Speed>8.3333333</ax2:Speed><ax2:Watts>245</ax2:Watts></ax2:TPX>
      </Extensions></Trackpoint>
    </Track>
    <Track>
     <Trackpoint><Time>2009-03-05T07:08:15Z</Time><DistanceMeters>41.7</DistanceMeters>
      <Extensions><ax2:TPX><ax2:Watts>3</ax2:Watts></ax2:TPX></Extensions></Trackpoint>
     <Trackpoint><Time>2009-03-05T07:08:16Z</Time><AltitudeMeters>1e3</AltitudeMeters></Trackpoint>
    </Track>
   </Lap>
   <Lap StartTime="2009-03-05T07:08:19Z"><TotalTimeSeconds>4</TotalTimeSeconds><DistanceMeters>9</DistanceMeters>
    <Calories>1</Calories><Intensity>Resting</Intensity><TriggerMethod>Time</TriggerMethod>
    <Track><Trackpoint><Time>2009-03-05T07:08:19Z</Time><Position><LatitudeDegrees>89.9999999</LatitudeDegrees>
      <LongitudeDegrees>-179.9999999</LongitudeDegrees></Position></Trackpoint></Track>
    <Notes>Stop &lt;here&gt; &amp; "there" ü</Notes>
   </Lap>
   <Lap StartTime="2009-03-05T07:09:00Z"><TotalTimeSeconds>4</TotalTimeSeconds><DistanceMeters>9</DistanceMeters>
    <Calories>1</Calories><Intensity>Active</Intensity><TriggerMethod>Location</TriggerMethod></Lap>
  </Activity>
  <MultiSportSession><Id>2009-03-06T07:00:00Z</Id>
   <FirstSport><Activity Sport="Running"><Id>2009-03-06T07:00:00Z</Id>
    <Lap StartTime="2009-03-06T07:00:00Z"><TotalTimeSeconds>60</TotalTimeSeconds><DistanceMeters>200</DistanceMeters>
     <Calories>9</Calories><Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod>
     <Track><Trackpoint><Time>2009-03-06T07:00:00Z</Time><DistanceMeters>0</DistanceMeters>
      <Extensions><ax2:TPX CadenceSensor="Footpod"><ax2:RunCadence>88</ax2:RunCadence></ax2:TPX></Extensions>
     </Trackpoint></Track>
    </Lap></Activity></FirstSport>
   <NextSport>
    <Transition StartTime="2009-03-06T07:01:00Z"><TotalTimeSeconds>30</TotalTimeSeconds>
     <DistanceMeters>20</DistanceMeters><Calories>1</Calories><Intensity>Resting</Intensity>
     <TriggerMethod>Manual</TriggerMethod>
     <Track><Trackpoint><Time>2009-03-06T07:01:00Z</Time><AltitudeMeters>3</AltitudeMeters></Trackpoint></Track>
    </Transition>
    <Activity Sport="Biking"><Id>2009-03-06T07:01:30Z</Id>
     <Lap StartTime="2009-03-06T07:01:30Z"><TotalTimeSeconds>60</TotalTimeSeconds><DistanceMeters>900</DistanceMeters>
      <Calories>12</Calories><Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod>
      <Track><Trackpoint><Time>2009-03-06T07:01:30Z</Time><Cadence>77</Cadence></Trackpoint></Track>
     </Lap></Activity>
   </NextSport>
  </MultiSportSession>
 </Activities>
</DovezideZeroreDozodazu>
)";

std::string streamedText(const fdb::FitnessData_t& history) {
  xml::OStringStream_t out;
  tcx::StreamHistoryDocument(out, history);
  return out.Bytes();
}

fdb::FitnessData_t readDocument(const std::string& text) {
  fdb::FitnessData_t history;
  tcx::HistoryDocument_t(text).Read(history);
  return history;
}

TEST(TcxHistoryStream, TheStreamedDocumentIsTheDomWritersToTheByte) {
  ftx::FitnessData_t noExtension;
  noExtension.mLaps = {{0, lap(0, 60, 100, ftx::eActive, 255)}};
  noExtension.mRuns = {run(ftx::eOther, 0, 0, 0, 0, 2)};
  noExtension.mTracks = {{2, points(0, 3)}};
  for (ftx::Trackpoint_t& point : noExtension.mTracks[2]) point.mCadence = ftx::Cadence_t(255);
  // A track whose text goes out in several pieces.
  ftx::FitnessData_t longTrack;
  longTrack.mLaps = {{0, lap(0, 1200, 5000)}};
  longTrack.mRuns = {run(ftx::eRunning, 0, 0, 0, 0, 2)};
  longTrack.mTracks = {{2, points(0, 1199)}};
  const std::vector<std::pair<std::string, fdb::FitnessData_t>> cases = {
      {"varied points", readDocument(kVariedPoints)},
      {"activities.tcx", readDocument(tcxtest::Fixture("activities.tcx"))},
      {"multisport.tcx", readDocument(tcxtest::Fixture("multisport.tcx"))},
      {"fat-calories.tcx", readDocument(tcxtest::Fixture("fat-calories.tcx"))},
      {"device records", sample()},
      {"no extension in any point", model(noExtension)},
      {"nothing", fdb::FitnessData_t()},
      {"a long track", model(longTrack)},
  };
  for (const auto& [name, history] : cases) {
    const std::string dom = documentText(history);
    EXPECT_EQ(streamedText(history), dom) << name;
  }
  // Each sensor form of the varied document came through to be compared.
  const std::string varied = documentText(cases[0].second);
  for (const char* part :
       {"CadenceSensor=\"Bike\"/>", "<Watts>245</Watts>", "<RunCadence>88</RunCadence>", "</Track>\n        <Track>",
        "<Notes>Stop &lt;here&gt; &amp; \"there\" \xC3\xBC</Notes>", "<LatitudeDegrees>-33.8688197</LatitudeDegrees>"})
    EXPECT_TRUE(has(varied, part)) << part << "\n" << varied;
  EXPECT_FALSE(has(documentText(cases[5].second), "ActivityExtension"));
}

// Points of one second, within a lap and where one lap ends and the next starts in that second:
// read, written (by both writers) and read again, every point is there in the file's order, and
// a look-up by the time finds the first of them.
TEST(TcxHistoryStream, PointsOfOneSecondAreKeptInTheirOrderThroughAReadAndAWrite) {
  const auto trackpoint = [](int second, int heartRate) {
    return "<Trackpoint><Time>2009-03-05T07:08:" + std::to_string(10 + second - 1).insert(0, second ? "" : "0") +
           "Z</Time><HeartRateBpm><Value>" + std::to_string(heartRate) + "</Value></HeartRateBpm></Trackpoint>";
  };
  const std::string lap = R"(<Lap StartTime="2009-03-05T07:08:%s"><TotalTimeSeconds>1</TotalTimeSeconds>
    <DistanceMeters>5</DistanceMeters><Calories>1</Calories><Intensity>Active</Intensity>
    <TriggerMethod>Manual</TriggerMethod><Track>%t</Track></Lap>)";
  const auto lapText = [&](const std::string& start, const std::string& points) {
    std::string text = lap;
    text.replace(text.find("%s"), 2, start);
    text.replace(text.find("%t"), 2, points);
    return text;
  };
  const std::string document =
      R"(<?xml version="1.0" encoding="UTF-8"?>
<DovezideZeroreDozodazu xmlns="http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><Activities><Activity Sport="Running">
  <Id>2009-03-05T07:08:09Z</Id>)" +
      lapText("09Z", trackpoint(0, 100) + trackpoint(1, 101) + trackpoint(1, 102)) +
      lapText("10Z", trackpoint(1, 103) + trackpoint(2, 104) + trackpoint(2, 105)) +
      "</Activity></Activities></DovezideZeroreDozodazu>";
  // Each lap's heart rates in track order.
  const auto heartRates = [](const fdb::FitnessData_t& history) {
    std::vector<std::vector<int>> out;
    for (const fdb::Lap_t& lap : history.mLaps.at(kStart)) {
      out.emplace_back();
      if (lap.Track())
        for (const auto& [time, point] : *lap.Track()) out.back().push_back(point.mHeartRate ? *point.mHeartRate : -1);
    }
    return out;
  };
  const std::vector<std::vector<int>> expected{{100, 101, 102}, {103, 104, 105}};
  const fdb::FitnessData_t read = readDocument(document);
  ASSERT_EQ(read.mLaps.count(kStart), 1u);
  EXPECT_EQ(heartRates(read), expected);
  const fdb::Lap_t& first = *read.mLaps.at(kStart).begin();
  EXPECT_EQ(*first.Track()->FindPoint(at(1))->second.mHeartRate, 101);
  for (const std::string& written : {documentText(read), streamedText(read)}) {
    size_t trackpoints = 0;
    for (size_t pos = written.find("<Trackpoint>"); pos != std::string::npos;
         pos = written.find("<Trackpoint>", pos + 1))
      ++trackpoints;
    EXPECT_EQ(trackpoints, 6u) << written;
    EXPECT_EQ(heartRates(readDocument(written)), expected);
  }
}

TEST(TcxHistoryStream, HistoryFilesAreTheStreamedDocuments) {
  const fdb::FitnessData_t history = readDocument(kVariedPoints);
  const std::string folder = legacytest::MakeFolder("streamed-files");
  thr::CancelRequestedFunctor_t cancel;
  fdb::WriteFitnessActivityFiles(history, cancel, legacytest::Wide(folder + "/"), nullptr);
  EXPECT_EQ(legacytest::ReadText(folder + "/2009-03-05-070809.TCX"),
            documentText(readDocument(legacytest::ReadText(folder + "/2009-03-05-070809.TCX"))));
  tcx::WriteHistoryFile(legacytest::Wide(folder + "/whole.tcx"), history);
  EXPECT_EQ(legacytest::ReadText(folder + "/whole.tcx"), documentText(history));
}

}  // namespace

// A lap holding one track of the given points.
std::string trackLap(const std::string& points) {
  return "<Lap StartTime=\"2009-03-05T07:08:09Z\"><TotalTimeSeconds>60</TotalTimeSeconds><DistanceMeters>100"
         "</DistanceMeters><Calories>10</Calories><Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod>"
         "<Track>" +
         points + "</Track></Lap>";
}

// The parser's message of a refusal, without the place it names.
std::string messageOf(const xml::Exception_t& e) {
  const std::wstring wide = e.Message();
  const std::string text(wide.begin(), wide.end());
  const size_t at = text.find("Message: ");
  return at == std::string::npos ? text : text.substr(at + 9);
}

// What the schemas refuse in a track point, each with the parser's own message: numbers out of
// their type's range or form, and times out of theirs; beside them the values that pass, at
// their bounds and in every form the parser takes (spaces, a sign, no digit before or after the
// point, an exponent, INF and NaN, a number past a double's range, a 60th second).
TEST(TcxHistoryRead, TrackPointValuesOutOfTheirTypesAreRefusedWithTheParsersMessage) {
  // The parser's message for a document of one track point of the given content ("" when read).
  const auto error = [](const std::string& point) -> std::string {
    try {
      const tcx::HistoryDocument_t read(
          "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\"><Activities>" +
          activityXml("2009-03-05T07:08:09Z", trackLap("<Trackpoint>" + point + "</Trackpoint>")) +
          "</Activities></DovezideZeroreDozodazu>");
      return read.Root() ? "" : "no root";
    } catch (const xml::Exception_t& e) {
      return messageOf(e);
    }
  };
  const auto at = [](const std::string& latitude, const std::string& longitude) {
    return "<Position><LatitudeDegrees>" + latitude + "</LatitudeDegrees><LongitudeDegrees>" + longitude +
           "</LongitudeDegrees></Position>";
  };
  struct Case {
    std::string position, values, message;
  };
  const std::vector<Case> cases = {
      {at("45.5", "7.25"), "<AltitudeMeters>-12.75</AltitudeMeters><DistanceMeters>0</DistanceMeters>", ""},
      {at("90", "-180"), "<AltitudeMeters>1E3</AltitudeMeters>", ""},
      {at("-90.0", "179.9999999"), "<AltitudeMeters>INF</AltitudeMeters><DistanceMeters>+3.</DistanceMeters>", ""},
      {at(" 45.5 ", "007.25"), "<AltitudeMeters>.5</AltitudeMeters><HeartRateBpm><Value>255</Value></HeartRateBpm>",
       ""},
      {at("45.5", "7.25"), "<HeartRateBpm><Value>+007</Value></HeartRateBpm><Cadence>0</Cadence>", ""},
      {at("90.000000000000001", "-179.99999999999"), "<HeartRateBpm><Value>1</Value></HeartRateBpm>", ""},
      {at("89.999999999999999999", "179.99999999999"), "<Cadence>254</Cadence>", ""},
      {at("45", "179.99999999999999999"), "",
       "value '179.99999999999999999' must be less than maxExclusive facet value '180.0'"},
      {at("-90.00000000000001", "7"), "",
       "value '-90.00000000000001' must be greater than or equal to minInclusive facet value '-90.0'"},
      {at("45", "7"), "<HeartRateBpm><Value>0</Value></HeartRateBpm>",
       "value '0' must be greater than or equal to minInclusive facet value '1'"},
      {at("45", "7"), "<HeartRateBpm><Value>0255</Value></HeartRateBpm>", ""},
      {at("45", "7"), "<Cadence>255</Cadence>",
       "value '255' must be less than or equal to maxInclusive facet value '254'"},
      {at("45", "7"), "<Cadence>4095</Cadence>",
       "value '4095' must be less than or equal to maxInclusive facet value '254'"},
      {at("90.0000001", "7"), "", "value '90.0000001' must be less than or equal to maxInclusive facet value '90.0'"},
      {at("-90.5", "7"), "", "value '-90.5' must be greater than or equal to minInclusive facet value '-90.0'"},
      {at("45", "180"), "", "value '180' must be less than maxExclusive facet value '180.0'"},
      {at("45", "180.0"), "", "value '180.0' must be less than maxExclusive facet value '180.0'"},
      {at("1e2", "7"), "", "value '1e2' must be less than or equal to maxInclusive facet value '90.0'"},
      {at("45,5", "7"), "", "invalid character encountered"},
      {at("45.5.1", "7"), "", "invalid character encountered"},
      {at("", "7"), "", "empty string encountered"},
      {at("-", "7"), "", "invalid character encountered"},
      {at("45.", "7"), "", ""},
      {at("4 5", "7"), "", "invalid character encountered"},
      {at("NaN", "7"), "", ""},
      {at("0x10", "7"), "", "invalid character encountered"},
      {at("45", "7"), "<AltitudeMeters>1.5e</AltitudeMeters>", "invalid character encountered"},
      {at("45", "7"), "<AltitudeMeters>--1</AltitudeMeters>", "invalid character encountered"},
      {at("45", "7"), "<AltitudeMeters>1.5x</AltitudeMeters>", "invalid character encountered"},
      {at("45", "7"), "<DistanceMeters>1e400</DistanceMeters>", ""},
      {at("45", "7"), "<HeartRateBpm><Value>256</Value></HeartRateBpm>",
       "value '256' must be less than or equal to maxInclusive facet value '255'"},
      {at("45", "7"), "<HeartRateBpm><Value>-1</Value></HeartRateBpm>",
       "value '-1' must be greater than or equal to minInclusive facet value '1'"},
      {at("45", "7"), "<HeartRateBpm><Value>1.5</Value></HeartRateBpm>",
       "value '1.5' does not match regular expression facet '[+\\-]?[0-9]+'"},
      {at("45", "7"), "<HeartRateBpm><Value>12a</Value></HeartRateBpm>",
       "value '12a' does not match regular expression facet '[+\\-]?[0-9]+'"},
      {at("45", "7"), "<Cadence>1000</Cadence>",
       "value '1000' must be less than or equal to maxInclusive facet value '254'"},
      {at("45", "7"), "<Cadence>99999999999999999999</Cadence>",
       "value '99999999999999999999' must be less than or equal to maxInclusive facet value '254'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error("<Time>2009-03-05T07:08:09Z</Time>" + c.position + c.values), c.message) << c.position << c.values;
  }
  const std::vector<std::pair<std::string, std::string>> times = {
      {"2009-03-05T07:08:09Z", ""},
      {"2009-03-05T07:08:09.250+02:00", ""},
      {"2009-03-05T07:08:09", ""},
      {"2009-02-29T07:08:09Z", "day value '2009-02-29T07:08:09Z' must be between 1 and 28"},
      {"2009-03-05T24:08:09Z", "hours value '2009-03-05T24:08:09Z' must be between 0 and 23"},
      {"2009-03-05 07:08:09Z", "missing 'T' separator in dateTime value '2009-03-05 07:08:09Z'"},
      {"2009-3-05T07:08:09Z", "invalid character encountered"},
      {"2009-03-05T07:08:60Z", ""},
      {"2009-03-05T07:08:09+15:00", "minutes value '2009-03-05T07:08:09+15:00' must be between 0 and 59"},
      {"", "invalid dateTime value ''"},
  };
  for (const auto& [time, message] : times) EXPECT_EQ(error("<Time>" + time + "</Time>"), message) << time;
}
