// Every query of the service's own web services against the simulator: what goes on the wire
// (method, path, Content-Type, headers, the body decoded with the generated classes) and what
// comes back, parse failures and empty answers included.

#include "AllUnitSoftwareUpdatesRequest.pb.h"
#include "AllUnitSoftwareUpdatesResponse.pb.h"
#include "ApplicationUpdateResponse.pb.h"
#include "CompatibleProductsRequest.pb.h"
#include "ContactRegisteredForUnitRequest.pb.h"
#include "NotificationsRequest.pb.h"
#include "NotificationsResponse.pb.h"
#include "ProductDetails.pb.h"
#include "UnitManualsRequest.pb.h"
#include "UtilLib/FirmwareUpdateHelper.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/DodozeBundles.h"
#include "core/util/NonVol.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceUtilities.h"
#include "service/pellamService/query/AppUpdateDelegate.h"
#include "service/pellamService/query/EphemerisDelegates.h"
#include "service/pellamService/query/GetShopProductsDelegate.h"
#include "service/pellamService/query/NotificationsDelegate.h"
#include "service/pellamService/query/UnitQueries.h"
#include "service/pellamService/query/WebDeviceQueries.h"
#include "service/pellamService/query/tests/QueryTestSupport.h"
#include "service/pellamService/updates/check/GetFirmwareUpdatesDelegate.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <sys/utsname.h>

namespace {

namespace proto = Dodoze::Cartography::Services::Interface::Proto;
using querytest::softwareFixture;

constexpr quint32 kUnit = sample_device::kUnitId;

QString md5(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The sample watch's description as the device manager keeps it on the computer.
QByteArray storeSampleDescription() {
  const QByteArray xml = ostrel::test::readFile(sample_device::sourceFolder(ostrel::test::sourceDir()) +
                                                QStringLiteral("/Dodoze/DodozeDevice.xml"));
  ostrel::test::writeFile(DeviceUtilities::pathToDeviceXML(kUnit), xml);
  return xml;
}

UnitDescription describedUnit(quint32 unitId) {
  UnitDescription unit;
  unit.unitId = unitId;
  unit.serialNumber = QStringLiteral("3YX012345");
  unit.firstFix = 1234;
  unit.dataTypes = QList<UnitDescription::DataType>{{QStringLiteral("UnicodeMaps"), {}}};
  return unit;
}

template <typename Message>
Message decoded(const webtest::ReceivedRequest& sent) {
  Message message;
  EXPECT_TRUE(message.ParseFromArray(sent.body.constData(), int(sent.body.size()))) << sent.path.toStdString();
  return message;
}

void expectClient(const proto::Common::Client& client) {
  EXPECT_EQ(client.clienttype(), "Ostrel");
  EXPECT_EQ(client.operatingsystemtype(), "Mac");
  EXPECT_TRUE(client.has_localecode());
  // The first three numbers of the kernel release.
  const QString version = QString::fromStdString(client.operatingsystemversion());
  EXPECT_TRUE(version.contains(QRegularExpression("^\\d+\\.\\d+\\.\\d+$"))) << version.toStdString();
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_TRUE(QString::fromLatin1(system.release).startsWith(version)) << system.release;
}

class ServiceQueries : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    // The cases of a program share its home: the device descriptions an earlier case stored go.
    ostrel::test::emptyFolder(NonVol::deviceCachePath());
  }
  QUrl fixtureUrl(const QString& relative) const {
    return simulator->url(QStringLiteral("/files/software/") + relative);
  }
};

struct Row {
  const char* name;
  std::function<std::shared_ptr<ServerRequestDelegate>()> make;
  QString method;
  QString path;
  QString query;
  QString contentType;             // empty: none sent
  QMap<QString, QString> headers;  // sent with these values (names in lower case)
  QStringList absentHeaders;
  std::function<void(const webtest::ReceivedRequest&)> checkSent;
  std::function<void(const webtest::QueryOutcome&)> checkResult;
};

