#include "FDB/FDB_DeviceTrack.h"

#include "GLO/GLO_Exception.h"

#include <algorithm>
#include <limits>

namespace fdb {

DeviceTrack_t::DeviceTrack_t(const ftx::Trackpoints_t& records, const glo::Optional_t<ftx::Sport_t>& sport,
                             const std::vector<glo::Time_t>& lapStarts)
    : mRecords(records), mSport(sport) {
  const size_t n = records.size();
  if (n > size_t(std::numeric_limits<int32_t>::max())) throw glo::OutOfRange_t(__FILE__, __LINE__);
  // A record gives at most one point: itself, or the empty point of a break at its time.
  mPoints.reserve(n);
  std::vector<Entry_t> current;
  current.reserve(n);
  glo::Time_t latest(int64_t(0));
  bool inOrder = true;
  const auto add = [&](Entry_t entry) {
    if (current.empty() || !(time(entry) < latest)) latest = time(entry);
    else inOrder = false;
    current.push_back(entry);
  };
  // The empty point a break leaves stands for its time only where no point has that time (as
  // FitnessTrack_t::AddTrackpoints keeps it).
  const auto addEmpty = [&](size_t i) {
    const glo::Time_t& at = records[i].mTime;
    bool taken = false;
    if (inOrder) {
      const auto found = std::lower_bound(current.begin(), current.end(), at,
                                          [this](Entry_t e, const glo::Time_t& t) { return time(e) < t; });
      taken = found != current.end() && time(*found) == at;
    } else {
      taken = std::any_of(current.begin(), current.end(), [&](Entry_t e) { return time(e) == at; });
    }
    if (!taken) add(Entry_t(i << 1) | 1);
  };
  const auto ends = [&] {
    addSegment(current, inOrder);
    current.clear();
    inOrder = true;
  };
  // The rules of FitnessTrack_t::AddTrackpoints: a marker alone before a point or at the end
  // leaves an empty point there, two markers end the segment.
  for (size_t i = 0; i < n; ++i) {
    const auto real = Entry_t(i << 1);
    if (!records[i].IsEmpty()) {
      add(real);
      continue;
    }
    if (i + 1 == n) {
      addEmpty(i);
      break;
    }
    if (!records[i + 1].IsEmpty()) {
      if (i == 0) addEmpty(i);
      continue;
    }
    if (!current.empty()) {
      if (!(records[i].mTime == latest)) addEmpty(i);
      ends();
    }
    if (i + 2 < n && !(records[i + 1].mTime == records[i + 2].mTime)) addEmpty(i + 1);
    ++i;
  }
  if (!current.empty()) ends();

  for (size_t i = 0; i < lapStarts.size(); ++i) {
    glo::Optional_t<glo::Time_t> until;
    if (i + 1 < lapStarts.size()) until = lapStarts[i + 1];
    mLaps.push_back(window(lapStarts[i], until));
  }
}

FitnessTrackPoint_t DeviceTrack_t::point(Entry_t entry) const {
  if (entry & 1) return FitnessTrackPoint_t();
  return FitnessTrackPoint_t(mRecords[entry >> 1], mSport);
}

bool DeviceTrack_t::sameDistance(Entry_t a, Entry_t b) const {
  static const glo::Optional_t<float> none;
  const glo::Optional_t<float>& x = (a & 1) ? none : mRecords[a >> 1].mDistance;
  const glo::Optional_t<float>& y = (b & 1) ? none : mRecords[b >> 1].mDistance;
  return x.has_value() == y.has_value() && (!x || *x == *y);
}

size_t DeviceTrack_t::repeated(const Entry_t* trackBegin, const Entry_t* trackEnd, const Entry_t* from,
                               const Entry_t* to) const {
  if (trackBegin == trackEnd || from == to) return 0;
  const glo::Time_t& last = time(*(trackEnd - 1));
  std::vector<Entry_t> tail, head;
  for (const Entry_t* e = trackEnd; e != trackBegin && time(*(e - 1)) == last;) tail.insert(tail.begin(), *--e);
  for (const Entry_t* e = from; e != to && time(*e) == last; ++e) head.push_back(*e);
  return FitnessTrackSegments_t::RepeatedPoints(tail, head,
                                                [this](Entry_t a, Entry_t b) { return sameDistance(a, b); });
}

void DeviceTrack_t::addSegment(std::vector<Entry_t>& segment, bool inOrder) {
  if (!inOrder) {
    // Kept as a segment of the model keeps them: in time order, those of one time in the order
    // they came.
    std::stable_sort(segment.begin(), segment.end(), [this](Entry_t a, Entry_t b) { return time(a) < time(b); });
  }
  auto from = segment.begin();
  if (!mSegments.empty()) {
    // From the track's last time on, the points that repeat the track's last ones left out.
    const glo::Time_t& last = time(mPoints[mSegments.back().end - 1]);
    from = std::lower_bound(segment.begin(), segment.end(), last,
                            [this](Entry_t e, const glo::Time_t& t) { return time(e) < t; });
    const Entry_t* const first = segment.data() + (from - segment.begin());
    from += std::ptrdiff_t(repeated(mPoints.data() + mSegments.back().begin, mPoints.data() + mSegments.back().end,
                                    first, segment.data() + segment.size()));
  }
  if (from == segment.end()) return;
  const auto begin = uint32_t(mPoints.size());
  mPoints.insert(mPoints.end(), from, segment.end());
  mSegments.push_back({begin, uint32_t(mPoints.size())});
}

std::vector<DeviceTrack_t::Range_t> DeviceTrack_t::window(const glo::Time_t& start,
                                                          const glo::Optional_t<glo::Time_t>& end) const {
  std::vector<Range_t> part;
  const auto before = [this](Entry_t e, const glo::Time_t& t) { return time(e) < t; };
  const auto after = [this](const glo::Time_t& t, Entry_t e) { return t < time(e); };
  const Entry_t* const points = mPoints.data();
  auto segment = mSegments.begin();
  while (segment != mSegments.end() && time(points[segment->end - 1]) < start) ++segment;
  for (bool first = true; segment != mSegments.end(); ++segment, first = false) {
    // In the first segment the part opens at the start; later segments are taken from their
    // first point.
    const Entry_t* const segmentEnd = points + segment->end;
    const Entry_t* from = points + segment->begin;
    if (first) from = std::lower_bound(from, segmentEnd, start, before);
    if (from == segmentEnd) continue;
    if (end && *end < time(*from)) break;
    const Entry_t* const to = end ? std::upper_bound(from, segmentEnd, *end, after) : segmentEnd;
    if (!part.empty()) {
      // As the part's track adds it: from its last time on, the points that repeat its last ones
      // left out.
      const glo::Time_t& last = time(points[part.back().end - 1]);
      from = std::lower_bound(from, to, last, before);
      from += std::ptrdiff_t(repeated(points + part.back().begin, points + part.back().end, from, to));
    }
    if (from != to) part.push_back({uint32_t(from - points), uint32_t(to - points)});
    if (to != segmentEnd) break;
  }
  return part;
}

size_t DeviceTrack_t::LapPoints(size_t lap) const {
  size_t n = 0;
  for (const Range_t& range : mLaps.at(lap)) n += range.end - range.begin;
  return n;
}

FitnessTrack_t DeviceTrack_t::LapTrack(size_t lap) const {
  FitnessTrack_t track;
  for (const Range_t& range : mLaps.at(lap)) {
    FitnessTrackSegments_t::Segment_t segment;
    for (uint32_t i = range.begin; i < range.end; ++i)
      segment.emplace_hint(segment.end(), time(mPoints[i]), point(mPoints[i]));
    track.AddSegment(std::move(segment));
  }
  return track;
}

bool DeviceTrack_t::HasTcxExtension(size_t lap) const {
  for (const Range_t& range : mLaps.at(lap))
    for (uint32_t i = range.begin; i < range.end; ++i)
      if (!(mPoints[i] & 1) && point(mPoints[i]).HasTcxExtension()) return true;
  return false;
}

void DeviceTrack_t::WriteTcxText(size_t lap, size_t first, size_t last, std::string_view spaces,
                                 const FitnessTrackPoint_t::TcxText_t& text, TextBuffer_t& out) const {
  size_t at = 0;  // the part's points before the segment
  for (const Range_t& range : mLaps.at(lap)) {
    const size_t count = range.end - range.begin;
    if (at >= last) break;
    if (at + count > first) {
      const size_t from = std::max(first, at) - at, to = std::min(last, at + count) - at;
      if (from == 0) {
        out.Append('\n');
        out.Append(spaces);
        out.Literal("<Track>");
      }
      for (size_t i = range.begin + from; i < range.begin + to; ++i)
        point(mPoints[i]).WriteTcxText(out, time(mPoints[i]), text);
      if (to == count) {
        out.Append('\n');
        out.Append(spaces);
        out.Literal("</Track>");
      }
    }
    at += count;
  }
}

}  // namespace fdb
