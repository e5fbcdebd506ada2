#pragma once
// Turns a sign-in ticket into a store session: the ticket into a token set, then the customer's
// account-system id and customer record with it; the session is kept as `result` and the token
// set in the keychain under the customer id. One report per exchange, on the main thread:
// 1 (kept), 3 (the keychain refused the token set; `result` is set all the same) or 4 (a query
// failed). An exchanger cancelled before the ticket arrives sends nothing and reports nothing.

#include "client/UI/Shared/TicketExchanger.h"
#include "core/oauth/OAuthInfo.h"

#include <memory>
#include <optional>

// Gives the fitness account of a sign-in ticket the marine user role: the ticket into a
// fitness-service token, then the role request with it, on the request layer's background
// queue. Nothing waits for it and nothing reports; a failure ends the chain.
void addMarineRoleToKinexa(const QString& ticket);

class OAuthUtil;
class ServerRequest;

class ITServicesTicketExchanger final : public TicketExchanger {
 public:
  explicit ITServicesTicketExchanger(SSODelegate* delegate, OAuthUtil* oauthUtil = nullptr);
  ~ITServicesTicketExchanger() override;

  void startSsoTicketExchange(const QString& ticket) override;
  const std::optional<ITServicesData>& result() const { return mResult; }

 private:
  void fetchAccountId(const ServicesOAuthInfo& tokens);
  void fetchCustomer(const ServicesOAuthInfo& tokens, const QString& myDodozeId);
  void finish(const ServicesOAuthInfo& tokens, const QString& myDodozeId, const QString& email,
              const QString& customerId);
  void fail(const char* logText, const std::optional<Error>& error);

  OAuthUtil& mOAuthUtil;
  std::optional<ITServicesData> mResult;
  std::shared_ptr<ServerRequest> mRequest;
  // Cleared when the exchanger goes, so that a reply arriving later does nothing.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
