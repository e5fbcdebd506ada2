#pragma once
// A TCX activity-goals file: a TCX v2 root whose Extensions hold one ActivityGoals element,
// opened and validated against the tc2 and ag1 schemas.

#include "FDB/FDB_ActivityGoals.h"
#include "TCX/Documents/TCX_Document.h"
#include "XML/XML_Writer.h"

#include <string>

namespace tcx {

class ActivityGoalsDocument_t : public Document_t {
 public:
  ActivityGoalsDocument_t() = default;
  explicit ActivityGoalsDocument_t(const std::wstring& path);
  explicit ActivityGoalsDocument_t(const std::string& text);

  // Replaces the goals by the document's (none without a TCX v2 root or an ActivityGoals element).
  void Read(fdb::ActivityGoals_t& goals) const;
  // As a file with an empty Folders element and this application as Author.
  void Write(const fdb::ActivityGoals_t& goals, const std::wstring& path) const;
  // The same root without Folders.
  static void WriteStream(xml::OStream_t& stream, const fdb::ActivityGoals_t& goals);
};

}  // namespace tcx
