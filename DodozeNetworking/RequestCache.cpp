#include "DodozeNetworking/RequestCache.h"

#include "platform/StandardPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <cmath>
#include <list>
#include <mutex>
#include <sqlite3.h>

namespace dodozenetworking {

// ---- clock

namespace {
std::mutex gClockMutex;
Clock gClock;  // guarded by gClockMutex; empty: the system clock
}  // namespace

void setClock(Clock clock) {
  std::lock_guard lock(gClockMutex);
  gClock = std::move(clock);
}

QDateTime now() {
  Clock clock;
  {
    std::lock_guard lock(gClockMutex);
    clock = gClock;
  }
  return clock ? clock() : QDateTime::currentDateTimeUtc();
}

QDateTime CacheLength::expirationDate() const {
  const QDateTime current = now();
  if (mKind == Kind::none || !std::isfinite(mSeconds)) return current;
  // Held to about three centuries either way, so the milliseconds fit.
  const double ms = std::clamp(mSeconds * 1000.0, -1e13, 1e13);
  return current.addMSecs(qint64(std::llround(ms)));
}

// ---- URL cache

namespace {

QString keyOf(const URLRequest& request) {
  const QByteArray bodyDigest = QCryptographicHash::hash(request.httpBody, QCryptographicHash::Sha256).toHex();
  return QString::fromLatin1(request.httpMethod) + QLatin1Char(' ') + QString::fromLatin1(request.url.toEncoded()) +
         QLatin1Char(' ') + QString::fromLatin1(bodyDigest);
}

qint64 costOf(const CachedURLResponse& r) {
  qint64 cost = r.data.size() + r.response.url.toEncoded().size() + 64;
  for (const auto& [name, value] : r.response.headerFields) cost += name.size() + value.size();
  return cost;
}

QByteArray encode(const CachedURLResponse& r) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_6_0);
  s << quint32(1) << r.response.url << qint32(r.response.statusCode) << r.response.headerFields << r.data << r.userInfo;
  return out;
}

std::optional<CachedURLResponse> decode(const QByteArray& bytes) {
  QDataStream s(bytes);
  s.setVersion(QDataStream::Qt_6_0);
  quint32 version = 0;
  qint32 status = 0;
  CachedURLResponse r;
  s >> version;
  if (version != 1) return std::nullopt;
  s >> r.response.url >> status >> r.response.headerFields >> r.data >> r.userInfo;
  if (s.status() != QDataStream::Ok) return std::nullopt;
  r.response.statusCode = status;
  return r;
}

// One prepared statement, finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &mStmt, nullptr); }
  ~Statement() { sqlite3_finalize(mStmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return mStmt != nullptr; }
  Statement& bind(int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(mStmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, const QByteArray& blob) {
    sqlite3_bind_blob(mStmt, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, qint64 value) {
    sqlite3_bind_int64(mStmt, i, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return mStmt ? sqlite3_step(mStmt) : SQLITE_ERROR; }
  qint64 int64(int column) const { return sqlite3_column_int64(mStmt, column); }
  QString text(int column) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mStmt, column)),
                             sqlite3_column_bytes(mStmt, column));
  }
  QByteArray blob(int column) const {
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(mStmt, column)),
                      sqlite3_column_bytes(mStmt, column));
  }

 private:
  sqlite3_stmt* mStmt = nullptr;
};

}  // namespace

struct URLCache::Impl {
  using Entry = std::pair<QString, CachedURLResponse>;

  mutable std::mutex mutex;
  qint64 memoryCapacity;
  qint64 diskCapacity;
  QString folder;
  // Memory part: most recently used first.
  std::list<Entry> lru;
  QHash<QString, std::list<Entry>::iterator> index;
  qint64 memoryUsage = 0;
  // Disk part.
  sqlite3* db = nullptr;
  qint64 diskUsage = 0;
  qint64 lastUse = 0;

