#pragma once
// The web queries that turn one sign-in credential into another and read the signed-in
// customer: ticket to tokens, login token to ticket, token refresh, a device's fitness token
// to IT tokens, IT tokens to a JSON web token, the customer record, the account id, the
// password check and the fitness website's web token.
//
// Every value put into a form body, a query or a path is percent-encoded, so tokens holding
// "+", "&", "=" or "%" arrive as they are.

#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthInfo.h"
#include "core/oauth/TokenRecords.h"

struct DodozeCustomerInfo {
  QString customerId;
  QString email;
};

struct MyDodozeAccountInfo {
  QString foreignSystemName;
  QString identifier;
};

struct GetWebTokenResponse {
  QString webToken;
  qint64 consumerId = 0;
  qint64 userProfileId = 0;
  QString createDate;
  QString expireDate;
  QString lastUsedDate;
  qint64 usageCount = 0;
};

// POST services "api/oauth/token" (form): a sign-on ticket to a ServicesOAuthInfo.
class ServicesTicketToTokenDelegate : public TypedServerRequestDelegate<ServicesOAuthInfo> {
 public:
  explicit ServicesTicketToTokenDelegate(QString ticket) : mTicket(std::move(ticket)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<ServicesOAuthInfo> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                          Error* error) override;

 private:
  QString mTicket;
};

// GET single sign-on "sso/login?logintoken=..&service=..": the ticket (QString) of the final
// URL after the redirections, read from its "ticket" query item and only when that URL is on
// the sign-on service's host; nothing otherwise.
class ServicesAutoLoginDelegate : public TypedServerRequestDelegate<QString> {
 public:
  ServicesAutoLoginDelegate(QString loginToken, QString service)
      : mLoginToken(std::move(loginToken)), mService(std::move(service)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QString> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                Error* error) override;
  // The ticket of a final URL, by the rule above.
  static std::optional<QString> ticketFromUrl(const QUrl& finalUrl, const QUrl& ssoUrl);

 private:
  QString mLoginToken;
  QString mService;
};

// POST services "api/oauth/token" (form): new tokens for a refresh token.
class RefreshOAuthDelegate : public TypedServerRequestDelegate<ServicesOAuthInfo> {
 public:
  explicit RefreshOAuthDelegate(ServicesOAuthInfo info) : mInfo(std::move(info)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<ServicesOAuthInfo> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                          Error* error) override;

 private:
  ServicesOAuthInfo mInfo;
};

// POST services "oauthTokenExchangeService/kinexaToIT", signed: the device's IT-services data,
// stored in the keychain under the unit id.
class KinexaTokenToITTokenDelegate : public TypedServerRequestDelegate<ITServicesData> {
 public:
  KinexaTokenToITTokenDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<ITServicesData> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                       Error* error) override;

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// POST map-update server "/api/auth/tokens/<customer GUID>" with the bearer token: a GetJWTResponse.
class ITTokenToJWTDelegate : public TypedServerRequestDelegate<GetJWTResponse> {
 public:
  ITTokenToJWTDelegate(QString customerGuid, ServicesOAuthInfo info)
      : mCustomerGuid(std::move(customerGuid)), mInfo(std::move(info)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetJWTResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mCustomerGuid;
  ServicesOAuthInfo mInfo;
};

// GET the customer record: a DodozeCustomerInfo.
class DodozeCustomerDelegate : public TypedServerRequestDelegate<DodozeCustomerInfo> {
 public:
  explicit DodozeCustomerDelegate(ServicesOAuthInfo info) : mInfo(std::move(info)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<DodozeCustomerInfo> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  ServicesOAuthInfo mInfo;
};

// GET the customer's account id in the maker's account system: a MyDodozeAccountInfo.
class MyDodozeDelegate : public TypedServerRequestDelegate<MyDodozeAccountInfo> {
 public:
  explicit MyDodozeDelegate(ServicesOAuthInfo info) : mInfo(std::move(info)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<MyDodozeAccountInfo> translateBody(const QByteArray& data, Error* error) override;

 private:
  ServicesOAuthInfo mInfo;
};

// POST the typed password: the password-check token (QString).
class CheckPasswordDelegate : public TypedServerRequestDelegate<QString> {
 public:
  CheckPasswordDelegate(QString password, ServicesOAuthInfo info)
      : mPassword(std::move(password)), mInfo(std::move(info)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QString> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mPassword;
  ServicesOAuthInfo mInfo;
};

// POST fitness service "oauth-service/oauth/webToken", signed: a GetWebTokenResponse.
class GetWebTokenDelegate : public TypedServerRequestDelegate<GetWebTokenResponse> {
 public:
  GetWebTokenDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetWebTokenResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};
