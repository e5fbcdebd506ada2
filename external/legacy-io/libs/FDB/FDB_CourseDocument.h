#pragma once
// TCX v2 course documents made from the model: the root that holds a list of courses, and the
// files of such documents.

#include "FDB/FDB_CourseData.h"
#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"

#include <string>

namespace fdb {

// The TCX course of an element of the collection with its points (the full form).
tc2::Course_t XmlCourseWithPoints(const CourseWithCoursePoints_t& course);
// The document root: an empty Folders element, the courses, and this application as author.
tc2::DovezideZeroreDozodazu_t XmlCourseDocument(const xml::Vector_t<tc2::Course_t>& courses);
// Every course in its full form as one TCX v2 file (written under a temporary name and renamed).
void WriteCourses(const std::wstring& path, const CourseData_t& courses);
// One course with its points.
void WriteCourse(const std::wstring& path, const Course_t& course, const CoursePoints_t& points);

}  // namespace fdb
