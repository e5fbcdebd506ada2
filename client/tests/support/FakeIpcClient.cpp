#include "client/tests/support/FakeIpcClient.h"

#include "client/UI/Shared/ConsentManager.h"
#include "core/IPC/IPCProtocols.h"
#include "core/IPC/SharedRecords.h"

#include <QDateTime>

FakeIpcClient::FakeIpcClient() : mSender(std::make_unique<IPCServiceProtocolSender>(static_cast<IPCChannel&>(*this))) {
  registerSharedRecordClasses();
}

// The consent manager of this client goes with it.
FakeIpcClient::~FakeIpcClient() { ConsentManager::releaseClient(*this); }

QList<QByteArray> FakeIpcClient::selectors() const {
  QList<QByteArray> out;
  for (const Call& c : mCalls) out << c.selector;
  return out;
}

int FakeIpcClient::count(const QByteArray& selector) const {
  int n = 0;
  for (const Call& c : mCalls) n += c.selector == selector ? 1 : 0;
  return n;
}

void FakeIpcClient::fire(const std::function<void(IPCClientListener&)>& callback) {
  std::vector<std::shared_ptr<IPCClientListener>> live;
  for (const auto& weak : mListeners)
    if (auto strong = weak.lock()) live.push_back(strong);
  for (const auto& listener : live) callback(*listener);
}

int FakeIpcClient::listenerCount() const {
  int n = 0;
  for (const auto& weak : mListeners) n += weak.expired() ? 0 : 1;
  return n;
}

void FakeIpcClient::loseConnection() {
  mConnected = false;
  mListening = false;
  fire([](IPCClientListener& listener) { listener.serviceConnectionLost(); });
  if (mLostHandler) mLostHandler();
}

bool FakeIpcClient::setupConnection() {
  mAttempts << QDateTime::currentMSecsSinceEpoch();
  if (mConnected) return true;
  mConnected = mListeningWhen ? mListeningWhen() : mListening;
  return mConnected;
}

IPCServiceProtocol* FakeIpcClient::service() { return mConnected ? mSender.get() : nullptr; }

void FakeIpcClient::registerListener(const std::shared_ptr<IPCClientListener>& listener) {
  if (!listener) return;
  std::erase_if(mListeners, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : mListeners)
    if (weak.lock() == listener) return;
  mListeners.push_back(listener);
}

void FakeIpcClient::unregisterListener(const IPCClientListener* listener) {
  std::erase_if(mListeners, [listener](const auto& weak) {
    const auto strong = weak.lock();
    return !strong || strong.get() == listener;
  });
}

void FakeIpcClient::forceTerminate() {
  ++mForceTerminates;
  mConnected = false;
  if (mTerminateHandler) mTerminateHandler();
}

std::optional<QByteArray> FakeIpcClient::call(const QByteArray& selector, const Coder& arguments) {
  mCalls.append({selector, arguments.data(), false});
  if (mOnCall) mOnCall(mCalls.last());
  const auto it = mReplies.constFind(selector);
  if (it == mReplies.constEnd()) return ipc::standInReply(selector);
  return *it;
}

void FakeIpcClient::sendOneWay(const QByteArray& selector, const Coder& arguments) {
  mCalls.append({selector, arguments.data(), true});
  if (mOnCall) mOnCall(mCalls.last());
}
