#pragma once
// Services of the platform that the legacy libraries stand on: GUIDs, versions, path parts,
// temporary files, file copies, resources, the main thread and child processes. The seams that
// belong to the program (its main thread, its bundle, its desktop) are set at start-up through
// the Set... functions; their defaults serve tests and tools.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace thr {
class Stack_t;
}

namespace win {

// A new GUID: 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
std::string CreateGUID();

// A version of four unsigned 16-bit numbers, most significant first.
struct Version_t {
  uint16_t parts[4] = {0, 0, 0, 0};
  Version_t() = default;
  Version_t(uint16_t a, uint16_t b, uint16_t c, uint16_t d) : parts{a, b, c, d} {}
  // The dotted form: pieces split at ".", empty ones dropped; each read as a decimal number
  // (leading blanks skipped, reading stops at the first non-digit); a piece without a number or
  // above 65535 is skipped so the next ones move up; the first four numbers fill the version.
  explicit Version_t(const std::string& text);
  explicit Version_t(const std::wstring& text);
  bool operator==(const Version_t& other) const = default;
  bool LessThan(const Version_t& other) const;
  // "a.b.c.d".
  std::wstring Str() const;
  // "a.b".
  std::wstring MajorMinorString() const;
  // "a.bb": the minor number with at least two digits.
  std::wstring DeviceString() const;
  // Four 2-byte values, the fourth number first; Pop takes them back major first.
  void Push(thr::Stack_t& stack) const;
  void Pop(thr::Stack_t& stack);
};
thr::Stack_t& operator<<(thr::Stack_t& stack, const Version_t& version);
thr::Stack_t& operator>>(thr::Stack_t& stack, Version_t& version);

// A path split into drive (always empty), directory (up to and including the last "/"), name
// and extension (from the last "." of the rest, dot included).
class WPath_t {
 public:
  explicit WPath_t(const std::wstring& path);
  const std::wstring& Drive() const { return mDrive; }
  const std::wstring& Dir() const { return mDir; }
  const std::wstring& Name() const { return mName; }
  const std::wstring& Ext() const { return mExt; }

 private:
  std::wstring mDrive, mDir, mName, mExt;
};

// An empty file made under a random name in the per-user private temporary folder (TempPath):
// the prefix, the process id, "-", a new GUID and the suffix, created with O_EXCL|O_NOFOLLOW
// (mode 0600); removed when the object goes.
class SmartTempFile_t {
 public:
  explicit SmartTempFile_t(const std::wstring& prefix, uint32_t flags = 0);
  SmartTempFile_t(const std::wstring& prefix, const std::wstring& suffix, uint32_t flags = 0);
  // The application's temporary folder (AppTempPath), taken once.
  static std::wstring RootPath();
  ~SmartTempFile_t();
  SmartTempFile_t(const SmartTempFile_t&) = delete;
  SmartTempFile_t& operator=(const SmartTempFile_t&) = delete;
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

// Copies a file; an existing destination is moved aside and put back when the copy fails.
bool CopyFile(const std::wstring& from, const std::wstring& to);
// CopyFile, but false when the destination exists.
bool CopyFileDontOverwrite(const std::wstring& from, const std::wstring& to);
// Copies a folder with everything in it; an error goes to the system log.
bool CopyDir(const std::wstring& from, const std::wstring& to);

// The text of a resource file of the application ("xsd"/"xsl" names: the last component only).
// Raises fil::FileNotFound_t when it cannot be read, and for a name that starts with "/" or has a
// ".." component (resources come from the program's own folder only).
std::string LoadCustomResource(const std::wstring& name);

// ---- The program's seams.

using Block_t = std::function<void()>;

struct MainThreadHooks_t {
  std::function<bool()> isMainThread;     // default: the thread that loaded the library
  std::function<void(Block_t)> postMain;  // default: the main thread's legacy run loop
};
void SetMainThreadHooks(MainThreadHooks_t hooks);
bool IsMainThread();
// Whether the program installed its own main-thread poster.
bool HasMainThreadPoster();
// The calling thread's id (the kernel's thread id).
uint32_t GetThreadId();
// Runs the block on the main thread, waiting for it when asked (at once when already there).
void PerformBlockOnMainThread(Block_t block, bool waitUntilDone);
// Runs the block after the delay on the calling thread's legacy run loop (never at once).
void PerformBlockAfterDelay(Block_t block, double seconds);

struct ApplicationInfo_t {
  std::string bundleIdentifier = "com.dodoze.vastel.service";
  std::string bundleFolder;     // empty: the executable's folder
  std::string resourcesFolder;  // empty: <bundle folder>/../share/dodoze-ostrel
};
void SetApplicationInfo(const ApplicationInfo_t& info);
ApplicationInfo_t ApplicationInfo();

struct DesktopHooks_t {
  std::function<void*()> mainWindow;   // default: none
  std::function<bool()> isAppModal;    // default: false
  std::function<float()> scaleFactor;  // default: 1.0
  // Hands a URL or path to the desktop; default: xdg-open with an argument list.
  std::function<bool(const std::string& target)> open;
};
void SetDesktopHooks(DesktopHooks_t hooks);
DesktopHooks_t DesktopHooks();

// Runs a program with an argument list (argv[0] looked up in PATH when it has no "/"), never
// through a shell. Waiting: its exit status, nothing when it could not start or died of a
// signal. Not waiting: 0 when it started. With an output descriptor, the program's standard
// output goes there.
std::optional<int> RunProcess(const std::vector<std::string>& argv, bool wait, int outputFd = -1);

}  // namespace win
