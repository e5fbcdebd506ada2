// The universal map update on the sample navigator (its card a second volume of the same USB
// device), its map files from the simulator's download routes: installs to internal storage and
// to the card with the external-name rules, a move between storages, removals only, failed
// downloads, a cancel, an unplug in the middle of a copy (plugged in again in time or not), unsafe
// names and addresses, a map that does not fit, the device blocked after an update, one telemetry
// event per map, and the progress figures.

#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/UniversalMapUpdateOperation.h"
#include "service/pellamService/operations/map/tests/MapTestSupport.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"
#include "tests/support/Simulator.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QThreadPool>

namespace {

using maptest::json;

using maptest::generated;

// One file of a map: where it goes, and the simulator's file it is.
struct MapFile {
  QString fileName;
  QString externalFileName;
  quint64 size = 1000;
  quint64 seed = 1;
  QString faults = QStringLiteral("-");
};

// A copy agent that can fail a transfer call after copying its first file (a device pulled out
// in the middle of a copy): `unplug` pulls it out and says so (false: this copy goes through).
class UnpluggingAgent : public maptest::ScriptedAgent {
 public:
  UnpluggingAgent(std::shared_ptr<maptest::AgentScript> script, DeviceAgentPtr real, std::function<bool()> unplug)
      : ScriptedAgent(script, real), mReal(std::move(real)), mUnplug(std::move(unplug)) {}
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    if (!mUnplug || objects.isEmpty()) return mReal->transferFiles(objects, progress, error);
    mReal->transferFiles(objects.mid(0, 1), progress, nullptr);
    if (!mUnplug()) return mReal->transferFiles(objects.mid(1), progress, error);
    if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
    return false;
  }

 private:
  const DeviceAgentPtr mReal;
  const std::function<bool()> mUnplug;
};

class UniversalMapUpdateTest : public maptest::NavigatorFixture {
 protected:
  void SetUp() override {
    NavigatorFixture::SetUp();
    OperationEnvironment::setDeviceManager(deviceManager);
    OperationEnvironment::setSleepInhibitor(inhibitor);
    insertCard();
    device = navigator();
    ASSERT_TRUE(device);
    QDir(MapCache::forKind(MapCache::Kind::UniversalMaps).folderPath()).removeRecursively();
    QFile::remove(MapCache::forKind(MapCache::Kind::UniversalMaps).recordPath());
  }
  void TearDown() override {
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
    OperationEnvironment::setDeviceManager(nullptr);
    OperationEnvironment::setSleepInhibitor(nullptr);
    NavigatorFixture::TearDown();
  }

