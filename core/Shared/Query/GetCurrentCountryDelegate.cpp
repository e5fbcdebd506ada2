#include "core/Shared/Query/GetCurrentCountryDelegate.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/VastelErrors.h"

#include <QJsonDocument>

std::optional<URLRequest> GetCurrentCountryDelegate::createRequest(Error*) {
  const auto url = safeURLWithString(QStringLiteral("geolocation/whereami/akamai"),
                                     ServerUtil::getGeolocationUrlForCountryCode(mCountryCode));
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url.value_or(QUrl()));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  return request;
}

std::optional<QString> GetCurrentCountryDelegate::translateBody(const QByteArray& data, Error* error) {
  const QJsonDocument json = answer::jsonDocument(data);
  if (!json.isObject()) {
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError,
                                      QStringLiteral("Nil response from geolocation/whereami/akamai"));
    return {};
  }
  // A country code, kept in the settings and sent along with later queries.
  if (auto country = SafeJSON::safeStringForKey(json.object(), QStringLiteral("country"), answer::kMaximumCodeLength))
    return *country;
  return {};
}
