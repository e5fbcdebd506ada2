// The fitness transfer channel's series against a scripted device: what it sends (commands,
// counts, records, transfer-complete packets), what it makes of what comes back (the three history
// forms, the 201 runs formed from laps, tracks before a header, workouts, courses and their
// tracks), the progress it reports, and what it refuses.

#include "FitnessTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fitnesstest;
using packettest::ScriptedLink;

namespace {

constexpr const char* kHistory405 = "L001 A010 A906 D1015 A1000 D1009 A302 D311 D1018";
constexpr const char* kCourses405 = "L001 A010 A1018 D1006 A1007 D1007 A302 D311 D1018 A1008 D1012";
constexpr const char* kCourses305 = "L001 A010 A1006 D1006 A1007 D1007 A302 D311 D304 A1008 D1012";

class FitnessChannel : public ::testing::Test {
 protected:
  ftx::Channel_t& Open(const std::string& protocols, uint32_t maxPacketSize = 250) {
    link = std::make_unique<ScriptedLink>(cancel, maxPacketSize);
    packettest::scriptSessionStart(*link, protocols);
    channel = std::make_unique<ftx::Channel_t>(*link);
    link->onSend = nullptr;
    link->sent.clear();
    return *channel;
  }
  void Add(uint16_t id, const std::vector<uint8_t>& payload = {}) { link->Add(id, payload); }
  void Count(uint16_t n) { Add(27, Bytes().u16(n)); }
  void Complete(uint16_t command) { Add(12, Bytes().u16(command)); }

  // What went out, as "id" or "id:value" for the one-value packets (command, count, complete).
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const iol::Frame_t& frame : link->sent) {
      std::string text = std::to_string(frame.Id());
      if ((frame.Id() == 10 || frame.Id() == 12 || frame.Id() == 27 || frame.Id() == 1064) && frame.Size() == 2)
        text += ":" + std::to_string(frame.Data()[0] | frame.Data()[1] << 8);
      out.push_back(text);
    }
    return out;
  }
  std::vector<iol::Frame_t> SentOf(uint16_t id) const {
    std::vector<iol::Frame_t> out;
    for (const iol::Frame_t& frame : link->sent)
      if (frame.Id() == id) out.push_back(frame);
    return out;
  }

  thr::CancelRequestedFunctor_t cancel;
  std::unique_ptr<ScriptedLink> link;
  std::unique_ptr<ftx::Channel_t> channel;
  RecordedProgress progress;
};

using Strings = std::vector<std::string>;
using Phases = std::vector<std::pair<uint32_t, uint32_t>>;

// ---- History.

TEST_F(FitnessChannel, History405FormRunsLapsAndTracksWithContainers) {
  ftx::Channel_t& c = Open(kHistory405);
  Count(2);
  Add(990, d1009(0, 0, 1, 0, 0, 0, 0, 0));
  Add(990, d1009(1, 2, 2, 1, 0, 2, 0, 0));
  Complete(999);  // a transfer complete of another command is passed over
  Complete(450);
  Count(3);
  for (uint16_t i = 0; i < 3; ++i) Add(149, d1015(i, 1000 + i, 0xFFFF));
  Complete(117);
  Count(7);
  Add(34, d304At(100, 2000));  // before any header: track 0
  Add(99, Bytes().u16(1));
  Add(1510, d1018({d304At(101, 2001), d304At(102, 2002), d304At(103, 2003)}));
  Add(77, Bytes().u32(5));  // dropped, not counted
  Add(99, Bytes().u16(2));
  Add(34, d304At(104, 2004));
  Complete(6);

  ftx::FitnessData_t data;
  c.ReceiveFitnessData(data, &progress);
  EXPECT_EQ(Sent(), (Strings{"10:450", "10:117", "10:6"}));
  ASSERT_EQ(data.mRuns.size(), 2u);
  EXPECT_EQ(data.mRuns[1].mSport, ftx::eBiking);
  EXPECT_EQ(data.mRuns[1].mMultisport, 2u);
  EXPECT_EQ(data.mLaps.size(), 3u);
  EXPECT_EQ(data.mLaps.at(2).mStartTime, deviceTime(1002));
  ASSERT_EQ(data.mTracks.size(), 3u);
  EXPECT_EQ(data.mTracks.at(0).size(), 1u);
  ASSERT_EQ(data.mTracks.at(1).size(), 3u);
  EXPECT_EQ(data.mTracks.at(1)[2].mPosition.Value().Lat(), 103);
  EXPECT_EQ(data.mTracks.at(2).front().mTime, deviceTime(2004));
  EXPECT_EQ(progress.phases, (Phases{{2, 2}, {3, 3}, {4, 7}}));
  EXPECT_EQ(progress.counted, (std::map<uint32_t, uint32_t>{{2, 2}, {3, 3}, {4, 7}}));
  EXPECT_TRUE(link->incoming.empty());
}

