#include "WIN/WIN_Debug.h"

#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"

#include <mutex>
#include <ostream>

namespace win {

namespace {
std::recursive_mutex& outputLock() {
  static std::recursive_mutex lock;
  return lock;
}
}  // namespace

void DebugServer_t::SetOutput(std::ostream* output) {
  std::lock_guard<std::recursive_mutex> guard(outputLock());
  mOutput = output;
}

bool DebugServer_t::IsOn() const {
  std::lock_guard<std::recursive_mutex> guard(outputLock());
  return mOutput != nullptr;
}

void DebugServer_t::PrintException(const glo::Exception_t& exception) {
  std::lock_guard<std::recursive_mutex> guard(outputLock());
  if (!mOutput) return;
  *mOutput << "Error: " << exception.File() << " " << exception.Line() << " SubId: " << exception.SubId() << " "
           << exception.what() << "\n";
}

void DebugServer_t::PrintStr(const std::string& text) {
  try {
    std::lock_guard<std::recursive_mutex> guard(outputLock());
    if (!mOutput || mPrinting) return;
    mPrinting = true;
    *mOutput << text;
    if (text.find('\n') != std::string::npos) mOutput->flush();
    mPrinting = false;
  } catch (...) {
    mPrinting = false;
  }
}

void DebugServer_t::PrintStr(const std::wstring& text) { PrintStr(glo::string(text, Utf8Encoding())); }

DebugServer_t& DebugServer() {
  static DebugServer_t* server = new DebugServer_t;  // kept until the program ends
  return *server;
}

}  // namespace win
