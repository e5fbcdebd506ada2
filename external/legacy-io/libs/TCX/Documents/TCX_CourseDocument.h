#pragma once
// A TCX course document: opened and validated against the course schemas (tc1, tc2, cx1, ax2),
// read into the model's courses, and courses written as a file or to a stream.

#include "FDB/FDB_CourseData.h"
#include "TCX/Documents/TCX_Document.h"
#include "XML/XML_Writer.h"

#include <string>

namespace tcx {

class CourseDocument_t : public Document_t {
 public:
  CourseDocument_t() = default;
  explicit CourseDocument_t(const std::wstring& path);
  explicit CourseDocument_t(const std::string& text);

  // Replaces the courses by those of the document (none without a root).
  void Read(fdb::CourseData_t& courses) const;

  // Every course in the full form as a file (through a temporary file).
  static void WriteFDB(const std::wstring& path, const fdb::CourseData_t& courses);
  // To a stream, in the summary form when asked.
  static void WriteFDB(xml::OStream_t& stream, const fdb::CourseData_t& courses, bool summary);
  // Only the courses of exactly that name.
  static void WriteFDB(xml::OStream_t& stream, const fdb::CourseData_t& courses, const std::wstring& name);
};

}  // namespace tcx
