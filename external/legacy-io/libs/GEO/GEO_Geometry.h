#pragma once
// Positions on the earth in semicircles (2^31 make 180 degrees), great-circle distances with an
// ellipsoid correction, courses, segments, polylines and latitude-longitude boxes whose
// longitude edges wrap at the antimeridian.

#include "GLO/GLO_Base.h"
#include "GLO/GLO_Constants.h"
#include "GLO/GLO_Vector3.h"

#include <cstdint>
#include <vector>

namespace bin {
class istream;
class ostream;
}  // namespace bin
namespace thr {
class Stack_t;
}

namespace geo {

using Semicircle_t = int32_t;
using Semidiff_t = uint32_t;

inline constexpr double gcSemicirclesPerDegree = 11930464.711111112;
inline constexpr double gcSemicirclesPerRadian = 683565275.5764323;
inline constexpr double gcEarthRadius = 6378137.0;
inline constexpr double gcMetresPerSemicircle = 0.009330691929342794;
inline constexpr double gcEpsilon = 1.567855942887398e-10;

class PositionWithAlt_t;

class Position_t {
 public:
  Position_t() = default;
  // Throws glo::OutOfRange_t for a latitude outside [gcMinLat, gcMaxLat].
  Position_t(Semicircle_t lat, Semicircle_t lon);
  explicit Position_t(const glo::Vector3_t& v);
  explicit Position_t(const PositionWithAlt_t& p);

  Semicircle_t Lat() const { return mLat; }
  Semicircle_t Lon() const { return mLon; }
  void Lat(Semicircle_t lat);
  void Lon(Semicircle_t lon) { mLon = lon; }
  void LatDegrees(double degrees);
  void LonDegrees(double degrees);
  void LatRadians(double radians);
  void LonRadians(double radians);
  double LatDegrees() const { return mLat / gcSemicirclesPerDegree; }
  double LonDegrees() const { return mLon / gcSemicirclesPerDegree; }
  glo::Vector3_t Cartesian() const;
  bool operator==(const Position_t& o) const { return mLat == o.mLat && mLon == o.mLon; }

 private:
  Semicircle_t mLat = 0;
  Semicircle_t mLon = 0;
};

class PositionWithAlt_t {
 public:
  PositionWithAlt_t() = default;
  PositionWithAlt_t(const Position_t& position, glo::Optional_t<double> altitude = {})
      : mPosition(position), mAltitude(altitude) {}
  PositionWithAlt_t(Semicircle_t lat, Semicircle_t lon, glo::Optional_t<double> altitude = {});
  const Position_t& Position() const { return mPosition; }
  Position_t& Position() { return mPosition; }
  const glo::Optional_t<double>& Altitude() const { return mAltitude; }
  void Altitude(glo::Optional_t<double> altitude) { mAltitude = altitude; }

 private:
  Position_t mPosition;
  glo::Optional_t<double> mAltitude;
};

double Distance(const Position_t& p, const Position_t& q);
void NorthEast(const glo::Vector3_t& p, glo::Vector3_t& north, glo::Vector3_t& east);
double Perturbation(double a, double b, double sigma);
double NormalizeBearing(double bearing);

class Line_t;
class Polyline_t;
class BoxWithAlt_t;
class PolylineWithAlt_t;

class Vector_t {
 public:
  Vector_t(const Position_t& start, double distance, double bearing);
  explicit Vector_t(const Line_t& line);
  const Position_t& Start() const { return mStart; }
  double Distance() const { return mDistance; }
  double Bearing() const { return mBearing; }
  void Bearing(double bearing) { mBearing = NormalizeBearing(bearing); }

 private:
  Position_t mStart;
  double mDistance;
  double mBearing;
};

class Line_t {
 public:
  Line_t(const Position_t& start, const Position_t& end) : mStart(start), mEnd(end) {}
  explicit Line_t(const Vector_t& vector);
  const Position_t& Start() const { return mStart; }
  const Position_t& End() const { return mEnd; }
  // Relation: 0 the foot lies before the start, 1 on the segment, 2 beyond the end.
  void Project(const Position_t& x, double& crossTrack, Position_t& foot, int& relation) const;
  Polyline_t GreatCircle() const;

