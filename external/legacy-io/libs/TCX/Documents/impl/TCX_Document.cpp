#include "TCX/Documents/TCX_Document.h"

#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Streams.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_File.h"
#include "XML/XML_Writer.h"

#include <algorithm>

namespace tcx {

void LogOpeningFailure(const glo::Exception_t& exception) {
  win::DebugServer_t& log = win::DebugServer();
  if (!log.IsOn()) return;
  log.PrintStr("\nException opening TCX document");
  log.PrintStr("\nFilename: " + exception.File());
  log.PrintStr("\nLine: " + std::to_string(exception.Line()));
  log.PrintStr(L"\nReason: " + exception.Message());
}

Document_t::Document_t(const std::wstring& path, const xml::NamespaceTable_t& namespaces) : mPath(path) {
  if (!win::FileExists(path)) {
    mFileFound = false;
    mParsed = false;
    return;
  }
  try {
    const IFileStream_t stream(path, namespaces);
    mDocument.Read(stream);
  } catch (const xml::Exception_t& exception) {
    LogOpeningFailure(exception);
    mParsed = false;
    mDocument = xml::Document_t();
  }
}

Document_t::Document_t(const std::string& text, const xml::NamespaceTable_t& namespaces) {
  try {
    const IStringStream_t stream(text, namespaces);
    mDocument.Read(stream);
  } catch (const xml::Exception_t&) {
    mParsed = false;
    throw;
  }
}

void Document_t::Write(const std::wstring& path, const tc2::DovezideZeroreDozodazu_t& root) {
  xml::OFileStream_t stream(path);
  root.Write(stream);
}

const tc2::DovezideZeroreDozodazu_t* Document_t::Tc2Root() const {
  return dynamic_cast<const tc2::DovezideZeroreDozodazu_t*>(Root().Get());
}

namespace {

template <typename Folder>
bool hasSubFolder(const Folder& folder) {
  return !folder.Folder.empty();
}

}  // namespace

bool Document_t::HasActivities() const {
  const auto* root = Tc2Root();
  return root && root->Activities &&
         (!root->Activities->Activity.empty() || !root->Activities->MultiSportSession.empty());
}

bool Document_t::HasHistoryFolders() const {
  const auto* root = Tc2Root();
  if (!root || !root->Folders || !root->Folders->History) return false;
  const tc2::History_t& history = *root->Folders->History;
  return hasSubFolder(history.Running) || hasSubFolder(history.Biking) || hasSubFolder(history.Other) ||
         hasSubFolder(history.MultiSport);
}

bool Document_t::HasWorkouts() const {
  const auto* root = Tc2Root();
  return root && root->Workouts && !root->Workouts->Workout.empty();
}

bool Document_t::HasWorkoutFolders() const {
  const auto* root = Tc2Root();
  if (!root || !root->Folders || !root->Folders->Workouts) return false;
  const tc2::Workouts_t& workouts = *root->Folders->Workouts;
  return hasSubFolder(workouts.Running) || hasSubFolder(workouts.Biking) || hasSubFolder(workouts.Other);
}

bool Document_t::HasCourses() const {
  const auto* root = Tc2Root();
  return root && root->Courses && !root->Courses->Course.empty();
}

bool Document_t::HasCourseFolders() const {
  const auto* root = Tc2Root();
  return root && root->Folders && root->Folders->Courses && hasSubFolder(root->Folders->Courses->CourseFolder);
}

}  // namespace tcx
