// The chart-subscription update on a card folder against the simulator: the reinstall road of a
// card without manifest, an up-to-date card that fetches nothing, the computer's room, hostile
// archives, a tampered package, the download cache file, the progress reports and the connections
// to the manifests; and the card space planning.

#include "platform/PropertyList.h"
#include "service/pellamService/operations/marine/ChartSubscriptionUpdateOperation.h"
#include "service/pellamService/operations/marine/tests/MarineTestSupport.h"

namespace {

using namespace marinetest;

ChartSubscription subscription(const QString& scrId = QStringLiteral("SCR-1")) {
  return ChartSubscription::fromJson(QJsonObject{{"scrId", scrId}, {"name", "Coastal"}});
}

struct Package {
  QList<ZipEntry> entries;
  quint64 uncompressed = 0;
};

// The value of a promise that the main thread's answers settle (the event loop runs meanwhile).
template <typename T>
std::optional<T> settled(const platform::Promise<T>& promise, Error* error = nullptr) {
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return promise.isSettled(); }, std::chrono::seconds(30)));
  return promise.isSettled() ? promise.wait(error) : std::nullopt;
}

class ChartSubscriptionUpdateTest : public MarineSimulatorTest {
 protected:
  // The subscription's download information: one package of the entries and the new manifest.
  void offer(const QList<ZipEntry>& entries, const QList<MapTile>& newRows, bool tamper = false) {
    const QByteArray zip = makeZip(entries);
    const QByteArray manifest = manifestBytes(newRows);
    quint64 uncompressed = 0;
    for (const ZipEntry& e : entries) uncompressed += quint64(e.data.size());
    packageSize = quint64(zip.size());
    manifestSize = quint64(manifest.size());
    const QString packageUrl = publish(QStringLiteral("marine/pkg-1.zip"), tamper ? zip + "x" : zip);
    const QString manifestUrl = publish(QStringLiteral("marine/manifest-1.db"), manifest);
    need = uncompressed + manifestSize;
    answer(
        QStringLiteral("marine/subscriptions/SCR-1/downloadinfo.json"),
        QJsonDocument(QJsonObject{
            {"compressedFileDownloadInfos", QJsonArray{QJsonObject{{"compressedFileSize", qint64(zip.size())},
                                                                   {"md5", md5Base64(zip)},
                                                                   {"totalUncompressedFileSize", qint64(uncompressed)},
                                                                   {"url", packageUrl}}}},
            {"manifestFileDownloadInfo",
             QJsonObject{{"fileSize", qint64(manifest.size())}, {"md5", md5Base64(manifest)}, {"url", manifestUrl}}},
        }));
  }
  // The per-file answer for the card's tiles.
  void details(const QJsonArray& files) {
    answer(QStringLiteral("marine/subscriptions/downloaddetails.json"),
           QJsonDocument(QJsonObject{{"subscriptionDownloadInfos",
                                      QJsonArray{QJsonObject{{"scrId", "SCR-1"}, {"fileDownloadInfos", files}}}}}));
  }
  // A card whose manifest holds the rows, each file on the card with its bytes.
  void cardHolds(const QList<std::pair<MapTile, QByteArray>>& files) {
    QList<MapTile> rows;
    for (const auto& [row, bytes] : files) {
      rows.append(row);
      ostrel::test::writeFile(chartFolder() + row.downloadedFilePath + row.fileName, bytes);
    }
    auto db = ChartManifestDatabase::createMapTileDb(chartFolder() + QStringLiteral("manifest.db"));
    ASSERT_TRUE(db && db->insertTiles(rows));
  }

  std::shared_ptr<ChartSubscriptionUpdateOperation> run(bool sizeCheck = false) {
    ChartSubscriptionUpdateOperation::Services services;
    services.supportFolder = support.path();
    services.freeSpace = [this](const QString& path) -> std::optional<quint64> {
      askedFreeSpaceAt = path;
      return freeSpace;
    };
    services.notify = [this](const DeviceOpProgress& p) { reports.add(p); };
    auto op = ChartSubscriptionUpdateOperation::create(card.path(), subscription(), kGuid, sizeCheck, services);
    if (!sizeCheck) {
      EXPECT_TRUE(ostrel::test::waitUntil([&] { return ended(reports.values()); }, std::chrono::seconds(30)));
    }
    return op;
  }
  QString chartFolder() const { return card.path() + QStringLiteral("/Dodoze/Charts/"); }
  qint32 lastPhase() const { return reports.values().isEmpty() ? -1 : reports.values().last().phase(); }
  QVariantMap downloadCache() const {
    return platform::PropertyList::readDictionaryOrEmpty(
        ChartSubscriptionUpdateOperation::downloadCachePath(support.path()));
  }

