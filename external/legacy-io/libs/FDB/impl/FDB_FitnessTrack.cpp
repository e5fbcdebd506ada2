#include "FDB/FDB_FitnessTrack.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "WIN/WIN_Debug.h"

#include <atomic>
#include <iterator>
#include <string>
#include <vector>

namespace fdb {

namespace {

// Both absent, or both present and exactly equal.
bool sameDistance(const FitnessTrackPoint_t& a, const FitnessTrackPoint_t& b) {
  return a.mDistance.has_value() == b.mDistance.has_value() && (!a.mDistance || *a.mDistance == *b.mDistance);
}

ftx::Trackpoint_t marker(const glo::Time_t& time) {
  return ftx::Trackpoint_t({}, {}, {}, time, {}, ftx::Cadence_t(), ftx::Trackpoint_t::eNotGiven);
}

ftx::Trackpoint_t record(const glo::Time_t& time, const FitnessTrackPoint_t& point) {
  return ftx::Trackpoint_t(point.mPosition, point.mAltitude, point.mHeartRate, time, point.mDistance, point.mCadence,
                           point.mSensorState);
}

}  // namespace

// ---- Segments.

size_t FitnessTrackSegments_t::NumPoints() const {
  size_t n = 0;
  for (const Segment_t& segment : mSegments) n += segment.size();
  return n;
}

FitnessTrackSegments_t::Segment_t::const_iterator FitnessTrackSegments_t::firstAdded(const Segment_t& segment) const {
  if (segment.empty() || mSegments.empty()) return segment.begin();
  glo::Assert(!mSegments.back().empty(), __FILE__, __LINE__);
  const Segment_t& back = mSegments.back();
  const glo::Time_t& lastTime = back.rbegin()->first;
  std::vector<const FitnessTrackPoint_t*> tail, head;
  for (auto it = back.lower_bound(lastTime); it != back.end(); ++it) tail.push_back(&it->second);
  auto from = segment.lower_bound(lastTime);
  for (auto it = from; it != segment.end() && it->first == lastTime; ++it) head.push_back(&it->second);
  std::advance(from, RepeatedPoints(tail, head, [](const FitnessTrackPoint_t* a, const FitnessTrackPoint_t* b) {
                 return sameDistance(*a, *b);
               }));
  return from;
}

void FitnessTrackSegments_t::AddSegment(const Segment_t& segment) {
  const auto from = firstAdded(segment);
  if (from == segment.end()) return;
  if (from == segment.begin()) mSegments.push_back(segment);
  else mSegments.emplace_back(from, segment.end());
}

void FitnessTrackSegments_t::AddSegment(Segment_t&& segment) {
  const auto from = firstAdded(segment);
  if (from == segment.end()) return;
  segment.erase(segment.begin(), from);
  mSegments.push_back(std::move(segment));
}

void FitnessTrackSegments_t::AddSegments(const Segments_t& segments) {
  for (const Segment_t& segment : segments) AddSegment(segment);
}

void FitnessTrackSegments_t::AppendSegment(const Segment_t& segment) {
  if (segment.empty()) return;
  if (mSegments.empty()) {
    mSegments.push_back(segment);
    return;
  }
  Segment_t& back = mSegments.back();
  std::vector<Segment_t::value_type> added;
  for (const auto& point : segment)
    if (back.find(point.first) == back.end()) added.push_back(point);
  back.insert(added.begin(), added.end());
}

void FitnessTrackSegments_t::InsertPoint(const glo::Time_t& time, const FitnessTrackPoint_t& point) {
  if (mSegments.empty()) {
    mSegments.push_back(Segment_t{{time, point}});
    return;
  }
  auto target = std::prev(mSegments.end());
  for (auto it = std::next(mSegments.begin()); it != mSegments.end(); ++it)
    if (!it->empty() && !(it->begin()->first < time)) {
      target = std::prev(it);
      break;
    }
  const auto at = target->lower_bound(time);
  if (at != target->end() && at->first == time) at->second = point;
  else target->emplace_hint(at, time, point);
}

void FitnessTrackSegments_t::ReplacePoint(const glo::Time_t& time, const FitnessTrackPoint_t& point) {
  if (mSegments.empty()) return;
  auto target = std::prev(mSegments.end());
  for (auto it = std::next(mSegments.begin()); it != mSegments.end(); ++it)
    if (!it->empty() && time < it->begin()->first) {
      target = std::prev(it);
      break;
    }
  const auto found = target->lower_bound(time);
  if (found != target->end() && found->first == time) found->second = point;
}

void FitnessTrackSegments_t::ReplacePointsAt(const std::vector<std::pair<size_t, FitnessTrackPoint_t>>& points) {
  auto next = points.begin();
  size_t place = 0;
  for (Segment_t& segment : mSegments)
    for (auto& [time, point] : segment) {
      if (next == points.end()) return;
      if (place++ == next->first) point = (next++)->second;
    }
}

void FitnessTrackSegments_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  uint32_t segments = 0;
  in.Count(segments);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Segments_t read;
  for (uint32_t s = 0; s < segments; ++s) {
    uint32_t points = 0;
    in.Count(points);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    Segment_t segment;
    for (uint32_t p = 0; p < points; ++p) {
      glo::Time_t time(int64_t(0));
      FitnessTrackPoint_t point;
      FitnessTrackPoint_t::ReadRecord(in, time, point);
      if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
      segment.emplace_hint(segment.end(), time, point);
    }
    // A segment without points would break every operation that takes its first or last point.
    if (!segment.empty()) read.push_back(std::move(segment));
  }
  mSegments = std::move(read);
}

