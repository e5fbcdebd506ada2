#pragma once
// Asks the geolocation service which country the computer is in: GET
// "geolocation/whereami/akamai" on the geolocation host of the given region. The result is the
// answer's "country" text (a QString), or nothing.

#include "core/Shared/Query/ServerRequest.h"

class GetCurrentCountryDelegate : public TypedServerRequestDelegate<QString> {
 public:
  explicit GetCurrentCountryDelegate(QString countryCode) : mCountryCode(std::move(countryCode)) {}
  const QString& countryCode() const { return mCountryCode; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QString> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mCountryCode;
};
