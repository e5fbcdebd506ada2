// The download of one map file from the simulator (empty file, a file replaced, missing folders,
// a cancel seen in a progress report, a missing file and an MD5 that does not match, a cut file
// fetched whole the next time), the deliverable option a file is downloaded in, and the prune of
// the universal map cache.

#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/operations/MapDownloadDelegate.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/MapCache.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using maptest::generated;
QString md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

struct Outcome {
  bool fulfilled = false;
  Error error;
  qint64 reported = 0;
  int reports = 0;
};

class MapDownloadTest : public ::testing::Test {
 protected:
  // Downloads `path` of the simulator to `destination`; `cancelAfter` reports answers cancelled.
  Outcome download(const QString& path, const QString& destination, const MapDownloadDelegate::Expected& expected,
                   int cancelAfter = -1) {
    return download(sim.url(path), destination, expected, cancelAfter);
  }
  Outcome download(const QUrl& url, const QString& destination, const MapDownloadDelegate::Expected& expected,
                   int cancelAfter = -1) {
    auto outcome = std::make_shared<Outcome>();
    auto reports = std::make_shared<std::atomic<int>>(0);
    auto reported = std::make_shared<std::atomic<qint64>>(0);
    platform::Promise<void> promise;
    auto delegate = std::make_shared<MapDownloadDelegate>(
        promise, destination,
        [reports, reported](qint64 bytes) {
          ++*reports;
          *reported += bytes;
        },
        [reports, cancelAfter] { return cancelAfter >= 0 && reports->load() > cancelAfter; });
    delegate->start(url, expected, queue);
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return promise.isSettled(); }, std::chrono::seconds(30)));
    outcome->fulfilled = promise.wait(&outcome->error).has_value();
    outcome->reported = reported->load();
    outcome->reports = reports->load();
    return *outcome;
  }

  // The requests the simulator saw for a download path.
  QJsonArray requestLog(QString path) {
    QNetworkAccessManager manager;
    path.replace(QStringLiteral("/downloads/"), QStringLiteral("/downloads-log/"));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(sim.url(path))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return QJsonDocument::fromJson(reply->readAll()).array();
  }

  ostrel::test::Simulator sim;
  QTemporaryDir dir;
  std::shared_ptr<DownloadManager> queue = DownloadManager::create(MapDownloadDelegate::mapDownloadOptions());
};

