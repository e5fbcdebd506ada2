#pragma once
// The fitness transfer protocol over the application channel: a device's activity history (runs,
// laps, track points), its workouts with their scheduled days, its courses, the fitness user
// profile, its workout and course limits; the calorie-burn tables and activity goals sent to it,
// and erasing its history.
//
// Every operation is one blocking conversation: a command (packet 10) or a first record, then
// counted series of records (a records packet 27 with the count, the records, a transfer-complete
// packet 12 with the command the series belongs to). Which layouts a device uses comes from its
// protocol array. Waits take the link's time-out; failures pass to the caller as the link and the
// records raise them (glo::Timeout_t, iol::BadFrame_t, the link's cancel); the containers keep
// what was received until then (ReceiveWorkouts empties its sets). Nothing tells the device that a
// broken-off transfer stopped.
//
// With a progress object each series announces its phase (Phase_t) with its count and counts its
// records as they go.

#include "FTX/FTX_Courses.h"
#include "FTX/FTX_History.h"
#include "FTX/FTX_Profile.h"
#include "FTX/FTX_Workouts.h"
#include "IOA/IOA_Channel.h"

#include <functional>

namespace ftx {

class Channel_t : public ioa::Channel_t, public glo::NonCopyable_t {
 public:
  // Opens the application channel on the link (product data, protocol array, asynchronous data off).
  explicit Channel_t(iol::Link_t& link);

  // Told of each track once the whole of it is in the container, where the device sends its
  // tracks after its runs and laps (these are whole by then). Devices of the 201 form send their
  // tracks first: nobody is told, the containers are whole when the receive returns.
  using TrackReceived_t = std::function<void(int index)>;

  // The history, added to what the containers hold (an index already there keeps its entry).
  // Devices of the 201 form keep no runs: their runs are formed from the laps' track bytes.
  void ReceiveFitnessData(Runs_t& runs, Laps_t& laps, Tracks_t& tracks, Progress_t* progress,
                          const TrackReceived_t& trackReceived = {}) const;
  void ReceiveFitnessData(FitnessData_t& data, Progress_t* progress, const TrackReceived_t& trackReceived = {}) const {
    ReceiveFitnessData(data.mRuns, data.mLaps, data.mTracks, progress, trackReceived);
  }

  void ReceiveWorkouts(Workouts_t& workouts, WorkoutOccurrences_t& occurrences, Progress_t* progress) const;
  // Nothing is awaited; the caller keeps each set within the device's limits (the counts are
  // 16 bits).
  void SendWorkouts(const Workouts_t& workouts, const WorkoutOccurrences_t& occurrences, Progress_t* progress) const;

  // Courses with their laps, tracks and course points, added to the container; courses without
  // laps are removed at the end. glo::CommunicationsError_t when track points or a course point
  // belong to no announced course.
  void ReceiveCourses(Courses_t& courses, Progress_t* progress) const;
  // Courses, course laps, course tracks and course points, in four series. A link whose packet size
  // holds no course track point fails the send with iol::Exception_t before anything of the
  // tracks goes out (where the device takes track points in containers).
  void SendCourses(const Courses_t& courses, Progress_t* progress) const;
  // The points of a course's track as they are sent: points without a distance get one
  // interpolated by time between the positioned points around them.
  void BuildCourseTrackpointSendList(Courses_t::const_iterator course, Trackpoints_t& points) const;
  void SendCourseTrackpoints(const Trackpoints_t& points, Progress_t* progress) const;

  UserProfile_t ReceiveUserProfile(Progress_t* progress) const;
  void SendUserProfile(const UserProfile_t& profile, Progress_t* progress) const;

  WorkoutLimits_t ReceiveWorkoutLimits(Progress_t* progress) const;
  CourseLimits_t ReceiveCourseLimits(Progress_t* progress) const;

  // Command 677; nothing is awaited.
  void SendEraseFitnessData() const;
  virtual void SendCalorieBurnData(const CalorieBurnData_t& data) const;
  virtual void SendActivityGoals(const ActivityGoals_t& goals, Progress_t* progress) const;

  // The commands of the protocol.
  enum Command_t : uint16_t {
    eTransferTracks = 6,
    eTransferLaps = 117,
    eTransferRuns = 450,
    eTransferWorkouts = 451,
    eTransferWorkoutOccurrences = 452,
    eTransferUserProfile = 453,
    eTransferWorkoutLimits = 454,
    eTransferCourses = 561,
    eTransferCourseLaps = 562,
    eTransferCoursePoints = 563,
    eTransferCourseTracks = 564,
    eTransferCourseLimits = 565,
    eEraseFitnessData = 677,
  };

 private:
  enum class HistoryForm_t { e201, e301, e405 };
  HistoryForm_t HistoryForm() const;
  void ReceiveFitnessData201(Runs_t& runs, Laps_t& laps, Tracks_t& tracks, Progress_t* progress) const;

  // The pieces of every series, each with the link's time-out.
  void SendRecord(const iol::Packet_t& packet) const;
  void ReceiveRecord(iol::Packet_t& packet) const;
  iol::Frame_t NextFrame() const;
  void SendCommandPacket(uint16_t command) const;
  uint16_t ReceiveRecordCount() const;
  // Passes over transfer-complete packets of other commands.
  void WaitForTransferComplete(uint16_t command) const;
  // The count cut to 16 bits.
  void SendRecordCount(size_t count) const;
  void SendTransferCompletePacket(uint16_t command) const;
  // A series the device answers a command with: the count (the phase's total), every record read
  // into a fresh one and handed to take, the transfer complete.
  template <typename Record, typename Take>
  void ReceiveSeries(uint16_t command, Phase_t phase, Progress_t* progress, Take take) const;
};

}  // namespace ftx
