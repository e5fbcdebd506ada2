#include "client/UI/Shared/WlcHelper.h"

#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QDialog>
#include <QPointer>
#include <memory>

namespace {

// Opens the signed-in form of the address the sign-in service gives, or the address itself.
void openSignedIn(const QUrl& url, const QString& token, const QString& customerGuid) {
  performTypedRequest(std::make_shared<GetAuthenticatedSSOURLDelegate>(url.toString(), token, customerGuid),
                      [url](const std::optional<QUrl>& signedIn, const std::optional<Error>&) {
                        web_links::openWebLink(signedIn && signedIn->isValid() ? *signedIn : url);
                      });
}

void renew(const QString& customerGuid, const QString& oAuthToken, const std::optional<Account>& account,
           QWidget* parentWindow, const WlcHelper::Completion& completion) {
  DLOG_INFO("WlcHelper: Activate Pressed");
  const QUrl membership = WlcHelper::membershipPageUrl();
  if (!customerGuid.isEmpty() && !account) {
    openSignedIn(membership, oAuthToken, customerGuid);
    return completion(false, std::nullopt);
  }
  const std::optional<ServicesOAuthInfo> stored =
      OAuthUtil::sharedInstance().retrieveServicesInfoForKey(customerGuid, nullptr);
  if (stored && !stored->accountIdleTimeExpired()) {
    WlcHelper::launchURL(membership, *stored);
    return completion(false, std::nullopt);
  }
  auto config = std::make_shared<SSOConfig>(kSsoStateSignIn);
  if (account) config->setEmail(account->email());
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(parentWindow, {.config = SignInConfigArgument{config}});
  if (!sheet) {
    web_links::openWebLink(membership);
    return completion(false, std::nullopt);
  }
  safeBeginSheet(sheet, parentWindow, [membership, completion](QDialog* ended, int code) {
    const std::optional<ITServicesData> signIn = storeSignInOf(ended);
    if (code == 1 && signIn) WlcHelper::launchURL(membership, signIn->oauthInfo());
    else web_links::openWebLink(membership);
    ended->deleteLater();
    completion(false, std::nullopt);
  });
}

void optOut(const QString& customerGuid, const WlcHelper::Completion& completion) {
  DLOG_INFO("WlcHelper: Opt Out Pressed");
  performTypedRequest(std::make_shared<WlcOptOutOfPartnerAccountDelegate>(customerGuid),
                      [completion](const std::optional<bool>&, const std::optional<Error>& error) {
                        if (!error) return completion(true, std::nullopt);
                        DLOG_INFO("WlcHelper: Failed to opt out of partner pricing");
                        web_links::openWebLink(WlcHelper::membershipPageUrl());
                        completion(false, error);
                      });
}

}  // namespace

QUrl WlcHelper::membershipPageUrl() {
  return ServerUtil::whiteLabelCheckoutBaseUrl().resolved(QUrl(QStringLiteral("group-membership.ep")));
}

void WlcHelper::handlePartnerAccount(const Account& account, QWidget* parentWindow, Completion completion) {
  handlePartnerAccountWithCustomerGuid(account.customerGuid(), QString(), account, parentWindow, std::move(completion));
}

void WlcHelper::handlePartnerAccountWithCustomerId(const QString& customerId, const QString& oAuthToken,
                                                   Completion completion) {
  handlePartnerAccountWithCustomerGuid(customerId, oAuthToken, std::nullopt, nullptr, std::move(completion));
}

void WlcHelper::handlePartnerAccountWithCustomerGuid(const QString& customerGuid, const QString& oAuthToken,
                                                     const std::optional<Account>& account, QWidget* parentWindow,
                                                     Completion completion) {
  QPointer<QWidget> parent(parentWindow);
  performTypedRequest(std::make_shared<PartnerStatusDelegate>(customerGuid),
                      [customerGuid, oAuthToken, account, parent, completion](const std::optional<QString>& status,
                                                                              const std::optional<Error>& error) {
                        if (error) {
                          DLOG_INFO("WlcHelper: PartnerStatusDelegate has failed");
                          return completion(false, error);
                        }
                        if (status.value_or(QString()) != QLatin1String("EXPIRED"))
                          return completion(true, std::nullopt);
                        DLOG_INFO("WlcHelper: Dodoze partner account is expired");
                        DialogRunner::shared().ask(
                            AlertSpec{QStringLiteral("PartnerAccountExpiredTitle"),
                                      QStringLiteral("PartnerAccountExpiredBody"),
                                      {QStringLiteral("WlcActivatePurchaseButton"), QStringLiteral("OptOutButton")}},
                            parent, [customerGuid, oAuthToken, account, parent, completion](int answer) {
                              if (answer == 0) renew(customerGuid, oAuthToken, account, parent, completion);
                              else optOut(customerGuid, completion);
                            });
                      });
}

void WlcHelper::launchURL(const QUrl& url, const ServicesOAuthInfo& oauthInfo) {
  openSignedIn(url, oauthInfo.accessToken(), oauthInfo.customerId());
}
