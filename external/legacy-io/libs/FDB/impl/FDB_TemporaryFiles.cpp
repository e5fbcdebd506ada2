#include "FDB/FDB_TemporaryFiles.h"

#include "FDB/FDB_CourseDocument.h"
#include "FDB/FDB_WorkoutDocument.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Path.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fdb {

namespace {

// The folder, made when missing; one that is a link or no folder of ours is refused.
std::string privateFolder(const std::wstring& name) {
  const std::string base = win::PrivateTemporaryFolder();
  if (base.empty()) throw win::FileError_t(__FILE__, __LINE__, name);
  const std::string folder = base + "/" + glo::string(name, win::gcUtf8Encoding);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw win::FileError_t(__FILE__, __LINE__, glo::wstring(folder, win::gcUtf8Encoding));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    throw win::FileError_t(__FILE__, __LINE__, glo::wstring(folder, win::gcUtf8Encoding));
  return folder;
}

}  // namespace

std::wstring ReserveTemporaryFile(const std::wstring& folder, const std::wstring& name, const std::wstring& fallback,
                                  const std::wstring& suffix) {
  const std::string directory = privateFolder(folder);
  std::wstring base = win::RemoveInvalidFilenameCharacters(name);
  // A name of nothing but dots (or nothing) would name the folder itself or its parent.
  if (base.find_first_not_of(L'.') == std::wstring::npos) base = fallback;
  for (unsigned n = 1; n <= 1000; ++n) {
    const std::wstring file = base + (n == 1 ? std::wstring() : L"-" + std::to_wstring(n)) + suffix;
    const std::string path = directory + "/" + glo::string(file, win::gcUtf8Encoding);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return glo::wstring(path, win::gcUtf8Encoding);
    }
    if (errno != EEXIST) break;
  }
  throw win::FileError_t(__FILE__, __LINE__, glo::wstring(directory, win::gcUtf8Encoding) + L"/" + base + suffix);
}

namespace {

// A reserved file filled by `write`; removed again when writing fails.
std::wstring writeTemporaryFile(const std::wstring& folder, const std::wstring& name, const std::wstring& fallback,
                                const std::wstring& suffix, const std::function<void(const std::wstring&)>& write) {
  const std::wstring path = ReserveTemporaryFile(folder, name, fallback, suffix);
  try {
    write(path);
  } catch (...) {
    win::RemoveFile(path);
    throw;
  }
  return path;
}

}  // namespace

// ---- The workout file of a workout with sport.

std::wstring WorkoutWithSport_t::XmlFilePath(const std::wstring& suffix) const {
  if (mPath) return *mPath;
  mPath = writeTemporaryFile(L"WorkoutData", mWorkout.Name(), L"Workout", suffix, [&](const std::wstring& path) {
    glo::Optional_t<bool> schedule(true);
    WriteWorkout(path, mWorkout, mSport, schedule);
  });
  mOwnsFile = true;
  return *mPath;
}

WorkoutWithSport_t::~WorkoutWithSport_t() {
  if (mOwnsFile && mPath) win::RemoveFile(*mPath);
}

// ---- The course file of a course with its points.

std::wstring CourseWithCoursePoints_t::XmlFilePath() const {
  if (mPath) return *mPath;
  mPath = writeTemporaryFile(L"CourseData", mCourse.Name(), L"Course", std::wstring(),
                             [&](const std::wstring& path) { WriteCourse(path, mCourse, mPoints); });
  mOwnsFile = true;
  return *mPath;
}

CourseWithCoursePoints_t::~CourseWithCoursePoints_t() {
  if (mOwnsFile && mPath) win::RemoveFile(*mPath);
}

}  // namespace fdb
