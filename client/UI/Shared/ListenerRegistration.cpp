#include "client/UI/Shared/ListenerRegistration.h"

#include "client/UI/Util/ServiceClient.h"

ListenerRegistration::ListenerRegistration(ServiceClient& client, std::shared_ptr<IPCClientListener> listener)
    : mClient(client), mListener(std::move(listener)) {}

ListenerRegistration::~ListenerRegistration() { stop(); }

void ListenerRegistration::start() {
  if (mListening || !mListener) return;
  mClient.registerListener(mListener);
  mListening = true;
}

void ListenerRegistration::stop() {
  if (!mListening) return;
  mClient.unregisterListener(mListener.get());
  mListening = false;
}