  UniversalMap map(const QString& name, const QList<MapFile>& files, const QStringList& toRemove = {},
                   qint32 installationLocation = 0, const QString& host = {}) {
    QJsonArray contents;
    for (const MapFile& f : files) {
      const QByteArray md5 = QCryptographicHash::hash(generated(f.size, f.seed), QCryptographicHash::Md5);
      contents.append(
          QJsonObject{{"partNumber", "010-U2000-11"},
                      {"fileName", f.fileName},
                      {"externalFileName", f.externalFileName},
                      {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1},
                                                                    {"url", QStringLiteral("downloads/%1/%2/%3/%4")
                                                                                .arg(f.faults)
                                                                                .arg(f.size)
                                                                                .arg(f.seed)
                                                                                .arg(QFileInfo(f.fileName).fileName())},
                                                                    {"md5", QString::fromLatin1(md5.toBase64())},
                                                                    {"sizeInBytes", qint64(f.size)}}}}});
    }
    QJsonArray removals;
    for (const QString& path : toRemove) removals.append(QJsonObject{{"fileName", path}, {"sizeInBytes", 1}});
    const QString base = host.isEmpty() ? sim.baseUrl().toString() + QLatin1Char('/') : host;
    UniversalMap out = UniversalMap::fromJson(QJsonObject{
        {"displayName", name},
        {"installationState", 1},
        {"release", QJsonObject{{"productGroupCode", name}, {"majorVersion", 2026}, {"minorVersion", 20}}},
        {"downloadHosts", QJsonObject{{"foregroundPrimaryHost", base}, {"backgroupndPrimaryHost", base}}},
        {"filesToRemove", removals},
        {"installOptions", QJsonArray{QJsonObject{{"isPreferred", true},
                                                  {"identifier", QJsonObject{{"mapImagePartNumber", "010-D1234-42"}}},
                                                  {"files", contents}}}}});
    out.setInstallationLocation(installationLocation);
    return out;
  }
  static UniversalMapUpdate entry(const UniversalMap& m, qint32 storageLocation, bool uninstall = false) {
    UniversalMapUpdate update;
    update.setMap(m);
    update.setOption(m.installOptions().first());
    update.setStorageLocation(storageLocation);
    update.setUninstall(uninstall);
    return update;
  }

  std::shared_ptr<UniversalMapUpdateOperation> operation(const QList<UniversalMapUpdate>& entries,
                                                         std::function<bool()> unplugInCopy = {}) {
    UniversalMapUpdateRequest request;
    request.setUnitID(device->unitID());
    request.setSelectedMaps(entries);
    UniversalMapUpdateOperation::Services services;
    auto shared = script;
    services.agents = [shared, unplugInCopy](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<UnpluggingAgent>(shared, DeviceIO::sharedInstance().agentFor(mp), unplugInCopy);
    };
    services.helper = helper;
    services.telemetry = telemetry;
    auto op = std::make_shared<UniversalMapUpdateOperation>(request, device, services);
    op->setDelegate(reports);
    return op;
  }
  bool run(const std::shared_ptr<UniversalMapUpdateOperation>& op) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30));
  }
  QStringList namesUnder(const QString& key, const AbstractDeviceOperation& op) const {
    QStringList out;
    const ProgressInfo info = op.progress().info();
    if (key == QLatin1String(kProgressSuccessfulMapsKey)) {
      for (const UniversalMap& map : info.successfulMaps.value_or(QList<UniversalMap>())) out.append(map.displayName());
      return out;
    }
    const auto& updates = key == QLatin1String(kProgressAllMapsKey) ? info.allMaps : info.failedMaps;
    for (const UniversalMapUpdate& update : updates.value_or(QList<UniversalMapUpdate>()))
      out.append(update.map().displayName());
    return out;
  }
  int mapEvents() {
    std::lock_guard lock(telemetry->mutex);
    return int(telemetry->names.count(QStringLiteral("UniversalMapInstalled")));
  }

  ostrel::test::Simulator sim;
  std::shared_ptr<ostrel::test::FakeDeviceManager> deviceManager = std::make_shared<ostrel::test::FakeDeviceManager>();
  std::shared_ptr<ostrel::test::CountingSleepInhibitor> inhibitor =
      std::make_shared<ostrel::test::CountingSleepInhibitor>();
  std::shared_ptr<ostrel::test::RecordingTelemetry> telemetry = std::make_shared<ostrel::test::RecordingTelemetry>();
  std::shared_ptr<ostrel::test::RecordingOpDelegate> reports = std::make_shared<ostrel::test::RecordingOpDelegate>();
  std::shared_ptr<UniversalMapHelper> helper = std::make_shared<UniversalMapHelper>();
  XMLDevicePtr device;
};

TEST_F(UniversalMapUpdateTest, InstallsToInternalStorageAndBlocksTheDevice) {
  put(QStringLiteral("map/gmapold.img"), 5000);
  const auto europe = map(QStringLiteral("Europe"), {{QStringLiteral("map/gmapcneu.img"), {}, 300'000, 21}},
                          {QStringLiteral("map/gmapold.img")});
  auto op = operation({entry(europe, 1)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapcneu.img"))), generated(300'000, 21));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/gmapold.img"))));
  EXPECT_TRUE(op->progress().info().isEmpty());
  EXPECT_EQ(mapEvents(), 1);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !reports->progressList().isEmpty(); }));
  EXPECT_GT(reports->progressList().last().percentComplete(), 0.0);

  // A second update may not start until the device has gone.
  EXPECT_FALSE(helper->canStartUniversalMapUpdate(*device));
  helper->deviceDisconnected(device);
  EXPECT_TRUE(helper->canStartUniversalMapUpdate(*device));
}

