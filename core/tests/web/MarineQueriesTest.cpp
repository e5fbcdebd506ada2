// The marine queries through the real request layer against the simulator: what each one sends
// (method, path, headers, body keys), what it makes of the simulator's fixtures (elements that
// fail their readers dropped), and what it makes of scripted failures.

#include "core/IPC/SharedRecords.h"
#include "core/services/marine/MarineQueries.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>

namespace {

const QString kGuid = QStringLiteral("C0FFEE00-1234-4321-8888-00000000000B");

QStringList sortedKeys(const QJsonObject& object) {
  QStringList keys = object.keys();
  keys.sort();
  return keys;
}

QString marinePath(const char* name) { return QStringLiteral("/MapUpdateService/Marine/") + QLatin1String(name); }

class marineQueries : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    registerSharedRecordClasses();
  }
  // The one request the simulator received since the last reset.
  webtest::ReceivedRequest onlyRequest() const {
    const auto all = received();
    EXPECT_EQ(all.size(), 1);
    return all.isEmpty() ? webtest::ReceivedRequest{} : all.last();
  }
  void resetLog() const {
    httplib::Client client("127.0.0.1", simulator->port());
    client.Post("/_sim/reset");
  }
  QString host() const { return simulator->baseUrl().toString(); }
};

struct QueryCase {
  const char* name;
  std::function<std::shared_ptr<ServerRequestDelegate>()> make;
  const char* method;
  QString path;
  QStringList bodyKeys;  // sorted; empty for no body
  std::function<void(const webtest::QueryOutcome&, const QJsonObject& body)> check;
};