 private:
  Position_t mStart;
  Position_t mEnd;
};

struct Circle_t {
  Position_t centre;
  Semidiff_t radius = 0;
};

class Box_t {
 public:
  Box_t() = default;
  Box_t(const Position_t& ne, const Position_t& sw) : mEmpty(false), mNE(ne), mSW(sw) {}
  explicit Box_t(const BoxWithAlt_t& box);
  explicit Box_t(const Polyline_t& polyline);
  bool IsEmpty() const { return mEmpty; }
  void SetEmpty(bool empty) { mEmpty = empty; }
  const Position_t& NE() const;
  const Position_t& SW() const;
  Semicircle_t North() const { return NE().Lat(); }
  Semicircle_t East() const { return NE().Lon(); }
  Semicircle_t South() const { return SW().Lat(); }
  Semicircle_t West() const { return SW().Lon(); }
  Semidiff_t Width() const { return Semidiff_t(uint32_t(East()) - uint32_t(West())); }
  void InitBox(const Position_t& centre, Semidiff_t lonHalfSpan, Semidiff_t latHalfSpan);
  void Expand(Semidiff_t latAmount, Semidiff_t lonAmount);
  bool Overlaps(const Box_t& other) const;
  bool LonOverlaps(const Box_t& other) const;
  static Box_t Union(const Box_t& a, const Box_t& b);
  static Box_t Intersect(const Box_t& a, const Box_t& b);
  void Union(const Box_t& other) { *this = Union(*this, other); }
  // Puts the larger latitude north and orders the longitudes so that the box spans the shorter
  // way round from west to east; an empty box stays as it is.
  void Minimize();
  // The raw corners, without the empty check (readers).
  void SetCorners(const Position_t& ne, const Position_t& sw) {
    mNE = ne;
    mSW = sw;
  }

 private:
  bool mEmpty = true;
  Position_t mNE;
  Position_t mSW;
};

class BoxWithAlt_t {
 public:
  BoxWithAlt_t() = default;
  BoxWithAlt_t(const PositionWithAlt_t& ne, const PositionWithAlt_t& sw) : mEmpty(false), mNE(ne), mSW(sw) {}
  bool IsEmpty() const { return mEmpty; }
  const PositionWithAlt_t& NE() const;
  const PositionWithAlt_t& SW() const;

 private:
  bool mEmpty = true;
  PositionWithAlt_t mNE;
  PositionWithAlt_t mSW;
};

class Polyline_t {
 public:
  using Positions_t = std::vector<Position_t>;
  using const_iterator = Positions_t::const_iterator;

  Polyline_t() = default;
  explicit Polyline_t(const Box_t& box);
  Polyline_t(const Circle_t& circle, uint32_t count, double startBearing, double endBearing);
  explicit Polyline_t(const PolylineWithAlt_t& polyline);
  virtual ~Polyline_t() = default;
  Polyline_t(const Polyline_t&) = default;
  Polyline_t& operator=(const Polyline_t&) = default;

  virtual void insert(const_iterator at, const_iterator first, const_iterator last) {
    mPositions.insert(at, first, last);
  }
  virtual void push_back(const Position_t& p) { mPositions.push_back(p); }
  virtual Polyline_t& operator+=(const Polyline_t& other);
  bool Equal(const Polyline_t& other) const { return mPositions == other.mPositions; }

  const Positions_t& Positions() const { return mPositions; }
  size_t size() const { return mPositions.size(); }
  bool empty() const { return mPositions.empty(); }
  const_iterator begin() const { return mPositions.begin(); }
  const_iterator end() const { return mPositions.end(); }

  // Square metres; longitudes are unwrapped at the antimeridian first.
  double Area() const;
  const_iterator ClosestPoint(const Circle_t& circle) const;
  bool ProjectedPosition(const Position_t& x, Position_t& position, const_iterator& at, double& distance) const;

 private:
  Positions_t mPositions;
};

class PolylineWithAlt_t {
 public:
  std::vector<PositionWithAlt_t>& Positions() { return mPositions; }
  const std::vector<PositionWithAlt_t>& Positions() const { return mPositions; }

 private:
  std::vector<PositionWithAlt_t> mPositions;
};

// Binary streams. A latitude out of range read from a stream sets badbit.
bin::ostream& operator<<(bin::ostream& s, const Position_t& p);
bin::istream& operator>>(bin::istream& s, Position_t& p);
bin::ostream& operator<<(bin::ostream& s, const PositionWithAlt_t& p);
bin::istream& operator>>(bin::istream& s, PositionWithAlt_t& p);
bin::ostream& operator<<(bin::ostream& s, const Box_t& b);
bin::istream& operator>>(bin::istream& s, Box_t& b);

// Fitness documents: as binary, except that data version 101 or lower always carries the
// altitude double of a position with altitude; a polyline is its count and its positions.
void WriteDocument(bin::ostream& s, unsigned dataVersion, const PositionWithAlt_t& p);
void ReadDocument(bin::istream& s, unsigned dataVersion, PositionWithAlt_t& p);
void WriteDocument(bin::ostream& s, unsigned dataVersion, const Polyline_t& polyline);
void ReadDocument(bin::istream& s, unsigned dataVersion, Polyline_t& polyline);

// Cross-thread call stacks.
thr::Stack_t& operator<<(thr::Stack_t& s, const Position_t& p);
thr::Stack_t& operator>>(thr::Stack_t& s, Position_t& p);
thr::Stack_t& operator<<(thr::Stack_t& s, const Box_t& b);
thr::Stack_t& operator>>(thr::Stack_t& s, Box_t& b);

}  // namespace geo
