// The marine calls over the real IPC connection: requests reach the service's marine area as
// typed records and the answers, made from real queries against the simulator, reach the
// client's listener field for field. A chart install is accepted only for the root of a
// removable volume the workspace detected. The operation service answers the card-space question.

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "DeviceLib/tests/DeviceTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/marine/MarineQueries.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "platform/Promise.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/service/OperationCallsAdapter.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/services/marine/MarineService.h"
#include "service/pellamService/services/tests/IpcClientTest.h"

#include <QFile>
#include <QJsonDocument>

namespace {

using servicetest::Recorder;

const QString kGuid = QStringLiteral("C0FFEE00-0000-0000-0000-0000000000AB");

struct Listener : IPCClientListener {
  Recorder<std::pair<std::optional<RedeemChartUpdateResponse>, QString>> redeemed;
  Recorder<std::pair<std::optional<RegisterVesselResponse>, std::optional<Error>>> vessels;
  void redeemChartUpdateComplete(const std::optional<RedeemChartUpdateResponse>& r, const QString& guid,
                                 const std::optional<Error>&) override {
    redeemed.add({r, guid});
  }
  void registerVesselToCustomerComplete(const std::optional<RegisterVesselResponse>& r, const QString&,
                                        const std::optional<Error>& e) override {
    vessels.add({r, e});
  }
  Recorder<std::pair<quint64, std::optional<Error>>> cardSpace;
  void getChartSubscriptionUpdateOperationSdSpaceNeededFinished(quint64 space, const std::optional<Error>& e) override {
    cardSpace.add({space, e});
  }
};

// The marine area with two calls answered from records the test prepared.
struct TestMarineArea : MarineService {
  using MarineService::MarineService;
  std::weak_ptr<ClientProxy> proxy;
  std::optional<Chart> chart;
  std::optional<RegisterVesselResponse> vessel;
  Recorder<RedeemChartUpdateRequest> redeemRequests;
  Recorder<RegisterVesselRequest> vesselRequests;

  void redeemChartUpdate(const RedeemChartUpdateRequest& request) override {
    redeemRequests.add(request);
    if (auto p = proxy.lock())
      p->redeemChartUpdateComplete(RedeemChartUpdateResponse(chart, request.customerGuid()), request.customerGuid(),
                                   std::nullopt);
  }
  void registerVesselToCustomer(const RegisterVesselRequest& request) override {
    vesselRequests.add(request);
    if (auto p = proxy.lock()) p->registerVesselToCustomerComplete(vessel, request.customerGuid(), std::nullopt);
  }
};

class marineCalls : public servicetest::IpcClientTest {
 protected:
  void SetUp() override {
    servicetest::IpcClientTest::SetUp();
    registerSharedRecordClasses();
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    marine = std::make_shared<TestMarineArea>(workspace);
    marine->proxy = proxy;
    ipc::ServiceAreas areas;
    areas.marine = marine;
    areas.operation = std::make_shared<OperationCallsAdapter>(operations, std::weak_ptr<DeviceManager>(), proxy);
    startServer(std::move(areas), listener);
  }
  void TearDown() override {
    servicetest::IpcClientTest::TearDown();
    Workspace::setShared(nullptr);
  }
  std::optional<OperationToken> install(const QString& path) {
    ChartInstallRequest request(Account(kGuid, QStringLiteral("a@example.com")), Chart(), {}, path, true);
    std::optional<OperationToken> token;
    onClientThread([&] { token = client->startMarineInstall(request); });
    return token;
  }

  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<TestMarineArea> marine;
  std::shared_ptr<OperationService> operations =
      std::make_shared<OperationService>(std::weak_ptr<OperationProgressDelegate>(), nullptr, nullptr, nullptr);
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(marineCalls, ARedeemedChartCrossesFieldForField) {
  const auto redeemed = run(std::make_shared<RedeemFreeChartUpdateDelegate>(kGuid, QStringLiteral("010-C1234-01")));
  ASSERT_FALSE(redeemed.error);
  marine->chart = redeemed.as<Chart>();
  ASSERT_TRUE(marine->chart->utcTimestamp());

  onClientThread([&] { client->redeemChartUpdate(RedeemChartUpdateRequest(kGuid, QStringLiteral("010-C1234-01"))); });
  ASSERT_TRUE(listener->redeemed.waitFor(1));
  EXPECT_EQ(marine->redeemRequests.values().first(), RedeemChartUpdateRequest(kGuid, QStringLiteral("010-C1234-01")));
  const auto [response, guid] = listener->redeemed.values().first();
  EXPECT_EQ(guid, kGuid);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status(), 3u);
  ASSERT_TRUE(response->chart());
  EXPECT_TRUE(*response->chart() == *marine->chart);
  EXPECT_EQ(response->chart()->updateKey().updateType(), kUpdateTypeMarineChart);

