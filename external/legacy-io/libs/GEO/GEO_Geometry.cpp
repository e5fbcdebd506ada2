#include "GEO/GEO_Geometry.h"

#include "BIN/BIN_Stream.h"
#include "GLO/GLO_Assert.h"
#include "THR/THR_Stack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace geo {

namespace {

constexpr double kPiForWrapping = 3.14159265358979;
constexpr double kTwoPiForWrapping = 6.28318530717958;
constexpr double kDegreesPerRadian = 57.29577951308238;
constexpr double kFlattening = 0.0033528106647474805;
constexpr double kCorrectionThreshold = 0.00290435536;
constexpr double kStep = 0.0028221406971973163;
constexpr double kSinStep = 0.002822136951052505;
constexpr double kCosStep = 0.9999960177635856;
constexpr int64_t kQuarter = int64_t(1) << 30;

int64_t roundHalfAway(double v) { return int64_t(v < 0 ? v - 0.5 : v + 0.5); }

int64_t wrapToSemicircles(double value, double half, double full, double perUnit) {
  double wrapped = value - std::floor((value + half) / full) * full;
  // Far outside the circle the subtraction loses every digit; the exact remainder stays in range
  // (a value that is no number counts as 0), so the rounding's conversion is always defined.
  if (!(std::abs(wrapped) <= full)) {
    wrapped = std::isfinite(value) ? std::fmod(value, full) : 0.0;
    if (wrapped >= half) wrapped -= full;
    if (wrapped < -half) wrapped += full;
  }
  return roundHalfAway(wrapped * perUnit);
}

Semicircle_t lonFromWide(int64_t v) { return Semicircle_t(uint32_t(uint64_t(v))); }

void checkLat(int64_t lat) {
  if (lat < gcMinLat || lat > gcMaxLat) throw glo::OutOfRange_t(__FILE__, __LINE__);
}

// x lies in [w, e] going east from w.
bool inSpan(Semicircle_t x, Semicircle_t w, Semicircle_t e) {
  return (uint32_t(x) - uint32_t(w)) < (uint32_t(x) - uint32_t(e)) || x == e;
}

}  // namespace

// ---- positions

Position_t::Position_t(Semicircle_t lat, Semicircle_t lon) : mLat(lat), mLon(lon) { checkLat(lat); }

