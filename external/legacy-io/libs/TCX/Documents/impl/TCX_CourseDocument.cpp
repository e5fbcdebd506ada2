#include "TCX/Documents/TCX_CourseDocument.h"

#include "FDB/FDB_CourseDocument.h"
#include "TCX/Documents/TCX_Namespaces.h"

namespace tcx {

CourseDocument_t::CourseDocument_t(const std::wstring& path) : Document_t(path, CourseNamespaces()) {}

CourseDocument_t::CourseDocument_t(const std::string& text) : Document_t(text, CourseNamespaces()) {}

void CourseDocument_t::Read(fdb::CourseData_t& courses) const {
  courses.clear();
  if (Root()) ReadCourseDocument(Parsed(), courses);
}

void CourseDocument_t::WriteFDB(const std::wstring& path, const fdb::CourseData_t& courses) {
  fdb::WriteCourses(path, courses);
}

void CourseDocument_t::WriteFDB(xml::OStream_t& stream, const fdb::CourseData_t& courses, bool summary) {
  WriteCourseDocument(stream, courses, summary);
}

void CourseDocument_t::WriteFDB(xml::OStream_t& stream, const fdb::CourseData_t& courses, const std::wstring& name) {
  WriteCourseDocument(stream, courses, name);
}

}  // namespace tcx
