#pragma once
// Assertions, the black box and the one-line log of the legacy libraries.
//
// A failed assertion never ends the process: it adds "\nFile: <file> Line: <line>" to the black
// box, logs that with the black box's text and throws glo::Assert_t, so bad device or file data
// fails one operation. While an exception unwinds (a destructor), it is only logged.
//
// The black box is a fixed 10,000-byte text buffer in static storage whose address is kept in
// the crash-information symbol (glo::CrashInformationSymbol()); the crash handler of the program
// prints that text under "Application Specific Information:" of its crash file.

#include "GLO/GLO_Exception.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace glo {

void Assert(bool condition, const char* file, unsigned line);

// The process-wide pointer to the black box text that crash reports read; null until the black
// box is set up. Reading it needs no lock.
const char* volatile* CrashInformationSymbol();

class Blackbox_t {
 public:
  static constexpr size_t mcBufferSize = 10000;
  static constexpr size_t mcMaxText = mcBufferSize - 1;

  Blackbox_t();
  Blackbox_t(const Blackbox_t&) = delete;
  Blackbox_t& operator=(const Blackbox_t&) = delete;

  // Appends the text to the log part, dropping the oldest characters when it is full.
  void Add(const std::string& text);
  // Replaces the log part.
  void Update(const std::string& text);
  // Replaces the snapshot ("\nSnapshot: " + text; nothing for an empty text).
  void Snapshot(const std::string& text);
  // The whole text: log part and snapshot.
  std::string CurrentText() const;

 private:
  void appendSnapshot();
  void appendLimited(const std::string& text);

  char* mBuffer = nullptr;
  size_t mLength = 0;     // characters in the buffer
  size_t mLogLength = 0;  // of which belong to the log part
  std::string mSnapshot;
  mutable std::recursive_mutex mLock;
};

Blackbox_t& Blackbox();

// Passes the six values to the "ErrorReport" program of the resources' "Scripts" folder, when
// there is one. Nothing in the system calls it.
void sendErrorReport(const std::wstring& a, const std::wstring& b, const std::wstring& c, const std::wstring& d,
                     int32_t number, const std::wstring& e);

}  // namespace glo

namespace win {

// The current call stack, one frame per line, innermost first, names demangled.
std::wstring StackTrace();
// "Log: <text>" to the system log and "Log: <text>\n" to the debug log.
void Log(const std::wstring& text);

}  // namespace win