Position_t::Position_t(const glo::Vector3_t& v) {
  LonRadians(std::atan2(v.y, v.x));
  LatRadians(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
}

Position_t::Position_t(const PositionWithAlt_t& p) : Position_t(p.Position()) {}

void Position_t::Lat(Semicircle_t lat) {
  checkLat(lat);
  mLat = lat;
}

void Position_t::LatDegrees(double degrees) {
  const int64_t v = wrapToSemicircles(degrees, 180.0, 360.0, gcSemicirclesPerDegree);
  checkLat(v);
  mLat = Semicircle_t(v);
}

void Position_t::LonDegrees(double degrees) {
  mLon = lonFromWide(wrapToSemicircles(degrees, 180.0, 360.0, gcSemicirclesPerDegree));
}

void Position_t::LatRadians(double radians) {
  const int64_t v = wrapToSemicircles(radians, kPiForWrapping, kTwoPiForWrapping, gcSemicirclesPerRadian);
  checkLat(v);
  mLat = Semicircle_t(v);
}

void Position_t::LonRadians(double radians) {
  mLon = lonFromWide(wrapToSemicircles(radians, kPiForWrapping, kTwoPiForWrapping, gcSemicirclesPerRadian));
}

glo::Vector3_t Position_t::Cartesian() const {
  const double lat = mLat / gcSemicirclesPerRadian, lon = mLon / gcSemicirclesPerRadian;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

PositionWithAlt_t::PositionWithAlt_t(Semicircle_t lat, Semicircle_t lon, glo::Optional_t<double> altitude)
    : mPosition(lat, lon), mAltitude(altitude) {}

// ---- distances and courses

void NorthEast(const glo::Vector3_t& p, glo::Vector3_t& north, glo::Vector3_t& east) {
  const double r = std::sqrt(std::max(0.0, 1 - p.z * p.z));
  if (r < gcEpsilon) {
    east = {1, 0, 0};
    north = {0, p.z, 0};
    return;
  }
  east = {-p.y / r, p.x / r, 0};
  north = {-p.x * p.z / r, -p.y * p.z / r, r};
}

double Perturbation(double a, double b, double sigma) {
  const double s = std::sin(sigma), c = std::cos(sigma);
  if (s <= kCorrectionThreshold) return 0;
  const double P = (a + b) * (a + b) / (c + 1);
  const double Q = (a - b) * (a - b) / (1 - c);
  return (3 * s * (P - Q) - sigma * (P + Q)) * 0.25 * kFlattening;
}

double Distance(const Position_t& p, const Position_t& q) {
  const glo::Vector3_t P = p.Cartesian(), Q = q.Cartesian();
  const double sigma = std::atan2(P.Cross(Q).Length(), P.Dot(Q));
  return (sigma + Perturbation(P.z, Q.z, sigma)) * gcEarthRadius;
}

double NormalizeBearing(double bearing) {
  double b = std::fmod(bearing, 360.0);
  if ((b > -0.0001 && b < 0.00001) || (b > 359.9999 && b < 360.00001)) return 0;
  if (b < 0) b += 360;
  return b;
}

Vector_t::Vector_t(const Position_t& start, double distance, double bearing)
    : mStart(start), mDistance(distance), mBearing(NormalizeBearing(bearing)) {}

Vector_t::Vector_t(const Line_t& line)
    : mStart(line.Start()), mDistance(geo::Distance(line.Start(), line.End())), mBearing(0) {
  const glo::Vector3_t P = line.Start().Cartesian(), Q = line.End().Cartesian();
  const double c = P.Cross(Q).Length();
  if (c <= gcEpsilon) return;
  glo::Vector3_t N, E;
  NorthEast(P, N, E);
  mBearing = NormalizeBearing(std::atan2(E.Dot(Q) / c, N.Dot(Q) / c) * kDegreesPerRadian);
}

Line_t::Line_t(const Vector_t& vector) : mStart(vector.Start()) {
  const glo::Vector3_t P = mStart.Cartesian();
  glo::Vector3_t N, E;
  NorthEast(P, N, E);
  const double b = vector.Bearing() / kDegreesPerRadian;
  const glo::Vector3_t D = N * std::cos(b) + E * std::sin(b);
  const double sigma0 = vector.Distance() / gcEarthRadius;
  const glo::Vector3_t Q0 = P * std::cos(sigma0) + D * std::sin(sigma0);
  const double sigma1 = sigma0 - Perturbation(P.z, Q0.z, sigma0);
  mEnd = Position_t(P * std::cos(sigma1) + D * std::sin(sigma1));
}

void Line_t::Project(const Position_t& x, double& crossTrack, Position_t& foot, int& relation) const {
  const glo::Vector3_t A = mStart.Cartesian(), B = mEnd.Cartesian(), X = x.Cartesian();
  glo::Vector3_t n = A.Cross(B);
  if (n.Length() <= gcEpsilon) {
    n = std::sqrt(A.x * A.x + A.y * A.y) >= gcEpsilon ? glo::Vector3_t(A.y, -A.x, 0) : glo::Vector3_t(0, A.z, 0);
  }
  n.Normalize();
  const double d = n.Dot(X);
  const double across = n.Cross(X).Length();
  crossTrack = std::atan2(d, across) * gcEarthRadius;
  const glo::Vector3_t F = across >= gcEpsilon ? (X - n * d) / across : A;
  if (F.Cross(A).Dot(n) > 0) relation = 0;
  else relation = F.Cross(B).Dot(n) >= 0 ? 1 : 2;
  foot = Position_t(F);
}

Polyline_t Line_t::GreatCircle() const {
  Polyline_t line;
  line.push_back(mStart);
  if (mStart == mEnd) return line;
  glo::Vector3_t P = mStart.Cartesian();
  const glo::Vector3_t Q = mEnd.Cartesian();
  for (double c = P.Cross(Q).Length(); c > kStep; c = P.Cross(Q).Length()) {
    glo::Vector3_t N, E;
    NorthEast(P, N, E);
    const glo::Vector3_t D = (N * N.Dot(Q) + E * E.Dot(Q)) / c;
    P = P * kCosStep + D * kSinStep;
    line.push_back(Position_t(P));
  }
  line.push_back(mEnd);
  return line;
}

// ---- boxes

Box_t::Box_t(const BoxWithAlt_t& box) : mEmpty(box.IsEmpty()) {
  if (!mEmpty) {
    mNE = box.NE().Position();
    mSW = box.SW().Position();
  }
}

Box_t::Box_t(const Polyline_t& polyline) {
  for (const auto& p : polyline) *this = Union(*this, Box_t(p, p));
}

const Position_t& Box_t::NE() const {
  if (mEmpty) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return mNE;
}

const Position_t& Box_t::SW() const {
  if (mEmpty) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return mSW;
}

const PositionWithAlt_t& BoxWithAlt_t::NE() const {
  if (mEmpty) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return mNE;
}

const PositionWithAlt_t& BoxWithAlt_t::SW() const {
  if (mEmpty) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return mSW;
}

void Box_t::InitBox(const Position_t& centre, Semidiff_t lonHalfSpan, Semidiff_t latHalfSpan) {
  const int64_t north = std::min<int64_t>(int64_t(centre.Lat()) + latHalfSpan, kQuarter);
  const int64_t south = std::max<int64_t>(int64_t(centre.Lat()) - latHalfSpan, -kQuarter);
  mNE = Position_t(Semicircle_t(north), Semicircle_t(uint32_t(centre.Lon()) + lonHalfSpan));
  mSW = Position_t(Semicircle_t(south), Semicircle_t(uint32_t(centre.Lon()) - lonHalfSpan));
}

void Box_t::Expand(Semidiff_t latAmount, Semidiff_t lonAmount) {
  if (mEmpty) throw glo::OutOfRange_t(__FILE__, __LINE__);
  const int64_t north = std::min<int64_t>(int64_t(mNE.Lat()) + latAmount, kQuarter);
  const int64_t south = std::max<int64_t>(int64_t(mSW.Lat()) - latAmount, -kQuarter);
  const uint64_t span = uint64_t(uint32_t(mNE.Lon()) - uint32_t(mSW.Lon())) + 2 * uint64_t(lonAmount);
  Semicircle_t east, west;
  if (span >= (uint64_t(1) << 32)) {
    const int32_t sum = int32_t(uint32_t(mSW.Lon()) + uint32_t(mNE.Lon()));
    const int32_t m = sum / 2;
    west = Semicircle_t(uint32_t(m) + 0x80000000u);
    east = Semicircle_t(uint32_t(m) + 0x7FFFFFFFu);
  } else {
    east = Semicircle_t(uint32_t(mNE.Lon()) + lonAmount);
    west = Semicircle_t(uint32_t(mSW.Lon()) - lonAmount);
  }
  mNE = Position_t(Semicircle_t(north), east);
  mSW = Position_t(Semicircle_t(south), west);
}

bool Box_t::LonOverlaps(const Box_t& o) const {
  if (mEmpty || o.mEmpty) return false;
  const Semicircle_t w = West(), e = East(), ow = o.West(), oe = o.East();
  return inSpan(oe, w, e) || inSpan(ow, w, e) || inSpan(e, ow, oe) || inSpan(w, ow, oe);
}

bool Box_t::Overlaps(const Box_t& o) const {
  return !mEmpty && !o.mEmpty && North() >= o.South() && o.North() >= South() && LonOverlaps(o);
}

namespace {
bool eachHoldsTheOther(const Box_t& a, const Box_t& b) {
  return inSpan(a.East(), b.West(), b.East()) && inSpan(a.West(), b.West(), b.East()) &&
         inSpan(b.East(), a.West(), a.East()) && inSpan(b.West(), a.West(), a.East());
}
}  // namespace

void Box_t::Minimize() {
  if (mEmpty) return;
  const Semicircle_t north = std::max(mNE.Lat(), mSW.Lat()), south = std::min(mNE.Lat(), mSW.Lat());
  Semicircle_t east = mNE.Lon(), west = mSW.Lon();
  // Eastward distance from west to east against the distance the other way round (modulo 2^32).
  if (uint32_t(east) - uint32_t(west) > uint32_t(west) - uint32_t(east)) std::swap(east, west);
  mNE = Position_t(north, east);
  mSW = Position_t(south, west);
}

Box_t Box_t::Union(const Box_t& a, const Box_t& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  const Semicircle_t north = std::max(a.North(), b.North()), south = std::min(a.South(), b.South());
  Semicircle_t west, east;
  if (eachHoldsTheOther(a, b)) {
    if (a.West() == a.East() && a.East() == b.West() && b.West() == b.East()) {
      west = east = a.West();
    } else if (a.West() == b.West() && a.East() == b.East()) {
      west = a.West();
      east = a.East();
    } else {
      west = INT32_MIN;
      east = INT32_MAX;
    }
  } else if (!a.LonOverlaps(b)) {
    const uint32_t g1 = uint32_t(b.West()) - uint32_t(a.East());
    const uint32_t g2 = uint32_t(a.West()) - uint32_t(b.East());
    if (g1 < g2) {
      west = a.West();
      east = b.East();
    } else {
      west = b.West();
      east = a.East();
    }
  } else {
    west = inSpan(b.West(), a.West(), a.East()) ? a.West() : b.West();
    east = inSpan(b.East(), a.West(), a.East()) ? a.East() : b.East();
  }
  return Box_t(Position_t(north, east), Position_t(south, west));
}

Box_t Box_t::Intersect(const Box_t& a, const Box_t& b) {
  if (a.IsEmpty() || b.IsEmpty() || !a.Overlaps(b)) return Box_t();
  const Semicircle_t north = std::min(a.North(), b.North()), south = std::max(a.South(), b.South());
  Semicircle_t west, east;
  if (eachHoldsTheOther(a, b)) {
    west = a.West();
    east = a.East();
  } else {
    west = inSpan(b.West(), a.West(), a.East()) ? b.West() : a.West();
    east = inSpan(b.East(), a.West(), a.East()) ? b.East() : a.East();
  }
  return Box_t(Position_t(north, east), Position_t(south, west));
}

// ---- polylines

Polyline_t::Polyline_t(const Box_t& box) {
  const Position_t nw(box.North(), box.West()), sw(box.South(), box.West()), se(box.South(), box.East()),
      ne(box.North(), box.East());
  mPositions = {nw, sw, se, ne, nw};
}

Polyline_t::Polyline_t(const Circle_t& circle, uint32_t count, double startBearing, double endBearing) {
  glo::Assert(count >= 2, __FILE__, __LINE__);
  if (circle.radius == 0) return;
  const double radius = circle.radius * gcMetresPerSemicircle;
  const double s = NormalizeBearing(startBearing);
  double e = NormalizeBearing(endBearing);
  if (s >= e) e += 360;
  const double step = (e - s) / (count - 1);
  for (uint32_t i = 0; i < count; ++i)
    mPositions.push_back(Line_t(Vector_t(circle.centre, radius, NormalizeBearing(s + i * step))).End());
}

Polyline_t::Polyline_t(const PolylineWithAlt_t& polyline) {
  for (const auto& p : polyline.Positions()) mPositions.push_back(p.Position());
}

Polyline_t& Polyline_t::operator+=(const Polyline_t& other) {
  const Positions_t copy = other.mPositions;
  for (const auto& p : copy) push_back(p);
  return *this;
}

double Polyline_t::Area() const {
  if (mPositions.empty()) return 0;
  // Longitudes unwrapped: each one the previous plus the shorter way round to it.
  std::vector<double> lon(mPositions.size());
  lon[0] = mPositions[0].Lon();
  for (size_t i = 1; i < mPositions.size(); ++i)
    lon[i] = lon[i - 1] + double(int32_t(uint32_t(mPositions[i].Lon()) - uint32_t(mPositions[i - 1].Lon())));
  double sum = 0;
  int64_t largest = mPositions[0].Lat(), smallest = mPositions[0].Lat();
  const size_t n = mPositions.size();
  for (size_t i = 1; i < n; ++i) {
    sum += double(mPositions[i].Lat()) * lon[i - 1] - double(mPositions[i - 1].Lat()) * lon[i];
    largest = std::max<int64_t>(largest, mPositions[i].Lat());
    smallest = std::min<int64_t>(smallest, mPositions[i].Lat());
  }
  sum += double(mPositions[0].Lat()) * lon[n - 1] - double(mPositions[n - 1].Lat()) * lon[0];
  const int64_t m = (largest + smallest) / 2;
  return std::fabs(sum * 0.5 * std::cos(double(m) / gcSemicirclesPerRadian) * gcMetresPerSemicircle *
                   gcMetresPerSemicircle);
}

bool Polyline_t::ProjectedPosition(const Position_t& x, Position_t& position, const_iterator& at,
                                   double& distance) const {
  if (mPositions.empty()) return false;
  double best = DBL_MAX;
  for (size_t i = 0; i + 1 < mPositions.size(); ++i) {
    double cross = 0;
    Position_t foot;
    int relation = 0;
    Line_t(mPositions[i], mPositions[i + 1]).Project(x, cross, foot, relation);
    if (relation == 1 && std::fabs(cross) < best) {
      best = std::fabs(cross);
      position = foot;
      at = begin() + long(i + 1);
    }
    const double d = Distance(x, mPositions[i]);
    if (d < best) {
      best = d;
      position = mPositions[i];
      at = begin() + long(i + 1);
    }
  }
  const double last = Distance(x, mPositions.back());
  if (last < best) {
    best = last;
    position = mPositions.back();
    at = end();
  }
  distance = best;
  return true;
}

Polyline_t::const_iterator Polyline_t::ClosestPoint(const Circle_t& circle) const {
  Box_t around;
  around.SetEmpty(false);
  around.InitBox(circle.centre, circle.radius, circle.radius);
  if (!Box_t(*this).Overlaps(around)) return end();
  const double r = circle.radius * gcMetresPerSemicircle;
  double best = DBL_MAX;
  const_iterator result = end();
  for (size_t i = 0; i < mPositions.size(); ++i) {
    const double d = Distance(circle.centre, mPositions[i]);
    if (d <= r && d < best) {
      result = begin() + long(i);
      best = d;
      continue;
    }
    if (i + 1 >= mPositions.size()) continue;
    double cross = 0;
    Position_t foot;
    int relation = 0;
    Line_t(mPositions[i], mPositions[i + 1]).Project(circle.centre, cross, foot, relation);
    if (relation == 1 && std::fabs(cross) <= r) {
      const double oldBest = best;
      best = std::min(best, d);
      if (d <= oldBest) result = begin() + long(i);
      const double next = Distance(circle.centre, mPositions[i + 1]);
      if (next < best) {
        result = begin() + long(i + 1);
        best = next;
      }
    }
  }
  return result;
}

// ---- binary streams

bin::ostream& operator<<(bin::ostream& s, const Position_t& p) { return s << int32_t(p.Lat()) << int32_t(p.Lon()); }

bin::istream& operator>>(bin::istream& s, Position_t& p) {
  int32_t lat = 0, lon = 0;
  s >> lat >> lon;
  if (!s.good()) return s;
  if (lat < gcMinLat || lat > gcMaxLat) {
    s.setstate(bin::ios::badbit);
    return s;
  }
  p = Position_t(lat, lon);
  return s;
}

bin::ostream& operator<<(bin::ostream& s, const PositionWithAlt_t& p) {
  s << p.Position() << p.Altitude().has_value();
  if (p.Altitude()) s << *p.Altitude();
  return s;
}

namespace {
void readWithAlt(bin::istream& s, PositionWithAlt_t& p, bool alwaysAltitude) {
  int32_t lat = 0, lon = 0;
  bool known = false;
  double altitude = 0;
  s >> lat >> lon >> known;
  if (known || alwaysAltitude) s >> altitude;
  if (!s.good()) return;
  if (lat < gcMinLat || lat > gcMaxLat) {
    s.setstate(bin::ios::badbit);
    return;
  }
  p = PositionWithAlt_t(Position_t(lat, lon), known ? glo::Optional_t<double>(altitude) : glo::Optional_t<double>());
}
}  // namespace

bin::istream& operator>>(bin::istream& s, PositionWithAlt_t& p) {
  readWithAlt(s, p, false);
  return s;
}

bin::ostream& operator<<(bin::ostream& s, const Box_t& b) {
  s << b.IsEmpty();
  if (!b.IsEmpty()) s << b.NE() << b.SW();
  return s;
}

bin::istream& operator>>(bin::istream& s, Box_t& b) {
  bool empty = true;
  s >> empty;
  if (!s.good()) return s;
  Box_t read;
  read.SetEmpty(empty);
  if (!empty) {
    Position_t ne, sw;
    s >> ne;
    s >> sw;
    read.SetCorners(ne, sw);
  }
  b = read;
  return s;
}

void WriteDocument(bin::ostream& s, unsigned dataVersion, const PositionWithAlt_t& p) {
  if (dataVersion > 101) {
    s << p;
    return;
  }
  s << p.Position() << p.Altitude().has_value() << (p.Altitude() ? *p.Altitude() : 0.0);
}

void ReadDocument(bin::istream& s, unsigned dataVersion, PositionWithAlt_t& p) {
  readWithAlt(s, p, dataVersion <= 101);
}

void WriteDocument(bin::ostream& s, unsigned, const Polyline_t& polyline) {
  if (polyline.size() > 0xFFFFFFFFull) throw glo::OutOfRange_t(__FILE__, __LINE__);
  s << uint32_t(polyline.size());
  for (const auto& p : polyline) s << p;
}

void ReadDocument(bin::istream& s, unsigned, Polyline_t& polyline) {
  uint32_t count = 0;
  s >> count;
  Polyline_t read;
  for (uint32_t i = 0; i < count && s.good(); ++i) {
    Position_t p;
    s >> p;
    if (s.good()) read.push_back(p);
  }
  if (s.good()) polyline = read;
}

// ---- call stacks

thr::Stack_t& operator<<(thr::Stack_t& s, const Position_t& p) { return s << p.Lat() << p.Lon(); }

thr::Stack_t& operator>>(thr::Stack_t& s, Position_t& p) {
  Semicircle_t lat = 0, lon = 0;
  s >> lon >> lat;
  p = Position_t(lat, lon);
  return s;
}

thr::Stack_t& operator<<(thr::Stack_t& s, const Box_t& b) {
  if (!b.IsEmpty()) s << b.SW() << b.NE();
  return s << b.IsEmpty();
}

thr::Stack_t& operator>>(thr::Stack_t& s, Box_t& b) {
  bool empty = true;
  s >> empty;
  Box_t read;
  read.SetEmpty(empty);
  if (!empty) {
    Position_t ne, sw;
    s >> ne >> sw;
    read.SetCorners(ne, sw);
  }
  b = read;
  return s;
}

}  // namespace geo