  QTemporaryDir card;
  QTemporaryDir support;
  quint64 freeSpace = quint64(1) << 40;
  QString askedFreeSpaceAt;
  quint64 need = 0;
  quint64 packageSize = 0;
  quint64 manifestSize = 0;
};

TEST_F(ChartSubscriptionUpdateTest, ACardWithoutManifestTakesTheReinstallRoad) {
  const QByteArray a = bytesOf("a", 5000), b = bytesOf("b", 3000);
  offer({{QStringLiteral("tiles\\a.img"), a}, {QStringLiteral("tiles/b.img"), b}, {QStringLiteral("readme.txt"), "x"}},
        {tile(1, "a.img", 10, a.size()), tile(2, "B.IMG", 10, b.size())});
  testing::internal::CaptureStdout();
  auto op = run();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("success\n"), std::string::npos) << "printed: " << printed;
  ASSERT_EQ(lastPhase(), 8)
      << (reports.values().last().info().error.value_or(Error()).localizedDescription().toStdString());
  EXPECT_TRUE(op->isReinstall());
  EXPECT_EQ(ostrel::test::readFile(chartFolder() + "tiles/a.img"), a);
  EXPECT_EQ(ostrel::test::readFile(chartFolder() + "tiles/b.img"), b);
  EXPECT_FALSE(QFile::exists(chartFolder() + "readme.txt"));  // not in the new manifest
  EXPECT_EQ(filesBelow(chartFolder()), (QStringList{"manifest.db", "tiles/a.img", "tiles/b.img"}));
  EXPECT_EQ(ChartManifestDatabase::getDbRowCount(op->dbPath()), 2);
  // The room was asked where the downloads go.
  EXPECT_EQ(askedFreeSpaceAt, support.path() + QStringLiteral("/charts"));

  // Fractions from 0 up to 1, then one closing report with 100.
  const auto all = reports.values();
  double last = 0;
  for (qsizetype i = 0; i + 1 < all.size(); ++i) {
    EXPECT_EQ(all[i].phase(), 4);
    EXPECT_GE(all[i].percentComplete(), last);
    EXPECT_LE(all[i].percentComplete(), 1.0);
    last = all[i].percentComplete();
  }
  EXPECT_DOUBLE_EQ(last, 1.0);
  EXPECT_EQ(phasesOf(all).count(8), 1);
  EXPECT_DOUBLE_EQ(all.last().percentComplete(), 100.0);
  EXPECT_TRUE(downloadCache().value(kGuid + QStringLiteral("-SCR-1")).toDateTime().isValid());
  EXPECT_FALSE(processHoldsOpen(QStringLiteral("manifest.db")));
  EXPECT_FALSE(processHoldsOpen(support.path() + QStringLiteral("/charts/")));

  // A second update finds manifest and package in the chart download folder and fetches nothing.
  reports.clear();
  const int fetched = askedUnder(QStringLiteral("/files/"));
  QFile::remove(chartFolder() + "manifest.db");
  run();
  EXPECT_EQ(lastPhase(), 8);
  EXPECT_EQ(askedUnder(QStringLiteral("/files/")), fetched);
}

// The card pulled while the subscription's files come (its folder left behind as the mount
// point): the update ends at once with the card's error, the download stopped, and no chart lands
// in the folder; until its end it counts as a running card job.
TEST_F(ChartSubscriptionUpdateTest, ACardPulledUnderTheDownloadEndsItAndNoChartLandsWhereItWas) {
  const QByteArray a = bytesOf("a", 60000);
  offer({{QStringLiteral("tiles/a.img"), a}}, {tile(1, "a.img", 10, a.size())});
  CardTable table;
  table.plug(card.path());
  ASSERT_TRUE(ostrel::test::Simulator::setRate(simulator->baseUrl(), 4000));
  ChartSubscriptionUpdateOperation::Services services;
  services.supportFolder = support.path();
  services.freeSpace = [this](const QString&) -> std::optional<quint64> { return freeSpace; };
  services.notify = [this](const DeviceOpProgress& p) { reports.add(p); };
  services.workspace = table.workspace;
  auto op = ChartSubscriptionUpdateOperation::create(card.path(), subscription(), kGuid, false, services);
  table.pullUnder(card.path(), reports);
  // The card kept the manifest the update gave it at its start, without a row, and nothing else.
  EXPECT_EQ(filesBelow(card.path()), QStringList{"Dodoze/Charts/manifest.db"});
  EXPECT_EQ(ChartManifestDatabase::getDbRowCount(op->dbPath()), 0);
  EXPECT_TRUE(downloadCache().isEmpty());
}

