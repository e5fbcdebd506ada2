#include "GLO/GLO_String.h"
#include "THR/THR_Port.h"
#include "WIN/WIN_Misc.h"

#include <mutex>
#include <syslog.h>

namespace thr {

namespace {

struct PortEntry {
  MessagePort_t* port;
  std::weak_ptr<RunLoop_t> loop;
};

std::mutex gPortsMutex;
std::map<std::wstring, PortEntry>& ports() {
  static auto* table = new std::map<std::wstring, PortEntry>;
  return *table;
}

// The port of that name, looked up on its own thread when a message is handled.
MessagePort_t* findPort(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(gPortsMutex);
  const auto it = ports().find(name);
  return it == ports().end() ? nullptr : it->second.port;
}

}  // namespace

MessagePort_t::MessagePort_t(const std::wstring& remoteName) : mName(remoteName) {
  win::SmartCriticalSection_t section(RemotePortCriticalSection());
  std::lock_guard<std::mutex> guard(gPortsMutex);
  const auto it = ports().find(remoteName);
  if (it == ports().end() || it->second.loop.expired())
    throw Exception_t(__FILE__, __LINE__, L"No message port named " + remoteName);
  mLoop = it->second.loop;
}

MessagePort_t::MessagePort_t(MessageHandlerIntf_t* handler)
    : mName(std::wstring(gcPortNamePrefix) + L"." + glo::wstring(win::CreateGUID(), win::AsciiEncoding())),
      mHandler(handler),
      mLoop(RunLoop_t::Current()),
      mLocal(true) {
  std::lock_guard<std::mutex> guard(gPortsMutex);
  if (!ports().emplace(mName, PortEntry{this, mLoop}).second)
    throw Exception_t(__FILE__, __LINE__, L"Port name in use");
}

MessagePort_t::~MessagePort_t() {
  if (!mLocal) return;
  std::lock_guard<std::mutex> guard(gPortsMutex);
  ports().erase(mName);
}

void MessagePort_t::SendStack(uint32_t messageId, Stack_t& stack, const std::wstring& remoteName) const {
  stack << mName;
  const MessagePort_t remote(remoteName);
  const auto loop = remote.mLoop.lock();
  if (!loop) throw Exception_t(__FILE__, __LINE__, L"CFMessagePortSendRequest ReturnCode = -4");
  loop->Post(
      [remoteName, messageId, data = stack.Bytes()] { HandlePortMessage(findPort(remoteName), messageId, data); });
}

void MessagePort_t::HandlePortMessage(MessagePort_t* port, uint32_t messageId, const std::vector<uint8_t>& data) {
  if (!port || !port->mHandler) {
    syslog(LOG_ERR, "Error: No message handler at %s, %d\n", __FILE__, __LINE__);
    return;
  }
  if (data.empty()) return;
  try {
    Stack_t stack(data);
    std::wstring sender;
    stack >> sender;
    port->mHandler->ProcessMessage(stack, messageId, sender);
  } catch (const glo::Exception_t& error) {
    syslog(LOG_ERR, "Exception thrown at %s, %d; caught at %s, %d\n", error.File().c_str(), error.Line(), __FILE__,
           __LINE__);
  } catch (...) {
    syslog(LOG_ERR, "Unknown exception caught at %s, %d\n", __FILE__, __LINE__);
  }
}

win::CriticalSection_t& MessagePort_t::RemotePortCriticalSection() {
  static win::CriticalSection_t* section = [] {
    win::SmartCriticalSection_t guard(glo::SingletonCriticalSection());
    return new win::CriticalSection_t;
  }();
  return *section;
}

}  // namespace thr
