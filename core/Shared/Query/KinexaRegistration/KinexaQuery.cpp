#include "core/Shared/Query/KinexaRegistration/KinexaQuery.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"

#include <QJsonDocument>

namespace kinexa {

std::optional<URLRequest> signedRequest(const QString& path, const QByteArray& method, const OAuthInfo& oauth,
                                        const char* className, Error* error, const QString& contentType) {
  auto request = query::signedRequest(query::resolve(path, ServerUtil::kinexaURL()), oauth, 0, className, error);
  if (!request) return std::nullopt;
  request->setHttpMethod(method);
  request->setValue(contentType, QStringLiteral("Content-Type"));
  return request;
}

std::optional<URLRequest> bareSignedRequest(const QString& path, const QByteArray& method, const OAuthInfo& oauth,
                                            const char* className, Error* error) {
  // The signed form checks the token and logs a missing one; only its URL and credentials are kept.
  const auto full = signedRequest(path, method, oauth, className, error);
  if (!full) return std::nullopt;
  URLRequest request(full->url());
  request.setHttpMethod(method);
  request.setOAuth1(OAuthUtil::sharedInstance().consumer(), *oauth.toToken());
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  return request;
}

bool isTruthyText(const QByteArray& body) {
  for (const char c : body) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

QByteArray compactJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace kinexa