TEST_F(FitnessChannel, NoRunsGoesStraightToTheLaps) {
  ftx::Channel_t& c = Open(kHistory405);
  Count(0);
  Complete(450);
  Count(0);
  Complete(117);
  Count(0);
  Complete(6);
  ftx::FitnessData_t data;
  c.ReceiveFitnessData(data, nullptr);
  EXPECT_EQ(Sent(), (Strings{"10:450", "10:117", "10:6"}));
  EXPECT_TRUE(data.mRuns.empty() && data.mLaps.empty() && data.mTracks.empty());
}

TEST_F(FitnessChannel, HistoryAddsToWhatIsHeldAndKeepsIndexesAlreadyThere) {
  ftx::Channel_t& c = Open("L001 A010 A906 D1011 A1000 D1009 A302 D311 D1018");
  Count(1);
  Add(990, d1009(5, 0, 0, 0, 0, 0, 0, 0));
  Complete(450);
  Count(2);
  Add(149, d1011(0, 9000, 0, 70, 0));  // D1011 where the array names it
  Add(149, d1011(1, 9001, 0, 70, 0));
  Complete(117);
  Count(1);
  Add(99, Bytes().u16(5));
  Complete(6);
  ftx::Runs_t runs(1, ftx::Run_t(ftx::eOther, 0, 0, 9, 9, 9, {}, {}));
  ftx::Laps_t laps;
  laps.emplace(0, ftx::Lap_t());
  laps.at(0).mCalories = 4242;
  ftx::Tracks_t tracks;
  c.ReceiveFitnessData(runs, laps, tracks, nullptr);
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_EQ(laps.at(0).mCalories, 4242);  // the old lap 0 stays
  EXPECT_EQ(laps.at(1).mCadence.Byte(), 70);
  EXPECT_TRUE(tracks.empty());  // a header without points makes no track
}

TEST_F(FitnessChannel, ContainerOvershootingTheCountEndsTheHistoryTracks) {
  ftx::Channel_t& c = Open(kHistory405);
  Count(0);
  Complete(450);
  Count(0);
  Complete(117);
  Count(2);
  Add(1510, d1018({d304At(1, 10), d304At(2, 11), d304At(3, 12)}));
  Complete(6);
  ftx::FitnessData_t data;
  c.ReceiveFitnessData(data, nullptr);
  EXPECT_EQ(data.mTracks.at(0).size(), 3u);
}

TEST_F(FitnessChannel, History301FormWithD1010RunsD1001LapsAndD303Points) {
  for (const bool d1000 : {false, true}) {
    ftx::Channel_t& c = Open(d1000 ? "L001 A010 A1000 D1000 A906 D1001 A302 D311 D303"
                                   : "L001 A010 A1000 D1010 A906 D1001 A302 D311 D303");
    Count(1);
    // Program 1, a quick workout; D1010 reads byte 14 as the multisport 2, D1000 ignores it.
    Add(990, Bytes().i32(3).i32(0).i32(0).u8(2).u8(1).u8(2).u8(0).u32(900).f32(3000));
    Complete(450);
    Count(1);
    Add(149, Bytes().u32(4).u32(5000).u32(100).f32(10).f32(2).i32(0).i32(0).i32(0).i32(0).u16(5).u8(0).u8(0).u8(0));
    Complete(117);
    Count(2);
    Add(1510, d1018({d304At(1, 10)}));  // no containers in this form: dropped
    Add(99, Bytes().u16(3));
    Add(34, Bytes().i32(7).i32(8).u32(3000).u32(kNoMeasure).u8(150));
    Complete(6);
    ftx::FitnessData_t data;
    c.ReceiveFitnessData(data, nullptr);
    ASSERT_EQ(data.mRuns.size(), 1u);
    EXPECT_EQ(data.mRuns[0].mProgram, 5u);
    EXPECT_EQ(data.mRuns[0].mMultisport, d1000 ? 0u : 2u);
    EXPECT_EQ(data.mRuns[0].mQuickWorkout.Value().mTime, 900u);
    EXPECT_EQ(data.mLaps.count(4), 1u);
    EXPECT_EQ(data.mTracks.at(3).at(0).mHeartRate.Value(), 150);
  }
}

