#pragma once
// The sign-in token records kept in the keychain:
//   OAuthInfo          the OAuth 1.0 access token of a device's link to the fitness service;
//   ServicesOAuthInfo  the OAuth 2 tokens of the maker's sign-in service for a customer;
//   ITServicesData     the OAuth 2 tokens of the IT services bound to a device.
// Each has an archive form (compact JSON, fields in declaration order) that the keychain
// store holds; an absent text field is left out of the archive.

#include "UtilLib/DateAdditions.h"
#include "core/oauth/OAuth1Signer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class OAuthInfo {
 public:
  OAuthInfo() = default;
  OAuthInfo(std::optional<QString> authKey, std::optional<QString> secret, std::optional<QString> username);

  const std::optional<QString>& authKey() const { return mAuthKey; }
  const std::optional<QString>& secret() const { return mSecret; }
  const std::optional<QString>& username() const { return mUsername; }

  // The OAuth 1.0 token; nothing when key or secret is missing.
  std::optional<oauth1::Token> toToken() const;

  friend bool operator==(const OAuthInfo& a, const OAuthInfo& b) {
    return a.mAuthKey == b.mAuthKey && a.mSecret == b.mSecret && a.mUsername == b.mUsername;
  }
  size_t hash() const;

  QByteArray archive() const;
  static std::optional<OAuthInfo> fromArchive(const QByteArray& data);

 private:
  std::optional<QString> mAuthKey;
  std::optional<QString> mSecret;
  std::optional<QString> mUsername;
};

class ServicesOAuthInfo {
 public:
  ServicesOAuthInfo() = default;
  // From the sign-in service's token reply ("access_token", "expires_in" ...).
  static ServicesOAuthInfo initWithJsonResponse(const QJsonObject& reply);
  // From the IT token exchange reply ("accessToken", "expiresIn" ...).
  static ServicesOAuthInfo initWithKinexaToITTokenResponse(const QJsonObject& reply);

  const QString& accessToken() const { return mAccessToken; }
  const QString& tokenType() const { return mTokenType; }
  const QString& refreshToken() const { return mRefreshToken; }
  const QString& scope() const { return mScope; }
  const QString& customerId() const { return mCustomerId; }
  double expirationTime() const { return mExpirationTime; }
  double lastLoginTime() const { return mLastLoginTime; }
  void setExpirationTime(double t) { mExpirationTime = t; }
  void setLastLoginTime(double t) { mLastLoginTime = t; }
  void setAccessToken(const QString& v) { mAccessToken = v; }
  void setTokenType(const QString& v) { mTokenType = v; }
  void setRefreshToken(const QString& v) { mRefreshToken = v; }
  void setCustomerId(const QString& v) { mCustomerId = v; }

  // True once the current time is later than the expiry; no margin.
  bool hasExpired() const { return hasExpired(timeIntervalSinceReferenceDate()); }
  bool hasExpired(double now) const { return now > mExpirationTime; }
  // True one hour after the tokens were received.
  bool accountIdleTimeExpired() const { return accountIdleTimeExpired(timeIntervalSinceReferenceDate()); }
  bool accountIdleTimeExpired(double now) const { return now > mLastLoginTime + 3600.0; }
  // "<type> <access token>"
  QString authorizationHeaderValue() const { return mTokenType + QLatin1Char(' ') + mAccessToken; }

  QJsonObject toJson() const;
  static ServicesOAuthInfo fromJson(const QJsonObject& json);
  QByteArray archive() const;
  static std::optional<ServicesOAuthInfo> fromArchive(const QByteArray& data);

 private:
  static ServicesOAuthInfo fromReply(const QJsonObject& reply, const char* const keys[6]);

  QString mAccessToken;
  QString mTokenType;
  QString mRefreshToken;
  QString mScope;
  QString mCustomerId;
  double mExpirationTime = 0;
  double mLastLoginTime = 0;
};

class ITServicesData {
 public:
  ITServicesData() = default;
  ITServicesData(ServicesOAuthInfo oauthInfo, QString email, QString myDodozeId, QString customerId)
      : mOAuthInfo(std::move(oauthInfo)),
        mEmail(std::move(email)),
        mMyDodozeId(std::move(myDodozeId)),
        mCustomerId(std::move(customerId)) {}

  const ServicesOAuthInfo& oauthInfo() const { return mOAuthInfo; }
  const QString& email() const { return mEmail; }
  const QString& myDodozeId() const { return mMyDodozeId; }
  const QString& customerId() const { return mCustomerId; }

  QByteArray archive() const;
  static std::optional<ITServicesData> fromArchive(const QByteArray& data);

 private:
  ServicesOAuthInfo mOAuthInfo;
  QString mEmail;
  QString mMyDodozeId;
  QString mCustomerId;
};
