#include "core/oauth/OAuthInfo.h"

#include "core/Shared/Query/SafeJSON.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace {

QJsonObject objectFromArchive(const QByteArray& data, bool* ok) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
  *ok = error.error == QJsonParseError::NoError && doc.isObject();
  return doc.object();
}

}  // namespace

OAuthInfo::OAuthInfo(std::optional<QString> authKey, std::optional<QString> secret, std::optional<QString> username)
    : mAuthKey(std::move(authKey)), mSecret(std::move(secret)), mUsername(std::move(username)) {}

std::optional<oauth1::Token> OAuthInfo::toToken() const {
  if (!mAuthKey || !mSecret || mAuthKey->isEmpty()) return std::nullopt;
  return oauth1::Token{*mAuthKey, *mSecret};
}

size_t OAuthInfo::hash() const {
  auto h = [](const std::optional<QString>& s) { return s ? size_t(qHash(*s)) : size_t(0); };
  return h(mAuthKey) ^ h(mSecret) ^ h(mUsername);
}

QByteArray OAuthInfo::archive() const {
  QJsonObject json;
  if (mAuthKey) json.insert(QStringLiteral("authKey"), *mAuthKey);
  if (mSecret) json.insert(QStringLiteral("secret"), *mSecret);
  if (mUsername) json.insert(QStringLiteral("username"), *mUsername);
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<OAuthInfo> OAuthInfo::fromArchive(const QByteArray& data) {
  bool ok = false;
  const QJsonObject json = objectFromArchive(data, &ok);
  if (!ok) return std::nullopt;
  return OAuthInfo(SafeJSON::safeStringForKey(json, QStringLiteral("authKey")),
                   SafeJSON::safeStringForKey(json, QStringLiteral("secret")),
                   SafeJSON::safeStringForKey(json, QStringLiteral("username")));
}

ServicesOAuthInfo ServicesOAuthInfo::fromReply(const QJsonObject& reply, const char* const keys[6]) {
  ServicesOAuthInfo info;
  auto text = [&](int i) { return SafeJSON::safeStringForKey(reply, QLatin1String(keys[i])).value_or(QString()); };
  info.mAccessToken = text(0);
  info.mTokenType = text(1);
  info.mRefreshToken = text(2);
  info.mScope = text(3);
  info.mCustomerId = text(4);
  const QJsonValue lifetime = reply.value(QLatin1String(keys[5]));
  const double now = timeIntervalSinceReferenceDate();
  info.mExpirationTime = now + (lifetime.isDouble() ? lifetime.toDouble() : 0.0);
  info.mLastLoginTime = now;
  return info;
}

ServicesOAuthInfo ServicesOAuthInfo::initWithJsonResponse(const QJsonObject& reply) {
  static const char* const kKeys[6] = {"access_token", "token_type", "refresh_token",
                                       "scope",        "customerId", "expires_in"};
  return fromReply(reply, kKeys);
}

ServicesOAuthInfo ServicesOAuthInfo::initWithKinexaToITTokenResponse(const QJsonObject& reply) {
  static const char* const kKeys[6] = {"accessToken", "tokenType", "refreshToken", "scope", "customerId", "expiresIn"};
  return fromReply(reply, kKeys);
}

QJsonObject ServicesOAuthInfo::toJson() const {
  return QJsonObject{
      {QStringLiteral("accessToken"), mAccessToken},    {QStringLiteral("tokenType"), mTokenType},
      {QStringLiteral("refreshToken"), mRefreshToken},  {QStringLiteral("scope"), mScope},
      {QStringLiteral("customerId"), mCustomerId},      {QStringLiteral("expirationTime"), mExpirationTime},
      {QStringLiteral("lastLoginTime"), mLastLoginTime}};
}

ServicesOAuthInfo ServicesOAuthInfo::fromJson(const QJsonObject& json) {
  ServicesOAuthInfo info;
  info.mAccessToken = json.value(QStringLiteral("accessToken")).toString();
  info.mTokenType = json.value(QStringLiteral("tokenType")).toString();
  info.mRefreshToken = json.value(QStringLiteral("refreshToken")).toString();
  info.mScope = json.value(QStringLiteral("scope")).toString();
  info.mCustomerId = json.value(QStringLiteral("customerId")).toString();
  info.mExpirationTime = json.value(QStringLiteral("expirationTime")).toDouble();
  info.mLastLoginTime = json.value(QStringLiteral("lastLoginTime")).toDouble();
  return info;
}

QByteArray ServicesOAuthInfo::archive() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<ServicesOAuthInfo> ServicesOAuthInfo::fromArchive(const QByteArray& data) {
  bool ok = false;
  const QJsonObject json = objectFromArchive(data, &ok);
  if (!ok) return std::nullopt;
  return fromJson(json);
}

QByteArray ITServicesData::archive() const {
  const QJsonObject json{{QStringLiteral("oauthInfo"), mOAuthInfo.toJson()},
                         {QStringLiteral("email"), mEmail},
                         {QStringLiteral("myDodozeId"), mMyDodozeId},
                         {QStringLiteral("customerId"), mCustomerId}};
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<ITServicesData> ITServicesData::fromArchive(const QByteArray& data) {
  bool ok = false;
  const QJsonObject json = objectFromArchive(data, &ok);
  if (!ok) return std::nullopt;
  return ITServicesData(ServicesOAuthInfo::fromJson(json.value(QStringLiteral("oauthInfo")).toObject()),
                        json.value(QStringLiteral("email")).toString(),
                        json.value(QStringLiteral("myDodozeId")).toString(),
                        json.value(QStringLiteral("customerId")).toString());
}
