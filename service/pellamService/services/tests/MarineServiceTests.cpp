// The marine service against the simulator: requests answered on the shared pool and broadcast
// to the delegates, the chart and manifest caches and the requests in flight, the chart-card
// product cache, the vessel registration with one of its two queries failing, the subscription
// requests with the stored sign-in exchanged for a web token, and the missing-value errors.

#include "core/oauth/OAuthUtil.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/services/marine/MarineService.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"

#include <QJsonObject>

namespace {

using servicetest::Recorder;

const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-0000000000AB");
const QString kOther = QStringLiteral("C0FFEE00-0000-4000-8000-0000000000CD");

struct Delegate : IPCClientProtocol {
  Recorder<std::pair<std::optional<ChartsForCustomerResponse>, std::optional<Error>>> charts;
  Recorder<std::optional<ChartManifestResponse>> manifests;
  Recorder<std::pair<std::optional<RegisterVesselResponse>, std::optional<Error>>> vessels;
  Recorder<std::pair<std::optional<QmvProductsResponse>, QString>> products;
  Recorder<std::tuple<std::optional<GetChartSubscriptionsResponse>, QString, std::optional<Error>>> subscriptions;
  Recorder<std::optional<Error>> redeemed;
  Recorder<DeviceOpProgress> progress;

  void getChartsComplete(const std::optional<ChartsForCustomerResponse>& r, const QString&,
                         const std::optional<Error>& e) override {
    charts.add({r, e});
  }
  void getChartManifestComplete(const std::optional<ChartManifestResponse>& r, const QString&,
                                const std::optional<Error>&) override {
    manifests.add(r);
  }
  void registerVesselToCustomerComplete(const std::optional<RegisterVesselResponse>& r, const QString&,
                                        const std::optional<Error>& e) override {
    vessels.add({r, e});
  }
  void getQmvProductsComplete(const std::optional<QmvProductsResponse>& r, const QString& id,
                              const std::optional<Error>&) override {
    products.add({r, id});
  }
  void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& r, const QString& guid,
                                     const std::optional<Error>& e) override {
    subscriptions.add({r, guid, e});
  }
  void redeemChartUpdateComplete(const std::optional<RedeemChartUpdateResponse>&, const QString&,
                                 const std::optional<Error>& e) override {
    redeemed.add(e);
  }
  void installChartProgress(const DeviceOpProgress& p, const QString& guid) override {
    if (guid.isEmpty()) progress.add(p);
  }
};

// A delegate that only hears the manifests.
struct ManifestsOnly : IPCClientProtocol {
  Recorder<QString> heard;
  void getChartManifestComplete(const std::optional<ChartManifestResponse>&, const QString& guid,
                                const std::optional<Error>&) override {
    heard.add(guid);
  }
};

class MarineServiceTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    marine->addMarineServiceDelegate(delegate);
  }
  void TearDown() override {
    servicetest::settle();
    marine->removeMarineServiceDelegate(delegate.get());
    webtest::SimulatorTest::TearDown();
  }
  int sent(const char* path) const { return servicetest::countRequests(received(), QString::fromLatin1(path)); }

  std::shared_ptr<MarineService> marine = std::make_shared<MarineService>();
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

constexpr char kChartsPath[] = "/MapUpdateService/Marine/ChartsForCustomer";

