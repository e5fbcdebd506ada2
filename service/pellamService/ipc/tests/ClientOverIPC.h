#pragma once
// The pieces of a fixture for calls over the real IPC connection: the service's server with the
// areas a test gives, and the user-interface program's client on a thread of its own with a
// listener.

#include "client/IPC/IPCClient.h"
#include "platform/HappensBefore.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/ipc/IPCServer.h"
#include "tests/support/TestEnv.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace ipctest {

// Runs `work` on the thread of `context` (a client's) while this thread serves the server.
template <typename Work>
void onThread(QObject* context, Work work) {
  std::atomic<bool> done{false};
  platform::hb::invokeQueued(context, [&] {
    work();
    done = true;
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(30)));
}

class ClientOverIPC {
 protected:
  ~ClientOverIPC() = default;

  // Starts the server for the areas and connects the client, which registers the listener;
  // false when the server did not register or the client did not connect.
  bool serve(ipc::ServiceAreas areas, const std::shared_ptr<IPCClientListener>& listener) {
    IPCServer::Options options;
    options.settings = IPCSettings{};
    options.serviceVersion = QStringLiteral("1.0.0");
    server = std::make_unique<IPCServer>(std::move(areas), proxy, options);
    if (!server->isRegistered()) return false;
    thread.start();
    context.moveToThread(&thread);
    bool connected = false;
    onClientThread([&] {
      client =
          std::make_unique<IPCClient>(IPCClient::Options{server->socketPath(), QStringLiteral("1.0.0"), IPCSettings{}});
      connected = client->setupConnection();
      client->registerListener(listener);
    });
    return connected;
  }
  // The client goes on its own thread, the thread ends, and the server goes (before the objects
  // a test lent it for its areas).
  void stopServing() {
    if (thread.isRunning()) {
      onClientThread([&] { client.reset(); });
      thread.quit();
      thread.wait();
    }
    server.reset();
  }
  // Runs `work` on the client's thread while this thread serves the server.
  void onClientThread(const std::function<void()>& work) { onThread(&context, work); }

  std::shared_ptr<ClientProxy> proxy = std::make_shared<ClientProxy>();
  std::unique_ptr<IPCServer> server;
  QThread thread;
  QObject context;
  std::unique_ptr<IPCClient> client;
};

}  // namespace ipctest