TEST_F(FitnessChannel, History201FormMakesRunsFromTheLaps) {
  struct Case {
    const char* what;
    std::vector<uint16_t> headers;  // one point after each
    std::vector<uint8_t> trackBytes;
    std::vector<std::tuple<int, int, int>> runs;  // track, first lap, last lap
  };
  const std::vector<Case> cases = {
      {"255, 255, 3, 255 with tracks 3 and 7", {3, 7}, {255, 255, 3, 255}, {{3, 0, 2}, {7, 3, 3}}},
      {"one lap of 255 and no tracks", {}, {255}, {{-1, 0, 0}}},
      {"253 and 254 end runs without a track", {4}, {253, 255, 254, 4}, {{-1, 0, 0}, {-1, 1, 2}, {4, 3, 3}}},
      {"the last lap takes the lowest track left", {2, 5, 9}, {5, 255}, {{5, 0, 0}, {2, 1, 1}}},
  };
  for (const Case& t : cases) {
    ftx::Channel_t& c = Open("L001 A010 A906 D906 A302 D311 D301");
    Count(uint16_t(t.headers.size() * 2));
    for (uint16_t header : t.headers) {
      Add(99, Bytes().u16(header));
      Add(34, Bytes().i32(1).i32(2).u32(500).f32(3).f32(0).u8(0));
    }
    Complete(6);
    Count(uint16_t(t.trackBytes.size()));
    for (size_t i = 0; i < t.trackBytes.size(); ++i) Add(149, d906(uint32_t(1000 + i), t.trackBytes[i]));
    Complete(117);
    ftx::FitnessData_t data;
    c.ReceiveFitnessData(data, &progress);
    EXPECT_EQ(Sent(), (Strings{"10:6", "10:117"})) << t.what;  // no runs asked for
    std::vector<std::tuple<int, int, int>> runs;
    for (const ftx::Run_t& run : data.mRuns) {
      runs.emplace_back(run.mTrackIndex, run.mFirstLapIndex, run.mLastLapIndex);
      EXPECT_EQ(run.mSport, ftx::eRunning);
      EXPECT_EQ(run.mProgram, 0u);
    }
    EXPECT_EQ(runs, t.runs) << t.what;
    EXPECT_EQ(data.mLaps.size(), t.trackBytes.size());
    EXPECT_EQ(data.mTracks.size(), t.headers.size());
    EXPECT_EQ(progress.phases.back(), std::make_pair(3u, uint32_t(t.trackBytes.size())));
  }
}

// ---- Workouts.

TEST_F(FitnessChannel, ReceivesWorkoutsAndOccurrencesIntoSets) {
  ftx::Channel_t& c = Open("L001 A010 A1002 D1008 A1003 D1003 A1005 D1005");
  const Bytes step = stepSlot("Run", 0, 0, 600, 0, 0, 2, 0);
  Count(3);
  Add(991, workoutBytes(1, {step}, "Tempo", 0));
  Add(991, workoutBytes(1, {step}, "Easy", 1));
  Add(991, workoutBytes(1, {step}, "Tempo", 2));  // the same name again
  Complete(451);
  Count(2);
  Add(992, Bytes().field("Tempo", 16).u32(86400));
  Add(992, Bytes().field("Easy", 16).u32(172800));
  Complete(452);
  ftx::Workouts_t workouts;
  ftx::WorkoutOccurrences_t occurrences;
  c.ReceiveWorkouts(workouts, occurrences, &progress);
  EXPECT_EQ(Sent(), (Strings{"10:451", "10:452"}));
  ASSERT_EQ(workouts.size(), 2u);
  EXPECT_EQ(workouts.begin()->Name(), L"Easy");
  EXPECT_EQ(workouts.rbegin()->Sport(), ftx::eRunning);  // the first Tempo stays
  EXPECT_EQ(occurrences.size(), 2u);
  EXPECT_EQ(progress.phases, (Phases{{6, 3}, {8, 2}}));
}

