#pragma once
// Linking a device to the fitness service and keeping the link in order: the sign-on ticket
// exchange (its token kept in the keychain under the device's unit id), the registration with
// the device description, the part-number support check, the user's active devices, the
// primary activity tracker, the retired status and the removal of a registration. All are
// OAuth 1.0 signed requests relative to ServerUtil::kinexaURL().
//
// Reply bodies carrying tokens or secrets are never written to the log. The queries without a
// result name std::monostate: their block gets no result, only the error.

#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthInfo.h"
#include "core/operation/oauth/OauthSettings.h"

#include <QJsonArray>
#include <QMap>
#include <variant>

// The translated reply of a registration (stays in the process that ran the query).
class KinexaRegistrationResult {
 public:
  enum ErrorType : qint32 { kNoError = 0, kUserHasDevice = 1, kDeviceHasOtherUser = 2 };

  // A successful registration.
  KinexaRegistrationResult(QString consumerKey, QString consumerSecret, QString token, QString secret,
                           bool isDualFitnessWellness, QString friendlyName, QString deviceStatus, QString shortName);
  // A refused registration.
  KinexaRegistrationResult(const QString& errorType, QJsonArray overrides, quint32 activeTrackerId,
                           QString activeTrackerName);

  // "UserHasAssociatedDeviceException" 1, "DeviceAssociatedWithOtherUserException" 2, else 0.
  static qint32 getErrorType(const QString& type);

  qint32 errorType() const { return mErrorType; }
  const QJsonArray& errorOverrides() const { return mErrorOverrides; }
  const std::optional<OAuthInfoWifi>& oauthWifi() const { return mOAuthWifi; }
  bool isDualFitnessWellness() const { return mIsDualFitnessWellness; }
  quint32 activeTrackerId() const { return mActiveTrackerId; }
  const QString& activeTrackerName() const { return mActiveTrackerName; }
  const QString& deviceFriendlyName() const { return mDeviceFriendlyName; }
  const QString& deviceStatus() const { return mDeviceStatus; }
  const QString& shortName() const { return mShortName; }

 private:
  qint32 mErrorType = kNoError;
  QJsonArray mErrorOverrides;
  std::optional<OAuthInfoWifi> mOAuthWifi;
  bool mIsDualFitnessWellness = false;
  quint32 mActiveTrackerId = 0;
  QString mActiveTrackerName;
  QString mDeviceFriendlyName;
  QString mDeviceStatus;
  QString mShortName;
};

// Device id (decimal text) to its primary-tracker indicator (1: the primary activity tracker).
using GetActiveKinexaDevicesResponse = QMap<QString, qint32>;

// POST "device-service/deviceregistration/device" with the device description XML. Statuses
// 200-204 and 409 are translated; the result is a KinexaRegistrationResult. An empty or
// non-JSON reply fails with the JSON parser's error.
class RegisterDeviceWithKinexaDelegate : public TypedServerRequestDelegate<KinexaRegistrationResult> {
 public:
  RegisterDeviceWithKinexaDelegate(QString dodozeDeviceXML, OAuthInfo oauth, qint32 overrideValue = 0)
      : mDeviceXML(std::move(dodozeDeviceXML)), mOAuth(std::move(oauth)), mOverride(overrideValue) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<KinexaRegistrationResult> translateBody(const QByteArray& data, Error* error) override;
  bool handleStatus(int status) override { return (status >= 200 && status <= 204) || status == 409; }

  // The result of a reply object.
  static KinexaRegistrationResult resultFromJson(const QJsonObject& reply);

 private:
  QString mDeviceXML;
  OAuthInfo mOAuth;
  qint32 mOverride;
};

// POST "oauth-service/oauth/preauthorized" (signed by the consumer alone): a sign-on ticket to
// an OAuth 1.0 token (oauth1::Token). For a device (unit id not 0) the token is also stored in
// the keychain under the unit id; a keychain failure fails the query. A status of 400 or more
// fails with VastelErrorDomain 202.
class SSOTicketToTokenDelegate : public TypedServerRequestDelegate<oauth1::Token> {
 public:
  SSOTicketToTokenDelegate(quint32 unitId, QString ssoTicket) : mUnitId(unitId), mTicket(std::move(ssoTicket)) {}
  explicit SSOTicketToTokenDelegate(QString ssoTicket) : SSOTicketToTokenDelegate(0, std::move(ssoTicket)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<oauth1::Token> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                      Error* error) override;
  // Every status reaches the translation, which decides by the status itself.
  bool handleStatus(int) override { return true; }

 private:
  quint32 mUnitId;
  QString mTicket;
};

// The fixed access token the support query is signed with: a setting per environment group.
class KinexaSupportToken {
 public:
  static const QString kTokenKeyKey;          // "KinexaSupportTokenKey"
  static const QString kProductionSecretKey;  // "KinexaSupportTokenSecret"
  static const QString kChinaSecretKey;       // "KinexaSupportTokenSecretChina"
  static const QString kTestSecretKey;        // "KinexaSupportTokenSecretTest"
  // Production and stage take the first secret, China the second, test and others the third.
  static OAuthInfo forEnvironment(int environment);
};

// GET "device-service/deviceregistration/device/support/<part number>": a bool.
class GetKinexaSupportedDelegate : public TypedServerRequestDelegate<bool> {
 public:
  explicit GetKinexaSupportedDelegate(QString partNumber) : mPartNumber(std::move(partNumber)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<bool> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mPartNumber;
};

// GET "device-service/deviceservice/device-info/active/devices": GetActiveKinexaDevicesResponse.
class GetActiveKinexaDevicesDelegate : public TypedServerRequestDelegate<GetActiveKinexaDevicesResponse> {
 public:
  explicit GetActiveKinexaDevicesDelegate(OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetActiveKinexaDevicesResponse> translateBody(const QByteArray& data, Error* error) override;
  static GetActiveKinexaDevicesResponse responseFromJson(const QJsonArray& devices);

 private:
  OAuthInfo mOAuth;
};

// PUT "device-service/deviceservice/device-info/<unit>/primary-activity-tracker" with "true":
// the reply data.
class SetDeviceAsPrimaryTrackerDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  SetDeviceAsPrimaryTrackerDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// PUT "device-service/deviceregistration/device/status/<unit>" {"deviceStatus":"retired"|"active"}
// (bare signed): no result.
class SetDeviceRetiredStatusDelegate : public TypedServerRequestDelegate<std::monostate> {
 public:
  SetDeviceRetiredStatusDelegate(quint32 unitId, bool isRetired, OAuthInfo oauth)
      : mUnitId(unitId), mIsRetired(isRetired), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<std::monostate> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  bool mIsRetired;
  OAuthInfo mOAuth;
};

// DELETE "device-service/deviceregistration/device/<unit>" (bare signed): no result.
class DeleteDeviceFromKinexaDelegate : public TypedServerRequestDelegate<std::monostate> {
 public:
  DeleteDeviceFromKinexaDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<std::monostate> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// DELETE "device-service/devicemessage/message/<message id>" (bare signed): drops a message of
// the device's queue; no result.
class RemoveAppFromKinexaQueueDelegate : public TypedServerRequestDelegate<std::monostate> {
 public:
  // The message id alone names the message; the unit is the caller's context.
  RemoveAppFromKinexaQueueDelegate(quint32 /*unitId*/, quint64 messageId, OAuthInfo oauth)
      : mMessageId(messageId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<std::monostate> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint64 mMessageId;
  OAuthInfo mOAuth;
};
