#include "core/consent/ConsentDelegates.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

namespace {

QString identifier(ConsentType type) { return ConsentUtil::getConsentTypeString(type).value_or(QString()); }

// A translation that gives no record fails the request.
std::nullopt_t noReply(Error* error) {
  if (error && error->domain().isEmpty())
    *error =
        Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestUnreadableResponseError,
                               QStringLiteral("Failed to parse response from server."));
  return std::nullopt;
}

// The body as JSON of the wanted kind; nothing (logged when it does not parse) otherwise.
std::optional<QJsonDocument> body(const QByteArray& data, const char* className) {
  if (data.isEmpty()) return std::nullopt;
  QJsonParseError parseError{};
  const QJsonDocument doc = answer::jsonDocument(data, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    DLOG_ERROR("{}: could not read the answer: {}", className, parseError.errorString());
    return std::nullopt;
  }
  return doc;
}

std::optional<QString> profileKey(const QJsonObject& object) {
  const auto pk = SafeJSON::safeIntegerForKey<qint64>(object, QStringLiteral("userProfilePk"));
  if (!pk) return std::nullopt;
  return QString::number(*pk);
}

// The signed request of a fitness-service consent query for the device.
std::optional<URLRequest> signedForDevice(const QString& path, quint32 unitId, const char* className, Error* error) {
  const auto info = query::deviceSignIn(unitId, className, error);
  if (!info) return std::nullopt;
  return query::signedRequest(query::resolve(path, ServerUtil::kinexaURL()), info, unitId, className, error);
}

QString currentLocale() { return QLocale::system().name(); }

}  // namespace

// --- consent text

std::optional<URLRequest> GetConsentContentDelegate::createRequest(Error*) {
  QUrl url = query::resolve(QStringLiteral("consentTextServices/consentText"), ServerUtil::servicesURL());
  url.setQuery(QStringLiteral("consentTypeId=%1&locale=%2")
                   .arg(encodeComponent(identifier(mConsentType)), encodeComponent(mLocale)),
               QUrl::StrictMode);
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  return request;
}

std::optional<GetConsentContentResponse> GetConsentContentDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                           const QByteArray& data,
                                                                                           Error* error) {
  const auto doc = body(data, "GetConsentContentDelegate");
  if (!doc || !doc->isArray() || doc->array().isEmpty() || !doc->array().first().isObject()) return noReply(error);
  const QJsonObject o = doc->array().first().toObject();
  auto text = [&](const char* key) { return SafeJSON::safeStringForKey(o, QLatin1String(key)).value_or(QString()); };
  auto list = [&](const char* key) {
    return o.value(QLatin1String(key)).isArray() ? o.value(QLatin1String(key)).toArray() : QJsonArray();
  };

  GetConsentContentResponse response;
  response.consentType = mConsentType;
  QJsonArray blocks, links;
  if (mConsentState == kConsentStateGranted && !list("revokeCopyBlocks").isEmpty()) {
    response.headline = text("revokeHeadline");
    blocks = list("revokeCopyBlocks");
    response.primaryResponseText = text("revokeCancelButton");
    response.secondaryResponseText = text("revokeConsentButton");
    links = list("revokeLinks");
  } else {
    response.headline = text("headline");
    blocks = list("consentCopyBlocks");
    response.primaryResponseText = text("grantButton");
    response.secondaryResponseText = text("rejectButton");
    links = list(mConsentType == kConsentTypeDataDeletion ? "revokeLinks" : "consentLinks");
  }
  for (const QJsonValue& value : blocks) {
    if (!value.isObject()) continue;
    const QJsonObject block = value.toObject();
    response.content.append(
        {SafeJSON::safeStringForKey(block, QStringLiteral("copy"), answer::kMaximumDocumentLength).value_or(QString()),
         SafeJSON::safeStringForKey(block, QStringLiteral("headline")).value_or(QString()),
         SafeJSON::safeStringForKey(block, QStringLiteral("style")).value_or(QString())});
  }
  for (const QJsonValue& value : links) {
    if (!value.isObject()) continue;
    const QJsonObject link = value.toObject();
    response.links.append({SafeJSON::safeStringForKey(link, QStringLiteral("text")).value_or(QString()),
                           safeURLWithString(link.value(QStringLiteral("url")).toVariant()).value_or(QUrl())});
  }
  response.version = text("version");
  response.localeCode = text("locale");
  return response;
}

// --- account consent read

std::optional<URLRequest> GetConsentForAccountDelegate::createRequest(Error* error) {
  auto request = signedForDevice(
      QStringLiteral("gdprconsent-service/feature/consent/%1").arg(encodeComponent(identifier(mConsentType))), mUnitId,
      "GetConsentForAccountDelegate", error);
  if (!request) return std::nullopt;
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request->prepare();
  return request;
}

