// Courses, their laps and points, and the selections of courses and workouts a device can hold:
// statistics from the laps, the distance repair of a course's track, the binary forms by data
// version, and the four limit-driven selections.

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_Course.h"
#include "FDB/FDB_CourseData.h"
#include "FDB/FDB_CourseDocument.h"
#include "FDB/FDB_DataSizeFunctor.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Folder.h"
#include "FDB/FDB_Step.h"
#include "FDB/FDB_WorkoutData.h"
#include "FdbTestSupport.h"
#include "GEO/GEO_Geometry.h"
#include "LegacyTestEnv.h"
#include "TCX/TC2/TC2_All.h"
#include "THR/THR_Object.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Path.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fdbtest;

namespace {

const glo::Time_t kStart(int64_t(1236236889));  // 2009-03-05 07:08:09 UTC

glo::Time_t at(int seconds) { return glo::Time_t(kStart.Seconds() + seconds); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string xmlOf(const xml::Element_t& element, const std::wstring& name) {
  return tcxtest::Canonical(tcxtest::WriteElement(element, name, tc2::gXmlNamespace));
}

template <typename T>
T parse(const std::string& inner, const std::string& name) {
  const tcxtest::Dom dom("<" + name + " xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\" " +
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + inner + "</" + name + ">");
  return T(dom.Root(), dom.Stream());
}

fdb::CourseLap_t lap(int number, double seconds, glo::Optional_t<uint8_t> heartRate,
                     glo::Optional_t<uint8_t> maximum = {}, glo::Optional_t<uint16_t> power = {}) {
  const ftx::CourseLap_t record(seconds, {}, {}, {}, {}, 1000.0f, heartRate, maximum, ftx::eActive, ftx::Cadence_t());
  return fdb::CourseLap_t(number, record, power);
}

fdb::Course_t course(const std::wstring& name, size_t laps, size_t trackPoints) {
  fdb::Course_t out;
  out.Name(name);
  fdb::Course_t::Laps_t list;
  for (size_t i = 0; i < laps; ++i) list.push_back(lap(int(i + 1), 60, {}));
  out.AddCourseLaps(list);
  if (trackPoints > 0) {
    fdb::FitnessTrackSegments_t::Segment_t segment;
    for (size_t i = 0; i < trackPoints; ++i) {
      fdb::FitnessTrackPoint_t point;
      point.mDistance = float(i);
      segment.emplace(at(int(i)), point);
    }
    fdb::FitnessTrack_t track;
    track.AddSegment(segment);
    out.Track(track);
  }
  return out;
}

fdb::CoursePoints_t points(size_t n) {
  fdb::CoursePoints_t out;
  for (size_t i = 0; i < n; ++i)
    out.insert(fdb::CoursePoint_t(L"P" + std::to_wstring(i), at(int(i)), geo::Position_t(0.0, 0.0), {},
                                  ftx::CoursePoint_t::eGeneric));
  return out;
}

// A course as its writer puts it, read back from a document of the data version.
fdb::Course_t courseBack(const fdb::Course_t& written, uint16_t dataVersion) {
  const Bytes bytes = Written([&](doc::Output_t& out) { written.Write(out); });
  Reader reader(Bytes(bytes.begin() + 1, bytes.end()), dataVersion);
  fdb::Course_t read;
  read.Read(reader.in());
  return read;
}

// A track whose distances are 0, 100, 50 and 150 at four positions 0.001 degrees apart.
const std::string kDroppingTrack = [] {
  std::string track = "<Track>";
  const int distances[] = {0, 100, 50, 150};
  for (int i = 0; i < 4; ++i)
    track += "<Trackpoint><Time>2009-03-05T07:08:1" + std::to_string(i) + "Z</Time><Position><LatitudeDegrees>45.00" +
             std::to_string(i) + "</LatitudeDegrees><LongitudeDegrees>7</LongitudeDegrees></Position><DistanceMeters>" +
             std::to_string(distances[i]) + "</DistanceMeters></Trackpoint>";
  return track + "</Track>";
}();

std::vector<float> distances(const fdb::Course_t& course) {
  std::vector<float> out;
  for (const auto& [time, point] : *course.Track()) out.push_back(point.mDistance ? *point.mDistance : -1.0f);
  return out;
}

class NeverCancelled : public thr::CancelRequestedFunctor_t {};

// ---- Statistics and repair.

TEST(FdbCourse, ACourseWithoutLapsHasNoStatistics) {
  const fdb::Course_t empty;
  EXPECT_EQ(empty.Distance(), 0.0);
  EXPECT_EQ(empty.TimeSpan().Seconds(), 0.0);
  EXPECT_FALSE(empty.HeartRate());
  EXPECT_FALSE(empty.MaxHeartRate());
  EXPECT_FALSE(empty.AvgPower());
  EXPECT_EQ(empty.Cadence().Byte(), 255);
}

TEST(FdbCourse, HeartRatesAreWeightedByLapTimeAndALapWithoutOneAddsOnlyTime) {
  fdb::Course_t course;
  course.AddCourseLaps({lap(1, 60, uint8_t(120), uint8_t(160)), lap(2, 120, uint8_t(150), uint8_t(160)),
                        lap(3, 30, {}, {}, uint16_t(200))});
  ASSERT_TRUE(course.HeartRate());
  EXPECT_EQ(*course.HeartRate(), 140);
  EXPECT_EQ(*course.MaxHeartRate(), 160);
  EXPECT_EQ(course.TimeSpan().Seconds(), 210.0);
  EXPECT_EQ(course.Distance(), 3000.0);
  EXPECT_EQ(*course.AvgPower(), 200);
}

geo::Position_t degrees(double lat, double lon) {
  geo::Position_t position;
  position.LatDegrees(lat);
  position.LonDegrees(lon);
  return position;
}

TEST(FdbCourse, ADropInTrackDistanceIsRepairedFromThePreviousUnrepairedPoint) {
  fdb::Course_t course(parse<tc2::Course_t>("<Name>R</Name>" + kDroppingTrack, "Course"));
  EXPECT_EQ(distances(course), (std::vector<float>{0, 100, 50, 150}));  // TCX courses are kept as read
  const fdb::FitnessTrack_t track = *course.Track();
  std::vector<geo::Position_t> positions;
  for (const auto& [time, point] : track) positions.push_back(*point.mPosition);
  course.Track(track);
  const auto repaired = distances(course);
  const float step = float(geo::Distance(positions[1], positions[2]));
  EXPECT_GT(step, 100.0f);
  EXPECT_EQ(repaired[0], 0.0f);
  EXPECT_EQ(repaired[1], 100.0f);
  EXPECT_EQ(repaired[2], 100.0f + step);
  EXPECT_EQ(repaired[3], 150.0f);
  // Without a drop nothing changes; points without a position are passed over.
  fdb::Course_t steady(parse<tc2::Course_t>("<Name>S</Name>" + kDroppingTrack, "Course"));
  fdb::FitnessTrack_t rising;
  fdb::FitnessTrackSegments_t::Segment_t segment;
  fdb::FitnessTrackPoint_t point;
  point.mDistance = 10.0f;
  segment.emplace(at(0), point);
  point.mDistance = 5.0f;  // no position: never repaired
  segment.emplace(at(1), point);
  rising.AddSegment(segment);
  steady.Track(rising);
  EXPECT_EQ(distances(steady), (std::vector<float>{10, 5}));
}

// A course of the older layouts (no laps, no creator) whose track has the distances given.
Bytes olderCourse(const std::vector<float>& trackDistances) {
  return Written([&](doc::Output_t& out) {
    const doc::Output_t::Record_t record(out);
    out.Encoding(win::SystemEncoding());
    out.WString(L"R");
    out.Count(0);
    out.Bool(true);
    out.Count(1);
    out.Count(trackDistances.size());
    for (size_t i = 0; i < trackDistances.size(); ++i) {
      out.Time(at(int(i)));
      doc::WriteOptional(out, std::optional<geo::PositionWithAlt_t>(
                                  geo::PositionWithAlt_t(degrees(45.0 + 0.001 * double(i), 7.0), {})));
      doc::WriteOptional(out, std::optional<uint8_t>());
      ftx::Cadence_t().Write(out.Stream(), out.FormatVersion());
      out.U8(ftx::Trackpoint_t::eNotGiven);
      doc::WriteOptional(out, std::optional<float>(trackDistances[i]));
      doc::WriteOptional(out, std::optional<double>());
    }
    out.WString(L"");
  });
}

TEST(FdbCourse, DataVersion108RepairsTheTrackAnd109KeepsIt) {
  const Bytes bytes = olderCourse({0, 100, 50, 150});
  Reader kept(bytes, 109);
  fdb::Course_t read;
  read.Read(kept.in());
  EXPECT_TRUE(kept.atEnd());
  EXPECT_EQ(distances(read), (std::vector<float>{0, 100, 50, 150}));
  EXPECT_EQ(read.Creator().Source(), nullptr);
  Reader repaired(bytes, 108);
  read.Read(repaired.in());
  EXPECT_GT(distances(read)[2], 100.0f);
}

TEST(FdbCourse, BeforeDataVersion110ACourseHasNoCreatorAndItsLapsNoPowerBefore112) {
  fdb::Course_t course;
  course.Name(L"Hill");
  course.AddCourseLaps({lap(1, 60, uint8_t(120), {}, uint16_t(250))});
  course.Creator(fdb::CurrentApplicationCreator());
  EXPECT_NE(courseBack(course, 114).Creator().Source(), nullptr);
  EXPECT_EQ(*courseBack(course, 114).Laps()[0].AvgPower(), 250);
  // Data version 111 has no power field, 109 no creator either.
  fdb::Course_t older;
  older.Name(L"Hill");
  older.AddCourseLaps({lap(1, 60, uint8_t(120))});
  Bytes bytes = Written([&](doc::Output_t& out) { older.Write(out); });
  bytes.erase(bytes.begin());                                   // the tag is the dispatcher's
  ASSERT_EQ(Bytes(bytes.end() - 4, bytes.end()), Bytes(4, 0));  // power, track, notes, creator
  bytes.erase(bytes.end() - 4);
  Reader reader(bytes, 111);
  fdb::Course_t read;
  read.Read(reader.in());
  EXPECT_FALSE(read.Laps()[0].AvgPower());
  EXPECT_TRUE(reader.atEnd());
  bytes.pop_back();
  Reader before110(bytes, 109);
  fdb::Course_t old;
  old.Read(before110.in());
  EXPECT_EQ(old.Creator().Source(), nullptr);
  EXPECT_TRUE(before110.atEnd());
}

TEST(FdbCourse, ALapRecordTaggedSevenIsABadStreamAndABeginAltitudeNeedsItsPosition) {
  fdb::Course_t course;
  course.Name(L"Hill");
  ftx::CourseLap_t record(60.0, {}, 12.5, geo::Position_t(1.0, 2.0), 30.0, 500.0f, {}, {}, ftx::eActive,
                          ftx::Cadence_t());
  course.AddCourseLaps({fdb::CourseLap_t(1, record, {})});
  const fdb::Course_t back = courseBack(course, 114);
  EXPECT_FALSE(back.Laps()[0].Data().mBeginAltitude);
  EXPECT_EQ(*back.Laps()[0].Data().mEndAltitude, 30.0);

  Bytes bytes = Written([&](doc::Output_t& out) { course.Write(out); });
  const size_t lapTag = 1 + 5 + 8;  // the course's tag, "Hill" and its 0, the lap count
  ASSERT_EQ(bytes[lapTag], 8);
  bytes[lapTag] = 7;
  Reader reader(Bytes(bytes.begin() + 1, bytes.end()));
  fdb::Course_t read;
  read.Name(L"kept");
  EXPECT_THROW(read.Read(reader.in()), fdb::BadStream_t);
  EXPECT_EQ(read.Name(), L"kept");
}

TEST(FdbCourse, CoursePointsSortBeforeOtherNodesAndEqualTimesAreNotOrdered) {
  const fdb::CoursePoint_t a(L"A", at(5), geo::Position_t(0.0, 0.0), {}, ftx::CoursePoint_t::eSummit);
  const fdb::CoursePoint_t b(L"B", at(5), geo::Position_t(0.0, 0.0), {}, ftx::CoursePoint_t::eWater);
  const fdb::Course_t course;
  const fdb::Folder_t folder(L"F", false);
  EXPECT_TRUE(a < course);
  EXPECT_TRUE(a < folder);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  fdb::CoursePoint_t read;
  RoundTripNode(a, read);
  EXPECT_EQ(read.Name(), L"A");
  EXPECT_EQ(read.Type(), ftx::CoursePoint_t::eSummit);
  EXPECT_EQ(read.Time(), at(5));
}

TEST(FdbCourse, ALapWithHeartRateZeroWritesNoHeartRateElement) {
  const std::string zero = xmlOf(lap(1, 60, uint8_t(0)).XmlCourseLap(), L"Lap");
  EXPECT_FALSE(has(zero, "AverageHeartRateBpm")) << zero;
  const std::string some = xmlOf(lap(1, 60, uint8_t(130)).XmlCourseLap(), L"Lap");
  EXPECT_TRUE(has(some, "AverageHeartRateBpm")) << some;
  EXPECT_TRUE(has(some, "Value text=\"130\"")) << some;
}

TEST(FdbCourse, TheTcxFormCarriesLapsTrackPointsAndCreator) {
  fdb::Course_t written(parse<tc2::Course_t>("<Name>R</Name>" + kDroppingTrack, "Course"));
  written.AddCourseLaps({lap(1, 60, uint8_t(120), {}, uint16_t(180))});
  written.Notes(L"two\nlines");
  written.Creator(fdb::CurrentApplicationCreator());
  const fdb::CourseWithCoursePoints_t withPoints(written, points(2));
  const tc2::Course_t element = fdb::XmlCourseWithPoints(withPoints);
  const std::string text = xmlOf(element, L"Course");
  EXPECT_TRUE(has(text, "Name text=\"R\"")) << text;
  EXPECT_TRUE(has(text, "AvgWatts text=\"180\"")) << text;
  EXPECT_TRUE(has(text, "Name text=\"P1\"")) << text;
  EXPECT_TRUE(has(text, "}Creator")) << text;
  const fdb::Course_t read(element);
  EXPECT_EQ(read.Laps().size(), 1u);
  EXPECT_EQ(*read.Laps()[0].AvgPower(), 180);
  EXPECT_EQ(read.Track()->NumPoints(), 4u);
  EXPECT_EQ(read.Notes(), L"two\r\nlines");  // TCX line feeds are read as the model keeps them
  EXPECT_NE(read.Creator().Source(), nullptr);
}

// ---- Course selections.

ftx::CourseLimits_t limits(uint32_t courses, uint32_t laps, uint32_t coursePoints, uint32_t trackPoints) {
  return ftx::CourseLimits_t(courses, laps, coursePoints, trackPoints);
}

fdb::CourseData_t::Names_t selected(const fdb::CourseData_t& data, const ftx::CourseLimits_t& limits) {
  NeverCancelled cancel;
  fdb::CourseData_t::Names_t out;
  data.LimitTo(limits, data.CourseNames(), out, cancel, nullptr);
  return out;
}

TEST(FdbCourseData, TheTotalsStopAtTheFirstCourseThatBreaksALimit) {
  fdb::CourseData_t data;
  data.Insert(course(L"A", 2, 300), points(5));
  data.Insert(course(L"B", 1, 800), {});
  const auto percent = data.begin()->RawSizePercent(limits(10, 100, 200, 1000));
  EXPECT_EQ(percent[0], 10.0);
  EXPECT_EQ(percent[1], 2.0);
  EXPECT_EQ(percent[2], 30.0);
  EXPECT_EQ(percent[3], 2.5);
  EXPECT_EQ(selected(data, limits(10, 100, 200, 1000)), (fdb::CourseData_t::Names_t{L"A"}));
  NeverCancelled cancel;
  EXPECT_FALSE(data.WithinBounds(limits(10, 100, 200, 1000), data.CourseNames(), cancel, nullptr));
  EXPECT_DOUBLE_EQ(data.PercentSize(limits(10, 100, 200, 1000), data.CourseNames()), 110.0);
  // Exactly 100 % fits.
  EXPECT_EQ(selected(data, limits(10, 100, 200, 1100)), (fdb::CourseData_t::Names_t{L"A", L"B"}));
  fdb::CourseData_t out;
  data.LimitTo(limits(10, 100, 200, 1000), out, cancel, nullptr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.begin()->Points().size(), 5u);
}

class AcceptSmall : public fdb::DataSizeFunctor_t {
 public:
  bool Fits(const fdb::WorkoutWithSport_t&) override { return true; }
  bool Fits(const fdb::WorkoutData_t&) override { return true; }
  bool Fits(const fdb::CourseWithCoursePoints_t& course) override { return course.RawSize()[2] < 100; }
  void Account(const fdb::WorkoutWithSport_t&) override {}
  void Account(const fdb::CourseWithCoursePoints_t&) override { ++mAccounted; }
  double PercentSize(const fdb::WorkoutData_t&, const Names_t&) const override { return 0; }
  double PercentSize(const fdb::CourseData_t&, const Names_t& names) const override { return double(names.size()); }
  uint64_t FreeSpace(const fdb::WorkoutData_t&) const override { return 0; }
  uint64_t FreeSpace(const fdb::CourseData_t&, const Names_t&) const override { return 42; }
  int mAccounted = 0;
};

TEST(FdbCourseData, ASmallCourseAfterOneThatDoesNotFitIsLeftOutByLimitsButNotByAFunctor) {
  fdb::CourseData_t data;
  data.Insert(course(L"A", 1, 10), {});
  data.Insert(course(L"B", 1, 2000), {});
  data.Insert(course(L"C", 1, 10), {});
  EXPECT_EQ(selected(data, limits(10, 100, 200, 1000)), (fdb::CourseData_t::Names_t{L"A"}));
  AcceptSmall functor;
  NeverCancelled cancel;
  fdb::CourseData_t::Names_t out;
  ftx::Progress_t progress;
  data.LimitTo(functor, data.CourseNames(), out, cancel, &progress);
  EXPECT_EQ(out, (fdb::CourseData_t::Names_t{L"A", L"C"}));
  EXPECT_EQ(functor.mAccounted, 2);
  EXPECT_EQ(progress.CompletedCount(), 3u);
  EXPECT_EQ(data.PercentSize(functor, {L"A"}), 1.0);
  EXPECT_EQ(data.FreeSpaceRemaining(functor, {}), 42u);
}

TEST(FdbCourseData, NamesDifferingInCaseFindTheirOwnCourseFirstAndCountOnce) {
  fdb::CourseData_t data;
  data.Insert(course(L"Ride", 1, 0), {});
  data.Insert(course(L"ride", 1, 0), {});
  EXPECT_EQ(data.size(), 2u);
  EXPECT_EQ(data.NoCaseFind(L"ride")->Course().Name(), L"Ride");
  EXPECT_EQ(selected(data, limits(2, 100, 200, 1000)), (fdb::CourseData_t::Names_t{L"Ride", L"ride"}));
  EXPECT_DOUBLE_EQ(data.PercentSize(limits(4, 100, 200, 1000), {L"Ride", L"ride", L"RIDE"}), 50.0);
  fdb::CourseData_t out;
  data.GetCourseData({L"ride"}, out);
  EXPECT_EQ(out.begin()->Course().Name(), L"ride");
}

TEST(FdbCourseData, AnEmptyCollectionAndALimitOfZero) {
  const fdb::CourseData_t empty;
  NeverCancelled cancel;
  EXPECT_TRUE(selected(empty, limits(10, 10, 10, 10)).empty());
  EXPECT_TRUE(empty.WithinBounds(limits(10, 10, 10, 10), {}, cancel, nullptr));
  EXPECT_EQ(empty.PercentSize(limits(10, 10, 10, 10), {}), 0.0);

  fdb::CourseData_t withPoint, without;
  withPoint.Insert(course(L"A", 1, 0), points(1));
  without.Insert(course(L"A", 1, 0), {});
  without.Insert(course(L"B", 1, 0), {});
  EXPECT_TRUE(selected(withPoint, limits(10, 10, 0, 10)).empty());
  EXPECT_TRUE(std::isinf(withPoint.PercentSize(limits(10, 10, 0, 10), withPoint.CourseNames())));
  // No course points against a limit of none take no room, and the next course's points stop
  // the pass.
  EXPECT_EQ(selected(without, limits(10, 10, 0, 10)), (fdb::CourseData_t::Names_t{L"A", L"B"}));
  without.Insert(course(L"C", 1, 0), points(1));
  without.Insert(course(L"D", 1, 0), {});
  EXPECT_EQ(selected(without, limits(10, 10, 0, 10)), (fdb::CourseData_t::Names_t{L"A", L"B"}));
}

TEST(FdbCourseData, AddingACourseOfTheSameNameKeepsTheOneThere) {
  fdb::CourseData_t mine, theirs;
  mine.Insert(course(L"A", 1, 0), points(1));
  theirs.Insert(course(L"A", 3, 0), points(4));
  theirs.Insert(course(L"B", 1, 0), {});
  mine += theirs;
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine.begin()->Course().Laps().size(), 1u);
  EXPECT_EQ(mine.begin()->Points().size(), 1u);
}

TEST(FdbCourseData, EachCoursesFileIsItsOwnAndACourseDocumentReadsBack) {
  std::wstring path;
  {
    const fdb::CourseWithCoursePoints_t a(course(L"A", 1, 3), points(2));
    path = a.XmlFilePath();
    EXPECT_TRUE(win::FileExists(path));
    const std::string text = legacytest::ReadText(legacytest::Narrow(path));
    EXPECT_TRUE(has(text, "<Name>A</Name>")) << text;
    EXPECT_TRUE(has(text, "<Courses>")) << text;
    EXPECT_TRUE(has(text, "<Folders")) << text;
    const fdb::CourseWithCoursePoints_t copy = a;
    EXPECT_NE(copy.XmlFilePath(), path);
  }
  EXPECT_FALSE(win::FileExists(path));
  win::RemoveFolder(legacytest::Wide(win::PrivateTemporaryFolder() + "/CourseData"));
}

// ---- Workout selections.

fdb::Workout_t::Dates_t days(std::initializer_list<int> offsets) {
  fdb::Workout_t::Dates_t out;
  for (const int offset : offsets) out.insert(glo::Time_t(2026, 6, uint16_t(15 + offset)));
  return out;
}

fdb::WorkoutData_t workouts(std::initializer_list<std::pair<const wchar_t*, fdb::Workout_t::Dates_t>> list) {
  fdb::WorkoutData_t data;
  for (const auto& [name, dates] : list) {
    fdb::Steps_t steps;
    steps.Append(std::make_unique<fdb::LeafStep_t>(std::make_unique<fdb::DurationTime_t>(60),
                                                   std::make_unique<fdb::TargetOpen_t>(), false, L"S"));
    fdb::Workout_t workout(steps, fdb::UnknownCreator(), dates);
    workout.Name(name);
    data.Insert(workout, ftx::eRunning);
  }
  return data;
}

std::set<std::wstring> namesOf(const fdb::WorkoutData_t& data) { return data.WorkoutNames(); }

class WorkoutSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    fdb::SetClock([] { return glo::Time_t(2026, 6, 15); });
  }
  void TearDown() override {
    fdb::SetClock({});
    win::RemoveFolder(legacytest::Wide(win::PrivateTemporaryFolder() + "/WorkoutData"));
  }
  NeverCancelled mCancel;
};