TEST_F(FitnessChannel, WorkoutsFailingInTheOccurrencesLeaveBothSetsEmpty) {
  ftx::Channel_t& c = Open("L001 A010");
  Count(1);
  Add(991, workoutBytes(1, {stepSlot("Run", 0, 0, 600, 0, 0, 2, 0)}, "Tempo", 0));
  Complete(451);
  Count(1);
  Add(992, Bytes().field("Tempo", 16).u16(1));  // short
  ftx::Workouts_t workouts;
  ftx::WorkoutOccurrences_t occurrences{{L"old", glo::GpsTime_t(1)}};
  EXPECT_THROW(c.ReceiveWorkouts(workouts, occurrences, nullptr), iol::BadFrame_t);
  EXPECT_TRUE(workouts.empty());
  EXPECT_TRUE(occurrences.empty());
}

TEST_F(FitnessChannel, SendingEmptyWorkoutsStillClosesBothSeries) {
  ftx::Channel_t& c = Open("L001 A010");
  c.SendWorkouts({}, {}, &progress);
  EXPECT_EQ(Sent(), (Strings{"27:0", "12:451", "27:0", "12:452"}));
  EXPECT_EQ(progress.phases, (Phases{{5, 0}, {7, 0}}));
}

TEST_F(FitnessChannel, SendsWorkoutsThenOccurrencesInSetOrder) {
  ftx::Channel_t& c = Open("L001 A010");
  ftx::Workouts_t workouts;
  for (const wchar_t* name : {L"Tempo", L"Easy"}) {
    ftx::Workout_t::Data_t data;
    data.mName = name;
    workouts.insert(ftx::Workout_t(data));
  }
  c.SendWorkouts(workouts, {{L"Easy", glo::GpsTime_t(5)}}, &progress);
  EXPECT_EQ(Sent(), (Strings{"27:2", "991", "991", "12:451", "27:1", "992", "12:452"}));
  EXPECT_EQ(SentOf(991)[0].Bytes()[644], 'E');
  EXPECT_EQ(progress.counted, (std::map<uint32_t, uint32_t>{{5, 2}, {7, 1}}));
}

// ---- Courses.

TEST_F(FitnessChannel, ReceivesCoursesWithLapsTracksAndPoints) {
  ftx::Channel_t& c = Open(kCourses405);
  Count(3);
  Add(1061, courseBytes(0, "Lake", 0));
  Add(1061, courseBytes(1, "Hills", 1));
  Add(1061, courseBytes(2, "No laps", 2));
  Complete(561);
  Count(3);
  Add(1062, courseLapBytes(0, 0, 6000));
  Add(1062, courseLapBytes(1, 0, 7000));
  Add(1062, courseLapBytes(9, 0, 100));  // no course 9: dropped
  Complete(562);
  Count(6);
  Add(1064, Bytes().u16(1));
  Add(1065, d304At(10, 100));
  Add(1065, d304At(11, 101));
  Add(1064, Bytes().u16(0));
  Add(1510, d1018({d304At(20, 200), d304At(21, 201)}));
  Complete(564);
  Count(2);
  Add(1063, coursePointBytes("Top", 1, 150, 1));
  Add(1063, coursePointBytes("Water", 2, 160, 3));
  Complete(563);
  ftx::Courses_t courses;
  c.ReceiveCourses(courses, &progress);
  EXPECT_EQ(Sent(), (Strings{"10:561", "10:562", "10:564", "10:563"}));
  ASSERT_EQ(courses.size(), 2u);  // the course without laps is gone
  EXPECT_EQ(courses.at(0).Name(), L"Lake");
  EXPECT_DOUBLE_EQ(courses.at(1).Laps().at(0).mTotalTime.Seconds(), 70.0);
  ASSERT_EQ(courses.at(1).Track().size(), 2u);
  ASSERT_EQ(courses.at(0).Track().size(), 2u);
  EXPECT_EQ(courses.at(0).Track()[1].mPosition.Value().Lat(), 21);
  EXPECT_EQ(courses.at(1).Points().at(deviceTime(150)).Name(), L"Top");
  EXPECT_EQ(progress.phases, (Phases{{10, 3}, {12, 3}, {14, 6}, {16, 2}}));
}

