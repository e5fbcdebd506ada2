#pragma once
// Unsigned queries about countries:
//   GetGeolocationCountriesDelegate  GET "geolocation/countries" on the geolocation host of the
//                                    given region: the reply's "countries" member (QJsonValue);
//   GetMinimumAgeDelegate            GET "<identifier prefix>.sso/createAccount/countryAgeMapping.json"
//                                    on the minimum-age host (a setting, https, overridable as
//                                    "MinimumAgeBaseUrl"): the mapping of country codes and
//                                    "DEFAULT" to minimum ages (QJsonObject).
// The computer's own country is asked by GetCurrentCountryDelegate.

#include "core/Shared/Query/ServerRequest.h"

#include <QJsonObject>
#include <QJsonValue>

class GetGeolocationCountriesDelegate : public TypedServerRequestDelegate<QJsonValue> {
 public:
  explicit GetGeolocationCountriesDelegate(QString countryCode = {}) : mCountryCode(std::move(countryCode)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QJsonValue> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mCountryCode;
};

class GetMinimumAgeDelegate : public TypedServerRequestDelegate<QJsonObject> {
 public:
  // User-defaults key of the host and its built-in value.
  static const QString kHostKey;  // "MinimumAgeHost"
  static QUrl hostURL();

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QJsonObject> translateBody(const QByteArray& data, Error* error) override;
};
