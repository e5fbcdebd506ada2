// The response cache: lifetimes, what counts as a record of ours, memory and disk parts.

#include "DodozeNetworking/RequestCache.h"
#include "NetworkingSupport.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace dodozenetworking;

namespace {

CachedURLResponse record(const QByteArray& body, const QVariantMap& userInfo = {}) {
  CachedURLResponse r;
  r.response.statusCode = 200;
  r.response.url = QUrl(QStringLiteral("http://127.0.0.1/x"));
  r.data = body;
  r.userInfo = userInfo;
  return r;
}

URLRequest request(const QString& path, const QByteArray& method = "GET", const QByteArray& body = {}) {
  return URLRequest(QUrl(QStringLiteral("http://127.0.0.1") + path), method, body);
}

}  // namespace

TEST(networkingCache, LifetimesEndAtTheirExpiryMoment) {
  nettest::TestClock clock;
  const struct {
    const char* name;
    CacheLength length;
    qint64 seconds;
  } cases[] = {
      {"default", CacheLength::defaultLength(), 30},
      {"hour", CacheLength::hour(), 3600},
      {"day", CacheLength::day(), 86400},
      {"week", CacheLength::week(), 604800},
      {"month of 30 days", CacheLength::month(), 2592000},
      {"custom", CacheLength::custom(12.5), 12},
      {"none", CacheLength::none(), 0},
      {"custom zero", CacheLength::custom(0), 0},
      {"custom negative", CacheLength::custom(-5), -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.set(clock.start());
    const URLRequest r = request(QStringLiteral("/") + QString::fromLatin1(c.name));
    RequestCache::shared().cacheResponse(
        record("body", {{QString::fromLatin1(kCacheDateKey), c.length.expirationDate()}}), r);
    const QDateTime expiry = c.length.expirationDate();
    if (c.seconds > 0) {
      EXPECT_EQ(clock.start().secsTo(expiry), c.seconds);
      clock.set(expiry.addMSecs(-1));
      EXPECT_EQ(RequestCache::shared().getCachedResponse(r).value_or("miss"), "body");
    }
    // At the expiry moment, and for none, zero and negative lifetimes at once: a miss.
    clock.set(std::max(expiry, clock.start()));
    EXPECT_FALSE(RequestCache::shared().getCachedResponse(r));
  }
}

TEST(networkingCache, OnlyRecordsWithAnExpiryDateAreOurs) {
  nettest::TestClock clock;
  const URLRequest r = request(QStringLiteral("/foreign"));
  RequestCache::shared().cacheResponse(record("a"), r);
  EXPECT_FALSE(RequestCache::shared().getCachedResponse(r));
  RequestCache::shared().cacheResponse(record("b", {{QString::fromLatin1(kCacheDateKey), QStringLiteral("tomorrow")}}),
                                       r);
  EXPECT_FALSE(RequestCache::shared().getCachedResponse(r));
  RequestCache::shared().cacheResponse(record("c", {{QString::fromLatin1(kCacheDateKey), clock.start().addSecs(5)}}),
                                       r);
  EXPECT_EQ(RequestCache::shared().getCachedResponse(r).value_or("miss"), "c");
}

TEST(networkingCache, RequestsAreEqualByMethodUrlAndBody) {
  URLCache cache(kDefaultMemoryCacheCapacity, 0, QString());
  cache.storeCachedResponse(record("get"), request(QStringLiteral("/a")));
  cache.storeCachedResponse(record("post x"), request(QStringLiteral("/a"), "POST", "x"));
  cache.storeCachedResponse(record("post y"), request(QStringLiteral("/a"), "POST", "y"));
  EXPECT_EQ(cache.cachedResponseForRequest(request(QStringLiteral("/a")))->data, "get");
  EXPECT_EQ(cache.cachedResponseForRequest(request(QStringLiteral("/a"), "POST", "x"))->data, "post x");
  EXPECT_EQ(cache.cachedResponseForRequest(request(QStringLiteral("/a"), "POST", "y"))->data, "post y");
  EXPECT_FALSE(cache.cachedResponseForRequest(request(QStringLiteral("/b"))));
  // A store replaces the record of an equal request.
  cache.storeCachedResponse(record("get 2"), request(QStringLiteral("/a")));
  EXPECT_EQ(cache.cachedResponseForRequest(request(QStringLiteral("/a")))->data, "get 2");
}

TEST(networkingCache, MemoryPartDropsTheLeastRecentlyUsed) {
  URLCache cache(1000, 0, QString());
  const QByteArray body(300, 'x');
  cache.storeCachedResponse(record(body), request(QStringLiteral("/1")));
  cache.storeCachedResponse(record(body), request(QStringLiteral("/2")));
  ASSERT_TRUE(cache.cachedResponseForRequest(request(QStringLiteral("/1"))));  // /1 is now the most recent
  cache.storeCachedResponse(record(body), request(QStringLiteral("/3")));
  EXPECT_TRUE(cache.cachedResponseForRequest(request(QStringLiteral("/1"))));
  EXPECT_FALSE(cache.cachedResponseForRequest(request(QStringLiteral("/2"))));
  EXPECT_TRUE(cache.cachedResponseForRequest(request(QStringLiteral("/3"))));
  EXPECT_LE(cache.currentMemoryUsage(), 1000);
  // A record larger than the whole part is not kept.
  cache.storeCachedResponse(record(QByteArray(2000, 'y')), request(QStringLiteral("/big")));
  EXPECT_FALSE(cache.cachedResponseForRequest(request(QStringLiteral("/big"))));
}

TEST(networkingCache, DiskPartOutlivesTheProcessAndKeepsToItsCapacity) {
  QTemporaryDir folder;
  const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1'900'000'000'000, Qt::UTC);
  {
    URLCache cache(kDefaultMemoryCacheCapacity, 10'000, folder.path());
    auto r = record("kept", {{QString::fromLatin1(kCacheDateKey), expiry}});
    r.response.headerFields = {{"Content-Type", "text/plain"}};
    r.response.statusCode = 203;
    cache.storeCachedResponse(r, request(QStringLiteral("/kept")));
    auto memoryOnly = record("memory");
    memoryOnly.storagePolicy = CachedURLResponse::StoragePolicy::allowedInMemoryOnly;
    cache.storeCachedResponse(memoryOnly, request(QStringLiteral("/memory")));
  }
  URLCache reopened(kDefaultMemoryCacheCapacity, 10'000, folder.path());
  const auto kept = reopened.cachedResponseForRequest(request(QStringLiteral("/kept")));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->data, "kept");
  EXPECT_EQ(kept->response.statusCode, 203);
  EXPECT_EQ(kept->response.headerFields.value(0).second, "text/plain");
  EXPECT_EQ(kept->userInfo.value(QString::fromLatin1(kCacheDateKey)).toDateTime(), expiry);
  EXPECT_FALSE(reopened.cachedResponseForRequest(request(QStringLiteral("/memory"))));

  // Ten records of about 3 KB in a part of 10 KB: the oldest go.
  for (int i = 0; i < 10; ++i) {
    reopened.storeCachedResponse(record(QByteArray(3000, char('a' + i))), request(QStringLiteral("/r%1").arg(i)));
  }
  EXPECT_LE(reopened.currentDiskUsage(), 10'000);
  URLCache third(kDefaultMemoryCacheCapacity, 10'000, folder.path());
  EXPECT_FALSE(third.cachedResponseForRequest(request(QStringLiteral("/r0"))));
  EXPECT_TRUE(third.cachedResponseForRequest(request(QStringLiteral("/r9"))));
}

TEST(networkingCache, SharedCacheIsMadeOnceAndLivesUnderTheCacheFolder) {
  std::set<RequestCache*> seen;
  std::mutex mutex;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      RequestCache* c = &RequestCache::shared();
      std::lock_guard lock(mutex);
      seen.insert(c);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 1u);
  const auto shared = URLCache::sharedURLCache();
  ASSERT_TRUE(shared);
  EXPECT_TRUE(shared->diskPath().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
  RequestCache::shared();
  EXPECT_EQ(URLCache::sharedURLCache(), shared);
}