TEST_F(ServiceQueries, EachQuerySendsItsRequestAndReadsTheSimulatorsAnswer) {
  const QByteArray description = storeSampleDescription();
  ServicesOAuthInfo token;
  token.setAccessToken(QStringLiteral("it-access-7"));
  token.setTokenType(QStringLiteral("OAuth"));  // not used: the word is always "Bearer"

  const Row rows[] = {
      {"notifications",
       [] { return std::make_shared<NotificationsDelegate>(nullptr); },
       "POST",
       "/Lorvan/ProtobufApi/ApplicationService/GetNotifications",
       {},
       "application/octet-stream",
       {},
       {},
       [](const webtest::ReceivedRequest& sent) {
         const auto request = decoded<proto::Application::NotificationsRequest>(sent);
         expectClient(request.clientinfo());
         EXPECT_EQ(request.units_size(), 0);
         EXPECT_FALSE(request.has_applicationname());
       },
       [](const webtest::QueryOutcome& outcome) {
         EXPECT_EQ(outcome.as<std::shared_ptr<proto::Application::NotificationsResponse>>()->messages_size(), 2);
       }},

      {"firmware",
       [] { return std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice()); },
       "POST",
       "/Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates",
       {},
       "application/octet-stream",
       {},
       {},
       [&description](const webtest::ReceivedRequest& sent) {
         const auto request = decoded<proto::SoftwareUpdate::AllUnitSoftwareUpdatesRequest>(sent);
         expectClient(request.clientinfo());
         EXPECT_EQ(QByteArray::fromStdString(request.dodozedevicexml()), description);
         EXPECT_FALSE(request.has_isuserinteractive());
       },
       [this](const webtest::QueryOutcome& outcome) {
         const auto updates = outcome.as<FirmwareUpdatesByKey>();
         // 3.00 of the system software and 3.20 of the sensor hub (3.10 installed); not 3.05
         // or 3.00 of the hub, nor software of a part the watch does not have.
         ASSERT_EQ(updates.size(), 2);
         const FirmwareUpdateKey system(QStringLiteral("006-B2697-00"), QStringLiteral("300"));
         ASSERT_TRUE(updates.contains(system));
         EXPECT_TRUE(updates.contains(FirmwareUpdateKey(QStringLiteral("006-B3011-00"), QStringLiteral("320"))));
         const MutableFirmwareUpdate& update = updates.constFind(system).value();
         EXPECT_EQ(update.displayName(),
                   DodozeBundles::getClientLocalizedString(QStringLiteral("DeviceSoftware")) + " 300");
         EXPECT_EQ(update.displayDescription(),
                   (QStringList{"Adds the interval workout screen.", "Improves GPS accuracy under trees."}));
         EXPECT_EQ(update.relativePath(), QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD"));
         EXPECT_EQ(update.URL(), fixtureUrl(QStringLiteral("files/006-B2697-00_300.rgn")));
         const QByteArray file = softwareFixture(QStringLiteral("files/006-B2697-00_300.rgn"));
         EXPECT_EQ(update.MD5(), md5(file));
         EXPECT_EQ(update.size(), quint64(file.size()));
         EXPECT_EQ(update.eulaUrl(), simulator->url(QStringLiteral("/files/web/eula/forelan245.html")));
         EXPECT_TRUE(update.requiresRestart());
         EXPECT_TRUE(update.isPrimaryFirmware());
         EXPECT_TRUE(update.isRecommended());
         EXPECT_EQ(update.installationOrder(), 1);
         EXPECT_EQ(update.downloadID(), QStringLiteral("006-B2697-00"));
       }},

      {"application update",
       [] { return std::make_shared<AppUpdateDelegate>(true); },
       "POST",
       "/Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate",
       {},
       "application/json",
       {},
       {},
       [](const webtest::ReceivedRequest& sent) {
         EXPECT_TRUE(sent.body.contains('\n'));  // pretty-printed
         const QJsonObject body = sent.json();
         EXPECT_EQ(body.value("ApplicationName"), QJsonValue("ostrel-mac"));
         EXPECT_EQ(body.value("IsUserInteractive"), QJsonValue(true));
         EXPECT_EQ(body.value("CurrentVersion"), QJsonValue("7.1.2"));
         const QJsonObject client = body.value("ClientInfo").toObject();
         EXPECT_EQ(client.value("ClientType"), QJsonValue("Ostrel"));
         EXPECT_EQ(client.value("OperatingSystemType"), QJsonValue("mac"));
         EXPECT_TRUE(client.contains("LocaleCode"));
         EXPECT_TRUE(client.contains("OperatingSystemVersion"));
       },
       [this](const webtest::QueryOutcome& outcome) {
         const auto update = outcome.as<AppUpdate>();
         const QByteArray image = softwareFixture(QStringLiteral("files/DodozeOstrel-7.3.0.tar.gz"));
         EXPECT_EQ(update.version(), QStringLiteral("7.3.0"));
         EXPECT_EQ(update.url(), fixtureUrl(QStringLiteral("files/DodozeOstrel-7.3.0.tar.gz")));
         EXPECT_EQ(update.filename(), QStringLiteral("DodozeOstrel-7.3.0.tar.gz"));
         EXPECT_EQ(update.md5(), md5(image));
         EXPECT_EQ(update.size(), quint64(image.size()));
         EXPECT_FALSE(update.isRequired());
         EXPECT_TRUE(update.canSilentlyInstall());
       }},

      {"manuals",
       [] { return std::make_shared<GetDeviceManualsDelegate>(kUnit); },
       "POST",
       "/Lorvan/ProtobufApi/UnitService/GetUnitManuals",
       {},
       "application/octet-stream",
       {},
       {},
       [](const webtest::ReceivedRequest& sent) {
         const auto request = decoded<proto::Unit::UnitManualsRequest>(sent);
         expectClient(request.clientinfo());
         EXPECT_EQ(request.basicunitinfo().unitid(), qint64(kUnit));  // the unit id alone
         EXPECT_FALSE(request.basicunitinfo().has_serialnumber());
         EXPECT_FALSE(request.basicunitinfo().has_firstfix());
         EXPECT_FALSE(request.basicunitinfo().has_supportsunicode());
       },
       [](const webtest::QueryOutcome& outcome) {
         const auto manuals = outcome.as<QList<Hyperlink>>();
         ASSERT_EQ(manuals.size(), 3);
         EXPECT_EQ(manuals[0],
                   Hyperlink("Forelan 245 Owner's Manual", "https://static.dodoze.com/manuals/forelan245/en.pdf"));
         EXPECT_EQ(manuals[2].name(), QStringLiteral("Important Safety and Product Information"));
       }},

      {"registration",
       [] { return std::make_shared<IsDeviceRegisteredDelegate>(describedUnit(kUnit)); },
       "POST",
       "/Lorvan/ProtobufApi/UnitService/IsContactRegisteredForUnit",
       {},
       "application/octet-stream",
       {},
       {},
       [](const webtest::ReceivedRequest& sent) {
         const auto request = decoded<proto::Unit::ContactRegisteredForUnitRequest>(sent);
         expectClient(request.clientinfo());
         EXPECT_EQ(request.basicunitinfo().unitid(), qint64(kUnit));
         EXPECT_EQ(request.basicunitinfo().serialnumber(), "3YX012345");
         EXPECT_EQ(request.basicunitinfo().firstfix(), 1234);
         EXPECT_TRUE(request.basicunitinfo().supportsunicode());
       },
       [](const webtest::QueryOutcome& outcome) { EXPECT_TRUE(outcome.as<bool>()); }},

      {"registration of an unknown unit",
       [] { return std::make_shared<IsDeviceRegisteredDelegate>(describedUnit(7)); },
       "POST",
       "/Lorvan/ProtobufApi/UnitService/IsContactRegisteredForUnit",
       {},
       "application/octet-stream",
       {},
       {},
       [](const webtest::ReceivedRequest&) {},
       [](const webtest::QueryOutcome& outcome) { EXPECT_FALSE(outcome.as<bool>()); }},

      {"shop products",
       [] { return std::make_shared<GetShopProductsDelegate>(describedUnit(kUnit)); },
       "POST",
       "/Lorvan/ProtobufApi/ShopService/GetCompatibleProducts",
       {},
       "application/octet-stream",
       {},
       {},
       [](const webtest::ReceivedRequest& sent) {
         const auto request = decoded<proto::Shop::CompatibleProductsRequest>(sent);
         expectClient(request.clientinfo());
         EXPECT_EQ(request.basicunitinfo().serialnumber(), "3YX012345");
         EXPECT_EQ(request.basicunitinfo().firstfix(), 1234);
       },
       [](const webtest::QueryOutcome& outcome) {
         const auto products = outcome.as<ShopProducts>();
         ASSERT_EQ(products.size(), 3u);
         EXPECT_EQ(products[0].sku(), "010-12883-00");
         EXPECT_DOUBLE_EQ(products[0].saleprice(), 99.99);
         EXPECT_FALSE(products[1].has_saleprice());
         EXPECT_EQ(products[2].productid(), "p-1003");
       }},

      {"MTK ephemeris with a token",
       [token] { return std::make_shared<MtkEphemerisDelegate>(kUnit, "006-B2697-00", token, 28); },
       "GET",
       "/ephemeris/cpe/mtk/segments",
       "segments=28",
       {},
       {{"accept", "application/json"}, {"authorization", "Bearer it-access-7"}},
       {"x-dodoze-sw-part-number", "x-dodoze-unit-id"},
       [](const webtest::ReceivedRequest& sent) { EXPECT_TRUE(sent.body.isEmpty()); },
       [](const webtest::QueryOutcome& outcome) {
         QByteArray expected;
         for (int i = 0; i < 28; ++i) expected += "MTK-" + QByteArray::number(i).rightJustified(4, '0');
         EXPECT_EQ(outcome.as<QByteArray>(), expected);
       }},

      {"MTK ephemeris by device",
       [] { return std::make_shared<MtkEphemerisDelegate>(4294967295u, "006-B2697-00", std::nullopt, 2); },
       "GET",
       "/ephemeris/cpe/mtk/segments",
       "segments=2",
       {},
       {{"accept", "application/json"},
        {"x-dodoze-sw-part-number", "006-B2697-00"},
        {"x-dodoze-unit-id", "4294967295"}},
       {"authorization"},
       [](const webtest::ReceivedRequest&) {},
       [](const webtest::QueryOutcome& outcome) {
         EXPECT_EQ(outcome.as<QByteArray>(), QByteArray("MTK-0000MTK-0001"));
       }},

      {"Sony ephemeris without a part number",
       [] { return std::make_shared<SonyEphemerisDelegate>(kUnit, QString(), std::nullopt, "7"); },
       "GET",
       "/ephemeris/cpe/sony",
       "coverage=7",
       {},
       {{"accept", "application/json"}, {"x-dodoze-unit-id", QString::number(kUnit)}},
       {"authorization", "x-dodoze-sw-part-number"},
       [](const webtest::ReceivedRequest&) {},
       [](const webtest::QueryOutcome& outcome) {
         EXPECT_EQ(outcome.as<QByteArray>(), QByteArray("SONY-EPO coverage=7"));
       }},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto outcome = run(row.make());
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    ASSERT_TRUE(outcome.result.has_value());
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, row.method);
    EXPECT_EQ(sent.path, row.path);
    EXPECT_EQ(sent.query, row.query);
    EXPECT_EQ(sent.headers.value("content-type"), row.contentType);
    for (auto it = row.headers.begin(); it != row.headers.end(); ++it)
      EXPECT_EQ(sent.headers.value(it.key()), it.value()) << it.key().toStdString();
    for (const QString& name : row.absentHeaders) EXPECT_FALSE(sent.headers.contains(name)) << name.toStdString();
    row.checkSent(sent);
    row.checkResult(outcome);
  }
}

