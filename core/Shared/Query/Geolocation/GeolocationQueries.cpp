#include "core/Shared/Query/Geolocation/GeolocationQueries.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/WebCredentials.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonObject>

std::optional<URLRequest> GetGeolocationCountriesDelegate::createRequest(Error*) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(
      QStringLiteral("geolocation/countries"), ServerUtil::getGeolocationUrlForCountryCode(mCountryCode)));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  return request;
}

std::optional<QJsonValue> GetGeolocationCountriesDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, nullptr);
  if (!json) {
    if (error)
      *error = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("Nil response from geolocation/countries"));
    return {};
  }
  const QJsonValue countries = json->object().value(QStringLiteral("countries"));
  if (countries.isUndefined() || countries.isNull()) return {};
  return countries;
}

const QString GetMinimumAgeDelegate::kHostKey = QStringLiteral("MinimumAgeHost");

QUrl GetMinimumAgeDelegate::hostURL() {
  // An override of the web services wins; then the user-defaults setting, which must be https.
  const QUrl overridden = ServerUtil::minimumAgeURL();
  if (overridden.isValid()) return overridden;
  QUrl url(WebCredentials::setting(kHostKey, QStringLiteral("https://static.dodoze.com/")));
  if (url.scheme() != QLatin1String("https")) {
    DLOG_WARN("GetMinimumAgeDelegate: ignoring a minimum-age host that is not https");
    url = QUrl(QStringLiteral("https://static.dodoze.com/"));
  }
  if (!url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path() + QLatin1Char('/'));
  return url;
}

std::optional<URLRequest> GetMinimumAgeDelegate::createRequest(Error*) {
  const QString path =
      QString::fromLatin1(kDodozeIdentifierPrefix) + QStringLiteral("sso/createAccount/countryAgeMapping.json");
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, hostURL()));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  return request;
}

std::optional<QJsonObject> GetMinimumAgeDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error);
  if (!json) {
    DLOG_ERROR("Error deserializing JSON object: {}", error ? error->localizedDescription() : QString());
    return {};
  }
  return json->object();
}
