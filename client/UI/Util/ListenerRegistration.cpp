#include "client/UI/Util/ListenerRegistration.h"

#include "client/UI/Util/ServiceClient.h"

ListenerRegistration::ListenerRegistration(ServiceClient& client, std::shared_ptr<IPCClientListener> listener)
    : mClient(client), mListener(std::move(listener)) {}

ListenerRegistration::ListenerRegistration(ServiceClient& client) : mClient(client) {}

ListenerRegistration::~ListenerRegistration() { stop(); }

void ListenerRegistration::listenWith(std::shared_ptr<IPCClientListener> listener) {
  const bool listening = isListening();
  stop();
  mListener = std::move(listener);
  mSelf.reset();
  if (listening) start();
}

void ListenerRegistration::listenAs(const std::shared_ptr<IPCClientListener>& self) {
  const bool listening = isListening();
  stop();
  mListener.reset();
  mSelf = self;
  if (listening) start();
}

void ListenerRegistration::start() {
  if (mRegistered) return;
  const std::shared_ptr<IPCClientListener> listener = mListener ? mListener : mSelf.lock();
  if (!listener) return;
  mClient.registerListener(listener);
  mRegistered = listener.get();
}

void ListenerRegistration::stop() {
  if (!mRegistered) return;
  mClient.unregisterListener(mRegistered);
  mRegistered = nullptr;
}
