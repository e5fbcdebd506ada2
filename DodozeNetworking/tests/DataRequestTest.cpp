// Data requests against the simulator: status validation, the cache around each lifetime's
// expiry, the cache switch, the bridged form and failures.

#include "DodozeNetworking/DodozeNetworking.h"
#include "NetworkingSupport.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace dodozenetworking;
using namespace nettest;

namespace {

class networkingDataRequest : public ::testing::Test {
 protected:
  // The body limit a case sets lives in the program's settings: it ends with the case.
  void TearDown() override {
    platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(kMaxBodyBytesKey));
  }
  URLRequest get(const QString& rest) const { return URLRequest(simulator.url(QStringLiteral("/networking/") + rest)); }
  ostrel::test::Simulator simulator;
};

}  // namespace

TEST_F(networkingDataRequest, StatusesOutsideTheSuccessRangeAreHttpErrors) {
  const struct {
    int status;
    const char* body;  // nothing: rejected with httpError and the status
  } cases[] = {
      {200, "status 200 call 1 received 0"},
      {204, ""},
      {299, "status 299 call 1 received 0"},
      {300, nullptr},
      {304, nullptr},
      {404, nullptr},
      {500, nullptr},
  };
  RequestCache::shared();  // installs the cache looked into below
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const auto promise =
        DodozeNetworking::sendDataRequest(get(QStringLiteral("status/%1/x").arg(c.status)), CacheLength::none(), true);
    ASSERT_TRUE(settle(promise));
    if (c.body) {
      EXPECT_EQ(promise.value().value_or("not fulfilled"), QByteArray(c.body));
      continue;
    }
    EXPECT_EQ(caseOf(promise), int(DodozeNetworkingErrorCase::httpError));
    EXPECT_EQ(carriedCode(promise), c.status);
    EXPECT_EQ(DodozeNetworkingError::message(*promise.error()),
              QStringLiteral("DodozeNetworkingError - Status Code: %1").arg(c.status));
    EXPECT_EQ(DodozeNetworkingError::carried(*promise.error())->domain(),
              QLatin1String(kDodozeNetworkingErrorDomainKey));
    // A failed request stores nothing.
    EXPECT_FALSE(
        URLCache::sharedURLCache()->cachedResponseForRequest(get(QStringLiteral("status/%1/x").arg(c.status))));
  }
}

