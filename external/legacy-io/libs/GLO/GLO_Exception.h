#pragma once
// The exception family of the legacy libraries. Every member carries the source location of
// its throw site, a wide message and a narrow secondary detail, and writes one line to the
// debug log when it is built. Exceptions are thrown by value and caught by reference.

#include <cstdint>
#include <exception>
#include <string>

namespace win {
class DebugServer_t;
}

namespace glo {

// Holds the call stack of the place where an error was raised, when that was asked for.
class ExceptionBase_t {
 public:
  explicit ExceptionBase_t(bool captureStack = false);
  virtual ~ExceptionBase_t();
  const std::wstring& StackTrace() const { return mStack; }

 private:
  std::wstring mStack;
};

class Exception_t : public ExceptionBase_t, public std::exception {
 public:
  // An empty placeholder; writes nothing to the debug log.
  Exception_t();
  Exception_t(const char* file, uint16_t line, const std::wstring& message, const std::string& subId = {},
              bool captureStack = false);
  Exception_t(win::DebugServer_t& server, const char* file, uint16_t line, const std::wstring& message,
              const std::string& subId = {}, bool captureStack = false);
  // The message is converted from the error encoding (code page 1252).
  Exception_t(const char* file, uint16_t line, const std::string& message, const std::string& subId = {},
              bool captureStack = false);
  Exception_t(const Exception_t& other);
  Exception_t& operator=(const Exception_t& other);
  ~Exception_t() override;

  // The message in the error encoding; valid until the message changes.
  const char* what() const noexcept override;
  void AppendToWhat(const std::wstring& text);
  // The value as a signed 32-bit decimal text (4294967295 gives "-1").
  static std::string ErrString(uint32_t value);

  const std::string& File() const { return mFile; }
  uint16_t Line() const { return mLine; }
  const std::wstring& Message() const { return mMessage; }
  const std::string& SubId() const { return mSubId; }

 private:
  void setMessage(std::wstring message);
  void log(win::DebugServer_t& server) const;

  std::string mFile;
  uint16_t mLine = 0;
  std::wstring mMessage;
  std::string mSubId;
  std::string mWhat;  // mMessage in the error encoding, kept in step with it
};

class OutOfRange_t : public Exception_t {
 public:
  OutOfRange_t(const char* file, uint16_t line, const std::wstring& message = {});
  // Rebuilt through the logging constructor: a copy writes a second debug-log line.
  OutOfRange_t(const OutOfRange_t& other);
};

class InvalidInput_t : public Exception_t {
 public:
  InvalidInput_t(const std::wstring& input, const char* file, uint16_t line);
  // The input text is the resource string of the table and key.
  InvalidInput_t(const wchar_t* table, const wchar_t* key, const char* file, uint16_t line);
  const std::wstring& Input() const { return mInput; }

 private:
  std::wstring mInput;
};

class Terminate_t : public Exception_t {
 public:
  Terminate_t(const char* file, uint16_t line);
};

class FileError_t : public Exception_t {
 public:
  FileError_t(const char* file, uint16_t line, const std::wstring& path);
  FileError_t(const char* file, uint16_t line, const std::wstring& message, const std::wstring& path);
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

class LocaleDoesNotExist_t : public Exception_t {
 public:
  LocaleDoesNotExist_t(const char* file, uint16_t line, const std::string& locale);
};

class CommunicationsError_t : public Exception_t {
 public:
  CommunicationsError_t(const char* file, uint16_t line, const std::wstring& message = {});
  CommunicationsError_t(win::DebugServer_t& server, const char* file, uint16_t line, const std::wstring& message = {});
};

class Timeout_t : public CommunicationsError_t {
 public:
  Timeout_t(const char* file, uint16_t line);
  Timeout_t(win::DebugServer_t& server, const char* file, uint16_t line);
};

class WindowDoesNotExist_t : public Exception_t {
 public:
  WindowDoesNotExist_t(const char* file, uint16_t line);
};

class DefunctSingleton_t : public Exception_t {
 public:
  DefunctSingleton_t(const char* file, uint16_t line);
};

// A failed assertion (GLO_Assert.h): recorded in the black box and logged when built.
class Assert_t : public Exception_t {
 public:
  Assert_t(const char* file, uint16_t line);
};

// Stands alone; nothing throws or catches it.
class ExitThread_t {
 public:
  virtual ~ExitThread_t() = default;
};

}  // namespace glo

namespace fil {

class FileNotFound_t : public glo::FileError_t {
 public:
  FileNotFound_t(const char* file, uint16_t line, const std::wstring& path) : FileError_t(file, line, path) {}
};

class FilePermissionError_t : public glo::FileError_t {
 public:
  FilePermissionError_t(const char* file, uint16_t line, const std::wstring& path) : FileError_t(file, line, path) {}
};

class FileWriteProtectError_t : public glo::FileError_t {
 public:
  FileWriteProtectError_t(const char* file, uint16_t line, const std::wstring& path) : FileError_t(file, line, path) {}
};

class BadFilePosition_t : public glo::FileError_t {
 public:
  BadFilePosition_t(const char* file, uint16_t line, const std::wstring& path, uint64_t position)
      : FileError_t(file, line, path), mPosition(position) {}
  uint64_t Position() const { return mPosition; }

 private:
  uint64_t mPosition;
};

}  // namespace fil

namespace win {

// A folder that cannot be created or a missing base folder.
class FileError_t : public glo::FileError_t {
 public:
  FileError_t(const char* file, uint16_t line, const std::wstring& path) : glo::FileError_t(file, line, path) {}
};

// A mutex or critical section the operating system refused.
class Error_t : public glo::Exception_t {
 public:
  Error_t(const char* file, uint16_t line) : glo::Exception_t(file, line, std::wstring()) {}
};

}  // namespace win
