#pragma once
// The fitness records of the simulated packet-protocol device: its activity history (runs, laps,
// tracks), workouts with the days they are scheduled on, courses, the user profile and its limits,
// as data (SimFitnessData, read from the "fitness" object of device.json) and as the records it
// holds and sends (SimFitnessRecords: each record's payload, encoded here from the wire tables and
// independent of the computer's readers). It speaks the newer history form: runs in the D1009
// layout, laps in D1011 or D1015 as its protocol array names, track points in D304, packed in
// D1018 containers where the array names D1018.
//
// What the computer sends (workouts, occurrences, courses, the profile, goals, calorie-burn tables)
// replaces what the device held once its series is complete; an erase command empties the history.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace usbsim {

using Payload = std::vector<uint8_t>;

struct SimPosition {
  int32_t lat = 0;  // semicircles
  int32_t lon = 0;
};

struct SimTrackpoint {
  std::optional<SimPosition> position;
  uint32_t time = 0;  // device seconds (since 1989-12-31 00:00:00 UTC)
  std::optional<float> altitude;
  std::optional<float> distance;
  uint8_t heartRate = 0;  // 0: none
  uint8_t cadence = 255;  // 255: none
  bool sensor = false;
};

struct SimTrack {
  uint16_t index = 0;
  std::vector<SimTrackpoint> points;
};

struct SimWorkoutStep {
  std::string name;
  float customLow = 0;
  float customHigh = 0;
  uint16_t durationValue = 0;
  uint8_t intensity = 0;
  uint8_t durationType = 0;
  uint8_t targetType = 0;
  uint8_t targetValue = 0;
};

struct SimWorkout {
  std::string name;
  uint8_t sport = 0;
  std::vector<SimWorkoutStep> steps;
};

struct SimRun {
  uint16_t trackIndex = 0;
  uint16_t firstLap = 0;
  uint16_t lastLap = 0;
  uint8_t sport = 0;
  uint8_t program = 0;  // bits: 0x02 workout, 0x04 quick workout, 0x08 course
  uint8_t multisport = 0;
  uint32_t quickTime = 0;
  float quickDistance = 0;
  std::optional<SimWorkout> workout;  // sent after the run when program bit 0x02 or 0x08 is set
};

struct SimLap {
  uint16_t index = 0;
  uint32_t start = 0;      // device seconds
  uint32_t totalTime = 0;  // hundredths of a second
  float distance = 0;
  float maximumSpeed = 0;
  std::optional<SimPosition> begin;
  std::optional<SimPosition> end;
  uint16_t calories = 0;
  uint8_t averageHeartRate = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t intensity = 0;
  uint8_t cadence = 255;
  uint8_t trigger = 0;
  uint16_t fatCalories = 0xFFFF;  // D1015 only; 0xFFFF: none
};

struct SimOccurrence {
  std::string workout;
  uint32_t day = 0;
};

struct SimCourseLap {
  uint16_t index = 0;
  uint32_t totalTime = 0;  // hundredths of a second
  float distance = 0;
  std::optional<SimPosition> begin;
  std::optional<SimPosition> end;
  uint8_t averageHeartRate = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t intensity = 0;
  uint8_t cadence = 255;
};

struct SimCoursePoint {
  std::string name;
  uint32_t time = 0;
  uint8_t type = 0;
};

struct SimCourse {
  uint16_t index = 0;
  std::string name;
  uint16_t trackIndex = 0xFFFF;  // its track in the course track series; 0xFFFF: none
  std::vector<SimCourseLap> laps;
  std::vector<SimTrackpoint> track;
  std::vector<SimCoursePoint> points;
};

struct SimActivity {
  std::array<std::pair<uint8_t, uint8_t>, 5> heartRateZones{};
  struct SpeedZone {
    float low = 0;
    float high = 0;
    std::string name;
  };
  std::array<SpeedZone, 10> speedZones{};
  float gearWeight = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t restingHeartRate = 0;  // D1016 only; 0: none
};