TEST_F(ChartSubscriptionUpdateTest, CurrentTilesFetchNothing) {
  const QByteArray t1 = bytesOf("t1", 2048);
  MapTile row = tile(101, "T0001.img", 9100, t1.size(), md5Hex(t1));
  row.downloadedFilePath = QStringLiteral("tiles/na/");
  cardHolds({{row, t1}});
  details(QJsonArray{QJsonObject{{"creationDay", 9100},
                                 {"downloadFilePath", "tiles\\na\\"},
                                 {"fileName", "T0001.img"},
                                 {"fileSize", t1.size()},
                                 {"mapId", 101},
                                 {"md5", md5Hex(t1)},
                                 {"url", publish("marine/T0001.img", t1)}}});
  auto op = run();
  EXPECT_EQ(lastPhase(), 8);
  EXPECT_FALSE(op->isReinstall());
  EXPECT_EQ(askedUnder(QStringLiteral("/files/")), 0);
  // An up-to-date card needs no packages: the compressed information is not asked.
  EXPECT_EQ(askedUnder(QStringLiteral("/api/marine/customers/") + kGuid + "/chartsubscriptions/SCR-1"), 0);
  EXPECT_EQ(askedUnder(QStringLiteral("/api/marine/customers/") + kGuid + "/chartsubscriptions/downloaddetails"), 1);
  EXPECT_FALSE(processHoldsOpen(QStringLiteral("manifest.db")));
}

TEST_F(ChartSubscriptionUpdateTest, ChangedAndRemovedTilesOnTheUpdateRoad) {
  const QByteArray oldA = bytesOf("old-a", 1000), newA = bytesOf("new-a", 1200), gone = bytesOf("gone", 500);
  cardHolds({{tile(1, "a.img", 1, oldA.size(), md5Hex(oldA)), oldA},
             {tile(2, "gone.img", 1, gone.size(), md5Hex(gone)), gone}});
  details(QJsonArray{QJsonObject{{"fileName", "A.IMG"},
                                 {"fileSize", newA.size()},
                                 {"mapId", 7},
                                 {"md5", md5Hex(newA)},
                                 {"creationDay", 2},
                                 {"fileFlags", "1A"},
                                 {"url", publish("marine/a.img", newA)}},
                     QJsonObject{{"fileName", "gone.img"},
                                 {"fileSize", gone.size()},
                                 {"mapId", 2},
                                 {"md5", md5Hex(gone)},
                                 {"removeFile", true},
                                 {"url", publish("marine/gone.img", gone)}}});
  auto op = run();
  ASSERT_EQ(lastPhase(), 8);
  EXPECT_EQ(ostrel::test::readFile(chartFolder() + "A.IMG"), newA);
  EXPECT_FALSE(QFile::exists(chartFolder() + "gone.img"));
  auto db = ChartManifestDatabase::openDatabase(op->dbPath());
  const auto rows = db->read();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].mapId, 7);
  EXPECT_EQ(rows[0].fileFlags, 26);
}

TEST_F(ChartSubscriptionUpdateTest, TheComputerMustHoldTheDownload) {
  const QByteArray a = bytesOf("a", 4000);
  offer({{QStringLiteral("a.img"), a}}, {tile(1, "a.img", 1, a.size())});
  struct Case {
    const char* name;
    qint64 slack;
    qint32 phase;
  };
  for (const Case& c : {Case{"one byte less", -1, 9}, Case{"exactly the need", 0, 8}}) {
    SCOPED_TRACE(c.name);
    reports.clear();
    freeSpace = quint64(qint64(need) + c.slack);
    run();
    EXPECT_EQ(lastPhase(), c.phase);
    if (c.phase == 9) {
      EXPECT_EQ(askedUnder(QStringLiteral("/files/")), 0);  // nothing fetched
      EXPECT_FALSE(reports.values().last().info().error.value_or(Error()).domain().isEmpty());
      EXPECT_TRUE(downloadCache().isEmpty());
    }
  }
}