TEST_F(FitnessChannel, NoCoursesAsksForNothingMore) {
  ftx::Channel_t& c = Open(kCourses405);
  Count(0);
  Complete(561);
  ftx::Courses_t courses;
  c.ReceiveCourses(courses, nullptr);
  EXPECT_EQ(Sent(), (Strings{"10:561"}));
  EXPECT_TRUE(courses.empty());
}

TEST_F(FitnessChannel, CourseTracksEndWhenAContainerPassesTheCount) {
  ftx::Channel_t& c = Open(kCourses405);
  Count(1);
  Add(1061, courseBytes(0, "Lake", 0));
  Complete(561);
  Count(1);
  Add(1062, courseLapBytes(0, 0, 6000));
  Complete(562);
  Count(2);  // the device counted the header and one point; the container brings three
  Add(1064, Bytes().u16(0));
  Add(1510, d1018({d304At(1, 10), d304At(2, 11), d304At(3, 12)}));
  Complete(564);
  Count(0);
  Complete(563);
  ftx::Courses_t courses;
  c.ReceiveCourses(courses, nullptr);
  EXPECT_EQ(courses.at(0).Track().size(), 3u);
}

TEST_F(FitnessChannel, CourseDataOfNoAnnouncedCourseIsRefused) {
  // Points after the last header whose track no course has.
  ftx::Channel_t& c = Open(kCourses405);
  Count(1);
  Add(1061, courseBytes(0, "Lake", 0));
  Complete(561);
  Count(0);
  Complete(562);
  Count(2);
  Add(1064, Bytes().u16(4));
  Add(1065, d304At(1, 10));
  Complete(564);
  ftx::Courses_t courses;
  EXPECT_THROW(c.ReceiveCourses(courses, nullptr), glo::CommunicationsError_t);

  // A course point of a course index never announced.
  ftx::Channel_t& again = Open(kCourses405);
  Count(1);
  Add(1061, courseBytes(0, "Lake", 0));
  Complete(561);
  Count(0);
  Complete(562);
  Count(0);
  Complete(564);
  Count(1);
  Add(1063, coursePointBytes("Lost", 3, 150, 0));
  courses.clear();
  EXPECT_THROW(again.ReceiveCourses(courses, nullptr), glo::CommunicationsError_t);
}

ftx::Courses_t oneCourse(int trackIndex, size_t points, bool distances) {
  ftx::Course_t course(ftx::CoursePacket_t(1061, 4, L"Lake", trackIndex));
  course.Laps()[0] = ftx::CourseLap_t();
  course.Laps()[1] = ftx::CourseLap_t();
  for (size_t i = 0; i < points; ++i) {
    ftx::Trackpoint_t point;
    point.mTime = deviceTime(uint32_t(1000 + i));
    point.mPosition = geo::Position_t(int32_t(i * 100), 0);
    if (distances) point.mDistance = float(i);
    course.Track().push_back(point);
  }
  course.Points().emplace(deviceTime(1000),
                          ftx::CoursePoint_t(L"Start", 4, deviceTime(1000), ftx::CoursePoint_t::eGeneric));
  ftx::Courses_t courses;
  courses.emplace(4, course);
  return courses;
}

TEST_F(FitnessChannel, SendsACourseWithoutTrackWithHeaderFFFF) {
  ftx::Channel_t& c = Open(kCourses305);
  ftx::Courses_t courses = oneCourse(-1, 0, false);
  courses.at(4).Laps().clear();
  courses.at(4).Points().clear();
  c.SendCourses(courses, &progress);
  EXPECT_EQ(Sent(),
            (Strings{"27:1", "1061", "12:561", "27:0", "12:562", "27:1", "1064:65535", "12:564", "27:0", "12:563"}));
  EXPECT_EQ(progress.phases, (Phases{{9, 1}, {11, 0}, {13, 1}, {15, 0}}));
}