struct SimProfile {
  std::array<SimActivity, 3> activities{};  // running, biking, other
  float weight = 0;
  uint16_t birthYear = 0;
  uint8_t birthMonth = 0;
  uint8_t birthDay = 0;
  uint8_t gender = 0;      // 0 female, 1 male
  uint32_t timeStamp = 0;  // D1016 only
};

struct SimFitnessData {
  std::vector<SimRun> runs;
  std::vector<SimLap> laps;
  std::vector<SimTrack> tracks;
  std::vector<SimWorkout> workouts;
  std::vector<SimOccurrence> occurrences;
  std::vector<SimCourse> courses;
  std::optional<SimProfile> profile;
  std::array<uint32_t, 3> workoutLimits{};  // workouts, unscheduled workouts, occurrences
  std::array<uint32_t, 4> courseLimits{};   // courses, course laps, course points, course track points
};

// The layouts the device speaks, from the tokens of its protocol array.
struct SimFitnessLayouts {
  bool d1011Laps = false;     // "A906 D1011"; otherwise D1015
  bool containers = false;    // "D1018" among the tokens: history and course points in containers
  bool d1004Profile = false;  // "A1004 D1004"; otherwise D1016
  static SimFitnessLayouts Of(const std::optional<std::string>& protocols);
};

// A track as the device keeps it: the header's index and each point's 23 bytes.
struct SimTrackRecords {
  uint16_t index = 0;
  std::vector<Payload> points;
};

// What the device holds, as record payloads.
struct SimFitnessRecords {
  std::vector<Payload> runs;  // 990
  std::vector<Payload> laps;  // 149
  std::vector<SimTrackRecords> tracks;
  std::vector<Payload> workouts;     // 991
  std::vector<Payload> occurrences;  // 992
  std::vector<Payload> courses;      // 1061
  std::vector<Payload> courseLaps;   // 1062
  std::vector<SimTrackRecords> courseTracks;
  std::vector<Payload> coursePoints;   // 1063
  std::optional<Payload> profile;      // 993
  Payload workoutLimits;               // 994
  Payload courseLimits;                // 1066
  std::vector<Payload> goals;          // 1509, as the computer sent them
  std::optional<Payload> calorieBurn;  // 1102, as the computer sent it
};

SimFitnessRecords EncodeFitness(const SimFitnessData& data, const SimFitnessLayouts& layouts);

// The payloads of the records, as the device puts them on the wire.
Payload EncodeTrackpoint(const SimTrackpoint& point);  // D304, 23 bytes
Payload EncodeRun(const SimRun& run);                  // D1009 (and D1008)
Payload EncodeLap(const SimLap& lap, bool d1011);      // D1011 or D1015
Payload EncodeWorkout(const SimWorkout& workout);      // D1008
Payload EncodeProfile(const SimProfile& profile, bool d1004);

// The application packets of one answer: (packet id, payload).
using SimPackets = std::vector<std::pair<uint16_t, Payload>>;

// The device's answers to the fitness commands and its taking of the computer's series; owned by
// the device and called under its lock.
class SimFitnessDevice {
 public:
  SimFitnessDevice(const SimFitnessData& data, const std::optional<std::string>& protocols, uint32_t maxPayload);

  // The answer to a command; false for a command that is not a fitness command.
  bool Command(uint16_t command, SimPackets& out);
  // A packet of the computer; false when it is not part of a fitness series.
  bool Receive(uint16_t id, const Payload& payload);

  const SimFitnessRecords& Records() const { return mRecords; }

 private:
  void Track(uint16_t headerId, uint16_t pointId, const std::vector<SimTrackRecords>& tracks, uint16_t command,
             SimPackets& out) const;
  void Complete(uint16_t command);

  SimFitnessLayouts mLayouts;
  uint32_t mMaxPayload;
  SimFitnessRecords mRecords;
  // The records of the series the computer is sending, since its count.
  SimPackets mIncoming;
  bool mGoalsStarted = false;
};

}  // namespace usbsim