TEST_F(ServiceQueries, AnswersThatDoNotParseOrHoldNothing) {
  const QByteArray truncated(
      "\x0a\x05"
      "ab",
      4);
  const auto firmware = [] { return std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice()); };
  const auto appUpdate = [] { return std::make_shared<AppUpdateDelegate>(); };
  const auto manuals = [] { return std::make_shared<GetDeviceManualsDelegate>(kUnit); };
  const auto registration = [] { return std::make_shared<IsDeviceRegisteredDelegate>(describedUnit(kUnit)); };
  const auto shop = [] { return std::make_shared<GetShopProductsDelegate>(describedUnit(kUnit)); };
  const auto mtk = [] { return std::make_shared<MtkEphemerisDelegate>(kUnit, "006-B2697-00", std::nullopt, 28); };
  const auto sony = [] { return std::make_shared<SonyEphemerisDelegate>(kUnit, "006-B2697-00", std::nullopt, "7"); };
  const QString firmwarePath = "/Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates";
  const QString appPath = "/Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate";
  const QString manualsPath = "/Lorvan/ProtobufApi/UnitService/GetUnitManuals";
  const QString registrationPath = "/Lorvan/ProtobufApi/UnitService/IsContactRegisteredForUnit";
  const QString shopPath = "/Lorvan/ProtobufApi/ShopService/GetCompatibleProducts";
  const QString mtkPath = "/ephemeris/cpe/mtk/segments";
  const QString sonyPath = "/ephemeris/cpe/sony";
  const QString serverRequest = "ServerRequest";
  const QString noData = "The ephemeris answer holds no data";

  struct Case {
    const char* what;
    std::function<std::shared_ptr<ServerRequestDelegate>()> make;
    QString method;
    QString path;
    int status;
    QByteArray body;
    QString domain;  // empty: neither a result nor an error
    qint64 code;
    QString message;  // empty: not checked
  };
  const Case cases[] = {
      {"firmware, not a message", firmware, "POST", firmwarePath, 200, truncated, serverRequest, 0,
       "Failed to parse AllUnitSoftwareUpdatesResponse from data"},
      {"firmware, empty body", firmware, "POST", firmwarePath, 200, {}, {}, 0, {}},
      {"app update, not a message", appUpdate, "POST", appPath, 200, truncated, serverRequest, 0,
       "Failed to parse ApplicationUpdateResponse from data"},
      {"app update, empty body", appUpdate, "POST", appPath, 204, {}, {}, 0, {}},
      {"manuals, not a message", manuals, "POST", manualsPath, 200, truncated, serverRequest, 0,
       "Failed to parse UnitManualsResponse from data"},
      {"manuals, empty body", manuals, "POST", manualsPath, 200, {}, {}, 0, {}},
      {"registration, not a message", registration, "POST", registrationPath, 200, truncated, serverRequest, 0,
       "Failed to parse ContactRegisteredForUnitResponse from data"},
      {"shop, not a message", shop, "POST", shopPath, 200, truncated, serverRequest, 0,
       "Failed to parse shop products from data"},
      {"shop, server failure", shop, "POST", shopPath, 503, "busy", kHttpStatusCodeErrorDomain, 503, {}},
      {"MTK, not JSON", mtk, "GET", mtkPath, 200, "<html>", kCocoaErrorDomain, 3840, {}},
      {"MTK, 204 without body", mtk, "GET", mtkPath, 204, {}, kCocoaErrorDomain, 3840, {}},
      {"MTK, an object", mtk, "GET", mtkPath, 200, R"({"data":"AQI="})", serverRequest, 0,
       "Failed to parse ephemeris segments from data"},
      {"MTK, no segments", mtk, "GET", mtkPath, 200, "[]", serverRequest, 0, noData},
      {"MTK, segments without data", mtk, "GET", mtkPath, 200, R"([{"other":1},{"data":""}])", serverRequest, 0,
       noData},
      {"MTK, not found", mtk, "GET", mtkPath, 404, {}, kHttpStatusCodeErrorDomain, 404, {}},
      {"Sony, 204 without body", sony, "GET", sonyPath, 204, {}, serverRequest, 0, noData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script(c.method, c.path, c.status, c.body);
    querytest::expectOutcome(run(c.make()), c.domain, c.code, c.message);
  }

  // A registration answer that leaves the flag out (here: only a field of a newer server) is false.
  script("POST", registrationPath, 200, QByteArray("\x10\x01", 2));
  const auto unregistered = run(registration());
  ASSERT_FALSE(unregistered.error);
  EXPECT_FALSE(unregistered.as<bool>());
}

