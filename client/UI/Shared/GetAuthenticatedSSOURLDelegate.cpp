#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"

#include "client/UI/Shared/SSOConfig.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

GetAuthenticatedSSOURLDelegate::GetAuthenticatedSSOURLDelegate(QString tokenField, const QString& url, QString token,
                                                               QString customerGuid)
    : mTokenField(std::move(tokenField)),
      mUrl(QUrl::fromPercentEncoding(url.toUtf8())),
      mOAuthToken(std::move(token)),
      mCustomerGuid(std::move(customerGuid)) {}

GetAuthenticatedSSOURLDelegate::GetAuthenticatedSSOURLDelegate(const QString& url, QString oAuthToken,
                                                               QString customerGuid)
    : GetAuthenticatedSSOURLDelegate(QStringLiteral("accesstoken"), url, std::move(oAuthToken),
                                     std::move(customerGuid)) {}

std::shared_ptr<GetAuthenticatedSSOURLDelegate> GetAuthenticatedSSOURLDelegate::withKinexaOAuth(QString kinexaTokenKey,
                                                                                                const QString& url,
                                                                                                QString customerGuid) {
  return std::shared_ptr<GetAuthenticatedSSOURLDelegate>(new GetAuthenticatedSSOURLDelegate(
      QStringLiteral("kinexaAccessToken"), url, std::move(kinexaTokenKey), std::move(customerGuid)));
}

QString GetAuthenticatedSSOURLDelegate::urlEncode(const QString& text) { return encodeComponent(text); }

std::optional<URLRequest> GetAuthenticatedSSOURLDelegate::createRequest(Error*) {
  const QString path = QStringLiteral("sso/requestToken?version=4&appid=%1&service=%2")
                           .arg(QLatin1String(kSSOClientId), urlEncode(mUrl));
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::ssoURL()));
  request.setHttpMethod(QByteArrayLiteral("POST"));
  request.setValue(QByteArrayLiteral("application/x-www-form-urlencoded"), QByteArrayLiteral("Content-Type"));
  request.setHttpBody(formEncode({{mTokenField, mOAuthToken}, {QStringLiteral("customerGUID"), mCustomerGuid}}));
  return request;
}

std::optional<QUrl> GetAuthenticatedSSOURLDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) {
    DLOG_WARN("GetAuthenticatedSOOURLDelegate: Received nil data.");
    vastelError(kVastelNothingToDeserializeError, QStringLiteral("The sign-in service sent no login token"))
        .assignTo(error);
    return std::nullopt;
  }
  // The reply may echo the target page unescaped, which need not be valid JSON text.
  QString text = QString::fromUtf8(data);
  if (!mUrl.isEmpty()) text.remove(mUrl);
  const auto document = query::parseJson(text.toUtf8(), error, "GetAuthenticatedSOOURLDelegate");
  if (!document) return std::nullopt;
  const std::optional<QString> loginToken =
      SafeJSON::safeStringForKey(document->object(), QStringLiteral("logintoken"));
  if (!loginToken || loginToken->isEmpty()) {
    DLOG_WARN("GetAuthenticatedSOOURLDelegate: the reply holds no login token");
    vastelError(kVastelInvalidJSONResponseError, QStringLiteral("The sign-in service's reply holds no login token"))
        .assignTo(error);
    return std::nullopt;
  }
  const QString path = QStringLiteral("sso/login?generateExtraServiceTicket=true&logintoken=%1&service=%2&reauth=true")
                           .arg(encodeComponent(*loginToken), urlEncode(mUrl));
  return query::resolve(path, ServerUtil::ssoURL());
}