TEST_F(FitnessChannel, Sends405CourseTracksInContainersThatFitThePacket) {
  ftx::Channel_t& c = Open(kCourses405, 3072);
  c.SendCourses(oneCourse(0, 300, true), &progress);
  // Told: one header and the 300 stored points.
  EXPECT_EQ(Sent(), (Strings{"27:1", "1061", "12:561", "27:2", "1062", "1062", "12:562", "27:301", "1064:0", "1511",
                             "1511", "1511", "12:564", "27:1", "1063", "12:563"}));
  const auto containers = SentOf(1511);
  std::vector<uint32_t> sizes;
  for (const auto& frame : containers) {
    EXPECT_LE(frame.Size(), 3072u);
    sizes.push_back(frame.Data()[0] | frame.Data()[1] << 8);
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{127, 127, 46}));
  EXPECT_EQ(SentOf(1062)[1].Bytes(), courseLapBytes(4, 1, 0, 0));
  EXPECT_EQ(progress.counted.at(13), 300u);
  EXPECT_EQ(progress.phases[2], std::make_pair(13u, 301u));
}

TEST_F(FitnessChannel, PacketSizeHoldingNoTrackPointFailsTheSendBeforeAnythingGoes) {
  ftx::Channel_t& c = Open(kCourses405, 27);
  EXPECT_THROW(c.SendCourses(oneCourse(0, 3, true), nullptr), iol::Exception_t);
  EXPECT_TRUE(link->sent.empty());
  // Without track points there is nothing to fit.
  c.SendCourses(oneCourse(0, 0, true), nullptr);
  EXPECT_EQ(SentOf(1511).size(), 0u);
}

TEST_F(FitnessChannel, Sends305CourseTracksPointByPoint) {
  ftx::Channel_t& c = Open(kCourses305);
  c.SendCourses(oneCourse(0, 3, true), &progress);
  EXPECT_EQ(SentOf(1065).size(), 3u);
  EXPECT_EQ(progress.counted.at(13), 4u);  // each point, then one for the course
  // A device that takes neither form gets the headers only.
  ftx::Channel_t& neither = Open("L001 A010");
  neither.SendCourses(oneCourse(0, 3, true), nullptr);
  EXPECT_EQ(SentOf(1064).size(), 1u);
  EXPECT_TRUE(SentOf(1065).empty() && SentOf(1511).empty());
}

ftx::Trackpoint_t at(uint32_t seconds, std::optional<int32_t> lat) {
  ftx::Trackpoint_t point;
  point.mTime = deviceTime(seconds);
  if (lat) point.mPosition = geo::Position_t(*lat, 0);
  point.mHeartRate = uint8_t(120);
  return point;
}

TEST_F(FitnessChannel, CourseTrackDistancesAreInterpolatedByTime) {
  ftx::Channel_t& c = Open(kCourses405);
  const int32_t step = 1000000;  // about 9.3 km along the meridian
  ftx::Courses_t courses;
  ftx::Course_t& course = courses[0];
  course.Track() = {at(0, 0), at(5, std::nullopt), at(10, step), at(40, 3 * step)};
  ftx::Trackpoints_t sent;
  c.BuildCourseTrackpointSendList(courses.begin(), sent);
  const double first = geo::Distance(geo::Position_t(0, 0), geo::Position_t(step, 0));
  const double second = geo::Distance(geo::Position_t(step, 0), geo::Position_t(3 * step, 0));
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].mDistance.Value(), 0.0f);
  EXPECT_NEAR(sent[1].mDistance.Value(), first / 2, 0.01);  // no position: halfway by time
  EXPECT_NEAR(sent[2].mDistance.Value(), first, 0.01);
  EXPECT_NEAR(sent[3].mDistance.Value(), first + second, 0.01);  // the last point is sent

  // A track whose last point has no position leaves the last positioned point out.
  course.Track() = {at(0, 0), at(10, step), at(20, 2 * step), at(25, std::nullopt)};
  c.BuildCourseTrackpointSendList(courses.begin(), sent);
  EXPECT_EQ(sent.size(), 2u);

  // One positioned point sends nothing; points with distances or a sensor state pass unchanged.
  course.Track() = {at(0, 0)};
  c.BuildCourseTrackpointSendList(courses.begin(), sent);
  EXPECT_TRUE(sent.empty());
  ftx::Trackpoint_t given = at(3, step);
  given.mDistance = 77.0f;
  ftx::Trackpoint_t sensor = at(4, step);
  sensor.mSensor = ftx::Trackpoint_t::eAbsent;
  course.Track() = {given, sensor};
  c.BuildCourseTrackpointSendList(courses.begin(), sent);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].mDistance.Value(), 77.0f);
  EXPECT_FALSE(sent[1].mDistance);
}

