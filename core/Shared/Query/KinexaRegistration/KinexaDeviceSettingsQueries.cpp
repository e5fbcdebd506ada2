#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/KinexaRegistration/KinexaQuery.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QTimeZone>
#include <QUrl>
#include <ctime>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

QString devicePath(const char* pattern, quint32 unitId) { return QString::fromLatin1(pattern).arg(unitId); }

std::optional<URLRequest> signedGet(const QString& path, const OAuthInfo& oauth, const char* className, Error* error) {
  auto request = kinexa::signedRequest(path, "GET", oauth, className, error);
  if (request) request->prepare();
  return request;
}

std::optional<URLRequest> signedPut(const QString& path, const QByteArray& body, const OAuthInfo& oauth,
                                    const char* className, Error* error) {
  auto request = kinexa::signedRequest(path, "PUT", oauth, className, error);
  if (!request) return std::nullopt;
  request->setHttpBody(body);
  request->prepare();
  return request;
}

QByteArray flagBody(const char* member, bool value) {
  return kinexa::compactJson({{QLatin1String(member), value ? QStringLiteral("true") : QStringLiteral("false")}});
}

std::optional<QJsonObject> replyObject(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error);
  if (!json) {
    DLOG_ERROR("Error deserializing JSON object: {}", error ? error->localizedDescription() : QString());
    return std::nullopt;
  }
  return json->object();
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

}  // namespace

GetKinexaDeviceSettingsResponse GetKinexaDeviceSettingsResponse::initWithJSONObject(const QJsonObject& reply) {
  GetKinexaDeviceSettingsResponse response;
  for (const QJsonValue& value : reply.value(QStringLiteral("supportedLanguages")).toArray()) {
    const QJsonObject language = value.toObject();
    const auto id = SafeJSON::safeObjectForKey(language, QStringLiteral("id"));
    const QString name = SafeJSON::safeStringForKey(language, QStringLiteral("name")).value_or(QString());
    if (id && !name.isEmpty()) response.supportedLanguages.insert(name, id->toVariant());
  }
  response.wrist = SafeJSON::safeStringForKey(reply, QStringLiteral("mountingSide")).value_or(QString());
  response.screenOrientation =
      SafeJSON::safeStringForKey(reply, QStringLiteral("screenOrientation")).value_or(QString());
  return response;
}

std::optional<URLRequest> GetKinexaDeviceInfoDelegate::createRequest(Error* error) {
  return signedGet(devicePath("device-service/deviceservice/device-info/%1", mUnitId), mOAuth,
                   "GetKinexaDeviceInfoDelegate", error);
}

std::optional<QString> GetKinexaDeviceInfoDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto reply = replyObject(data, error);
  if (!reply) return {};
  const auto key = SafeJSON::safeStringForKey(*reply, QStringLiteral("applicationKey"));
  if (!key) {
    if (error) *error = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("Missing applicationKey"));
    return {};
  }
  return *key;
}

std::optional<URLRequest> GetKinexaDeviceSettingsDelegate::createRequest(Error* error) {
  return signedGet(devicePath("device-service/deviceservice/device-info/settings/%1", mUnitId), mOAuth,
                   "GetKinexaDeviceSettingsDelegate", error);
}

std::optional<GetKinexaDeviceSettingsResponse> GetKinexaDeviceSettingsDelegate::translateBody(const QByteArray& data,
                                                                                              Error* error) {
  const auto reply = replyObject(data, error);
  if (!reply) return {};
  return GetKinexaDeviceSettingsResponse::initWithJSONObject(*reply);
}

std::optional<URLRequest> SetKinexaDeviceSettingsDelegate::createRequest(Error* error) {
  return signedPut(devicePath("device-service/deviceservice/device-info/settings/%1", mUnitId),
                   kinexa::compactJson(mSettings), mOAuth, "SetKinexaDeviceSettingsDelegate", error);
}

std::optional<URLRequest> GetKinexaNicknameDelegate::createRequest(Error* error) {
  return signedGet(devicePath("device-service/deviceregistration/device/name/%1", mUnitId), mOAuth,
                   "GetKinexaNicknameDelegate", error);
}

std::optional<URLRequest> KinexaNicknameDelegate::createRequest(Error* error) {
  return signedPut(devicePath("device-service/deviceregistration/device/%1", mUnitId),
                   kinexa::compactJson({{QStringLiteral("displayName"), mNickname}}), mOAuth, "KinexaNicknameDelegate",
                   error);
}

std::optional<URLRequest> SetKinexaShortNameDelegate::createRequest(Error* error) {
  return signedPut(devicePath("device-service/deviceservice/device-info/%1/setting/shortName", mDeviceId),
                   mShortName.toUtf8(), mOAuth, "SetKinexaShortNameDelegate", error);
}

std::optional<URLRequest> SetDeviceLanguageOnKinexaDelegate::createRequest(Error* error) {
  return signedPut(devicePath("device-service/deviceservice/device-info/%1/setting/language", mUnitId),
                   QByteArray::number(quint32(mLanguage)), mOAuth, "SetDeviceLanguageOnKinexaDelegate", error);
}