TEST_F(WorkoutSelection, PlainLimitsStopAtTheFirstWorkoutThatDoesNotFit) {
  const auto data = workouts({{L"A", {}}, {L"B", days({1, 2})}, {L"C", {}}, {L"D", days({3})}});
  fdb::WorkoutData_t out;
  data.LimitTo(out, ftx::WorkoutLimits_t(3, 1, 5), mCancel, nullptr);
  EXPECT_EQ(namesOf(out), (std::set<std::wstring>{L"A", L"B"}));
  EXPECT_FALSE(data.WithinBounds(ftx::WorkoutLimits_t(3, 1, 5), mCancel, nullptr));
  EXPECT_TRUE(data.WithinBounds(ftx::WorkoutLimits_t(4, 2, 5), mCancel, nullptr));

  const auto two = workouts({{L"A", days({1, 2, 3})}, {L"B", days({4})}});
  two.LimitTo(out, ftx::WorkoutLimits_t(10, 10, 2), mCancel, nullptr);
  EXPECT_TRUE(out.empty());
  // Past dates count as occurrences here too.
  const auto past = workouts({{L"A", days({-3, -2})}});
  past.LimitTo(out, ftx::WorkoutLimits_t(10, 10, 1), mCancel, nullptr);
  EXPECT_TRUE(out.empty());
  EXPECT_DOUBLE_EQ(data.PercentSize(ftx::WorkoutLimits_t(4, 4, 6), data.WorkoutNames()), 100.0);
  // A limit of none is full with any item and empty without.
  EXPECT_DOUBLE_EQ(data.PercentSize(ftx::WorkoutLimits_t(10, 10, 0), {L"A"}), 10.0);  // its workout, not its dates
  EXPECT_DOUBLE_EQ(data.PercentSize(ftx::WorkoutLimits_t(10, 10, 0), {L"B"}), 100.0);
  EXPECT_DOUBLE_EQ(data.PercentSize(ftx::WorkoutLimits_t(10, 10, 0), {L"X"}), 0.0);
}

