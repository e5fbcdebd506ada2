#pragma once
// Questions about the user of a fitness-service token, OAuth 1.0 signed (client headers)
// relative to ServerUtil::kinexaURL():
//   KinexaAccountDelegate       GET "userprofile-service/userprofile/userProfileBase": the
//                               account (DodozeAccount); an account without a user id fails;
//   KinexaProfileDelegate       GET "userprofile-service/socialProfile": the profile
//                               (std::shared_ptr<KinexaProfile>);
//   KinexaConsumerRoleDelegate  POST "userprofile-service/userprofile/role/ROLE_MARINE_USER":
//                               the reply data;
//   GetUserLocationDelegate     GET "userprofile-service/userprofile/location":
//                               GetUserLocationResponse.
// A reply that is not JSON fails the request with the parser's error.

#include "core/Shared/Query/ServerRequest.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthInfo.h"

#include <QJsonObject>
#include <QJsonValue>

struct GetUserLocationResponse {
  QString countryCode;  // empty when the profile has none
  bool countryCodeVerified = false;
  QJsonValue countryCodeVerifiedTimestamp;  // as the reply has it
  qint64 userProfileId = 0;
  static GetUserLocationResponse initWithJSON(const QJsonObject& reply);
};

class KinexaAccountDelegate : public TypedServerRequestDelegate<DodozeAccount> {
 public:
  // The profile is the signed-in user's; the unit is the caller's context.
  KinexaAccountDelegate(quint32 /*unitId*/, OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<DodozeAccount> translateBody(const QByteArray& data, Error* error) override;

 private:
  OAuthInfo mOAuth;
};

class KinexaProfileDelegate : public TypedServerRequestDelegate<std::shared_ptr<KinexaProfile>> {
 public:
  KinexaProfileDelegate(quint64 /*deviceNumber*/, OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<std::shared_ptr<KinexaProfile>> translateBody(const QByteArray& data, Error* error) override;

 private:
  OAuthInfo mOAuth;
};

class KinexaConsumerRoleDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  explicit KinexaConsumerRoleDelegate(OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  OAuthInfo mOAuth;
};

class GetUserLocationDelegate : public TypedServerRequestDelegate<GetUserLocationResponse> {
 public:
  explicit GetUserLocationDelegate(OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetUserLocationResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  OAuthInfo mOAuth;
};