TEST_F(MarineServiceTest, TwoCachedChartRequestsInFlightGiveOneQuery) {
  // The first answer comes late, so the second request finds the first in flight.
  script(QStringLiteral("POST"), QString::fromLatin1(kChartsPath), 200, {}, {}, 600);
  marine->getCharts(ChartsForCustomerRequest(kGuid, QStringLiteral("en_US"), true));
  marine->getCharts(ChartsForCustomerRequest(kGuid, QStringLiteral("en_US"), true));
  ASSERT_TRUE(delegate->charts.waitFor(1));
  servicetest::settle();
  EXPECT_EQ(delegate->charts.size(), 1);
  EXPECT_EQ(sent(kChartsPath), 1);

  // A good answer is kept: a cached request is answered from memory, an uncached one asks again.
  marine->getCharts(ChartsForCustomerRequest(kGuid, QStringLiteral("en_US"), false));
  ASSERT_TRUE(delegate->charts.waitFor(2));
  ASSERT_TRUE(delegate->charts.values().at(1).first);
  marine->getCharts(ChartsForCustomerRequest(kGuid, QStringLiteral("en_US"), true));
  ASSERT_TRUE(delegate->charts.waitFor(3));
  EXPECT_EQ(sent(kChartsPath), 2);
  EXPECT_EQ(delegate->charts.values().at(2).first, delegate->charts.values().at(1).first);
}

TEST_F(MarineServiceTest, ClearCacheTouchesOnlyItsCustomer) {
  for (const QString& guid : {kGuid, kOther}) {
    marine->getCharts(ChartsForCustomerRequest(guid, QStringLiteral("en_US"), false));
    marine->getCharts(ChartsForCustomerRequest(guid, QStringLiteral("de_DE"), false));
    marine->getChartManifest(ChartManifestRequest(guid, QStringLiteral("R-7"), QStringLiteral("en_US"), false));
  }
  ASSERT_TRUE(delegate->charts.waitFor(4));
  ASSERT_TRUE(delegate->manifests.waitFor(2));
  ASSERT_TRUE(marine->cachedManifest(kGuid, QStringLiteral("R-7")));

  marine->clearCache(ClearCacheRequest());  // no customer: nothing goes
  ASSERT_TRUE(marine->cachedCharts(kGuid, QStringLiteral("en_US")));
  marine->clearCache(ClearCacheRequest(kGuid));
  EXPECT_FALSE(marine->cachedCharts(kGuid, QStringLiteral("en_US")));
  EXPECT_FALSE(marine->cachedCharts(kGuid, QStringLiteral("de_DE")));
  EXPECT_FALSE(marine->cachedManifest(kGuid, QStringLiteral("R-7")));
  EXPECT_TRUE(marine->cachedCharts(kOther, QStringLiteral("en_US")));
  EXPECT_TRUE(marine->cachedCharts(kOther, QStringLiteral("de_DE")));
  EXPECT_TRUE(marine->cachedManifest(kOther, QStringLiteral("R-7")));
}

TEST_F(MarineServiceTest, AVesselRegistrationWhoseCardQueryFailsKeepsTheDevices) {
  marine->getCharts(ChartsForCustomerRequest(kGuid, QStringLiteral("en_US"), false));
  ASSERT_TRUE(delegate->charts.waitFor(1));
  script(QStringLiteral("POST"), QStringLiteral("/MapUpdateService/Marine/RegisterCardToCustomer"), 500);
  marine->registerVesselToCustomer(RegisterVesselRequest({QStringLiteral("QMV-AAA")}, {3000000000u}, kGuid));
  ASSERT_TRUE(delegate->vessels.waitFor(1));
  const auto [response, error] = delegate->vessels.values().first();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->deviceRegistrations().size(), 2);
  EXPECT_TRUE(response->cardRegistrations().isEmpty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 500);
  // The device answer came, so the customer's caches went.
  EXPECT_FALSE(marine->cachedCharts(kGuid, QStringLiteral("en_US")));

  // Nothing to register: an empty answer, no error, no query.
  const int before = int(received().size());
  marine->registerVesselToCustomer(RegisterVesselRequest({}, {}, kGuid));
  ASSERT_TRUE(delegate->vessels.waitFor(2));
  EXPECT_EQ(delegate->vessels.values().at(1).first, RegisterVesselResponse({}, kGuid, {}));
  EXPECT_FALSE(delegate->vessels.values().at(1).second);
  EXPECT_EQ(received().size(), before);
}

