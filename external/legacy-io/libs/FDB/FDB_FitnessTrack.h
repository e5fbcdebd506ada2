#pragma once
// Tracks: time-keyed track points grouped into segments, a new segment wherever the recording was
// interrupted. A segment keeps every point it is given, in time order and, within one second, in
// the order they came; the time is a point's key for look-ups, the first point of a time
// answering them. FitnessTrackSegments_t keeps the segment list and its rules; FitnessTrack_t adds
// the device-record and TCX conversions, the time window of a lap, and the measures (moving time
// and distance, pauses, bounding box, the position after a moving time) with their caches.
//
// A device marks a break in a track with records that carry no data; adding device records
// turns each pair of markers into a segment boundary, and Trackpoints turns boundaries back into
// markers, so a track survives the round trip.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_FitnessTrackPoint.h"
#include "FTX/FTX_History.h"
#include "TCX/TC2/TC2_Track_t.h"
#include "XML/XML_Binding.h"

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace fdb {

class FitnessTrackSegments_t {
 public:
  using Segment_t = std::multimap<glo::Time_t, FitnessTrackPoint_t>;
  using Segments_t = std::list<Segment_t>;

  FitnessTrackSegments_t() = default;
  virtual ~FitnessTrackSegments_t() = default;
  FitnessTrackSegments_t(const FitnessTrackSegments_t&) = default;
  FitnessTrackSegments_t& operator=(const FitnessTrackSegments_t&) = default;
  FitnessTrackSegments_t(FitnessTrackSegments_t&&) noexcept = default;
  FitnessTrackSegments_t& operator=(FitnessTrackSegments_t&&) noexcept = default;

  // Appends the segment from its first point not earlier than the track's last point, dropping
  // the points that repeat the track's last ones (see RepeatedPoints); nothing when none remain.
  void AddSegment(const Segment_t& segment);
  // The same, the points taken over rather than copied (what is not added stays behind).
  void AddSegment(Segment_t&& segment);
  void AddSegments(const Segments_t& segments);
  // Merges the points into the last segment, but for those of a time it already has.
  void AppendSegment(const Segment_t& segment);
  // Stores the point at that time in the segment the time belongs to, in place of the first one of
  // that time there.
  void InsertPoint(const glo::Time_t& time, const FitnessTrackPoint_t& point);
  // Changes the first point of that time, when the segment the time belongs to has one.
  void ReplacePoint(const glo::Time_t& time, const FitnessTrackPoint_t& point);

  // Changes points by their places in a walk over all segments (counted from 0; the places in
  // ascending order); their times stay.
  void ReplacePointsAt(const std::vector<std::pair<size_t, FitnessTrackPoint_t>>& points);

  // How many of a segment's first points repeat a track's last ones, both taken at the track's
  // last time: `tail` the track's points of that time, `head` the segment's, each in order. It is
  // the longest run of head's first points that equals tail's last ones pair by pair (`same`), as
  // a window of a track, which ends with the points of its last time, and the next window, which
  // starts with them, meet.
  template <typename Point, typename Same>
  static size_t RepeatedPoints(const std::vector<Point>& tail, const std::vector<Point>& head, Same same) {
    for (size_t n = std::min(tail.size(), head.size()); n > 0; --n) {
      bool equal = true;
      for (size_t i = 0; equal && i < n; ++i) equal = same(tail[tail.size() - n + i], head[i]);
      if (equal) return n;
    }
    return 0;
  }

  // A count of segments, then per segment a count of points and each point's record. Reading
  // drops segments without points and keeps every point; a failed stream raises
  // fdb::BadStream_t and leaves the segments as they were.
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;

  const Segments_t& Segments() const { return mSegments; }
  bool empty() const { return mSegments.empty(); }
  size_t NumPoints() const;

 protected:
  // Where a segment added now starts (see AddSegment); its end when no point of it would be added.
  Segment_t::const_iterator firstAdded(const Segment_t& segment) const;

  Segments_t mSegments;
};

class FitnessTrack_t : public FitnessTrackSegments_t {
 public:
  // A point in moving time: seconds since the start of the track, and a position.
  using TimeAndPosition_t = std::pair<double, geo::Position_t>;

  // Walks every point: segment by segment, each in ascending time (points of one time in order).
  class const_iterator {
   public:
    using value_type = std::pair<const glo::Time_t, FitnessTrackPoint_t>;
    const_iterator() = default;
    const value_type& operator*() const { return *mPoint; }
    const value_type* operator->() const { return &*mPoint; }
    // An iterator at the end stays there; one of no track fails the assertion.
    const_iterator& operator++();
    bool operator==(const const_iterator& other) const;
    // The segment the iterator is in.
    Segments_t::const_iterator Segment() const { return mSegment; }

   private:
    friend class FitnessTrack_t;
    const_iterator(const Segments_t* segments, Segments_t::const_iterator segment, Segment_t::const_iterator point)
        : mSegments(segments), mSegment(segment), mPoint(point) {}
    const Segments_t* mSegments = nullptr;
    Segments_t::const_iterator mSegment;
    Segment_t::const_iterator mPoint;
  };

  FitnessTrack_t() = default;
  // Copies the segments; the caches start empty.
  FitnessTrack_t(const FitnessTrack_t& other);
  explicit FitnessTrack_t(const FitnessTrackSegments_t& segments) : FitnessTrackSegments_t(segments) {}
  // Copies the segments and the caches.
  FitnessTrack_t& operator=(const FitnessTrack_t& other);
  // Take the segments over as the copies do, without copying a point.
  FitnessTrack_t(FitnessTrack_t&& other) noexcept : FitnessTrackSegments_t(std::move(other)) {}
  FitnessTrack_t& operator=(FitnessTrack_t&& other) noexcept;

  const_iterator begin() const;
  const_iterator end() const;

  // Device records in the device's order, their break markers made segment boundaries.
  void AddTrackpoints(const ftx::Trackpoints_t& records, const glo::Optional_t<ftx::Sport_t>& sport);
  // The same for points of the model; invalid points are the markers.
  void AddTrackpoints(const std::vector<FitnessTrackPointType_t>& points);
  // The device form, with a marker on each side of a break.
  ftx::Trackpoints_t Trackpoints() const;
  // The points from start to end, both included (to the end of the track without an end), in
  // the segments they belong to.
  FitnessTrack_t MakeTrack(const glo::Time_t& start, const glo::Optional_t<glo::Time_t>& end) const;
  // The same track, its points moved out of this one instead of copied, but for those at or after
  // `keepFrom` (which later windows may still take): for cutting a track that is not kept into
  // windows. Every later window of this track has to start at or after `keepFrom` (none does
  // without it); a track whose segments are not in time order gives copies.
  FitnessTrack_t TakeTrack(const glo::Time_t& start, const glo::Optional_t<glo::Time_t>& end,
                           const glo::Optional_t<glo::Time_t>& keepFrom);
  // The first point of exactly that time, or end().
  const_iterator FindPoint(const glo::Time_t& time) const;
  // The time of the first point; none without segments.
  glo::Optional_t<glo::Time_t> StartTime() const;
  // Replaces the list by one TCX Track per segment.
  void XmlTrack(xml::Vector_t<tc2::Track_t>& tracks) const;
  // The same Track elements as document text (see FitnessTrackPoint_t::AppendTcxText), `indent`
  // spaces before each.
  void AppendTcxText(std::string& out, size_t indent) const;
  // The same added to a buffer, with `flush` given the buffer whenever it has reached `flushAt`
  // bytes (between two points); what it leaves in the buffer stays before what follows.
  void WriteTcxText(TextBuffer_t& out, size_t indent, const std::function<void(TextBuffer_t&)>& flush,
                    size_t flushAt = 256 * 1024) const;
  // Whether a point's Trackpoint holds the activity extension.
  bool HasTcxExtension() const;

  // The segments of TCX Track elements, one per Track, every point kept in the file's order. With
  // fillDistances, points without a distance between two points with a distance or a position
  // get one interpolated by time.
  static FitnessTrackSegments_t GetTCDbTrackSegments(const xml::Vector_t<tc2::Track_t>& tracks, bool fillDistances);

  void Read(doc::Input_t& in);

  // Same segments of the same sizes with equal times and points (the caches not compared); the
  // sizes go to the debug log.
  bool Equal(const FitnessTrack_t& other) const;

  // ---- Measures.

  const geo::Box_t& BoundingBox() const;
  glo::TimeSpan_t TotalPauseTime() const;
  // The pauses met walking the span from the first point at or after start; a pause that begins
  // inside the span counts whole.
  glo::TimeSpan_t TotalPauseTime(const glo::Time_t& start, const glo::TimeSpan_t& span) const;
  // The position reached after that much moving time, between the positioned points around it.
  glo::Optional_t<geo::Position_t> PositionFromTimeSpan(const glo::TimeSpan_t& span) const;
  // Moving time (each segment's last time minus its first) and distance (within each segment,
  // between successive points with a distance or a position), into the caches.
  void ComputeDistanceAndTimeSpan() const;
  // The cached moving time, computed first when absent.
  glo::Optional_t<glo::TimeSpan_t> TimeSpan() const;
  // The cached distance (after ComputeDistanceAndTimeSpan).
  const glo::Optional_t<double>& DistanceCache() const { return mDistance; }

 private:
  template <typename Point, typename IsMarker, typename MakePoint>
  void addPoints(const std::vector<Point>& points, IsMarker isMarker, MakePoint makePoint);

  mutable glo::Optional_t<geo::Box_t> mBox;
  mutable glo::Optional_t<glo::TimeSpan_t> mTimeSpan;
  mutable glo::Optional_t<double> mDistance;
};

}  // namespace fdb
