#include "core/Zantrio/Query/ZantrioStoreQueries.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr char kReadError[] = "Error reading apps data: ";

// Logs a given error, hands it on and answers true; false without one.
bool checkError(const char* message, const Error& given, Error* output) {
  if (given.domain().isEmpty()) return false;
  DLOG_ERROR("{}{}", message, given.localizedDescription());
  if (output) *output = given;
  return true;
}

std::optional<QJsonDocument> parsed(const QByteArray& data, Error* error, const char* message = kReadError) {
  Error parseError;
  auto json = query::parseJson(data, &parseError);
  if (checkError(message, parseError, error)) return std::nullopt;
  return json;
}

QUrl servicesPath(const QString& path) { return query::resolve(path, ServerUtil::servicesURL()); }

// The store request signed with the device's token from the keychain.
std::optional<URLRequest> signedStoreRequest(const QString& path, quint32 unitId, const char* logPrefix, Error* error) {
  Error readError;
  const auto info = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitId, &readError);
  const auto token = info ? info->toToken() : std::nullopt;
  if (!token) {
    if (readError.domain().isEmpty())
      readError = vastelError(kVastelNoFitnessSignInError,
                              QStringLiteral("No fitness-service sign-in for device %1.").arg(unitId));
    DLOG_ERROR("{}Error retrieving OAuth info for device: {}, {}", logPrefix, unitId, readError.localizedDescription());
    if (error) *error = readError;
    return std::nullopt;
  }
  return DodozeHeaders::dodozeRequestWithURL(servicesPath(path), OAuthUtil::sharedInstance().consumer(), *token);
}

void setJsonHeaders(URLRequest& request) {
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
}

// Store items of a reply: every element of the array must be an object.
std::optional<QList<AppItem>> appItems(const QJsonDocument& json, const char* className, Error* error) {
  QList<QJsonValue> elements;
  if (json.isArray()) {
    for (const QJsonValue& v : json.array()) elements.append(v);
  } else {
    // An object's keys are no store items.
    for (const QString& key : json.object().keys()) elements.append(QJsonValue(key));
  }
  QList<AppItem> items;
  for (const QJsonValue& element : elements) {
    if (!element.isObject()) {
      DLOG_ERROR("Unexpected object encountered when parsing {} response: {}", className,
                 QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact));
      if (error)
        *error = vastelError(kVastelNothingToDeserializeError,
                             QStringLiteral("Invalid %1 response").arg(QLatin1String(className)));
      return std::nullopt;
    }
    items.append(AppItem::initWithDictionary(element.toObject()));
  }
  return items;
}

// Member `key` to member `value` over the reply's elements; elements lacking either are left out.
QVariantMap pairs(const QJsonDocument& json, const char* key, const char* value) {
  QVariantMap out;
  for (const QJsonValue& element : json.array()) {
    const QJsonObject o = element.toObject();
    const auto k = SafeJSON::safeObjectForKey(o, QLatin1String(key));
    const auto v = SafeJSON::safeObjectForKey(o, QLatin1String(value));
    if (k && v) out.insert(k->toVariant().toString(), v->toVariant());
  }
  return out;
}

}  // namespace

// --- List, icons, install, removal

std::optional<URLRequest> GetAppItemsDelegate::createRequest(Error* error) {
  const QString path =
      QStringLiteral("ostrel/appstore/rest/apps/downloads?sku=%1&unitId=%2&locale=%3")
          .arg(encodeComponent(mSku), QString::number(mUnitId), encodeComponent(ServerUtil::composeLocaleForServer()));
  auto request = signedStoreRequest(path, mUnitId, "", error);
  if (!request) return std::nullopt;
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request->prepare();
  return request;
}

std::optional<AppItemsById> GetAppItemsDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = parsed(data, error);
  if (!json) return std::nullopt;
  const auto items = appItems(*json, "GetAppItemsDelegate", error);
  if (!items) return std::nullopt;
  AppItemsById byId;
  for (const AppItem& item : *items) byId.insert(item.appId(), item);
  return byId;
}

std::optional<URLRequest> GetAppsIconsDelegate::createRequest(Error*) {
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(servicesPath(QStringLiteral("ostrel/appstore/rest/apps/appIconUrl")));
  request.setHttpMethod("POST");
  setJsonHeaders(request);
  request.setHttpBody(QJsonDocument(QJsonArray::fromStringList(mAppIds)).toJson(QJsonDocument::Indented));
  return request;
}

