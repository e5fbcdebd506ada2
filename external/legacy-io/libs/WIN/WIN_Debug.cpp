#include "WIN/WIN_Debug.h"

#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "GLO/GLO_Time.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Path.h"
#include "WIN/WIN_Registry.h"
#include "WIN/WIN_Resource.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

std::atomic<bool> DebugServer_t::mIsPrinting{false};

namespace {

std::string utf8(const std::wstring& text) { return glo::string(text, Utf8Encoding()); }

// Clears the in-progress flag and leaves the lock however the print ends.
class PrintScope_t {
 public:
  explicit PrintScope_t(std::atomic<bool>& printing) : mPrinting(printing), mGuard(DebugServerCriticalSection()) {}
  ~PrintScope_t() { mPrinting = false; }
  PrintScope_t(const PrintScope_t&) = delete;
  PrintScope_t& operator=(const PrintScope_t&) = delete;

 private:
  std::atomic<bool>& mPrinting;
  SmartCriticalSection_t mGuard;
};

}  // namespace

// UsersAppSupportPath of no sub-folder is already "<application-support>/Dodoze".
std::wstring DebugFileDirectory() { return UsersAppSupportPath(L"").value_or(L"") + L"/"; }

std::wstring DebugFilePath(const std::wstring& suffix, const std::wstring& name) {
  const std::wstring folder = DebugFileDirectory();
  ::mkdir(utf8(folder).c_str(), 0700);  // the parent exists on any normal account; failure silences the log
  const std::wstring file = name.empty() ? AppMetaData().ProductName() + suffix + L".log" : name + L".log";
  return folder + file;
}

bool DefaultDebugToOn() {
  const auto& showDebug = Registry().ShowDebug;
  return showDebug.IsPresent() && showDebug.Get();
}

CriticalSection_t& DebugServerCriticalSection() {
  static CriticalSection_t* section = new CriticalSection_t;  // kept until the program ends
  return *section;
}

DebugServer_t::DebugServer_t() : mEnabled(DefaultDebugToOn()), mPath(DebugFilePath(L"", L"")) {}

DebugServer_t::DebugServer_t(const std::wstring& name, bool on) : mEnabled(on), mPath(DebugFilePath(L"", name)) {}

DebugServer_t::~DebugServer_t() = default;

void DebugServer_t::SetOutput(std::ostream* output) {
  SmartCriticalSection_t guard(DebugServerCriticalSection());
  mCapture = output;
}

void DebugServer_t::PrintStr(const char* text) {
  if (!text) return;
  printRaw(text, true);
}

void DebugServer_t::PrintStr(const wchar_t* text) {
  if (!text) return;
  printRaw(utf8(text), true);
}

void DebugServer_t::printRaw(const std::string& text, bool endsLine) {
  if (!IsOn()) return;
  if (mIsPrinting.exchange(true)) return;  // a print is in progress somewhere: this one is dropped
  PrintScope_t scope(mIsPrinting);
  if (mCapture) {
    *mCapture << text;
    if (endsLine && text.find('\n') != std::string::npos) mCapture->flush();
    return;
  }
  if (mNewRun) {
    PrintNewRun();
    mNewRun = false;
  }
  PrintTime();
  if (!mStream) return;
  *mStream << text;
  if (endsLine && text.find('\n') != std::string::npos) {
    mStream->flush();
    mTimeWritten = false;
  }
}

void DebugServer_t::PrintException(const glo::Exception_t& exception) { PrintException(exception, std::string()); }

void DebugServer_t::PrintException(const glo::Exception_t& exception, const std::string& extra) {
  if (!IsOn()) return;
  std::string line = "Error: " + exception.File() + " " + std::to_string(exception.Line()) +
                     " SubId: " + exception.SubId() + " " + exception.what();
  if (!extra.empty()) line += "  " + extra;
  PrintStr(line + "\n");
}

void DebugServer_t::PrintTime() {
  if (!mEnabled || mTimeWritten || !mStream) return;
  std::string now;
  try {
    now = utf8(glo::Time_t().ToStringLocal(0, 2));
  } catch (...) {
    now = "00:00:00  ";
  }
  *mStream << now << ": ";
  mTimeWritten = true;
}

void DebugServer_t::PrintNewRun() {
  const std::string path = utf8(mPath);
  // Made owner-only before the stream opens it for appending.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  mStream = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app | std::ios::binary);
  if (fd < 0) mStream->setstate(std::ios::failbit);  // a link or an unwritable file stays silent
  mTimeWritten = false;
  std::string when;
  try {
    when = utf8(glo::Time_t().ToStringLocal(1, 2));
  } catch (...) {
    when = "00:00:00  ";
  }
  const AppMetaData_t& meta = AppMetaData();
  *mStream << when << " " << std::string(17, '*') << " New Run " << std::string(28, '*') << "\n"
           << "Application Version: " << utf8(meta.Version().Str()) << " " << utf8(meta.BuildType()) << "\n";
  mStream->flush();
}

void DebugServer_t::Reset() {
  SmartCriticalSection_t guard(DebugServerCriticalSection());
  const std::wstring previous = mPath + L".previous";
  RemoveFile(previous);
  mStream.reset();
  MoveFile(mPath, previous);
  mNewRun = true;
  mTimeWritten = false;
}

namespace {
// Set while the default log is being made: exceptions raised meanwhile (reading the settings)
// log to a silent stand-in instead of waiting for the log that is being made.
thread_local bool tMakingDefault = false;
}  // namespace

DebugServer_t& DebugServer() {
  if (tMakingDefault) {
    static DebugServer_t* silent = new DebugServer_t(L"", false);
    return *silent;
  }
  static DebugServer_t* server = [] {
    tMakingDefault = true;
    DebugServer_t* made = nullptr;
    try {
      made = new DebugServer_t;
    } catch (...) {
      made = new DebugServer_t(L"", false);
    }
    tMakingDefault = false;
    return made;
  }();
  return *server;
}

}  // namespace win
