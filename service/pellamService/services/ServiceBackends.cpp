#include "service/pellamService/services/ServiceBackends.h"

#include "platform/Log.h"
#include "service/pellamService/reporting/LogReporter.h"

namespace service_backends {

void SupportCallsAdapter::sendLogsToProductSupportWithCode(const QString& code) {
  std::weak_ptr<ClientProxy> proxy = mProxy;
  ::LogReporter::create()->sendLogsToProductSupportWithCode(code, [proxy](qint32 result) {
    if (auto client = proxy.lock()) client->sendLogsToProductSupportWithCodeComplete(result);
  });
}

void SupportCallsAdapter::logPageView(const QString& page, const QString& state) {
  DLOG_VERBOSE("IPCServer: page view {} {}", page, state);
}

void fill(ipc::ServiceAreas& areas, std::weak_ptr<ClientProxy> proxy, ::AccountService& accounts,
          ::ConsentService& consents) {
  areas.account = ipc::borrowed(accounts);
  areas.consent = ipc::borrowed(consents);
  areas.support = std::make_shared<SupportCallsAdapter>(std::move(proxy));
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

#define FORWARD(call)                            \
  do {                                           \
    if (auto proxy = mProxy.lock()) proxy->call; \
  } while (0)

void ClientProxyDelegation::addAccountComplete(const std::optional<AddAccountResponse>& r) {
  FORWARD(addAccountComplete(r));
}
void ClientProxyDelegation::removeAccountComplete(const std::optional<RemoveAccountResponse>& r) {
  FORWARD(removeAccountComplete(r));
}
void ClientProxyDelegation::getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& r) {
  FORWARD(getAllAccountsComplete(r));
}
void ClientProxyDelegation::getAccountComplete(const std::optional<GetAccountResponse>& r) {
  FORWARD(getAccountComplete(r));
}

void ClientProxyDelegation::getContentComplete(const GetConsentContentResponse& r, const std::optional<Error>& e) {
  FORWARD(getContentComplete(r, e));
}
void ClientProxyDelegation::getConsentComplete(const std::optional<GetConsentResponse>& r,
                                               const std::optional<Error>& e) {
  FORWARD(getConsentComplete(r, e));
}
void ClientProxyDelegation::confirmDeletionComplete(const std::optional<ConfirmDeletionResponse>& r,
                                                    const std::optional<Error>& e) {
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
