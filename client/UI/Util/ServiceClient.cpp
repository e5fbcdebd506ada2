#include "client/UI/Util/ServiceClient.h"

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