TEST_F(UniversalMapUpdateTest, WhereFilesGoOnTheCardAndInside) {
  struct Row {
    const char* name;
    qint32 target;
    QList<MapFile> files;
    QStringList inside;  // where each file ends up, in order ("" when not there)
    QStringList onCard;
  };
  const QList<Row> rows = {
      {"card, the first file without an external name: both inside",
       2,
       {{"map/a1.img", "", 1000, 31}, {"map/a2.img", "card/a2.img", 1000, 32}},
       {"map/a1.img", "map/a2.img"},
       {}},
      {"card, the second without: the first on the card, the second inside",
       2,
       {{"map/b1.img", "card/b1.img", 1000, 33}, {"map/b2.img", "", 1000, 34}},
       {"map/b2.img"},
       {"card/b1.img"}},
      {"internal with an external name: inside", 1, {{"map/c1.img", "card/c1.img", 1000, 35}}, {"map/c1.img"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto op = operation({entry(map(QString::fromLatin1(row.name), row.files), row.target)});
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
    for (const QString& p : row.inside) EXPECT_TRUE(QFileInfo(path(p)).isFile()) << p.toStdString();
    for (const QString& p : row.onCard) EXPECT_TRUE(QFileInfo(card + "/" + p).isFile()) << p.toStdString();
    for (const MapFile& f : row.files) {
      if (!f.externalFileName.isEmpty() && !row.onCard.contains(f.externalFileName)) {
        EXPECT_FALSE(QFileInfo::exists(card + "/" + f.externalFileName));
      }
      if (!row.inside.contains(f.fileName)) {
        EXPECT_FALSE(QFileInfo::exists(path(f.fileName)));
      }
    }
  }
}

TEST_F(UniversalMapUpdateTest, MovesBetweenStoragesAndRemovalsOnly) {
  // Installed on the card, now wanted inside: the old files go on both storages.
  put(QStringLiteral("map/old.img"));
  putOnCard(QStringLiteral("map/old.img"));
  auto moved = map(QStringLiteral("Moved"), {{QStringLiteral("map/new.img"), {}, 2000, 41}}, {"map/old.img"}, 2);
  auto op = operation({entry(moved, 1)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/old.img"))));
  EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/map/old.img")));

  // Target and current place the same: only the target is cleaned.
  put(QStringLiteral("map/keep.img"));
  putOnCard(QStringLiteral("map/keep.img"));
  auto stays = map(QStringLiteral("Stays"), {{QStringLiteral("map/stays.img"), {}, 2000, 42}}, {"map/keep.img"}, 1);
  op = operation({entry(stays, 1)});
  ASSERT_TRUE(run(op));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/keep.img"))));
  EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/map/keep.img")));

  // Removals only: nothing downloaded, the files deleted, phase 8, the device blocked.
  helper->deviceDisconnected(device);
  put(QStringLiteral("map/gone.img"));
  const auto removal =
      map(QStringLiteral("Removal"), {{QStringLiteral("map/never.img"), {}, 2000, 43}}, {"map/gone.img"});
  op = operation({entry(removal, 1, true)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/gone.img"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/never.img"))));
  EXPECT_FALSE(helper->canStartUniversalMapUpdate(*device));

  // No maps at all: done at once.
  op = operation({});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
}

TEST_F(UniversalMapUpdateTest, FailedMapsAreListedAndNothingOfThemIsDeleted) {
  put(QStringLiteral("map/cut-old.img"));
  put(QStringLiteral("map/err-old.img"));
  put(QStringLiteral("map/unsafe-old.img"));
  put(QStringLiteral("map/far-old.img"));
  const auto good = map(QStringLiteral("Good"), {{QStringLiteral("map/good.img"), {}, 4000, 51}});
  const auto cut =
      map(QStringLiteral("Cut"), {{QStringLiteral("map/cut.img"), {}, 200'000, 52, QStringLiteral("cut=1000")}},
          {"map/cut-old.img"});
  const auto broken =
      map(QStringLiteral("Broken"), {{QStringLiteral("map/err.img"), {}, 4000, 53, QStringLiteral("status=500")}},
          {"map/err-old.img"});
  const auto unsafe =
      map(QStringLiteral("Unsafe"), {{QStringLiteral("../outside.img"), {}, 4000, 54}}, {"map/unsafe-old.img"});
  const auto elsewhere = map(QStringLiteral("Elsewhere"), {{QStringLiteral("map/far.img"), {}, 4000, 55}},
                             {"map/far-old.img"}, 0, QStringLiteral("http://127.0.0.2:1/"));
  auto op = operation({entry(good, 1), entry(cut, 1), entry(broken, 1), entry(unsafe, 1), entry(elsewhere, 1)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_EQ(namesUnder(QStringLiteral("AllMaps"), *op), (QStringList{"Good", "Cut", "Broken", "Unsafe", "Elsewhere"}));
  QStringList failed = namesUnder(QStringLiteral("FailedMaps"), *op);
  failed.sort();
  EXPECT_EQ(failed, (QStringList{"Broken", "Cut", "Elsewhere", "Unsafe"}));
  EXPECT_EQ(namesUnder(QStringLiteral("SuccessfulMaps"), *op), QStringList{"Good"});
  for (const char* kept : {"map/cut-old.img", "map/err-old.img", "map/unsafe-old.img", "map/far-old.img"}) {
    EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(kept)))) << kept;
  }
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/../outside.img")));
  EXPECT_EQ(mapEvents(), 1);
}

TEST_F(UniversalMapUpdateTest, AMapThatDoesNotFitDeletesNothing) {
  put(QStringLiteral("map/old.img"), 1000);
  script->freeInternal = 2000;  // with the 1000 freed: 3000 for 4000
  const auto big = map(QStringLiteral("Big"), {{QStringLiteral("map/big.img"), {}, 4000, 61}}, {"map/old.img"});
  auto op = operation({entry(big, 1)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("map/old.img"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/big.img"))));
}

TEST_F(UniversalMapUpdateTest, AFileWithoutADeliverableFailsTheWholeRequestFirst) {
  put(QStringLiteral("map/first-old.img"));
  const auto first =
      map(QStringLiteral("First"), {{QStringLiteral("map/first.img"), {}, 4000, 91}}, {"map/first-old.img"});
  UniversalMap last = map(QStringLiteral("Last"), {{QStringLiteral("map/last.img"), {}, 4000, 92}});
  QJsonObject option{{"isPreferred", true},
                     {"files", QJsonArray{QJsonObject{{"fileName", "map/last.img"},
                                                      {"deliverableOptions", QJsonArray{QJsonObject{{"type", 2}}}}}}}};
  UniversalMapUpdate broken = entry(last, 1);
  broken.setOption(MapInstallOption::fromJson(option));
  auto op = operation({entry(first, 1), broken});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_EQ(namesUnder(QStringLiteral("AllMaps"), *op), (QStringList{"First", "Last"}));
  EXPECT_TRUE(namesUnder(QStringLiteral("FailedMaps"), *op).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("map/first-old.img"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/first.img"))));
  EXPECT_FALSE(QFileInfo::exists(MapCache::forKind(MapCache::Kind::UniversalMaps).recordPath()));  // not pruned
}

TEST_F(UniversalMapUpdateTest, CancelInADownloadAndUnplugInACopy) {
  const auto first = map(QStringLiteral("First"), {{QStringLiteral("map/first.img"), {}, 4000, 71}});
  const auto slow =
      map(QStringLiteral("Slow"), {{QStringLiteral("map/slow.img"), {}, 400'000, 72, QStringLiteral("rate=40000")}});
  const auto third = map(QStringLiteral("Third"), {{QStringLiteral("map/third.img"), {}, 4000, 73}});
  auto op = operation({entry(first, 1), entry(slow, 1), entry(third, 1)});
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    const auto p = reports->progressList();
    // The first map is on the device and the second one is coming.
    return QFileInfo::exists(path(QStringLiteral("map/first.img"))) && !p.isEmpty() &&
           p.last().percentComplete() > 8000.0 / 2 / 408'000 + 0.001;
  }));
  op->cancel();
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/slow.img"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/third.img"))));

  // The device goes away in the middle of the copy of the first of two maps.
  helper->deviceDisconnected(device);
  const auto one = map(QStringLiteral("One"), {{QStringLiteral("map/one-a.img"), {}, 4000, 81},
                                               {QStringLiteral("map/one-b.img"), {}, 4000, 82}});
  const auto two = map(QStringLiteral("Two"), {{QStringLiteral("map/two.img"), {}, 4000, 83}});
  std::atomic<double> clock{0};
  ostrel::test::ManualTimer timer(clock);
  timer.install();
  std::shared_ptr<UniversalMapUpdateOperation> unplugged;
  std::atomic<bool> pulled{false};
  unplugged = operation({entry(one, 1), entry(two, 1)}, [&] {
    unplugged->deviceDisconnected(device);
    pulled = true;
    return true;
  });
  unplugged->startWithCompletionHandler({});
  unplugged->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return pulled.load(); }));
  timer.advance(kDeviceLeaveLimit);  // it stays away
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return unplugged->isComplete(); }, std::chrono::seconds(30)));
  EXPECT_EQ(unplugged->progress().phase(), kPhaseFailed);
  QStringList failed = namesUnder(QStringLiteral("FailedMaps"), *unplugged);
  failed.sort();
  EXPECT_EQ(failed, (QStringList{"One", "Two"}));
  EXPECT_TRUE(helper->canStartUniversalMapUpdate(*device));  // nothing arrived
}

