// Positions in semicircles, distances, courses, projections, polylines and wrapping boxes; the
// three-dimensional vector; the stream and stack forms.

#include "BIN/BIN_Stream.h"
#include "GEO/GEO_Geometry.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_Vector3.h"
#include "THR/THR_Stack.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using geo::Position_t;

Position_t degrees(double lat, double lon) {
  Position_t p;
  p.LatDegrees(lat);
  p.LonDegrees(lon);
  return p;
}

TEST(LegacyGeometryTest, DegreesBecomeRoundedWrappedSemicircles) {
  Position_t p;
  p.LatDegrees(90);
  EXPECT_EQ(p.Lat(), 1073741824);
  EXPECT_THROW(p.LatDegrees(90.00001), glo::OutOfRange_t);
  p.LatDegrees(270);
  EXPECT_EQ(p.Lat(), -1073741824);
  p.LonDegrees(180);
  EXPECT_EQ(p.Lon(), INT32_MIN);
  p.LonDegrees(-180.5);
  EXPECT_EQ(p.Lon(), int32_t(std::llround(179.5 * 2147483648.0 / 180.0)));
  EXPECT_THROW(Position_t(1073741825, 0), glo::OutOfRange_t);
}

TEST(LegacyGeometryTest, DistancesAndCourses) {
  EXPECT_EQ(geo::Distance(degrees(10, 20), degrees(10, 20)), 0.0);
  EXPECT_NEAR(geo::Distance(Position_t(0, 0), Position_t(0, 11930465)), 2 * M_PI * 6378137 / 360, 0.01);

  const struct { double bearing, normalised; } bearings[] = {{-0.00005, 0}, {359.99995, 0}, {-90, 270}, {450, 90}};
  for (const auto& b : bearings)
    EXPECT_EQ(geo::Vector_t(Position_t(), 1, b.bearing).Bearing(), b.normalised) << b.bearing;

  const geo::Vector_t still(geo::Line_t(degrees(1, 1), degrees(1, 1)));
  EXPECT_EQ(still.Distance(), 0);
  EXPECT_EQ(still.Bearing(), 0);

  // There and back: 10 km east, then the course between the ends.
  const Position_t start = degrees(45, 7);
  const geo::Line_t line(geo::Vector_t(start, 10000, 90));
  const geo::Vector_t measured(line);
  EXPECT_NEAR(measured.Distance(), 10000, 0.5);
  EXPECT_NEAR(measured.Bearing(), 90, 0.1);

  const auto circle = geo::Line_t(geo::Vector_t(degrees(0, 0), 50000, 0)).GreatCircle();
  ASSERT_EQ(circle.size(), 4u);
  // Steps of 18 km on the sphere (the ellipsoid correction is not part of the steps).
  const auto sphere = [&](size_t i) {
    const auto p = circle.Positions()[0].Cartesian(), q = circle.Positions()[i].Cartesian();
    return std::atan2(p.Cross(q).Length(), p.Dot(q)) * geo::gcEarthRadius;
  };
  EXPECT_NEAR(sphere(1), 18000, 1);
  EXPECT_NEAR(sphere(2), 36000, 1);
  EXPECT_EQ(geo::Line_t(start, start).GreatCircle().size(), 1u);
}

TEST(LegacyGeometryTest, ProjectionOntoASegment) {
  const geo::Line_t line(degrees(0, 0), degrees(0, 1));
  const struct {
    Position_t x;
    int relation;
    bool leftOfCourse;
  } cases[] = {{degrees(0.01, 0.5), 1, true},
               {degrees(-0.01, 0.5), 1, false},
               {degrees(0, -0.5), 0, true},
               {degrees(0, 1.5), 2, true}};
  for (const auto& c : cases) {
    double cross = 0;
    Position_t foot;
    int relation = -1;
    line.Project(c.x, cross, foot, relation);
    EXPECT_EQ(relation, c.relation);
    if (c.relation == 1) {
      EXPECT_NEAR(std::fabs(cross), 1113.2, 2);
      EXPECT_EQ(cross > 0, c.leftOfCourse);
      EXPECT_NEAR(foot.LonDegrees(), 0.5, 1e-6);
    }
  }
}