TEST_F(ServiceQueries, MtkSegmentsJoinInOrderAndSkipWhatIsNotBase64) {
  // 01 02, nothing, 03 (with a line break inside the text).
  script("GET", "/ephemeris/cpe/mtk/segments", 200, R"([{"data":"AQI="},{"note":"none"},{"data":"A\nw=="}])");
  const auto outcome = run(std::make_shared<MtkEphemerisDelegate>(kUnit, "006-B2697-00", std::nullopt, 28));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QByteArray>(), QByteArray("\x01\x02\x03", 3));
}

TEST_F(ServiceQueries, FirmwareOptionsAreFiledByKeyAndBadOnesLeftOut) {
  storeSampleDescription();
  const QString path = "/Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates";
  const auto option = [](const char* part, const char* version, const char* name) {
    proto::SoftwareUpdate::SoftwareUpdateOption o;
    o.set_partnumber(part);
    o.set_softwareversion(version);
    o.set_displayname(name);
    o.set_filepathonunit("Dodoze\\RemoteSW\\X.GCD");
    o.mutable_fileurl()->set_url("https://cdn.dodoze.com/x.gcd");
    return o;
  };
  proto::SoftwareUpdate::AllUnitSoftwareUpdatesResponse answer;
  *answer.add_softwareupdateoptions() = option("006-B1", "100", "first");
  *answer.add_softwareupdateoptions() = option("006-B1", "100", "later");  // same key: replaces
  *answer.add_softwareupdateoptions() = option("006-B2", "100", "second");
  answer.mutable_softwareupdateoptions(2)->clear_fileurl();  // dropped
  *answer.add_softwareupdateoptions() = option("006-B3", "100", "third");
  answer.mutable_softwareupdateoptions(3)->set_isrestartrequired(false);

  // A device that may delete its description while it installs needs a restart for each.
  script("POST", path, 200, QByteArray::fromStdString(answer.SerializeAsString()));
  auto outcome = run(std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice(kUnit, true)));
  ASSERT_FALSE(outcome.error);
  auto updates = outcome.as<FirmwareUpdatesByKey>();
  ASSERT_EQ(updates.size(), 2);
  const FirmwareUpdateKey first("006-B1", "100");
  ASSERT_TRUE(updates.contains(first));
  EXPECT_EQ(updates.constFind(first)->displayName(), QStringLiteral("later"));
  EXPECT_EQ(updates.constFind(first)->relativePath(), QStringLiteral("Dodoze/RemoteSW/X.GCD"));
  for (const auto& update : updates) EXPECT_TRUE(update.requiresRestart());

  // Every option dropped: an empty result, not none.
  proto::SoftwareUpdate::AllUnitSoftwareUpdatesResponse unusable;
  *unusable.add_softwareupdateoptions() = option("006-B2", "100", "no path");
  unusable.mutable_softwareupdateoptions(0)->clear_filepathonunit();
  script("POST", path, 200, QByteArray::fromStdString(unusable.SerializeAsString()));
  outcome = run(std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice()));
  ASSERT_FALSE(outcome.error);
  EXPECT_TRUE(outcome.as<FirmwareUpdatesByKey>().isEmpty());

  // An answer without options: nothing at all.
  script("POST", path, 200,
         QByteArray::fromStdString(proto::SoftwareUpdate::AllUnitSoftwareUpdatesResponse().SerializeAsString()));
  outcome = run(std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice()));
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
}

