#include "FTX/FTX_History.h"

#include "FTX/impl/FTX_Wire.h"
#include "GLO/GLO_Assert.h"
#include "WIN/WIN_Debug.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ftx {

namespace {

struct D301Layout_t : wire::Layout_t {
  int32_t lat = 0, lon = 0;
  uint32_t time = 0;
  float altitude = 0;
  float depth = 0;
  uint8_t newTrack = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.lat);
    io(r.lon);
    io(r.time);
    io(r.altitude);
    io(r.depth);
    io(r.newTrack);
  }
};
static_assert(wire::Size<D301Layout_t>() == 21);

struct D303Layout_t : wire::Layout_t {
  int32_t lat = 0, lon = 0;
  uint32_t time = 0;
  float altitude = 0;
  uint8_t heartRate = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.lat);
    io(r.lon);
    io(r.time);
    io(r.altitude);
    io(r.heartRate);
  }
};
static_assert(wire::Size<D303Layout_t>() == 17);

struct D304Layout_t : wire::Layout_t {
  int32_t lat = 0, lon = 0;
  uint32_t time = 0;
  float altitude = 0;
  float distance = 0;
  uint8_t heartRate = 0;
  uint8_t cadence = 0;
  uint8_t sensor = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.lat);
    io(r.lon);
    io(r.time);
    io(r.altitude);
    io(r.distance);
    io(r.heartRate);
    io(r.cadence);
    io(r.sensor);
  }
};
static_assert(wire::Size<D304Layout_t>() == D304Trackpoint_t::mcSize);

// The fields D1000 and D1010 share; D1000 has a u16 where D1010 has the multisport byte and one
// unused byte.
struct D1000Layout_t : wire::Layout_t {
  int32_t track = 0, firstLap = 0, lastLap = 0;
  uint8_t sport = 0;
  uint8_t program = 0;
  uint8_t multisport = 0;  // D1000: the low byte of an unused u16
  uint8_t unused = 0;
  uint32_t quickTime = 0;
  float quickDistance = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.track);
    io(r.firstLap);
    io(r.lastLap);
    io(r.sport);
    io(r.program);
    io(r.multisport);
    io(r.unused);
    io(r.quickTime);
    io(r.quickDistance);
  }
};
static_assert(wire::Size<D1000Layout_t>() == 24);

struct D1009Layout_t : wire::Layout_t {
  uint16_t track = 0, firstLap = 0, lastLap = 0;
  uint8_t sport = 0;
  uint8_t program = 0;
  uint8_t multisport = 0;
  uint8_t unused = 0;
  uint16_t unused2 = 0;
  uint32_t quickTime = 0;
  float quickDistance = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.track);
    io(r.firstLap);
    io(r.lastLap);
    io(r.sport);
    io(r.program);
    io(r.multisport);
    io(r.unused);
    io(r.unused2);
    io(r.quickTime);
    io(r.quickDistance);
  }
};
static_assert(wire::Size<D1009Layout_t>() == 20);

struct Positions_t : wire::Layout_t {
  int32_t beginLat = 0, beginLon = 0, endLat = 0, endLon = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.beginLat);
    io(r.beginLon);
    io(r.endLat);
    io(r.endLon);
  }
};

struct D906Layout_t : wire::Layout_t {
  uint32_t start = 0;
  uint32_t totalTime = 0;
  float distance = 0;
  Positions_t positions;
  uint16_t calories = 0;
  uint8_t track = 0;
  uint8_t unused = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.start);
    io(r.totalTime);
    io(r.distance);
    io(r.positions);
    io(r.calories);
    io(r.track);
    io(r.unused);
  }
};
static_assert(wire::Size<D906Layout_t>() == 32);

