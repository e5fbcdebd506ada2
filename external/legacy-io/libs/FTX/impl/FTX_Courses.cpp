#include "FTX/FTX_Courses.h"

#include "FTX/impl/FTX_Wire.h"
#include "WIN/WIN_Language.h"

namespace ftx {

namespace {

// D1006.
struct CourseLayout_t : wire::Layout_t {
  uint16_t index = 0;
  uint16_t unused = 0;
  wire::Text_t<16> name{};
  uint16_t track = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.index);
    io(r.unused);
    io(r.name);
    io(r.track);
  }
};
static_assert(wire::Size<CourseLayout_t>() == 22);

// D1007.
struct CourseLapLayout_t : wire::Layout_t {
  uint16_t course = 0;
  uint16_t lap = 0;
  uint32_t totalTime = 0;
  float distance = 0;
  int32_t beginLat = 0, beginLon = 0, endLat = 0, endLon = 0;
  uint8_t averageHeartRate = 0;
  uint8_t maximumHeartRate = 0;
  uint8_t intensity = 0;
  uint8_t cadence = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.course);
    io(r.lap);
    io(r.totalTime);
    io(r.distance);
    io(r.beginLat);
    io(r.beginLon);
    io(r.endLat);
    io(r.endLon);
    io(r.averageHeartRate);
    io(r.maximumHeartRate);
    io(r.intensity);
    io(r.cadence);
  }
};
static_assert(wire::Size<CourseLapLayout_t>() == 32);

// D1012.
struct CoursePointLayout_t : wire::Layout_t {
  wire::Text_t<11> name{};
  uint8_t unused = 0;
  uint16_t course = 0;
  uint16_t unused2 = 0;
  uint32_t time = 0;
  uint8_t type = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.name);
    io(r.unused);
    io(r.course);
    io(r.unused2);
    io(r.time);
    io(r.type);
  }
};
static_assert(wire::Size<CoursePointLayout_t>() == 21);

struct CourseLimitsLayout_t : wire::Layout_t {
  uint32_t courses = 0, laps = 0, points = 0, trackpoints = 0;
  template <typename Self, typename Io>
  static constexpr void Fields(Self& r, Io& io) {
    io(r.courses);
    io(r.laps);
    io(r.points);
    io(r.trackpoints);
  }
};
static_assert(wire::Size<CourseLimitsLayout_t>() == 16);

[[noreturn]] void refuse(const iol::Frame_t& frame, uint16_t line) { throw iol::BadFrame_t(__FILE__, line, frame); }

}  // namespace

// ---- Course laps.

CourseLap_t::CourseLap_t() : mTotalTime(0), mDistance(0), mIntensity(eActive), mCadence(gcInvalidCadence) {}

CourseLap_t::CourseLap_t(glo::TimeSpan_t totalTime, glo::Optional_t<geo::Position_t> beginPosition,
                         glo::Optional_t<double> beginAltitude, glo::Optional_t<geo::Position_t> endPosition,
                         glo::Optional_t<double> endAltitude, float distance, glo::Optional_t<uint8_t> averageHeartRate,
                         glo::Optional_t<uint8_t> maximumHeartRate, Intensity_t intensity, Cadence_t cadence)
    : mTotalTime(totalTime),
      mDistance(distance),
      mBeginPosition(beginPosition),
      mBeginAltitude(beginAltitude),
      mEndPosition(endPosition),
      mEndAltitude(endAltitude),
      mAverageHeartRate(averageHeartRate),
      mMaximumHeartRate(maximumHeartRate),
      mIntensity(intensity),
      mCadence(cadence) {}

void D1007CourseLap_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  CourseLapLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  if (in.intensity > eResting) refuse(frame, __LINE__);
  mLap = CourseLap_t(in.totalTime / 100.0, wire::ToPosition(in.beginLat, in.beginLon), {},
                     wire::ToPosition(in.endLat, in.endLon), {}, in.distance, wire::ToNonZero(in.averageHeartRate),
                     wire::ToNonZero(in.maximumHeartRate), Intensity_t(in.intensity), in.cadence);
  mCourseIndex = in.course;
  mLapIndex = in.lap;
}