// The navigator pulled out in the middle of a copy: plugged in again within the limit, the copy
// starts over on it and every map arrives; left out, the update ends at the limit with the
// device's reason and every map that had not arrived among the failed ones.
TEST_F(UniversalMapUpdateTest, ANavigatorPulledInACopyEndsAtTheLimitUnlessItComesBack) {
  struct Case {
    const char* name;
    bool backInTime;
    qint32 phase;
  };
  const auto one = map(QStringLiteral("One"), {{QStringLiteral("map/pulled-a.img"), {}, 4000, 91},
                                               {QStringLiteral("map/pulled-b.img"), {}, 4000, 92}});
  const auto two = map(QStringLiteral("Two"), {{QStringLiteral("map/pulled-c.img"), {}, 4000, 93}});
  for (const Case& c : {Case{"stays away", false, kPhaseFailed}, Case{"back in time", true, kPhaseSucceeded}}) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"map/pulled-a.img", "map/pulled-b.img", "map/pulled-c.img"})
      QFile::remove(path(QLatin1String(name)));
    std::atomic<double> clock{0};
    ostrel::test::ManualTimer timer(clock);
    timer.install();
    std::shared_ptr<UniversalMapUpdateOperation> op;
    // Once, and told once the service has heard it (its limit runs from then).
    std::atomic<bool> pulled{false};
    op = operation({entry(one, 1), entry(two, 1)}, [&] {
      if (pulled.load()) return false;
      op->deviceDisconnected(device);
      pulled = true;
      return true;
    });
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return pulled.load(); }));
    timer.advance(kDeviceLeaveLimit - 0.5);
    EXPECT_FALSE(op->isComplete());
    if (c.backInTime) op->deviceConnected(device, false);
    timer.advance(0.5);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30)));
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
    const DeviceOpProgress progress = op->progress();
    EXPECT_EQ(progress.phase(), c.phase);
    const std::optional<Error>& error = progress.info().error;
    if (c.phase == kPhaseFailed) {
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
      EXPECT_EQ(error->localizedDescription(), QStringLiteral("The device was disconnected."));
      EXPECT_EQ(namesUnder(QStringLiteral("FailedMaps"), *op), (QStringList{"One", "Two"}));
      EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/pulled-c.img"))));
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/pulled-a.img"))), generated(4000, 91));
      EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/pulled-b.img"))), generated(4000, 92));
      EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/pulled-c.img"))), generated(4000, 93));
      EXPECT_EQ(mapEvents(), 2);
    }
  }
}

