#include "core/Shared/Query/ServerUtil.h"

#include "core/Shared/Query/GetCurrentCountryDelegate.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QHostAddress>
#include <QLocale>
#include <QSysInfo>
#include <mutex>

const QString ServerUtil::kDefaultCountryCode = QStringLiteral("US");
const QString ServerUtil::kGeolocationCountryCodeKey = QStringLiteral("GeolocationCountryCodeKey");
const QString ServerUtil::kGeolocationValidKey = QStringLiteral("GeolocationValidKey");

namespace {

// Built-in hosts, one per role and, where there is one, the Chinese counterpart.
struct Hosts {
  const char* global;
  const char* china;  // nullptr: one host for every region
};

constexpr Hosts kServerHosts{"https://ardley.dodoze.com/", "https://ardley.dodoze.cn/"};
constexpr Hosts kKinexaHosts{"https://kinexaapi.dodoze.com/", "https://kinexaapi.dodoze.cn/"};
constexpr Hosts kKinexaWebsiteHosts{"https://kinexa.dodoze.com/", "https://kinexa.dodoze.cn/"};
constexpr Hosts kServicesHosts{"https://services.dodoze.com/", "https://services.dodoze.cn/"};
constexpr Hosts kSsoHosts{"https://sso.dodoze.com/", "https://sso.dodoze.cn/"};
constexpr Hosts kMyDodozeHosts{"https://my.dodoze.com/", nullptr};
constexpr Hosts kCheckoutHosts{"https://checkout.dodoze.com/", nullptr};
constexpr Hosts kZantrioHosts{"https://apps.zantrio.dodoze.com/", nullptr};
constexpr Hosts kGeolocationHosts{"https://geo.dodoze.com/", "https://geo.dodoze.cn/"};
constexpr Hosts kStaticCdnHosts{"https://static.dodoze.com/", "https://static.dodoze.cn/"};
constexpr Hosts kDodozeHosts{"https://www.dodoze.com/", nullptr};
constexpr Hosts kRavikHosts{"https://ravik.dodoze.com/", "https://ravik.dodoze.cn/"};
constexpr const char* kReceiptProduction = "https://receipts.ormesk.dodoze.com/";
constexpr const char* kReceiptQA = "https://receipts-test.ormesk.dodoze.com/";
constexpr const char* kReceiptStage = "https://receipts-stage.ormesk.dodoze.com/";

// Leading labels of the fitness service's test and stage hosts.
constexpr const char* kTestMarker = "rovavedere";
constexpr const char* kStageMarker = "dodorarer";

struct Override {
  QString text;             // as written in the file; empty when none
  std::optional<QUrl> url;  // the accepted URL
};

std::mutex gOverridesMutex;
QMap<QString, Override>& overridesRead() {
  static QMap<QString, Override> map;
  return map;
}

Override readOverride(const QString& key) {
  Override result;
  const QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  const QVariant value = overrides.value(key);
  if (value.typeId() != QMetaType::QString || value.toString().trimmed().isEmpty()) return result;
  result.text = value.toString().trimmed();
  QUrl url(result.text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
    DLOG_WARN("ServerUtil: ignoring override {}: not a URL", key);
    return result;
  }
  if (!ServerUtil::isAcceptableOverride(url)) {
    DLOG_WARN("ServerUtil: ignoring override {} = {}: only https or a loopback host may be used", key, url);
    return result;
  }
  if (!url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path() + QLatin1Char('/'));
  DLOG_WARN("ServerUtil: using override {} = {} in place of the built-in web service", key, url);
  result.url = url;
  return result;
}

// The override of a key, read once per program run.
Override cachedOverride(const QString& key) {
  std::lock_guard lock(gOverridesMutex);
  auto& map = overridesRead();
  auto it = map.find(key);
  if (it == map.end()) it = map.insert(key, readOverride(key));
  return it.value();
}

bool isChina(const QString& code) { return code.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0; }

QUrl hostFor(const Hosts& hosts, bool china) {
  return QUrl(QString::fromLatin1(china && hosts.china ? hosts.china : hosts.global));
}

QUrl baseUrl(const QString& key, const Hosts& hosts) {
  if (const auto o = cachedOverride(key); o.url) return *o.url;
  return hostFor(hosts, hosts.china && isChina(ServerUtil::storedCountryCode()));
}

QString operatingSystemVersion() {
  static const QString version = QSysInfo::productVersion();  // read from a file at every call
  return version;
}

QString applicationVersion() { return platform::Bundle::main().shortVersionString(); }

}  // namespace

