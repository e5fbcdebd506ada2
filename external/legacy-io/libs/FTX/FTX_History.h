#pragma once
// A packet-protocol device's activity history: runs (packet 990), laps (149), track headers (99)
// and track points (34, or containers of them, 1510), in the layouts of the device generations:
//
//   points  D301 (21 bytes), D303 (17), D304 (23, also a course's track point 1065), D1018 (a u32
//           count and 24 bytes per point, 1510 from the device and 1511 to it)
//   laps    D906 (32 bytes), D1001 (41), D1011 (43), D1015 (48)
//   runs    D1000 (24 bytes), D1010 (24), D1009 (20), each followed by a D1008 workout when the
//           run followed one
//
// and the plain values the fitness transfer channel hands to the fitness data model: Run_t, Lap_t
// and Trackpoint_t (FTX_Conventions.h). Everything here but the track header, the D304 point and
// the container only ever comes from the device: producing a frame of it is an internal error.

#include "FTX/FTX_Conventions.h"
#include "FTX/FTX_Workouts.h"
#include "IOL/IOL_Link.h"

#include <cstdint>
#include <map>
#include <vector>

namespace win {
class DebugServer_t;
}

namespace ftx {

using Trackpoints_t = std::vector<Trackpoint_t>;

// One run (an activity): its sport, how it was run, and the keys of its track and laps in what
// the channel received.
struct Run_t {
  // Bits as the D1009 layout gives them; runs of the D1000 and D1010 layouts carry 5 (a quick
  // workout), 2 (a workout) or 32 (neither).
  using Program_t = uint32_t;
  static constexpr Program_t mcWorkout = 0x02;
  static constexpr Program_t mcQuickWorkout = 0x04;
  static constexpr Program_t mcCourse = 0x08;
  // 0 alone, 1 a multisport session that goes on, 2 the last run of a session.
  using Multisport_t = uint32_t;

  struct QuickWorkout_t {
    uint32_t mTime = 0;   // seconds
    float mDistance = 0;  // metres
    // The document form: the time, then the distance; a read that fails keeps the values.
    void Write(bin::ostream& stream) const;
    void Read(bin::istream& stream);
    bool operator==(const QuickWorkout_t&) const = default;
  };

  Run_t(Sport_t sport, Program_t program, Multisport_t multisport, int trackIndex, int firstLapIndex, int lastLapIndex,
        glo::Optional_t<Workout_t> workout, glo::Optional_t<QuickWorkout_t> quickWorkout);

  Sport_t mSport;
  Program_t mProgram;
  Multisport_t mMultisport;
  int mTrackIndex;     // key in Tracks_t; 65535 (and −1 from the D906 form) for none
  int mFirstLapIndex;  // keys in Laps_t
  int mLastLapIndex;
  glo::Optional_t<Workout_t> mWorkout;
  glo::Optional_t<QuickWorkout_t> mQuickWorkout;
};

struct Lap_t {
  enum TriggerMethod_t : uint32_t { eManual = 0, eDistance = 1, eLocation = 2, eTime = 3, eHeartRate = 4 };

  // Before reading: the current time, everything else zero or none, cadence 255.
  Lap_t();
  Lap_t(glo::Time_t startTime, glo::TimeSpan_t totalTime, glo::Optional_t<geo::Position_t> beginPosition,
        glo::Optional_t<double> beginAltitude, glo::Optional_t<geo::Position_t> endPosition,
        glo::Optional_t<double> endAltitude, float distance, uint16_t calories,
        glo::Optional_t<uint8_t> averageHeartRate, Intensity_t intensity, glo::Optional_t<float> maximumSpeed,
        glo::Optional_t<uint8_t> maximumHeartRate, Cadence_t cadence, TriggerMethod_t triggerMethod,
        glo::Optional_t<uint16_t> fatCalories);

  glo::Time_t mStartTime;
  glo::TimeSpan_t mTotalTime;  // seconds
  glo::Optional_t<geo::Position_t> mBeginPosition;
  glo::Optional_t<double> mBeginAltitude;  // never filled by the records
  glo::Optional_t<geo::Position_t> mEndPosition;
  glo::Optional_t<double> mEndAltitude;  // never filled by the records
  float mDistance;                       // metres
  uint16_t mCalories;
  glo::Optional_t<uint8_t> mAverageHeartRate;
  Intensity_t mIntensity;
  glo::Optional_t<float> mMaximumSpeed;  // metres per second
  glo::Optional_t<uint8_t> mMaximumHeartRate;
  Cadence_t mCadence;
  TriggerMethod_t mTriggerMethod;
  glo::Optional_t<uint16_t> mFatCalories;
};

using Runs_t = std::vector<Run_t>;
using Laps_t = std::map<int, Lap_t>;
using Tracks_t = std::map<int, Trackpoints_t>;

// What the channel receives of a device's history: the runs in device order, the laps by lap
// index and the tracks by track index.
struct FitnessData_t {
  Runs_t mRuns;
  Laps_t mLaps;
  Tracks_t mTracks;
};

// ---- Tracks.

class TrackHeader_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcHistoryId = 99;
  static constexpr uint16_t mcCourseId = 1064;

