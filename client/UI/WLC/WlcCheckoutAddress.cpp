#include "client/UI/WLC/WlcCheckoutAddress.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/WebOrigin.h"
#include "core/util/LocaleHelper.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace wlc_checkout {
namespace {

constexpr char kPagePath[] = "shared/us/wlc-client.html?config=";
constexpr char kDefaultStaticWebBase[] = "https://static-web.dodoze.com/";
constexpr char kDefaultCssPath[] = "ostrel/wlc-ostrel-mac-neue.css";

// A JSON string literal of the text, quotes and escapes as a JSON writer makes them.
QByteArray jsonString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

QVariant overrideValue(const char* key) {
  return platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath()).value(QString::fromLatin1(key));
}

QString trimmedSlashes(QString text) {
  while (text.startsWith(QLatin1Char('/'))) text.remove(0, 1);
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

}  // namespace

QByteArray configJson(const CheckoutConfig& config) {
  const QString hyphenated = LocaleHelper::hyphenate(config.locale).value_or(QString());
  QByteArray json = "{";
  json += "\"wlcHost\":" + jsonString(config.wlcHost);
  json += ",\"locale\":" + jsonString(LocaleHelper::underScored(config.locale).value_or(QString()));
  json += ",\"context\":" +
          jsonString(QLatin1Char('/') + hyphenated + QLatin1Char('/') + config.storeCode + QLatin1Char('/'));
  json += ",\"clientId\":\"OSTREL\",\"appId\":\"OSTREL\",\"id\":\"wlc-widget\"";
  json += ",\"cssUrl\":" + jsonString(config.cssUrl);
  json += ",\"promotionCodes\":[";
  if (config.discountCode && !config.discountCode->isEmpty()) json += jsonString(*config.discountCode);
  json += "],\"products\":[";
  for (qsizetype i = 0; i < config.partNumbers.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"pn\":" + jsonString(config.partNumbers.at(i)) + ", \"q\":1}";
  }
  json +=
      "],\"options\":{\"showCountryNotListedLink\":false,\"showOrderConfirmation\":false,"
      "\"enableProductDetailLink\":false}}";
  return json;
}

QString styleSheetUrl() {
  const QVariant value = overrideValue("WlcCssUrl");
  if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) return value.toString();
  return ServerUtil::staticCdnBaseUrl().resolved(QUrl(QString::fromLatin1(kDefaultCssPath))).toString();
}

CheckoutConfig configFor(const QStringList& partNumbers, const QString& locale, const QString& storeCode,
                         const std::optional<QString>& discountCode) {
  CheckoutConfig config;
  config.wlcHost = trimmedSlashes(ServerUtil::whiteLabelCheckoutBaseUrl().toString());
  config.locale = locale;
  config.storeCode = storeCode;
  config.cssUrl = styleSheetUrl();
  config.discountCode = discountCode;
  config.partNumbers = partNumbers;
  return config;
}

QUrl staticWebBaseUrl() {
  const QUrl value(overrideValue("WlcStaticBaseUrl").toString());
  if (value.isValid() && !value.host().isEmpty() && ServerUtil::isAcceptableOverride(value)) return value;
  return QUrl(QString::fromLatin1(kDefaultStaticWebBase));
}

QUrl pageUrl(const CheckoutConfig& config) {
  const QByteArray relative = QByteArray(kPagePath) + QUrl::toPercentEncoding(QString::fromUtf8(configJson(config)));
  return staticWebBaseUrl().resolved(QUrl::fromEncoded(relative));
}

bool isCheckoutOrigin(const QUrl& address) {
  const QUrl base = staticWebBaseUrl();
  return isSameOrigin(address, base);
}

bool isValidOrderId(const QString& orderId) {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,64}")));
  return pattern.match(orderId).hasMatch();
}

}  // namespace wlc_checkout