TEST_F(ServiceQueries, WithoutAStoredDescriptionTheRequestCarriesTheClientOnly) {
  const auto outcome = run(std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice(kUnit)));
  ASSERT_FALSE(outcome.error);
  const auto request = decoded<proto::SoftwareUpdate::AllUnitSoftwareUpdatesRequest>(lastRequest());
  EXPECT_TRUE(request.has_clientinfo());
  EXPECT_FALSE(request.has_dodozedevicexml());
  EXPECT_FALSE(request.has_isuserinteractive());

  // Nor when the stored file is not UTF-8.
  ostrel::test::writeFile(DeviceUtilities::pathToDeviceXML(kUnit), QByteArray("<Device>\xff\xfe</Device>"));
  run(std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice(kUnit)));
  EXPECT_FALSE(decoded<proto::SoftwareUpdate::AllUnitSoftwareUpdatesRequest>(lastRequest()).has_dodozedevicexml());
}

TEST_F(ServiceQueries, TheOfferedFirmwareFileIsARegionFileOfItsVersion) {
  storeSampleDescription();
  const auto outcome = run(std::make_shared<GetFirmwareUpdatesDelegate>(querytest::sampleDevice()));
  ASSERT_FALSE(outcome.error);
  const auto updates = outcome.as<FirmwareUpdatesByKey>();
  const auto found = updates.constFind(FirmwareUpdateKey("006-B3011-00", "320"));
  ASSERT_NE(found, updates.constEnd());
  const MutableFirmwareUpdate& update = *found;
  ASSERT_TRUE(update.URL());
  httplib::Client client("127.0.0.1", simulator->port());
  const auto res = client.Get(update.URL()->path(QUrl::FullyEncoded).toStdString());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const QByteArray bytes = QByteArray::fromStdString(res->body);
  EXPECT_EQ(md5(bytes), update.MD5());
  EXPECT_EQ(quint64(bytes.size()), update.size());
  QTemporaryDir dir;
  const QString file = dir.filePath("SENSOR.GCD");
  ostrel::test::writeFile(file, bytes);
  EXPECT_EQ(FirmwareUpdateHelper::stripHeaderFromFile(file), 14);  // the ANT-only region is skipped
  EXPECT_EQ(ostrel::test::readFile(file), QByteArray("Forelan 245 sensor hub 3.20\n"));
}

