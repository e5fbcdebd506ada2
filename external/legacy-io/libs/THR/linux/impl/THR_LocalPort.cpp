#include "THR/THR_Port.h"

namespace thr {

namespace {
// The thread's dictionary entry "thr local port key".
thread_local std::unique_ptr<LocalPort_t> tLocalPort;
}  // namespace

LocalPort_t::LocalPort_t() : mPort(this) {}

LocalPort_t::~LocalPort_t() { mReferences.clear(); }

LocalPort_t& LocalPort_t::GetLocalPort() {
  if (!tLocalPort) tLocalPort.reset(new LocalPort_t);
  return *tLocalPort;
}

void LocalPort_t::ReleaseLocalPort() { tLocalPort.reset(); }

void LocalPort_t::AddReference(std::unique_ptr<LocalReference_t> reference) {
  LocalPort_t& port = GetLocalPort();
  const ObjectId_t id = reference->ObjectId();
  port.mReferences.emplace(id, std::move(reference));
}

void LocalPort_t::RemoveReference(const ObjectId_t& id) {
  if (!tLocalPort) return;
  tLocalPort->mReferences.erase(id);
  if (tLocalPort->mReferences.empty()) ReleaseLocalPort();
}

LocalReference_t* LocalPort_t::GetReference(Stack_t& stack) const {
  const ObjectId_t id(stack);
  const auto it = mReferences.find(id);
  return it == mReferences.end() ? nullptr : it->second.get();
}

void LocalPort_t::ProcessMessage(Stack_t& stack, uint32_t messageId, const std::wstring& replyPort) {
  if (messageId == gcAsyncCall) {
    InvokeAsync(stack);
  } else if (messageId == gcSyncCall) {
    InvokeSync(stack, replyPort);
  } else {
    throw Exception_t(__FILE__, __LINE__, L"Unexpected message id " + std::to_wstring(messageId));
  }
}

void LocalPort_t::InvokeAsync(Stack_t& stack) const {
  if (LocalReference_t* reference = GetReference(stack)) reference->CallAsync(stack);
}

void LocalPort_t::InvokeSync(Stack_t& stack, const std::wstring& replyPort) const {
  if (LocalReference_t* reference = GetReference(stack)) {
    reference->CallSync(stack);
    stack << reference->ObjectId();
    mPort.SendStack(gcReplyDone, stack, replyPort);
  } else {
    stack.Clear();
    mPort.SendStack(gcReplyNoObject, stack, replyPort);
  }
}

}  // namespace thr
