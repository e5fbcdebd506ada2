#pragma once
// The countries whose data centres the maker's web services offer, for the preferences
// window's country choice. The window asks through CountryListSource, so another query can
// stand behind it; the program's source asks the geolocation service.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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