std::optional<QVariantMap> GetAppsIconsDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error);
  if (!json) return std::nullopt;
  return pairs(*json, "appId", "iconUrl");
}

std::optional<URLRequest> InstallAppsToZantrioDelegate::createRequest(Error* error) {
  QJsonArray apps;
  for (const AppItem& app : mApps)
    apps.append(
        QJsonObject{{QStringLiteral("appId"), app.appId()},
                    {QStringLiteral("internalVersionNumber"), QString::number(app.latestInternalVersionNumber())}});
  const QJsonObject body{{QStringLiteral("unitId"), qint64(mUnitId)}, {QStringLiteral("apps"), apps}};
  auto request = signedStoreRequest(QStringLiteral("ostrel/appstore/rest/apps/installApps"), mUnitId, "", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  setJsonHeaders(*request);
  request->setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Indented));
  request->prepare();
  return request;
}

std::optional<QVariantMap> InstallAppsToZantrioDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = parsed(data, error);
  if (!json) return std::nullopt;
  DLOG_DEBUG("InstallAppsToZantrioDelegate Response: {}", QString::fromUtf8(json->toJson(QJsonDocument::Compact)));
  return pairs(*json, "appId", "status");
}

std::optional<URLRequest> RemoveZantrioAppsDelegate::createRequest(Error* error) {
  QJsonArray apps;
  for (const QString& id : mAppIds) apps.append(QJsonObject{{QStringLiteral("appId"), id}});
  const QJsonObject body{{QStringLiteral("unitId"), qint64(mUnitId)}, {QStringLiteral("apps"), apps}};
  auto request = signedStoreRequest(QStringLiteral("ostrel/appstore/rest/apps/removeInstalledApps"), mUnitId,
                                    "RemoveZantrioAppsDelegate: ", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  setJsonHeaders(*request);
  request->setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  request->prepare();
  return request;
}

std::optional<QJsonDocument> RemoveZantrioAppsDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = parsed(data, error, "Error removing apps: ");
  if (!json) return std::nullopt;
  return *json;
}

// --- Settings form

URLRequest AppSettingsFormDelegate::formRequest(const char* lastSegment, const QByteArray& accept,
                                                const QByteArray& body) const {
  QString path = encodeComponent(mLocale) + QStringLiteral("/appSettings2/") + encodeComponent(mAppId) +
                 QStringLiteral("/versions/") + QString::number(qint32(mVersion)) + QStringLiteral("/devices/") +
                 encodeComponent(mPartNumber) + QLatin1Char('/') + QLatin1String(lastSegment);
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::zantrioWebsiteUrl()));
  request.setHttpMethod("POST");
  request.setValue(accept, QByteArrayLiteral("Accept"));
  request.setValue(QByteArrayLiteral("application/json"), QByteArrayLiteral("Content-Type"));
  request.setHttpBody(body);
  return request;
}

std::optional<URLRequest> GetPersistedAppSettingsHtmlDelegate::createRequest(Error*) {
  return formRequest("edit?singlePage=true", "application/json", mSettings.value_or(QByteArrayLiteral("{}")));
}

std::optional<URLRequest> GetSavedAppSettingsDelegate::createRequest(Error* error) {
  Error parseError;
  const auto json = query::parseJson(mResult.toUtf8(), &parseError);
  if (!json || json->isNull()) {
    if (json)
      parseError = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("The settings form gave no result."));
    DLOG_ERROR("GetSavedAppSettingsDelegate: the settings form's result is not JSON: {}",
               parseError.localizedDescription());
    if (error) *error = parseError;
    return std::nullopt;
  }
  return formRequest("binary", "application/octet-stream", json->toJson(QJsonDocument::Compact));
}

// --- Updates of installed apps

GetZantrioAppUpdateDelegate::GetZantrioAppUpdateDelegate(QList<StoreApp> apps, QString deviceSKU)
    : mApps(std::move(apps)), mDeviceSKU(std::move(deviceSKU)), mLocale(ServerUtil::composeLocaleForServer()) {}

