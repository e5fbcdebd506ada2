#include "client/UI/Shared/ITServicesTicketExchanger.h"

#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "platform/Log.h"

ITServicesTicketExchanger::ITServicesTicketExchanger(SSODelegate* delegate, OAuthUtil* oauthUtil)
    : mOAuthUtil(oauthUtil ? *oauthUtil : OAuthUtil::sharedInstance()) {
  setDelegate(delegate);
}

ITServicesTicketExchanger::~ITServicesTicketExchanger() {
  *mAlive = false;
  if (mRequest) mRequest->cancel();
}

void ITServicesTicketExchanger::startSsoTicketExchange(const QString& ticket) {
  if (isCancelled()) return;
  DLOG_INFO("ITServicesTicketExchanger - beginning ticket exchange");
  std::weak_ptr<bool> alive = mAlive;
  mRequest = performTypedRequest(
      std::make_shared<ServicesTicketToTokenDelegate>(ticket),
      [this, alive](const std::optional<ServicesOAuthInfo>& tokens, const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!tokens || error) return fail("Ticket exchange has failed", error);
        DLOG_INFO("Ticket exchange has succeeded");
        fetchAccountId(*tokens);
      });
}

void ITServicesTicketExchanger::fetchAccountId(const ServicesOAuthInfo& tokens) {
  std::weak_ptr<bool> alive = mAlive;
  mRequest = performTypedRequest(
      std::make_shared<MyDodozeDelegate>(tokens),
      [this, alive, tokens](const std::optional<MyDodozeAccountInfo>& account, const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!account || error) return fail("MyDodoze account information retrieval has failed", error);
        DLOG_INFO("MyDodoze account information retrieval has succeeded");
        fetchCustomer(tokens, account->identifier);
      });
}

void ITServicesTicketExchanger::fetchCustomer(const ServicesOAuthInfo& tokens, const QString& myDodozeId) {
  std::weak_ptr<bool> alive = mAlive;
  mRequest = performTypedRequest(std::make_shared<DodozeCustomerDelegate>(tokens),
                                 [this, alive, tokens, myDodozeId](const std::optional<DodozeCustomerInfo>& customer,
                                                                   const std::optional<Error>& error) {
                                   if (alive.expired()) return;
                                   if (!customer || error)
                                     return fail("MyDodoze account information retreival has failed", error);
                                   finish(tokens, myDodozeId, customer->email, customer->customerId);
                                 });
}

void ITServicesTicketExchanger::finish(const ServicesOAuthInfo& tokens, const QString& myDodozeId, const QString& email,
                                       const QString& customerId) {
  mRequest.reset();
  mResult = ITServicesData(tokens, email, myDodozeId, customerId);
  Error keychainError;
  if (!mOAuthUtil.storeInfo(tokens, tokens.customerId(), &keychainError)) {
    DLOG_INFO("ITServicesTicketExchanger - the keychain did not take the token set: {}",
              keychainError.localizedDescription());
    report(kSsoCompletionKeychainFailed, keychainError);
    return;
  }
  report(kSsoCompletionSuccess);
}

void ITServicesTicketExchanger::fail(const char* logText, const std::optional<Error>& error) {
  mRequest.reset();
  DLOG_INFO("{}", logText);
  report(kSsoCompletionFailedWithRetry, error);
}

void addMarineRoleToKinexa(const QString& ticket) {
  performTypedRequest(
      std::make_shared<SSOTicketToTokenDelegate>(ticket),
      [](const std::optional<oauth1::Token>& token, const std::optional<Error>&) {
        if (!token) return;
        performTypedRequest(
            std::make_shared<KinexaConsumerRoleDelegate>(OAuthInfo(token->key, token->secret, QString())),
            [](const std::optional<QByteArray>&, const std::optional<Error>&) {}, true);
      },
      true);
}
