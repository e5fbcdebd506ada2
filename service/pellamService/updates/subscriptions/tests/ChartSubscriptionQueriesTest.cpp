// The five chart-subscription queries against the simulator: the paths, methods and headers
// they send, what they make of the answers (Base64 MD5s as hexadecimal, missing or null lists,
// bodies that are not JSON) and a token the sign-in exchange did not hand out.

#include "core/tests/web/WebTestSupport.h"
#include "service/pellamService/updates/subscriptions/ChartSubscriptionQueries.h"

namespace {

const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-0000000000AB");
const QString kJwt = QStringLiteral("jwt-for-") + kGuid;

class ChartSubscriptionQueries : public webtest::SimulatorTest {};

struct Sent {
  const char* name;
  std::function<std::shared_ptr<ServerRequestDelegate>()> make;
  const char* method;
  QString path;
  QString query;
};

TEST_F(ChartSubscriptionQueries, PathsMethodsAndHeaders) {
  const QString customer = QStringLiteral("/api/marine/customers/") + kGuid + QStringLiteral("/chartsubscriptions");
  const std::vector<Sent> cases = {
      {"list", [] { return std::make_shared<GetChartSubscriptionsDelegate>(kGuid, kJwt); }, "GET", customer, {}},
      {"per-file",
       [] { return std::make_shared<GetChartSubscriptionDownloadInfoDelegate>(kGuid, "SCR-1", kJwt); },
       "GET",
       customer + "/SCR-1",
       {}},
      {"compressed",
       [] { return std::make_shared<GetChartSubscriptionCompressedDownloadInfoDelegate>(kGuid, "SCR-1", kJwt); },
       "GET",
       customer + "/SCR-1/downloadinfo",
       {}},
      {"details",
       [] {
         return std::make_shared<GetChartSubscriptionDownloadDetailsDelegate>(
             kGuid, QList<MapTileRequestData>{{101, QStringLiteral("T0001.img"), 7}}, kJwt);
       },
       "POST",
       customer + "/downloaddetails",
       {}},
      {"fprs (empty values left out)",
       [] { return std::make_shared<GetChartSubscriptionsFprsDelegate>("echo", "", "na", "", "en_US", kJwt); }, "GET",
       "/api/marine/chartsubscriptions/fprs", "family=echo&region=na&locale=en_US"},
  };
  for (const Sent& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = run(c.make());
    EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_TRUE(outcome.result.has_value());
    const webtest::ReceivedRequest sent = lastRequest();
    EXPECT_EQ(sent.method, QString::fromLatin1(c.method));
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.query, c.query);
    EXPECT_EQ(sent.headers.value("authorization"), QStringLiteral("Bearer ") + kJwt);
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("dodoze-client-name"), QStringLiteral("ostrel"));
  }
  const webtest::ReceivedRequest details = received().at(3);
  EXPECT_EQ(details.headers.value("content-type"), QStringLiteral("application/json"));
  EXPECT_EQ(details.body, QByteArray(R"([{"fileName":"T0001.img","mapId":101,"productIdentifier":7}])"));
}

TEST_F(ChartSubscriptionQueries, AnswersAsRecords) {
  const auto list = run(std::make_shared<GetChartSubscriptionsDelegate>(kGuid, kJwt));
  ASSERT_FALSE(list.error);
  const auto subscriptions = list.as<GetChartSubscriptionsResponse>().chartSubscriptions();
  ASSERT_EQ(subscriptions.size(), 2);
  EXPECT_EQ(subscriptions[0].scrId(), QStringLiteral("SCR-1"));
  EXPECT_EQ(subscriptions[0].subscriptionExpirationDate().nanos(), 500000000u);
  EXPECT_EQ(subscriptions[1].subscriptionExpirationDate(), SubscriptionExpirationDate(0, 0));

  // Package and manifest MD5s arrive as Base64 and are held as lower-case hexadecimal; the
  // per-file MD5 as sent.
  const auto packages = run(std::make_shared<GetChartSubscriptionCompressedDownloadInfoDelegate>(kGuid, "SCR-1", kJwt));
  ASSERT_FALSE(packages.error);
  const auto info = packages.as<GetChartSubscriptionCompressedDownloadInfoResponse>();
  ASSERT_EQ(info.compressedFileDownloadInfos().size(), 1);
  EXPECT_EQ(info.compressedFileDownloadInfos()[0].md5(), QStringLiteral("f2f5919c54ece75b82999006ca48d8f1"));
  EXPECT_EQ(info.manifestFileDownloadInfo().md5(), QStringLiteral("0134bc17287ee7303f9cee70713a490b"));
  const auto files = run(std::make_shared<GetChartSubscriptionDownloadInfoDelegate>(kGuid, "SCR-1", kJwt));
  ASSERT_FALSE(files.error);
  const auto entries = files.as<GetChartSubscriptionDownloadInfoResponse>().subscriptionDownloadInfos();
  ASSERT_EQ(entries.size(), 1);
  ASSERT_EQ(entries[0].fileDownloadInfos().size(), 1);
  EXPECT_EQ(entries[0].fileDownloadInfos()[0].md5(), QStringLiteral("dcb266d4a9124ea03059df326eb5f290"));
  EXPECT_EQ(entries[0].fileDownloadInfos()[0].downloadFilePath(), QStringLiteral("tiles\\na\\"));
}

TEST_F(ChartSubscriptionQueries, OddAnswers) {
  const QString path = QStringLiteral("/api/marine/customers/") + kGuid + QStringLiteral("/chartsubscriptions");
  struct Case {
    const char* name;
    QByteArray body;
    bool fails;
    qsizetype subscriptions;
  };
  const Case cases[] = {
      {"null list", R"({"charts": null})", false, 0},
      {"no list", R"({})", false, 0},
      {"top level an array", R"([{"scrId": "x"}])", false, 0},
      {"not JSON", "<html>busy</html>", true, 0},
      {"empty body", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(QStringLiteral("GET"), path, 200, c.body);
    const auto outcome = run(std::make_shared<GetChartSubscriptionsDelegate>(kGuid, kJwt));
    EXPECT_EQ(bool(outcome.error), c.fails);
    if (c.fails) {
      EXPECT_FALSE(outcome.result.has_value());
    } else {
      EXPECT_EQ(outcome.as<GetChartSubscriptionsResponse>().chartSubscriptions().size(), c.subscriptions);
    }
  }
}

TEST_F(ChartSubscriptionQueries, ATokenNotHandedOutIsRefused) {
  for (const std::optional<QString>& jwt :
       {std::optional<QString>(QStringLiteral("jwt-for-SOMEONE-ELSE")),
        std::optional<QString>(QStringLiteral("forged")), std::optional<QString>()}) {
    const auto outcome = run(std::make_shared<GetChartSubscriptionsDelegate>(kGuid, jwt));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 401);
  }
  // The header is left out without a token.
  EXPECT_FALSE(lastRequest().headers.contains("authorization"));
}

TEST_F(ChartSubscriptionQueries, ValuesCannotChangeThePath) {
  const auto outcome = run(std::make_shared<GetChartSubscriptionDownloadInfoDelegate>(kGuid, "../../x?y=1", kJwt));
  EXPECT_TRUE(outcome.error);
  const webtest::ReceivedRequest sent = lastRequest();
  EXPECT_EQ(sent.target, QStringLiteral("/api/marine/customers/") + kGuid +
                             QStringLiteral("/chartsubscriptions/..%2F..%2Fx%3Fy%3D1"));
  EXPECT_TRUE(sent.query.isEmpty());
}

}  // namespace