std::optional<URLRequest> SetDeviceWifiStatusDelegate::createRequest(Error* error) {
  return signedPut(devicePath("device-service/deviceregistration/device/%1", mUnitId),
                   flagBody("wifiSetup", mWifiStatus), mOAuth, "SetDeviceWifiStatusDelegate", error);
}

std::optional<bool> SetDeviceWifiStatusDelegate::translateBody(const QByteArray& data, Error*) {
  return kinexa::isTruthyText(data);
}

std::optional<bool> GetAutoUpdateZantrioAppsDelegate::autoUpdateFromBody(const QByteArray& data, Error* error) {
  const auto reply = replyObject(data, error);
  if (!reply) return std::nullopt;
  const QJsonValue value = reply->value(QStringLiteral("autoUpdate"));
  if (value.isString()) return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  if (value.isDouble()) return value.toDouble() != 0;
  return value.toBool(false);
}

std::optional<URLRequest> GetAutoUpdateZantrioAppsDelegate::createRequest(Error* error) {
  return signedGet(devicePath("device-service/deviceservice/device-info/%1/setting/zantrio", mUnitId), mOAuth,
                   "GetAutoUpdateZantrioAppsDelegate", error);
}

std::optional<bool> GetAutoUpdateZantrioAppsDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto flag = autoUpdateFromBody(data, error);
  if (!flag) return {};
  return *flag;
}

std::optional<URLRequest> SetAutoUpdateZantrioAppsDelegate::createRequest(Error* error) {
  return signedPut(devicePath("device-service/deviceservice/device-info/%1/setting/zantrio", mUnitId),
                   flagBody("autoUpdate", mAutoUpdate), mOAuth, "SetAutoUpdateZantrioAppsDelegate", error);
}

std::optional<bool> SetAutoUpdateZantrioAppsDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto flag = GetAutoUpdateZantrioAppsDelegate::autoUpdateFromBody(data, error);
  if (!flag) return {};
  return *flag;
}

// --- Time zone

const QSet<QString>& SetTimezoneDelegate::supportedTimeZones() {
  static const QSet<QString> names = [] {
    QSet<QString> set;
    QFile file(QStringLiteral(":/kinexa/KinexaTimeZones.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
      DLOG_ERROR("SetTimezoneDelegate: the list of the fitness service's time zones is missing");
      return set;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QString name = QString::fromUtf8(line.trimmed());
      if (!name.isEmpty() && !name.startsWith(QLatin1Char('#'))) set.insert(name.toLower());
    }
    return set;
  }();
  return names;
}

std::optional<QString> SetTimezoneDelegate::kinexaTimeZoneName(const QString& zone) {
  const QSet<QString>& names = supportedTimeZones();
  if (zone.isEmpty()) return std::nullopt;
  if (names.contains(zone.toLower())) return zone;
  const icu::UnicodeString id(reinterpret_cast<const UChar*>(zone.utf16()), int32_t(zone.size()));
  const int32_t count = icu::TimeZone::countEquivalentIDs(id);
  for (int32_t i = 0; i < count; ++i) {
    const QString equivalent = fromIcu(icu::TimeZone::getEquivalentID(id, i));
    if (names.contains(equivalent.toLower())) return equivalent;
  }
  return std::nullopt;
}

QString SetTimezoneDelegate::systemTimeZoneName() {
  // The C library keeps the zone it read; TZ may have changed since.
  tzset();
  return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

std::optional<URLRequest> SetTimezoneDelegate::createRequest(Error* error) {
  const QString zone = systemTimeZoneName();
  const auto name = kinexaTimeZoneName(zone);
  if (!name) {
    DLOG_WARN("SetTimezoneDelegate: time zone {} is not supported by the fitness service", zone);
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kOstrelTimeZoneDomain), kOstrelTimeZoneUnsupportedError,
                                      QStringLiteral("TimeZone [%1] is not supported by Dodoze Kinexa").arg(zone));
    return std::nullopt;
  }
  // The zone's name goes as it stands ("Europe/Paris"): its slash is not escaped, the rest is.
  auto request = kinexa::signedRequest(QStringLiteral("user-service-1.0/json/timezone?value=") +
                                           QString::fromLatin1(QUrl::toPercentEncoding(*name, "/")),
                                       "POST", mOAuth, "SetTimezoneDelegate", error);
  if (!request) return std::nullopt;
  request->removeValue("Content-Type");
  request->prepare();
  return request;
}

std::optional<QJsonDocument> SetTimezoneDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error);
  if (!json) return {};
  return *json;
}

// --- Cellular placeholder

std::optional<URLRequest> GetCellularDataInfoDelegate::createRequest(Error*) {
  return DodozeHeaders::dodozeRequestWithURL(ServerUtil::serverURL());
}

std::optional<GetCellularDataInfoResponse> GetCellularDataInfoDelegate::translateBody(const QByteArray& data, Error*) {
  if (data.isNull()) return std::nullopt;
  return GetCellularDataInfoResponse{};
}