TEST_F(FitnessChannel, PointsAtTheSameTimeGetANumberForADistance) {
  ftx::Channel_t& c = Open(kCourses405);
  ftx::Courses_t courses;
  courses[0].Track() = {at(100, 0), at(100, 2000000)};
  ftx::Trackpoints_t sent;
  c.BuildCourseTrackpointSendList(courses.begin(), sent);
  ASSERT_EQ(sent.size(), 2u);
  for (const ftx::Trackpoint_t& point : sent) EXPECT_TRUE(std::isfinite(point.mDistance.Value()));
  EXPECT_EQ(sent[0].mDistance.Value(), 0.0f);
}

// ---- Profile, limits, erase, calorie burn, goals.

TEST_F(FitnessChannel, ProfileLayoutFollowsTheArray) {
  for (const bool d1004 : {true, false}) {
    ftx::Channel_t& c = Open(d1004 ? "L001 A010 A1004 D1004" : "L001 A010 A1016 D1016");
    Bytes profile;
    profile.zeros(3 * 268).f32(80).u16(1975).u8(2).u8(3).u8(1);
    if (!d1004) profile.zeros(3).u32(5000);
    Add(993, profile);
    const ftx::UserProfile_t read = c.ReceiveUserProfile(&progress);
    EXPECT_EQ(read.mBirthYear, 1975);
    EXPECT_EQ(bool(read.mTimeStamp), !d1004);
    c.SendUserProfile(read, &progress);
    EXPECT_EQ(Sent(), (Strings{"10:453", "993"}));
    EXPECT_EQ(SentOf(993)[0].Size(), d1004 ? 813u : 820u);
    EXPECT_EQ(progress.phases.back(), std::make_pair(24u, 1u));
  }
}

TEST_F(FitnessChannel, LimitsEraseAndCalorieBurn) {
  ftx::Channel_t& c = Open("L001 A010");
  Add(994, Bytes().u32(100).u32(10).u32(200));
  Add(1066, Bytes().u32(50).u32(500).u32(200).u32(10000));
  EXPECT_EQ(c.ReceiveWorkoutLimits(&progress).MaxOccurrences(), 200u);
  EXPECT_EQ(c.ReceiveCourseLimits(&progress).MaxCourseTrackpoints(), 10000u);
  EXPECT_EQ(progress.phases, (Phases{{20, 1}, {21, 1}}));
  c.SendEraseFitnessData();
  const std::vector<ftx::CalorieBurnData_t::ValueList_t> lists(
      3, ftx::CalorieBurnData_t::ValueList_t(std::vector<ftx::CalorieBurnData_t::Value_t>(21)));
  c.SendCalorieBurnData(ftx::CalorieBurnData_t(lists));
  EXPECT_EQ(Sent(), (Strings{"10:454", "10:565", "10:677", "1102"}));
  EXPECT_TRUE(link->incoming.empty());
}

TEST_F(FitnessChannel, ActivityGoalsGoAsACountedSeriesWithoutTransferComplete) {
  ftx::Channel_t& c = Open("L001 A010");
  c.SendActivityGoals({}, &progress);
  EXPECT_EQ(Sent(), (Strings{"27:0"}));
  link->sent.clear();
  const ftx::ActivityGoal_t goal(ftx::ActivityGoal_t::eAll, ftx::ActivityGoal_t::eCalories,
                                 ftx::ActivityGoal_t::eWeekly, {}, deviceTime(100), {}, L"Burn", 0, 3000);
  c.SendActivityGoals({goal, goal}, &progress);
  EXPECT_EQ(Sent(), (Strings{"27:2", "1509", "1509"}));
  EXPECT_EQ(progress.phases.back(), std::make_pair(26u, 2u));
  EXPECT_EQ(progress.counted.at(26), 2u);
}

TEST_F(FitnessChannel, ASilentDeviceEndsTheTransferWithATimeout) {
  ftx::Channel_t& c = Open(kHistory405);
  Count(1);  // a run announced, never sent
  ftx::FitnessData_t data;
  EXPECT_THROW(c.ReceiveFitnessData(data, nullptr), glo::Timeout_t);
  // A cancel request ends the wait as well.
  Count(0);
  cancel.Set();
  EXPECT_THROW(c.ReceiveFitnessData(data, nullptr), glo::Terminate_t);
  cancel.Clear();
}

}  // namespace