TEST(UniversalMapProgress, FiguresOfBothHalves) {
  using Op = UniversalMapUpdateOperation;
  struct Row {
    const char* name;
    qint64 total, downloaded, transferred;
    std::optional<double> downloadSeconds, transferSeconds;
    Op::Figures expected;
  };
  const QList<Row> rows = {
      {"half downloaded in 2 s, nothing copied", 10'485'760, 5'242'880, 0, 2.0, std::nullopt, {0.25, 7'864'320, 4}},
      {"all downloaded, half copied in 4 s", 10'485'760, 10'485'760, 5'242'880, 3.0, 4.0, {0.75, 1'310'720, 4}},
      {"before the first byte the time is unknown", 10'485'760, 0, 0, 1.0, std::nullopt, {0, 5'242'880, -1}},
      {"nothing to measure against", 0, 0, 0, std::nullopt, std::nullopt, {0, 0, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Op::Figures f =
        Op::progressFigures(row.total, row.downloaded, row.transferred, row.downloadSeconds, row.transferSeconds);
    EXPECT_DOUBLE_EQ(f.percent, row.expected.percent);
    EXPECT_DOUBLE_EQ(f.rate, row.expected.rate);
    EXPECT_DOUBLE_EQ(f.timeRemaining, row.expected.timeRemaining);
    EXPECT_TRUE(std::isfinite(f.timeRemaining));
  }
}

}  // namespace