bool UnitDescription::supportsUnicode() const {
  if (!dataTypes) return false;
  for (const auto& type : *dataTypes) {
    if (type.name == QLatin1String("UnicodeMaps")) return true;
  }
  return false;
}

bool ServerUtil::isHttpsOrLoopback(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

void ServerUtil::resetOverrides() {
  std::lock_guard lock(gOverridesMutex);
  overridesRead().clear();
}

QUrl ServerUtil::serverURL() { return baseUrl(QStringLiteral("ArdleyBaseUrl"), kServerHosts); }
QUrl ServerUtil::kinexaURL() { return baseUrl(QStringLiteral("SyncBaseUrl"), kKinexaHosts); }
QUrl ServerUtil::kinexaWebsiteURL() { return baseUrl(QStringLiteral("KinexaBaseUrl"), kKinexaWebsiteHosts); }
QUrl ServerUtil::servicesURL() { return baseUrl(QStringLiteral("ITServicesBaseUrl"), kServicesHosts); }
QUrl ServerUtil::ssoURL() { return baseUrl(QStringLiteral("SsoBaseUrl"), kSsoHosts); }
QUrl ServerUtil::myDodozeBaseUrl() { return baseUrl(QStringLiteral("MyDodozeBaseUrl"), kMyDodozeHosts); }
QUrl ServerUtil::whiteLabelCheckoutBaseUrl() {
  return baseUrl(QStringLiteral("WhiteLabelCheckoutBaseUrl"), kCheckoutHosts);
}
QUrl ServerUtil::zantrioWebsiteUrl() { return baseUrl(QStringLiteral("ZantrioStoreBaseUrl"), kZantrioHosts); }
QUrl ServerUtil::geolocationUrl() { return baseUrl(QStringLiteral("GeolocationBaseUrl"), kGeolocationHosts); }
QUrl ServerUtil::staticCdnBaseUrl() { return baseUrl(QStringLiteral("StaticCdnBaseUrl"), kStaticCdnHosts); }
QUrl ServerUtil::dodozeBaseUrl() { return baseUrl(QStringLiteral("DodozeBaseUrl"), kDodozeHosts); }
QUrl ServerUtil::ravikApiUrl() { return baseUrl(QStringLiteral("RavikBaseUrl"), kRavikHosts); }
QUrl ServerUtil::minimumAgeURL() { return cachedOverride(QStringLiteral("MinimumAgeBaseUrl")).url.value_or(QUrl()); }

QUrl ServerUtil::ssoEmbedURL() {
  QUrl url = ssoURL();
  url.setPath(url.path() + QStringLiteral("sso/embed"));
  return url;
}

QUrl ServerUtil::getGeolocationUrlForCountryCode(const QString& countryCode) {
  const Override o = readOverride(QStringLiteral("GeolocationBaseUrl"));
  if (o.url) return *o.url;
  return hostFor(kGeolocationHosts, isChina(countryCode));
}

QUrl ServerUtil::ormeskReceiptURL() {
  const QString text = cachedOverride(QStringLiteral("ArdleyBaseUrl")).text;
  if (text.contains(QLatin1String("test"))) return QUrl(QString::fromLatin1(kReceiptQA));
  if (text.contains(QLatin1String("stage"))) return QUrl(QString::fromLatin1(kReceiptStage));
  return QUrl(QString::fromLatin1(kReceiptProduction));
}

ServerUtil::Environment ServerUtil::getDodozeEnvironment() {
  const QString text = cachedOverride(QStringLiteral("SyncBaseUrl")).text;
  if (text.contains(QLatin1String(kTestMarker))) return Test;
  if (text.contains(QLatin1String(kStageMarker))) return Stage;
  return isChina(storedCountryCode()) ? China : Production;
}

QString ServerUtil::composeLocaleForServer() {
  const QStringList languages = QLocale::system().uiLanguages();
  const QString first = languages.isEmpty() ? QStringLiteral("en-US") : languages.first();
  return composeLocaleForServer(first, QLocale::territoryToCode(QLocale::system().territory()));
}

QString ServerUtil::composeLocaleForServer(const QString& preferredLanguage, const QString& currentCountry) {
  if (preferredLanguage == QLatin1String("zh-Hans")) return QStringLiteral("zh_CN");
  if (preferredLanguage == QLatin1String("zh-Hant")) return QStringLiteral("zh_TW");
  QString language = preferredLanguage;
  QString country = currentCountry;
  const qsizetype dash = preferredLanguage.indexOf(QLatin1Char('-'));
  if (dash >= 0) {
    language = preferredLanguage.left(dash);
    country = preferredLanguage.mid(dash + 1);
  }
  if (language.size() != 2) language = QStringLiteral("en");
  if (country.size() != 2) country = kDefaultCountryCode;
  return language + QLatin1Char('_') + country;
}

QJsonObject ServerUtil::clientInfo() {
  return QJsonObject{{QStringLiteral("ClientType"), QStringLiteral("Ostrel")},
                     {QStringLiteral("LocaleCode"), QLocale::system().name()},
                     {QStringLiteral("OperatingSystemType"), QStringLiteral("mac")},
                     {QStringLiteral("OperatingSystemVersion"), operatingSystemVersion()}};
}

QJsonObject ServerUtil::eventClientInfo(const QString& component) {
  QJsonObject info = clientInfo();
  info.remove(QStringLiteral("ClientType"));
  info.insert(QStringLiteral("ApplicationName"), QStringLiteral("Dodoze Ostrel"));
  info.insert(QStringLiteral("ApplicationVersion"), applicationVersion());
  info.insert(QStringLiteral("Component"), component);
  info.insert(QStringLiteral("ComputerGuid"), platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
                                                  .stringForKey(QStringLiteral("computer_uuid")));
  return info;
}

QJsonObject ServerUtil::basicUnitInfo(const UnitDescription& device) {
  QJsonObject info{{QStringLiteral("UnitId"), qint64(device.unitId)}};
  if (device.serialNumber) info.insert(QStringLiteral("SerialNumber"), *device.serialNumber);
  info.insert(QStringLiteral("FirstFix"), device.firstFix);
  return info;
}

QJsonArray ServerUtil::updateFiles(const QMap<QString, QList<UnitDescription::UpdateFile>>& files) {
  QJsonArray out;
  for (const auto& list : files) {
    for (const auto& file : list) {
      out.append(QJsonObject{{QStringLiteral("FileName"), file.fileName},
                             {QStringLiteral("MajorVersion"), qint64(file.versionMajor)},
                             {QStringLiteral("MinorVersion"), qint64(file.versionMinor)},
                             {QStringLiteral("PartNumber"), file.partNumber},
                             {QStringLiteral("Path"), file.filePath}});
    }
  }
  return out;
}

QJsonArray ServerUtil::dataTypes(const QList<UnitDescription::DataType>& types) {
  QJsonArray out;
  for (const auto& type : types) {
    QJsonArray locations;
    for (const auto& location : type.locations) {
      locations.append(QJsonObject{{QStringLiteral("BaseName"), location.fileBase},
                                   {QStringLiteral("Extension"), location.fileExtension},
                                   {QStringLiteral("Path"), location.filePath}});
    }
    out.append(QJsonObject{{QStringLiteral("Name"), type.name}, {QStringLiteral("Locations"), locations}});
  }
  return out;
}

QJsonObject ServerUtil::fullUnitInfo(const UnitDescription& device) {
  QJsonObject info = basicUnitInfo(device);
  info.insert(QStringLiteral("SoftwarePartNumber"), device.softwarePartNumber);
  info.insert(QStringLiteral("SoftwareVersion"), device.softwareVersion);
  info.insert(QStringLiteral("SupportsUnicode"), device.supportsUnicode());
  if (device.dataTypes) {
    QJsonArray names;
    for (const auto& type : *device.dataTypes) names.append(type.name);
    info.insert(QStringLiteral("SupportedContentTypes"), names);
    info.insert(QStringLiteral("DataTypes"), dataTypes(*device.dataTypes));
  } else {
    info.insert(QStringLiteral("SupportedContentTypes"), QJsonObject());
    info.insert(QStringLiteral("DataTypes"), QJsonObject());
  }
  if (device.updateFiles) {
    QJsonArray partNumbers;
    for (const QString& partNumber : device.updateFiles->keys()) partNumbers.append(partNumber);
    info.insert(QStringLiteral("CurrentPartNumbers"), partNumbers);
    info.insert(QStringLiteral("UpdateFiles"), updateFiles(*device.updateFiles));
  } else {
    info.insert(QStringLiteral("CurrentPartNumbers"), QJsonObject());
    info.insert(QStringLiteral("UpdateFiles"), QJsonObject());
  }
  return info;
}

std::optional<QDateTime> ServerUtil::timestampForResponse(const HTTPURLResponse* response) {
  if (!response) return std::nullopt;
  const auto date = response->valueForHeaderField("Date");
  if (!date) return std::nullopt;
  return parseHttpDate(*date);
}

QString ServerUtil::storedCountryCode() {
  return platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).stringForKey(kGeolocationCountryCodeKey);
}

