#pragma once
// Where the account and consent services and the product-support logs meet the IPC server:
// the services serve the calls of their areas themselves, the support calls are served here
// (a log request by a new LogReporter), and the client proxy, registered as the services'
// delegate, sends their answers to the user-interface program as the calls of the account and
// consent listener protocols. The service's start-up does both when it makes the server, and
// drops the delegation at shutdown.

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

// Forwards the services' answers to the client proxy while it lives; registered with both
// services on creation and removed from them on destruction.
class ClientProxyDelegation : public AccountServiceDelegate, public ConsentServiceDelegate {
 public:
  ClientProxyDelegation(std::shared_ptr<ClientProxy> proxy,
                        ::AccountService& accounts = ::AccountService::sharedInstance(),
                        ::ConsentService& consents = ::ConsentService::sharedInstance());
  ~ClientProxyDelegation() override;
  ClientProxyDelegation(const ClientProxyDelegation&) = delete;
  ClientProxyDelegation& operator=(const ClientProxyDelegation&) = delete;

  void addAccountComplete(const std::optional<AddAccountResponse>& response) override;
  void removeAccountComplete(const std::optional<RemoveAccountResponse>& response) override;
  void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& response) override;
  void getAccountComplete(const std::optional<GetAccountResponse>& response) override;

  void getContentComplete(const GetConsentContentResponse& response, const std::optional<Error>& error) override;
  void getConsentComplete(const std::optional<GetConsentResponse>& response,
                          const std::optional<Error>& error) override;
  void confirmDeletionComplete(const std::optional<ConfirmDeletionResponse>& response,
                               const std::optional<Error>& error) override;
  void setConsentComplete(const SetConsentResponse& response, const std::optional<Error>& error) override;
  void revokeConsentComplete(const SetConsentResponse& response, const std::optional<Error>& error) override;
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error) override;

 private:
  std::weak_ptr<ClientProxy> mProxy;
  ::AccountService& mAccounts;
  ::ConsentService& mConsents;
};

}  // namespace service_backends
