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
//
// A listener made only once its owner is whole (in the constructor's body, or by a derived page)
// is given later with listenWith; until then start() does nothing. An object that is its own
// listener (held by a shared pointer from its maker) gives itself with listenAs: the registration
// keeps it weakly, as the object keeps the registration. A call that waits for one answer holds a
// registration as a local, started before the call and ended when the scope ends.

#include <memory>

class IPCClientListener;
class ServiceClient;

class ListenerRegistration {
 public:
  ListenerRegistration(ServiceClient& client, std::shared_ptr<IPCClientListener> listener);
  explicit ListenerRegistration(ServiceClient& client);
  ~ListenerRegistration();
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;

  // The listener from now on, kept by the registration; a registration that listened goes on
  // listening with the new one.
  void listenWith(std::shared_ptr<IPCClientListener> listener);
  // The owner itself as the listener, kept weakly; as listenWith otherwise.
  void listenAs(const std::shared_ptr<IPCClientListener>& self);

  void start();
  void stop();
  bool isListening() const { return mRegistered != nullptr; }
  // The listener kept by the registration (none for an owner that listens itself).
  const std::shared_ptr<IPCClientListener>& listener() const { return mListener; }

 private:
  ServiceClient& mClient;
  std::shared_ptr<IPCClientListener> mListener;
  std::weak_ptr<IPCClientListener> mSelf;
  // The listener registered now; the pointer only names it to the client when it ends.
  const IPCClientListener* mRegistered = nullptr;
};