  // With no chart the answer still arrives, with status 0.
  marine->chart.reset();
  onClientThread([&] { client->redeemChartUpdate(RedeemChartUpdateRequest(kGuid, QStringLiteral("X"))); });
  ASSERT_TRUE(listener->redeemed.waitFor(2));
  EXPECT_EQ(listener->redeemed.values().at(1).first, RedeemChartUpdateResponse(std::nullopt, kGuid));
}

TEST_F(marineCalls, AVesselRegistrationCrossesFieldForField) {
  const auto devices = run(std::make_shared<RegisterDevicesToCustomerDelegate>(kGuid, QList<quint32>{3000000000u}));
  const auto cards = run(std::make_shared<RegisterCardToCustomerDelegate>(kGuid, QStringList{"QMV-AAA"}));
  ASSERT_FALSE(devices.error);
  ASSERT_FALSE(cards.error);
  marine->vessel = RegisterVesselResponse(devices.as<RegisterDeviceResponse>().deviceRegistrations(), kGuid,
                                          cards.as<QList<CardRegistration>>());
  const RegisterVesselRequest request({QStringLiteral("QMV-AAA")}, {3000000000u}, kGuid);
  onClientThread([&] { client->registerVesselToCustomer(request); });
  ASSERT_TRUE(listener->vessels.waitFor(1));
  EXPECT_EQ(marine->vesselRequests.values().first(), request);
  const auto [response, error] = listener->vessels.values().first();
  EXPECT_FALSE(error);
  ASSERT_TRUE(response);
  EXPECT_EQ(*response, *marine->vessel);
  ASSERT_EQ(response->deviceRegistrations().size(), 2);
  EXPECT_EQ(response->deviceRegistrations()[0].unitId(), 3000000000u);
  EXPECT_EQ(response->deviceRegistrations()[0].registrationStatus(), 2u);
  EXPECT_EQ(response->cardRegistrations()[0].cardId(), 3984012345u);
}

// The room a subscription update needs on a card, asked over the connection of the real
// operation service: a card without charts needs the packages and the manifest whole (here above
// 4 GiB, so the figure must cross as 64 bits); a path that is no card's root is refused with its
// error, and a failed planning still answers, with its error.
TEST_F(marineCalls, TheCardSpaceAnswerCrossesTheConnection) {
  const QString card = volumes.makeVolume(QStringLiteral("CARD"));
  volumes.mount(card);
  Workspace::setShared(workspace);
  const ServicesOAuthInfo info = ServicesOAuthInfo::initWithJsonResponse(
      QJsonObject{{"access_token", "access-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}});
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(info, kGuid, nullptr));
  const QString path = QStringLiteral("/api/marine/customers/%1/chartsubscriptions/SCR-1/downloadinfo").arg(kGuid);
  const QJsonObject downloadInfo{
      {"compressedFileDownloadInfos",
       QJsonArray{QJsonObject{{"compressedFileSize", 4096},
                              {"md5", "1B2M2Y8AsgTpgAmY7PhCfg=="},
                              {"totalUncompressedFileSize", 5000000000.0},
                              {"url", "http://simulator.invalid/files/marine/packages/SCR-1-1.zip"}}}},
      {"manifestFileDownloadInfo", QJsonObject{{"fileSize", 12288},
                                               {"md5", "CY9rzUYh03PK3k6DJie09g=="},
                                               {"url", "http://simulator.invalid/files/marine/packages/SCR-1.db"}}}};
  const ChartSubscription subscription =
      ChartSubscription::fromJson(QJsonObject{{"scrId", "SCR-1"}, {"name", "Coastal"}});
  const auto ask = [&](const QString& destination) {
    onClientThread([&] { client->getChartSubscriptionUpdateOperationSdSpaceNeeded(destination, subscription, kGuid); });
  };

  script(QStringLiteral("GET"), path, 200, QJsonDocument(downloadInfo).toJson());
  ask(card);
  ASSERT_TRUE(listener->cardSpace.waitFor(1));
  EXPECT_EQ(listener->cardSpace.values().at(0).first, 5000000000ull + 12288ull);
  EXPECT_FALSE(listener->cardSpace.values().at(0).second);

  ask(QStringLiteral("/tmp"));
  ASSERT_TRUE(listener->cardSpace.waitFor(2));
  EXPECT_EQ(listener->cardSpace.values().at(1).first, 0u);
  ASSERT_TRUE(listener->cardSpace.values().at(1).second);
  EXPECT_EQ(listener->cardSpace.values().at(1).second->code(), kOperationRefusedDestinationError);

  script(QStringLiteral("GET"), path, 500);
  ask(card);
  ASSERT_TRUE(listener->cardSpace.waitFor(3));
  EXPECT_EQ(listener->cardSpace.values().at(2).first, 0u);
  EXPECT_TRUE(listener->cardSpace.values().at(2).second);
}

// A chart install names a write target: only a detected removable volume's root is taken.
TEST_F(marineCalls, InstallPathMustBeADetectedVolumeRoot) {
  const QString card = volumes.makeVolume(QStringLiteral("CARD"));
  const QString fixed = volumes.makeVolume(QStringLiteral("FIXED"));
  udev->setBlock(8, 48, BlockDeviceIdentity{false, "ata", {}, {}, {}, "Disk", {}});
  volumes.mount(card);
  volumes.mount(fixed, 8, 48);
  QDir().mkpath(card + QStringLiteral("/Garmin"));
  const QString link = volumes.root() + QStringLiteral("/card-link");
  ASSERT_TRUE(QFile::link(card, link));
  const QString outward = card + QStringLiteral("/escape");
  ASSERT_TRUE(QFile::link(QStringLiteral("/tmp"), outward));

  struct Case {
    QString path;
    bool accepted;
  };
  const Case cases[] = {
      {QStringLiteral("/tmp"), false},
      {card, true},
      {card + QLatin1Char('/'), true},
      {link, true},
      {card + QStringLiteral("/Garmin"), false},
      {card + QStringLiteral("/Garmin/.."), true},
      {outward, false},
      {fixed, false},  // not removable
      {QStringLiteral("CARD"), false},
      {QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(isDetectedVolumeRoot(c.path, *workspace), c.accepted);
    EXPECT_EQ(marine->acceptsInstallPath(ChartInstallRequest(Account(), Chart(), {}, c.path, true)), c.accepted);
  }
  // Over the connection a refused path gives no operation.
  EXPECT_FALSE(install(QStringLiteral("/tmp")));
}

}  // namespace

namespace {

// A plan that waits until the test lets it go (an install held in its planning).
class HeldProjector : public ChartProjector {
 public:
  std::optional<ChartProjection> createWithChartImages(const QList<ChartImage>&, const QString&, const QString&, bool,
                                                       Error* error) const override {
    released.wait();
    Error(QString::fromLatin1(kVastelErrorDomain), kVastelChartVolumeSpaceError).assignTo(error);
    return std::nullopt;
  }
  platform::Promise<void> released;
};

TEST_F(marineCalls, ASecondInstallJoinsTheRunningOneAndACancelForgetsIt) {
  const QString card = volumes.makeVolume(QStringLiteral("CARD"));
  volumes.mount(card);
  auto projector = std::make_shared<HeldProjector>();
  ChartInstallOperation::Services services;
  services.projector = projector;
  marine->setChartInstallServices(services);
  const auto first = install(card);
  const auto second = install(card);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->identifier(), QStringLiteral("ChartInstallOperation-") + kGuid);
  const auto running = marine->chartInstallOperation(*first);
  ASSERT_TRUE(running);
  onClientThread([&] { client->cancelMarineInstall(*first); });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !marine->chartInstallOperation(*first); }));
  projector->released.fulfill();
  servicetest::settle();
  EXPECT_EQ(running->progress().phase(), 10);
}

}  // namespace
