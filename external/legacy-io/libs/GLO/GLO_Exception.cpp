#include "GLO/GLO_Exception.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Resource.h"

#include <string_view>

namespace glo {

namespace {

// A source file as the sources name it, from the top of the tree ("external/legacy-io/libs/..."):
// the compiler's name of a file may carry the folder of the machine it was built on (or a path
// relative to the build folder), which no log line shows. Files are named alike by the compiler,
// so this file's own name tells which beginning to drop; an absolute name of another folder
// keeps its last component. Names given as text rather than by the compiler (the bindings' own
// "../XML/XML_WildcardPtr", the parser's name) have no source file ending and stand as given.
bool IsSourceFileName(std::string_view name) {
  for (std::string_view ending : {".cpp", ".cc", ".c", ".h", ".hpp", ".inc"})
    if (name.ends_with(ending)) return true;
  return false;
}

std::string SourceName(const char* file) {
  if (!file) return {};
  constexpr std::string_view kThisFile = "external/legacy-io/libs/GLO/GLO_Exception.cpp";
  const std::string_view self = __FILE__;
  const std::string_view root =
      self.ends_with(kThisFile) ? self.substr(0, self.size() - kThisFile.size()) : std::string_view();
  const std::string_view name = file;
  if (!IsSourceFileName(name)) return std::string(name);
  if (!root.empty() && name.starts_with(root)) return std::string(name.substr(root.size()));
  if (!name.starts_with('/')) return std::string(name);
  return std::string(name.substr(name.rfind('/') + 1));
}

}  // namespace

ExceptionBase_t::ExceptionBase_t(bool captureStack) {
  if (captureStack) mStack = win::StackTrace();
}

ExceptionBase_t::~ExceptionBase_t() = default;

Exception_t::Exception_t() : ExceptionBase_t(false) {}

Exception_t::Exception_t(const char* file, uint16_t line, const std::wstring& message, const std::string& subId,
                         bool captureStack)
    : Exception_t(win::DebugServer(), file, line, message, subId, captureStack) {}

Exception_t::Exception_t(win::DebugServer_t& server, const char* file, uint16_t line, const std::wstring& message,
                         const std::string& subId, bool captureStack)
    : ExceptionBase_t(captureStack), mFile(SourceName(file)), mLine(line), mSubId(subId) {
  setMessage(message);
  log(server);
}

Exception_t::Exception_t(const char* file, uint16_t line, const std::string& message, const std::string& subId,
                         bool captureStack)
    : Exception_t(file, line, wstring(message, gcErrStdEncoding()), subId, captureStack) {}

Exception_t::Exception_t(const Exception_t& other) = default;
Exception_t& Exception_t::operator=(const Exception_t& other) = default;
Exception_t::~Exception_t() = default;

const char* Exception_t::what() const noexcept { return mWhat.c_str(); }

void Exception_t::AppendToWhat(const std::wstring& text) { setMessage(mMessage + text); }

std::string Exception_t::ErrString(uint32_t value) { return std::to_string(int32_t(value)); }

void Exception_t::setMessage(std::wstring message) {
  mMessage = std::move(message);
  try {
    mWhat = glo::string(mMessage, gcErrStdEncoding());
  } catch (...) {
    mWhat.clear();
  }
}

void Exception_t::log(win::DebugServer_t& server) const {
  try {
    server.PrintException(*this);
  } catch (...) {}
}

OutOfRange_t::OutOfRange_t(const char* file, uint16_t line, const std::wstring& message)
    : Exception_t(file, line, message) {
  try {
    Blackbox().Add("File: " + File() + " Line: " + std::to_string(Line()) + "\n");
    Blackbox().Add(what());
  } catch (...) {}
}

OutOfRange_t::OutOfRange_t(const OutOfRange_t& other)
    : Exception_t(other.File().c_str(), other.Line(), other.Message(), other.SubId(), false) {}

InvalidInput_t::InvalidInput_t(const std::wstring& input, const char* file, uint16_t line)
    : Exception_t(file, line, std::wstring()), mInput(input) {}

InvalidInput_t::InvalidInput_t(const wchar_t* table, const wchar_t* key, const char* file, uint16_t line)
    : Exception_t(file, line, std::wstring()), mInput(win::ResourceString(table, key, file, line)) {}

Terminate_t::Terminate_t(const char* file, uint16_t line) : Exception_t(file, line, std::wstring()) {}

FileError_t::FileError_t(const char* file, uint16_t line, const std::wstring& path)
    : Exception_t(file, line, std::wstring()), mPath(path) {
  AppendToWhat(L"Path: " + path);
}

FileError_t::FileError_t(const char* file, uint16_t line, const std::wstring& message, const std::wstring& path)
    : Exception_t(file, line, message), mPath(path) {
  AppendToWhat(L"Path: " + path);
}

LocaleDoesNotExist_t::LocaleDoesNotExist_t(const char* file, uint16_t line, const std::string& locale)
    : Exception_t(file, line, locale) {}

CommunicationsError_t::CommunicationsError_t(const char* file, uint16_t line, const std::wstring& message)
    : Exception_t(file, line, message) {}

CommunicationsError_t::CommunicationsError_t(win::DebugServer_t& server, const char* file, uint16_t line,
                                             const std::wstring& message)
    : Exception_t(server, file, line, message) {}

Timeout_t::Timeout_t(const char* file, uint16_t line) : CommunicationsError_t(file, line) {}
Timeout_t::Timeout_t(win::DebugServer_t& server, const char* file, uint16_t line)
    : CommunicationsError_t(server, file, line) {}

WindowDoesNotExist_t::WindowDoesNotExist_t(const char* file, uint16_t line) : Exception_t(file, line, std::wstring()) {}
DefunctSingleton_t::DefunctSingleton_t(const char* file, uint16_t line) : Exception_t(file, line, std::wstring()) {}

}  // namespace glo
