// The sign-in token exchanges against the simulator: what each sends and what it makes of
// the answer.

#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QUrlQuery>
#include <mutex>

namespace {

class TokenExchange : public webtest::SimulatorTest {
 protected:
  ServicesOAuthInfo customerTokens() {
    ServicesOAuthInfo info;
    info.setAccessToken(QStringLiteral("acc"));
    info.setTokenType(QStringLiteral("Bearer"));
    info.setCustomerId(QStringLiteral("C0FFEE00+1"));
    info.setExpirationTime(timeIntervalSinceReferenceDate() + 600);
    return info;
  }
};

TEST_F(TokenExchange, TicketToTokensEncodesEveryFormValue) {
  const QString ticket = QStringLiteral("ST-1+2&x=%y");
  const auto outcome = run(std::make_shared<ServicesTicketToTokenDelegate>(ticket));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const auto tokens = outcome.as<ServicesOAuthInfo>();
  EXPECT_EQ(tokens.accessToken(), QStringLiteral("access-for-") + ticket);  // the server read the ticket intact
  EXPECT_EQ(tokens.refreshToken(), QStringLiteral("refresh-for-") + ticket);

  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.path, QStringLiteral("/api/oauth/token"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/x-www-form-urlencoded"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("accept-encoding")), QStringLiteral("en_US"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("accept-charset")), QStringLiteral("UTF-8"));
  EXPECT_EQ(sent.body, "grant_type=service_ticket&client_id=WBVZGA_HBHOOP&service_url=" +
                           QUrl::toPercentEncoding(ServerUtil::ssoEmbedURL().toString()) +
                           "&service_ticket=ST-1%2B2%26x%3D%25y");
}

TEST_F(TokenExchange, AutoLoginReadsTheTicketItemOfTheFinalUrl) {
  const auto outcome =
      run(std::make_shared<ServicesAutoLoginDelegate>(QStringLiteral("lt=1&2"), QStringLiteral("https://x/?a=b")));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QString>(), QStringLiteral("ST-lt=1&2"));
  // The login, then the page it redirected to. Qt's HTTP layer at times sends the login once
  // more on its first connection while the page comes over a second one (the reply is still
  // one), so a login may follow the page; nothing else is asked for.
  const auto all = received();
  ASSERT_FALSE(all.isEmpty());
  const QString loginQuery = QStringLiteral("logintoken=lt%3D1%262&service=https%3A%2F%2Fx%2F%3Fa%3Db");
  EXPECT_EQ(all[0].path, QStringLiteral("/sso/login"));
  EXPECT_EQ(all[0].query, loginQuery);
  qsizetype pages = 0;
  for (const auto& request : all) {
    if (request.path == QStringLiteral("/sso/done")) {
      ++pages;
      EXPECT_EQ(request.query, QStringLiteral("service=x%3Dy&ticket=ST-lt%3D1%262"));
    } else {
      EXPECT_EQ(request.path, QStringLiteral("/sso/login"));
      EXPECT_EQ(request.query, loginQuery);
    }
  }
  EXPECT_GE(pages, 1);

  const QUrl sso(QStringLiteral("https://sso.dodoze.com/"));
  EXPECT_EQ(ServicesAutoLoginDelegate::ticketFromUrl(
                QUrl(QStringLiteral("https://sso.dodoze.com/done?x=1&ticket=ST%2B9")), sso),
            QStringLiteral("ST+9"));
  EXPECT_FALSE(ServicesAutoLoginDelegate::ticketFromUrl(QUrl(QStringLiteral("https://sso.dodoze.com/done?x=1")), sso));
  EXPECT_FALSE(ServicesAutoLoginDelegate::ticketFromUrl(QUrl(QStringLiteral("https://evil.example/dodoze?ticket=ST-1")),
                                                        sso));  // another host
  EXPECT_FALSE(ServicesAutoLoginDelegate::ticketFromUrl(
      QUrl(QStringLiteral("https://sso.dodoze.com.evil.example/?ticket=ST-1")), sso));
}

TEST_F(TokenExchange, DeviceTokenToItTokensIsSignedAndStored) {
  const OAuthInfo device(QStringLiteral("dev-token+/=1"), QStringLiteral("dev-secret&%=1"), QStringLiteral("rider"));
  const auto outcome = run(std::make_shared<KinexaTokenToITTokenDelegate>(42u, device));
  ASSERT_FALSE(outcome.error)
      << outcome.error->localizedDescription().toStdString();  // the simulator checked the signature
  const auto data = outcome.as<ITServicesData>();
  EXPECT_EQ(data.oauthInfo().accessToken(), QStringLiteral("it-dev-token+/=1"));
  EXPECT_EQ(data.customerId(), QStringLiteral("C0FFEE00-1234-4321-8888-000000000001"));
  EXPECT_TRUE(data.email().isEmpty());
  EXPECT_EQ(OAuthUtil::sharedInstance().retrieveItInfoForKey(QStringLiteral("42"), nullptr)->oauthInfo().accessToken(),
            data.oauthInfo().accessToken());
  const auto sent = lastRequest();
  EXPECT_EQ(sent.json().value(QStringLiteral("kinexaAccessToken")).toString(), QStringLiteral("dev-token+/=1"));
  EXPECT_EQ(sent.json().value(QStringLiteral("itOAuthClientId")).toString(), QStringLiteral("WBVZGA_HBHOOP"));
  EXPECT_TRUE(sent.headers.value(QStringLiteral("authorization")).startsWith(QStringLiteral("OAuth ")));

  // A token the server does not know is refused by it.
  const auto refused = run(std::make_shared<KinexaTokenToITTokenDelegate>(
      43u, OAuthInfo(QStringLiteral("unknown"), QStringLiteral("s"), {})));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), 401);

  // An answer that is not JSON stores nothing.
  script(QStringLiteral("POST"), QStringLiteral("/oauthTokenExchangeService/kinexaToIT"), 200, "<html>");
  const auto broken = run(std::make_shared<KinexaTokenToITTokenDelegate>(44u, device));
  ASSERT_TRUE(broken.error);
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveItInfoForKey(QStringLiteral("44"), nullptr));
}

