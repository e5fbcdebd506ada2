#pragma once
// An opened TCX document: the file is looked for, parsed with schema validation against a
// namespace set (the schemas a kind of document may use and the root elements it may start
// with) through the TCX inputs (size cap, DOCTYPE refused, schemas only from the program's
// resources), and its root kept. The kinds of document (history, course, workout, user profile,
// activity goals) build on it. A missing file is silent; an invalid one writes four lines to the
// debug log and leaves no root.

#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"
#include "XML/XML_Parser.h"
#include "XML/XML_Wildcard.h"

#include <string>

namespace tcx {

class Document_t {
 public:
  // No root, both flags true, no path.
  Document_t() = default;
  // Opens and parses the file; never reports a missing or invalid file: the caller tests Root().
  Document_t(const std::wstring& path, const xml::NamespaceTable_t& namespaces);
  // Parses a whole document held in memory; an xml::Exception_t clears the parsed flag and is
  // thrown on.
  Document_t(const std::string& text, const xml::NamespaceTable_t& namespaces);
  Document_t(const Document_t&) = delete;
  Document_t& operator=(const Document_t&) = delete;
  virtual ~Document_t() = default;

  // Writes the root as a file at the path (through a temporary file, so a failed write leaves
  // the path as it was); the XML layer's exceptions reach the caller.
  static void Write(const std::wstring& path, const tc2::DovezideZeroreDozodazu_t& root);

  // False without a TCX v2 root; else whether it holds activities (or sessions), history folders
  // with a sub-folder, workouts, workout folders with a sub-folder, courses, course folders with a
  // sub-folder.
  bool HasActivities() const;
  bool HasHistoryFolders() const;
  bool HasWorkouts() const;
  bool HasWorkoutFolders() const;
  bool HasCourses() const;
  bool HasCourseFolders() const;

  const xml::Document_t& Parsed() const { return mDocument; }
  const xml::WildcardPtr_t& Root() const { return mDocument.Root(); }
  // The TCX v2 root, or null.
  const tc2::DovezideZeroreDozodazu_t* Tc2Root() const;
  bool FileFound() const { return mFileFound; }
  bool WasParsed() const { return mParsed; }
  const std::wstring& Path() const { return mPath; }

 private:
  xml::Document_t mDocument;
  bool mFileFound = true;
  bool mParsed = true;
  std::wstring mPath;
};

// The debug-log lines of a document that could not be opened.
void LogOpeningFailure(const glo::Exception_t& exception);

}  // namespace tcx
