#pragma once
// A course: a planned route with its laps, an optional track of time-stamped points, notes and
// its creator. Its distance, time, heart rates, cadence and power are derived from the laps
// (ReInitStats). Courses sort by name, exactly. A device's course track may step back in
// distance: CorrectTrackDistances lifts such points.

#include "FDB/FDB_CourseLap.h"
#include "FDB/FDB_CoursePoint.h"
#include "FDB/FDB_Creator.h"
#include "FDB/FDB_HistoryNode.h"
#include "TCX/TC2/TC2_Course_t.h"

#include <vector>

namespace fdb {

class Course_t : public HistoryNode_t {
 public:
  using Laps_t = std::vector<CourseLap_t>;

  Course_t() = default;
  // Its name, laps numbered from 1, the track of its Track elements, notes and author.
  explicit Course_t(const tc2::Course_t& element);

  std::unique_ptr<HistoryNode_t> Clone() const override { return std::make_unique<Course_t>(*this); }
  double Distance() const override { return mDistance; }
  glo::TimeSpan_t TimeSpan() const override { return mTimeSpan; }
  glo::Optional_t<uint8_t> HeartRate() const override { return mAverageHeartRate; }
  glo::Optional_t<uint8_t> MaxHeartRate() const override { return mMaximumHeartRate; }
  ftx::Cadence_t Cadence() const override { return mCadence; }
  glo::Optional_t<uint16_t> AvgPower() const override { return mAveragePower; }

  bool CanAddNode() const override { return false; }
  bool CanDeleteNode() const override { return true; }
  bool CanCreateNode() const override { return false; }
  bool CanRename() const override { return false; }
  bool CanBeMoved() const override { return true; }
  bool CanCompare() const override { return true; }
  bool MustHaveChildren() const override { return false; }
  bool IsSession() const override { return true; }
  bool IsTrackFromFile() const override { return true; }
  bool IsTrackFromDescendents() const override { return false; }

  std::wstring Name() const override { return mName; }
  void Name(std::wstring name) override { mName = std::move(name); }
  const std::wstring& Notes() const override { return mNotes; }
  void Notes(const std::wstring& notes) override { mNotes = notes; }
  // The history record of tag 7; a record of data version 108 has its track repaired.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  glo::Optional_t<glo::Time_t> StartTime() const override { return {}; }
  // By name, wide character by character (a prefix first).
  bool operator<(const HistoryNode_t& other) const override { return mName < other.Name(); }
  const OptionalTrack_t& Track() const override { return mTrack; }
  // Sets the track and repairs its distances.
  void Track(const OptionalTrack_t& track) override;
  std::wstring MenuText() const override;

  virtual fdb::Creator_t Creator() const { return mCreator; }
  virtual void Creator(const AbstractSource_t& source) { mCreator.Source(source); }
  virtual void Creator(const fdb::Creator_t& creator) { mCreator = creator; }
  virtual void Creator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element);

  // Appends the laps, then ReInitStats.
  void AddCourseLaps(const Laps_t& laps);
  const Laps_t& Laps() const { return mLaps; }
  static Laps_t GetCourseLaps(const xml::Vector_t<tc2::CourseLap_t>& elements);
  void ReInitStats();
  void CorrectTrackDistances();

  // The TCX course with its points, track, notes and author.
  tc2::Course_t XmlCourse(const xml::Vector_t<tc2::CoursePoint_t>& points) const;
  // The name (its first 15 characters) and the laps alone.
  tc2::Course_t XmlCourseSummary() const;

 private:
  std::wstring mName;
  Laps_t mLaps;
  OptionalTrack_t mTrack;
  std::wstring mNotes;
  fdb::Creator_t mCreator;
  double mDistance = 0;
  glo::TimeSpan_t mTimeSpan;
  glo::Optional_t<uint8_t> mAverageHeartRate;
  glo::Optional_t<uint8_t> mMaximumHeartRate;
  ftx::Cadence_t mCadence;
  glo::Optional_t<uint16_t> mAveragePower;
};

}  // namespace fdb
