#include "SimFitness.h"

#include "SimBytes.h"
#include "SimFitnessJson.h"

#include <cmath>

namespace usbsim {

namespace {

constexpr int32_t kNoSemicircle = 0x7FFFFFFF;
constexpr float kNoMeasure = 1.0e25f;
constexpr size_t kStepSlots = 20;

void position(Out& out, const std::optional<SimPosition>& p) {
  out.i32(p ? p->lat : kNoSemicircle).i32(p ? p->lon : kNoSemicircle);
}

Payload encodeCourse(const SimCourse& course) {
  return Out().u16(course.index).u16(0).field(course.name, 16).u16(course.trackIndex).bytes;
}

Payload encodeCourseLap(const SimCourseLap& lap, uint16_t course) {
  Out out;
  out.u16(course).u16(lap.index).u32(lap.totalTime).f32(lap.distance);
  position(out, lap.begin);
  position(out, lap.end);
  out.u8(lap.averageHeartRate).u8(lap.maximumHeartRate).u8(lap.intensity).u8(lap.cadence);
  return out.bytes;
}

Payload encodeCoursePoint(const SimCoursePoint& point, uint16_t course) {
  return Out().field(point.name, 11).u8(0).u16(course).u16(0).u32(point.time).u8(point.type).bytes;
}

// The tokens of the array, each between blanks, for looking up a token or a pair.
bool hasTokens(const std::optional<std::string>& protocols, const std::string& tokens) {
  return (" " + protocols.value_or("") + " ").find(" " + tokens + " ") != std::string::npos;
}

}  // namespace

SimFitnessLayouts SimFitnessLayouts::Of(const std::optional<std::string>& protocols) {
  SimFitnessLayouts layouts;
  layouts.d1011Laps = hasTokens(protocols, "A906 D1011");
  layouts.containers = hasTokens(protocols, "D1018");
  layouts.d1004Profile = hasTokens(protocols, "A1004 D1004");
  return layouts;
}

Payload EncodeTrackpoint(const SimTrackpoint& point) {
  Out out;
  position(out, point.position);
  out.u32(point.time).f32(point.altitude.value_or(kNoMeasure)).f32(point.distance.value_or(kNoMeasure));
  out.u8(point.heartRate).u8(point.cadence).u8(point.sensor ? 1 : 0);
  return out.bytes;
}

Payload EncodeWorkout(const SimWorkout& workout) {
  Out out;
  out.u32(uint32_t(workout.steps.size()));
  for (size_t i = 0; i < kStepSlots; ++i) {
    if (i >= workout.steps.size()) {
      out.bytes.insert(out.bytes.end(), 32, 0);
      continue;
    }
    const SimWorkoutStep& step = workout.steps[i];
    out.field(step.name, 16).f32(step.customLow).f32(step.customHigh).u16(step.durationValue);
    out.u8(step.intensity).u8(step.durationType).u8(step.targetType).u8(step.targetValue).u16(0);
  }
  return out.field(workout.name, 16).u8(workout.sport).bytes;
}

Payload EncodeRun(const SimRun& run) {
  Out out;
  out.u16(run.trackIndex).u16(run.firstLap).u16(run.lastLap).u8(run.sport).u8(run.program).u8(run.multisport).u8(0);
  out.u16(0).u32(run.quickTime).f32(run.quickDistance);
  if (run.program & (0x02 | 0x08)) out.raw(EncodeWorkout(run.workout.value_or(SimWorkout())));
  return out.bytes;
}

Payload EncodeLap(const SimLap& lap, bool d1011) {
  Out out;
  out.u16(lap.index).u16(0).u32(lap.start).u32(lap.totalTime).f32(lap.distance).f32(lap.maximumSpeed);
  position(out, lap.begin);
  position(out, lap.end);
  out.u16(lap.calories).u8(lap.averageHeartRate).u8(lap.maximumHeartRate).u8(lap.intensity).u8(lap.cadence);
  out.u8(lap.trigger);
  if (!d1011) out.u8(0).u16(0).u16(lap.fatCalories);
  return out.bytes;
}

Payload EncodeProfile(const SimProfile& profile, bool d1004) {
  Out out;
  for (const SimActivity& activity : profile.activities) {
    for (const auto& [low, high] : activity.heartRateZones) out.u8(low).u8(high).u16(0);
    for (const auto& zone : activity.speedZones) out.f32(zone.low).f32(zone.high).field(zone.name, 16);
    out.f32(activity.gearWeight).u8(activity.maximumHeartRate).u8(d1004 ? 0 : activity.restingHeartRate).u16(0);
  }
  out.f32(profile.weight).u16(profile.birthYear).u8(profile.birthMonth).u8(profile.birthDay).u8(profile.gender);
  if (!d1004) out.u8(0).u8(0).u8(0).u32(profile.timeStamp);
  return out.bytes;
}

SimFitnessRecords EncodeFitness(const SimFitnessData& data, const SimFitnessLayouts& layouts) {
  SimFitnessRecords records;
  for (const SimRun& run : data.runs) records.runs.push_back(EncodeRun(run));
  for (const SimLap& lap : data.laps) records.laps.push_back(EncodeLap(lap, layouts.d1011Laps));
  for (const SimTrack& track : data.tracks) {
    SimTrackRecords kept{track.index, {}};
    for (const SimTrackpoint& point : track.points) kept.points.push_back(EncodeTrackpoint(point));
    records.tracks.push_back(std::move(kept));
  }
  for (const SimWorkout& workout : data.workouts) records.workouts.push_back(EncodeWorkout(workout));
  for (const SimOccurrence& occurrence : data.occurrences)
    records.occurrences.push_back(Out().field(occurrence.workout, 16).u32(occurrence.day).bytes);
  for (const SimCourse& course : data.courses) {
    records.courses.push_back(encodeCourse(course));
    for (const SimCourseLap& lap : course.laps) records.courseLaps.push_back(encodeCourseLap(lap, course.index));
    for (const SimCoursePoint& point : course.points)
      records.coursePoints.push_back(encodeCoursePoint(point, course.index));
    if (course.trackIndex == 0xFFFF) continue;
    SimTrackRecords kept{course.trackIndex, {}};
    for (const SimTrackpoint& point : course.track) kept.points.push_back(EncodeTrackpoint(point));
    records.courseTracks.push_back(std::move(kept));
  }
  records.profile = EncodeProfile(data.profile.value_or(SimProfile()), layouts.d1004Profile);
  Out workoutLimits, courseLimits;
  for (uint32_t limit : data.workoutLimits) workoutLimits.u32(limit);
  for (uint32_t limit : data.courseLimits) courseLimits.u32(limit);
  records.workoutLimits = workoutLimits.bytes;
  records.courseLimits = courseLimits.bytes;
  return records;
}

// ---- The device's side of the series.

SimFitnessDevice::SimFitnessDevice(const SimFitnessData& data, const std::optional<std::string>& protocols,
                                   uint32_t maxPayload)
    : mLayouts(SimFitnessLayouts::Of(protocols)), mMaxPayload(maxPayload), mRecords(EncodeFitness(data, mLayouts)) {}

namespace {

Payload u16Payload(uint16_t value) { return Out().u16(value).bytes; }

// A counted series: the count, the records, the transfer complete.
void series(uint16_t id, const std::vector<Payload>& records, uint16_t command, SimPackets& out) {
  out.emplace_back(27, u16Payload(uint16_t(records.size())));
  for (const Payload& record : records) out.emplace_back(id, record);
  out.emplace_back(12, u16Payload(command));
}

}  // namespace

void SimFitnessDevice::Track(uint16_t headerId, uint16_t pointId, const std::vector<SimTrackRecords>& tracks,
                             uint16_t command, SimPackets& out) const {
  size_t count = 0;
  for (const SimTrackRecords& track : tracks) count += 1 + track.points.size();
  out.emplace_back(27, u16Payload(uint16_t(count)));
  // A container: a u32 count and 24 bytes per point, within the packet size.
  const size_t perContainer = std::max<size_t>(mMaxPayload > 4 ? (mMaxPayload - 4) / 24 : 1, 1);
  for (const SimTrackRecords& track : tracks) {
    out.emplace_back(headerId, u16Payload(track.index));
    if (!mLayouts.containers) {
      for (const Payload& point : track.points) out.emplace_back(pointId, point);
      continue;
    }
    for (size_t at = 0; at < track.points.size(); at += perContainer) {
      const size_t n = std::min(perContainer, track.points.size() - at);
      Out container;
      container.u32(uint32_t(n));
      for (size_t i = at; i < at + n; ++i) container.raw(track.points[i]).u8(0);
      out.emplace_back(1510, std::move(container.bytes));
    }
  }
  out.emplace_back(12, u16Payload(command));
}

bool SimFitnessDevice::Command(uint16_t command, SimPackets& out) {
  switch (command) {
    case 450: series(990, mRecords.runs, command, out); return true;
    case 117: series(149, mRecords.laps, command, out); return true;
    case 6: Track(99, 34, mRecords.tracks, command, out); return true;
    case 451: series(991, mRecords.workouts, command, out); return true;
    case 452: series(992, mRecords.occurrences, command, out); return true;
    case 453:
      if (mRecords.profile) out.emplace_back(993, *mRecords.profile);
      return true;
    case 454: out.emplace_back(994, mRecords.workoutLimits); return true;
    case 561: series(1061, mRecords.courses, command, out); return true;
    case 562: series(1062, mRecords.courseLaps, command, out); return true;
    case 563: series(1063, mRecords.coursePoints, command, out); return true;
    case 564: Track(1064, 1065, mRecords.courseTracks, command, out); return true;
    case 565: out.emplace_back(1066, mRecords.courseLimits); return true;
    case 677:
      mRecords.runs.clear();
      mRecords.laps.clear();
      mRecords.tracks.clear();
      return true;
    default: return false;
  }
}

bool SimFitnessDevice::Receive(uint16_t id, const Payload& payload) {
  switch (id) {
    case 27:
      mIncoming.clear();
      mGoalsStarted = false;
      return false;  // counts belong to other series too
    case 991:
    case 992:
    case 1061:
    case 1062:
    case 1063:
    case 1064:
    case 1065:
    case 1511: mIncoming.emplace_back(id, payload); return true;
    case 12: {
      In in(payload);
      const uint16_t command = in.u16();
      if (!in.ok()) return false;
      Complete(command);
      return true;
    }
    case 993: mRecords.profile = payload; return true;
    case 1102: mRecords.calorieBurn = payload; return true;
    case 1509:
      if (!mGoalsStarted) mRecords.goals.clear();
      mGoalsStarted = true;
      mRecords.goals.push_back(payload);
      return true;
    default: return false;
  }
}

void SimFitnessDevice::Complete(uint16_t command) {
  const auto of = [this](uint16_t id) {
    std::vector<Payload> records;
    for (const auto& [got, payload] : mIncoming)
      if (got == id) records.push_back(payload);
    return records;
  };
  switch (command) {
    case 451: mRecords.workouts = of(991); break;
    case 452: mRecords.occurrences = of(992); break;
    case 561: mRecords.courses = of(1061); break;
    case 562: mRecords.courseLaps = of(1062); break;
    case 563: mRecords.coursePoints = of(1063); break;
    case 564: {
      std::vector<SimTrackRecords> tracks;
      for (const auto& [id, payload] : mIncoming) {
        if (id == 1064) {
          In in(payload);
          tracks.push_back({in.u16(), {}});
          continue;
        }
        if (tracks.empty()) tracks.push_back({0, {}});
        if (id == 1065) tracks.back().points.push_back(payload);
        if (id != 1511) continue;
        In in(payload);
        const uint32_t k = in.u32();
        const Payload rest = in.rest();
        for (size_t i = 0; i < k && (i + 1) * 24 <= rest.size() + 1; ++i)
          tracks.back().points.emplace_back(rest.begin() + long(i * 24), rest.begin() + long(i * 24 + 23));
      }
      // A header whose course has no track (0xFFFF) holds no points on the device.
      std::erase_if(tracks, [](const SimTrackRecords& t) { return t.index == 0xFFFF && t.points.empty(); });
      mRecords.courseTracks = std::move(tracks);
      break;
    }
    default: return;
  }
  mIncoming.clear();
}

// ---- device.json.

namespace {

using nlohmann::json;

int32_t semicircles(double degrees) { return int32_t(std::lround(degrees * 2147483648.0 / 180.0)); }

std::optional<SimPosition> positionOf(const json& j, const char* lat, const char* lon) {
  if (!j.contains(lat) || !j.contains(lon)) return std::nullopt;
  return SimPosition{semicircles(j.at(lat).get<double>()), semicircles(j.at(lon).get<double>())};
}

template <typename T>
std::optional<T> optionalOf(const json& j, const char* key) {
  if (!j.contains(key) || j.at(key).is_null()) return std::nullopt;
  return j.at(key).get<T>();
}

SimTrackpoint pointOf(const json& j) {
  SimTrackpoint point;
  point.position = positionOf(j, "lat", "lon");
  point.time = j.value("time", uint32_t(0));
  point.altitude = optionalOf<float>(j, "altitude");
  point.distance = optionalOf<float>(j, "distance");
  point.heartRate = j.value("heartRate", uint8_t(0));
  point.cadence = j.value("cadence", uint8_t(255));
  point.sensor = j.value("sensor", false);
  return point;
}

// The points of a track: listed, or made along a straight line ("generate": count, time,
// interval, lat, lon, dLat, dLon per point, altitude, heartRate, metres per point for the distance).
std::vector<SimTrackpoint> pointsOf(const json& j) {
  std::vector<SimTrackpoint> points;
  for (const json& p : j.value("points", json::array())) points.push_back(pointOf(p));
  if (!j.contains("generate")) return points;
  const json& g = j.at("generate");
  const uint32_t count = g.value("count", uint32_t(0));
  for (uint32_t i = 0; i < count; ++i) {
    SimTrackpoint point;
    point.position = SimPosition{semicircles(g.value("lat", 0.0) + i * g.value("dLat", 0.0)),
                                 semicircles(g.value("lon", 0.0) + i * g.value("dLon", 0.0))};
    point.time = g.value("time", uint32_t(0)) + i * g.value("interval", uint32_t(1));
    if (g.contains("altitude")) point.altitude = g.at("altitude").get<float>() + float(i % 7);
    if (g.contains("metres")) point.distance = float(i) * g.at("metres").get<float>();
    point.heartRate = uint8_t(g.value("heartRate", 0) ? g.value("heartRate", 0) + int(i % 11) : 0);
    point.cadence = g.value("cadence", uint8_t(255));
    points.push_back(point);
  }
  return points;
}

SimWorkout workoutOf(const json& j) {
  SimWorkout workout;
  workout.name = j.value("name", "");
  workout.sport = j.value("sport", uint8_t(0));
  for (const json& s : j.value("steps", json::array())) {
    SimWorkoutStep step;
    step.name = s.value("name", "");
    step.customLow = s.value("customLow", 0.0f);
    step.customHigh = s.value("customHigh", 0.0f);
    step.durationValue = s.value("durationValue", uint16_t(0));
    step.intensity = s.value("intensity", uint8_t(0));
    step.durationType = s.value("durationType", uint8_t(0));
    step.targetType = s.value("targetType", uint8_t(2));
    step.targetValue = s.value("targetValue", uint8_t(0));
    workout.steps.push_back(step);
  }
  return workout;
}

}  // namespace

void LoadFitness(const json& doc, SimFitnessData& data) {
  for (const json& r : doc.value("runs", json::array())) {
    SimRun run;
    run.trackIndex = r.value("track", uint16_t(0));
    run.firstLap = r.value("firstLap", uint16_t(0));
    run.lastLap = r.value("lastLap", uint16_t(0));
    run.sport = r.value("sport", uint8_t(0));
    run.program = r.value("program", uint8_t(0));
    run.multisport = r.value("multisport", uint8_t(0));
    run.quickTime = r.value("quickTime", uint32_t(0));
    run.quickDistance = r.value("quickDistance", 0.0f);
    if (r.contains("workout")) run.workout = workoutOf(r.at("workout"));
    data.runs.push_back(run);
  }
  for (const json& l : doc.value("laps", json::array())) {
    SimLap lap;
    lap.index = l.value("index", uint16_t(0));
    lap.start = l.value("start", uint32_t(0));
    lap.totalTime = l.value("totalTime", uint32_t(0));
    lap.distance = l.value("distance", 0.0f);
    lap.maximumSpeed = l.value("maximumSpeed", 0.0f);
    lap.begin = positionOf(l, "beginLat", "beginLon");
    lap.end = positionOf(l, "endLat", "endLon");
    lap.calories = l.value("calories", uint16_t(0));
    lap.averageHeartRate = l.value("averageHeartRate", uint8_t(0));
    lap.maximumHeartRate = l.value("maximumHeartRate", uint8_t(0));
    lap.intensity = l.value("intensity", uint8_t(0));
    lap.cadence = l.value("cadence", uint8_t(255));
    lap.trigger = l.value("trigger", uint8_t(0));
    lap.fatCalories = l.value("fatCalories", uint16_t(0xFFFF));
    data.laps.push_back(lap);
  }
  for (const json& t : doc.value("tracks", json::array()))
    data.tracks.push_back({t.value("index", uint16_t(0)), pointsOf(t)});
  for (const json& w : doc.value("workouts", json::array())) data.workouts.push_back(workoutOf(w));
  for (const json& o : doc.value("occurrences", json::array()))
    data.occurrences.push_back({o.value("workout", ""), o.value("day", uint32_t(0))});
  for (const json& c : doc.value("courses", json::array())) {
    SimCourse course;
    course.index = c.value("index", uint16_t(0));
    course.name = c.value("name", "");
    course.trackIndex = c.value("trackIndex", uint16_t(0xFFFF));
    for (const json& l : c.value("laps", json::array())) {
      SimCourseLap lap;
      lap.index = l.value("index", uint16_t(0));
      lap.totalTime = l.value("totalTime", uint32_t(0));
      lap.distance = l.value("distance", 0.0f);
      lap.begin = positionOf(l, "beginLat", "beginLon");
      lap.end = positionOf(l, "endLat", "endLon");
      course.laps.push_back(lap);
    }
    if (c.contains("track")) course.track = pointsOf(c.at("track"));
    for (const json& p : c.value("points", json::array()))
      course.points.push_back({p.value("name", ""), p.value("time", uint32_t(0)), p.value("type", uint8_t(0))});
    data.courses.push_back(course);
  }
  if (doc.contains("profile")) {
    const json& p = doc.at("profile");
    SimProfile profile;
    profile.weight = p.value("weight", 0.0f);
    profile.birthYear = p.value("birthYear", uint16_t(0));
    profile.birthMonth = p.value("birthMonth", uint8_t(0));
    profile.birthDay = p.value("birthDay", uint8_t(0));
    profile.gender = p.value("gender", uint8_t(0));
    profile.timeStamp = p.value("timeStamp", uint32_t(0));
    const json activities = p.value("activities", json::array());
    for (size_t a = 0; a < activities.size() && a < 3; ++a) {
      const json& from = activities[a];
      SimActivity& to = profile.activities[a];
      to.maximumHeartRate = from.value("maxHeartRate", uint8_t(0));
      to.restingHeartRate = from.value("restingHeartRate", uint8_t(0));
      to.gearWeight = from.value("gearWeight", 0.0f);
      const json zones = from.value("heartRateZones", json::array());
      for (size_t z = 0; z < zones.size() && z < 5; ++z)
        to.heartRateZones[z] = {zones[z].at(0).get<uint8_t>(), zones[z].at(1).get<uint8_t>()};
      const json speeds = from.value("speedZones", json::array());
      for (size_t z = 0; z < speeds.size() && z < 10; ++z)
        to.speedZones[z] = {speeds[z].value("low", 0.0f), speeds[z].value("high", 0.0f), speeds[z].value("name", "")};
    }
    data.profile = profile;
  }
  if (doc.contains("workoutLimits")) data.workoutLimits = doc.at("workoutLimits").get<std::array<uint32_t, 3>>();
  if (doc.contains("courseLimits")) data.courseLimits = doc.at("courseLimits").get<std::array<uint32_t, 4>>();
}

}  // namespace usbsim