void FitnessTrackSegments_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Count(mSegments.size());
  for (const Segment_t& segment : mSegments) {
    out.Count(segment.size());
    for (const auto& [time, point] : segment) point.WriteRecord(out, time);
  }
}

// ---- Iteration.

FitnessTrack_t::const_iterator& FitnessTrack_t::const_iterator::operator++() {
  glo::Assert(mSegments != nullptr, __FILE__, __LINE__);
  if (mSegment == mSegments->end()) return *this;
  if (++mPoint != mSegment->end()) return *this;
  while (++mSegment != mSegments->end())
    if (!mSegment->empty()) {
      mPoint = mSegment->begin();
      return *this;
    }
  mPoint = {};
  return *this;
}

bool FitnessTrack_t::const_iterator::operator==(const const_iterator& other) const {
  if (mSegment != other.mSegment) return false;
  return mSegments == nullptr || mSegment == mSegments->end() || mPoint == other.mPoint;
}

FitnessTrack_t::const_iterator FitnessTrack_t::begin() const {
  for (auto segment = mSegments.begin(); segment != mSegments.end(); ++segment)
    if (!segment->empty()) return const_iterator(&mSegments, segment, segment->begin());
  return end();
}

FitnessTrack_t::const_iterator FitnessTrack_t::end() const { return const_iterator(&mSegments, mSegments.end(), {}); }

// ---- Copies.

FitnessTrack_t::FitnessTrack_t(const FitnessTrack_t& other) : FitnessTrackSegments_t(other) {}

FitnessTrack_t& FitnessTrack_t::operator=(const FitnessTrack_t& other) {
  if (this == &other) return *this;
  FitnessTrackSegments_t::operator=(other);
  mBox = other.mBox;
  mTimeSpan = other.mTimeSpan;
  mDistance = other.mDistance;
  return *this;
}

FitnessTrack_t& FitnessTrack_t::operator=(FitnessTrack_t&& other) noexcept {
  if (this == &other) return *this;
  FitnessTrackSegments_t::operator=(std::move(other));
  mBox = other.mBox;
  mTimeSpan = other.mTimeSpan;
  mDistance = other.mDistance;
  other.mBox.reset();
  other.mTimeSpan.reset();
  other.mDistance.reset();
  return *this;
}

// ---- Device records.

template <typename Point, typename IsMarker, typename MakePoint>
void FitnessTrack_t::addPoints(const std::vector<Point>& points, IsMarker isMarker, MakePoint makePoint) {
  Segment_t current;
  const auto timeOf = [](const Point& point) -> const glo::Time_t& {
    if constexpr (requires { point.mTime; }) return point.mTime;
    else return point.first;
  };
  // The points mostly come in time order: each is tried at the end first. The empty point a break
  // leaves stands for its time only where no point has that time.
  const auto emptyAt = [&](const glo::Time_t& time) {
    if (current.find(time) == current.end()) current.emplace_hint(current.end(), time, FitnessTrackPoint_t());
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& r = points[i];
    if (!isMarker(r)) {
      current.emplace_hint(current.end(), timeOf(r), makePoint(r));
      continue;
    }
    if (i + 1 == points.size()) {
      emptyAt(timeOf(r));
      break;
    }
    const Point& next = points[i + 1];
    if (!isMarker(next)) {
      if (i == 0) emptyAt(timeOf(r));
      continue;
    }
    // Two markers: the break between two segments.
    if (!current.empty()) {
      if (!(timeOf(r) == current.rbegin()->first)) emptyAt(timeOf(r));
      AddSegment(std::move(current));
      current.clear();
    }
    if (i + 2 < points.size() && !(timeOf(next) == timeOf(points[i + 2]))) emptyAt(timeOf(next));
    ++i;
  }
  if (!current.empty()) AddSegment(std::move(current));
}