  explicit TrackHeader_t(uint16_t packetId = mcHistoryId, uint16_t index = 0) : Packet_t(packetId), mIndex(index) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  uint16_t Index() const { return mIndex; }

 private:
  uint16_t mIndex;
};

class D301Trackpoint_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 34;
  D301Trackpoint_t() : Packet_t(mcId) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  const Trackpoint_t& Trackpoint() const { return mPoint; }

 private:
  Trackpoint_t mPoint;
};

class D303Trackpoint_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 34;
  D303Trackpoint_t() : Packet_t(mcId) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  const Trackpoint_t& Trackpoint() const { return mPoint; }

 private:
  Trackpoint_t mPoint;
};

class D304Trackpoint_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcHistoryId = 34;
  static constexpr uint16_t mcCourseId = 1065;
  static constexpr uint32_t mcSize = 23;

  explicit D304Trackpoint_t(uint16_t packetId = mcHistoryId) : Packet_t(packetId) {}
  D304Trackpoint_t(uint16_t packetId, Trackpoint_t point) : Packet_t(packetId), mPoint(std::move(point)) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  const Trackpoint_t& Trackpoint() const { return mPoint; }

  // One point at the stream's position; nothing when the stream failed or the point has no time.
  static glo::Optional_t<Trackpoint_t> ReadFrame(bin::istream& stream);
  // The 23 bytes; glo::OutOfRange_t for a time before the device epoch.
  static void WriteFrame(bin::ostream& stream, const Trackpoint_t& point);

 private:
  Trackpoint_t mPoint;
};

// Many D304 points in one record: a u32 count, then per point its 23 bytes and one byte more.
class D1018Trackpoints_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcFromDeviceId = 1510;
  static constexpr uint16_t mcToDeviceId = 1511;

  explicit D1018Trackpoints_t(uint16_t packetId = mcFromDeviceId, Trackpoints_t points = {})
      : Packet_t(packetId), mPoints(std::move(points)) {}
  // Takes the points only when all of them were read (the last may lack its extra byte).
  void AcceptFrame(const iol::Frame_t& frame) override;
  // Reads the frame as AcceptFrame does and adds its points to the end of `points` instead (the
  // record's own stay as they are); a refused frame adds none.
  void AppendFrame(const iol::Frame_t& frame, Trackpoints_t& points) const;
  iol::Frame_t ProduceFrame() const override;
  const Trackpoints_t& Trackpoints() const { return mPoints; }

  // The points from `start` on that one container of at most maxPacketSize bytes carries: up to
  // (maxPacketSize − 4) ÷ 24, at least one; none from a start at or beyond the end, or for a packet
  // size from 4 to 27. Below 4 the size wraps and every point from the start is taken.
  static Trackpoints_t GetTrackpoints(const Trackpoints_t& points, uint32_t maxPacketSize, size_t start);

 private:
  // AppendFrame through the stream, each step told to the debug log.
  void appendTraced(const iol::Frame_t& frame, win::DebugServer_t& log, Trackpoints_t& to) const;

  Trackpoints_t mPoints;
};

// ---- Runs.

class RunPacket_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 990;
  // Receive-only: glo::Assert_t.
  iol::Frame_t ProduceFrame() const override;
  virtual const Run_t& Run() const { return mRun; }

 protected:
  RunPacket_t();
  Run_t mRun;
};

class D1000Run_t : public RunPacket_t {
 public:
  void AcceptFrame(const iol::Frame_t& frame) override;
};

class D1009Run_t : public RunPacket_t {
 public:
  void AcceptFrame(const iol::Frame_t& frame) override;
};

class D1010Run_t : public RunPacket_t {
 public:
  void AcceptFrame(const iol::Frame_t& frame) override;
};

// ---- Laps.

class D906Lap_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 149;
  D906Lap_t() : Packet_t(mcId) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  const Lap_t& Lap() const { return mLap; }
  // Below 253: the run ending with this lap has that track; 253 or 254: it has none; 255: the lap
  // ends no run (unless it is the last).
  uint8_t TrackIndex() const { return mTrackIndex; }

 private:
  Lap_t mLap;
  uint8_t mTrackIndex = 0;
};

class LapPacket_t : public iol::Packet_t {
 public:
  static constexpr uint16_t mcId = 149;
  iol::Frame_t ProduceFrame() const override;
  const Lap_t& Lap() const { return mLap; }
  uint32_t LapIndex() const { return mLapIndex; }

 protected:
  LapPacket_t() : Packet_t(mcId) {}
  Lap_t mLap;
  uint32_t mLapIndex = 0;
};

class D1001Lap_t : public LapPacket_t {
 public:
  void AcceptFrame(const iol::Frame_t& frame) override;
};

class D1011Lap_t : public LapPacket_t {
 public:
  void AcceptFrame(const iol::Frame_t& frame) override;
};

class D1015Lap_t : public D1011Lap_t {
 public:
  void AcceptFrame(const iol::Frame_t& frame) override;
};

}  // namespace ftx