void ServerUtil::saveGeolocationCountryCode(const QString& code) {
  // The service reads it from the file at each web request: in the file when this returns.
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setString(code, kGeolocationCountryCodeKey, platform::UserDefaults::Written::kAtOnce);
}

void ServerUtil::updateGeolocationCountryCode(CountryBlock block, bool forceCheck) {
  QString code = storedCountryCode();
  if (code.isEmpty()) code = kDefaultCountryCode;
  if (!forceCheck &&
      platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).hasPersistentKey(kGeolocationValidKey)) {
    if (block) block(true);
    return;
  }
  DLOG_INFO("Calling whereami for country code {}", code);
  getCurrentCountryFromDomain(code, [block](bool ok) {
    if (ok) {
      if (block) block(true);
      return;
    }
    DLOG_INFO("Retrying whereami with China datacenter");
    getCurrentCountryFromDomain(QStringLiteral("CN"), [block](bool retried) {
      if (block) block(retried);
    });
  });
}

void ServerUtil::getCurrentCountryFromDomain(const QString& countryCode, CountryBlock block) {
  performTypedRequest(std::make_shared<GetCurrentCountryDelegate>(countryCode),
                      [countryCode, block](const std::optional<QString>& result, const std::optional<Error>& error) {
                        const QString answer = result.value_or(QString());
                        if (!error && !answer.isEmpty()) {
                          DLOG_INFO("{} whereami returned country code {}", countryCode, answer);
                          saveGeolocationCountryCode(answer);
                          if (block) block(true);
                          return;
                        }
                        DLOG_INFO("Error calling {} dataceter whereami: {}", countryCode,
                                  error ? error->localizedDescription() : QStringLiteral("no country in the answer"));
                        if (block) block(false);
                      });
}
