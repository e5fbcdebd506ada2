#include "FDB/FDB_Course.h"

#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Utilities.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Conversions.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Resource.h"

#include <cmath>
#include <vector>

namespace fdb {

Course_t::Course_t(const tc2::Course_t& element) : mName(element.Name.Value()), mLaps(GetCourseLaps(element.Lap)) {
  if (!element.Track.empty()) mTrack = FitnessTrack_t(FitnessTrack_t::GetTCDbTrackSegments(element.Track, false));
  if (element.Notes) mNotes = ConvertXmlLineFeeds(*element.Notes);
  mCreator.Source(fdb::Creator_t::InitCreator(element.Creator));
  ReInitStats();
}

void Course_t::Creator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element) {
  mCreator.Source(fdb::Creator_t::InitCreator(element));
}

void Course_t::Track(const OptionalTrack_t& track) {
  mTrack = track;
  CorrectTrackDistances();
}

std::wstring Course_t::MenuText() const { return win::ResourceString(L"fdb", L"FDB_COURSE", __FILE__, __LINE__); }

void Course_t::AddCourseLaps(const Laps_t& laps) {
  mLaps.insert(mLaps.end(), laps.begin(), laps.end());
  ReInitStats();
}

Course_t::Laps_t Course_t::GetCourseLaps(const xml::Vector_t<tc2::CourseLap_t>& elements) {
  Laps_t laps;
  int number = 0;
  for (const tc2::CourseLap_t& element : elements) laps.emplace_back(++number, element);
  return laps;
}

void Course_t::ReInitStats() {
  mDistance = 0;
  mTimeSpan = 0.0;
  mMaximumHeartRate.reset();
  double heartRateTime = 0, beats = 0, powerTime = 0, powerSeconds = 0, cadenceTime = 0, revolutions = 0;
  double seconds = 0;
  for (const CourseLap_t& lap : mLaps) {
    const ftx::CourseLap_t& data = lap.Data();
    const double time = data.mTotalTime.Seconds();
    mDistance += double(data.mDistance);
    if (data.mAverageHeartRate) {
      heartRateTime += time;
      beats += time / 60.0 * *data.mAverageHeartRate;
    }
    if (data.mMaximumHeartRate && (!mMaximumHeartRate || *data.mMaximumHeartRate > *mMaximumHeartRate))
      mMaximumHeartRate = data.mMaximumHeartRate;
    if (const auto power = lap.AvgPower()) {
      powerTime += time;
      powerSeconds += *power * time;
    }
    if (data.mCadence.IsValid()) {
      cadenceTime += time;
      revolutions += time / 60.0 * data.mCadence.Byte();
    }
    seconds += time;
  }
  mTimeSpan = seconds;
  mAverageHeartRate.reset();
  if (beats > 0 && heartRateTime / 60.0 > 0) mAverageHeartRate = uint8_t(std::round(beats / (heartRateTime / 60.0)));
  mCadence = ftx::Cadence_t();
  if (revolutions > 0 && cadenceTime / 60.0 > 0)
    mCadence = ftx::Cadence_t(uint8_t(std::round(revolutions / (cadenceTime / 60.0))));
  mAveragePower.reset();
  if (powerSeconds > 0 && powerTime > 0) mAveragePower = uint16_t(std::round(powerSeconds / powerTime));
}

void Course_t::CorrectTrackDistances() {
  if (!mTrack) return;
  // Points by their places in the track: two points of one second are two points.
  std::vector<std::pair<size_t, FitnessTrackPoint_t>> lifted;
  const FitnessTrackPoint_t* previous = nullptr;
  size_t place = 0;
  for (auto it = mTrack->begin(); it != mTrack->end(); ++it, ++place) {
    const FitnessTrackPoint_t& point = it->second;
    if (!point.mPosition) continue;
    if (previous && previous->mDistance && point.mDistance && *previous->mDistance > *point.mDistance) {
      FitnessTrackPoint_t repaired = point;
      repaired.mDistance = *previous->mDistance + float(geo::Distance(*previous->mPosition, *point.mPosition));
      lifted.emplace_back(place, repaired);
    }
    previous = &point;
  }
  if (lifted.empty()) return;
  FitnessTrack_t working = *mTrack;
  working.ReplacePointsAt(lifted);
  mTrack = working;
}

tc2::Course_t Course_t::XmlCourseSummary() const {
  xml::Vector_t<tc2::CourseLap_t> laps;
  for (const CourseLap_t& lap : mLaps) laps.push_back(lap.XmlCourseLap());
  return tc2::Course_t(tcx::GetRestrictedToken(mName), laps, {}, {}, {}, {}, {});
}

tc2::Course_t Course_t::XmlCourse(const xml::Vector_t<tc2::CoursePoint_t>& points) const {
  tc2::Course_t element = XmlCourseSummary();
  element.CoursePoint = points;
  if (mTrack) mTrack->XmlTrack(element.Track);
  if (!mNotes.empty()) element.Notes = xml::SchemaBuiltIn_t<xml::stringConverter_t>(mNotes);
  element.Creator = xml::Optional_t<tc2::AbstractSourcePtr_t>(Creator().Xml());
  return element;
}

void Course_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eCourseTag);
  out.WString(mName);
  out.Count(mLaps.size());
  for (const CourseLap_t& lap : mLaps) lap.Write(out);
  doc::WriteOptional(out, mTrack);
  out.WString(mNotes);
  out << mCreator;
}

void Course_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Course_t read;
  in.Encoding(win::SystemEncoding());
  in.WString(read.mName);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  uint32_t laps = 0;
  in.Count(laps);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  for (uint32_t i = 0; i < laps; ++i) {
    CourseLap_t lap;
    lap.Read(in);
    read.mLaps.push_back(lap);
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  doc::ReadOptional(in, read.mTrack);
  in.WString(read.mNotes);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (in.DataVersion() >= 110) {
    in >> read.mCreator;
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  }
  mName = read.mName;
  mLaps = read.mLaps;
  mTrack = read.mTrack;
  mNotes = read.mNotes;
  mCreator = read.mCreator;
  if (in.DataVersion() == 108) CorrectTrackDistances();
  ReInitStats();
}

}  // namespace fdb
