#pragma once
// Queries of the Zantrio watch-app store. Relative to ServerUtil::servicesURL():
//   GetAppItemsDelegate            GET  "ostrel/appstore/rest/apps/downloads?sku=&unitId=&locale="
//                                  (signed with the device's token): app id -> AppItem;
//   GetAppsIconsDelegate           POST "ostrel/appstore/rest/apps/appIconUrl": app id -> icon URL;
//   InstallAppsToZantrioDelegate   POST "ostrel/appstore/rest/apps/installApps" (signed): app id -> status;
//   RemoveZantrioAppsDelegate      POST "ostrel/appstore/rest/apps/removeInstalledApps" (signed):
//                                  the parsed reply (QJsonDocument);
//   GetZantrioAppUpdateDelegate    POST "ostrel/appstore/rest/apps/updates": AppUpdateKey -> AppItem.
//   GetZantrioAppSettingsDelegate  GET  "ostrel/appstore/rest/apps/<app>/versions/<n>/appsettings/<part>"
//                                  (signed): the app version's settings for the device model, in
//                                  the user's language.
// Relative to ServerUtil::zantrioWebsiteUrl(), each path segment percent-encoded:
//   GetPersistedAppSettingsHtmlDelegate  POST
//   "<locale>/appSettings2/<app>/versions/<n>/devices/<part>/edit?singlePage=true":
//                                        the form's HTML (QByteArray);
//   GetSavedAppSettingsDelegate          POST ".../binary": the settings file (QByteArray).
// Signed queries read the device's token from the keychain; without one they send nothing and
// fail with the keychain's error.

#include "core/Shared/Query/ServerRequest.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/Zantrio/ZantrioSetting.h"

#include <QHash>
#include <QJsonDocument>
#include <QMap>
#include <QVariantMap>

using AppItemsById = QMap<QString, AppItem>;
using AppUpdatesByKey = QHash<AppUpdateKey, AppItem>;

class GetAppItemsDelegate : public TypedServerRequestDelegate<AppItemsById> {
 public:
  GetAppItemsDelegate(quint32 unitId, QString softwarePartNumber)
      : mUnitId(unitId), mSku(std::move(softwarePartNumber)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<AppItemsById> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  QString mSku;
};

class GetAppsIconsDelegate : public TypedServerRequestDelegate<QVariantMap> {
 public:
  explicit GetAppsIconsDelegate(QStringList appIds) : mAppIds(std::move(appIds)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QVariantMap> translateBody(const QByteArray& data, Error* error) override;

 private:
  QStringList mAppIds;
};

class InstallAppsToZantrioDelegate : public TypedServerRequestDelegate<QVariantMap> {
 public:
  InstallAppsToZantrioDelegate(quint32 unitId, QList<AppItem> appsToInstall)
      : mUnitId(unitId), mApps(std::move(appsToInstall)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QVariantMap> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  QList<AppItem> mApps;
};

class RemoveZantrioAppsDelegate : public TypedServerRequestDelegate<QJsonDocument> {
 public:
  RemoveZantrioAppsDelegate(quint32 unitId, QStringList appIds) : mUnitId(unitId), mAppIds(std::move(appIds)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QJsonDocument> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
  QStringList mAppIds;
};

// The watch-app settings form and the settings file made from it.
class AppSettingsFormDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

 protected:
  AppSettingsFormDelegate(QString appId, quint32 storeAppVersion, QString devicePartNumber, QString locale)
      : mAppId(std::move(appId)),
        mVersion(storeAppVersion),
        mPartNumber(std::move(devicePartNumber)),
        mLocale(std::move(locale)) {}
  URLRequest formRequest(const char* lastSegment, const QByteArray& accept, const QByteArray& body) const;

 private:
  QString mAppId;
  quint32 mVersion;
  QString mPartNumber;
  QString mLocale;
};

class GetPersistedAppSettingsHtmlDelegate : public AppSettingsFormDelegate {
 public:
  // `settingsData`: the app's current settings as JSON; none sends "{}".
  GetPersistedAppSettingsHtmlDelegate(std::optional<QByteArray> settingsData, QString appId, quint32 storeAppVersion,
                                      QString devicePartNumber, QString locale)
      : AppSettingsFormDelegate(std::move(appId), storeAppVersion, std::move(devicePartNumber), std::move(locale)),
        mSettings(std::move(settingsData)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 private:
  std::optional<QByteArray> mSettings;
};

class GetSavedAppSettingsDelegate : public AppSettingsFormDelegate {
 public:
  // `javaScriptResult`: the form's result, JSON text; anything else fails before sending.
  GetSavedAppSettingsDelegate(QString javaScriptResult, QString appId, quint32 storeAppVersion,
                              QString devicePartNumber, QString locale)
      : AppSettingsFormDelegate(std::move(appId), storeAppVersion, std::move(devicePartNumber), std::move(locale)),
        mResult(std::move(javaScriptResult)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 private:
  QString mResult;
};

class GetZantrioAppUpdateDelegate : public TypedServerRequestDelegate<AppUpdatesByKey> {
 public:
  // The locale is taken now, not when the request is built.
  GetZantrioAppUpdateDelegate(QList<StoreApp> apps, QString deviceSKU);
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<AppUpdatesByKey> translateBody(const QByteArray& data, Error* error) override;

 private:
  QList<StoreApp> mApps;
  QString mDeviceSKU;
  QString mLocale;
};

// The settings definition of one version of a watch app for one device model, its texts taken
// from the user's language (else the "valyrian" table). A store without a definition for the
// version answers 404 (an HttpStatusCodeErrorDomain error).
class GetZantrioAppSettingsDelegate : public TypedServerRequestDelegate<QList<ZantrioSetting>> {
 public:
  // `serverLocale`: the locale the language is taken from; none takes the user's, now.
  GetZantrioAppSettingsDelegate(QString appId, qint32 version, quint32 unitId, QString softwarePartNumber,
                                std::optional<QString> serverLocale = std::nullopt);
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QList<ZantrioSetting>> translateBody(const QByteArray& data, Error* error) override;

  // The three-letter code of the language a server locale begins with ("de_DE" -> "deu"); none
  // for a language the store has no table for.
  static std::optional<QString> isoThreeLetterCodeForServerLocale(const QString& serverLocale);
  static std::optional<QString> getIsoThreeLetterLocaleCode();

 private:
  QString mAppId;
  qint32 mVersion;
  quint32 mUnitId;
  QString mPartNumber;
  QString mLocale;
};
