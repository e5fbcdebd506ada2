// Base URLs per region and override, environments, the server locale, device descriptions and
// the country-code refresh.

#include "core/Shared/Query/ServerUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <atomic>

namespace {

platform::UserDefaults& clientDefaults() { return platform::UserDefaults::forDomain(kVastelApplicationClientBundleId); }

void writeOverrides(const QVariantMap& overrides) {
  ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(), overrides));
  ServerUtil::resetOverrides();
}

class ServerUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(NonVol::overridesPath());
    clientDefaults().removeObjectForKey(ServerUtil::kGeolocationCountryCodeKey);
    ServerUtil::resetOverrides();
  }
};

TEST_F(ServerUtilTest, RegionPicksGlobalOrChineseHostsAtEveryCall) {
  const QList<QUrl (*)()> regional = {
      &ServerUtil::serverURL, &ServerUtil::kinexaURL,      &ServerUtil::kinexaWebsiteURL, &ServerUtil::servicesURL,
      &ServerUtil::ssoURL,    &ServerUtil::geolocationUrl, &ServerUtil::staticCdnBaseUrl, &ServerUtil::ravikApiUrl};
  for (auto accessor : regional) {
    const QUrl url = accessor();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(url.host().endsWith(QStringLiteral(".com"))) << url.toString().toStdString();
    EXPECT_TRUE(url.path().endsWith(QLatin1Char('/')));
  }
  EXPECT_EQ(ServerUtil::getDodozeEnvironment(), ServerUtil::Production);

  ServerUtil::saveGeolocationCountryCode(QStringLiteral("cn"));
  for (auto accessor : regional) EXPECT_TRUE(accessor().host().endsWith(QStringLiteral(".cn")));
  EXPECT_EQ(ServerUtil::getDodozeEnvironment(), ServerUtil::China);
  EXPECT_EQ(ServerUtil::myDodozeBaseUrl(), QUrl(QStringLiteral("https://my.dodoze.com/")));  // one host everywhere
  EXPECT_EQ(ServerUtil::ssoEmbedURL(), QUrl(QStringLiteral("https://sso.dodoze.cn/sso/embed")));
  EXPECT_TRUE(ServerUtil::getGeolocationUrlForCountryCode(QStringLiteral("Cn")).host().endsWith(QStringLiteral(".cn")));
  EXPECT_TRUE(
      ServerUtil::getGeolocationUrlForCountryCode(QStringLiteral("US")).host().endsWith(QStringLiteral(".com")));
}

TEST_F(ServerUtilTest, OverridesWinAreReadOnceAndMustBeHttpsOrLoopback) {
  ServerUtil::saveGeolocationCountryCode(QStringLiteral("CN"));
  writeOverrides({{QStringLiteral("SyncBaseUrl"), QStringLiteral("https://dodorarer-kinexa.example.com/")},
                  {QStringLiteral("ArdleyBaseUrl"), QStringLiteral("https://ardley-test.example.com")},
                  {QStringLiteral("SsoBaseUrl"), QStringLiteral("http://sso.attacker.example/")},
                  {QStringLiteral("ITServicesBaseUrl"), QStringLiteral("http://127.0.0.1:9/")},
                  {QStringLiteral("StaticCdnBaseUrl"), QStringLiteral("")}});
  EXPECT_EQ(ServerUtil::getDodozeEnvironment(), ServerUtil::Stage);  // the marker wins over the country
  EXPECT_EQ(ServerUtil::kinexaURL(), QUrl(QStringLiteral("https://dodorarer-kinexa.example.com/")));
  EXPECT_EQ(ServerUtil::serverURL(), QUrl(QStringLiteral("https://ardley-test.example.com/")));
  EXPECT_EQ(ServerUtil::ormeskReceiptURL().host(), QStringLiteral("receipts-test.ormesk.dodoze.com"));
  EXPECT_EQ(ServerUtil::ssoURL(), QUrl(QStringLiteral("https://sso.dodoze.cn/")));  // plain http elsewhere: refused
  EXPECT_EQ(ServerUtil::servicesURL(), QUrl(QStringLiteral("http://127.0.0.1:9/")));
  EXPECT_EQ(ServerUtil::staticCdnBaseUrl(), QUrl(QStringLiteral("https://static.dodoze.cn/")));  // empty: no override

  // A changed file is not read again during the run.
  writeOverrides({});
  ServerUtil::resetOverrides();
  EXPECT_EQ(ServerUtil::getDodozeEnvironment(), ServerUtil::China);
  ASSERT_TRUE(platform::PropertyList::write(
      NonVol::overridesPath(),
      QVariantMap{{QStringLiteral("SyncBaseUrl"), QStringLiteral("https://rovavedere.example/")}}));
  EXPECT_EQ(ServerUtil::getDodozeEnvironment(), ServerUtil::China);
  ServerUtil::resetOverrides();
  EXPECT_EQ(ServerUtil::getDodozeEnvironment(), ServerUtil::Test);

  EXPECT_TRUE(ServerUtil::isAcceptableOverride(QUrl(QStringLiteral("http://localhost:8080/"))));
  EXPECT_TRUE(ServerUtil::isAcceptableOverride(QUrl(QStringLiteral("http://[::1]:8080/"))));
  EXPECT_TRUE(ServerUtil::isAcceptableOverride(QUrl(QStringLiteral("http://127.3.4.5/"))));
  EXPECT_FALSE(ServerUtil::isAcceptableOverride(QUrl(QStringLiteral("http://10.0.0.1/"))));
  EXPECT_FALSE(ServerUtil::isAcceptableOverride(QUrl(QStringLiteral("ftp://127.0.0.1/"))));
}

