// A listener's registration that ends itself: registered once however often it is started,
// ended by stop() and by its own end; a listener given later, one that replaces another while
// it listens, an owner that is its own listener (kept weakly, so the registration never keeps it
// alive), and a registration held for the length of one call.
#include "client/IPC/IPCClientListener.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/tests/support/FakeIpcClient.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Counts the callbacks that reach it.
struct Heard : IPCClientListener {
  int lost = 0;
  void serviceConnectionLost() override { ++lost; }
};

// An object that is its own listener and holds its own registration, as the service's helpers
// made by a shared pointer do.
struct SelfListening : IPCClientListener {
  explicit SelfListening(ServiceClient& client) : listening(client) {}
  void serviceConnectionLost() override { ++lost; }
  ListenerRegistration listening;
  int lost = 0;
};

// What every listener of the client hears.
void tell(FakeIpcClient& client) {
  client.fire([](IPCClientListener& listener) { listener.serviceConnectionLost(); });
}

TEST(ListenerRegistration, RegistersOnceOnEachStartAndEndsOnStopAndWithItsOwner) {
  FakeIpcClient client;
  auto heard = std::make_shared<Heard>();
  std::optional<ListenerRegistration> listening(std::in_place, client, heard);
  EXPECT_EQ(client.listenerCount(), 0) << "made, not yet started";
  EXPECT_FALSE(listening->isListening());

  listening->start();
  listening->start();
  tell(client);
  EXPECT_EQ(client.listenerCount(), 1);
  EXPECT_EQ(heard->lost, 1) << "two starts are one registration";

  listening->stop();
  listening->stop();
  tell(client);
  EXPECT_EQ(client.listenerCount(), 0);
  EXPECT_EQ(heard->lost, 1);

  listening->start();
  EXPECT_TRUE(listening->isListening());
  listening.reset();
  tell(client);
  EXPECT_EQ(client.listenerCount(), 0) << "the registration's end unregisters";
  EXPECT_EQ(heard->lost, 1);
  EXPECT_EQ(heard.use_count(), 1) << "nothing keeps the listener after the registration";
}

TEST(ListenerRegistration, AListenerGivenLaterListensFromTheNextStartAndReplacesTheOldOne) {
  FakeIpcClient client;
  ListenerRegistration listening(client);
  listening.start();
  EXPECT_FALSE(listening.isListening()) << "no listener yet: nothing to register";
  EXPECT_EQ(client.listenerCount(), 0);

  auto first = std::make_shared<Heard>();
  listening.listenWith(first);
  EXPECT_EQ(client.listenerCount(), 0) << "given while stopped: registered at the next start";
  listening.start();
  tell(client);
  EXPECT_EQ(first->lost, 1);

  auto second = std::make_shared<Heard>();
  listening.listenWith(second);
  tell(client);
  EXPECT_EQ(client.listenerCount(), 1);
  EXPECT_EQ(first->lost, 1) << "the old listener is unregistered";
  EXPECT_EQ(second->lost, 1) << "the new one listens at once, as the registration did";
  EXPECT_EQ(listening.listener(), second);

  listening.stop();
  EXPECT_EQ(client.listenerCount(), 0);
}

TEST(ListenerRegistration, AnOwnerThatIsItsOwnListenerIsKeptWeaklyAndUnregisteredAtItsEnd) {
  FakeIpcClient client;
  auto owner = std::make_shared<SelfListening>(client);
  const std::weak_ptr<SelfListening> watched = owner;
  owner->listening.listenAs(owner);
  EXPECT_EQ(client.listenerCount(), 0);
  owner->listening.start();
  tell(client);
  EXPECT_EQ(owner->lost, 1);
  EXPECT_EQ(owner.use_count(), 1) << "the registration does not keep its owner alive";
  EXPECT_EQ(owner->listening.listener(), nullptr);

  owner->listening.stop();
  tell(client);
  EXPECT_EQ(owner->lost, 1);
  owner->listening.start();
  tell(client);
  EXPECT_EQ(owner->lost, 2) << "started again after a stop";

  owner.reset();
  EXPECT_TRUE(watched.expired()) << "the owner went with its last holder";
  EXPECT_EQ(client.listenerCount(), 0);
  tell(client);
}

TEST(ListenerRegistration, ARegistrationHeldForOneCallEndsWithItsScope) {
  FakeIpcClient client;
  auto heard = std::make_shared<Heard>();
  {
    ListenerRegistration listening(client, heard);
    listening.start();
    tell(client);  // the answer that comes while the call waits
    EXPECT_EQ(client.listenerCount(), 1);
  }
  tell(client);
  EXPECT_EQ(client.listenerCount(), 0);
  EXPECT_EQ(heard->lost, 1) << "nothing heard once the call's scope ended";
}

}  // namespace
