#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"

#include "core/Shared/Query/KinexaRegistration/KinexaQuery.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "platform/VastelErrors.h"

namespace {

std::optional<URLRequest> prepared(std::optional<URLRequest> request) {
  if (request) request->prepare();
  return request;
}

}  // namespace

GetUserLocationResponse GetUserLocationResponse::initWithJSON(const QJsonObject& reply) {
  GetUserLocationResponse response;
  response.countryCode = SafeJSON::safeStringForKey(reply, QStringLiteral("countryCode")).value_or(QString());
  response.countryCodeVerified = reply.value(QStringLiteral("countryCodeVerified")).toBool(false);
  response.countryCodeVerifiedTimestamp = reply.value(QStringLiteral("countryCodeVerifiedTimestamp"));
  const QJsonValue id = reply.value(QStringLiteral("userProfileId"));
  if (id.isDouble()) response.userProfileId = SafeJSON::integerFromValue<qint64>(id).value_or(0);
  return response;
}

std::optional<URLRequest> KinexaAccountDelegate::createRequest(Error* error) {
  return prepared(kinexa::signedRequest(QStringLiteral("userprofile-service/userprofile/userProfileBase"), "GET",
                                        mOAuth, "KinexaAccountDelegate", error,
                                        QStringLiteral("application/octet-stream")));
}

std::optional<DodozeAccount> KinexaAccountDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error, "KinexaAccountDelegate");
  if (!json) return {};
  DodozeAccount account = MutableDodozeAccount::initWithKinexaJsonResponse(json->object());
  // The account's user id keys the consent store: an account without one is no answer.
  if (account.userId().isEmpty()) {
    if (error) *error = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("The profile names no user."));
    return {};
  }
  return account;
}

std::optional<URLRequest> KinexaProfileDelegate::createRequest(Error* error) {
  return prepared(kinexa::signedRequest(QStringLiteral("userprofile-service/socialProfile"), "GET", mOAuth,
                                        "KinexaProfileDelegate", error));
}

std::optional<std::shared_ptr<KinexaProfile>> KinexaProfileDelegate::translateBody(const QByteArray& data,
                                                                                   Error* error) {
  const auto json = query::parseJson(data, error, "KinexaProfileDelegate");
  if (!json) return {};
  return std::make_shared<KinexaProfile>(json->object());
}

std::optional<URLRequest> KinexaConsumerRoleDelegate::createRequest(Error* error) {
  return prepared(kinexa::signedRequest(QStringLiteral("userprofile-service/userprofile/role/ROLE_MARINE_USER"), "POST",
                                        mOAuth, "KinexaConsumerRoleDelegate", error));
}

std::optional<URLRequest> GetUserLocationDelegate::createRequest(Error* error) {
  return prepared(kinexa::signedRequest(QStringLiteral("userprofile-service/userprofile/location"), "GET", mOAuth,
                                        "GetUserLocationDelegate", error));
}

std::optional<GetUserLocationResponse> GetUserLocationDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error, "GetUserLocationDelegate");
  if (!json) return {};
  return GetUserLocationResponse::initWithJSON(json->object());
}