TEST_F(ServiceQueries, ApplicationUpdatesOnlyComeOverHttpsOrLoopback) {
  proto::Application::ApplicationUpdateResponse answer;
  answer.set_versionnumber("7.3.0");
  answer.mutable_fileurl()->set_url("http://cdn.dodoze.com/DodozeOstrel-7.3.0.tar.gz");
  answer.mutable_fileurl()->set_md5("0123456789abcdef0123456789abcdef");
  const QString path = "/Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate";
  script("POST", path, 200, QByteArray::fromStdString(answer.SerializeAsString()));
  auto outcome = run(std::make_shared<AppUpdateDelegate>());
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());

  // https, no size: size 0; no MD5: no update.
  answer.mutable_fileurl()->set_url("https://cdn.dodoze.com/DodozeOstrel-7.3.0.tar.gz");
  script("POST", path, 200, QByteArray::fromStdString(answer.SerializeAsString()));
  outcome = run(std::make_shared<AppUpdateDelegate>());
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<AppUpdate>().size(), 0u);
  EXPECT_FALSE(outcome.as<AppUpdate>().isRequired());
  answer.mutable_fileurl()->clear_md5();
  script("POST", path, 200, QByteArray::fromStdString(answer.SerializeAsString()));
  outcome = run(std::make_shared<AppUpdateDelegate>());
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());

  // An installed version as new as the offer: no update.
  platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.3.0"),
                            QStringLiteral("7300"));
  outcome = run(std::make_shared<AppUpdateDelegate>());
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
  EXPECT_EQ(lastRequest().json().value("IsUserInteractive"), QJsonValue(false));
}