TEST_F(networkingDataRequest, AnAnswerIsServedFromTheCacheUntilItsLifetimeEnds) {
  TestClock clock;
  const struct {
    const char* name;
    CacheLength length;
  } cases[] = {
      {"default", CacheLength::defaultLength()}, {"hour", CacheLength::hour()}, {"month", CacheLength::month()},
      {"custom", CacheLength::custom(2)},        {"none", CacheLength::none()}, {"zero", CacheLength::custom(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.set(clock.start());
    const QString path = QStringLiteral("status/200/") + QString::fromLatin1(c.name);
    const auto first = DodozeNetworking::sendDataRequest(get(path), c.length);
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(first.value().value_or(""), "status 200 call 1 received 0");
    const QDateTime expiry = c.length.expirationDate();
    if (expiry > clock.start()) {
      clock.set(expiry.addMSecs(-1));
      const auto cached = DodozeNetworking::sendDataRequest(get(path), c.length);
      // Fulfilled before the call returned, without a call to the server.
      EXPECT_EQ(cached.value().value_or(""), "status 200 call 1 received 0");
      EXPECT_EQ(callCount(simulator, path), 1);
    }
    clock.set(std::max(expiry, clock.start()));
    const auto again = DodozeNetworking::sendDataRequest(get(path), c.length);
    ASSERT_TRUE(settle(again));
    EXPECT_EQ(again.value().value_or(""), "status 200 call 2 received 0");
    EXPECT_EQ(callCount(simulator, path), 2);
  }
}

TEST_F(networkingDataRequest, WithoutTheCacheTheRequestGoesOutAndReplacesTheRecord) {
  TestClock clock;
  const QString path = QStringLiteral("status/200/switch");
  ASSERT_TRUE(settle(DodozeNetworking::sendDataRequest(get(path), CacheLength::hour())));
  for (const std::optional<bool> noCache : {std::optional<bool>(true), std::optional<bool>()}) {
    const auto promise = DodozeNetworking::sendDataRequest(get(path), CacheLength::hour(), noCache);
    EXPECT_TRUE(promise.isPending());
    ASSERT_TRUE(settle(promise));
  }
  EXPECT_EQ(callCount(simulator, path), 3);
  EXPECT_EQ(DodozeNetworking::sendDataRequest(get(path), CacheLength::hour()).value().value_or(""),
            "status 200 call 3 received 0");
}

TEST_F(networkingDataRequest, BridgedFormTakesSecondsAndRejectsWithTheCaseNumberOnly) {
  TestClock clock;
  const QString path = QStringLiteral("status/200/bridged");
  // Lifetime 0 with the cache consulted: stored already expired, so the next call sends.
  ASSERT_TRUE(settle(DodozeNetworking::sendDataRequest(get(path), 0.0, false)));
  ASSERT_TRUE(settle(DodozeNetworking::sendDataRequest(get(path), 0.0, false)));
  EXPECT_EQ(callCount(simulator, path), 2);
  const auto hit = DodozeNetworking::sendDataRequest(get(QStringLiteral("status/200/bridged")), 60.0, false);
  ASSERT_TRUE(settle(hit));
  EXPECT_EQ(DodozeNetworking::sendDataRequest(get(path), 60.0, false).value().value_or(""), hit.value().value_or("x"));

  const auto failed = DodozeNetworking::sendDataRequest(get(QStringLiteral("status/404/bridged")), 60.0, false);
  ASSERT_TRUE(settle(failed));
  const Error error = *failed.error();
  EXPECT_EQ(error.domain(), QLatin1String("DodozeNetworking.DodozeNetworkingError"));
  EXPECT_EQ(error.code(), 2);
  EXPECT_TRUE(error.userInfo().isEmpty());
  EXPECT_EQ(error.underlyingError(), nullptr);
}

TEST_F(networkingDataRequest, TransportFailureKeepsTheEarlierRecord) {
  TestClock clock;
  auto server = std::make_unique<ostrel::test::Simulator>();
  const URLRequest request(server->url(QStringLiteral("/networking/status/200/gone")));
  ASSERT_TRUE(settle(DodozeNetworking::sendDataRequest(request, CacheLength::hour())));
  server.reset();  // nothing listens on the port any more
  const auto failed = DodozeNetworking::sendDataRequest(request, CacheLength::hour(), true);
  ASSERT_TRUE(settle(failed));
  EXPECT_EQ(caseOf(failed), int(DodozeNetworkingErrorCase::requestFailed));
  EXPECT_TRUE(DodozeNetworkingError::carried(*failed.error())
                  ->is(QString::fromLatin1(kURLErrorDomain), kURLErrorCannotConnectToHost));
  EXPECT_EQ(DodozeNetworking::sendDataRequest(request, CacheLength::hour()).value().value_or(""),
            "status 200 call 1 received 0");
}

TEST_F(networkingDataRequest, AnswerThatIsNotHttpIsABadResponse) {
  QTemporaryDir folder;
  ostrel::test::writeFile(folder.path() + QStringLiteral("/page.txt"), "not over HTTP");
  const auto promise = DodozeNetworking::sendDataRequest(
      URLRequest(QUrl::fromLocalFile(folder.path() + QStringLiteral("/page.txt"))), CacheLength::none(), true);
  ASSERT_TRUE(settle(promise));
  EXPECT_EQ(caseOf(promise), int(DodozeNetworkingErrorCase::badResponse));
  EXPECT_EQ(carriedCode(promise), 100);
  EXPECT_EQ(DodozeNetworkingError::message(*promise.error()),
            QStringLiteral("DodozeNetworkingError - Unable to read response as HTTPURLResponse."));
}

TEST_F(networkingDataRequest, BodiesAboveTheLimitAreCutAndNothingIsCached) {
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.networking-tests"));
  platform::UserDefaults::standard().setInteger(4096, QString::fromLatin1(kMaxBodyBytesKey));
  ASSERT_EQ(DodozeNetworking::maxBodyBytes(), 4096);
  RequestCache::shared();  // installs the cache looked into below
  for (const char* query : {"", "?chunked=1"}) {
    SCOPED_TRACE(query);
    const URLRequest request(simulator.url(QStringLiteral("/networking/bytes/100000/big")).toString() +
                             QLatin1String(query));
    const auto data = DodozeNetworking::sendDataRequest(request, CacheLength::hour(), true);
    ASSERT_TRUE(settle(data));
    EXPECT_EQ(caseOf(data), int(DodozeNetworkingErrorCase::downloadFailed));
    EXPECT_EQ(carriedCode(data), 100);
    EXPECT_FALSE(URLCache::sharedURLCache()->cachedResponseForRequest(request));
  }
  const auto upload = DodozeNetworking::sendUploadRequest(
      URLRequest(simulator.url(QStringLiteral("/networking/bytes/100000/up")), "POST"), "x");
  ASSERT_TRUE(settle(upload));
  EXPECT_EQ(caseOf(upload), int(DodozeNetworkingErrorCase::uploadFailed));
  const auto download =
      DodozeNetworking::sendDownloadRequest(URLRequest(simulator.url(QStringLiteral("/networking/bytes/100000/down"))));
  ASSERT_TRUE(settle(download));
  EXPECT_EQ(caseOf(download), int(DodozeNetworkingErrorCase::downloadFailed));
  // Within the limit all is well.
  const auto small =
      DodozeNetworking::sendDataRequest(get(QStringLiteral("bytes/4096/small")), CacheLength::none(), true);
  ASSERT_TRUE(settle(small));
  EXPECT_EQ(small.value().value_or(""), generatedBytes(4096));
}

TEST_F(networkingDataRequest, CallersAccessManagerRunsTheRequestOnItsOwnThread) {
  QNetworkAccessManager session;
  std::atomic<QThread*> settledOn{nullptr};
  const auto promise =
      DodozeNetworking::sendDataRequest(get(QStringLiteral("status/200/session")), CacheLength::none(), true, &session);
  promise.whenSettledDirect([&](const Promise<QByteArray>::Result&) { settledOn = QThread::currentThread(); });
  ASSERT_TRUE(settle(promise));
  EXPECT_EQ(promise.value().value_or(""), "status 200 call 1 received 0");
  EXPECT_EQ(settledOn.load(), session.thread());
}