struct D1001Layout_t : wire::Layout_t {
  uint32_t index = 0;
  uint32_t start = 0;
  uint32_t totalTime = 0;
  float distance = 0;
  float maximumSpeed = 0;
  Positions_t positions;
  uint16_t calories = 0;
  uint8_t averageHeartRate = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t intensity = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.index);
    io(r.start);
    io(r.totalTime);
    io(r.distance);
    io(r.maximumSpeed);
    io(r.positions);
    io(r.calories);
    io(r.averageHeartRate);
    io(r.maximumHeartRate);
    io(r.intensity);
  }
};
static_assert(wire::Size<D1001Layout_t>() == 41);

struct D1011Layout_t : wire::Layout_t {
  uint16_t index = 0;
  uint16_t unused = 0;
  uint32_t start = 0;
  uint32_t totalTime = 0;
  float distance = 0;
  float maximumSpeed = 0;
  Positions_t positions;
  uint16_t calories = 0;
  uint8_t averageHeartRate = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t intensity = 0;
  uint8_t cadence = 0;
  uint8_t trigger = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.index);
    io(r.unused);
    io(r.start);
    io(r.totalTime);
    io(r.distance);
    io(r.maximumSpeed);
    io(r.positions);
    io(r.calories);
    io(r.averageHeartRate);
    io(r.maximumHeartRate);
    io(r.intensity);
    io(r.cadence);
    io(r.trigger);
  }
};
static_assert(wire::Size<D1011Layout_t>() == 43);

struct D1015Layout_t : wire::Layout_t {
  D1011Layout_t base;
  uint8_t unused = 0;
  uint16_t unused2 = 0;
  uint16_t fatCalories = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.base);
    io(r.unused);
    io(r.unused2);
    io(r.fatCalories);
  }
};
static_assert(wire::Size<D1015Layout_t>() == 48);

[[noreturn]] void refuse(const iol::Frame_t& frame, uint16_t line) { throw iol::BadFrame_t(__FILE__, line, frame); }

// Reads the layout from the record's frame; a short frame is refused.
template <typename Layout>
Layout readLayout(iol::FrameStream_t& stream, const iol::Frame_t& frame, uint16_t line) {
  Layout layout;
  wire::Read(stream, layout);
  if (!stream.good()) refuse(frame, line);
  return layout;
}

void logPoint(win::DebugServer_t& log, const D304Layout_t& in, const Trackpoint_t& point) {
  log.PrintStr(point.mTime.ToStringLocal(glo::Time_t::eShortDate, glo::Time_t::eMediumTime));
  log.PrintStr(" ");
  log.PrintData(in.lat);
  log.PrintStr("\t");
  log.PrintData(in.lon);
  log.PrintStr("\t");
  log.PrintData(in.altitude);
  log.PrintStr("\t");
  if (point.mPosition) log.PrintStr("Good position ");
  if (point.mAltitude) log.PrintStr("Good alt ");
  log.PrintStr("\t");
  if (point.mDistance) {
    log.PrintStr("Distance: ");
    log.PrintData(*point.mDistance);
    log.PrintStr("\t");
  }
  if (point.mHeartRate) {
    log.PrintStr("Heart Rate: ");
    log.PrintData(int(*point.mHeartRate));
    log.PrintStr("\t");
  }
  if (point.mCadence.IsValid()) {
    log.PrintStr("Cadence: ");
    log.PrintData(int(point.mCadence.Byte()));
    log.PrintStr("\t");
  }
  log.PrintStr(point.mSensor == Trackpoint_t::ePresent ? "Sensor is Present\n" : "Sensor is Absent\n");
}

// The two positions of a lap, each from its own pair.
void readPositions(const Positions_t& in, Lap_t& lap) {
  lap.mBeginPosition = wire::ToPosition(in.beginLat, in.beginLon);
  lap.mEndPosition = wire::ToPosition(in.endLat, in.endLon);
}

glo::Time_t lapStart(uint32_t value, const iol::Frame_t& frame) {
  const glo::Optional_t<glo::Time_t> start = wire::ToTime(value);
  if (!start) refuse(frame, __LINE__);
  return *start;
}

