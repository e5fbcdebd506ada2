// Device information, registration, description repair, deletion confirmation and analytics
// events against the simulator.

#include "core/Shared/Query/DeviceQueries.h"
#include "core/analytics/GenericAnalyticEvents.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonDocument>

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
  EXPECT_EQ(GetDeviceInfoDelegate::deviceInfo(QJsonObject{{QStringLiteral("SegmentType"), QString()}}).value(kDeviceInfoMarketSegment), 0);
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
  EXPECT_EQ(info.value(kDeviceInfoImageURL).toUrl().path(QUrl::FullyEncoded), QStringLiteral("/devices/ostrel%205.png"));
  EXPECT_EQ(info.value(kDeviceInfoIsBrindle), false);  // null counts as absent
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.json().value(QStringLiteral("BasicUnitInfo")).toObject().value(QStringLiteral("UnitId")).toInteger(), qint64(kUnit));
  EXPECT_EQ(sent.json().value(QStringLiteral("ClientInfo")).toObject().value(QStringLiteral("ClientType")).toString(),
            QStringLiteral("Ostrel"));

  const QString path = QStringLiteral("/Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo");
  script(QStringLiteral("POST"), path, 200);
  outcome = run(std::make_shared<GetDeviceInfoDelegate>(kUnit));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), 210));
  script(QStringLiteral("POST"), path, 200, "<xml/>");
  outcome = run(std::make_shared<GetDeviceInfoDelegate>(kUnit));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), 0));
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

  outcome = run(std::make_shared<RegisterDeviceDelegate>(device, QStringLiteral("rider@example.com"), false, kConsentTypeEmailGlobal,
                                                         QStringLiteral("7")));
  ASSERT_FALSE(outcome.error);
  body = lastRequest().json();
  EXPECT_EQ(body.value(QStringLiteral("ConsentTypeId")).toString(), QStringLiteral("ZID_DS_EM_GLOBAL"));
  EXPECT_EQ(body.value(QStringLiteral("ConsentTypeVersion")).toString(), QStringLiteral("7"));

  outcome = run(std::make_shared<RegisterDeviceDelegate>(device, QStringLiteral("no-address"), false));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), 400));
}

TEST_F(DeviceQueries, RepairAndDeletionConfirmation) {
  auto outcome = run(std::make_shared<RepairDeviceXmlDelegate>(QStringLiteral("<Device>")));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QString>(), QStringLiteral("<Device></Device>"));
  EXPECT_EQ(lastRequest().body, R"({"$id":"1","Content":"<Device>"})");

  outcome = run(std::make_shared<ConfirmDeletionForAccountDelegate>(kUnit, kConsentTypeDataDeletion, QStringLiteral("5550123")));
  ASSERT_TRUE(outcome.error);  // no sign-in: nothing sent
  EXPECT_TRUE(received().size() == 1);

  signInDevice(kUnit);
  outcome = run(std::make_shared<ConfirmDeletionForAccountDelegate>(kUnit, kConsentTypeDataDeletion, QStringLiteral("5550123")));
  ASSERT_FALSE(outcome.error);
  auto response = outcome.as<ConfirmDeletionResponse>();
  EXPECT_TRUE(response.success);  // 204
  EXPECT_EQ(response.consentType, kConsentTypeDataDeletion);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/gdprconsent-service/consent/DI_KINEXA_UPLOAD/confirmDelete"));
  EXPECT_EQ(sent.body, R"({"consentType":"DI_KINEXA_UPLOAD","user_Id":"5550123"})");

  script(QStringLiteral("POST"), QStringLiteral("/gdprconsent-service/consent/DI_KINEXA_UPLOAD/confirmDelete"), 200, "{}");
  outcome = run(std::make_shared<ConfirmDeletionForAccountDelegate>(kUnit, kConsentTypeDataDeletion, QStringLiteral("5550123")));
  ASSERT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.as<ConfirmDeletionResponse>().success);
}

TEST_F(DeviceQueries, AnalyticsEventsBody) {
  const QDateTime time = QDateTime::fromSecsSinceEpoch(1700000000);
  GenericAnalyticEventsRequest request{{GenericAnalyticEvent(QStringLiteral("launch"), time, QByteArray("\x01\x00\xff", 3))}};
  auto outcome = run(std::make_shared<GenericAnalyticEventsDelegate>(request));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QByteArray>(), "accepted");
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/Lorvan/ProtobufApi/Analytics/ReportGenericAnalyticEvents"));
  EXPECT_EQ(sent.body, "{\"genericAnalyticEvents\":[{\"eventType\":\"launch\",\"timeStamp\":\"" +
                           GenericAnalyticEventsDelegate::formatTimeStamp(time).toUtf8() + "\",\"zippedPayload\":[1,0,255]}]}");
  EXPECT_TRUE(GenericAnalyticEventsDelegate::formatTimeStamp(time).contains(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}$)"))));

  EXPECT_EQ(QJsonDocument(GenericAnalyticEventsDelegate({}).getJsonDictionary()).toJson(QJsonDocument::Compact),
            R"({"genericAnalyticEvents":[]})");
}

}  // namespace