// Each query sends what its service expects and reads the fixture's answer.
TEST_F(marineQueries, EachQueryAgainstTheSimulator) {
  const QList<QueryCase> cases{
      {"chart-card products",
       [] { return std::make_shared<QmvProductsDelegate>(QStringLiteral("QMV-AAA"), QStringLiteral("de_DE")); },
       "POST",
       marinePath("QmvProducts"),
       {"locale", "qmv"},
       [](const webtest::QueryOutcome& o, const QJsonObject& body) {
         EXPECT_EQ(body.value("locale"), QJsonValue("de_DE"));
         const auto product = o.as<QmvProduct>();
         EXPECT_EQ(product.unitID(), 3984012345u);  // above the signed 32-bit range
         EXPECT_EQ(product.name(), QStringLiteral("Coastal Card"));
         EXPECT_EQ(product.segment(), QStringLiteral("marine"));
         EXPECT_EQ(product.qmvEncodedString(), QStringLiteral("QMV-AAA"));
       }},
      {"chart-card product without details",
       [] { return std::make_shared<QmvProductsDelegate>(QStringLiteral("QMV-NONE"), QString()); },
       "POST",
       marinePath("QmvProducts"),
       {"locale", "qmv"},
       [](const webtest::QueryOutcome& o, const QJsonObject&) {
         EXPECT_EQ(o.as<QmvProduct>(), QmvProduct(0, {}, {}, {}, QStringLiteral("QMV-NONE")));
       }},
      {"card registration",
       [] {
         return std::make_shared<RegisterCardToCustomerDelegate>(kGuid, QStringList{"QMV-AAA", "QMV-BBB"});
       },
       "POST",
       marinePath("RegisterCardToCustomer"),
       {"CustomerGuid", "Qmvs"},
       [](const webtest::QueryOutcome& o, const QJsonObject& body) {
         EXPECT_EQ(body.value("Qmvs").toArray(), QJsonArray({"QMV-AAA", "QMV-BBB"}));
         const auto cards = o.as<QList<CardRegistration>>();
         ASSERT_EQ(cards.size(), 3);
         EXPECT_EQ(cards[0], CardRegistration(3, 3984012345u, QStringLiteral("QMV-AAA")));
         EXPECT_EQ(cards[1].statusCode(), 0u);  // "success" in lower case
         EXPECT_EQ(cards[2].statusCode(), 2u);
       }},
      {"device registration",
       [] {
         return std::make_shared<RegisterDevicesToCustomerDelegate>(kGuid, QList<quint32>{3000000000u, 7});
       },
       "POST",
       marinePath("RegisterDevicesToCustomer"),
       {"CustomerGuid", "UnitIds"},
       [](const webtest::QueryOutcome& o, const QJsonObject& body) {
         EXPECT_EQ(body.value("UnitIds").toArray(), QJsonArray({qint64(3000000000u), 7}));
         const auto response = o.as<RegisterDeviceResponse>();
         // The null entry is dropped; the GUID and ids are the request's.
         EXPECT_EQ(response,
                   RegisterDeviceResponse({MarineDevice(QStringLiteral("SUCCESS"), 3000000000u),
                                           MarineDevice(QStringLiteral("FAILED_ALREADY_REGISTERED"), 3000000001u)},
                                          kGuid, {3000000000u, 7}));
       }},
      {"card registration answered card by card",
       [] {
         return std::make_shared<RegisterCardToCustomerDelegate>(kGuid,
                                                                 QStringList{"UU1WQkJC", "UU1WQUFB", "UNLISTED"});
       },
       "POST",
       marinePath("RegisterCardToCustomer"),
       {"CustomerGuid", "Qmvs"},
       [](const webtest::QueryOutcome& o, const QJsonObject&) {
         const auto cards = o.as<QList<CardRegistration>>();
         ASSERT_EQ(cards.size(), 3);
         EXPECT_EQ(cards[0], CardRegistration(1, 0, QStringLiteral("UU1WQkJC")));
         EXPECT_EQ(cards[1], CardRegistration(3, 0, QStringLiteral("UU1WQUFB")));
         EXPECT_EQ(cards[2], CardRegistration(2, 0, QStringLiteral("UNLISTED")));
       }},
      {"device registration answered unit by unit",
       [] {
         return std::make_shared<RegisterDevicesToCustomerDelegate>(kGuid, QList<quint32>{3900002, 3900001, 5});
       },
       "POST",
       marinePath("RegisterDevicesToCustomer"),
       {"CustomerGuid", "UnitIds"},
       [](const webtest::QueryOutcome& o, const QJsonObject&) {
         EXPECT_EQ(o.as<RegisterDeviceResponse>().deviceRegistrations(),
                   (QList<MarineDevice>{MarineDevice(QStringLiteral("FAILED_ALREADY_REGISTERED"), 3900002),
                                        MarineDevice(QStringLiteral("SUCCESS"), 3900001),
                                        MarineDevice(QStringLiteral("REGISTRATION_FAILED"), 5)}));
       }},
      {"registered devices",
       [] { return std::make_shared<RegisteredDevicesForCustomerDelegate>(kGuid, QStringLiteral("en-GB")); },
       "POST",
       marinePath("RegisteredDevicesForCustomer"),
       {"CustomerGuid", "Locale"},
       [](const webtest::QueryOutcome& o, const QJsonObject& body) {
         EXPECT_EQ(body.value("Locale"), QJsonValue("en_GB"));
         const auto devices = o.as<RegisteredMarineDevices>();
         EXPECT_EQ(devices.keys(), (QStringList{"Chartplotters", "Sonar"}));
         // The later category of the same name replaced the earlier; the device without a model is left out.
         const auto plotters = devices.value("Chartplotters");
         EXPECT_EQ(plotters.keys(), QStringList{"ECHOMAP 94"});
         ASSERT_EQ(plotters.value("ECHOMAP 94").size(), 2);
         EXPECT_EQ(plotters.value("ECHOMAP 94")[1].unitId(), 3000000003u);
         EXPECT_TRUE(plotters.value("ECHOMAP 94")[0].image().isNull());  // pictures come later
       }},
      {"marine software",
       [] { return std::make_shared<MarineSoftwareUpdateDelegate>(); },
       "GET",
       QStringLiteral("/api/device-software/v1/products/marine/updates"),
       {},
       [](const webtest::QueryOutcome& o, const QJsonObject&) {
         const auto response = o.as<DeviceSoftwareUpdateResponse>();
         EXPECT_EQ(response.accessLevel(), QStringLiteral("PUBLIC"));
         ASSERT_TRUE(response.deviceSoftwareUpdates());
         ASSERT_EQ(response.deviceSoftwareUpdates()->size(), 2);
         const auto& first = response.deviceSoftwareUpdates()->first();
         // The simulator's address in place of its stand-in, the package's own MD5 and size.
         EXPECT_TRUE(first.deliverable().downloadUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
         EXPECT_TRUE(
             first.deliverable().downloadUrl().endsWith(QStringLiteral("/files/marine/software/marine-software.zip")));
         EXPECT_EQ(first.deliverable().md5(), QStringLiteral("763ba2323e62abc6008f592bb3cb014f"));
         EXPECT_EQ(first.deliverable().sizeInBytes(), 369ull);
         EXPECT_EQ(first.installation().order(), -1);
         EXPECT_EQ(first.releaseNotes()->first().changeLog(), QStringLiteral("Fixed sonar"));
         EXPECT_FALSE(response.deviceSoftwareUpdates()->at(1).releaseNotes());  // an empty list
       }},
      {"charts of a customer",
       [] { return std::make_shared<ChartsForCustomerDelegate>(kGuid, QStringLiteral("fr-CA")); },
       "POST",
       marinePath("ChartsForCustomer"),
       {"CustomerGuid", "Locale"},
       [](const webtest::QueryOutcome& o, const QJsonObject& body) {
         EXPECT_EQ(body.value("Locale"), QJsonValue("fr_CA"));
         const auto response = o.as<ChartsForCustomerResponse>();
         const QDateTime served(QDate(2026, 12, 16), QTime(11, 2, 3), QTimeZone::utc());
         EXPECT_EQ(response.utcTimestamp(), served);
         EXPECT_EQ(response.customerGuid(), kGuid);
         EXPECT_EQ(response.locale(), QStringLiteral("fr-CA"));
         EXPECT_EQ(response.accountStatus(), CustomerAccountStatus(true, QStringLiteral("OVER_REGISTRATION_LIMIT")));
         // The second chart has no region: the other two in reply order.
         ASSERT_EQ(response.charts().size(), 2);
         const Chart& first = response.charts()[0];
         EXPECT_EQ(first.downloadPartNumber(), QStringLiteral("010-C1234-00"));
         EXPECT_EQ(first.updateKey().identifier(), QStringLiteral("MC-R7"));
         EXPECT_EQ(first.utcTimestamp(), served);
         ASSERT_TRUE(first.update());
         EXPECT_EQ(first.update()->freeExpirationDate(), QDateTime(QDate(2047, 4, 30), QTime(22, 0), QTimeZone::utc()));
         EXPECT_EQ(response.charts()[1].sellableChartRegionId(), QStringLiteral("R9"));
         EXPECT_EQ(response.charts()[1].majorVersion(), 2025u);
         EXPECT_FALSE(response.charts()[1].update());
       }},
      {"download manifest",
       [] { return std::make_shared<DownloadManifestDelegate>(kGuid, QStringLiteral("R7"), std::nullopt); },
       "POST",
       marinePath("DownloadManifest"),
       {"CustomerGuid", "Locale", "SellableChartRegionId"},
       [this](const webtest::QueryOutcome& o, const QJsonObject& body) {
         EXPECT_EQ(body.value("Locale"), QJsonValue(""));
         EXPECT_EQ(body.value("SellableChartRegionId"), QJsonValue("R7"));
         const auto images = o.as<QList<ChartImage>>();
         // The image without a URL and the null element are dropped.
         ASSERT_EQ(images.size(), 2);
         EXPECT_EQ(images[0].partNumber(), QStringLiteral("010-C1234-00-IMG"));
         EXPECT_EQ(images[0].contentDeliverable().sizeInBytes(), 5000000000ull);
         EXPECT_EQ(images[0].additions().size(), 1);
         EXPECT_EQ(images[1].contentDeliverable().sizeInBytes(), 0u);  // a negative size counts as absent
         EXPECT_EQ(images[0].downloadHosts(), images[1].downloadHosts());
         EXPECT_EQ(images[0].downloadHosts()->foregroundPrimaryHost(), QUrl(host() + "/downloads"));
         EXPECT_EQ(images[0].downloadHosts()->failoverHosts().size(), 2);
         ASSERT_EQ(images[0].eulaURLs().size(), 2);
         EXPECT_EQ(images[0].eulaURLs()[0].toString(QUrl::FullyEncoded), host() + "/eula/marine%20terms.html");
         EXPECT_TRUE(images[0].accountSupportsNMaps());
       }},
      {"redeemed chart",
       [] { return std::make_shared<RedeemFreeChartUpdateDelegate>(kGuid, QStringLiteral("010-C1234-01")); },
       "POST",
       marinePath("RedeemFreeChartUpdate"),
       {"CustomerGuid", "DownloadPartNumber"},
       [](const webtest::QueryOutcome& o, const QJsonObject&) {
         const auto chart = o.as<Chart>();
         EXPECT_EQ(chart.redeemStatus(), 3u);
         EXPECT_EQ(chart.utcTimestamp(), QDateTime(QDate(2026, 12, 16), QTime(11, 2, 3), QTimeZone::utc()));
       }},
      {"chart region of an order",
       [] { return std::make_shared<SellableChartRegionForOrderDelegate>(QStringLiteral("O-77")); },
       "POST",
       marinePath("SellableChartRegionForOrder"),
       {"orderId"},
       [](const webtest::QueryOutcome& o, const QJsonObject&) {
         EXPECT_EQ(o.as<SellableChartRegionForOrderResponse>(),
                   SellableChartRegionForOrderResponse(QStringLiteral("O-77"), QStringLiteral("R7"), 2));
       }},
  };
  // Server dates and locale-formatted numbers read the same whatever the user's language.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetLog();
    const auto outcome = run(c.make());
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    ASSERT_TRUE(outcome.result.has_value());
    const auto sent = onlyRequest();
    EXPECT_EQ(sent.method, QString::fromLatin1(c.method));
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.query, QString());
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("dodoze-client-name"), QStringLiteral("ostrel"));
    if (!c.bodyKeys.isEmpty()) {
      EXPECT_FALSE(sent.body.contains('\n'));  // compact JSON
      EXPECT_EQ(sortedKeys(sent.json()), c.bodyKeys);
      if (sent.json().contains("CustomerGuid")) {
        EXPECT_EQ(sent.json().value("CustomerGuid").toString(), kGuid);
      }
    } else {
      EXPECT_TRUE(sent.body.isEmpty());
    }
    c.check(outcome, sent.json());
  }
  QLocale::setDefault(saved);
}

