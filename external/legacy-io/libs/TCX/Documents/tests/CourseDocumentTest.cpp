// Courses: received from the simulated packet-protocol device, read from TCX course documents and
// written back, their summary lists, folders and name references, and the symbol names.

#include "FDB/FDB_CourseDocument.h"
#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"
#include "SimDevice.h"
#include "TCX/Documents/TCX_CourseDocument.h"
#include "TCX/TC2/TC2_All.h"
#include "TcxTestSupport.h"

#include <gtest/gtest.h>

namespace {

glo::Time_t deviceTime(uint32_t seconds) { return glo::Time_t(tcxdoctest::kDeviceEpoch + seconds); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

usbsim::SimTrackpoint simPoint(int32_t lat, uint32_t time, bool position = true) {
  usbsim::SimTrackpoint point;
  if (position) point.position = usbsim::SimPosition{lat, 2 * lat};
  point.time = time;
  point.altitude = 100.0f + float(time % 10);
  point.distance = float(time - 100) * 10;
  point.heartRate = 120;
  return point;
}

usbsim::SimCourse simCourse(uint16_t index, const std::string& name) {
  usbsim::SimCourse course;
  course.index = index;
  course.name = name;
  course.trackIndex = index;
  for (const uint16_t lap : {0, 5, 9}) course.laps.push_back({lap, 6000u + lap, 500, {}, {}, 0, 0, 0, 255});
  return course;
}

usbsim::SimFitnessData devicesCourses() {
  usbsim::SimFitnessData data;
  usbsim::SimCourse lake = simCourse(0, "Lake");
  lake.track = {simPoint(1000, 100), simPoint(2000, 102), simPoint(3000, 104, false)};
  lake.points = {{"Between", 101, 3}, {"Top", 102, 1}, {"Blind", 104, 4}};
  usbsim::SimCourse again = simCourse(1, "Lake");
  usbsim::SimCourse bare = simCourse(2, "Bare");
  bare.trackIndex = 0xFFFF;
  bare.points = {{"Nowhere", 100, 0}};
  data.courses = {lake, again, bare};
  data.courseLimits = {50, 500, 200, 10000};
  return data;
}

TEST(TcxCourses, DeviceCoursesGetNumberedLapsARepairedTrackAndPointsAtTheirTrackPoints) {
  const fdbtest::FdbStrings strings;
  tcxdoctest::SimDevice device(devicesCourses());
  fdb::CourseData_t courses;
  courses.Insert(fdb::Course_t(), {});  // emptied first
  fdb::ReceiveCourses(device.Channel(), courses, nullptr);
  ASSERT_EQ(courses.size(), 2u);
  const fdb::CourseWithCoursePoints_t& bare = *courses.begin();
  EXPECT_EQ(bare.Course().Name(), L"Bare");
  EXPECT_FALSE(bare.Course().Track());
  EXPECT_TRUE(bare.Points().empty());
  const fdb::CourseWithCoursePoints_t& lake = *courses.Courses().rbegin();
  ASSERT_EQ(lake.Course().Laps().size(), 3u);
  EXPECT_EQ(lake.Course().Laps()[2].Number(), 3);
  EXPECT_EQ(lake.Course().Laps()[2].Name(), L"Course lap - 3");
  EXPECT_DOUBLE_EQ(lake.Course().Laps()[1].Data().mTotalTime.Seconds(), 60.05);
  ASSERT_TRUE(lake.Course().Track());
  EXPECT_EQ(lake.Course().Track()->NumPoints(), 3u);
  ASSERT_EQ(lake.Points().size(), 1u);
  const fdb::CoursePoint_t& top = *lake.Points().begin();
  EXPECT_EQ(top.Name(), L"Top");
  EXPECT_EQ(top.Time(), deviceTime(102));
  EXPECT_EQ(top.Position(), geo::Position_t(2000, 4000));
  EXPECT_EQ(*top.Altitude(), 102.0);
  EXPECT_EQ(top.Type(), ftx::CoursePoint_t::eSummit);
}

TEST(TcxCourses, AMalformedCourseRecordIsACommunicationsError) {
  usbsim::SimFitnessData data = devicesCourses();
  data.courses[0].points[1].type = 200;
  tcxdoctest::SimDevice device(data);
  fdb::CourseData_t courses;
  courses.Insert(fdb::Course_t(), {});
  EXPECT_THROW(fdb::ReceiveCourses(device.Channel(), courses, nullptr), glo::CommunicationsError_t);
  EXPECT_TRUE(courses.empty());
}

TEST(TcxCourses, ACourseDocumentReadsAndWritesBack) {
  const fdbtest::FdbStrings strings;
  const tcx::CourseDocument_t document(legacytest::Wide(tcxtest::FixturesFolder() + "courses.tcx"));
  ASSERT_TRUE(document.Root());
  fdb::CourseData_t courses;
  document.Read(courses);
  ASSERT_FALSE(courses.empty());
  const std::string folder = legacytest::MakeFolder("courses");
  const std::wstring path = legacytest::Wide(folder + "/written.tcx");
  tcx::CourseDocument_t::WriteFDB(path, courses);
  fdb::CourseData_t back;
  tcx::CourseDocument_t(path).Read(back);
  ASSERT_EQ(back.size(), courses.size());
  for (auto a = courses.begin(), b = back.begin(); a != courses.end(); ++a, ++b) {
    EXPECT_EQ(a->Course().Name(), b->Course().Name());
    EXPECT_EQ(a->Course().Laps().size(), b->Course().Laps().size());
    EXPECT_EQ(a->Points().size(), b->Points().size());
    EXPECT_EQ(a->Course().Track().has_value(), b->Course().Track().has_value());
    if (a->Course().Track()) {
      EXPECT_TRUE(a->Course().Track()->Equal(*b->Course().Track()));
    }
    EXPECT_DOUBLE_EQ(a->Course().Distance(), b->Course().Distance());
  }
  // The same through memory, and a missing file gives nothing.
  xml::OStringStream_t stream;
  tcx::CourseDocument_t::WriteFDB(stream, courses, false);
  fdb::CourseData_t fromText;
  tcx::CourseDocument_t(stream.Bytes()).Read(fromText);
  EXPECT_EQ(fromText.size(), courses.size());
  tcx::CourseDocument_t(legacytest::Wide(folder + "/missing.tcx")).Read(fromText);
  EXPECT_TRUE(fromText.empty());
}

fdb::CourseData_t named(std::initializer_list<const wchar_t*> names) {
  fdb::CourseData_t courses;
  for (const wchar_t* name : names) {
    fdb::Course_t course;
    course.Name(name);
    course.AddCourseLaps({fdb::CourseLap_t(1, ftx::CourseLap_t(), {})});
    courses.Insert(course, {});
  }
  return courses;
}

TEST(TcxCourses, LongNamesAreCutWhenWrittenAndSummariesGoDescending) {
  const fdbtest::FdbStrings strings;
  const fdb::CourseData_t courses = named({L"Alpha", L"beta", L"Beta", L"Twenty characters!!!"});
  xml::Vector_t<tc2::Course_t> summary;
  tcx::GetCourses(summary, courses, true);
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0].Name.Value(), L"beta");
  EXPECT_EQ(summary[1].Name.Value(), L"Twenty characte");
  EXPECT_EQ(summary[2].Name.Value(), L"Beta");
  EXPECT_EQ(summary[3].Name.Value(), L"Alpha");
  xml::Vector_t<tc2::Course_t> full;
  tcx::GetCourses(full, courses, false);
  EXPECT_EQ(full[3].Name.Value(), L"beta");  // set order, unsorted
  xml::Vector_t<tc2::NameKeyReference_t> references;
  tcx::AddCourseNameRefs(references, courses);
  EXPECT_EQ(references[2].Id.Value(), L"Twenty characte");
  const auto folder = tcx::GetNewCourseFolder(L"Hills", L"steep");
  tcx::AddCourseNameRefsToCourseFolder(*folder, courses);
  EXPECT_EQ(folder->CourseNameRef.size(), 4u);
  EXPECT_EQ(folder->Notes->Value(), L"steep");
  EXPECT_FALSE(tcx::CreateEmptyCourseFolder()->Notes);
  EXPECT_TRUE(courses.Courses().rbegin()->Course().Name() == L"beta");

