#pragma once
// The countries whose data centres the maker's web services offer, for the preferences
// window's country choice. The window asks through CountryListSource, so another query can
// stand behind it; the program's source asks the geolocation service.

#include "core/Shared/Query/ServerRequest.h"

#include <QStringList>
#include <functional>
#include <memory>

// GET "geolocation/countries" at the geolocation host of the given code's data centre: the
// answer's "countries" array of country codes (a QStringList; entries that are not text are
// left out), or nothing.
class GetGeolocationCountriesDelegate : public ServerRequestDelegate {
 public:
  explicit GetGeolocationCountriesDelegate(QString countryCode) : mCountryCode(std::move(countryCode)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  QString mCountryCode;
};

class CountryListSource {
 public:
  using Completion = std::function<void(const QStringList& countryCodes)>;
  virtual ~CountryListSource() = default;
  // Calls back on the main thread with the codes, empty when the list could not be had.
  virtual void getCountries(const QString& countryCode, Completion completion) = 0;
};

class GeolocationCountrySource final : public CountryListSource {
 public:
  void getCountries(const QString& countryCode, Completion completion) override;
};