// The run's program from the D1000 and D1010 byte: 1 a quick workout, 2 a workout, else neither.
Run_t::Program_t legacyProgram(uint8_t byte) {
  if (byte == 1) return 5;
  if (byte == 2) return 2;
  return 32;
}

// The D1000 and D1010 runs: their fixed fields, then the workout when the program byte is 2.
Run_t readLegacyRun(iol::FrameStream_t& stream, const iol::Frame_t& frame, bool hasMultisport) {
  const auto in = readLayout<D1000Layout_t>(stream, frame, __LINE__);
  if (in.sport > eOther) refuse(frame, __LINE__);
  if (hasMultisport ? in.program > 3 : in.program >= 32) refuse(frame, __LINE__);
  if (hasMultisport && in.multisport >= 3) refuse(frame, __LINE__);
  glo::Optional_t<Run_t::QuickWorkout_t> quick;
  if (in.program == 1) quick = Run_t::QuickWorkout_t{in.quickTime, in.quickDistance};
  glo::Optional_t<Workout_t> workout;
  if (in.program == 2) {
    Workout_t read;
    read.AcceptFrameStream(stream, frame);
    workout = std::move(read);
  }
  return Run_t(Sport_t(in.sport), legacyProgram(in.program), hasMultisport ? in.multisport : 0, in.track, in.firstLap,
               in.lastLap, std::move(workout), quick);
}

}  // namespace

// ---- Plain values.

void Run_t::QuickWorkout_t::Write(bin::ostream& stream) const { stream << mTime << mDistance; }

void Run_t::QuickWorkout_t::Read(bin::istream& stream) {
  uint32_t time = 0;
  float distance = 0;
  stream >> time >> distance;
  if (!stream.good()) return;
  mTime = time;
  mDistance = distance;
}

Run_t::Run_t(Sport_t sport, Program_t program, Multisport_t multisport, int trackIndex, int firstLapIndex,
             int lastLapIndex, glo::Optional_t<Workout_t> workout, glo::Optional_t<QuickWorkout_t> quickWorkout)
    : mSport(sport),
      mProgram(program),
      mMultisport(multisport),
      mTrackIndex(trackIndex),
      mFirstLapIndex(firstLapIndex),
      mLastLapIndex(lastLapIndex),
      mWorkout(std::move(workout)),
      mQuickWorkout(quickWorkout) {}

Lap_t::Lap_t()
    : mTotalTime(0),
      mDistance(0),
      mCalories(0),
      mIntensity(eActive),
      mCadence(gcInvalidCadence),
      mTriggerMethod(eManual) {}

Lap_t::Lap_t(glo::Time_t startTime, glo::TimeSpan_t totalTime, glo::Optional_t<geo::Position_t> beginPosition,
             glo::Optional_t<double> beginAltitude, glo::Optional_t<geo::Position_t> endPosition,
             glo::Optional_t<double> endAltitude, float distance, uint16_t calories,
             glo::Optional_t<uint8_t> averageHeartRate, Intensity_t intensity, glo::Optional_t<float> maximumSpeed,
             glo::Optional_t<uint8_t> maximumHeartRate, Cadence_t cadence, TriggerMethod_t triggerMethod,
             glo::Optional_t<uint16_t> fatCalories)
    : mStartTime(startTime),
      mTotalTime(totalTime),
      mBeginPosition(beginPosition),
      mBeginAltitude(beginAltitude),
      mEndPosition(endPosition),
      mEndAltitude(endAltitude),
      mDistance(distance),
      mCalories(calories),
      mAverageHeartRate(averageHeartRate),
      mIntensity(intensity),
      mMaximumSpeed(maximumSpeed),
      mMaximumHeartRate(maximumHeartRate),
      mCadence(cadence),
      mTriggerMethod(triggerMethod),
      mFatCalories(fatCalories) {}

// ---- Tracks.

void TrackHeader_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  uint16_t index = 0;
  stream >> index;
  Check(stream, frame, __FILE__, __LINE__);
  mIndex = index;
}