void FitnessTrack_t::AddTrackpoints(const ftx::Trackpoints_t& records, const glo::Optional_t<ftx::Sport_t>& sport) {
  addPoints(
      records, [](const ftx::Trackpoint_t& r) { return r.IsEmpty(); },
      [&](const ftx::Trackpoint_t& r) { return FitnessTrackPoint_t(r, sport); });
}

void FitnessTrack_t::AddTrackpoints(const std::vector<FitnessTrackPointType_t>& points) {
  addPoints(
      points, [](const FitnessTrackPointType_t& p) { return p.second.Invalid(); },
      [](const FitnessTrackPointType_t& p) { return p.second; });
}

ftx::Trackpoints_t FitnessTrack_t::Trackpoints() const {
  ftx::Trackpoints_t out;
  const bool broken = mSegments.size() >= 2;
  for (auto segment = mSegments.begin(); segment != mSegments.end(); ++segment) {
    if (segment->empty()) continue;
    const bool first = segment == mSegments.begin(), last = std::next(segment) == mSegments.end();
    if (broken && !first && !segment->begin()->second.Invalid()) out.push_back(marker(segment->begin()->first));
    for (const auto& [time, point] : *segment) out.push_back(record(time, point));
    if (broken && !last && !segment->rbegin()->second.Invalid()) out.push_back(marker(segment->rbegin()->first));
  }
  return out;
}

namespace {

// The points of a track from start to end in the segments they belong to, each segment's part
// cut out by `cut` (the segment, the first point, the point after the last).
template <typename Segments, typename Cut>
FitnessTrack_t window(Segments& segments, const glo::Time_t& start, const glo::Optional_t<glo::Time_t>& end, Cut cut) {
  FitnessTrack_t result;
  auto segment = segments.begin();
  while (segment != segments.end() && (segment->empty() || segment->rbegin()->first < start)) ++segment;
  if (segment == segments.end()) return result;
  for (bool first = true; segment != segments.end(); ++segment, first = false) {
    // In the first segment the window opens at the start; later segments are taken from their
    // first point.
    const auto from = first ? segment->lower_bound(start) : segment->begin();
    if (from == segment->end()) continue;
    if (end && *end < from->first) return result;
    const auto to = end ? segment->upper_bound(*end) : segment->end();
    const bool closes = to != segment->end();
    result.AddSegment(cut(*segment, from, to));
    if (closes) return result;
  }
  return result;
}

// Whether each segment starts no earlier than the one before ends, as AddSegment keeps them.
bool inTimeOrder(const FitnessTrackSegments_t::Segments_t& segments) {
  const glo::Time_t* last = nullptr;
  for (const auto& segment : segments) {
    if (segment.empty()) continue;
    if (last && segment.begin()->first < *last) return false;
    last = &segment.rbegin()->first;
  }
  return true;
}

}  // namespace

FitnessTrack_t FitnessTrack_t::MakeTrack(const glo::Time_t& start, const glo::Optional_t<glo::Time_t>& end) const {
  return window(mSegments, start, end,
                [](const Segment_t&, Segment_t::const_iterator from, Segment_t::const_iterator to) {
                  return Segment_t(from, to);
                });
}

FitnessTrack_t FitnessTrack_t::TakeTrack(const glo::Time_t& start, const glo::Optional_t<glo::Time_t>& end,
                                         const glo::Optional_t<glo::Time_t>& keepFrom) {
  // In time order, the points before every later window's start are in no later window.
  if (!inTimeOrder(mSegments)) return MakeTrack(start, end);
  mBox.reset();
  mTimeSpan.reset();
  mDistance.reset();
  return window(mSegments, start, end,
                [&keepFrom](Segment_t& segment, Segment_t::iterator from, Segment_t::iterator to) {
                  Segment_t part;
                  while (from != to) {
                    const auto point = from++;
                    if (!keepFrom || point->first < *keepFrom) part.insert(part.end(), segment.extract(point));
                    else part.emplace_hint(part.end(), *point);
                  }
                  return part;
                });
}

FitnessTrack_t::const_iterator FitnessTrack_t::FindPoint(const glo::Time_t& time) const {
  for (auto it = begin(); it != end(); ++it)
    if (it->first == time) return it;
  return end();
}

glo::Optional_t<glo::Time_t> FitnessTrack_t::StartTime() const {
  if (mSegments.empty() || mSegments.front().empty()) return {};
  return mSegments.front().begin()->first;
}

