#pragma once
// The web queries about consents. Reads and writes of account consents go to the fitness web
// service signed with the device's OAuth 1.0 sign-in; device consents go to the device
// services; consent texts come from the customer services. A query whose reply gives no
// record fails with "ServerRequest" 500, so the caller sees the failure.

#include "core/Shared/Query/ServerRequest.h"
#include "core/consent/ConsentRecords.h"

// GET "consentTextServices/consentText?consentTypeId=..&locale=..": a GetConsentContentResponse.
class GetConsentContentDelegate : public TypedServerRequestDelegate<GetConsentContentResponse> {
 public:
  GetConsentContentDelegate(ConsentType type, ConsentState state, QString locale)
      : mConsentType(type), mConsentState(state), mLocale(std::move(locale)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetConsentContentResponse> translateTypedResponse(const HTTPURLResponse& response,
                                                                  const QByteArray& data, Error* error) override;

 private:
  ConsentType mConsentType;
  ConsentState mConsentState;
  QString mLocale;
};

// GET "gdprconsent-service/feature/consent/<identifier>", signed: a GetConsentResponse.
class GetConsentForAccountDelegate : public TypedServerRequestDelegate<GetConsentResponse> {
 public:
  GetConsentForAccountDelegate(quint32 unitId, ConsentType type) : mUnitId(unitId), mConsentType(type) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;
  // The state by the rules of the account consent answer.
  static ConsentState stateForAnswer(const QJsonObject& answer);

 private:
  quint32 mUnitId;
  ConsentType mConsentType;
};

// GET "api/upload-consent/units/<unit>/consents": a GetConsentResponse.
class GetConsentForDeviceDelegate : public TypedServerRequestDelegate<GetConsentResponse> {
 public:
  GetConsentForDeviceDelegate(quint32 unitId, ConsentType type, QString clientGuid)
      : mUnitId(unitId), mConsentType(type), mClientGuid(std::move(clientGuid)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  quint32 mUnitId;
  ConsentType mConsentType;
  QString mClientGuid;
};

// GET "/userpreference-service/account.deviceSync", signed: a GetConsentResponse of type 2.
class GetConsentForDeviceUploadDelegate : public TypedServerRequestDelegate<GetConsentResponse> {
 public:
  explicit GetConsentForDeviceUploadDelegate(quint32 unitId) : mUnitId(unitId) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  quint32 mUnitId;
};

// POST "gdprconsent-service/consent/revoke/<identifier>/<clientInitiated>", signed: a SetConsentResponse.
class RevokeConsentForAccountDelegate : public TypedServerRequestDelegate<SetConsentResponse> {
 public:
  explicit RevokeConsentForAccountDelegate(RevokeConsentRequest request) : mRequest(std::move(request)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<SetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  RevokeConsentRequest mRequest;
};

// POST "gdprconsent-service/consent/grant|revoke", signed: a SetConsentResponse.
class SetConsentForAccountDelegate : public TypedServerRequestDelegate<SetConsentResponse> {
 public:
  SetConsentForAccountDelegate(quint32 unitId, ConsentType type, bool consented, QString version, QString localeCode)
      : mUnitId(unitId),
        mConsentType(type),
        mConsented(consented),
        mVersion(std::move(version)),
        mLocaleCode(std::move(localeCode)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<SetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  quint32 mUnitId;
  ConsentType mConsentType;
  bool mConsented;
  QString mVersion;
  QString mLocaleCode;
};

// PUT "api/upload-consent/units/<unit>/consents/<identifier>/versions/<version>/state": a SetConsentResponse.
class SetConsentForDeviceDelegate : public TypedServerRequestDelegate<SetConsentResponse> {
 public:
  SetConsentForDeviceDelegate(quint32 unitId, ConsentType type, bool consented, QString clientGuid, QString version,
                              QString localeCode)
      : mUnitId(unitId),
        mConsentType(type),
        mConsentState(consented ? kConsentStateGranted : kConsentStateRevoked),
        mClientGuid(std::move(clientGuid)),
        mVersion(std::move(version)),
        mLocaleCode(std::move(localeCode)) {}
  ConsentState consentState() const { return mConsentState; }
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<SetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  quint32 mUnitId;
  ConsentType mConsentType;
  ConsentState mConsentState;
  QString mClientGuid;
  QString mVersion;
  QString mLocaleCode;
};

// POST "/userpreference-service/", signed: a SetConsentResponse of type 2.
class SetConsentForDeviceUploadDelegate : public TypedServerRequestDelegate<SetConsentResponse> {
 public:
  SetConsentForDeviceUploadDelegate(quint32 unitId, bool consented, bool userInitiated)
      : mUnitId(unitId), mConsented(consented), mUserInitiated(userInitiated) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<SetConsentResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                           Error* error) override;

 private:
  quint32 mUnitId;
  bool mConsented;
  bool mUserInitiated;
};