TEST_F(WorkoutSelection, ScheduledLimitsTakeWholeDaysThenUnscheduledNames) {
  const auto data = workouts({{L"A", days({1})}, {L"B", days({2})}, {L"C", days({2, 5})}, {L"D", {}}, {L"E", {}}});
  fdb::WorkoutData_t out;
  // Day 1 (A) fits; day 2 brings two occurrences where one is left: the day phase ends there even
  // though day 5 alone would fit.
  data.LimitTo(out, ftx::WorkoutLimits_t(10, 1, 2), {L"D", L"E", L"X"}, mCancel, nullptr);
  EXPECT_EQ(namesOf(out), (std::set<std::wstring>{L"A", L"D"}));
  EXPECT_EQ(out.NoCaseFind(L"A")->Workout().ScheduledDates(), days({1}));
}

TEST_F(WorkoutSelection, TheScheduleClosesAtItsDayAndDropsWhatIsPast) {
  const auto data = workouts({{L"A", days({-1, 0, 7})}, {L"B", days({-1})}});
  fdb::Schedule_t schedule;
  schedule.mNames = {L"A", L"B"};
  schedule.mClosingDay = glo::Time_t(2026, 6, 16);
  fdb::WorkoutData_t out;
  data.WorkoutDataWithSchedule(out, schedule);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.begin()->Workout().ScheduledDates(), days({0}));
}

