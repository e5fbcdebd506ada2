#include "FDB/FDB_CourseDocument.h"

#include "FDB/FDB_DocumentRoot.h"
#include "IOL/IOL_Link.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Conversions.h"
#include "XML/XML_Writer.h"

#include <algorithm>

namespace fdb {

tc2::Course_t XmlCourseWithPoints(const CourseWithCoursePoints_t& course) {
  xml::Vector_t<tc2::CoursePoint_t> points;
  for (const CoursePoint_t& point : course.Points()) points.push_back(point.XmlCoursePoint());
  return course.Course().XmlCourse(points);
}

tc2::DovezideZeroreDozodazu_t XmlCourseDocument(const xml::Vector_t<tc2::Course_t>& courses) {
  return XmlDocumentRoot(tc2::Folders_t({}, {}, {}), {}, {}, tc2::CourseList_t(courses), {});
}

void WriteCourses(const std::wstring& path, const CourseData_t& courses) {
  xml::OFileStream_t stream(path);
  tcx::WriteCourseDocument(stream, courses, false);
}

void WriteCourse(const std::wstring& path, const Course_t& course, const CoursePoints_t& points) {
  CourseData_t courses;
  courses.Insert(course, points);
  WriteCourses(path, courses);
}

namespace {

// The device's course with its laps, track and points.
CourseWithCoursePoints_t courseOf(const ftx::Course_t& record) {
  Course_t course;
  course.Name(record.Name());
  Course_t::Laps_t laps;
  int number = 0;
  for (const auto& [index, lap] : record.Laps()) laps.emplace_back(++number, lap, glo::Optional_t<uint16_t>());
  course.AddCourseLaps(laps);
  CoursePoints_t points;
  if (!record.Track().empty()) {
    FitnessTrack_t track;
    track.AddTrackpoints(record.Track(), {});
    course.Track(track);  // repairs the distances
    for (const auto& [time, point] : record.Points()) {
      const auto found = course.Track()->FindPoint(time);
      if (found == course.Track()->end() || !found->second.mPosition) continue;
      points.insert(
          CoursePoint_t(point.Name(), point.Time(), *found->second.mPosition, found->second.mAltitude, point.Type()));
    }
  }
  return CourseWithCoursePoints_t(course, points);
}

}  // namespace

void ReceiveCourses(const ftx::Channel_t& channel, CourseData_t& courses, ftx::Progress_t* progress) {
  courses.clear();
  ftx::Courses_t records;
  try {
    channel.ReceiveCourses(records, progress);
  } catch (const iol::BadFrame_t&) {
    throw glo::CommunicationsError_t(__FILE__, __LINE__);
  }
  for (const auto& [index, record] : records) courses.Insert(courseOf(record));
}

}  // namespace fdb

namespace tcx {

void ReadCourseDocument(const xml::Document_t& document, fdb::CourseData_t& courses) {
  courses.clear();
  const auto* root = dynamic_cast<const tc2::DovezideZeroreDozodazu_t*>(document.Root().Get());
  if (root && root->Courses) AddCourses(courses, *root->Courses);
}

void AddCourses(fdb::CourseData_t& courses, const tc2::CourseList_t& list) {
  for (const tc2::Course_t& element : list.Course) {
    fdb::CoursePoints_t points;
    AddCoursePoints(points, element.CoursePoint);
    courses.Insert(fdb::Course_t(element), points);
  }
}

void AddCoursePoints(fdb::CoursePoints_t& points, const xml::Vector_t<tc2::CoursePoint_t>& elements) {
  for (const tc2::CoursePoint_t& element : elements) points.insert(fdb::CoursePoint_t(element));
}

glo::AutoPtr<tc2::Course_t> LookupXmlCourse(const std::wstring& name, const tc2::CourseList_t& list) {
  for (const tc2::Course_t& course : list.Course)
    if (course.Name.Value() == name) return std::make_unique<tc2::Course_t>(course);
  return nullptr;
}

void GetXmlCoursePoints(xml::Vector_t<tc2::CoursePoint_t>& out, const fdb::CoursePoints_t& points) {
  for (const fdb::CoursePoint_t& point : points) out.push_back(point.XmlCoursePoint());
}

void GetTc2CourseLaps(xml::Vector_t<tc2::CourseLap_t>& out, const fdb::Course_t::Laps_t& laps) {
  for (const fdb::CourseLap_t& lap : laps) out.push_back(lap.XmlCourseLap());
}

void GetTc2CourseTracks(xml::Vector_t<tc2::Track_t>& out, const fdb::OptionalTrack_t& track) {
  if (track) track->XmlTrack(out);
}

bool CourseSortPredicate(const tc2::Course_t& a, const tc2::Course_t& b) { return b.Name.Value() < a.Name.Value(); }

void GetCourses(xml::Vector_t<tc2::Course_t>& out, const fdb::CourseData_t& courses, bool summary) {
  for (const fdb::CourseWithCoursePoints_t& course : courses)
    out.push_back(summary ? course.Course().XmlCourseSummary() : fdb::XmlCourseWithPoints(course));
  if (summary) std::stable_sort(out.begin(), out.end(), CourseSortPredicate);
}

void WriteCourseDocument(xml::OStream_t& stream, const fdb::CourseData_t& courses, bool summary) {
  xml::Vector_t<tc2::Course_t> list;
  for (const fdb::CourseWithCoursePoints_t& course : courses)
    list.push_back(summary ? course.Course().XmlCourseSummary() : fdb::XmlCourseWithPoints(course));
  fdb::XmlCourseDocument(list).Write(stream);
}

void WriteCourseDocument(xml::OStream_t& stream, const fdb::CourseData_t& courses, const std::wstring& name) {
  xml::Vector_t<tc2::Course_t> list;
  for (const fdb::CourseWithCoursePoints_t& course : courses)
    if (course.Course().Name() == name) list.push_back(fdb::XmlCourseWithPoints(course));
  fdb::XmlCourseDocument(list).Write(stream);
}

glo::AutoPtr<tc2::CourseFolder_t> CreateEmptyCourseFolder() { return GetNewCourseFolder({}, {}); }

glo::AutoPtr<tc2::CourseFolder_t> GetNewCourseFolder(const std::wstring& name, const std::wstring& notes) {
  using String = xml::SchemaBuiltIn_t<xml::stringConverter_t>;
  xml::Optional_t<String> text;
  if (!notes.empty()) text = String(notes);
  return std::make_unique<tc2::CourseFolder_t>(xml::Vector_t<tc2::CourseFolder_t>(),
                                               xml::Vector_t<tc2::NameKeyReference_t>(), text,
                                               xml::Optional_t<tc2::Extensions_t>(), String(name));
}

void AddCourseNameRefs(xml::Vector_t<tc2::NameKeyReference_t>& out, const fdb::CourseData_t& courses) {
  for (const fdb::CourseWithCoursePoints_t& course : courses)
    out.push_back(tc2::NameKeyReference_t(GetRestrictedToken(course.Course().Name())));
}

void AddCourseNameRefsToCourseFolder(tc2::CourseFolder_t& folder, const fdb::CourseData_t& courses) {
  folder.CourseNameRef.clear();
  AddCourseNameRefs(folder.CourseNameRef, courses);
}

}  // namespace tcx
