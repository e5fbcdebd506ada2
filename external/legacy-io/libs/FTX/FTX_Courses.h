#pragma once
// Courses on a packet-protocol device: the course (packet 1061, the D1006 layout, 22 bytes), its
// laps (1062, D1007, 32 bytes), its course points (1063, D1012, 21 bytes), its track (track
// headers 1064 and D304 points 1065 or D1018 containers, FTX_History.h) and the device's limits
// (1066, 16 bytes). A course is the record and what belongs to it: laps by lap index, the track,
// and course points by time.

#include "FTX/FTX_Conventions.h"
#include "FTX/FTX_History.h"
#include "IOL/IOL_Link.h"

#include <cstdint>
#include <map>
#include <string>

namespace ftx {

struct CourseLap_t {
  // Empty: no time or distance, nothing known, active, cadence 255.
  CourseLap_t();
  CourseLap_t(glo::TimeSpan_t totalTime, glo::Optional_t<geo::Position_t> beginPosition,
              glo::Optional_t<double> beginAltitude, glo::Optional_t<geo::Position_t> endPosition,
              glo::Optional_t<double> endAltitude, float distance, glo::Optional_t<uint8_t> averageHeartRate,
              glo::Optional_t<uint8_t> maximumHeartRate, Intensity_t intensity, Cadence_t cadence);

  glo::TimeSpan_t mTotalTime;  // seconds
  float mDistance;             // metres
  glo::Optional_t<geo::Position_t> mBeginPosition;
  glo::Optional_t<double> mBeginAltitude;  // never filled by the records
  glo::Optional_t<geo::Position_t> mEndPosition;
  glo::Optional_t<double> mEndAltitude;  // never filled by the records
  glo::Optional_t<uint8_t> mAverageHeartRate;
  glo::Optional_t<uint8_t> mMaximumHeartRate;
  Intensity_t mIntensity;
  Cadence_t mCadence;
};

class CoursePoint_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 1063;
  enum PointType_t : uint32_t {
    eGeneric = 0,
    eSummit = 1,
    eValley = 2,
    eWater = 3,
    eFood = 4,
    eDanger = 5,
    eLeft = 6,
    eRight = 7,
    eStraight = 8,
    eFirstAid = 9,
    eFourthCategory = 10,
    eThirdCategory = 11,
    eSecondCategory = 12,
    eFirstCategory = 13,
    eHorsCategory = 14,
    eSprint = 15,
  };

  CoursePoint_t();
  CoursePoint_t(std::wstring name, uint16_t courseIndex, glo::Time_t time, PointType_t type);

  // A refused frame leaves the point as it was.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // glo::OutOfRange_t for a time before the device epoch.
  iol::Frame_t ProduceFrame() const override;

  const std::wstring& Name() const { return mName; }  // at most 10 bytes travel
  uint16_t CourseIndex() const { return mCourseIndex; }
  const glo::Time_t& Time() const { return mTime; }
  PointType_t Type() const { return mType; }

 private:
  std::wstring mName;
  uint16_t mCourseIndex = 0;
  glo::Time_t mTime;
  PointType_t mType = eGeneric;
};

// The course record itself.
class CoursePacket_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 1061;

  CoursePacket_t(uint16_t packetId = mcId, uint16_t courseIndex = 0, std::wstring name = {}, int trackIndex = -1);

  // A refused frame leaves the record as it was.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // The track index goes out as its low 16 bits (−1, no track: 0xFFFF).
  iol::Frame_t ProduceFrame() const override;

  uint16_t CourseIndex() const { return mCourseIndex; }
  const std::wstring& Name() const { return mName; }  // at most 15 bytes travel
  int TrackIndex() const { return mTrackIndex; }
  void CourseIndex(uint16_t index) { mCourseIndex = index; }
  void Name(std::wstring name) { mName = std::move(name); }
  void TrackIndex(int index) { mTrackIndex = index; }

 private:
  uint16_t mCourseIndex;
  std::wstring mName;
  int mTrackIndex;
};

class Course_t : public CoursePacket_t {
 public:
  using Laps_t = std::map<int, CourseLap_t>;
  using Points_t = std::map<glo::Time_t, CoursePoint_t>;

  Course_t() = default;
  explicit Course_t(const CoursePacket_t& record) : CoursePacket_t(record) {}

  Laps_t& Laps() { return mLaps; }
  const Laps_t& Laps() const { return mLaps; }
  Trackpoints_t& Track() { return mTrack; }
  const Trackpoints_t& Track() const { return mTrack; }
  Points_t& Points() { return mPoints; }
  const Points_t& Points() const { return mPoints; }

 private:
  Laps_t mLaps;
  Trackpoints_t mTrack;
  Points_t mPoints;
};

// Courses by course index.
using Courses_t = std::map<int, Course_t>;

class D1007CourseLap_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 1062;

  D1007CourseLap_t() : Packet_t(mcId) {}
  D1007CourseLap_t(CourseLap_t lap, uint32_t courseIndex, uint32_t lapIndex)
      : Packet_t(mcId), mLap(std::move(lap)), mCourseIndex(courseIndex), mLapIndex(lapIndex) {}

  // A refused frame leaves the record as it was.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // The two indexes go out as their low 16 bits, the total time as hundredths cut towards zero.
  iol::Frame_t ProduceFrame() const override;

  const CourseLap_t& Lap() const { return mLap; }
  uint32_t CourseIndex() const { return mCourseIndex; }
  uint32_t LapIndex() const { return mLapIndex; }

 private:
  CourseLap_t mLap;
  uint32_t mCourseIndex = 0;
  uint32_t mLapIndex = 0;
};

// How much of courses a device holds: courses, course laps, course points and track points.
class CourseLimits_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 1066;

  CourseLimits_t() : Packet_t(mcId) {}
  CourseLimits_t(uint32_t maxCourses, uint32_t maxCourseLaps, uint32_t maxCoursePoints, uint32_t maxCourseTrackpoints)
      : Packet_t(mcId),
        mMaxCourses(maxCourses),
        mMaxCourseLaps(maxCourseLaps),
        mMaxCoursePoints(maxCoursePoints),
        mMaxCourseTrackpoints(maxCourseTrackpoints) {}

  // A refused frame leaves the limits as they were.
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;

  uint32_t MaxCourses() const { return mMaxCourses; }
  uint32_t MaxCourseLaps() const { return mMaxCourseLaps; }
  uint32_t MaxCoursePoints() const { return mMaxCoursePoints; }
  uint32_t MaxCourseTrackpoints() const { return mMaxCourseTrackpoints; }

 private:
  uint32_t mMaxCourses = 0;
  uint32_t mMaxCourseLaps = 0;
  uint32_t mMaxCoursePoints = 0;
  uint32_t mMaxCourseTrackpoints = 0;
};

}  // namespace ftx