iol::Frame_t TrackHeader_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  stream << mIndex;
  return Close(stream);
}

void D301Trackpoint_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D301Layout_t>(stream, frame, __LINE__);
  const glo::Optional_t<glo::Time_t> time = wire::ToTime(in.time);
  if (!time) refuse(frame, __LINE__);
  mPoint = Trackpoint_t(wire::ToPosition(in.lat, in.lon), wire::ToMeasure<double>(in.altitude), {}, *time, {},
                        gcInvalidCadence, Trackpoint_t::eNotGiven);
}

iol::Frame_t D301Trackpoint_t::ProduceFrame() const {
  glo::Assert(false, __FILE__, __LINE__);
  return iol::Frame_t(mPacketId);
}

void D303Trackpoint_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D303Layout_t>(stream, frame, __LINE__);
  const glo::Optional_t<glo::Time_t> time = wire::ToTime(in.time);
  if (!time) refuse(frame, __LINE__);
  mPoint = Trackpoint_t(wire::ToPosition(in.lat, in.lon), wire::ToMeasure<double>(in.altitude),
                        wire::ToNonZero(in.heartRate), *time, {}, gcInvalidCadence, Trackpoint_t::eNotGiven);
}

iol::Frame_t D303Trackpoint_t::ProduceFrame() const {
  glo::Assert(false, __FILE__, __LINE__);
  return iol::Frame_t(mPacketId);
}

namespace {

// The point of a D304 layout; none without a time.
glo::Optional_t<Trackpoint_t> d304Point(const D304Layout_t& in) {
  const glo::Optional_t<glo::Time_t> time = wire::ToTime(in.time);
  if (!time) return {};
  return Trackpoint_t(wire::ToPosition(in.lat, in.lon), wire::ToMeasure<double>(in.altitude),
                      wire::ToNonZero(in.heartRate), *time, wire::ToMeasure<float>(in.distance), in.cadence,
                      in.sensor ? Trackpoint_t::ePresent : Trackpoint_t::eAbsent);
}

}  // namespace

glo::Optional_t<Trackpoint_t> D304Trackpoint_t::ReadFrame(bin::istream& stream) {
  D304Layout_t in;
  wire::Read(stream, in);
  if (!stream.good()) return {};
  glo::Optional_t<Trackpoint_t> point = d304Point(in);
  if (point)
    if (win::DebugServer_t* log = wire::DebugLog()) logPoint(*log, in, *point);
  return point;
}

void D304Trackpoint_t::WriteFrame(bin::ostream& stream, const Trackpoint_t& point) {
  D304Layout_t out;
  wire::FromPosition(point.mPosition, out.lat, out.lon);
  out.time = wire::FromTime(point.mTime);
  out.altitude = wire::FromMeasure(point.mAltitude);
  out.distance = wire::FromMeasure(point.mDistance);
  out.heartRate = wire::FromNonZero(point.mHeartRate);
  out.cadence = point.mCadence.Byte();
  out.sensor = point.mSensor == Trackpoint_t::ePresent ? 1 : 0;
  wire::Write(stream, out);
}

void D304Trackpoint_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  glo::Optional_t<Trackpoint_t> point = ReadFrame(stream);
  if (!point) refuse(frame, __LINE__);
  mPoint = std::move(*point);
}

iol::Frame_t D304Trackpoint_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  WriteFrame(stream, mPoint);
  return Close(stream);
}

void D1018Trackpoints_t::AcceptFrame(const iol::Frame_t& frame) {
  Trackpoints_t points;
  AppendFrame(frame, points);
  mPoints = std::move(points);
}