TEST_F(MarineServiceTest, ChartCardProductsAreAskedOncePerCode) {
  marine->getQmvProducts(QmvProductsRequest({QStringLiteral("QMV-AAA")}, QStringLiteral("first")));
  ASSERT_TRUE(delegate->products.waitFor(1));
  marine->getQmvProducts(QmvProductsRequest({QStringLiteral("QMV-AAA")}, QStringLiteral("again")));
  ASSERT_TRUE(delegate->products.waitFor(2));
  EXPECT_EQ(sent("/MapUpdateService/Marine/QmvProducts"), 1);
  const auto [response, id] = delegate->products.values().at(1);
  EXPECT_EQ(id, QStringLiteral("again"));
  ASSERT_TRUE(response);
  ASSERT_EQ(response->qmvProducts().size(), 1);
  EXPECT_EQ(response->qmvProducts()[0], delegate->products.values().at(0).first->qmvProducts()[0]);
}

TEST_F(MarineServiceTest, SubscriptionsUseTheStoredSignIn) {
  const ServicesOAuthInfo info = ServicesOAuthInfo::initWithJsonResponse(
      QJsonObject{{"access_token", "access-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}});
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(info, kGuid, nullptr));
  const Account account(kGuid, QStringLiteral("a@example.com"));
  marine->getChartSubscriptions(kGuid, account);
  ASSERT_TRUE(delegate->subscriptions.waitFor(1));
  const auto [list, guid, error] = delegate->subscriptions.values().first();
  EXPECT_EQ(guid, kGuid);
  EXPECT_FALSE(error);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->chartSubscriptions().size(), 2);
  const auto sentList = lastRequest();
  EXPECT_EQ(sentList.headers.value("authorization"), QStringLiteral("Bearer jwt-for-") + kGuid);
  EXPECT_EQ(sent("/api/auth/tokens/C0FFEE00-0000-4000-8000-0000000000AB"), 1);

  // Signed out (or no stored sign-in): the exchange fails, the list is refused, and the answer
  // is a missing result without an error.
  marine->getChartSubscriptions(std::nullopt, Account(kOther, QStringLiteral("b@example.com")));
  ASSERT_TRUE(delegate->subscriptions.waitFor(2));
  EXPECT_FALSE(std::get<0>(delegate->subscriptions.values().at(1)));
  EXPECT_FALSE(std::get<2>(delegate->subscriptions.values().at(1)));
}

TEST_F(MarineServiceTest, MissingValuesAnswer601) {
  marine->getCharts(ChartsForCustomerRequest(QString(), QStringLiteral("en_US"), true));
  ASSERT_TRUE(delegate->charts.waitFor(1));
  ASSERT_TRUE(delegate->charts.values().first().second);
  EXPECT_EQ(delegate->charts.values().first().second->code(), kVastelMissingValueError);
  marine->redeemChartUpdate(RedeemChartUpdateRequest(kGuid, QString()));
  ASSERT_TRUE(delegate->redeemed.waitFor(1));
  ASSERT_TRUE(delegate->redeemed.values().first());
  EXPECT_EQ(delegate->redeemed.values().first()->code(), kVastelMissingValueError);
  EXPECT_TRUE(received().isEmpty());
}

TEST_F(MarineServiceTest, AnswersGoToEveryDelegateThatHearsThem) {
  auto manifests = std::make_shared<ManifestsOnly>();
  marine->addMarineServiceDelegate(manifests);
  marine->addMarineServiceDelegate(manifests);  // once only
  marine->getChartManifest(ChartManifestRequest(kGuid, QStringLiteral("R-7"), QStringLiteral("en_US"), true));
  ASSERT_TRUE(manifests->heard.waitFor(1));
  ASSERT_TRUE(delegate->manifests.waitFor(1));
  servicetest::settle();
  EXPECT_EQ(manifests->heard.size(), 1);

  // Progress of the subscription and bulk operations goes out with an empty customer GUID.
  marine->notifyProgress(DeviceOpProgress());
  EXPECT_EQ(delegate->progress.size(), 1);
  marine->removeMarineServiceDelegate(manifests.get());
}

}  // namespace
