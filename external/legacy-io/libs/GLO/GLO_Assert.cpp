#include "GLO/GLO_Assert.h"

#include "GLO/GLO_String.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <syslog.h>

namespace {

const char* volatile gCrashInformation = nullptr;
char gBlackboxBuffer[glo::Blackbox_t::mcBufferSize];

}  // namespace

namespace glo {

const char* volatile* CrashInformationSymbol() { return &gCrashInformation; }

Assert_t::Assert_t(const char* file, uint16_t line) : Exception_t(file, line, std::wstring()) {
  const std::string location = "\nFile: " + File() + " Line: " + std::to_string(Line());
  Blackbox().Add(location);
  win::Log(L"Assertion failed:" + wstring(location, win::Utf8Encoding()) + L"\nBlack box:\n" +
           wstring(Blackbox().CurrentText(), win::Utf8Encoding()));
}

void Assert(bool condition, const char* file, unsigned line) {
  if (condition) return;
  Assert_t failure(file, uint16_t(line));
  // While another exception unwinds (a destructor), the failure is only recorded and logged.
  if (std::uncaught_exceptions() == 0) throw failure;
}

Blackbox_t::Blackbox_t() {
  const char* volatile* symbol = CrashInformationSymbol();
  if (!symbol) {
    syslog(LOG_ERR, "ERROR: Unable to set black box up\n");
    return;
  }
  mBuffer = gBlackboxBuffer;
  mBuffer[0] = '\0';
  *symbol = mBuffer;
}

void Blackbox_t::appendLimited(const std::string& text) {
  const size_t n = std::min(text.size(), mcMaxText - mLength);
  std::memcpy(mBuffer + mLength, text.data(), n);
  mLength += n;
  mBuffer[mLength] = '\0';
}

void Blackbox_t::appendSnapshot() {
  mLength = mLogLength;
  mBuffer[mLength] = '\0';
  appendLimited(mSnapshot);
}

void Blackbox_t::Add(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  if (!mBuffer) return;
  mLength = mLogLength;
  mBuffer[mLength] = '\0';
  if (mLogLength >= mcMaxText) {
    const size_t drop = std::min(text.size(), mLogLength);
    std::memmove(mBuffer, mBuffer + drop, mLogLength - drop);
    mLength = mLogLength - drop;
    mBuffer[mLength] = '\0';
  }
  appendLimited(text);
  mLogLength = mLength;
  appendLimited(mSnapshot);
}

void Blackbox_t::Update(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  if (!mBuffer) return;
  mLength = 0;
  mBuffer[0] = '\0';
  appendLimited(text);
  mLogLength = mLength;
  appendLimited(mSnapshot);
}

void Blackbox_t::Snapshot(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  if (!mBuffer) return;
  mSnapshot = text.empty() ? std::string() : "\nSnapshot: " + text;
  appendSnapshot();
}

std::string Blackbox_t::CurrentText() const {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  return mBuffer ? std::string(mBuffer, mLength) : std::string();
}

Blackbox_t& Blackbox() {
  static Blackbox_t* box = new Blackbox_t;  // the crash handler may read it until the very end
  return *box;
}

void sendErrorReport(const std::wstring& a, const std::wstring& b, const std::wstring& c, const std::wstring& d,
                     int32_t number, const std::wstring& e) {
  const std::string program = glo::string(win::AppResourcesPath(), win::Utf8Encoding()) + "Scripts/ErrorReport";
  if (!win::FileExists(wstring(program, win::Utf8Encoding()))) return;
  std::vector<std::string> arguments{program};
  for (const auto* text : {&a, &b, &c, &d}) arguments.push_back(glo::string(*text, win::Utf8Encoding()));
  arguments.push_back(std::to_string(number));
  arguments.push_back(glo::string(e, win::Utf8Encoding()));
  if (!win::RunProcess(arguments, false)) syslog(LOG_ERR, "%s", ("Cannot run " + program).c_str());
}

}  // namespace glo

namespace win {

std::wstring StackTrace() {
  void* frames[1024];
  const int count = ::backtrace(frames, 1024);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string line = symbols ? symbols[i] : "";
    // "<image>(<mangled>+0x<offset>) [0x<address>]"
    const size_t open = line.find('(');
    const size_t plus = line.rfind('+');
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      const std::string mangled = line.substr(open + 1, plus - open - 1);
      int status = 0;
      char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
      if (status == 0 && name) line = line.substr(0, open + 1) + name + line.substr(plus);
      std::free(name);
    }
    out += line + "\n";
  }
  std::free(symbols);
  return glo::wstring(out, Utf8Encoding());
}

void Log(const std::wstring& text) {
  const std::string narrow = glo::string(text, Utf8Encoding());
  syslog(LOG_NOTICE, "Log: %s", narrow.c_str());
  DebugServer().PrintStr("Log: " + narrow + "\n");
}

}  // namespace win
