#include "FDB/FDB_FitnessTrack.h"
#include "GEO/GEO_Geometry.h"

#include <algorithm>

namespace fdb {

void FitnessTrack_t::ComputeDistanceAndTimeSpan() const {
  mTimeSpan.reset();
  mDistance.reset();
  double seconds = 0.0, metres = 0.0;
  for (const Segment_t& segment : mSegments) {
    if (segment.empty()) continue;
    seconds += (segment.rbegin()->first - segment.begin()->first).Seconds();
    const FitnessTrackPoint_t* previous = nullptr;
    for (const auto& [time, point] : segment) {
      if (!point.mDistance && !point.mPosition) continue;
      if (previous) metres += previous->DistanceToPoint(point);
      previous = &point;
    }
  }
  mTimeSpan = glo::TimeSpan_t(seconds);
  mDistance = metres;
}

glo::Optional_t<glo::TimeSpan_t> FitnessTrack_t::TimeSpan() const {
  if (!mTimeSpan) ComputeDistanceAndTimeSpan();
  return mTimeSpan;
}

glo::TimeSpan_t FitnessTrack_t::TotalPauseTime() const {
  double seconds = 0.0;
  for (auto segment = mSegments.begin(); segment != mSegments.end(); ++segment) {
    const auto next = std::next(segment);
    if (next == mSegments.end()) break;
    if (!segment->empty() && !next->empty()) seconds += (next->begin()->first - segment->rbegin()->first).Seconds();
  }
  return seconds;
}

glo::TimeSpan_t FitnessTrack_t::TotalPauseTime(const glo::Time_t& start, const glo::TimeSpan_t& span) const {
  auto it = begin();
  while (it != end() && it->first < start) ++it;
  if (it == end()) return 0.0;
  double budget = span.Seconds(), pauses = 0.0;
  while (budget > 0) {
    auto next = it;
    ++next;
    if (next == end()) break;
    const double step = (next->first - it->first).Seconds();
    if (next.Segment() != it.Segment()) pauses += step;
    budget -= step;
    it = next;
  }
  return pauses;
}

const geo::Box_t& FitnessTrack_t::BoundingBox() const {
  if (mBox) return *mBox;
  geo::Box_t box;
  for (auto it = begin(); it != end();) {
    if (!it->second.mPosition) {
      ++it;
      continue;
    }
    const geo::Position_t& a = *it->second.mPosition;
    auto next = it;
    ++next;
    if (next != end() && next->second.mPosition) {
      geo::Box_t pair(a, *next->second.mPosition);
      pair.Minimize();
      box = geo::Box_t::Union(box, pair);
      it = ++next;
    } else {
      box = geo::Box_t::Union(box, geo::Box_t(a, a));
      it = next;
    }
  }
  mBox = box;
  return *mBox;
}

glo::Optional_t<geo::Position_t> FitnessTrack_t::PositionFromTimeSpan(const glo::TimeSpan_t& span) const {
  const double target = span.Seconds();
  double elapsed = 0.0;
  glo::Optional_t<TimeAndPosition_t> before, after;
  bool stop = false;
  for (auto segment = mSegments.begin(); segment != mSegments.end() && !stop; ++segment) {
    const glo::Time_t* previous = nullptr;
    for (const auto& [time, point] : *segment) {
      if (previous) elapsed += (time - *previous).Seconds();
      previous = &time;
      if (point.mPosition) {
        if (after) before = after;
        if (!before) before = TimeAndPosition_t(elapsed, *point.mPosition);
        after = TimeAndPosition_t(elapsed, *point.mPosition);
      }
      if (elapsed > target && before && after) {
        stop = true;
        break;
      }
    }
  }
  if (!before) return {};
  if (before->first == after->first) return before->second;
  const double fraction =
      std::clamp((std::min(target, elapsed) - before->first) / (after->first - before->first), 0.0, 1.0);
  const geo::Vector_t line{geo::Line_t(before->second, after->second)};
  return geo::Line_t(geo::Vector_t(line.Start(), line.Distance() * fraction, line.Bearing())).End();
}

}  // namespace fdb
