#pragma once
// The user-interface program's view of its connection to the service. Pages, windows and the
// application delegate talk to the service through this interface; the program hands them the
// IPC client behind it, the tests a recording fake (client/tests/support/FakeIpcClient.h).

#include "client/IPC/IPCClientListener.h"
#include "core/IPC/IPCServiceProtocol.h"

#include <functional>
#include <memory>

class ServiceClient {
 public:
  virtual ~ServiceClient() = default;

  // The program's one client: the IPC client unless another was installed with setShared().
  static ServiceClient& shared();
  // Installs the client every shared object uses (helpers and tests, before first use); the
  // caller keeps ownership. Null goes back to the IPC client.
  static void setShared(ServiceClient* client);

  // Connects and registers; true while a valid connection exists afterwards.
  virtual bool setupConnection() = 0;
  // The service's calls; null while not connected, so callers ask nothing and get nothing.
  virtual IPCServiceProtocol* service() = 0;
  virtual void registerListener(const std::shared_ptr<IPCClientListener>& listener) = 0;
  virtual void unregisterListener(const IPCClientListener* listener) = 0;
  // Drops the connection without a word to the service and runs the terminate handler.
  virtual void forceTerminate() = 0;
  virtual void setTerminateHandler(std::function<void()> handler) = 0;
  // Told when the connection is lost without forceTerminate().
  virtual void setServiceLostHandler(std::function<void()> handler) = 0;
  // Hands news to every live listener as the service's callbacks come (the program tells its
  // pages what a service started anew holds, which that service sends no callback for).
  virtual void tellListeners(const std::function<void(IPCClientListener&)>& news) = 0;
};

class IPCClient;

// The program's client over the IPC connection.
class IpcServiceClient final : public ServiceClient {
 public:
  explicit IpcServiceClient(IPCClient& client) : mClient(client) {}
  bool setupConnection() override;
  IPCServiceProtocol* service() override;
  void registerListener(const std::shared_ptr<IPCClientListener>& listener) override;
  void unregisterListener(const IPCClientListener* listener) override;
  void forceTerminate() override;
  void setTerminateHandler(std::function<void()> handler) override;
  void setServiceLostHandler(std::function<void()> handler) override;
  void tellListeners(const std::function<void(IPCClientListener&)>& news) override;

 private:
  IPCClient& mClient;
};
