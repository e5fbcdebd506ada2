#pragma once
// The base of the lap-like leaves of the history: a run's laps and the transitions of a
// multisport session. A lap holds the values of a device lap record (start, time, distance,
// calories, heart rates, speed, cadence, positions, what ended it, fat calories) with its track,
// notes and number. Laps order by start time; two with one start time are the same lap.

#include "FDB/FDB_HistoryNode.h"
#include "FTX/FTX_History.h"
#include "TCX/TC1/TC1_Extensions_t.h"
#include "TCX/TC2/TC2_ActivityLap_t.h"
#include "TCX/TC2/TC2_Extensions_t.h"

namespace fdb {

class AbstractLap_t : public HistoryNode_t {
 public:
  // Everything zero or absent, cadence 255, trigger method manual.
  AbstractLap_t();
  // The record's values with that number and track, the distance and time taken from the track
  // when the record has neither.
  AbstractLap_t(const ftx::Lap_t& record, int number, OptionalTrack_t track);
  // A TCX activity lap with the number the caller gives it.
  AbstractLap_t(const tc2::ActivityLap_t& element, const int& number);

  double Distance() const override { return double(mDistance); }
  glo::TimeSpan_t TimeSpan() const override { return mTimeSpan; }
  uint16_t Calories() const override { return mCalories; }
  glo::Optional_t<uint16_t> TotalFatCalories() const override { return mTotalFatCalories; }
  // 0 with a track, absent without one.
  glo::Optional_t<double> TotalAscent() const override;
  glo::Optional_t<double> TotalDescent() const override;
  glo::Optional_t<uint8_t> HeartRate() const override { return mAverageHeartRate; }
  glo::Optional_t<uint8_t> MaxHeartRate() const override { return mMaximumHeartRate; }
  ftx::Cadence_t Cadence() const override { return mCadence; }
  glo::Optional_t<float> MaxSpeed() const override { return mMaximumSpeed; }

  bool CanAddNode() const override { return false; }
  bool CanDeleteNode() const override { return true; }
  bool CanCreateNode() const override { return false; }
  bool CanRename() const override { return false; }
  bool CanBeMoved() const override { return false; }
  bool CanCompare() const override { return false; }
  bool MustHaveChildren() const override { return false; }
  bool IsSession() const override { return false; }
  bool IsTrackFromFile() const override { return true; }
  bool IsTrackFromDescendents() const override { return false; }

  // Laps cannot be renamed (glo::Assert_t).
  void Name(std::wstring name) override;
  using HistoryNode_t::Name;
  const std::wstring& Notes() const override { return mNotes; }
  void Notes(const std::wstring& notes) override { mNotes = notes; }

  glo::Optional_t<glo::Time_t> StartTime() const override { return mStartTime; }
  bool operator<(const HistoryNode_t& other) const override;
  const OptionalTrack_t& Track() const override { return mTrack; }
  void Track(const OptionalTrack_t& track) override { mTrack = track; }

  virtual void Distance(float distance) { mDistance = distance; }
  virtual void TimeSpan(const glo::TimeSpan_t& span) { mTimeSpan = span; }
  virtual bool operator==(const HistoryNode_t& other) const;
  virtual void Number(int number) { mNumber = number; }
  int Number() const { return mNumber; }

  // Copies the fifteen values of a device lap record.
  void Init(const ftx::Lap_t& record);
  // The lap as a device lap record; a trigger method without a TCX token goes as manual.
  ftx::Lap_t FtxLap() const;
  // The start plus the time span rounded up to whole seconds plus the track's pauses; absent
  // when that leaves the range of times.
  glo::Optional_t<glo::Time_t> EndTime() const;
  // A lap with a track and neither distance nor time takes both from the track.
  void FixDistanceAndTimeSpanIfNeeded();

  // The TCX activity lap (the fat calories as its extension); without the track, its Track
  // elements are left for a writer that streams them.
  tc2::ActivityLap_t XmlActivityLap(bool withTrack = true) const;
  // The device lap record a TCX lap stands for.
  static ftx::Lap_t GetFtxLap(const tc2::ActivityLap_t& element);
  // The track of a TCX lap's Track elements; absent when they hold no point.
  static OptionalTrack_t GetLapTrack(const tc2::ActivityLap_t& element);
  // The Value of the first FatCalories element among the extensions.
  static glo::Optional_t<uint16_t> GetFatCalories(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static glo::Optional_t<uint16_t> GetFatCalories(const xml::Optional_t<tc1::Extensions_t>& extensions);

  ftx::Intensity_t Intensity() const { return mIntensity; }
  ftx::Lap_t::TriggerMethod_t TriggerMethod() const { return mTriggerMethod; }
  const glo::Optional_t<geo::Position_t>& BeginPosition() const { return mBeginPosition; }
  const glo::Optional_t<double>& BeginAltitude() const { return mBeginAltitude; }
  const glo::Optional_t<geo::Position_t>& EndPosition() const { return mEndPosition; }
  const glo::Optional_t<double>& EndAltitude() const { return mEndAltitude; }

 protected:
  // The begin or end position with its altitude, as the binary forms carry them.
  static std::optional<geo::PositionWithAlt_t> pair(const glo::Optional_t<geo::Position_t>& position,
                                                    const glo::Optional_t<double>& altitude);
  static void unpair(const std::optional<geo::PositionWithAlt_t>& pair, glo::Optional_t<geo::Position_t>& position,
                     glo::Optional_t<double>& altitude);
  // The run both binary forms share: start, time span, the begin and end pairs, distance,
  // calories, average heart rate, intensity, and from data version 103 on the maximum speed and
  // heart rate. The intensity is checked (fdb::BadStream_t above resting).
  void writeStatistics(doc::Output_t& out) const;
  void readStatistics(doc::Input_t& in);

  glo::Time_t mStartTime;
  glo::TimeSpan_t mTimeSpan;
  glo::Optional_t<geo::Position_t> mBeginPosition;
  glo::Optional_t<double> mBeginAltitude;
  glo::Optional_t<geo::Position_t> mEndPosition;
  glo::Optional_t<double> mEndAltitude;
  float mDistance = 0;
  uint16_t mCalories = 0;
  glo::Optional_t<uint8_t> mAverageHeartRate;
  ftx::Intensity_t mIntensity = ftx::eActive;
  glo::Optional_t<float> mMaximumSpeed;
  glo::Optional_t<uint8_t> mMaximumHeartRate;
  ftx::Cadence_t mCadence;
  ftx::Lap_t::TriggerMethod_t mTriggerMethod = ftx::Lap_t::eManual;
  glo::Optional_t<uint16_t> mTotalFatCalories;
  OptionalTrack_t mTrack;
  std::wstring mNotes;
  int mNumber = 0;
};

}  // namespace fdb
