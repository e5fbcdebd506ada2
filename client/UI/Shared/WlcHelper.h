#pragma once
// The partner pricing check a purchase page runs before it relies on a store sign-in. The store
// is asked for the customer's partner status; only an expired membership ("EXPIRED", exactly)
// stops the sign-in: the user then renews it on the store's membership page (the caller may not
// go on) or opts out of partner pricing (the caller goes on once the opt-out went through).
// Every entry point calls its completion exactly once, on the main thread, with (proceed, error).

#include "core/account/Account.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

class WlcHelper {
 public:
  using Completion = std::function<void(bool proceed, const std::optional<Error>& error)>;

  // The account form: the account's customer GUID, no token; a renewal signs in through the
  // account's stored token set, or a store sign-in sheet on the parent window.
  static void handlePartnerAccount(const Account& account, QWidget* parentWindow, Completion completion);
  // The token form: a renewal opens the membership page signed in with this token.
  static void handlePartnerAccountWithCustomerId(const QString& customerId, const QString& oAuthToken,
                                                 Completion completion);
  static void handlePartnerAccountWithCustomerGuid(const QString& customerGuid, const QString& oAuthToken,
                                                   const std::optional<Account>& account, QWidget* parentWindow,
                                                   Completion completion);
  // Opens the address in the browser, signed in with the token set where the sign-in service
  // gives a signed-in address, else plain.
  static void launchURL(const QUrl& url, const ServicesOAuthInfo& oauthInfo);

  // "group-membership.ep" of the web-checkout store.
  static QUrl membershipPageUrl();
};
