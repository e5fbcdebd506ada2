#pragma once
// The address of the web checkout's page: "shared/us/wlc-client.html?config=" and the widget's
// configuration (one JSON object on one line, its members in a fixed order), on the maker's
// static web host. The configuration is written by a JSON writer: a discount code holding a
// quote or a backslash stays one string. The whole query value is percent-encoded.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace wlc_checkout {

struct CheckoutConfig {
  QString wlcHost;  // the checkout store's base address, without "/" at either end
  QString locale;   // the store country's locale ("de-DE" or "de_DE")
  QString storeCode;
  QString cssUrl;
  std::optional<QString> discountCode;  // empty counts as none
  QStringList partNumbers;
};

// The configuration's JSON text.
QByteArray configJson(const CheckoutConfig& config);
// The configuration for the products of a store country: the hosts and the style sheet read
// from the settings (ServerUtil, the overrides file's "WlcCssUrl").
CheckoutConfig configFor(const QStringList& partNumbers, const QString& locale, const QString& storeCode,
                         const std::optional<QString>& discountCode);
// The page's address for that configuration on the static web host.
QUrl pageUrl(const CheckoutConfig& config);

// The static web host the page is served from (the overrides file's "WlcStaticBaseUrl" when it
// is an https address, or http on this computer; else the maker's).
QUrl staticWebBaseUrl();
// The style sheet the widget is given.
QString styleSheetUrl();
// Whether an address is on the static web host (same scheme, host and port).
bool isCheckoutOrigin(const QUrl& address);

// An order id the checkout may report: letters, digits and "-", 1 to 64 of them.
bool isValidOrderId(const QString& orderId);

}  // namespace wlc_checkout