  void openDisk() {
    if (folder.isEmpty() || diskCapacity <= 0) return;
    if (!QDir().mkpath(folder)) return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = folder + QStringLiteral("/Cache.db");
    for (int attempt = 0; attempt < 2 && !db; ++attempt) {
      if (sqlite3_open_v2(file.toUtf8().constData(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
          sqlite3_exec(db,
                       "PRAGMA busy_timeout=2000;"
                       "CREATE TABLE IF NOT EXISTS responses(key TEXT PRIMARY KEY, record BLOB NOT NULL,"
                       " size INTEGER NOT NULL, used INTEGER NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS responses_used ON responses(used);",
                       nullptr, nullptr, nullptr) == SQLITE_OK) {
        break;
      }
      // A file that is no cache database is thrown away: it only ever held cached answers.
      sqlite3_close(db);
      db = nullptr;
      QFile::remove(file);
    }
    if (!db) return;
    Statement totals(db, "SELECT COALESCE(SUM(size), 0), COALESCE(MAX(used), 0) FROM responses");
    if (totals.step() == SQLITE_ROW) {
      diskUsage = totals.int64(0);
      lastUse = totals.int64(1);
    }
  }

  void removeFromMemory(const QString& key) {
    const auto it = index.find(key);
    if (it == index.end()) return;
    memoryUsage -= costOf(it.value()->second);
    lru.erase(it.value());
    index.erase(it);
  }

  void putInMemory(const QString& key, const CachedURLResponse& r) {
    removeFromMemory(key);
    const qint64 cost = costOf(r);
    if (cost > memoryCapacity) return;
    lru.emplace_front(key, r);
    index.insert(key, lru.begin());
    memoryUsage += cost;
    while (memoryUsage > memoryCapacity && !lru.empty()) removeFromMemory(lru.back().first);
  }

  void removeFromDisk(const QString& key) {
    if (!db) return;
    Statement size(db, "SELECT size FROM responses WHERE key = ?1");
    if (size.bind(1, key).step() != SQLITE_ROW) return;
    const qint64 bytes = size.int64(0);
    Statement remove(db, "DELETE FROM responses WHERE key = ?1");
    if (remove.bind(1, key).step() == SQLITE_DONE) diskUsage -= bytes;
  }

  void putOnDisk(const QString& key, const CachedURLResponse& r) {
    removeFromDisk(key);
    if (!db) return;
    const QByteArray record = encode(r);
    if (record.size() > diskCapacity) return;
    Statement insert(db, "INSERT OR REPLACE INTO responses(key, record, size, used) VALUES(?1, ?2, ?3, ?4)");
    if (insert.bind(1, key).bind(2, record).bind(3, qint64(record.size())).bind(4, ++lastUse).step() != SQLITE_DONE) {
      return;
    }
    diskUsage += record.size();
    while (diskUsage > diskCapacity) {
      Statement oldest(db, "SELECT key FROM responses ORDER BY used LIMIT 1");
      if (oldest.step() != SQLITE_ROW) break;
      const QString victim = oldest.text(0);
      const qint64 before = diskUsage;
      removeFromDisk(victim);
      if (diskUsage == before) break;
    }
  }

  std::optional<CachedURLResponse> fromDisk(const QString& key) {
    if (!db) return std::nullopt;
    Statement select(db, "SELECT record FROM responses WHERE key = ?1");
    if (select.bind(1, key).step() != SQLITE_ROW) return std::nullopt;
    auto r = decode(select.blob(0));
    if (!r) {
      removeFromDisk(key);
      return std::nullopt;
    }
    Statement touch(db, "UPDATE responses SET used = ?1 WHERE key = ?2");
    touch.bind(1, ++lastUse).bind(2, key).step();
    return r;
  }
};

URLCache::URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath) : d(std::make_unique<Impl>()) {
  d->memoryCapacity = memoryCapacity;
  d->diskCapacity = diskCapacity;
  d->folder = diskPath;
  d->openDisk();
}

URLCache::~URLCache() {
  if (d->db) sqlite3_close(d->db);
}

void URLCache::storeCachedResponse(const CachedURLResponse& response, const URLRequest& request) {
  const QString key = keyOf(request);
  std::lock_guard lock(d->mutex);
  using Policy = CachedURLResponse::StoragePolicy;
  if (response.storagePolicy == Policy::notAllowed) {
    d->removeFromMemory(key);
    d->removeFromDisk(key);
    return;
  }
  d->putInMemory(key, response);
  if (response.storagePolicy == Policy::allowed) {
    d->putOnDisk(key, response);
  } else {
    d->removeFromDisk(key);
  }
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) {
  const QString key = keyOf(request);
  std::lock_guard lock(d->mutex);
  if (const auto it = d->index.find(key); it != d->index.end()) {
    d->lru.splice(d->lru.begin(), d->lru, it.value());
    return it.value()->second;
  }
  auto fromDisk = d->fromDisk(key);
  if (fromDisk) d->putInMemory(key, *fromDisk);
  return fromDisk;
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(d->mutex);
  d->lru.clear();
  d->index.clear();
  d->memoryUsage = 0;
  if (d->db && sqlite3_exec(d->db, "DELETE FROM responses", nullptr, nullptr, nullptr) == SQLITE_OK) d->diskUsage = 0;
}

qint64 URLCache::currentMemoryUsage() const {
  std::lock_guard lock(d->mutex);
  return d->memoryUsage;
}

qint64 URLCache::currentDiskUsage() const {
  std::lock_guard lock(d->mutex);
  return d->diskUsage;
}

QString URLCache::diskPath() const { return d->folder; }

namespace {
std::mutex gSharedMutex;
std::shared_ptr<URLCache> gShared;  // guarded by gSharedMutex
}  // namespace

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
  std::lock_guard lock(gSharedMutex);
  return gShared;
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(cache);
}

QString URLCache::defaultDiskPath() {
  QString app = QCoreApplication::applicationName();
  if (app.isEmpty()) app = QStringLiteral("dodoze-ostrel");
  return platform::cachesDirectory() + QLatin1Char('/') + app + QStringLiteral("/DodozeNetworking");
}

// ---- request cache

RequestCache::RequestCache() {
  URLCache::setSharedURLCache(
      std::make_shared<URLCache>(kDefaultMemoryCacheCapacity, kDefaultDiskCacheCapacity, URLCache::defaultDiskPath()));
}

RequestCache& RequestCache::shared() {
  static RequestCache* instance = new RequestCache();
  return *instance;
}

void RequestCache::cacheResponse(const CachedURLResponse& response, const URLRequest& request) {
  if (const auto cache = URLCache::sharedURLCache()) cache->storeCachedResponse(response, request);
}

std::optional<QByteArray> RequestCache::getCachedResponse(const URLRequest& request) {
  const auto cache = URLCache::sharedURLCache();
  if (!cache) return std::nullopt;
  const auto record = cache->cachedResponseForRequest(request);
  if (!record) return std::nullopt;
  const auto date = record->userInfo.constFind(QString::fromLatin1(kCacheDateKey));
  if (date == record->userInfo.constEnd() || date->typeId() != QMetaType::QDateTime) return std::nullopt;
  if (!(now() < date->toDateTime())) return std::nullopt;
  return record->data;
}

}  // namespace dodozenetworking