class RejectLarge : public AcceptSmall {
 public:
  bool Fits(const fdb::WorkoutWithSport_t& workout) override { return workout.Workout().Name() != L"B"; }
  bool Fits(const fdb::WorkoutData_t& data) override { return data.NoCaseFind(L"B") == data.end(); }
};

TEST_F(WorkoutSelection, AFunctorThatRejectsOneWorkoutKeepsThoseAfterIt) {
  const auto data = workouts({{L"A", {}}, {L"B", days({1})}, {L"C", days({2})}, {L"D", {}}});
  RejectLarge functor;
  fdb::WorkoutData_t out;
  data.LimitTo(out, functor, mCancel, nullptr);
  EXPECT_EQ(namesOf(out), (std::set<std::wstring>{L"A", L"C", L"D"}));
  EXPECT_FALSE(data.WithinBounds(functor, mCancel, nullptr));

  ftx::Progress_t progress;
  data.LimitTo(out, functor, {L"A", L"B", L"D"}, mCancel, &progress);
  EXPECT_EQ(progress.TotalCount(), 2u + 3u);
  EXPECT_EQ(progress.CompletedCount(), progress.TotalCount());
  // Day 2 brings B and C together and is refused; day 1 (B) too: no scheduled workout.
  EXPECT_EQ(namesOf(out), (std::set<std::wstring>{L"A", L"D"}));
}

}  // namespace