TEST_F(MapDownloadTest, FilesArriveWholeWhereTheOperationWantsThem) {
  const QByteArray body = generated(300'000, 7);
  const QString destination = dir.path() + QStringLiteral("/a/b/c/map.img");  // folders made on the way
  Outcome outcome = download(QStringLiteral("/downloads/-/300000/7/map.img"), destination, {md5Hex(body), 300'000});
  EXPECT_TRUE(outcome.fulfilled) << outcome.error.localizedDescription().toStdString();
  EXPECT_EQ(ostrel::test::readFile(destination), body);
  EXPECT_EQ(outcome.reported, 300'000);  // increments, adding up to the file
  EXPECT_GE(outcome.reports, 1);
  EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".partial")));

  // A file that lies there is replaced.
  const QByteArray other = generated(5000, 8);
  outcome = download(QStringLiteral("/downloads/-/5000/8/map.img"), destination, {md5Hex(other), 5000});
  EXPECT_TRUE(outcome.fulfilled);
  EXPECT_EQ(ostrel::test::readFile(destination), other);

  // An empty file is a file too.
  const QString empty = dir.path() + QStringLiteral("/empty.img");
  outcome = download(QStringLiteral("/downloads/-/0/1/empty.img"), empty, {md5Hex({}), 0});
  EXPECT_TRUE(outcome.fulfilled);
  EXPECT_TRUE(QFileInfo(empty).isFile());
  EXPECT_EQ(QFileInfo(empty).size(), 0);
  EXPECT_EQ(outcome.reported, 0);
}

TEST_F(MapDownloadTest, FailuresLeaveNothingAtTheDestination) {
  const QByteArray body = generated(200'000, 3);
  struct Row {
    const char* name;
    QString path;
    MapDownloadDelegate::Expected expected;
    int cancelAfter;
    qint64 code;
  };
  const QList<Row> rows = {
      {"not found",
       QStringLiteral("/downloads/status=404/200000/3/m.img"),
       {md5Hex(body), 200'000},
       -1,
       kUniversalMapDownloadError},
      {"an MD5 that does not match",
       QStringLiteral("/downloads/-/200000/3/m.img"),
       {md5Hex("other"), 200'000},
       -1,
       kUniversalMapDownloadError},
      {"a size that does not match",
       QStringLiteral("/downloads/-/200000/3/m.img"),
       {md5Hex(body), 199'999},
       -1,
       kUniversalMapDownloadError},
      {"a cut transfer",
       QStringLiteral("/downloads/cut=50000/200000/3/m.img"),
       {md5Hex(body), 200'000},
       -1,
       kUniversalMapDownloadError},
      {"cancelled in a progress report",
       QStringLiteral("/downloads/rate=100000/200000/3/m.img"),
       {md5Hex(body), 200'000},
       0,
       kUniversalMapCancelled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString destination = dir.path() + QStringLiteral("/failed/m.img");
    const Outcome outcome = download(row.path, destination, row.expected, row.cancelAfter);
    EXPECT_FALSE(outcome.fulfilled);
    EXPECT_EQ(outcome.error.domain(), QLatin1String(kUniversalMapOperationErrorDomain));
    EXPECT_EQ(outcome.error.code(), row.code);
    EXPECT_FALSE(QFileInfo::exists(destination));
  }
}

TEST_F(MapDownloadTest, AFileThatFailedIsFetchedWholeNextTime) {
  const QByteArray body = generated(200'000, 4);
  const QString path = QStringLiteral("/downloads/cut=50000*1/200000/4/m.img");  // the first request is cut
  const QString destination = dir.path() + QStringLiteral("/again/m.img");
  Outcome outcome = download(path, destination, {md5Hex(body), 200'000});
  EXPECT_FALSE(outcome.fulfilled);
  EXPECT_EQ(outcome.error.code(), kUniversalMapDownloadError);
  EXPECT_FALSE(QFileInfo::exists(destination));
  EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".partial")));  // nothing kept to resume from

  // A query of its own: the simulator takes a repeat of a cut request for Qt's own resend.
  QUrl again = sim.url(path);
  again.setQuery(QStringLiteral("again"));
  outcome = download(again, destination, {md5Hex(body), 200'000});
  EXPECT_TRUE(outcome.fulfilled) << outcome.error.localizedDescription().toStdString();
  EXPECT_EQ(ostrel::test::readFile(destination), body);
  const QJsonArray log = requestLog(path);
  ASSERT_GE(log.size(), 2);
  for (const auto& request : log) {
    EXPECT_TRUE(request.toObject().value(QStringLiteral("range")).toString().isEmpty()) << "a part was asked for";
  }
}

TEST(DeliverableOption, TheFirstOfType1IsDownloaded) {
  auto fileWith = [](const QByteArray& options) {
    return Content::fromJson(
        QJsonDocument::fromJson("{\"fileName\":\"f\",\"deliverableOptions\":" + options + "}").object());
  };
  EXPECT_EQ(getDeliverableOption(fileWith(R"([{"type":2,"url":"two"},{"type":1,"url":"one"}])"))->url(), "one");
  EXPECT_EQ(getDeliverableOption(fileWith(R"([{"type":1,"url":"first"},{"type":1,"url":"second"}])"))->url(), "first");
  for (const QByteArray& none : {QByteArray("[]"), QByteArray(R"([{"type":2},{"type":3}])")}) {
    Error error;
    EXPECT_FALSE(getDeliverableOption(fileWith(none), &error));
    EXPECT_TRUE(error.is(QLatin1String(kUniversalMapOperationErrorDomain), kUniversalMapDownloadError));
  }
}

// The cache lives in the test's own home folder; each case starts from an empty one.
class MapCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(cache.folderPath()).removeRecursively();
    QFile::remove(cache.recordPath());
  }
  static QString b64(const QByteArray& digest) { return QString::fromLatin1(digest.toBase64()); }
  static QByteArray digest(char fill) { return QByteArray(16, fill); }
  void putCached(const QString& name) const { ostrel::test::writeFile(cache.folderPath() + "/" + name, "x"); }
  QStringList entries() const {
    return QDir(cache.folderPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  static QString hex(char fill) { return QString::fromLatin1(digest(fill).toHex()); }

  MapCache& cache = MapCache::forKind(MapCache::Kind::UniversalMaps);
};

TEST_F(MapCacheTest, NamesAndPlaces) {
  QByteArray bytes;
  for (char i = 0; i < 16; ++i) bytes.append(i);
  EXPECT_EQ(MapCache::hexMd5FromBase64(b64(bytes)), QStringLiteral("000102030405060708090a0b0c0d0e0f"));
  for (const QString& bad :
       {QStringLiteral("AAEC AwQF"), QStringLiteral("AAECAw\nQF"), QStringLiteral("%%%"), QString()}) {
    Error error;
    EXPECT_FALSE(MapCache::hexMd5FromBase64(bad, &error)) << bad.toStdString();
    EXPECT_EQ(error.code(), kUniversalMapDownloadError);
  }
  EXPECT_EQ(cache.localPath(b64(bytes)),
            NonVol::appSupportPath() + QStringLiteral("/UniversalMaps/000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(MapCache::forKind(MapCache::Kind::UpdatableSdCardMaps).localPath(b64(bytes)),
            NonVol::appSupportPath() + QStringLiteral("/UpdatableSdCardMap/000102030405060708090a0b0c0d0e0f"));
  EXPECT_FALSE(QFileInfo::exists(cache.folderPath()));  // nothing touched
}

TEST_F(MapCacheTest, PruneTable) {
  using R = MapCache::Record;
  const R a79{b64(digest('a')), "CNEU", 7, 9};
  const R b79{b64(digest('b')), "CNEU", 7, 9};
  const R a710{b64(digest('c')), "CNEU", 7, 10};
  const R topo{b64(digest('t')), "TOPO", 1, 0};

  // First run: the folder and the record are made, nothing is deleted.
  ASSERT_TRUE(cache.prune({a79, b79}));
  EXPECT_TRUE(QFileInfo(cache.folderPath()).isDir());
  EXPECT_EQ(cache.storedRecords(), (QList<R>{a79, b79}));
  putCached(hex('a'));
  putCached(hex('b'));

  // The same release again: each record once, nothing deleted.
  ASSERT_TRUE(cache.prune({a79}));
  EXPECT_EQ(cache.storedRecords(), (QList<R>{a79, b79}));
  EXPECT_EQ(entries(), (QStringList{hex('a'), hex('b')}));

  // 7.10 is newer than 7.9; another product group keeps its own; strays, hidden entries and
  // folders go.
  putCached(QStringLiteral("stray"));
  putCached(QStringLiteral(".hidden"));
  QDir().mkpath(cache.folderPath() + QStringLiteral("/folder/inside"));
  {
    const auto lease = cache.prune({a710, topo});
    ASSERT_TRUE(lease);
    EXPECT_EQ(cache.storedRecords(), (QList<R>{a710, topo}));
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();

    // While its lease lasts, an operation's file is not pruned, even by a newer release.
    putCached(hex('c'));
    putCached(hex('c') + QStringLiteral(".partial"));
    const R newer{b64(digest('d')), "CNEU", 8, 0};
    ASSERT_TRUE(cache.prune({newer}));
    EXPECT_EQ(cache.storedRecords(), (QList<R>{topo, newer}));
    EXPECT_EQ(entries(), (QStringList{hex('c'), hex('c') + QStringLiteral(".partial")}));
  }
  ASSERT_TRUE(cache.prune({}));
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(MapCacheTest, CorruptRecordsAndBadDigests) {
  using R = MapCache::Record;
  const R fresh{b64(digest('f')), "CNEU", 1, 0};
  QDir().mkpath(cache.folderPath());
  putCached(hex('o'));
  for (const QByteArray& corrupt : {QByteArray("not a list"), QByteArray()}) {
    ostrel::test::writeFile(cache.recordPath(), corrupt);
    ASSERT_TRUE(cache.prune({fresh}));
    EXPECT_EQ(cache.storedRecords(), QList<R>{fresh});
    EXPECT_TRUE(entries().isEmpty());
  }
  // A record of the wrong shape reads as none.
  ASSERT_TRUE(platform::PropertyList::write(cache.recordPath(), QVariantList{QVariantMap{{"md5", "AAAA"}}}));
  EXPECT_TRUE(cache.storedRecords().isEmpty());

  // A stored record whose MD5 is not base64 names no file: it is dropped, not a failure for
  // every later prune.
  ASSERT_TRUE(platform::PropertyList::write(
      cache.recordPath(),
      QVariantList{QVariantMap{
          {"md5", "not base64!"}, {"productGroupCode", "CNEU"}, {"majorVersion", 9}, {"minorVersion", 0}}}));
  ASSERT_TRUE(cache.prune({fresh}));
  EXPECT_EQ(cache.storedRecords(), QList<R>{fresh});

  // An incoming file without a usable MD5 fails the prune before anything changes.
  putCached(QStringLiteral("stray"));
  Error error;
  EXPECT_FALSE(cache.prune({R{QStringLiteral("no!"), "CNEU", 2, 0}}, &error));
  EXPECT_EQ(error.code(), kUniversalMapDownloadError);
  EXPECT_EQ(cache.storedRecords(), QList<R>{fresh});
  EXPECT_EQ(entries(), QStringList{QStringLiteral("stray")});
}

}  // namespace
