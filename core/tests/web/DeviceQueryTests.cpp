// Device information, registration, description repair, deletion confirmation and analytics
// events against the simulator.

#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/analytics/GenericAnalyticEvents.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

namespace {

constexpr quint32 kUnit = 3000000001u;

TEST(DeviceInfo, MarketSegmentsAndDefaults) {
  EXPECT_EQ(GetDeviceInfoDelegate::marketSegment(QStringLiteral("Marine")), 7);
  EXPECT_EQ(GetDeviceInfoDelegate::marketSegment(QStringLiteral("fitness")), 4);
  EXPECT_EQ(GetDeviceInfoDelegate::marketSegment(QStringLiteral("kidsmartwatch")), 33);
  EXPECT_EQ(GetDeviceInfoDelegate::marketSegment(QStringLiteral("hoverboard")), 1);
  EXPECT_EQ(GetDeviceInfoDelegate::marketSegment(QString()), 0);

  const QVariantMap bare = GetDeviceInfoDelegate::deviceInfo(QJsonObject());
  EXPECT_EQ(bare.value(kDeviceInfoExternalMediaType).toInt(), 0);
  EXPECT_EQ(bare.value(kDeviceInfoMapStorageLocation).toInt(), 0);
  EXPECT_EQ(bare.value(kDeviceInfoIsBrindle), false);
  EXPECT_EQ(bare.value(kDeviceInfoNeedsUpdateTxt), false);
  EXPECT_FALSE(bare.contains(kDeviceInfoMarketSegment));
  EXPECT_EQ(GetDeviceInfoDelegate::deviceInfo(QJsonObject{{QStringLiteral("SegmentType"), QString()}})
                .value(kDeviceInfoMarketSegment),
            0);
}

// Integers of answers are read through one checked conversion: values the target type cannot
// hold (the unit id 2.2e22 of a fuzzed answer) are absent, never converted with undefined results.
TEST(DeviceInfo, NumbersOutsideTheirTypeAreRefused) {
  struct Case {
    QJsonValue value;
    std::optional<qint64> asInt64;
    std::optional<quint32> asUInt32;
  };
  const Case cases[] = {
      {QJsonValue(2.2e22), std::nullopt, std::nullopt},
      {QJsonValue(-2.2e22), std::nullopt, std::nullopt},
      {QJsonValue(9223372036854775808.0), std::nullopt, std::nullopt},  // 2^63
      {QJsonValue(-9223372036854775808.0), std::numeric_limits<qint64>::min(), std::nullopt},
      {QJsonValue(4294967296.0), 4294967296, std::nullopt},  // 2^32
      {QJsonValue(4294967295.0), 4294967295, 4294967295u},
      {QJsonValue(-1.0), -1, std::nullopt},
      {QJsonValue(-0.5), 0, 0u},
      {QJsonValue(12.9), 12, 12u},
      {QJsonValue(true), 1, 1u},
      {QJsonValue(QStringLiteral("12")), std::nullopt, std::nullopt},
      {QJsonValue(), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(SafeJSON::integerFromValue<qint64>(c.value), c.asInt64);
    EXPECT_EQ(SafeJSON::integerFromValue<quint32>(c.value), c.asUInt32);
  }

  const QVariantMap info = GetDeviceInfoDelegate::deviceInfo(
      QJsonDocument::fromJson(R"({"UnitId":2.2e22,"ExpansionType":-1e300,"MapStorageLocation":3,"DeviceModel":"x"})")
          .object());
  EXPECT_FALSE(info.contains(kDeviceInfoUnitID));
  EXPECT_EQ(info.value(kDeviceInfoExternalMediaType).toLongLong(), 0);
  EXPECT_EQ(info.value(kDeviceInfoMapStorageLocation).toLongLong(), 3);
  EXPECT_EQ(info.value(kDeviceInfoModel).toString(), QStringLiteral("x"));
}

class DeviceQueries : public webtest::SimulatorTest {};

TEST_F(DeviceQueries, DisplayInformation) {
  auto outcome = run(std::make_shared<GetDeviceInfoDelegate>(kUnit));
  ASSERT_FALSE(outcome.error);
  const auto info = outcome.as<QVariantMap>();
  EXPECT_EQ(info.value(kDeviceInfoUnitID).toUInt(), kUnit);
  EXPECT_EQ(info.value(kDeviceInfoSerialNumber), QStringLiteral("4KX001234"));
  EXPECT_EQ(info.value(kDeviceInfoMarketSegment), 7);
  EXPECT_EQ(info.value(kDeviceInfoModel), QStringLiteral("Ostrel 5"));
  // The fixture's image is served by the simulator itself.
  EXPECT_EQ(info.value(kDeviceInfoImageURL).toUrl().path(QUrl::FullyEncoded),
            QStringLiteral("/files/web/devices/ostrel%205.png"));
  EXPECT_EQ(info.value(kDeviceInfoImageURL).toUrl().host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(info.value(kDeviceInfoIsBrindle), false);  // null counts as absent
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.json().value(QStringLiteral("BasicUnitInfo")).toObject().value(QStringLiteral("UnitId")).toInteger(),
            qint64(kUnit));
  EXPECT_EQ(sent.json().value(QStringLiteral("ClientInfo")).toObject().value(QStringLiteral("ClientType")).toString(),
            QStringLiteral("Ostrel"));

  const QString path = QStringLiteral("/Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo");
  script(QStringLiteral("POST"), path, 200);
  outcome = run(std::make_shared<GetDeviceInfoDelegate>(kUnit));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelNothingToDeserializeError));
  script(QStringLiteral("POST"), path, 200, "<xml/>");
  outcome = run(std::make_shared<GetDeviceInfoDelegate>(kUnit));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestParseError));
  EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("Failed to parse DeviceInfo from data"));
}

