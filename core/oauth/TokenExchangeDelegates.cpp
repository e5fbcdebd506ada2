#include "core/oauth/TokenExchangeDelegates.h"

#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/WebCredentials.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

URLRequest formRequest(const QUrl& url, const QByteArray& body, bool acceptJson) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setHttpMethod("POST");
  if (acceptJson) request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("Content-Type"));
  request.setValue(QStringLiteral("en_US"), QStringLiteral("Accept-Encoding"));
  request.setValue(QStringLiteral("UTF-8"), QStringLiteral("Accept-Charset"));
  request.setHttpBody(body);
  return request;
}

URLRequest bearerRequest(const QUrl& url, const QByteArray& method, const ServicesOAuthInfo& info) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setHttpMethod(method);
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(info.authorizationHeaderValue(), QStringLiteral("Authorization"));
  return request;
}

// The sign-in service's token reply as a ServicesOAuthInfo.
std::optional<ServicesOAuthInfo> tokensFromReply(const QByteArray& data, Error* error, const char* className) {
  const auto doc = query::parseJson(data, error, className);
  if (!doc) return std::nullopt;
  return ServicesOAuthInfo::initWithJsonResponse(doc->object());
}

QString customerPath(const ServicesOAuthInfo& info) {
  return QStringLiteral("customerBusinessServices/rest/DodozeCustomer/customers/%1/")
      .arg(encodeComponent(info.customerId()));
}

}  // namespace

// --- ticket to tokens

std::optional<URLRequest> ServicesTicketToTokenDelegate::createRequest(Error*) {
  const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("service_ticket")},
                                      {QStringLiteral("client_id"), WebCredentials::clientId()},
                                      {QStringLiteral("service_url"), ServerUtil::ssoEmbedURL().toString()},
                                      {QStringLiteral("service_ticket"), mTicket}});
  return formRequest(query::resolve(QStringLiteral("api/oauth/token"), ServerUtil::servicesURL()), body, false);
}

std::optional<ServicesOAuthInfo> ServicesTicketToTokenDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                       const QByteArray& data,
                                                                                       Error* error) {
  return tokensFromReply(data, error, "ServicesTicketToTokenDelegate");
}

// --- login token to ticket

std::optional<URLRequest> ServicesAutoLoginDelegate::createRequest(Error*) {
  QUrl url = query::resolve(QStringLiteral("sso/login"), ServerUtil::ssoURL());
  url.setQuery(QStringLiteral("logintoken=%1&service=%2").arg(encodeComponent(mLoginToken), encodeComponent(mService)),
               QUrl::StrictMode);
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setValue(QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("Content-Type"));
  request.setValue(QStringLiteral("en_US"), QStringLiteral("Accept-Encoding"));
  request.setValue(QStringLiteral("UTF-8"), QStringLiteral("Accept-Charset"));
  return request;
}

std::optional<QString> ServicesAutoLoginDelegate::ticketFromUrl(const QUrl& finalUrl, const QUrl& ssoUrl) {
  if (finalUrl.host().compare(ssoUrl.host(), Qt::CaseInsensitive) != 0) return std::nullopt;
  const QUrlQuery items(finalUrl);
  if (!items.hasQueryItem(QStringLiteral("ticket"))) return std::nullopt;
  const QString ticket = items.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
  if (ticket.isEmpty()) return std::nullopt;
  return ticket;
}

std::optional<QString> ServicesAutoLoginDelegate::translateTypedResponse(const HTTPURLResponse& response,
                                                                         const QByteArray&, Error*) {
  if (auto ticket = ticketFromUrl(response.url, ServerUtil::ssoURL())) return *ticket;
  return {};
}

// --- refresh

std::optional<URLRequest> RefreshOAuthDelegate::createRequest(Error*) {
  const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), mInfo.refreshToken()},
                                      {QStringLiteral("client_id"), WebCredentials::clientId()}});
  return formRequest(query::resolve(QStringLiteral("api/oauth/token"), ServerUtil::servicesURL()), body, true);
}

std::optional<ServicesOAuthInfo> RefreshOAuthDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                              const QByteArray& data, Error* error) {
  return tokensFromReply(data, error, "RefreshOAuthDelegate");
}

// --- fitness token to IT tokens

std::optional<URLRequest> KinexaTokenToITTokenDelegate::createRequest(Error* error) {
  const QUrl url = query::resolve(QStringLiteral("oauthTokenExchangeService/kinexaToIT"), ServerUtil::servicesURL());
  auto request = query::signedRequest(url, mOAuth, mUnitId, "KinexaTokenToITTokenDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request->setValue(QStringLiteral("UTF-8"), QStringLiteral("Accept-Charset"));
  const QJsonObject body{{QStringLiteral("kinexaAccessToken"), mOAuth.authKey().value_or(QString())},
                         {QStringLiteral("itOAuthClientId"), WebCredentials::clientId()}};
  request->setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  request->prepare();
  return request;
}

std::optional<ITServicesData> KinexaTokenToITTokenDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                   const QByteArray& data,
                                                                                   Error* error) {
  const auto doc = query::parseJson(data, error);
  if (!doc) return {};
  const ServicesOAuthInfo tokens = ServicesOAuthInfo::initWithKinexaToITTokenResponse(doc->object());
  ITServicesData itData(tokens, QString(), QString(), tokens.customerId());
  Error storeError;
  if (!OAuthUtil::sharedInstance().storeItInfo(itData, QString::number(mUnitId), &storeError)) {
    if (storeError.domain().isEmpty()) DLOG_ERROR("Failed to store ITOAuthdata for device: {}", mUnitId);
    else
      DLOG_ERROR("Failed to store ITOAuthdata for device: {} - Error: {}", mUnitId, storeError.localizedDescription());
  }
  return itData;
}