TEST(ServerLocale, ComposedFromThePreferredLanguage) {
  struct Case {
    const char* language;
    const char* country;
    const char* expected;
  };
  const Case cases[] = {
      {"en-GB", "US", "en_GB"}, {"zh-Hant", "CN", "zh_TW"}, {"zh-Hans", "US", "zh_CN"}, {"zh-Hans-CN", "CN", "zh_US"},
      {"fr", "CA", "fr_CA"},    {"fil-PH", "PH", "en_PH"},  {"de", "", "de_US"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ServerUtil::composeLocaleForServer(QString::fromLatin1(c.language), QString::fromLatin1(c.country)),
              QString::fromLatin1(c.expected))
        << c.language;
  }
}

TEST(DeviceDescriptions, AbsentDictionariesBecomeEmptyObjects) {
  UnitDescription device;
  device.unitId = 4000000000u;
  device.firstFix = -5;
  QJsonObject basic = ServerUtil::basicUnitInfo(device);
  EXPECT_EQ(basic.value(QStringLiteral("UnitId")).toInteger(), 4000000000LL);
  EXPECT_FALSE(basic.contains(QStringLiteral("SerialNumber")));
  EXPECT_EQ(basic.value(QStringLiteral("FirstFix")).toInteger(), -5);

  QJsonObject full = ServerUtil::fullUnitInfo(device);
  for (const char* key : {"SupportedContentTypes", "DataTypes", "CurrentPartNumbers", "UpdateFiles"})
    EXPECT_TRUE(full.value(QLatin1String(key)).isObject()) << key;
  EXPECT_FALSE(full.value(QStringLiteral("SupportsUnicode")).toBool());

  device.dataTypes = QList<UnitDescription::DataType>{};
  device.updateFiles = QMap<QString, QList<UnitDescription::UpdateFile>>{};
  full = ServerUtil::fullUnitInfo(device);
  for (const char* key : {"SupportedContentTypes", "DataTypes", "CurrentPartNumbers", "UpdateFiles"})
    EXPECT_EQ(full.value(QLatin1String(key)).toArray(), QJsonArray()) << key;

  device.dataTypes = QList<UnitDescription::DataType>{
      {QStringLiteral("UnicodeMaps"), {{QStringLiteral("gmap"), QStringLiteral("img"), QStringLiteral("Map")}, {}}}};
  device.updateFiles = QMap<QString, QList<UnitDescription::UpdateFile>>{
      {QStringLiteral("006-B1"), {{QStringLiteral("006-B1"), QString(), QStringLiteral("fw.gcd"), 3, 10}}}};
  full = ServerUtil::fullUnitInfo(device);
  EXPECT_TRUE(full.value(QStringLiteral("SupportsUnicode")).toBool());
  EXPECT_EQ(
      QJsonDocument(full.value(QStringLiteral("DataTypes")).toArray()).toJson(QJsonDocument::Compact),
      R"([{"Locations":[{"BaseName":"gmap","Extension":"img","Path":"Map"},{"BaseName":"","Extension":"","Path":""}],"Name":"UnicodeMaps"}])");
  EXPECT_EQ(QJsonDocument(full.value(QStringLiteral("UpdateFiles")).toArray()).toJson(QJsonDocument::Compact),
            R"([{"FileName":"fw.gcd","MajorVersion":3,"MinorVersion":10,"PartNumber":"006-B1","Path":""}])");
  EXPECT_EQ(full.value(QStringLiteral("CurrentPartNumbers")).toArray(), QJsonArray{QStringLiteral("006-B1")});
}

