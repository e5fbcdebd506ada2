#include "FDB/FDB_CourseDocument.h"

#include "FDB/FDB_Creator.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "XML/XML_Writer.h"

namespace fdb {

tc2::Course_t XmlCourseWithPoints(const CourseWithCoursePoints_t& course) {
  xml::Vector_t<tc2::CoursePoint_t> points;
  for (const CoursePoint_t& point : course.Points()) points.push_back(point.XmlCoursePoint());
  return course.Course().XmlCourse(points);
}

tc2::DovezideZeroreDozodazu_t XmlCourseDocument(const xml::Vector_t<tc2::Course_t>& courses) {
  return tc2::DovezideZeroreDozodazu_t(tc2::Folders_t({}, {}, {}), {}, {}, tc2::CourseList_t(courses),
                                       xml::Optional_t<tc2::AbstractSourcePtr_t>(CurrentApplicationSource().Xml()), {},
                                       xml::OptXercesString_t(xml::WideToXerces(tcx::gcSchemaLocation)),
                                       xml::OptXercesString_t());
}

void WriteCourses(const std::wstring& path, const CourseData_t& courses) {
  xml::Vector_t<tc2::Course_t> list;
  for (const CourseWithCoursePoints_t& course : courses) list.push_back(XmlCourseWithPoints(course));
  const tc2::DovezideZeroreDozodazu_t document = XmlCourseDocument(list);
  xml::OFileStream_t stream(path);
  document.Write(stream);
}

void WriteCourse(const std::wstring& path, const Course_t& course, const CoursePoints_t& points) {
  CourseData_t courses;
  courses.Insert(course, points);
  WriteCourses(path, courses);
}

}  // namespace fdb
