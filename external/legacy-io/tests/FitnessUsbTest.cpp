// The fitness channel against the simulated packet-protocol device of tools/usbsim, in process:
// the device keeps its history, workouts, courses, profile and limits as record bytes of its own
// making and answers over simulated USB pipes; what the computer sends replaces what it holds.

#include "FTX/FTX_Channel.h"
#include "FitnessTestSupport.h"
#include "IOU/IOU_UsbLink.h"
#include "SimUsbBackend.h"

#include <gtest/gtest.h>

using namespace fitnesstest;
using usbsim::SimPacketDevice;
using usbsim::SimPacketDeviceData;
using usbsim::SimUsbBackend;

namespace {

constexpr const char* kFitnessDevice =
    "P000 L001 A010 A100 D110 A906 D1015 A1000 D1009 A302 D311 D1018 A1002 D1008 A1003 D1003 A1005 D1005 A1016 D1016 "
    "A1018 D1006 A1007 D1007 A1008 D1012 A1013 D1014 A1014 D1017";

usbsim::SimTrackpoint simPoint(int32_t lat, uint32_t time, std::optional<float> distance) {
  usbsim::SimTrackpoint point;
  point.position = usbsim::SimPosition{lat, -lat};
  point.time = time;
  point.altitude = 100.0f + float(time % 10);
  point.distance = distance;
  point.heartRate = uint8_t(100 + time % 50);
  point.cadence = 80;
  point.sensor = true;
  return point;
}

usbsim::SimWorkout simWorkout(const std::string& name) {
  usbsim::SimWorkout workout;
  workout.name = name;
  workout.sport = 1;
  workout.steps.push_back({"Warm up", 0, 0, 600, 0, 0, 2, 0});
  workout.steps.push_back({"", 0, 0, 1, 0, 6, 4, 3});
  return workout;
}

SimPacketDeviceData fitnessDevice() {
  SimPacketDeviceData data;
  data.protocols = kFitnessDevice;
  usbsim::SimFitnessData& f = data.fitness;
  usbsim::SimRun first;
  first.trackIndex = 0;
  first.firstLap = 0;
  first.lastLap = 1;
  first.program = 0x02;
  first.workout = simWorkout("Hills");
  usbsim::SimRun second;
  second.trackIndex = 1;
  second.firstLap = 2;
  second.lastLap = 2;
  second.sport = 1;
  f.runs = {first, second};
  for (uint16_t i = 0; i < 3; ++i) {
    usbsim::SimLap lap;
    lap.index = i;
    lap.start = 1000000000 + i * 600;
    lap.totalTime = 60000;
    lap.distance = 1609.0f;
    lap.begin = usbsim::SimPosition{1000, 2000};
    lap.calories = uint16_t(100 + i);
    lap.averageHeartRate = 150;
    lap.fatCalories = i == 1 ? 0xFFFF : 12;
    f.laps.push_back(lap);
  }
  // 400 points take three containers of a 4,096-byte packet (170 each).
  usbsim::SimTrack long_{0, {}};
  for (uint32_t i = 0; i < 400; ++i) long_.points.push_back(simPoint(int32_t(i * 1000), 1000000000 + i, float(i)));
  f.tracks = {long_, {1, {simPoint(5, 1000001000, std::nullopt)}}};
  f.workouts = {simWorkout("Tempo"), simWorkout("Easy")};
  f.occurrences = {{"Tempo", 1000086400}, {"Easy", 1000172800}};
  usbsim::SimCourse course;
  course.index = 0;
  course.name = "Lake";
  course.trackIndex = 0;
  course.laps = {{0, 90000, 5000, {}, {}, 0, 0, 0, 255}};
  for (uint32_t i = 0; i < 5; ++i) course.track.push_back(simPoint(int32_t(i * 1000), 100 + i, float(i * 10)));
  course.points = {{"Start", 100, 0}, {"Summit", 104, 1}};
  f.courses = {course};
  usbsim::SimProfile profile;
  profile.weight = 70.5f;
  profile.birthYear = 1982;
  profile.birthMonth = 4;
  profile.birthDay = 2;
  profile.gender = 1;
  profile.timeStamp = 1000000000;
  profile.activities[1].maximumHeartRate = 185;
  profile.activities[1].restingHeartRate = 48;
  profile.activities[1].speedZones[0] = {1.0f, 3.0f, "Cruise"};
  f.profile = profile;
  f.workoutLimits = {100, 20, 200};
  f.courseLimits = {50, 500, 200, 10000};
  return data;
}

class FitnessUsb : public ::testing::Test {
 protected:
  void SetUp() override { Start(fitnessDevice()); }
  void Start(SimPacketDeviceData data) {
    channel.reset();
    link.reset();
    device = std::make_shared<SimPacketDevice>(std::move(data));
    backend = std::make_shared<SimUsbBackend>(device);
    iou::SetUsbConfig({0x2AD4, backend});
    link = std::make_unique<iou::UsbLink_t>(cancel, backend->PortPath(), iou::UsbLink_t::eNoPacketChecking, 3000);
    channel = std::make_unique<ftx::Channel_t>(*link);
  }
  void TearDown() override {
    channel.reset();
    link.reset();
    iou::SetUsbConfig({});
  }
  size_t ReceivedCount(uint16_t id) const {
    size_t n = 0;
    for (const auto& [got, payload] : device->Received()) n += got == id;
    return n;
  }

