#pragma once
// Where the account and consent services and the product-support logs meet the IPC server:
// the services serve the calls of their areas themselves, the support calls are served here
// (a log request by a new LogReporter), and the client proxy, registered as the services'
// delegate, sends their answers to the user-interface program as the calls of the account and
// consent listener protocols. The service's start-up does both when it makes the server, and
// drops the delegation at shutdown.

#include "core/IPC/IPCProtocols.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/services/account/AccountService.h"
#include "service/pellamService/services/consent/ConsentService.h"

#include <memory>

namespace service_backends {

// The product-support calls: logs sent to product support (the result code goes back through
// the client proxy) and the client's page views (logged).
class SupportCallsAdapter : public ipc::SupportCalls {
 public:
  explicit SupportCallsAdapter(std::weak_ptr<ClientProxy> proxy) : mProxy(std::move(proxy)) {}
  void sendLogsToProductSupportWithCode(const QString& code) override;
  void logPageView(const QString& page, const QString& state) override;

 private:
  std::weak_ptr<ClientProxy> mProxy;
};

// The account and consent areas served by the given services (which outlive the server), and
// the support area.
void fill(ipc::ServiceAreas& areas, std::weak_ptr<ClientProxy> proxy,
          ::AccountService& accounts = ::AccountService::sharedInstance(),
          ::ConsentService& consents = ::ConsentService::sharedInstance());

// Hands the services' answers to the client proxy while it lives: every callback of the
// protocols goes on as it came. Registered with both services on creation and removed from them
// on destruction.
class ClientProxyDelegation : public IPCClientProtocolRelay {
 public:
  ClientProxyDelegation(std::shared_ptr<ClientProxy> proxy,
                        ::AccountService& accounts = ::AccountService::sharedInstance(),
                        ::ConsentService& consents = ::ConsentService::sharedInstance());
  ~ClientProxyDelegation() override;
  ClientProxyDelegation(const ClientProxyDelegation&) = delete;
  ClientProxyDelegation& operator=(const ClientProxyDelegation&) = delete;

 protected:
  void relay(const char* selector, const std::function<void(IPCClientProtocol&)>& call) override;

 private:
  std::weak_ptr<ClientProxy> mProxy;
  ::AccountService& mAccounts;
  ::ConsentService& mConsents;
};

}  // namespace service_backends