TEST(ResponseDates, DateHeaderReadsInEnglish) {
  HTTPURLResponse response;
  EXPECT_FALSE(ServerUtil::timestampForResponse(&response));
  response.headerFields = {{"Date", "Tue, 15 Nov 1994 08:12:31 GMT"}};
  EXPECT_EQ(ServerUtil::timestampForResponse(&response), QDateTime(QDate(1994, 11, 15), QTime(8, 12, 31), Qt::UTC));
  response.headerFields = {{"date", "Tuesday, 15 November 1994 09:12:31 +0100"}};
  EXPECT_EQ(ServerUtil::timestampForResponse(&response), QDateTime(QDate(1994, 11, 15), QTime(8, 12, 31), Qt::UTC));
  response.headerFields = {{"Date", "15/11/1994"}};
  EXPECT_FALSE(ServerUtil::timestampForResponse(&response));
  EXPECT_FALSE(ServerUtil::timestampForResponse(nullptr));
}

class CountryRefresh : public webtest::SimulatorTest {
 protected:
  // Runs a refresh and returns what its callback said.
  std::optional<bool> refresh(bool force) {
    // The callback comes on a delegate thread while this one polls.
    enum : int { kNone, kFailed, kSucceeded };
    auto answer = std::make_shared<std::atomic<int>>(kNone);
    ServerUtil::updateGeolocationCountryCode([answer](bool ok) { *answer = ok ? kSucceeded : kFailed; }, force);
    ostrel::test::waitUntil([&] { return answer->load() != kNone; }, std::chrono::seconds(20));
    if (answer->load() == kNone) return std::nullopt;
    return answer->load() == kSucceeded;
  }
  const QString whereami = QStringLiteral("/geolocation/whereami/akamai");
};

TEST_F(CountryRefresh, ForcedRefreshAsksAndStoresTheAnswer) {
  clientDefaults().setBool(true, ServerUtil::kGeolocationValidKey);
  EXPECT_EQ(refresh(false), true);
  EXPECT_TRUE(received().isEmpty());  // the stored code is current: nothing asked

  EXPECT_EQ(refresh(true), true);
  EXPECT_EQ(ServerUtil::storedCountryCode(), QStringLiteral("DE"));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("GET"));
  EXPECT_EQ(sent.path, whereami);
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
}

TEST_F(CountryRefresh, RetriesAtTheChineseDataCentreAndReportsTheRealResult) {
  script(QStringLiteral("GET"), whereami, 500);
  EXPECT_EQ(refresh(true), true);
  EXPECT_EQ(received().size(), 2);
  EXPECT_EQ(ServerUtil::storedCountryCode(), QStringLiteral("DE"));

  ServerUtil::saveGeolocationCountryCode(QStringLiteral("FR"));
  script(QStringLiteral("GET"), whereami, 500);
  script(QStringLiteral("GET"), whereami, 200, "not json");
  EXPECT_EQ(refresh(true), false);
  EXPECT_EQ(ServerUtil::storedCountryCode(), QStringLiteral("FR"));  // a failed query changes nothing
}

}  // namespace

#include "core/device/ClientDevice.h"

namespace {

TEST(DeviceDescriptions, FilledFromTheClientDeviceRecord) {
  ClientDevice::Fields fields;
  fields.unitID = 3000000001u;
  fields.serialNumber = QStringLiteral("4KX1");
  fields.softwarePartNumber = QStringLiteral("006-B1");
  fields.softwareVersion = QStringLiteral("370");
  DataTypeContainer maps(QStringLiteral("UnicodeMaps"));
  DeviceDataType location;
  location.setFileBase(QStringLiteral("gmap"));
  location.setFilePath(QStringLiteral("Map"));
  maps.setFiles({location});
  fields.nameToDataTypes.insert(maps.name(), maps);
  const UnitDescription unit = UnitDescription::fromDevice(ClientDevice(fields));
  EXPECT_EQ(unit.unitId, 3000000001u);
  EXPECT_EQ(unit.serialNumber, QStringLiteral("4KX1"));
  EXPECT_TRUE(unit.supportsUnicode());
  ASSERT_TRUE(unit.dataTypes);
  EXPECT_EQ(unit.dataTypes->first().locations.first().filePath, QStringLiteral("Map"));
  EXPECT_EQ(ServerUtil::fullUnitInfo(unit).value(QStringLiteral("SoftwareVersion")).toString(), QStringLiteral("370"));
}

}  // namespace