void D1018Trackpoints_t::AppendFrame(const iol::Frame_t& frame, Trackpoints_t& points) const {
  if (win::DebugServer_t* log = wire::DebugLog()) return appendTraced(frame, *log, points);
  // The points straight from the frame's bytes, each read as the stream would read it.
  glo::Assert(frame.Id() == mPacketId, __FILE__, __LINE__);
  const uint8_t* const bytes = frame.Data();
  const size_t size = frame.Size();
  uint32_t count = 0;
  if (size < sizeof count) refuse(frame, __LINE__);
  std::memcpy(&count, bytes, sizeof count);
  size_t at = sizeof count;
  // A count beyond what the payload can hold is refused; nothing is reserved for more than the
  // payload holds.
  if (count > (size - at) / D304Trackpoint_t::mcSize) refuse(frame, __LINE__);
  const size_t first = points.size();
  if (points.capacity() - first < count) points.reserve(std::max(first + count, 2 * points.capacity()));
  for (uint32_t i = 0; i < count; ++i) {
    glo::Optional_t<Trackpoint_t> point;
    if (size - at >= D304Trackpoint_t::mcSize) {
      D304Layout_t in;
      wire::ReadBytes(bytes + at, in);
      at += D304Trackpoint_t::mcSize;
      point = d304Point(in);
    }
    if (!point) {
      points.resize(first);
      refuse(frame, __LINE__);
    }
    // The byte after each point; the last point may come without it.
    if (at < size) ++at;
    points.push_back(std::move(*point));
  }
}

void D1018Trackpoints_t::appendTraced(const iol::Frame_t& frame, win::DebugServer_t& log, Trackpoints_t& to) const {
  iol::FrameStream_t stream = Open(frame);
  uint32_t count = 0;
  stream >> count;
  if (!stream.good()) refuse(frame, __LINE__);
  log.PrintStr("\nD1018 Trackpoint Accept Frame, total points ");
  log.PrintData(count);
  if (count > stream.RemainingSize() / D304Trackpoint_t::mcSize) refuse(frame, __LINE__);
  Trackpoints_t points;
  points.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    log.PrintStr("\nD1018 Trackpoint start reading point ");
    log.PrintData(i);
    glo::Optional_t<Trackpoint_t> point = D304Trackpoint_t::ReadFrame(stream);
    log.PrintStr("\nD1018 Trackpoint, finished reading point ");
    log.PrintData(i);
    if (!point) {
      log.PrintStr("\nBad Frame");
      refuse(frame, __LINE__);
    }
    if (stream.RemainingSize() > 0) stream.ignore(1);
    points.push_back(std::move(*point));
    log.PrintStr("\nTotal Points read: ");
    log.PrintData(points.size());
  }
  to.insert(to.end(), points.begin(), points.end());
}

iol::Frame_t D1018Trackpoints_t::ProduceFrame() const {
  glo::Assert(mPoints.size() <= 0xFFFFFFFFu, __FILE__, __LINE__);
  iol::FrameStream_t stream;
  stream << uint32_t(mPoints.size());
  for (const Trackpoint_t& point : mPoints) {
    D304Trackpoint_t::WriteFrame(stream, point);
    stream << uint8_t(0);
  }
  return Close(stream);
}

Trackpoints_t D1018Trackpoints_t::GetTrackpoints(const Trackpoints_t& points, uint32_t maxPacketSize, size_t start) {
  if (start >= points.size() || (maxPacketSize >= 4 && maxPacketSize < 28)) return {};
  const size_t fit = std::max<size_t>((maxPacketSize - 4u) / 24u, 1);
  const size_t end = start + std::min(fit, points.size() - start);
  return Trackpoints_t(points.begin() + std::ptrdiff_t(start), points.begin() + std::ptrdiff_t(end));
}

// ---- Runs.

RunPacket_t::RunPacket_t() : Packet_t(mcId), mRun(eRunning, 0, 0, 0, 0, 0, {}, {}) {}

iol::Frame_t RunPacket_t::ProduceFrame() const {
  glo::Assert(false, __FILE__, __LINE__);
  return iol::Frame_t(mPacketId);
}

void D1000Run_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  mRun = readLegacyRun(stream, frame, false);
}