struct FailureCase {
  const char* name;
  std::function<std::shared_ptr<ServerRequestDelegate>()> make;
  const char* method;
  QString path;
  int status;
  QByteArray body;
  QString domain;  // empty: no error
  qint64 code = 0;
};

// What each query makes of failures the service may answer with.
TEST_F(marineQueries, ScriptedFailures) {
  const auto charts = [] { return std::make_shared<ChartsForCustomerDelegate>(kGuid, QStringLiteral("en-US")); };
  const auto manifest = [] {
    return std::make_shared<DownloadManifestDelegate>(kGuid, QStringLiteral("R7"), QStringLiteral("en"));
  };
  const auto redeem = [] { return std::make_shared<RedeemFreeChartUpdateDelegate>(kGuid, QStringLiteral("P")); };
  const auto order = [] { return std::make_shared<SellableChartRegionForOrderDelegate>(QStringLiteral("O")); };
  const auto devices = [] { return std::make_shared<RegisterDevicesToCustomerDelegate>(kGuid, QList<quint32>{1}); };
  const auto cards = [] { return std::make_shared<RegisterCardToCustomerDelegate>(kGuid, QStringList{"Q"}); };
  const auto qmv = [] {
    return std::make_shared<QmvProductsDelegate>(QStringLiteral("QMV-AAA"), QStringLiteral("en_US"));
  };
  const auto software = [] { return std::make_shared<MarineSoftwareUpdateDelegate>(); };
  const QString http = QString::fromLatin1(kHttpStatusCodeErrorDomain);
  const QString cocoa = QString::fromLatin1(kCocoaErrorDomain);
  const QString vastel = QString::fromLatin1(kVastelErrorDomain);
  const QString softwarePath = QStringLiteral("/api/device-software/v1/products/marine/updates");
  const QList<FailureCase> cases{
      {"charts: server error", charts, "POST", marinePath("ChartsForCustomer"), 500, "{}", http, 500},
      {"charts: empty body", charts, "POST", marinePath("ChartsForCustomer"), 200, "", {}},
      {"charts: not JSON", charts, "POST", marinePath("ChartsForCustomer"), 200, "<html>", cocoa,
       kPropertyListReadCorruptError},
      {"charts: no account status",
       charts,
       "POST",
       marinePath("ChartsForCustomer"),
       200,
       R"({"Charts":[{"DownloadPartNumber":"P","SellableChartRegionId":"R"}]})",
       {}},
      {"charts: account status null",
       charts,
       "POST",
       marinePath("ChartsForCustomer"),
       200,
       R"({"CustomerAccountStatus":null})",
       {}},
      {"manifest: not found", manifest, "POST", marinePath("DownloadManifest"), 404, "", http, 404},
      {"manifest: not JSON", manifest, "POST", marinePath("DownloadManifest"), 200, "nope", vastel,
       kVastelInvalidJSONResponseError},
      {"manifest: no download hosts",
       manifest,
       "POST",
       marinePath("DownloadManifest"),
       200,
       R"({"Images":[{"PartNumber":"I","ContentDeliverable":{"DownloadUrl":"/a"}}]})",
       {}},
      {"manifest: hosts without a primary",
       manifest,
       "POST",
       marinePath("DownloadManifest"),
       200,
       R"({"DownloadHosts":{"ForegroundPrimaryHost":"https://f"},"Images":[]})",
       {}},
      {"redeem: no chart", redeem, "POST", marinePath("RedeemFreeChartUpdate"), 200, R"({"RedeemedChart":null})", {}},
      {"redeem: not JSON", redeem, "POST", marinePath("RedeemFreeChartUpdate"), 200, "[", cocoa,
       kPropertyListReadCorruptError},
      {"order: forbidden", order, "POST", marinePath("SellableChartRegionForOrder"), 403, "", http, 403},
      {"order: empty body", order, "POST", marinePath("SellableChartRegionForOrder"), 204, "", {}},
      {"devices: not JSON", devices, "POST", marinePath("RegisterDevicesToCustomer"), 200, "x", cocoa,
       kPropertyListReadCorruptError},
      {"cards: empty list",
       cards,
       "POST",
       marinePath("RegisterCardToCustomer"),
       200,
       R"({"CardRegistrations":[]})",
       {}},
      {"cards: server error", cards, "POST", marinePath("RegisterCardToCustomer"), 502, "", http, 502},
      {"qmv: not JSON", qmv, "POST", marinePath("QmvProducts"), 200, "{", cocoa, kPropertyListReadCorruptError},
      {"software: empty body", software, "GET", softwarePath, 200, "", {}},
      {"software: not JSON", software, "GET", softwarePath, 200, "<", cocoa, kPropertyListReadCorruptError},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    script(QString::fromLatin1(c.method), c.path, c.status, c.body);
    const auto outcome = run(c.make());
    EXPECT_FALSE(outcome.result.has_value());
    ASSERT_EQ(outcome.error.has_value(), !c.domain.isEmpty())
        << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    if (!outcome.error) continue;
    EXPECT_EQ(outcome.error->domain(), c.domain);
    EXPECT_EQ(outcome.error->code(), c.code);
    if (c.domain == vastel) {
      EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("DownloadManifestResponse JSON is nil"));
    }
  }
  // A 403 with the account status word carries it.
  script("POST", marinePath("ChartsForCustomer"), 403, R"({"Message":"NO_REGISTERED_DEVICES"})");
  const auto refused = run(charts());
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->userInfo().value(QString::fromLatin1(kMarineAccountStatusKey)).toInt(), 3);
}

