#pragma once
// One recorded sample of a track: where, how high, how far along and what the sensors said. The
// time is not part of the point: a track keys its points by time. Every member may be absent (the
// cadence's no-value is 255, the sensor state's 2); a point without any measured data is invalid,
// the marker tracks use at segment breaks.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_TextBuffer.h"
#include "FTX/FTX_Conventions.h"
#include "TCX/TC1/TC1_Position_t.h"
#include "TCX/TC1/TC1_SensorState_t.h"
#include "TCX/TC1/TC1_Trackpoint_t.h"
#include "TCX/TC2/TC2_Extensions_t.h"
#include "TCX/TC2/TC2_Position_t.h"
#include "TCX/TC2/TC2_SensorState_t.h"
#include "TCX/TC2/TC2_Trackpoint_t.h"

#include <string>
#include <utility>

namespace fdb {

class FitnessTrackPoint_t {
 public:
  // Every member without a value.
  FitnessTrackPoint_t();
  // The record's data (not its time); the sport chooses the source sensor.
  FitnessTrackPoint_t(const ftx::Trackpoint_t& record, const glo::Optional_t<ftx::Sport_t>& sport);
  // glo::OutOfRange_t for a latitude beyond ±90 degrees; glo::OutOfRange_t for a sensor token
  // outside its table.
  explicit FitnessTrackPoint_t(const tc2::Trackpoint_t& element);
  explicit FitnessTrackPoint_t(const tc1::Trackpoint_t& element);

  // Footpod for running, bike for every other sport, none without a sport.
  static glo::Optional_t<SourceSensorType_t> GetSourceSensor(const glo::Optional_t<ftx::Sport_t>& sport);
  // The CadenceSensor of the first activity extension v2 track-point element, else the
  // SourceSensor of the first v1 one.
  static glo::Optional_t<SourceSensorType_t> GetSourceSensor(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static glo::Optional_t<float> GetSpeed(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static glo::Optional_t<uint16_t> GetPowerWatts(const xml::Optional_t<tc2::Extensions_t>& extensions);
  // The Trackpoint's own Cadence, else an extension's RunCadence (v2 first), else 255.
  static uint8_t GetCadence(const tc2::Trackpoint_t& element);
  template <typename Position>
  static glo::Optional_t<geo::Position_t> GetPosition(const xml::Optional_t<Position>& element);
  template <typename SensorState>
  static ftx::Trackpoint_t::Sensor_t GetSensorState(const xml::Optional_t<SensorState>& element);

  // The TCX v2 Trackpoint of the point at that time: a valid cadence goes to the Trackpoint's
  // Cadence for a bike or unknown sensor and to the TPX extension's RunCadence for a footpod.
  tc2::Trackpoint_t XmlTrackPoint(const glo::Time_t& time) const;
  // The same Trackpoint as document text, as the document writer prints it: each element on a
  // line of its own after a line break, `indent` spaces before the Trackpoint and two more a
  // level.
  void AppendTcxText(std::string& out, const glo::Time_t& time, size_t indent) const;
  // The fixed text of a Trackpoint at one indent (its tags, line breaks and spaces), made once
  // for the points of a track.
  class TcxText_t {
   public:
    explicit TcxText_t(size_t indent);

   private:
    friend class FitnessTrackPoint_t;
    std::string mOpen, mPosition, mLongitude, mPositionEnd, mAltitude, mDistance, mHeartRate, mHeartRateEnd, mCadence,
        mSensorState, mExtensions, mSpeed, mRunCadence, mWatts, mTpxEnd, mExtensionsEnd, mClose;
  };
  // The same text added to a buffer.
  void WriteTcxText(TextBuffer_t& out, const glo::Time_t& time, const TcxText_t& text) const;
  // Whether the Trackpoint holds the activity extension (whose schema its document then names).
  bool HasTcxExtension() const;
  // Takes what the other point has (the sensor state always; never the version-114 value).
  void MergeData(const FitnessTrackPoint_t& other);
  bool Invalid() const;
  // Metres: the difference of the distances when both have one, else the geodesic distance of
  // the positions, else 0.
  double DistanceToPoint(const FitnessTrackPoint_t& other) const;
  // Position, altitude (within 1 m), heart rate, cadence and speed (within 0.01) compared; an
  // unequal pair is reported to the debug log.
  bool operator==(const FitnessTrackPoint_t& other) const;

  // The point's record inside the binary form of its segment: its time first.
  void WriteRecord(doc::Output_t& out, const glo::Time_t& time) const;
  // Reads a record; on a failed stream the outputs are left as they were.
  static void ReadRecord(doc::Input_t& in, glo::Time_t& time, FitnessTrackPoint_t& point);

  glo::Optional_t<geo::Position_t> mPosition;
  glo::Optional_t<double> mAltitude;  // metres
  glo::Optional_t<uint8_t> mHeartRate;
  ftx::Cadence_t mCadence;
  ftx::Trackpoint_t::Sensor_t mSensorState;
  glo::Optional_t<float> mDistance;  // metres from the start of the track
  glo::Optional_t<float> mSpeed;     // metres per second
  glo::Optional_t<SourceSensorType_t> mSourceSensor;
  glo::Optional_t<uint16_t> mPower;  // watts
  glo::Optional_t<double> mVersion114Value;
};

using FitnessTrackPointType_t = std::pair<glo::Time_t, FitnessTrackPoint_t>;

template <typename Position>
glo::Optional_t<geo::Position_t> FitnessTrackPoint_t::GetPosition(const xml::Optional_t<Position>& element) {
  if (!element) return {};
  geo::Position_t position;
  position.LatDegrees(element->LatitudeDegrees.Value());
  position.LonDegrees(element->LongitudeDegrees.Value());
  return position;
}

template <typename SensorState>
ftx::Trackpoint_t::Sensor_t FitnessTrackPoint_t::GetSensorState(const xml::Optional_t<SensorState>& element) {
  if (!element) return ftx::Trackpoint_t::eNotGiven;
  return SensorStateEnum(*element);
}

}  // namespace fdb