TEST_F(ServiceQueries, TheDeviceManagersManualsHookAsksTheUnitService) {
  struct Case {
    quint32 unit;
    qsizetype manuals;
  };
  for (const Case c : {Case{kUnit, 3}, Case{3912345679u, 0}, Case{5u, 0}}) {
    SCOPED_TRACE(c.unit);
    bool called = false;
    QList<Hyperlink> got;
    UnitDescription device;
    device.unitId = c.unit;
    WebDeviceQueries().getDeviceManuals(device,
                                        [&](const QList<Hyperlink>& manuals, const std::optional<Error>& error) {
                                          called = true;
                                          got = manuals;
                                          EXPECT_FALSE(error);
                                        });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return called; }));
    EXPECT_EQ(got.size(), c.manuals);
  }
}

}  // namespace

namespace {

// The simulator holds the queries to their forms: requests they never send are refused.
TEST_F(ServiceQueries, TheSimulatorRefusesRequestsOfAnotherForm) {
  httplib::Client client("127.0.0.1", simulator->port());
  struct Case {
    const char* what;
    std::function<httplib::Result()> send;
    int status;
  };
  const Case cases[] = {
      {"ephemeris naming nobody", [&] { return client.Get("/ephemeris/cpe/mtk/segments?segments=28"); }, 401},
      {"ephemeris naming the caller twice",
       [&] {
         return client.Get("/ephemeris/cpe/sony?coverage=7",
                           {{"Authorization", "Bearer t"}, {"x-dodoze-unit-id", "1"}});
       },
       400},
      {"MTK without a count",
       [&] {
         return client.Get("/ephemeris/cpe/mtk/segments", {{"x-dodoze-unit-id", "1"}});
       },
       400},
      {"software updates as JSON",
       [&] {
         return client.Post("/Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates", "{}",
                            "application/json");
       },
       400},
      {"manuals that are no message",
       [&] {
         return client.Post("/Lorvan/ProtobufApi/UnitService/GetUnitManuals",
                            "\x0a\x05"
                            "ab",
                            "application/octet-stream");
       },
       400},
      {"application update as protobuf",
       [&] {
         return client.Post("/Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate", "",
                            "application/octet-stream");
       },
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto res = c.send();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
}

}  // namespace

namespace {

TEST_F(ServiceQueries, EphemerisCallersAreNeverLogged) {
  std::ostringstream captured;
  const auto previous = dlog::logger();
  dlog::setLogger(
      std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
  const unsigned previousMask = dlog::mask();
  dlog::setMask(dlog::Error | dlog::Warning | dlog::Info | dlog::Debug | dlog::Verbose);
  ServicesOAuthInfo token;
  token.setAccessToken(QStringLiteral("secret-access-5150"));
  run(std::make_shared<MtkEphemerisDelegate>(kUnit, "006-B2697-00", token, 3));
  run(std::make_shared<SonyEphemerisDelegate>(3123456789u, "006-B9999-00", std::nullopt, "7"));
  dlog::setMask(previousMask);
  dlog::setLogger(previous);

  const std::string log = captured.str();
  EXPECT_NE(log.find("MtkEphemerisDelegate - We have IT OAUth."), std::string::npos) << log;
  EXPECT_NE(log.find("SonyEphemerisDelegate - No IT OAUth found."), std::string::npos) << log;
  for (const char* secret : {"secret-access-5150", "3123456789", "006-B9999-00"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
