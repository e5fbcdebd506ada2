#include "FTX/FTX_Channel.h"

#include "FTX/impl/FTX_Wire.h"
#include "WIN/WIN_Debug.h"

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace ftx {

namespace {

using ioa::A;

void announce(Progress_t* progress, Phase_t phase, uint32_t total) {
  if (progress) progress->Phase(phase, total);
}

// A container's size as a phase total.
uint32_t totalOf(size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return uint32_t(size);
}

void count(Progress_t* progress, uint32_t amount) {
  if (progress) progress->Increment(amount);
}

// The number of points a received container adds to the series' count.
int64_t containerCount(size_t k) {
  if (k > size_t(std::numeric_limits<int32_t>::max())) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return int64_t(k);
}

template <typename... Values>
void trace(const Values&... values) {
  if (win::DebugServer_t* log = wire::DebugLog()) {
    const auto print = [log](const auto& value) {
      using Value = std::decay_t<decltype(value)>;
      if constexpr (std::is_same_v<Value, std::wstring> || std::is_convertible_v<Value, const char*> ||
                    std::is_convertible_v<Value, const wchar_t*>)
        log->PrintStr(value);
      else log->PrintData(value);
    };
    (print(values), ...);
  }
}

// Appends the points to the track of the first course (by index) whose track index is the given
// one; false when there is none.
bool giveTrack(Courses_t& courses, int trackIndex, const Trackpoints_t& points) {
  for (auto& [index, course] : courses) {
    if (course.TrackIndex() != trackIndex) continue;
    course.Track() = points;
    return true;
  }
  return false;
}

}  // namespace

Channel_t::Channel_t(iol::Link_t& link) : ioa::Channel_t(link) {}

// ---- Pieces of a series.

void Channel_t::SendRecord(const iol::Packet_t& packet) const { mLink.SendPacket(packet, mLink.Timeout()); }

void Channel_t::ReceiveRecord(iol::Packet_t& packet) const { mLink.GetPacket(packet, mLink.Timeout()); }

iol::Frame_t Channel_t::NextFrame() const { return mLink.GetFrameWithTimeout(mLink.Timeout()); }

void Channel_t::SendCommandPacket(uint16_t command) const { SendRecord(ioa::CommandPacket_t(command)); }

uint16_t Channel_t::ReceiveRecordCount() const {
  ioa::RecordsPacket_t records;
  ReceiveRecord(records);
  return records.Value();
}

void Channel_t::WaitForTransferComplete(uint16_t command) const {
  for (;;) {
    ioa::XferCmpltPacket_t complete;
    ReceiveRecord(complete);
    if (complete.Value() == command) return;
  }
}

void Channel_t::SendRecordCount(size_t count) const { SendRecord(ioa::RecordsPacket_t(uint16_t(count))); }

void Channel_t::SendTransferCompletePacket(uint16_t command) const { SendRecord(ioa::XferCmpltPacket_t(command)); }

template <typename Record, typename Take>
void Channel_t::ReceiveSeries(uint16_t command, Phase_t phase, Progress_t* progress, Take take) const {
  SendCommandPacket(command);
  const uint16_t n = ReceiveRecordCount();
  announce(progress, phase, n);
  for (uint16_t i = 0; i < n; ++i) {
    count(progress, 1);
    Record record;
    ReceiveRecord(record);
    take(record);
  }
  WaitForTransferComplete(command);
}

// ---- History.

Channel_t::HistoryForm_t Channel_t::HistoryForm() const {
  if (mProtocols.Supports201FitnessHistoryTransfer()) return HistoryForm_t::e201;
  if (mProtocols.Supports301FitnessHistoryTransfer()) return HistoryForm_t::e301;
  return HistoryForm_t::e405;
}

void Channel_t::ReceiveFitnessData(Runs_t& runs, Laps_t& laps, Tracks_t& tracks, Progress_t* progress,
                                   const TrackReceived_t& trackReceived) const {
  const HistoryForm_t form = HistoryForm();
  if (form == HistoryForm_t::e201) return ReceiveFitnessData201(runs, laps, tracks, progress);
  const bool form301 = form == HistoryForm_t::e301;

  SendCommandPacket(eTransferRuns);
  uint16_t n = ReceiveRecordCount();
  announce(progress, Phase_t::eReceivingRuns, n);
  std::unique_ptr<RunPacket_t> run;
  if (!form301) run = std::make_unique<D1009Run_t>();
  else if (mProtocols.Contains(A(1000), {{1000}})) run = std::make_unique<D1000Run_t>();
  else run = std::make_unique<D1010Run_t>();
  for (uint16_t i = 0; i < n; ++i) {
    ReceiveRecord(*run);
    runs.push_back(run->Run());
    count(progress, 1);
  }
  WaitForTransferComplete(eTransferRuns);

  SendCommandPacket(eTransferLaps);
  n = ReceiveRecordCount();
  announce(progress, Phase_t::eReceivingLaps, n);
  if (form301) {
    for (uint16_t i = 0; i < n; ++i) {
      D1001Lap_t lap;
      ReceiveRecord(lap);
      laps.emplace(int(lap.LapIndex()), lap.Lap());
      count(progress, 1);
    }
  } else {
    std::unique_ptr<LapPacket_t> lap;
    if (mProtocols.Contains(A(906), {{1011}})) lap = std::make_unique<D1011Lap_t>();
    else lap = std::make_unique<D1015Lap_t>();
    for (uint16_t i = 0; i < n; ++i) {
      ReceiveRecord(*lap);
      laps.emplace(int(lap->LapIndex()), lap->Lap());
      count(progress, 1);
    }
  }
  WaitForTransferComplete(eTransferLaps);

  SendCommandPacket(eTransferTracks);
  n = ReceiveRecordCount();
  announce(progress, Phase_t::eReceivingTracks, n);
  if (!form301) trace("\nChannel_t::Receiving Trackpoints #", n);
  // The points before the first header belong to track 0; each header collects the points after it.
  TrackHeader_t header(TrackHeader_t::mcHistoryId, 0);
  Trackpoints_t pending;
  const auto store = [&] {
    const int index = int(header.Index());
    if (tracks.emplace(index, std::exchange(pending, {})).second && trackReceived) trackReceived(index);
  };
  int64_t received = 0;
  while (received < n) {
    const iol::Frame_t frame = NextFrame();
    if (!form301) trace("\nChannel_t: Frame Id ", frame.Id());
    if (frame.Id() == TrackHeader_t::mcHistoryId) {
      if (!form301) trace("\nChannel_t::Received a Trackpoint Header");
      if (!pending.empty()) store();
      header.AcceptFrame(frame);
      ++received;
      count(progress, 1);
    } else if (frame.Id() == D304Trackpoint_t::mcHistoryId) {
      if (form301) {
        D303Trackpoint_t point;
        point.AcceptFrame(frame);
        pending.push_back(point.Trackpoint());
      } else {
        trace("\nChannel_t::Received a Trackpoint Packet");
        D304Trackpoint_t point;
        point.AcceptFrame(frame);
        pending.push_back(point.Trackpoint());
      }
      ++received;
      count(progress, 1);
    } else if (!form301 && frame.Id() == D1018Trackpoints_t::mcFromDeviceId) {
      trace("\nChannel_t::Received a Trackpoint Container");
      // The container's points go straight to the end of the track.
      const size_t before = pending.size();
      D1018Trackpoints_t().AppendFrame(frame, pending);
      const int64_t k = containerCount(pending.size() - before);
      received += k;
      trace("\nChannel_t::It contained ", k, " Trackpoints");
      count(progress, uint32_t(k));
    }
    if (!form301) trace("\nChannel_t::Receiving Trackpoints Count: ", received, " of ", n);
  }
  WaitForTransferComplete(eTransferTracks);
  if (!pending.empty()) store();
}

void Channel_t::ReceiveFitnessData201(Runs_t& runs, Laps_t& laps, Tracks_t& tracks, Progress_t* progress) const {
  SendCommandPacket(eTransferTracks);
  uint16_t n = ReceiveRecordCount();
  announce(progress, Phase_t::eReceivingTracks, n);
  TrackHeader_t header(TrackHeader_t::mcHistoryId, 0);
  Trackpoints_t pending;
  // Tracks no run has taken yet, lowest first.
  std::set<int> unclaimed;
  const auto store = [&] {
    tracks.emplace(int(header.Index()), std::exchange(pending, {}));
    unclaimed.insert(int(header.Index()));
  };
  int64_t received = 0;
  while (received < n) {
    const iol::Frame_t frame = NextFrame();
    if (frame.Id() == TrackHeader_t::mcHistoryId) {
      if (!pending.empty()) store();
      header.AcceptFrame(frame);
      ++received;
      count(progress, 1);
    } else if (frame.Id() == D301Trackpoint_t::mcId) {
      D301Trackpoint_t point;
      point.AcceptFrame(frame);
      pending.push_back(point.Trackpoint());
      ++received;
      count(progress, 1);
    }
  }
  WaitForTransferComplete(eTransferTracks);
  if (!pending.empty()) store();

  SendCommandPacket(eTransferLaps);
  n = ReceiveRecordCount();
  announce(progress, Phase_t::eReceivingLaps, n);
  int firstLap = 0;
  for (int i = 0; i < int(n); ++i) {
    D906Lap_t lap;
    ReceiveRecord(lap);
    laps.emplace(i, lap.Lap());
    const uint8_t track = lap.TrackIndex();
    bool endsRun = true;
    int runTrack = -1;
    if (track < 253) {
      runTrack = track;
      unclaimed.erase(track);
    } else if (track == 255) {
      endsRun = i == int(n) - 1;
      if (endsRun && !unclaimed.empty()) {
        runTrack = *unclaimed.begin();
        unclaimed.erase(unclaimed.begin());
      }
    }
    if (endsRun) {
      runs.emplace_back(eRunning, 0, 0, runTrack, firstLap, i, glo::Optional_t<Workout_t>(),
                        glo::Optional_t<Run_t::QuickWorkout_t>());
      firstLap = i + 1;
    }
    count(progress, 1);
  }
  WaitForTransferComplete(eTransferLaps);
}

// ---- Workouts.

void Channel_t::ReceiveWorkouts(Workouts_t& workouts, WorkoutOccurrences_t& occurrences, Progress_t* progress) const {
  workouts.clear();
  occurrences.clear();
  try {
    ReceiveSeries<Workout_t>(eTransferWorkouts, Phase_t::eReceivingWorkouts, progress,
                             [&](Workout_t& workout) { workouts.insert(std::move(workout)); });
    ReceiveSeries<WorkoutOccurrence_t>(
        eTransferWorkoutOccurrences, Phase_t::eReceivingWorkoutOccurrences, progress,
        [&](WorkoutOccurrence_t& occurrence) { occurrences.insert(std::move(occurrence)); });
  } catch (...) {
    workouts.clear();
    occurrences.clear();
    throw;
  }
}

void Channel_t::SendWorkouts(const Workouts_t& workouts, const WorkoutOccurrences_t& occurrences,
                             Progress_t* progress) const {
  SendRecordCount(workouts.size());
  announce(progress, Phase_t::eSendingWorkouts, totalOf(workouts.size()));
  for (const Workout_t& workout : workouts) {
    count(progress, 1);
    SendRecord(workout);
  }
  SendTransferCompletePacket(eTransferWorkouts);

  SendRecordCount(occurrences.size());
  announce(progress, Phase_t::eSendingWorkoutOccurrences, totalOf(occurrences.size()));
  for (const WorkoutOccurrence_t& occurrence : occurrences) {
    count(progress, 1);
    SendRecord(occurrence);
  }
  SendTransferCompletePacket(eTransferWorkoutOccurrences);
}

// ---- Courses.

void Channel_t::ReceiveCourses(Courses_t& courses, Progress_t* progress) const {
  // An entry already under a course's index is replaced, laps, track and points with it.
  ReceiveSeries<CoursePacket_t>(eTransferCourses, Phase_t::eReceivingCourses, progress,
                                [&](CoursePacket_t& record) { courses[int(record.CourseIndex())] = Course_t(record); });
  if (courses.empty()) return;

  // A lap of a course not announced is dropped.
  ReceiveSeries<D1007CourseLap_t>(eTransferCourseLaps, Phase_t::eReceivingCourseLaps, progress,
                                  [&](D1007CourseLap_t& lap) {
                                    const auto course = courses.find(int(lap.CourseIndex()));
                                    if (course != courses.end()) course->second.Laps()[int(lap.LapIndex())] = lap.Lap();
                                  });

  SendCommandPacket(eTransferCourseTracks);
  const uint16_t n = ReceiveRecordCount();
  announce(progress, Phase_t::eReceivingCourseTracks, n);
  TrackHeader_t header(TrackHeader_t::mcCourseId, 0);
  Trackpoints_t pending;
  // Runs until the count is reached or passed: a container may carry more points than were
  // announced.
  int64_t received = 0;
  while (received < n) {
    count(progress, 1);
    const iol::Frame_t frame = NextFrame();
    if (frame.Id() == TrackHeader_t::mcCourseId) {
      if (!pending.empty()) {
        giveTrack(courses, int(header.Index()), pending);
        pending.clear();
      }
      header.AcceptFrame(frame);
      ++received;
    } else if (frame.Id() == D304Trackpoint_t::mcCourseId) {
      D304Trackpoint_t point(D304Trackpoint_t::mcCourseId);
      point.AcceptFrame(frame);
      pending.push_back(point.Trackpoint());
      ++received;
    } else if (frame.Id() == D1018Trackpoints_t::mcFromDeviceId) {
      const size_t before = pending.size();
      D1018Trackpoints_t().AppendFrame(frame, pending);
      const int64_t k = containerCount(pending.size() - before);
      received += k;
      count(progress, uint32_t(k));
    }
  }
  WaitForTransferComplete(eTransferCourseTracks);
  if (!pending.empty() && !giveTrack(courses, int(header.Index()), pending))
    throw glo::CommunicationsError_t(__FILE__, __LINE__);

  // A later point at the same time replaces the earlier one.
  ReceiveSeries<CoursePoint_t>(eTransferCoursePoints, Phase_t::eReceivingCoursePoints, progress,
                               [&](CoursePoint_t& point) {
                                 const auto course = courses.find(int(point.CourseIndex()));
                                 if (course == courses.end()) throw glo::CommunicationsError_t(__FILE__, __LINE__);
                                 course->second.Points().insert_or_assign(point.Time(), point);
                               });

  std::erase_if(courses, [](const auto& entry) { return entry.second.Laps().empty(); });
}

void Channel_t::SendCourses(const Courses_t& courses, Progress_t* progress) const {
  const bool containers = mProtocols.Supports405FitnessCourseSend();
  const bool singlePoints = !containers && mProtocols.Supports305FitnessCourseTransfer();
  const uint32_t packetSize = mLink.MaxPacketSize();
  // A container holds a 4-byte count and 24 bytes per point: a smaller packet holds none, and the
  // tracks could never be sent. Refused before anything goes out.
  if (containers && packetSize < 28) {
    for (const auto& [index, course] : courses) {
      if (!course.Track().empty())
        throw iol::Exception_t(
            __FILE__, __LINE__,
            L"The link's packet size of " + std::to_wstring(packetSize) + L" bytes holds no course track point");
    }
  }

  SendRecordCount(courses.size());
  announce(progress, Phase_t::eSendingCourses, totalOf(courses.size()));
  size_t lapCount = 0, pointCount = 0, trackpointCount = 0;
  for (const auto& [index, course] : courses) {
    count(progress, 1);
    SendRecord(course);
    lapCount += course.Laps().size();
    pointCount += course.Points().size();
    trackpointCount += course.Track().size();
  }
  SendTransferCompletePacket(eTransferCourses);

  SendRecordCount(lapCount);
  announce(progress, Phase_t::eSendingCourseLaps, totalOf(lapCount));
  for (const auto& [index, course] : courses) {
    for (const auto& [lapIndex, lap] : course.Laps()) {
      count(progress, 1);
      SendRecord(D1007CourseLap_t(lap, course.CourseIndex(), uint32_t(lapIndex)));
    }
  }
  SendTransferCompletePacket(eTransferCourseLaps);

  // What the device is told: a header per course and every stored point, whatever the send lists
  // and containers make of them.
  const size_t trackRecords = courses.size() + trackpointCount;
  trace("\nChannel_t: sending courses tracks ", trackRecords);
  SendRecordCount(trackRecords);
  announce(progress, Phase_t::eSendingCourseTracks, uint16_t(trackRecords));
  for (auto course = courses.begin(); course != courses.end(); ++course) {
    trace("\nStart Sending a Track for Course: ", course->second.Name());
    SendRecord(TrackHeader_t(TrackHeader_t::mcCourseId, uint16_t(course->second.TrackIndex())));
    Trackpoints_t points;
    BuildCourseTrackpointSendList(course, points);
    trace("\nChannel_t: Have this many Course Trackpoints to Send ", points.size());
    if (containers) {
      trace("\nChannel_t: Sending to a 405 ");
      for (size_t next = 0; next < points.size();) {
        D1018Trackpoints_t container(D1018Trackpoints_t::mcToDeviceId,
                                     D1018Trackpoints_t::GetTrackpoints(points, packetSize, next));
        const size_t taken = container.Trackpoints().size();
        if (taken == 0) throw iol::Exception_t(__FILE__, __LINE__);  // refused above; never loops
        trace("\nChannel_t: Built D1018 Packet: Num Trackpoints ", taken, " Max Packet Size ", packetSize,
              " Next Index ", next);
        SendRecord(container);
        next += taken;
        trace("\nChannel_t: Send D1018 Packet: Next Index ", next);
        count(progress, uint32_t(taken));
      }
    } else if (singlePoints) {
      SendCourseTrackpoints(points, progress);
      count(progress, 1);
    }
    trace("\nDone Sending a Track for Course: ", course->second.Name());
  }
  trace("\nStart Sending XferCmplt for CourseTrack Transfer");
  SendTransferCompletePacket(eTransferCourseTracks);
  trace("\nDone Sending XferCmplt for CourseTrack Transfer");

  trace("\nStart Sending Course Points: ", pointCount);
  SendRecordCount(pointCount);
  announce(progress, Phase_t::eSendingCoursePoints, totalOf(pointCount));
  for (const auto& [index, course] : courses) {
    for (const auto& [time, point] : course.Points()) {
      count(progress, 1);
      trace("\nStart Sending Course Point Packet");
      SendRecord(point);
      trace("\nDone Sending Course Point Packet");
    }
  }
  trace("\nStart Sending XferCmplt for CoursePoint Transfer");
  SendTransferCompletePacket(eTransferCoursePoints);
  trace("\nDone Sending XferCmplt for CoursePoint Transfer");
}

void Channel_t::BuildCourseTrackpointSendList(Courses_t::const_iterator course, Trackpoints_t& points) const {
  points.clear();
  const Trackpoints_t& track = course->second.Track();
  // The last point with a position met so far, and the distance up to it.
  std::optional<size_t> previous;
  double accumulated = 0;
  for (size_t at = 0; at < track.size(); ++at) {
    const Trackpoint_t& point = track[at];
    if (point.IsEmpty() || point.mSensor != Trackpoint_t::eNotGiven || point.mDistance) {
      points.push_back(point);
      continue;
    }
    if (!point.mPosition) continue;
    if (!previous) {
      previous = at;
      continue;
    }
    const Trackpoint_t& from = track[*previous];
    const double seconds = (point.mTime - from.mTime).Seconds();
    const double metres = geo::Distance(*from.mPosition, *point.mPosition);
    const size_t end = at + 1 == track.size() ? at + 1 : at;
    for (size_t k = *previous; k < end; ++k) {
      Trackpoint_t copy = track[k];
      // Two points at the same time: no share of the way between them (rather than no number).
      const double share = seconds > 0 ? (track[k].mTime - from.mTime).Seconds() / seconds : 0.0;
      copy.mDistance = float(share * metres + accumulated);
      points.push_back(std::move(copy));
    }
    accumulated += metres;
    previous = at;
  }
}

void Channel_t::SendCourseTrackpoints(const Trackpoints_t& points, Progress_t* progress) const {
  for (const Trackpoint_t& point : points) {
    SendRecord(D304Trackpoint_t(D304Trackpoint_t::mcCourseId, point));
    count(progress, 1);
  }
}

// ---- Profile, limits, goals.

UserProfile_t Channel_t::ReceiveUserProfile(Progress_t* progress) const {
  announce(progress, Phase_t::eReceivingUserProfile, 1);
  SendCommandPacket(eTransferUserProfile);
  std::unique_ptr<UserProfilePacket_t> record;
  if (mProtocols.Supports305UserProfileTransfer()) record = std::make_unique<UserProfilePacket_t>();
  else record = std::make_unique<D1016UserProfilePacket_t>();
  ReceiveRecord(*record);
  count(progress, 1);
  return record->Profile();
}

void Channel_t::SendUserProfile(const UserProfile_t& profile, Progress_t* progress) const {
  announce(progress, Phase_t::eSendingUserProfile, 1);
  if (mProtocols.Supports305UserProfileTransfer()) SendRecord(UserProfilePacket_t(profile));
  else SendRecord(D1016UserProfilePacket_t(profile));
  count(progress, 1);
}

WorkoutLimits_t Channel_t::ReceiveWorkoutLimits(Progress_t* progress) const {
  announce(progress, Phase_t::eReceivingWorkoutLimits, 1);
  SendCommandPacket(eTransferWorkoutLimits);
  WorkoutLimits_t limits;
  ReceiveRecord(limits);
  count(progress, 1);
  return limits;
}

CourseLimits_t Channel_t::ReceiveCourseLimits(Progress_t* progress) const {
  announce(progress, Phase_t::eReceivingCourseLimits, 1);
  SendCommandPacket(eTransferCourseLimits);
  CourseLimits_t limits;
  ReceiveRecord(limits);
  count(progress, 1);
  return limits;
}

void Channel_t::SendEraseFitnessData() const { SendCommandPacket(eEraseFitnessData); }

void Channel_t::SendCalorieBurnData(const CalorieBurnData_t& data) const { SendRecord(D1014CalorieBurnData_t(data)); }

void Channel_t::SendActivityGoals(const ActivityGoals_t& goals, Progress_t* progress) const {
  announce(progress, Phase_t::eSendingActivityGoals, totalOf(goals.size()));
  SendRecordCount(goals.size());
  for (const ActivityGoal_t& goal : goals) {
    SendRecord(D1017ActivityGoal_t(goal));
    count(progress, 1);
  }
}

}  // namespace ftx