ConsentState GetConsentForAccountDelegate::stateForAnswer(const QJsonObject& answer) {
  auto text = [&](const char* key) { return SafeJSON::safeStringForKey(answer, QLatin1String(key)); };
  const auto enforcement = text("consentEnforcementState");
  const auto source = text("sourceType");
  const auto option = text("userOption");
  const auto deletion = text("deleteStatus");
  if (source == QStringLiteral("CUSTOMER") && option == QStringLiteral("opt-out")) {
    if (deletion == QStringLiteral("NOT_CONFIRMED") || deletion == QStringLiteral("PASSWORD_CHECK_FAILED"))
      return kConsentStateRevokedNotDeleted;
    if (deletion == QStringLiteral("CONFIRMED")) return kConsentStateDeletionConfirmed;
    if (deletion == QStringLiteral("COMPLETED")) return kConsentStateRevokedAndDeleted;
    return kConsentStateRevoked;
  }
  if (source == QStringLiteral("DEFAULT") && option == QStringLiteral("opt-out") &&
      (deletion == QStringLiteral("LOCATION_CHANGED") || deletion == QStringLiteral("PASSWORD_CHECK_FAILED")))
    return kConsentStateRevokedNotDeleted;
  if (enforcement == QStringLiteral("NONE")) return kConsentStateGranted;
  if (source == QStringLiteral("EXPIRED")) return kConsentStateExpired;
  if (option == QStringLiteral("opt-in")) return kConsentStateGranted;
  if (source == QStringLiteral("KINEXA_PRIVACY")) return kConsentStateRevoked;
  return kConsentStateUnknown;
}

std::optional<GetConsentResponse> GetConsentForAccountDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                       const QByteArray& data,
                                                                                       Error* error) {
  const auto doc = body(data, "GetConsentForAccountDelegate");
  if (!doc || !doc->isObject()) return noReply(error);
  return GetConsentResponse{mConsentType, stateForAnswer(doc->object()), mUnitId, profileKey(doc->object())};
}

// --- device consent read

std::optional<URLRequest> GetConsentForDeviceDelegate::createRequest(Error*) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(
      query::resolve(QStringLiteral("api/upload-consent/units/%1/consents").arg(mUnitId), ServerUtil::serverURL()));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(mClientGuid, QStringLiteral("Dodoze-Client-Guid"));
  request.setValue(currentLocale(), QStringLiteral("Accept-Language"));
  return request;
}

std::optional<GetConsentResponse> GetConsentForDeviceDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                      const QByteArray& data,
                                                                                      Error* error) {
  const auto doc = body(data, "GetConsentForDeviceDelegate");
  if (!doc || !doc->isArray()) return noReply(error);
  const QString wanted = identifier(mConsentType);
  for (const QJsonValue& value : doc->array()) {
    if (!value.isObject()) continue;
    const QJsonObject entry = value.toObject();
    if (SafeJSON::safeStringForKey(entry, QStringLiteral("ConsentTypeId")) != wanted) continue;
    const quint32 unit = SafeJSON::safeIntegerForKey<quint32>(entry, QStringLiteral("UnitId")).value_or(0);
    return GetConsentResponse{
        mConsentType,
        ConsentUtil::getConsentState(SafeJSON::safeStringForKey(entry, QStringLiteral("State")).value_or(QString())),
        unit, QString::number(unit)};
  }
  return noReply(error);
}

// --- device-sync preference read

std::optional<URLRequest> GetConsentForDeviceUploadDelegate::createRequest(Error* error) {
  auto request = signedForDevice(QStringLiteral("/userpreference-service/account.deviceSync"), mUnitId,
                                 "GetConsentForDeviceUploadDelegate", error);
  if (!request) return std::nullopt;
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request->prepare();
  return request;
}

std::optional<GetConsentResponse> GetConsentForDeviceUploadDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                            const QByteArray& data,
                                                                                            Error* error) {
  const auto doc = body(data, "GetConsentForDeviceUploadDelegate");
  if (!doc || !doc->isObject()) return noReply(error);
  const bool declined = SafeJSON::safeStringForKey(doc->object(), QStringLiteral("value")) == QStringLiteral("false");
  return GetConsentResponse{kConsentTypeAccountDeviceUpload, declined ? kConsentStateRevoked : kConsentStateGranted,
                            mUnitId, ConsentUtil::getAccountIdForDevice(mUnitId)};
}

// --- account consent withdrawal and write