std::optional<URLRequest> GetZantrioAppUpdateDelegate::createRequest(Error*) {
  QJsonArray apps;
  for (const StoreApp& app : mApps)
    apps.append(QJsonObject{{QStringLiteral("appId"), app.appId()},
                            {QStringLiteral("internalVersionNumber"), qint64(app.version())}});
  const QJsonObject body{
      {QStringLiteral("apps"), apps},
      {QStringLiteral("deviceSKU"), mDeviceSKU.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(mDeviceSKU)},
      {QStringLiteral("locale"), mLocale}};
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(servicesPath(QStringLiteral("ostrel/appstore/rest/apps/updates")));
  request.setHttpMethod("POST");
  setJsonHeaders(request);
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Indented));
  return request;
}

std::optional<AppUpdatesByKey> GetZantrioAppUpdateDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = parsed(data, error);
  if (!json) return std::nullopt;
  const auto items = appItems(*json, "GetZantrioAppUpdateDelegate", error);
  if (!items) return std::nullopt;
  AppUpdatesByKey updates;
  for (const AppItem& item : *items) updates.insert(item.updateKey(), item);
  return updates;
}

// --- Settings definitions

GetZantrioAppSettingsDelegate::GetZantrioAppSettingsDelegate(QString appId, qint32 version, quint32 unitId,
                                                             QString softwarePartNumber,
                                                             std::optional<QString> serverLocale)
    : mAppId(std::move(appId)),
      mVersion(version),
      mUnitId(unitId),
      mPartNumber(std::move(softwarePartNumber)),
      mLocale(serverLocale ? *serverLocale : ServerUtil::composeLocaleForServer()) {}

std::optional<URLRequest> GetZantrioAppSettingsDelegate::createRequest(Error* error) {
  // The app id and part number come from the device and the store: each stays one path segment
  // (substituted in one pass, so a "%2F" of an encoded id is not taken for a placeholder).
  const QString path = QStringLiteral("ostrel/appstore/rest/apps/%1/versions/%2/appsettings/%3")
                           .arg(encodeComponent(mAppId), QString::number(mVersion), encodeComponent(mPartNumber));
  auto request = signedStoreRequest(path, mUnitId, "", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("GET");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request->prepare();
  return request;
}

std::optional<QList<ZantrioSetting>> GetZantrioAppSettingsDelegate::translateBody(const QByteArray& data,
                                                                                  Error* error) {
  const auto json = parsed(data, error, "Error reading app settings: ");
  if (!json) return std::nullopt;
  const QJsonObject answer = json->object();
  const QJsonObject languages = answer.value(QLatin1String("languages")).toObject();
  const auto code = isoThreeLetterCodeForServerLocale(mLocale);
  const QJsonValue table =
      code && languages.contains(*code) ? languages.value(*code) : languages.value(QLatin1String("valyrian"));
  const QJsonObject translations = table.toObject();
  QList<ZantrioSetting> settings;
  for (const QJsonValue& definition : answer.value(QLatin1String("settings")).toArray())
    settings.append(ZantrioSetting(definition.toObject(), translations));
  return settings;
}

std::optional<QString> GetZantrioAppSettingsDelegate::isoThreeLetterCodeForServerLocale(const QString& serverLocale) {
  static const QHash<QString, QString> kCodes = [] {
    static constexpr const char* kPairs[][2] = {
        {"af", "afr"}, {"ar", "ara"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"},
        {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"}, {"fa", "fas"}, {"fi", "fin"}, {"fr", "fra"},
        {"he", "heb"}, {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"},
        {"ko", "kor"}, {"lb", "ltz"}, {"lt", "lit"}, {"lv", "lav"}, {"ms", "msa"}, {"nb", "nob"}, {"nl", "nld"},
        {"nn", "nno"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
        {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"},
    };
    QHash<QString, QString> codes;
    for (const auto& pair : kPairs) codes.insert(QLatin1String(pair[0]), QLatin1String(pair[1]));
    return codes;
  }();
  const auto it = kCodes.constFind(serverLocale.left(2));
  if (it == kCodes.constEnd()) return std::nullopt;
  return *it;
}

std::optional<QString> GetZantrioAppSettingsDelegate::getIsoThreeLetterLocaleCode() {
  return isoThreeLetterCodeForServerLocale(ServerUtil::composeLocaleForServer());
}