void D1010Run_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  mRun = readLegacyRun(stream, frame, true);
}

void D1009Run_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D1009Layout_t>(stream, frame, __LINE__);
  if (in.sport > eOther || in.multisport >= 3) refuse(frame, __LINE__);
  glo::Optional_t<Run_t::QuickWorkout_t> quick;
  if ((in.program & Run_t::mcQuickWorkout) && !std::isnan(in.quickDistance))
    quick = Run_t::QuickWorkout_t{in.quickTime, in.quickDistance};
  glo::Optional_t<Workout_t> workout;
  if (in.program & (Run_t::mcWorkout | Run_t::mcCourse)) {
    Workout_t read;
    read.AcceptFrameStream(stream, frame);
    if (!read.Name().empty()) workout = std::move(read);
  }
  mRun =
      Run_t(Sport_t(in.sport), in.program, in.multisport, in.track, in.firstLap, in.lastLap, std::move(workout), quick);
}

// ---- Laps.

void D906Lap_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D906Layout_t>(stream, frame, __LINE__);
  Lap_t lap;
  lap.mStartTime = lapStart(in.start, frame);
  lap.mTotalTime = in.totalTime / 100.0;
  lap.mDistance = in.distance;
  readPositions(in.positions, lap);
  lap.mCalories = in.calories;
  mLap = lap;
  mTrackIndex = in.track;
}

iol::Frame_t D906Lap_t::ProduceFrame() const {
  glo::Assert(false, __FILE__, __LINE__);
  return iol::Frame_t(mPacketId);
}

iol::Frame_t LapPacket_t::ProduceFrame() const {
  glo::Assert(false, __FILE__, __LINE__);
  return iol::Frame_t(mPacketId);
}

void D1001Lap_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D1001Layout_t>(stream, frame, __LINE__);
  Lap_t lap;
  lap.mStartTime = lapStart(in.start, frame);
  if (in.intensity > eResting) refuse(frame, __LINE__);
  lap.mTotalTime = in.totalTime / 100.0;
  lap.mDistance = in.distance;
  lap.mMaximumSpeed = in.maximumSpeed;
  readPositions(in.positions, lap);
  lap.mCalories = in.calories;
  lap.mAverageHeartRate = wire::ToNonZero(in.averageHeartRate);
  lap.mMaximumHeartRate = wire::ToNonZero(in.maximumHeartRate);
  lap.mIntensity = Intensity_t(in.intensity);
  mLap = lap;
  mLapIndex = in.index;
}

namespace {

Lap_t readD1011(const D1011Layout_t& in, const iol::Frame_t& frame) {
  Lap_t lap;
  lap.mStartTime = lapStart(in.start, frame);
  if (in.intensity > eResting || in.trigger > Lap_t::eHeartRate) refuse(frame, __LINE__);
  lap.mTotalTime = in.totalTime / 100.0;
  lap.mDistance = in.distance;
  lap.mMaximumSpeed = in.maximumSpeed;
  readPositions(in.positions, lap);
  lap.mCalories = in.calories;
  lap.mAverageHeartRate = wire::ToNonZero(in.averageHeartRate);
  lap.mMaximumHeartRate = wire::ToNonZero(in.maximumHeartRate);
  lap.mIntensity = Intensity_t(in.intensity);
  lap.mCadence = in.cadence;
  lap.mTriggerMethod = Lap_t::TriggerMethod_t(in.trigger);
  return lap;
}

}  // namespace

void D1011Lap_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D1011Layout_t>(stream, frame, __LINE__);
  mLap = readD1011(in, frame);
  mLapIndex = in.index;
}

void D1015Lap_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  const auto in = readLayout<D1015Layout_t>(stream, frame, __LINE__);
  Lap_t lap = readD1011(in.base, frame);
  if (in.fatCalories != 0xFFFF) lap.mFatCalories = in.fatCalories;
  mLap = lap;
  mLapIndex = in.base.index;
}

}  // namespace ftx
