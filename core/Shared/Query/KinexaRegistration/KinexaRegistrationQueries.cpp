#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/KinexaRegistration/KinexaQuery.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/WebCredentials.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonDocument>

namespace {

QString text(const QJsonObject& object, const char* key) {
  return SafeJSON::safeStringForKey(object, QLatin1String(key)).value_or(QString());
}

// A no-result reply: logs an error that is already there.
std::nullopt_t logExistingError(Error* error) {
  if (error && !error->domain().isEmpty())
    DLOG_ERROR("Error deserializing JSON object: {}", error->localizedDescription());
  return std::nullopt;
}

}  // namespace

KinexaRegistrationResult::KinexaRegistrationResult(QString consumerKey, QString consumerSecret, QString token,
                                                   QString secret, bool isDualFitnessWellness, QString friendlyName,
                                                   QString deviceStatus, QString shortName)
    : mOAuthWifi(OAuthInfoWifi(std::move(consumerKey), std::move(consumerSecret), std::move(token), std::move(secret))),
      mIsDualFitnessWellness(isDualFitnessWellness),
      mDeviceFriendlyName(std::move(friendlyName)),
      mDeviceStatus(std::move(deviceStatus)),
      mShortName(std::move(shortName)) {}

KinexaRegistrationResult::KinexaRegistrationResult(const QString& errorType, QJsonArray overrides,
                                                   quint32 activeTrackerId, QString activeTrackerName)
    : mErrorType(getErrorType(errorType)),
      mErrorOverrides(std::move(overrides)),
      mActiveTrackerId(activeTrackerId),
      mActiveTrackerName(std::move(activeTrackerName)) {}

qint32 KinexaRegistrationResult::getErrorType(const QString& type) {
  if (type == QLatin1String("UserHasAssociatedDeviceException")) return kUserHasDevice;
  if (type == QLatin1String("DeviceAssociatedWithOtherUserException")) return kDeviceHasOtherUser;
  return kNoError;
}

// --- Registration

std::optional<URLRequest> RegisterDeviceWithKinexaDelegate::createRequest(Error* error) {
  auto request = kinexa::signedRequest(QStringLiteral("device-service/deviceregistration/device"), "POST", mOAuth,
                                       "RegisterDeviceWithKinexaDelegate", error, QStringLiteral("application/xml"));
  if (!request) return std::nullopt;
  request->setValue(ServerUtil::composeLocaleForServer(), QStringLiteral("UserLocale"));
  if (mOverride != 0) request->setValue(QString::number(mOverride), QStringLiteral("Override"));
  request->setHttpBody(mDeviceXML.toUtf8());
  request->prepare();
  return request;
}

KinexaRegistrationResult RegisterDeviceWithKinexaDelegate::resultFromJson(const QJsonObject& reply) {
  const QJsonValue errorValue = reply.value(QStringLiteral("error"));
  if (errorValue.isObject()) {
    const QJsonObject error = errorValue.toObject();
    if (const auto type = SafeJSON::safeStringForKey(error, QStringLiteral("type"))) {
      const QJsonObject device = error.value(QStringLiteral("device")).toObject();
      return KinexaRegistrationResult(
          *type, error.value(QStringLiteral("overrides")).toArray(),
          SafeJSON::safeIntegerForKey<quint32>(device, QStringLiteral("deviceId")).value_or(0),
          text(device, "displayName"));
    }
  }
  return KinexaRegistrationResult(text(reply, "consumer"), text(reply, "secret"), text(reply, "oauthToken"),
                                  text(reply, "oauthTokenSecret"), reply.value(QStringLiteral("hybrid")).toBool(false),
                                  text(reply, "displayName"), text(reply, "deviceStatus"), text(reply, "shortName"));
}

std::optional<KinexaRegistrationResult> RegisterDeviceWithKinexaDelegate::translateBody(const QByteArray& data,
                                                                                        Error* error) {
  // An empty or unreadable reply fails with the parser's error rather than giving nothing.
  Error parseError;
  const auto json = query::parseJson(data, &parseError);
  if (!json || !json->isObject()) {
    if (json)
      parseError =
          vastelError(kVastelInvalidJSONResponseError, QStringLiteral("The registration reply is not a JSON object."));
    DLOG_ERROR("Failed to parse registration json response: {}", parseError.localizedDescription());
    if (error) *error = parseError;
    return {};
  }
  KinexaRegistrationResult result = resultFromJson(json->object());
  if (result.errorType() != KinexaRegistrationResult::kNoError)
    DLOG_DEBUG("Kinexa registration refused with error type {}", result.errorType());
  return result;
}

