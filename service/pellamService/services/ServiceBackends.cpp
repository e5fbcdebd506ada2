#include "service/pellamService/services/ServiceBackends.h"

#include "service/pellamService/reporting/LogReporter.h"

namespace service_backends {

namespace {

class AccountBackend : public ipcbackend::AccountService {
 public:
  explicit AccountBackend(::AccountService& service) : mService(service) {}
  void addAccount(const AddAccountRequest& request) override { mService.addAccount(request); }
  void removeAccount(const RemoveAccountRequest& request) override { mService.removeAccount(request); }
  void getAllAccounts(const GetAllAccountsRequest& request) override { mService.getAllAccounts(request); }
  void getAccount(const GetAccountRequest& request) override { mService.getAccount(request); }

 private:
  ::AccountService& mService;
};

class ConsentBackend : public ipcbackend::ConsentService {
 public:
  explicit ConsentBackend(::ConsentService& service) : mService(service) {}
  void getConsent(const GetConsentRequest& request) override { mService.getConsent(request); }
  void setConsent(const SetConsentRequest& request) override { mService.setConsent(request); }
  void revokeConsent(const RevokeConsentRequest& request) override { mService.revokeConsent(request); }
  void confirmDeletion(const ConfirmDeletionRequest& request) override { mService.confirmDeletion(request); }
  void getContent(const GetConsentContentRequest& request) override { mService.getContent(request); }
  void checkConsents(const CheckConsentsRequest& request) override { mService.checkConsents(request); }
  void refreshConsent(const RefreshConsentRequest& request) override { mService.refreshConsent(request); }

 private:
  ::ConsentService& mService;
};

class LogReportBackend : public ipcbackend::LogReporter {
 public:
  void sendLogsToProductSupportWithCode(const QString& code, std::function<void(qint32)> completion) override {
    ::LogReporter::create()->sendLogsToProductSupportWithCode(code, std::move(completion));
  }
};

}  // namespace

void fill(IPCServerBackends& backends, ::AccountService& accounts, ::ConsentService& consents) {
  backends.accountService = std::make_shared<AccountBackend>(accounts);
  backends.consentService = std::make_shared<ConsentBackend>(consents);
  backends.logReporter = std::make_shared<LogReportBackend>();
}

ClientProxyDelegation::ClientProxyDelegation(std::shared_ptr<ClientProxy> proxy, ::AccountService& accounts,
                                             ::ConsentService& consents)
    : mProxy(proxy), mAccounts(accounts), mConsents(consents) {
  mAccounts.addAccountServiceDelegate(this);
  mConsents.addConsentServiceDelegate(this);
}

ClientProxyDelegation::~ClientProxyDelegation() {
  mAccounts.removeAccountServiceDelegate(this);
  mConsents.removeConsentServiceDelegate(this);
}

#define FORWARD(call)                                 \
  do {                                                \
    if (auto proxy = mProxy.lock()) proxy->call;      \
  } while (0)

void ClientProxyDelegation::addAccountComplete(const std::optional<AddAccountResponse>& r) { FORWARD(addAccountComplete(r)); }
void ClientProxyDelegation::removeAccountComplete(const std::optional<RemoveAccountResponse>& r) {
  FORWARD(removeAccountComplete(r));
}
void ClientProxyDelegation::getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& r) {
  FORWARD(getAllAccountsComplete(r));
}
void ClientProxyDelegation::getAccountComplete(const std::optional<GetAccountResponse>& r) { FORWARD(getAccountComplete(r)); }

void ClientProxyDelegation::getContentComplete(const GetConsentContentResponse& r, const std::optional<Error>& e) {
  FORWARD(getContentComplete(r, e));
}
void ClientProxyDelegation::getConsentComplete(const std::optional<GetConsentResponse>& r, const std::optional<Error>& e) {
  FORWARD(getConsentComplete(r, e));
}
void ClientProxyDelegation::confirmDeletionComplete(const std::optional<ConfirmDeletionResponse>& r, const std::optional<Error>& e) {
  FORWARD(confirmDeletionComplete(r, e));
}
void ClientProxyDelegation::setConsentComplete(const SetConsentResponse& r, const std::optional<Error>& e) {
  FORWARD(setConsentComplete(r, e));
}
void ClientProxyDelegation::revokeConsentComplete(const SetConsentResponse& r, const std::optional<Error>& e) {
  FORWARD(revokeConsentComplete(r, e));
}
void ClientProxyDelegation::checkConsentsComplete(const CheckConsentsResponse& r, const std::optional<Error>& e) {
  FORWARD(checkConsentsComplete(r, e));
}

#undef FORWARD

}  // namespace service_backends