namespace {

QByteArray consentBody(ConsentType type, const QString& locale, const QString& version) {
  const QJsonObject o{{QStringLiteral("consentTypeId"), identifier(type)},
                      {QStringLiteral("consentLocale"), locale},
                      {QStringLiteral("consentVersion"), version}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<SetConsentResponse> accountWriteReply(const HTTPURLResponse& response, const QByteArray& data,
                                                    ConsentType type, quint32 unitId, const char* className,
                                                    Error* error) {
  const auto doc = body(data, className);
  if (!doc || !doc->isObject()) return noReply(error);
  const QJsonObject o = doc->object();
  return SetConsentResponse{
      response.statusCode == 200, type,
      ConsentUtil::getConsentState(SafeJSON::safeStringForKey(o, QStringLiteral("consentState")).value_or(QString())),
      unitId, profileKey(o)};
}

}  // namespace

std::optional<URLRequest> RevokeConsentForAccountDelegate::createRequest(Error* error) {
  auto request = signedForDevice(QStringLiteral("gdprconsent-service/consent/revoke/%1/%2")
                                     .arg(encodeComponent(identifier(mRequest.consentType)),
                                          mRequest.clientInitiated ? QStringLiteral("true") : QStringLiteral("false")),
                                 mRequest.unitId, "RevokeConsentForAccountDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request->setValue(mRequest.userId, QStringLiteral("USER_ID"));
  request->setValue(mRequest.customerGuid, QStringLiteral("DODOZE_GUID"));
  request->setValue(mRequest.passwordCheckToken, QStringLiteral("passwordChallengeToken"));
  request->setHttpBody(consentBody(mRequest.consentType, mRequest.localeCode, mRequest.version));
  request->prepare();
  return request;
}

std::optional<SetConsentResponse> RevokeConsentForAccountDelegate::translateTypedResponse(
    const HTTPURLResponse& response, const QByteArray& data, Error* error) {
  return accountWriteReply(response, data, mRequest.consentType, mRequest.unitId, "RevokeConsentForAccountDelegate",
                           error);
}

std::optional<URLRequest> SetConsentForAccountDelegate::createRequest(Error* error) {
  auto request = signedForDevice(QStringLiteral("gdprconsent-service/consent/%1")
                                     .arg(mConsented ? QStringLiteral("grant") : QStringLiteral("revoke")),
                                 mUnitId, "SetConsentForAccountDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request->setHttpBody(consentBody(mConsentType, mLocaleCode, mVersion));
  request->prepare();
  return request;
}

std::optional<SetConsentResponse> SetConsentForAccountDelegate::translateTypedResponse(const HTTPURLResponse& response,
                                                                                       const QByteArray& data,
                                                                                       Error* error) {
  return accountWriteReply(response, data, mConsentType, mUnitId, "SetConsentForAccountDelegate", error);
}

// --- device consent write

std::optional<URLRequest> SetConsentForDeviceDelegate::createRequest(Error*) {
  const QString path =
      QStringLiteral("api/upload-consent/units/%1/consents/%2/versions/%3/state")
          .arg(QString::number(mUnitId), encodeComponent(identifier(mConsentType)), encodeComponent(mVersion));
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()));
  request.setHttpMethod("PUT");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setValue(mClientGuid, QStringLiteral("Dodoze-Client-Guid"));
  request.setValue(currentLocale(), QStringLiteral("Accept-Language"));
  const QJsonObject o{{QStringLiteral("State"), ConsentUtil::getConsentStateString(mConsentState)},
                      {QStringLiteral("LocaleCode"), mLocaleCode}};
  request.setHttpBody(QJsonDocument(o).toJson(QJsonDocument::Compact));
  return request;
}

std::optional<SetConsentResponse> SetConsentForDeviceDelegate::translateTypedResponse(const HTTPURLResponse& response,
                                                                                      const QByteArray&, Error*) {
  return SetConsentResponse{response.statusCode == 200, mConsentType, mConsentState, mUnitId, QString::number(mUnitId)};
}

// --- device-sync preference write

std::optional<URLRequest> SetConsentForDeviceUploadDelegate::createRequest(Error* error) {
  auto request =
      signedForDevice(QStringLiteral("/userpreference-service/"), mUnitId, "SetConsentForDeviceUploadDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request->setValue(mUserInitiated ? QStringLiteral("USER") : QStringLiteral("SYSTEM"), QStringLiteral("x-actor"));
  const QJsonObject o{{QStringLiteral("key"), QStringLiteral("account.deviceSync")},
                      {QStringLiteral("value"), mConsented ? QStringLiteral("true") : QStringLiteral("false")}};
  request->setHttpBody(QJsonDocument(o).toJson(QJsonDocument::Compact));
  request->prepare();
  return request;
}

std::optional<SetConsentResponse> SetConsentForDeviceUploadDelegate::translateTypedResponse(
    const HTTPURLResponse& response, const QByteArray& data, Error* error) {
  const auto doc = body(data, "SetConsentForDeviceUploadDelegate");
  if (!doc || !doc->isObject()) return noReply(error);
  const bool declined = SafeJSON::safeStringForKey(doc->object(), QStringLiteral("value")) == QStringLiteral("false");
  return SetConsentResponse{response.statusCode == 200, kConsentTypeAccountDeviceUpload,
                            declined ? kConsentStateRevoked : kConsentStateGranted, mUnitId,
                            ConsentUtil::getAccountIdForDevice(mUnitId)};
}
