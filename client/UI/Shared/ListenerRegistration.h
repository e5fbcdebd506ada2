#pragma once
// A listener's registration with the service client that ends itself. A page or window holds
// one, made from its listener, as a member: start() registers the listener (once, however often
// it is called: on each show), stop() ends the registration (on each hide), and the member's
// destructor ends it too, so that no page unregisters by hand and none stays registered after it
// is gone.
//
//   mListening(client, std::make_shared<PageListener>(this))
//   void MyPage::viewWillAppear(bool) { mListening.start(); }
//   void MyPage::viewWillDisappear(bool) { mListening.stop(); }

#include <memory>

class IPCClientListener;
class ServiceClient;

class ListenerRegistration {
 public:
  ListenerRegistration(ServiceClient& client, std::shared_ptr<IPCClientListener> listener);
  ~ListenerRegistration();
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;

  void start();
  void stop();
  bool isListening() const { return mListening; }
  const std::shared_ptr<IPCClientListener>& listener() const { return mListener; }

 private:
  ServiceClient& mClient;
  std::shared_ptr<IPCClientListener> mListener;
  bool mListening = false;
};
