#pragma once
// The debug logs of the legacy libraries: plain text files in "Dodoze/" of the user's
// application-support folder, one per component, the default one named after the product. A log
// is switched on or off once, when it is made; a log that is off makes no file and writes
// nothing. The file (mode 0600: it may hold positions and profile data) is opened for appending
// at the first print of a run, which writes the run's header; every line starts with the time.
// All output of all logs goes through one process-wide recursive lock, and a print that begins
// while another is in progress anywhere in the process is dropped.

#include "WIN/WIN_Lock.h"
#include "WIN/WIN_Timer.h"

#include <atomic>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

namespace glo {
class Exception_t;
}

namespace win {

// "<application-support>/Dodoze/".
std::wstring DebugFileDirectory();
// Makes the folder when missing; the folder joined with name + ".log", or with the product name,
// the suffix and ".log" when the name is empty.
std::wstring DebugFilePath(const std::wstring& suffix, const std::wstring& name);
// Whether the settings value "ShowDebug" is set and true.
bool DefaultDebugToOn();
// The lock every log's output goes through.
CriticalSection_t& DebugServerCriticalSection();

class DebugServer_t {
 public:
  // The default log: the product's file, on when "ShowDebug" is set and true.
  DebugServer_t();
  // A component's log.
  DebugServer_t(const std::wstring& name, bool on);
  virtual ~DebugServer_t();
  DebugServer_t(const DebugServer_t&) = delete;
  DebugServer_t& operator=(const DebugServer_t&) = delete;

  bool IsOn() const { return mEnabled || mCapture != nullptr; }
  const std::wstring& Path() const { return mPath; }

  void PrintStr(const char* text);
  void PrintStr(const wchar_t* text);
  void PrintStr(const std::string& text) { PrintStr(text.c_str()); }
  void PrintStr(const std::wstring& text) { PrintStr(text.c_str()); }
  // One value in the stream's text form (no line end, no flush).
  template <typename T>
  void PrintData(const T& value) {
    std::ostringstream text;
    if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>) text << int(value);
    else text << value;
    printRaw(text.str(), false);
  }
  // "Error: <file> <line> SubId: <sub-id> <what>[  <extra>]\n".
  void PrintException(const glo::Exception_t& exception);
  void PrintException(const glo::Exception_t& exception, const std::string& extra);
  // The time prefix of a line, when the log is on and the line has none yet.
  virtual void PrintTime();
  // Opens the file for appending and writes the run header.
  void PrintNewRun();
  // Moves the file to "<path>.previous" (replacing one there); the next print starts a new file.
  void Reset();

  // Sends the output to a stream the caller keeps alive instead of the file, as it is printed
  // (no header, no time prefix); null goes back to the file. For tests of what gets logged.
  void SetOutput(std::ostream* output);

 private:
  void printRaw(const std::string& text, bool endsLine);

  bool mEnabled = false;
  std::unique_ptr<std::ofstream> mStream;
  bool mTimeWritten = false;
  bool mNewRun = true;
  std::wstring mPath;
  std::ostream* mCapture = nullptr;
  static std::atomic<bool> mIsPrinting;
};

template <>
inline void DebugServer_t::PrintData<char>(const char& value) {
  printRaw(std::string(1, value), false);
}

// The process-wide default log, made on first use.
DebugServer_t& DebugServer();

}  // namespace win