TEST_F(TokenExchange, ItInfoForDeviceFetchesOnlyWhenNeeded) {
  // The completion may come on the request layer's background queue.
  auto fetch = [](quint32 unit) {
    struct Result {
      std::mutex mutex;
      std::optional<std::optional<ITServicesData>> data;
    };
    auto done = std::make_shared<Result>();
    OAuthUtil::sharedInstance().retrieveItInfoForDevice(
        unit, [done](const std::optional<ITServicesData>& data, const std::optional<Error>&) {
          std::lock_guard lock(done->mutex);
          done->data = data;
        });
    ostrel::test::waitUntil([&] {
      std::lock_guard lock(done->mutex);
      return done->data.has_value();
    });
    std::lock_guard lock(done->mutex);
    return done->data.value_or(std::nullopt);
  };
  EXPECT_FALSE(fetch(3000000001u));  // no sign-in: nothing
  EXPECT_TRUE(received().isEmpty());
  signInDevice(3000000001u);
  ASSERT_TRUE(fetch(3000000001u));
  EXPECT_EQ(received().size(), 1);
  ASSERT_TRUE(fetch(3000000001u));  // stored now
  EXPECT_EQ(received().size(), 1);
}

TEST_F(TokenExchange, CustomerRecordsJwtPasswordAndWebToken) {
  const ServicesOAuthInfo tokens = customerTokens();

  auto outcome = run(std::make_shared<DodozeCustomerDelegate>(tokens));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<DodozeCustomerInfo>().email, QStringLiteral("rider@example.com"));
  EXPECT_EQ(outcome.as<DodozeCustomerInfo>().customerId, QStringLiteral("C0FFEE00+1"));
  EXPECT_EQ(lastRequest().path, QStringLiteral("/customerBusinessServices/rest/DodozeCustomer/customers/C0FFEE00+1/"));
  EXPECT_EQ(lastRequest().target,
            QStringLiteral("/customerBusinessServices/rest/DodozeCustomer/customers/C0FFEE00%2B1/"));
  EXPECT_EQ(lastRequest().headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer acc"));

  outcome = run(std::make_shared<MyDodozeDelegate>(tokens));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<MyDodozeAccountInfo>().identifier, QStringLiteral("md-42"));
  EXPECT_EQ(lastRequest().query, QStringLiteral("systemName=MY_DODOZE"));
  script(QStringLiteral("GET"),
         QStringLiteral("/customerBusinessServices/rest/DodozeCustomer/customers/C0FFEE00+1/foreignSystemIdentifiers"),
         200, "[]");
  outcome = run(std::make_shared<MyDodozeDelegate>(tokens));
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());

  outcome = run(std::make_shared<ITTokenToJWTDelegate>(QStringLiteral("GUID 1"), tokens));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<GetJWTResponse>().jwt, QStringLiteral("jwt-for-GUID 1"));
  EXPECT_EQ(lastRequest().target, QStringLiteral("/api/auth/tokens/GUID%201"));
  EXPECT_EQ(lastRequest().method, QStringLiteral("POST"));
  script(QStringLiteral("POST"), QStringLiteral("/api/auth/tokens/G"), 200);
  outcome = run(std::make_shared<ITTokenToJWTDelegate>(QStringLiteral("G"), tokens));
  EXPECT_FALSE(outcome.error);  // no answer: no result, no error
  EXPECT_FALSE(outcome.result.has_value());

  outcome = run(std::make_shared<CheckPasswordDelegate>(QStringLiteral("correct horse"), tokens));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QString>(), QStringLiteral("pct-7f3a"));
  EXPECT_EQ(lastRequest().headers.value(QStringLiteral("x-dodoze-client-id")), QStringLiteral("WBVZGA_HBHOOP"));
  outcome = run(std::make_shared<CheckPasswordDelegate>(QStringLiteral("wrong"), tokens));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), 401);

  outcome = run(std::make_shared<GetWebTokenDelegate>(
      3000000001u,
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"), {})));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<GetWebTokenResponse>().webToken, QStringLiteral("wt-1"));
  EXPECT_EQ(outcome.as<GetWebTokenResponse>().usageCount, 3);
}

}  // namespace