// Pictures of registered devices load afterwards off the translation; a picture that is no PNG
// or JPEG leaves its item without one.
TEST_F(marineQueries, RegisteredDevicePicturesLoadAfterwards) {
  const auto outcome = run(std::make_shared<RegisteredDevicesForCustomerDelegate>(kGuid, std::nullopt));
  ASSERT_FALSE(outcome.error);
  std::optional<RegisteredMarineDevices> loaded;
  RegisteredDevicesForCustomerDelegate::loadPictures(
      outcome.as<RegisteredMarineDevices>(), ServerRequest::mainQueue(),
      [&](RegisteredMarineDevices devices) { loaded = std::move(devices); });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return loaded.has_value(); }, std::chrono::seconds(30)));
  const auto items = loaded->value("Chartplotters").value("ECHOMAP 94");
  ASSERT_EQ(items.size(), 2);
  EXPECT_FALSE(items[0].image().isNull());
  EXPECT_TRUE(items[1].image().isNull());
  EXPECT_TRUE(loaded->value("Sonar").value("Panoptix").first().image().isNull());  // no address
  EXPECT_EQ(items[0].unitId(), 3000000002u);
  EXPECT_FALSE(items[0].unitIdFormat().isEmpty());
}

// Registration bodies and chart-card codes never reach the log, even when the answers fail.
TEST_F(marineQueries, CustomerGuidsAndCardCodesAreNotLogged) {
  std::ostringstream captured;
  const auto previous = dlog::logger();
  dlog::setLogger(
      std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
  const unsigned previousMask = dlog::mask();
  dlog::setMask(dlog::Error | dlog::Warning | dlog::Info | dlog::Debug | dlog::Verbose);
  run(std::make_shared<RegisterCardToCustomerDelegate>(kGuid, QStringList{"QMV-SECRET-CODE"}));
  run(std::make_shared<RegisterDevicesToCustomerDelegate>(kGuid, QList<quint32>{1}));
  script("POST", marinePath("QmvProducts"), 500, "");
  run(std::make_shared<QmvProductsDelegate>(QStringLiteral("QMV-SECRET-CODE"), QStringLiteral("en_US")));
  script("POST", marinePath("ChartsForCustomer"), 200, "not json");
  run(std::make_shared<ChartsForCustomerDelegate>(kGuid, std::nullopt));
  dlog::setMask(previousMask);
  dlog::setLogger(previous);
  const std::string log = captured.str();
  EXPECT_NE(log.find("Error deserializing JSON object"), std::string::npos) << log;
  EXPECT_EQ(log.find(kGuid.toStdString()), std::string::npos) << log;
  EXPECT_EQ(log.find("QMV-SECRET-CODE"), std::string::npos) << log;
}

}  // namespace