void FitnessTrack_t::XmlTrack(xml::Vector_t<tc2::Track_t>& tracks) const {
  tracks.clear();
  for (const Segment_t& segment : mSegments) {
    xml::Vector_t<tc2::Trackpoint_t> points;
    points.reserve(segment.size());
    for (const auto& [time, point] : segment) points.push_back(point.XmlTrackPoint(time));
    tracks.push_back(tc2::Track_t(points));
  }
}

void FitnessTrack_t::AppendTcxText(std::string& out, size_t indent) const {
  TextBuffer_t text;
  WriteTcxText(text, indent, {});
  out.append(text.View());
}

void FitnessTrack_t::WriteTcxText(TextBuffer_t& out, size_t indent, const std::function<void(TextBuffer_t&)>& flush,
                                  size_t flushAt) const {
  const std::string spaces(indent, ' ');
  const FitnessTrackPoint_t::TcxText_t text(indent + 2);
  for (const Segment_t& segment : mSegments) {
    out.Append('\n');
    out.Append(spaces);
    if (segment.empty()) {
      out.Literal("<Track/>");
      continue;
    }
    out.Literal("<Track>");
    for (const auto& [time, point] : segment) {
      point.WriteTcxText(out, time, text);
      if (flush && out.Size() >= flushAt) flush(out);
    }
    out.Append('\n');
    out.Append(spaces);
    out.Literal("</Track>");
  }
}

bool FitnessTrack_t::HasTcxExtension() const {
  for (const Segment_t& segment : mSegments)
    for (const auto& [time, point] : segment)
      if (point.HasTcxExtension()) return true;
  return false;
}

FitnessTrackSegments_t FitnessTrack_t::GetTCDbTrackSegments(const xml::Vector_t<tc2::Track_t>& tracks,
                                                            bool fillDistances) {
  FitnessTrackSegments_t segments;
  double running = 0.0;
  bool someWithoutDistance = false;
  for (const tc2::Track_t& track : tracks) {
    Segment_t segment;
    for (const tc2::Trackpoint_t& element : track.Trackpoint) {
      const auto at = segment.emplace_hint(segment.end(), element.Time.Value(), FitnessTrackPoint_t(element));
      if (!at->second.mDistance) someWithoutDistance = true;
    }
    if (fillDistances && someWithoutDistance) {
      auto anchor = segment.end();
      for (auto it = segment.begin(); it != segment.end(); ++it) {
        if (!it->second.mDistance && !it->second.mPosition) continue;
        if (anchor != segment.end()) {
          const double d = anchor->second.DistanceToPoint(it->second);
          const double t = (it->first - anchor->first).Seconds();
          for (auto fill = anchor; fill != std::next(it); ++fill)
            if (!fill->second.mDistance)  // two anchors of one second: the points between take the later's
              fill->second.mDistance = float(running + (t > 0 ? d * (fill->first - anchor->first).Seconds() / t : d));
          running += d;
        }
        anchor = it;
      }
    }
    segments.AddSegment(std::move(segment));
  }
  return segments;
}

void FitnessTrack_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  FitnessTrackSegments_t read;
  read.Read(in);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mSegments = read.Segments();
}

bool FitnessTrack_t::Equal(const FitnessTrack_t& other) const {
  static std::atomic<uint16_t> calls{0};
  win::DebugServer_t& log = win::DebugServer();
  const bool logging = log.IsOn();
  if (logging)
    log.PrintStr("Compare Fitness Track Segments number: " + std::to_string(calls++) + ": Lhs Size: " +
                 std::to_string(mSegments.size()) + " Rhs Size: " + std::to_string(other.mSegments.size()) + "\n");
  else ++calls;
  if (mSegments.size() != other.mSegments.size()) return false;
  if (logging) {
    size_t index = 0;
    for (auto a = mSegments.begin(), b = other.mSegments.begin(); a != mSegments.end(); ++a, ++b, ++index)
      log.PrintStr("Segment Number: " + std::to_string(index) + ": Lhs Size: " + std::to_string(a->size()) +
                   " Rhs Size: " + std::to_string(b->size()) + "\n");
  }
  for (auto a = mSegments.begin(), b = other.mSegments.begin(); a != mSegments.end(); ++a, ++b) {
    if (a->size() != b->size()) return false;
    for (auto p = a->begin(), q = b->begin(); p != a->end(); ++p, ++q)
      if (!(p->first == q->first) || !(p->second == q->second)) return false;
  }
  return true;
}

}  // namespace fdb
