#include "core/Shared/Query/QueryHelpers.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

namespace query {

QUrl resolve(const QString& path, const QUrl& base) { return safeURLWithString(path, base).value_or(QUrl()); }

std::optional<QJsonDocument> parseJson(const QByteArray& data, Error* error, const char* logPrefix) {
  QJsonParseError parseError{};
  QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
  if (parseError.error == QJsonParseError::NoError) return doc;
  const QString description = parseError.errorString();
  if (logPrefix) DLOG_ERROR("{}: Error deserializing JSON object: {}", logPrefix, description);
  if (error) *error = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), 3840, description);
  return std::nullopt;
}

std::optional<OAuthInfo> deviceSignIn(quint32 unitId, const char* className, Error* error) {
  Error readError;
  auto info = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitId, &readError);
  if (info && info->toToken()) return info;
  DLOG_ERROR("{}: Error retrieving OAuth info for device: {}, {}", className, unitId,
             readError.domain().isEmpty() ? QStringLiteral("no sign-in stored") : readError.localizedDescription());
  if (error) {
    *error = !readError.domain().isEmpty()
                 ? readError
                 : Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), 401,
                                          QStringLiteral("No fitness-service sign-in for device %1.").arg(unitId));
  }
  return std::nullopt;
}

std::optional<URLRequest> signedRequest(const QUrl& url, const std::optional<OAuthInfo>& info, quint32 unitId,
                                        const char* className, Error* error, const Error* readError) {
  const auto token = info ? info->toToken() : std::nullopt;
  if (!token) {
    DLOG_ERROR("{}: Error retrieving OAuth info for device: {}, {}", className, unitId,
               readError ? readError->localizedDescription() : QStringLiteral("no sign-in token"));
    if (error)
      *error = readError ? *readError
                         : Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), 401,
                                                  QStringLiteral("No fitness-service sign-in for device %1.").arg(unitId));
    return std::nullopt;
  }
  return DodozeHeaders::dodozeRequestWithURL(url, OAuthUtil::sharedInstance().consumer(), *token);
}

}  // namespace query