// --- Ticket exchange

std::optional<URLRequest> SSOTicketToTokenDelegate::createRequest(Error*) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(
      query::resolve(QStringLiteral("oauth-service/oauth/preauthorized"), ServerUtil::kinexaURL()),
      OAuthUtil::sharedInstance().consumer(), oauth1::Token{});
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("Content-Type"));
  request.setHttpBody(formEncode({{QStringLiteral("login-url"), ServerUtil::ssoEmbedURL().toString(QUrl::FullyEncoded)},
                                  {QStringLiteral("ticket"), mTicket}}));
  request.prepare();
  return request;
}

std::optional<oauth1::Token> SSOTicketToTokenDelegate::translateTypedResponse(const HTTPURLResponse& response,
                                                                              const QByteArray& data, Error* error) {
  std::optional<oauth1::Token> token;
  if (response.statusCode > 0 && response.statusCode < 400) {
    QString key, secret;
    for (const auto& [name, value] : oauth1::decodeForm(data)) {
      if (name == QLatin1String("oauth_token")) key = value;
      else if (name == QLatin1String("oauth_token_secret")) secret = value;
    }
    if (!key.isEmpty() && !secret.isEmpty()) token = oauth1::Token{key, secret};
  }
  if (!token) {
    DLOG_ERROR("SSOTicketToTokenDelegate: the ticket exchange failed (HTTP status {})", response.statusCode);
    if (error)
      *error = vastelError(kVastelTicketExchangeFailedError,
                           QStringLiteral("The sign-on ticket could not be exchanged for a token."));
    return {};
  }
  if (mUnitId != 0) {
    Error storeError;
    if (!OAuthUtil::sharedInstance().storeInfo(OAuthInfo(token->key, token->secret, QString()), mUnitId, &storeError)) {
      DLOG_ERROR("SSOTicketToTokenDelegate: could not keep the token of device {}: {}", mUnitId,
                 storeError.localizedDescription());
      if (error) *error = storeError;
      return {};
    }
  }
  return *token;
}

// --- Support

const QString KinexaSupportToken::kTokenKeyKey = QStringLiteral("KinexaSupportTokenKey");
const QString KinexaSupportToken::kProductionSecretKey = QStringLiteral("KinexaSupportTokenSecret");
const QString KinexaSupportToken::kChinaSecretKey = QStringLiteral("KinexaSupportTokenSecretChina");
const QString KinexaSupportToken::kTestSecretKey = QStringLiteral("KinexaSupportTokenSecretTest");

OAuthInfo KinexaSupportToken::forEnvironment(int environment) {
  const QString key = WebCredentials::setting(kTokenKeyKey, QStringLiteral("7b2e4f90-1c8d-4e36-a5f1-9d0c2b7e8a41"));
  QString secret;
  switch (environment) {
    case ServerUtil::Production:
    case ServerUtil::Stage:
      secret = WebCredentials::setting(kProductionSecretKey, QStringLiteral("Hq3Vn8Rt2Wk6Ym1Zp4Ls9Dx7Cb5Fj0Gu3Nq"));
      break;
    case ServerUtil::China:
      secret = WebCredentials::setting(kChinaSecretKey, QStringLiteral("Pw5Tz2Mk8Xr4Bn7Qs1Vh9Ld3Jc6Gy0Fa2Ke"));
      break;
    default:
      secret = WebCredentials::setting(kTestSecretKey, QStringLiteral("Rm7Qe4Uk1Zt8Hb5Wn2Cx6Vj9Lp3Dg0Sy4Af"));
      break;
  }
  return OAuthInfo(key, secret, QString());
}

