#include "service/pellamService/services/consent/KinexaProfileQueries.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"

#include <QJsonObject>

namespace {

std::optional<URLRequest> signedGet(const QString& path, const OAuthInfo& oauth, quint32 unitId, const char* className,
                                    Error* error) {
  auto request = query::signedRequest(query::resolve(path, ServerUtil::kinexaURL()), oauth, unitId, className, error);
  if (!request) return std::nullopt;
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request->prepare();
  return request;
}

std::optional<QJsonObject> profileObject(const QByteArray& data, Error* error, const char* className) {
  const auto doc = query::parseJson(data, error, className);
  if (doc && doc->isObject()) return doc->object();
  if (error && error->domain().isEmpty())
    *error = Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestUnreadableResponseError,
                                    QStringLiteral("Failed to parse response from server."));
  return std::nullopt;
}

}  // namespace

std::optional<URLRequest> KinexaAccountDelegate::createRequest(Error* error) {
  return signedGet(QStringLiteral("userprofile-service/userprofile/userProfileBase"), mOAuth, mUnitId, "KinexaAccountDelegate",
                   error);
}

std::any KinexaAccountDelegate::translate(const QByteArray& data, Error* error) {
  const auto profile = profileObject(data, error, "KinexaAccountDelegate");
  if (!profile) return {};
  DodozeAccount account = MutableDodozeAccount::initWithKinexaJsonResponse(*profile);
  if (account.userId().isEmpty()) {
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestUnreadableResponseError,
                                      QStringLiteral("The profile names no user."));
    return {};
  }
  return account;
}

std::optional<URLRequest> GetUserLocationDelegate::createRequest(Error* error) {
  return signedGet(QStringLiteral("userprofile-service/userprofile/location"), mOAuth, 0, "GetUserLocationDelegate", error);
}

std::any GetUserLocationDelegate::translate(const QByteArray& data, Error* error) {
  const auto profile = profileObject(data, error, "GetUserLocationDelegate");
  if (!profile) return {};
  return GetUserLocationResponse{SafeJSON::safeStringForKey(*profile, QStringLiteral("countryCode"))};
}