  thr::CancelRequestedFunctor_t cancel;
  std::shared_ptr<SimPacketDevice> device;
  std::shared_ptr<SimUsbBackend> backend;
  std::unique_ptr<iou::UsbLink_t> link;
  std::unique_ptr<ftx::Channel_t> channel;
  RecordedProgress progress;
};

TEST_F(FitnessUsb, HistoryComesWithRunsLapsAndTracksInContainers) {
  ASSERT_EQ(link->MaxPacketSize(), 4096u);
  ftx::FitnessData_t data;
  channel->ReceiveFitnessData(data, &progress);
  ASSERT_EQ(data.mRuns.size(), 2u);
  EXPECT_EQ(data.mRuns[0].mWorkout.Value().Name(), L"Hills");
  EXPECT_EQ(data.mRuns[0].mWorkout.Value().Steps().size(), 2u);
  EXPECT_EQ(data.mRuns[1].mSport, ftx::eBiking);
  ASSERT_EQ(data.mLaps.size(), 3u);
  EXPECT_EQ(data.mLaps.at(2).mStartTime, deviceTime(1000001200));
  EXPECT_DOUBLE_EQ(data.mLaps.at(0).mTotalTime.Seconds(), 600.0);
  EXPECT_FALSE(data.mLaps.at(1).mFatCalories);
  EXPECT_EQ(data.mLaps.at(2).mFatCalories.Value(), 12);
  ASSERT_EQ(data.mTracks.at(0).size(), 400u);
  const ftx::Trackpoint_t& last = data.mTracks.at(0).back();
  EXPECT_EQ(last.mPosition.Value(), geo::Position_t(399000, -399000));
  EXPECT_EQ(last.mTime, deviceTime(1000000399));
  EXPECT_EQ(last.mDistance.Value(), 399.0f);
  EXPECT_EQ(last.mSensor, ftx::Trackpoint_t::ePresent);
  EXPECT_FALSE(data.mTracks.at(1).front().mDistance);
  EXPECT_EQ(progress.phases.back(), std::make_pair(4u, 403u));
  EXPECT_EQ(progress.counted.at(4), 403u);
  EXPECT_EQ(ReceivedCount(10), 3u);  // the three commands, nothing else asked for
}

TEST_F(FitnessUsb, EraseEmptiesTheHistory) {
  channel->SendEraseFitnessData();
  ftx::FitnessData_t data;
  channel->ReceiveFitnessData(data, nullptr);
  EXPECT_TRUE(data.mRuns.empty() && data.mLaps.empty() && data.mTracks.empty());
}

TEST_F(FitnessUsb, WorkoutsAreReadMergedAndSentBack) {
  ftx::Workouts_t workouts;
  ftx::WorkoutOccurrences_t occurrences;
  channel->ReceiveWorkouts(workouts, occurrences, nullptr);
  ASSERT_EQ(workouts.size(), 2u);
  EXPECT_EQ(workouts.begin()->Name(), L"Easy");
  EXPECT_EQ(occurrences.begin()->Day().Value(), 1000172800u);
  EXPECT_EQ(channel->ReceiveWorkoutLimits(nullptr).MaxUnscheduledWorkouts(), 20u);

  ftx::Workout_t::Data_t added;
  added.mName = L"Intervals";
  added.mSport = ftx::eOther;
  added.mSteps = {ftx::Workout_t::Step_t(L"Fast", ftx::eActive, 1, 400, {0, 0, 4.0f, 5.5f})};
  workouts.insert(ftx::Workout_t(added));
  occurrences.insert(ftx::WorkoutOccurrence_t(L"Intervals", glo::GpsTime_t(1000259200)));
  channel->SendWorkouts(workouts, occurrences, nullptr);
  EXPECT_EQ(device->FitnessRecords().workouts.size(), 3u);

  ftx::Workouts_t again;
  ftx::WorkoutOccurrences_t againOccurrences;
  channel->ReceiveWorkouts(again, againOccurrences, nullptr);
  ASSERT_EQ(again.size(), 3u);
  const ftx::Workout_t& intervals = *again.find(ftx::Workout_t(added));
  EXPECT_EQ(intervals.Steps(), added.mSteps);
  EXPECT_EQ(intervals.Sport(), ftx::eOther);
  EXPECT_EQ(againOccurrences.size(), 3u);
}

TEST_F(FitnessUsb, CoursesAreReadAndSentBackWithInterpolatedTracks) {
  ftx::Courses_t courses;
  channel->ReceiveCourses(courses, nullptr);
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_EQ(courses.at(0).Name(), L"Lake");
  EXPECT_EQ(courses.at(0).Track().size(), 5u);
  EXPECT_EQ(courses.at(0).Points().size(), 2u);
  EXPECT_EQ(channel->ReceiveCourseLimits(nullptr).MaxCourses(), 50u);

  // A new course whose 300 points carry no distances and no sensor state.
  ftx::Course_t hills(ftx::CoursePacket_t(1061, 1, L"Hills", 1));
  hills.Laps()[0] = ftx::CourseLap_t();
  for (uint32_t i = 0; i < 300; ++i) {
    ftx::Trackpoint_t point;
    point.mTime = deviceTime(5000 + i);
    point.mPosition = geo::Position_t(int32_t(i * 100), 0);
    hills.Track().push_back(point);
  }
  hills.Points().emplace(deviceTime(5000),
                         ftx::CoursePoint_t(L"Go", 1, deviceTime(5000), ftx::CoursePoint_t::eGeneric));
  courses.emplace(1, hills);
  channel->SendCourses(courses, &progress);
  EXPECT_EQ(ReceivedCount(1511), 3u);  // 5 + 300 points in containers of at most 170
  EXPECT_EQ(ReceivedCount(1065), 0u);
  EXPECT_EQ(device->FitnessRecords().courseTracks.size(), 2u);

  ftx::Courses_t back;
  channel->ReceiveCourses(back, nullptr);
  ASSERT_EQ(back.size(), 2u);
  const ftx::Trackpoints_t& track = back.at(1).Track();
  ASSERT_EQ(track.size(), 300u);
  EXPECT_EQ(track.front().mDistance.Value(), 0.0f);
  const double metres = geo::Distance(geo::Position_t(0, 0), geo::Position_t(29900, 0));
  EXPECT_NEAR(track.back().mDistance.Value(), metres, 0.01);
  EXPECT_EQ(back.at(1).Points().begin()->second.Name(), L"Go");
  EXPECT_EQ(back.at(0).Track()[3].mDistance.Value(), 30.0f);
}

TEST_F(FitnessUsb, ProfileIsReadAndWrittenInTheD1016Layout) {
  ftx::UserProfile_t profile = channel->ReceiveUserProfile(nullptr);
  EXPECT_EQ(profile.mBirthYear, 1982);
  EXPECT_EQ(profile.mGender, ftx::UserProfile_t::eMale);
  EXPECT_EQ(profile.mTimeStamp.Value(), deviceTime(1000000000));
  EXPECT_EQ(profile.mActivities[1].mRestingHeartRate.Value(), 48);
  EXPECT_EQ(profile.mActivities[1].mSpeedZones[0].mName, L"Cruise");

  profile.mWeight = 68.0f;
  profile.mActivities[2].mMaximumHeartRate = 177;
  channel->SendUserProfile(profile, nullptr);
  ASSERT_TRUE(device->FitnessRecords().profile);
  EXPECT_EQ(device->FitnessRecords().profile->size(), 820u);
  const ftx::UserProfile_t back = channel->ReceiveUserProfile(nullptr);
  EXPECT_EQ(back.mWeight, 68.0f);
  EXPECT_EQ(back.mActivities, profile.mActivities);
}

TEST_F(FitnessUsb, GoalsAndCalorieBurnReachTheDevice) {
  const ftx::ActivityGoal_t goal(ftx::ActivityGoal_t::eRunning, ftx::ActivityGoal_t::eDistanceMeters,
                                 ftx::ActivityGoal_t::eWeekly, {}, deviceTime(1000000000), {}, L"20 km", 0, 20000);
  channel->SendActivityGoals({goal, goal}, nullptr);
  std::vector<ftx::CalorieBurnData_t::Value_t> values(21, {95, 120, 30});
  channel->SendCalorieBurnData(ftx::CalorieBurnData_t(
      std::vector<ftx::CalorieBurnData_t::ValueList_t>(3, ftx::CalorieBurnData_t::ValueList_t(values))));
  // The device takes the packets as they come; a request answered afterwards proves they arrived.
  EXPECT_EQ(channel->ReceiveWorkoutLimits(nullptr).MaxWorkouts(), 100u);
  const usbsim::SimFitnessRecords records = device->FitnessRecords();
  ASSERT_EQ(records.goals.size(), 2u);
  ftx::D1017ActivityGoal_t read;
  read.AcceptFrame(iol::Frame_t(1509, records.goals[0]));
  EXPECT_EQ(read.Goal().mName, L"20 km");
  EXPECT_EQ(read.Goal().mRecurrence, ftx::ActivityGoal_t::eWeekly);
  ASSERT_TRUE(records.calorieBurn);
  EXPECT_EQ(records.calorieBurn->size(), 252u);
}

TEST_F(FitnessUsb, SampleDeviceFolderServesItsFitnessRecords) {
  SimPacketDeviceData data;
  std::string error;
  ASSERT_TRUE(usbsim::LoadPacketDevice(LEGACY_IO_SOURCE_DIR "/../../tools/devices/ForelanPacket", data, &error))
      << error;
  Start(data);
  ftx::FitnessData_t history;
  channel->ReceiveFitnessData(history, nullptr);
  ASSERT_EQ(history.mRuns.size(), 2u);
  EXPECT_EQ(history.mRuns[1].mWorkout.Value().Name(), L"Hill repeats");
  EXPECT_EQ(history.mLaps.size(), 3u);
  EXPECT_EQ(history.mLaps.at(0).mTriggerMethod, ftx::Lap_t::eDistance);
  ASSERT_EQ(history.mTracks.size(), 2u);
  EXPECT_EQ(history.mTracks.at(0).size(), 120u);
  EXPECT_EQ(history.mTracks.at(1).size(), 360u);
  EXPECT_NEAR(history.mTracks.at(0).front().mPosition.Value().LatDegrees(), 47.6017, 1e-6);

  ftx::Workouts_t workouts;
  ftx::WorkoutOccurrences_t occurrences;
  channel->ReceiveWorkouts(workouts, occurrences, nullptr);
  EXPECT_EQ(workouts.size(), 2u);
  EXPECT_EQ(occurrences.size(), 1u);
  ftx::Courses_t courses;
  channel->ReceiveCourses(courses, nullptr);
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_EQ(courses.at(0).Track().size(), 50u);
  EXPECT_EQ(courses.at(0).Points().size(), 2u);
  const ftx::UserProfile_t profile = channel->ReceiveUserProfile(nullptr);
  EXPECT_EQ(profile.mActivities[0].mSpeedZones[4].mName, L"Race");
  EXPECT_FALSE(profile.mTimeStamp);  // the sample's array names the D1004 layout
  EXPECT_EQ(channel->ReceiveCourseLimits(nullptr).MaxCourseTrackpoints(), 10000u);
}

}  // namespace
