#pragma once
// Lifetimes of cached answers and the cache that keeps answered data requests.
//
// Each answered data request is stored with the moment its lifetime ends; a lookup hands the
// body back only strictly before that moment. The store underneath (URLCache) keeps records
// by method, URL and SHA-256 of the body, in memory (4 MiB, least recently used goes first)
// and in an SQLite file under $XDG_CACHE_HOME (50 MiB). The clock is injectable for tests.

#include "DodozeNetworking/URLRequest.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace dodozenetworking {

inline constexpr double kHourInterval = 3600;
inline constexpr double kDayInterval = kHourInterval * 24;
inline constexpr double kWeekInterval = kDayInterval * 7;
inline constexpr double kMonthInterval = kDayInterval * 30;  // a month is 30 days
inline constexpr double kDefaultInterval = 30;

inline constexpr char kCacheDateKey[] = "DodozeNetworkingCacheKey";
inline constexpr qint64 kDefaultMemoryCacheCapacity = 4 * 1024 * 1024;
inline constexpr qint64 kDefaultDiskCacheCapacity = 50 * 1024 * 1024;

// The current moment as the cache sees it: the system clock unless a test set another.
using Clock = std::function<QDateTime()>;
void setClock(Clock clock);  // an empty clock restores the system clock
QDateTime now();

class CacheLength {
 public:
  enum class Kind { custom, hour, day, week, month, defaultLength, none };

  static CacheLength custom(double seconds) { return CacheLength(Kind::custom, seconds); }
  static CacheLength hour() { return CacheLength(Kind::hour, kHourInterval); }
  static CacheLength day() { return CacheLength(Kind::day, kDayInterval); }
  static CacheLength week() { return CacheLength(Kind::week, kWeekInterval); }
  static CacheLength month() { return CacheLength(Kind::month, kMonthInterval); }
  static CacheLength defaultLength() { return CacheLength(Kind::defaultLength, kDefaultInterval); }
  static CacheLength none() { return CacheLength(Kind::none, 0); }

  Kind kind() const { return mKind; }
  double seconds() const { return mSeconds; }
  // Now plus the lifetime (now for none; zero or negative custom lifetimes are already over).
  QDateTime expirationDate() const;

 private:
  CacheLength(Kind kind, double seconds) : mKind(kind), mSeconds(seconds) {}
  Kind mKind;
  double mSeconds;
};

struct CachedURLResponse {
  enum class StoragePolicy { allowed, allowedInMemoryOnly, notAllowed };
  HTTPURLResponse response;
  QByteArray data;
  QVariantMap userInfo;
  StoragePolicy storagePolicy = StoragePolicy::allowed;
};

// Records by request, in memory and on disk. Thread-safe.
class URLCache {
 public:
  // An empty disk path keeps records in memory only.
  URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath);
  ~URLCache();
  URLCache(const URLCache&) = delete;
  URLCache& operator=(const URLCache&) = delete;

  // Replaces the record of an equal request (same method, URL and body).
  void storeCachedResponse(const CachedURLResponse& response, const URLRequest& request);
  // The last record stored for an equal request, or nothing.
  std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
  void removeAllCachedResponses();

  qint64 currentMemoryUsage() const;
  qint64 currentDiskUsage() const;
  QString diskPath() const;

  // The process-wide cache (none until someone installs one).
  static std::shared_ptr<URLCache> sharedURLCache();
  static void setSharedURLCache(std::shared_ptr<URLCache> cache);
  // The folder of the default disk file: $XDG_CACHE_HOME/<application>/DodozeNetworking.
  static QString defaultDiskPath();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

class RequestCache {
 public:
  // Created on first use, from any thread, once; installs the library's URL cache.
  static RequestCache& shared();

  void cacheResponse(const CachedURLResponse& response, const URLRequest& request);
  // The body while its lifetime lasts; nothing for a record without a date under kCacheDateKey.
  std::optional<QByteArray> getCachedResponse(const URLRequest& request);

 private:
  RequestCache();
};

}  // namespace dodozenetworking
