#include "client/UI/Preferences/GeolocationCountries.h"

#include "core/Shared/Query/Geolocation/GeolocationQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonValue>

void GeolocationCountrySource::getCountries(const QString& countryCode, Completion completion) {
  performTypedRequest(
      std::make_shared<GetGeolocationCountriesDelegate>(countryCode),
      [countryCode, completion](const std::optional<QJsonValue>& countries, const std::optional<Error>& error) {
        // The answer's "countries": country codes; entries that are not text are left out.
        QStringList codes;
        if (countries)
          for (const QJsonValue& entry : countries->toArray())
            if (entry.isString() && !entry.toString().isEmpty()) codes << entry.toString();
        if (!codes.isEmpty()) {
          DLOG_WARN("Got geolocation country codes for {}", countryCode);
        } else {
          DLOG_WARN("Failed to get geolocation country codes for {}: {}", countryCode,
                    error ? error->localizedDescription() : QString());
        }
        if (completion) completion(codes);
      });
}
