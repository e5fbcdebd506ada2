#include "client/UI/Preferences/GeolocationCountries.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<URLRequest> GetGeolocationCountriesDelegate::createRequest(Error*) {
  const auto url = safeURLWithString(QStringLiteral("geolocation/countries"), ServerUtil::getGeolocationUrlForCountryCode(mCountryCode));
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url.value_or(QUrl()));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  return request;
}

std::any GetGeolocationCountriesDelegate::translate(const QByteArray& data, Error* error) {
  const QJsonDocument json = QJsonDocument::fromJson(data);
  if (!json.isObject() || !json.object().value(QStringLiteral("countries")).isArray()) {
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError,
                                      QStringLiteral("No countries in the answer of geolocation/countries"));
    return {};
  }
  QStringList codes;
  for (const QJsonValue& entry : json.object().value(QStringLiteral("countries")).toArray())
    if (entry.isString() && !entry.toString().isEmpty()) codes << entry.toString();
  return codes;
}

void GeolocationCountrySource::getCountries(const QString& countryCode, Completion completion) {
  auto request = ServerRequest::create(std::make_shared<GetGeolocationCountriesDelegate>(countryCode));
  request->performAsyncRequestWithBlock([countryCode, completion](const std::any& result, const std::optional<Error>& error) {
    const QStringList* codes = std::any_cast<QStringList>(&result);
    if (codes && !codes->isEmpty()) {
      DLOG_WARN("Got geolocation country codes for {}", countryCode);
    } else {
      DLOG_WARN("Failed to get geolocation country codes for {}: {}", countryCode, error ? error->localizedDescription() : QString());
    }
    if (completion) completion(codes ? *codes : QStringList());
  });
}