TEST_F(DeviceQueries, RegistrationSendsTheConsentOnlyWithAVersion) {
  UnitDescription device;
  device.unitId = kUnit;
  device.serialNumber = QStringLiteral("4KX001234");
  auto outcome = run(std::make_shared<RegisterDeviceDelegate>(device, QStringLiteral("rider@example.com"), true));
  ASSERT_FALSE(outcome.error);
  QJsonObject body = lastRequest().json();
  EXPECT_TRUE(body.value(QStringLiteral("DidOptIn")).toBool());
  EXPECT_EQ(body.value(QStringLiteral("BasicUnitInfo")).toObject().value(QStringLiteral("SerialNumber")).toString(),
            QStringLiteral("4KX001234"));
  EXPECT_FALSE(body.contains(QStringLiteral("ConsentTypeId")));
  EXPECT_FALSE(body.contains(QStringLiteral("ConsentTypeVersion")));

  outcome = run(std::make_shared<RegisterDeviceDelegate>(device, QStringLiteral("rider@example.com"), false,
                                                         kConsentTypeEmailGlobal, QStringLiteral("7")));
  ASSERT_FALSE(outcome.error);
  body = lastRequest().json();
  EXPECT_EQ(body.value(QStringLiteral("ConsentTypeId")).toString(), QStringLiteral("ZID_DS_EM_GLOBAL"));
  EXPECT_EQ(body.value(QStringLiteral("ConsentTypeVersion")).toString(), QStringLiteral("7"));

  outcome = run(std::make_shared<RegisterDeviceDelegate>(device, QStringLiteral("no-address"), false));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusBadRequest));
}

TEST_F(DeviceQueries, RepairAndDeletionConfirmation) {
  auto outcome = run(std::make_shared<RepairDeviceXmlDelegate>(QStringLiteral("<Device>")));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QString>(), QStringLiteral("<Device></Device>"));
  EXPECT_EQ(lastRequest().body, R"({"$id":"1","Content":"<Device>"})");

  outcome = run(
      std::make_shared<ConfirmDeletionForAccountDelegate>(kUnit, kConsentTypeDataDeletion, QStringLiteral("5550123")));
  ASSERT_TRUE(outcome.error);  // no sign-in: nothing sent
  EXPECT_TRUE(received().size() == 1);

  signInDevice(kUnit);
  outcome = run(
      std::make_shared<ConfirmDeletionForAccountDelegate>(kUnit, kConsentTypeDataDeletion, QStringLiteral("5550123")));
  ASSERT_FALSE(outcome.error);
  auto response = outcome.as<ConfirmDeletionResponse>();
  EXPECT_TRUE(response.success);  // 204
  EXPECT_EQ(response.consentType, kConsentTypeDataDeletion);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/gdprconsent-service/consent/DI_KINEXA_UPLOAD/confirmDelete"));
  EXPECT_EQ(sent.body, R"({"consentType":"DI_KINEXA_UPLOAD","user_Id":"5550123"})");

  script(QStringLiteral("POST"), QStringLiteral("/gdprconsent-service/consent/DI_KINEXA_UPLOAD/confirmDelete"), 200,
         "{}");
  outcome = run(
      std::make_shared<ConfirmDeletionForAccountDelegate>(kUnit, kConsentTypeDataDeletion, QStringLiteral("5550123")));
  ASSERT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.as<ConfirmDeletionResponse>().success);
}

TEST_F(DeviceQueries, AnalyticsEventsBody) {
  const QDateTime time = QDateTime::fromSecsSinceEpoch(1700000000);
  GenericAnalyticEventsRequest request{
      {GenericAnalyticEvent(QStringLiteral("launch"), time, QByteArray("\x01\x00\xff", 3))}};
  auto outcome = run(std::make_shared<GenericAnalyticEventsDelegate>(request));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QByteArray>(), "accepted");
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/Lorvan/ProtobufApi/Analytics/ReportGenericAnalyticEvents"));
  EXPECT_EQ(sent.body, "{\"genericAnalyticEvents\":[{\"eventType\":\"launch\",\"timeStamp\":\"" +
                           GenericAnalyticEventsDelegate::formatTimeStamp(time).toUtf8() +
                           "\",\"zippedPayload\":[1,0,255]}]}");
  EXPECT_TRUE(GenericAnalyticEventsDelegate::formatTimeStamp(time).contains(
      QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}$)"))));

  EXPECT_EQ(QJsonDocument(GenericAnalyticEventsDelegate({}).getJsonDictionary()).toJson(QJsonDocument::Compact),
            R"({"genericAnalyticEvents":[]})");
}

}  // namespace