iol::Frame_t D1007CourseLap_t::ProduceFrame() const {
  CourseLapLayout_t out;
  out.course = uint16_t(mCourseIndex);
  out.lap = uint16_t(mLapIndex);
  // Cut towards zero; held within 32 bits (a negative time or no number goes out as 0).
  const double hundredths = mLap.mTotalTime.Seconds() * 100.0;
  if (hundredths >= 4294967295.0) out.totalTime = 0xFFFFFFFFu;
  else if (hundredths > 0) out.totalTime = uint32_t(hundredths);
  out.distance = mLap.mDistance;
  wire::FromPosition(mLap.mBeginPosition, out.beginLat, out.beginLon);
  wire::FromPosition(mLap.mEndPosition, out.endLat, out.endLon);
  out.averageHeartRate = wire::FromNonZero(mLap.mAverageHeartRate);
  out.maximumHeartRate = wire::FromNonZero(mLap.mMaximumHeartRate);
  out.intensity = uint8_t(mLap.mIntensity);
  out.cadence = mLap.mCadence.Byte();
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

// ---- Course points.

CoursePoint_t::CoursePoint_t() : Packet_t(mcId) {}

CoursePoint_t::CoursePoint_t(std::wstring name, uint16_t courseIndex, glo::Time_t time, PointType_t type)
    : Packet_t(mcId), mName(std::move(name)), mCourseIndex(courseIndex), mTime(time), mType(type) {}

void CoursePoint_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  CoursePointLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  if (in.type > eSprint) refuse(frame, __LINE__);
  const glo::Optional_t<glo::Time_t> time = wire::ToTime(in.time);
  if (!time) refuse(frame, __LINE__);
  mName = wire::FieldText(in.name, win::AppEncoding()).value_or(std::wstring());
  mCourseIndex = in.course;
  mTime = *time;
  mType = PointType_t(in.type);
}

iol::Frame_t CoursePoint_t::ProduceFrame() const {
  CoursePointLayout_t out;
  out.name = wire::PutFieldText<11>(mName, win::AppEncoding());
  out.course = mCourseIndex;
  out.time = wire::FromTime(mTime);
  out.type = uint8_t(mType);
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

// ---- Courses.

CoursePacket_t::CoursePacket_t(uint16_t packetId, uint16_t courseIndex, std::wstring name, int trackIndex)
    : Packet_t(packetId), mCourseIndex(courseIndex), mName(std::move(name)), mTrackIndex(trackIndex) {}

void CoursePacket_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  CourseLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  mCourseIndex = in.index;
  mName = wire::FieldText(in.name, win::AppEncoding()).value_or(std::wstring());
  mTrackIndex = in.track;
}

iol::Frame_t CoursePacket_t::ProduceFrame() const {
  CourseLayout_t out;
  out.index = mCourseIndex;
  out.name = wire::PutFieldText<16>(mName, win::AppEncoding());
  out.track = uint16_t(mTrackIndex);
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

// ---- Limits.

void CourseLimits_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  CourseLimitsLayout_t in;
  wire::Read(stream, in);
  Check(stream, frame, __FILE__, __LINE__);
  mMaxCourses = in.courses;
  mMaxCourseLaps = in.laps;
  mMaxCoursePoints = in.points;
  mMaxCourseTrackpoints = in.trackpoints;
}

iol::Frame_t CourseLimits_t::ProduceFrame() const {
  CourseLimitsLayout_t out;
  out.courses = mMaxCourses;
  out.laps = mMaxCourseLaps;
  out.points = mMaxCoursePoints;
  out.trackpoints = mMaxCourseTrackpoints;
  iol::FrameStream_t stream;
  wire::Write(stream, out);
  return Close(stream);
}

}  // namespace ftx