TEST(LegacyGeometryTest, BoxesWrapAtTheAntimeridian) {
  const geo::Box_t across(degrees(10, -170), degrees(0, 170));
  EXPECT_EQ(across.Width(), uint32_t(std::llround(20 * 11930464.711111112)));
  const Position_t inside = degrees(5, 175);
  EXPECT_EQ(geo::Box_t::Union(across, geo::Box_t(inside, inside)).West(), across.West());
  EXPECT_EQ(geo::Box_t::Union(across, geo::Box_t(inside, inside)).East(), across.East());
  EXPECT_TRUE(across.Overlaps(geo::Box_t(inside, inside)));
  EXPECT_FALSE(across.Overlaps(geo::Box_t(degrees(5, 0), degrees(4, -1))));

  // Each holds both edges of the other and together they go round.
  const geo::Box_t half(degrees(1, 90), degrees(0, -90)), rest(degrees(1, -60), degrees(0, 60));
  const geo::Box_t all = geo::Box_t::Union(half, rest);
  EXPECT_EQ(all.West(), INT32_MIN);
  EXPECT_EQ(all.East(), INT32_MAX);

  // Disjoint spans close the smaller gap.
  const geo::Box_t a(degrees(1, 10), degrees(0, 0)), b(degrees(1, 30), degrees(0, 20));
  const geo::Box_t u = geo::Box_t::Union(a, b);
  EXPECT_EQ(u.West(), a.West());
  EXPECT_EQ(u.East(), b.East());
  const geo::Box_t i =
      geo::Box_t::Intersect(geo::Box_t(degrees(2, 20), degrees(0, 0)), geo::Box_t(degrees(3, 30), degrees(1, 10)));
  EXPECT_EQ(i.North(), degrees(2, 0).Lat());
  EXPECT_EQ(i.South(), degrees(1, 0).Lat());
  EXPECT_EQ(i.West(), degrees(0, 10).Lon());
  EXPECT_EQ(i.East(), degrees(0, 20).Lon());
  EXPECT_TRUE(geo::Box_t::Intersect(a, b).IsEmpty());

  geo::Box_t wide(degrees(1, 170), degrees(0, -170));
  wide.Expand(0, 0x80000000u);
  EXPECT_EQ(uint32_t(wide.East()) - uint32_t(wide.West()), 0xFFFFFFFFu);
  EXPECT_THROW(geo::Box_t().NE(), glo::OutOfRange_t);
  EXPECT_THROW(geo::Box_t().Expand(1, 1), glo::OutOfRange_t);
}

TEST(LegacyGeometryTest, PolylineAreaUnwrapsAtTheAntimeridian) {
  // The same one-degree square, once at the prime meridian and once across the antimeridian.
  geo::Polyline_t here, across;
  for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}})
    here.push_back(degrees(lat, lon));
  for (const auto& [lat, lon] :
       std::vector<std::pair<double, double>>{{0, 179.5}, {1, 179.5}, {1, -179.5}, {0, -179.5}})
    across.push_back(degrees(lat, lon));
  EXPECT_GT(here.Area(), 1.2e10);
  EXPECT_NEAR(across.Area(), here.Area(), here.Area() * 1e-6);
  EXPECT_EQ(geo::Polyline_t().Area(), 0);
  EXPECT_EQ(geo::Polyline_t(geo::Box_t(degrees(1, 1), degrees(0, 0))).size(), 5u);
}

