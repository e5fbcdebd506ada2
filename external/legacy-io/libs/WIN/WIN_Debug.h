#pragma once
// The debug log of the legacy libraries. It is off unless an output is given; the output of
// every debug log server is written under one process-wide lock.

#include <iosfwd>
#include <string>

namespace glo {
class Exception_t;
}

namespace win {

class DebugServer_t {
 public:
  DebugServer_t() = default;
  DebugServer_t(const DebugServer_t&) = delete;
  DebugServer_t& operator=(const DebugServer_t&) = delete;

  // Switches the log on (an output stream the caller keeps alive) or off (null).
  void SetOutput(std::ostream* output);
  bool IsOn() const;

  // "Error: <file> <line> SubId: <subId> <what>\n" when the log is on.
  void PrintException(const glo::Exception_t& exception);
  // The text (a wide text in UTF-8); a line feed in it flushes. Never raises.
  void PrintStr(const std::string& text);
  void PrintStr(const std::wstring& text);

 private:
  std::ostream* mOutput = nullptr;
  bool mPrinting = false;
};

// The process-wide debug log server, made on first use.
DebugServer_t& DebugServer();

}  // namespace win
