#pragma once
// Queries of the fitness service's user profile that the consent work needs, both OAuth 1.0
// signed with a device's sign-in:
//   KinexaAccountDelegate     GET "userprofile-service/userprofile/userProfileBase": the
//                             account (DodozeAccount, user id = "userProfilePk" in decimal);
//   GetUserLocationDelegate   GET "userprofile-service/userprofile/location": the user's
//                             country (GetUserLocationResponse).
// An unreadable body fails the request.

#include "core/Shared/Query/ServerRequest.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthInfo.h"

struct GetUserLocationResponse {
  // The user's country code; none or empty when the profile has none.
  std::optional<QString> countryCode;
};

class KinexaAccountDelegate : public ServerRequestDelegate {
 public:
  KinexaAccountDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

class GetUserLocationDelegate : public ServerRequestDelegate {
 public:
  explicit GetUserLocationDelegate(OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  OAuthInfo mOAuth;
};