// --- IT tokens to a JSON web token

std::optional<URLRequest> ITTokenToJWTDelegate::createRequest(Error*) {
  const QUrl url = query::resolve(QStringLiteral("/api/auth/tokens/%1").arg(encodeComponent(mCustomerGuid)),
                                  ServerUtil::serverURL());
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("Bearer %1").arg(mInfo.accessToken()), QStringLiteral("Authorization"));
  return request;
}

std::optional<GetJWTResponse> ITTokenToJWTDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) {
    DLOG_WARN("ITTokenToJWTDelegate: no response");
    return {};
  }
  const auto doc = query::parseJson(data, error, "ITTokenToJWTDelegate");
  if (!doc) return {};
  GetJWTResponse response;
  response.jwt = SafeJSON::safeStringForKey(doc->object(), QStringLiteral("token"));
  return response;
}

// --- customer record

std::optional<URLRequest> DodozeCustomerDelegate::createRequest(Error*) {
  return bearerRequest(query::resolve(customerPath(mInfo), ServerUtil::servicesURL()), "GET", mInfo);
}

std::optional<DodozeCustomerInfo> DodozeCustomerDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                 const QByteArray& data, Error* error) {
  const auto doc = query::parseJson(data, error, "DodozeCustomerDelegate");
  if (!doc) return {};
  const QJsonObject object = doc->object();
  DodozeCustomerInfo info;
  info.customerId = SafeJSON::safeStringForKey(object, QStringLiteral("id")).value_or(QString());
  info.email = SafeJSON::safeStringForKey(object.value(QStringLiteral("primaryEmailAddress")).toObject(),
                                          QStringLiteral("emailAddress"))
                   .value_or(QString());
  return info;
}

// --- account id

std::optional<URLRequest> MyDodozeDelegate::createRequest(Error*) {
  QUrl url =
      query::resolve(customerPath(mInfo) + QStringLiteral("foreignSystemIdentifiers"), ServerUtil::servicesURL());
  url.setQuery(QStringLiteral("systemName=MY_DODOZE"));
  return bearerRequest(url, "GET", mInfo);
}

std::optional<MyDodozeAccountInfo> MyDodozeDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto doc = query::parseJson(data, error, "MyDodozeDelegate");
  if (!doc) return std::nullopt;
  const QJsonArray items = doc->array();
  if (items.isEmpty() || !items.first().isObject()) return std::nullopt;
  const QJsonObject first = items.first().toObject();
  return MyDodozeAccountInfo{SafeJSON::safeStringForKey(first, QStringLiteral("foreignSystemName")).value_or(QString()),
                             SafeJSON::safeStringForKey(first, QStringLiteral("identifier")).value_or(QString())};
}

// --- password check

std::optional<URLRequest> CheckPasswordDelegate::createRequest(Error*) {
  const QUrl url = query::resolve(QStringLiteral("accountProcessServices/customerAccounts/%1/checkPasswordForToken")
                                      .arg(encodeComponent(mInfo.customerId())),
                                  ServerUtil::servicesURL());
  URLRequest request = bearerRequest(url, "POST", mInfo);
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setValue(WebCredentials::clientId(), QStringLiteral("X-dodoze-client-id"));
  request.setHttpBody(mPassword.toUtf8());
  return request;
}

std::optional<QString> CheckPasswordDelegate::translateBody(const QByteArray& data, Error*) {
  if (data.isEmpty()) {
    DLOG_ERROR("CheckPasswordDelegate: response data was nil");
    return std::nullopt;
  }
  return QString::fromUtf8(data);
}

// --- fitness website web token

std::optional<URLRequest> GetWebTokenDelegate::createRequest(Error* error) {
  const QUrl url = query::resolve(QStringLiteral("oauth-service/oauth/webToken"), ServerUtil::kinexaURL());
  auto request = query::signedRequest(url, mOAuth, mUnitId, "GetWebTokenDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request->prepare();
  return request;
}

std::optional<GetWebTokenResponse> GetWebTokenDelegate::translateBody(const QByteArray& data, Error* error) {
  QJsonParseError parseError{};
  const QJsonDocument doc = answer::jsonDocument(data, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    DLOG_ERROR("Error deserializing JSON object: {}", parseError.errorString());
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kPropertyListReadCorruptError,
                                      parseError.errorString());
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  auto text = [&](const char* key) { return SafeJSON::safeStringForKey(o, QLatin1String(key)).value_or(QString()); };
  auto number = [&](const char* key) { return SafeJSON::safeIntegerForKey<qint64>(o, QLatin1String(key)).value_or(0); };
  GetWebTokenResponse response;
  response.webToken = text("webToken");
  response.consumerId = number("consumerId");
  response.userProfileId = number("userProfileId");
  response.createDate = text("createDate");
  response.expireDate = text("expireDate");
  response.lastUsedDate = text("lastUsedDate");
  response.usageCount = number("usageCount");
  return response;
}
