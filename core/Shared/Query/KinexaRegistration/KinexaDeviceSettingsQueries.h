#pragma once
// The fitness service's record of a registered device: its information and settings, name and
// short name, language, Wi-Fi status, watch-app auto-update, and the user's time zone. All are
// OAuth 1.0 signed (client headers) relative to ServerUtil::kinexaURL(), except the cellular
// placeholder.

#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

// The error domain of the time-zone query.
inline constexpr const char kOstrelTimeZoneDomain[] = "OstrelTimeZoneDomain";
enum OstrelTimeZoneErrorCode : qint64 {
  // The computer's time zone is not one the fitness service accepts.
  kOstrelTimeZoneUnsupportedError = 0,
};

struct GetKinexaDeviceSettingsResponse {
  // Language name to the service's language id.
  QVariantMap supportedLanguages;
  QString wrist;              // "mountingSide"
  QString screenOrientation;  // "screenOrientation"
  static GetKinexaDeviceSettingsResponse initWithJSONObject(const QJsonObject& reply);
};

struct GetCellularDataInfoResponse {
  QString carrierName;
  QString activationURL;
  QString supportURL;
};

// GET "device-service/deviceservice/device-info/<unit>": the device's application key (QString);
// VastelErrorDomain 217 "Missing applicationKey" without one.
class GetKinexaDeviceInfoDelegate : public TypedServerRequestDelegate<QString> {
 public:
  GetKinexaDeviceInfoDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QString> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// GET "device-service/deviceservice/device-info/settings/<unit>": GetKinexaDeviceSettingsResponse.
class GetKinexaDeviceSettingsDelegate : public TypedServerRequestDelegate<GetKinexaDeviceSettingsResponse> {
 public:
  GetKinexaDeviceSettingsDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetKinexaDeviceSettingsResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// PUT "device-service/deviceservice/device-info/settings/<unit>" with the dictionary as compact
// JSON: the reply data.
class SetKinexaDeviceSettingsDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  SetKinexaDeviceSettingsDelegate(QJsonObject settings, quint32 unitId, OAuthInfo oauth)
      : mSettings(std::move(settings)), mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  QJsonObject mSettings;
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// GET "device-service/deviceregistration/device/name/<unit>": the device's name (QString).
class GetKinexaNicknameDelegate : public TypedServerRequestDelegate<QString> {
 public:
  GetKinexaNicknameDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QString> translateBody(const QByteArray& data, Error*) override { return QString::fromUtf8(data); }

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// PUT "device-service/deviceregistration/device/<unit>" {"displayName": name}: the reply data.
class KinexaNicknameDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  KinexaNicknameDelegate(quint32 unitId, QString nickname, OAuthInfo oauth)
      : mUnitId(unitId), mNickname(std::move(nickname)), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  quint32 mUnitId;
  QString mNickname;
  OAuthInfo mOAuth;
};

// PUT ".../device-info/<unit>/setting/shortName" with the short name as plain UTF-8: the reply data.
class SetKinexaShortNameDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  SetKinexaShortNameDelegate(quint32 unitId, QString shortName, OAuthInfo oauth)
      : mDeviceId(unitId), mShortName(std::move(shortName)), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  quint32 mDeviceId;
  QString mShortName;
  OAuthInfo mOAuth;
};

// PUT ".../device-info/<unit>/setting/language" with the language id in decimal: the reply data.
class SetDeviceLanguageOnKinexaDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  SetDeviceLanguageOnKinexaDelegate(qint32 language, quint32 unitId, OAuthInfo oauth)
      : mLanguage(language), mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 private:
  qint32 mLanguage;
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// PUT "device-service/deviceregistration/device/<unit>" {"wifiSetup":"true"|"false"}: a bool by
// the truthy-text rule.
class SetDeviceWifiStatusDelegate : public TypedServerRequestDelegate<bool> {
 public:
  SetDeviceWifiStatusDelegate(quint32 unitId, bool wifiStatus, OAuthInfo oauth)
      : mUnitId(unitId), mWifiStatus(wifiStatus), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<bool> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  bool mWifiStatus;
  OAuthInfo mOAuth;
};

// GET ".../device-info/<unit>/setting/zantrio": the "autoUpdate" flag (bool).
class GetAutoUpdateZantrioAppsDelegate : public TypedServerRequestDelegate<bool> {
 public:
  GetAutoUpdateZantrioAppsDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<bool> translateBody(const QByteArray& data, Error* error) override;
  // The "autoUpdate" member read as a boolean; nothing (with `error` set) for a body that does
  // not parse.
  static std::optional<bool> autoUpdateFromBody(const QByteArray& data, Error* error);

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// PUT ".../device-info/<unit>/setting/zantrio" {"autoUpdate":"true"|"false"}: the flag (bool).
class SetAutoUpdateZantrioAppsDelegate : public TypedServerRequestDelegate<bool> {
 public:
  SetAutoUpdateZantrioAppsDelegate(quint32 unitId, bool shouldAutoUpdateApps, OAuthInfo oauth)
      : mUnitId(unitId), mAutoUpdate(shouldAutoUpdateApps), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<bool> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  bool mAutoUpdate;
  OAuthInfo mOAuth;
};

// POST "user-service-1.0/json/timezone?value=<zone>" with the computer's time zone, read afresh
// from the system (TZ honoured). A zone the fitness service does not accept sends nothing and
// fails with OstrelTimeZoneDomain 0. The result is the parsed reply (QJsonDocument).
class SetTimezoneDelegate : public TypedServerRequestDelegate<QJsonDocument> {
 public:
  SetTimezoneDelegate(quint32 unitId, OAuthInfo oauth) : mUnitId(unitId), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QJsonDocument> translateBody(const QByteArray& data, Error* error) override;

  // The lower-cased names the fitness service accepts (from the project's data file).
  static const QSet<QString>& supportedTimeZones();
  // The name to send for a tz name: the name itself when its lower-cased form is listed, else
  // the first of its tz-database equivalents that is listed; nothing when none is.
  static std::optional<QString> kinexaTimeZoneName(const QString& zone);
  // The computer's time zone, read again now.
  static QString systemTimeZoneName();

 private:
  quint32 mUnitId;
  OAuthInfo mOAuth;
};

// A placeholder nobody sends: a plain GET of the map-update server's base URL.
class GetCellularDataInfoDelegate : public TypedServerRequestDelegate<GetCellularDataInfoResponse> {
 public:
  explicit GetCellularDataInfoDelegate(quint32 unitId) : mUnitId(unitId) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetCellularDataInfoResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
};
