#include "client/UI/Util/ServiceClient.h"

#include "client/IPC/IPCClient.h"

#include <atomic>

namespace {
std::atomic<ServiceClient*> gInstalled{nullptr};
}  // namespace

ServiceClient& ServiceClient::shared() {
  if (ServiceClient* installed = gInstalled.load()) return *installed;
  static IpcServiceClient client(IPCClient::sharedIPCClient());
  return client;
}

void ServiceClient::setShared(ServiceClient* client) { gInstalled.store(client); }

bool IpcServiceClient::setupConnection() { return mClient.setupConnection(); }
IPCServiceProtocol* IpcServiceClient::service() { return mClient.service(); }
void IpcServiceClient::registerListener(const std::shared_ptr<IPCClientListener>& listener) {
  mClient.registerListener(listener);
}
void IpcServiceClient::unregisterListener(const IPCClientListener* listener) { mClient.unregisterListener(listener); }
void IpcServiceClient::forceTerminate() { mClient.forceTerminate(); }
void IpcServiceClient::setTerminateHandler(std::function<void()> handler) {
  mClient.setTerminateHandler(std::move(handler));
}
void IpcServiceClient::setServiceLostHandler(std::function<void()> handler) {
  mClient.setServiceLostHandler(std::move(handler));
}

void IpcServiceClient::tellListeners(const std::function<void(IPCClientListener&)>& news) {
  mClient.tellListeners(news);
}