std::optional<URLRequest> GetKinexaSupportedDelegate::createRequest(Error* error) {
  auto request = kinexa::signedRequest(
      QStringLiteral("device-service/deviceregistration/device/support/") + encodeComponent(mPartNumber), "GET",
      KinexaSupportToken::forEnvironment(ServerUtil::getDodozeEnvironment()), "GetKinexaSupportedDelegate", error);
  if (!request) return std::nullopt;
  request->prepare();
  return request;
}

std::optional<bool> GetKinexaSupportedDelegate::translateBody(const QByteArray& data, Error*) {
  return kinexa::isTruthyText(data);
}

// --- Active devices and the primary tracker

std::optional<URLRequest> GetActiveKinexaDevicesDelegate::createRequest(Error* error) {
  auto request = kinexa::signedRequest(QStringLiteral("device-service/deviceservice/device-info/active/devices"), "GET",
                                       mOAuth, "GetActiveKinexaDevicesDelegate", error);
  if (!request) return std::nullopt;
  request->prepare();
  return request;
}

GetActiveKinexaDevicesResponse GetActiveKinexaDevicesDelegate::responseFromJson(const QJsonArray& devices) {
  GetActiveKinexaDevicesResponse response;
  for (const QJsonValue& value : devices) {
    const QJsonObject device = value.toObject();
    const quint32 id = SafeJSON::safeIntegerForKey<quint32>(device, QStringLiteral("deviceId")).value_or(0);
    if (id == 0) continue;
    response.insert(
        QString::number(id),
        SafeJSON::safeIntegerForKey<qint32>(device, QStringLiteral("primaryActivityTrackerIndicator")).value_or(0));
  }
  return response;
}

std::optional<GetActiveKinexaDevicesResponse> GetActiveKinexaDevicesDelegate::translateBody(const QByteArray& data,
                                                                                            Error* error) {
  const auto json = query::parseJson(data, error, "GetActiveKinexaDevicesDelegate");
  if (!json) return {};
  return responseFromJson(json->array());
}

std::optional<URLRequest> SetDeviceAsPrimaryTrackerDelegate::createRequest(Error* error) {
  auto request = kinexa::signedRequest(
      QStringLiteral("device-service/deviceservice/device-info/%1/primary-activity-tracker").arg(mUnitId), "PUT",
      mOAuth, "SetDeviceAsPrimaryTrackerDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpBody("true");
  request->prepare();
  return request;
}

// --- Retired status, removal, queued messages

std::optional<URLRequest> SetDeviceRetiredStatusDelegate::createRequest(Error* error) {
  auto request =
      kinexa::bareSignedRequest(QStringLiteral("device-service/deviceregistration/device/status/%1").arg(mUnitId),
                                "PUT", mOAuth, "SetDeviceRetiredStatusDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpBody(kinexa::compactJson(
      {{QStringLiteral("deviceStatus"), mIsRetired ? QStringLiteral("retired") : QStringLiteral("active")}}));
  request->prepare();
  return request;
}

std::optional<std::monostate> SetDeviceRetiredStatusDelegate::translateBody(const QByteArray&, Error* error) {
  return logExistingError(error);
}

std::optional<URLRequest> DeleteDeviceFromKinexaDelegate::createRequest(Error* error) {
  auto request = kinexa::bareSignedRequest(QStringLiteral("device-service/deviceregistration/device/%1").arg(mUnitId),
                                           "DELETE", mOAuth, "DeleteDeviceFromKinexaDelegate", error);
  if (!request) return std::nullopt;
  request->prepare();
  return request;
}

std::optional<std::monostate> DeleteDeviceFromKinexaDelegate::translateBody(const QByteArray&, Error* error) {
  return logExistingError(error);
}

std::optional<URLRequest> RemoveAppFromKinexaQueueDelegate::createRequest(Error* error) {
  auto request = kinexa::bareSignedRequest(QStringLiteral("device-service/devicemessage/message/%1").arg(mMessageId),
                                           "DELETE", mOAuth, "RemoveAppFromKinexaQueueDelegate", error);
  if (!request) return std::nullopt;
  request->prepare();
  return request;
}

std::optional<std::monostate> RemoveAppFromKinexaQueueDelegate::translateBody(const QByteArray&, Error* error) {
  return logExistingError(error);
}