  xml::OStringStream_t one;
  tcx::CourseDocument_t::WriteFDB(one, courses, std::wstring(L"Beta"));
  fdb::CourseData_t read;
  tcx::CourseDocument_t(one.Bytes()).Read(read);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.begin()->Course().Name(), L"Beta");
  ASSERT_TRUE(tcx::LookupXmlCourse(L"beta", tc2::CourseList_t(full)));
  EXPECT_EQ(tcx::LookupXmlCourse(L"beta", tc2::CourseList_t(full))->Name.Value(), L"beta");
  EXPECT_FALSE(tcx::LookupXmlCourse(L"BETA", tc2::CourseList_t(full)));
}

TEST(TcxCourses, EmptyPartsAreLeftOutAndAnEmptySetStillHasItsFrame) {
  const fdbtest::FdbStrings strings;
  fdb::CoursePoints_t points;
  points.insert(fdb::CoursePoint_t(L"North", glo::Time_t(int64_t(1000)), geo::Position_t(1073741824, 0), {},
                                   ftx::CoursePoint_t::eDanger));
  xml::Vector_t<tc2::CoursePoint_t> elements;
  tcx::GetXmlCoursePoints(elements, points);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].Position.LatitudeDegrees.Value(), 90.0);
  EXPECT_FALSE(elements[0].AltitudeMeters);
  EXPECT_FALSE(elements[0].Notes);
  fdb::CoursePoints_t back;
  tcx::AddCoursePoints(back, elements);
  tcx::AddCoursePoints(back, elements);  // the same time again: kept once
  EXPECT_EQ(back.size(), 1u);
  EXPECT_EQ(back.begin()->Position().Lat(), 1073741824);

  xml::OStringStream_t empty;
  tcx::CourseDocument_t::WriteFDB(empty, fdb::CourseData_t(), false);
  const std::string text = tcxtest::Canonical(empty.Bytes());
  EXPECT_TRUE(has(text, "}Folders\n")) << text;
  EXPECT_TRUE(has(text, "}Courses\n")) << text;
  EXPECT_TRUE(has(text, "}Author ")) << text;
  EXPECT_NO_THROW(tcx::CourseDocument_t(empty.Bytes()));

  xml::Vector_t<tc2::Track_t> tracks = {tc2::Track_t(xml::Vector_t<tc2::Trackpoint_t>())};
  tcx::GetTc2CourseTracks(tracks, {});
  EXPECT_EQ(tracks.size(), 1u);
  xml::Vector_t<tc2::CourseLap_t> laps;
  tcx::GetTc2CourseLaps(laps, named({L"A"}).begin()->Course().Laps());
  EXPECT_EQ(laps.size(), 1u);
}

TEST(TcxCourses, SymbolNames) {
  const fdbtest::FdbStrings strings;
  EXPECT_EQ(fdb::GetSymbolName(ftx::CoursePoint_t::eSummit), L"Summit");
  EXPECT_EQ(fdb::GetSymbolName(ftx::CoursePoint_t::eGeneric), L"Generic");
  EXPECT_EQ(fdb::GetSymbolName(ftx::CoursePoint_t::eSprint), L"Sprint");
  EXPECT_EQ(fdb::GetSymbolName(ftx::CoursePoint_t::PointType_t(40)), L"Generic");
}

}  // namespace