TEST(LegacyGeometryTest, NearestPointsOfAPolyline) {
  geo::Polyline_t line;
  line.push_back(degrees(0, 0));
  line.push_back(degrees(0, 1));
  line.push_back(degrees(0, 2));
  Position_t at;
  geo::Polyline_t::const_iterator where;
  double distance = 0;
  ASSERT_TRUE(line.ProjectedPosition(degrees(0.001, 1.5), at, where, distance));
  EXPECT_NEAR(distance, 111.3, 1);
  EXPECT_EQ(where, line.begin() + 2);
  EXPECT_FALSE(geo::Polyline_t().ProjectedPosition(at, at, where, distance));

  geo::Circle_t circle{degrees(0, 1.001), 200000};  // about 1.9 km
  EXPECT_EQ(line.ClosestPoint(circle), line.begin() + 1);
  EXPECT_EQ(line.ClosestPoint(geo::Circle_t{degrees(40, 40), 1000}), line.end());

  const geo::Polyline_t ring(geo::Circle_t{degrees(0, 0), 100000}, 5, 0, 0);
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_NEAR(geo::Distance(degrees(0, 0), ring.Positions()[1]), 100000 * geo::gcMetresPerSemicircle, 1);
  EXPECT_THROW(geo::Polyline_t(geo::Circle_t{degrees(0, 0), 10}, 1, 0, 0), glo::Assert_t);
}

TEST(LegacyGeometryTest, StreamAndStackForms) {
  bin::stringstream s;
  s << geo::PositionWithAlt_t(Position_t(1, 2)) << geo::PositionWithAlt_t(Position_t(3, 4), 5.0);
  EXPECT_EQ(s.Buffer().size(), 9u + 17u);
  geo::PositionWithAlt_t a, b;
  s >> a >> b;
  EXPECT_FALSE(a.Altitude().has_value());
  EXPECT_EQ(*b.Altitude(), 5.0);

  bin::stringstream v101, v102;
  geo::WriteDocument(v101, 101, geo::PositionWithAlt_t(Position_t(1, 2)));
  geo::WriteDocument(v102, 102, geo::PositionWithAlt_t(Position_t(1, 2)));
  EXPECT_EQ(v101.Buffer().size(), 17u);
  EXPECT_EQ(v102.Buffer().size(), 9u);
  geo::PositionWithAlt_t old;
  geo::ReadDocument(v101, 101, old);
  EXPECT_TRUE(v101.good());
  EXPECT_EQ(old.Position(), Position_t(1, 2));

  bin::stringstream bad;
  bad << int32_t(1073741825) << int32_t(0);
  Position_t kept(7, 8);
  bad >> kept;
  EXPECT_TRUE(bad.bad());
  EXPECT_EQ(kept, Position_t(7, 8));

  geo::Polyline_t line;
  line.push_back(Position_t(1, 1));
  line.push_back(Position_t(2, 2));
  bin::stringstream doc;
  geo::WriteDocument(doc, 102, line);
  geo::Polyline_t readBack;
  geo::ReadDocument(doc, 102, readBack);
  EXPECT_TRUE(readBack.Equal(line));

  const geo::Box_t box(Position_t(10, 20), Position_t(-10, -20));
  thr::Stack_t stack;
  stack << box << geo::Box_t() << Position_t(5, 6);
  EXPECT_EQ(stack.Size(), 17u + 1u + 8u);
  Position_t p;
  geo::Box_t empty, full;
  stack >> p >> empty >> full;
  EXPECT_EQ(p, Position_t(5, 6));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(full.NE(), box.NE());
  EXPECT_EQ(full.SW(), box.SW());
}

TEST(LegacyVector3Test, AnglesNormalsAndTransforms) {
  using glo::Vector3_t;
  EXPECT_NEAR(Vector3_t(1, 0, 0).AngleDegrees(Vector3_t(0, 2, 0)), 90, 1e-9);
  EXPECT_DOUBLE_EQ(Vector3_t(1, 1, 0).AngleDegrees(Vector3_t(2, 2, 0)), 0);
  EXPECT_NEAR(Vector3_t(1, 0, 0).AngleDegrees(Vector3_t(-1, 0, 0)), 180, 1e-9);
  EXPECT_EQ(Vector3_t::Normal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Vector3_t(0, 0, -1));
  EXPECT_EQ(Vector3_t::Normal({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}), Vector3_t(0, 0, 1));
  Vector3_t zero;
  zero.Normalize();
  EXPECT_EQ(zero, Vector3_t());
  Vector3_t v(1, 2, 3);
  v.Transform({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1});
  EXPECT_EQ(v, Vector3_t(1, 2, 3));
  v /= 2;
  EXPECT_EQ(v, Vector3_t(0.5, 1, 1.5));
}

}  // namespace
