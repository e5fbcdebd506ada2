#pragma once
// Message ports: one per thread that owns thread-bound objects. Ports are in-process only: a
// port's name is registered in this process, and a message to it is queued on its thread's
// run loop and handled when that thread runs it.
//
// Message ids: 100 asynchronous call, 200 synchronous call, 300 reply (the call ran), 400 reply
// (no such object). A call's stack holds, bottom to top: arguments, function number, object id,
// sender's port name.

#include "THR/THR_Object.h"
#include "THR/THR_RunLoop.h"
#include "WIN/WIN_Lock.h"

#include <map>
#include <memory>
#include <string>

namespace thr {

inline constexpr uint32_t gcAsyncCall = 100;
inline constexpr uint32_t gcSyncCall = 200;
inline constexpr uint32_t gcReplyDone = 300;
inline constexpr uint32_t gcReplyNoObject = 400;

// The prefix of port names, standing for the application group.
inline constexpr const wchar_t* gcPortNamePrefix = L"com.dodoze.ostrel.legacy";

class MessageHandlerIntf_t {
 public:
  virtual ~MessageHandlerIntf_t() = default;
  virtual void ProcessMessage(Stack_t& stack, uint32_t messageId, const std::wstring& replyPort) = 0;
};

class MessagePort_t {
 public:
  // Opens the port of that name (thr::Exception_t when there is none).
  explicit MessagePort_t(const std::wstring& remoteName);
  // A new local port on the calling thread, with a new name.
  explicit MessagePort_t(MessageHandlerIntf_t* handler);
  ~MessagePort_t();
  MessagePort_t(const MessagePort_t&) = delete;
  MessagePort_t& operator=(const MessagePort_t&) = delete;

  const std::wstring& Name() const { return mName; }
  // Pushes this port's name as the reply address and queues the stack at the named port.
  void SendStack(uint32_t messageId, Stack_t& stack, const std::wstring& remoteName) const;
  // Handles one arriving message on the port's thread.
  static void HandlePortMessage(MessagePort_t* port, uint32_t messageId, const std::vector<uint8_t>& data);
  static win::CriticalSection_t& RemotePortCriticalSection();

 private:
  std::wstring mName;
  MessageHandlerIntf_t* mHandler = nullptr;
  std::weak_ptr<RunLoop_t> mLoop;
  bool mLocal = false;
};

class LocalPort_t : public MessageHandlerIntf_t {
 public:
  ~LocalPort_t() override;

  // The calling thread's port, made on first use.
  static LocalPort_t& GetLocalPort();
  static void ReleaseLocalPort();
  static void AddReference(std::unique_ptr<LocalReference_t> reference);
  static void RemoveReference(const ObjectId_t& id);

  // Pops an object id; its reference or null.
  LocalReference_t* GetReference(Stack_t& stack) const;
  void Push(Stack_t& stack) const { stack << mPort.Name(); }
  const std::wstring& Name() const { return mPort.Name(); }
  const MessagePort_t& Port() const { return mPort; }

  void ProcessMessage(Stack_t& stack, uint32_t messageId, const std::wstring& replyPort) override;
  virtual void InvokeAsync(Stack_t& stack) const;
  virtual void InvokeSync(Stack_t& stack, const std::wstring& replyPort) const;

 private:
  LocalPort_t();
  MessagePort_t mPort;
  std::map<ObjectId_t, std::unique_ptr<LocalReference_t>> mReferences;
};
inline Stack_t& operator<<(Stack_t& stack, const LocalPort_t& port) {
  port.Push(stack);
  return stack;
}

// Thread start and the run-loop functions.
using ThreadFunction_t = void (*)(Stack_t&);
void StartThread(ThreadFunction_t function, const Stack_t& arguments);
void ProcessMessageWithNoWait();
void ProcessMessageWithInfiniteWait();
void ProcessMessageUntil(win::AbsoluteTime_t time);

}  // namespace thr