TEST_F(ChartSubscriptionUpdateTest, HostileArchivesWriteNothingOutside) {
  const QString outside = card.path() + QStringLiteral("/outside");
  QDir().mkpath(outside);
  struct Case {
    const char* name;
    QList<ZipEntry> entries;
  };
  const QList<Case> cases = {
      {"climbing out", {{"ok.img", "fine"}, {"../../evil.img", "evil"}}},
      {"absolute", {{"ok.img", "fine"}, {"/tmp/evil.img", "evil"}}},
      {"backslashes climbing out", {{"ok.img", "fine"}, {"..\\..\\evil.img", "evil"}}},
      {"a link", {{"ok.img", "fine"}, {"evil.img", outside.toUtf8(), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    QDir(card.path() + "/Dodoze").removeRecursively();
    offer(c.entries, {tile(1, "ok.img", 1, 4), tile(2, "evil.img", 1, 4)});
    run();
    EXPECT_EQ(lastPhase(), 9);
    EXPECT_EQ(filesBelow(chartFolder()), QStringList{"manifest.db"});  // not even the good entry
    EXPECT_TRUE(filesBelow(outside).isEmpty());
    EXPECT_FALSE(QFile::exists(card.path() + "/Dodoze/evil.img"));
    EXPECT_EQ(ChartManifestDatabase::getDbRowCount(chartFolder() + "manifest.db"), 0);
  }
}

TEST_F(ChartSubscriptionUpdateTest, ATamperedPackageIsRemovedAndNotExtracted) {
  const QByteArray a = bytesOf("a", 4000);
  offer({{QStringLiteral("a.img"), a}}, {tile(1, "a.img", 1, a.size())}, true);
  run();
  EXPECT_EQ(lastPhase(), 9);
  EXPECT_FALSE(QFile::exists(chartFolder() + "a.img"));
  // Only the (good) manifest stays in the chart download folder.
  EXPECT_EQ(QDir(support.path() + "/charts").entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(downloadCache().isEmpty());
}

TEST_F(ChartSubscriptionUpdateTest, TheWorkedExampleOfTheCardSpaceGivesZero) {
  cardHolds(
      {{tile(1, "a.img", 1, 1000, "m1"), bytesOf("a", 1000)}, {tile(2, "b.img", 1, 500, "m2"), bytesOf("b", 500)}});
  details(QJsonArray{
      QJsonObject{{"fileName", "A.IMG"}, {"fileSize", 1200}, {"mapId", 1}, {"md5", "m3"}},
      QJsonObject{{"fileName", "b.img"}, {"fileSize", 500}, {"mapId", 2}, {"md5", "m2"}, {"removeFile", true}},
      QJsonObject{{"fileName", "c.img"}, {"fileSize", 300}, {"mapId", 3}}});
  offer({{QStringLiteral("a.img"), "x"}}, {tile(1, "a.img", 1, 1)});
  auto op = run(true);
  Error error;
  const auto space = settled(op->calculateSdSpaceNeeded(), &error);
  ASSERT_TRUE(space) << error.localizedDescription().toStdString();
  EXPECT_EQ(*space, 0);
  EXPECT_TRUE(reports.values().isEmpty());  // a size check reports no phase
  EXPECT_FALSE(processHoldsOpen(QStringLiteral("manifest.db")));
  // A card without manifest needs the packages' uncompressed size and the manifest's.
  QDir(card.path() + "/Dodoze").removeRecursively();
  auto fresh = run(true);
  const auto whole = settled(fresh->calculateSdSpaceNeeded());
  ASSERT_TRUE(whole);
  EXPECT_EQ(quint64(*whole), need);
}

TEST_F(ChartSubscriptionUpdateTest, TheComputerSpaceCountsWhatIsAlreadyThere) {
  offer({{QStringLiteral("a.img"), bytesOf("a", 4000)}}, {tile(1, "a.img", 1, 4000)});
  const QByteArray info = ostrel::test::readFile(fixtures.path() + "/marine/subscriptions/SCR-1/downloadinfo.json");
  const auto response =
      GetChartSubscriptionCompressedDownloadInfoResponse::fromJson(QJsonDocument::fromJson(info).object());
  EXPECT_EQ(ChartSubscriptionUpdateOperation::computerSpaceNeeded(response, support.path()), need);
  // A manifest larger than counted already in place: the need never wraps below zero.
  ostrel::test::writeFile(
      ChartSubscriptionUpdateOperation::chartDestination(response.manifestFileDownloadInfo().md5(), support.path()),
      QByteArray(qsizetype(need) + 10, 'x'));
  EXPECT_EQ(ChartSubscriptionUpdateOperation::computerSpaceNeeded(response, support.path()), 0u);
  // An MD5 that is not one names no file.
  EXPECT_TRUE(ChartSubscriptionUpdateOperation::chartDestination(QStringLiteral("../../x"), support.path()).isEmpty());
}

}  // namespace
