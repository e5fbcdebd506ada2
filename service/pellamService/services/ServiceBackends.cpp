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

void ClientProxyDelegation::relay(const char*, const std::function<void(IPCClientProtocol&)>& call) {
  if (auto proxy = mProxy.lock()) call(*proxy);
}

}  // namespace service_backends
