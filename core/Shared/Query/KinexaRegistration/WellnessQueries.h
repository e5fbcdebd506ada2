#pragma once
// The signed read and write queries of the user's body and sleep settings on the fitness service
// (the WellnessData record of WellnessRecords.h):
//   GetWellnessDataDelegate  GET "userprofile-service/userprofile/user-settings?id=<user name>":
//                            WellnessData;
//   WellnessDataDelegate     PUT "userprofile-service/userprofile/user-settings": the reply data.

#include "core/Shared/Query/KinexaRegistration/WellnessRecords.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthInfo.h"

#include <QJsonObject>

class GetWellnessDataDelegate : public TypedServerRequestDelegate<WellnessData> {
 public:
  // The settings are the signed-in user's; the unit is the caller's context.
  GetWellnessDataDelegate(quint32 /*unitId*/, OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<WellnessData> translateBody(const QByteArray& data, Error* error) override;

 private:
  OAuthInfo mOAuth;
};

class WellnessDataDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  WellnessDataDelegate(WellnessData data, quint32 /*unitId*/, OAuthInfo oauth)
      : mData(std::move(data)), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  WellnessData mData;
  OAuthInfo mOAuth;
};
