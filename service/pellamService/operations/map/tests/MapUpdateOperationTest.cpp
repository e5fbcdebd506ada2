// The map update operation on the sample navigator against the simulator: a ready-made map, the
// simulator's own sample map and a map built from its build manifest installed through phases
// 1, 4, 5, 6 and 8, the questions to the user answered by continue requests (internal storage
// allowed, the card allowed), the download-only form, and the failures (HTTP 403, an image whose
// size never matches, nothing to install, a map that fits nowhere, a build manifest that reaches
// out of the update's folder).

#include "DeviceLib/DeviceErrors.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"
#include "service/pellamService/operations/map/MapUpdateOperation.h"
#include "service/pellamService/operations/map/tests/MapTestSupport.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "tests/support/Simulator.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <httplib.h>

namespace {

using namespace maptest;

QString hex(const QByteArray& bytes) { return QString::fromLatin1(maptest::md5Of(bytes).toHex()); }

QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  out.sort();
  return out;
}

class MapUpdateOperationTest : public NavigatorFixture {
 protected:
  void SetUp() override {
    NavigatorFixture::SetUp();
    device = navigator(kMarketSegmentAutomotive);
    ASSERT_TRUE(device);
    CheckUpdatesScheduler::Options options;
    options.appSupportPath = support.path();
    options.mapCachePath = cache.path();
    options.deviceHasKinexaAccount = [](quint32) { return false; };
    options.countryCode = [] { return QStringLiteral("US"); };
    repo = CheckUpdatesScheduler::create(std::move(options));
    script->freeInternal = 1ull << 32;
  }
  void TearDown() override {
    for (const auto& op : operations) op->cancel();
    QThreadPool::globalInstance()->waitForDone(10000);
    sim.reset();
    repo.reset();
    NavigatorFixture::TearDown();
  }
  void serve() {
    sim = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(sim->isRunning());
  }
  void publish(const QString& relative, const QByteArray& bytes) const {
    ostrel::test::writeFile(fixtures.path() + QLatin1Char('/') + relative, bytes);
  }
  // The update of these contents (JSON members of one "AvailableContents" entry), hosts on the
  // simulator.
  MapUpdateEx update(const QByteArray& content) const {
    const QByteArray host = sim->baseUrl().toString().toUtf8() + "/";
    const QJsonObject details =
        json(R"({"DownloadHosts":{"BackgroundPrimaryHost":")" + host + R"(","ForegroundPrimaryHost":")" + host +
             R"("},"AvailableContents":[{)" + content + "}]}");
    const auto made = MapUpdateEx::mapUpdate(details, summary(), nullptr);
    EXPECT_TRUE(made);
    return made.value_or(MapUpdateEx());
  }
  // A content whose map is one ready-made file of the simulator's generated downloads.
  QByteArray readyContent(quint64 size, const QByteArray& faults = "-") const {
    const QByteArray body = generated(size, 7);
    return R"("PartNumber":"010-D1234-01","DisplayName":"North America","ContentType":"PreProgrammedMaps",)"
           R"("Urls":[{"Type":1,"Url":"downloads/)" +
           faults + "/" + QByteArray::number(size) + R"(/7/gmapprom.img","Md5":")" + hex(body).toUtf8() +
           R"(","Size":)" + QByteArray::number(size) + "}]";
  }
  // A content built from "IMG/<part>/manifest.xml", both files listed by a download manifest; the
  // content's size is what the image builder makes of it. `imageName` and `file` go into the
  // build manifest.
  QByteArray builtContent(const QString& imageName = QStringLiteral("gmapprom.img"),
                          const QString& file = QStringLiteral("one.bin")) {
    const QString part = QStringLiteral("010-D1234-01");
    const QByteArray data = generated(60000, 8);
    const QByteArray build = QStringLiteral(
                                 "<Manifest><Image Name=\"%1\" VolumeLabel=\"Map\" PartNumber=\"%2\" Version=\"1.0\"/>"
                                 "<File RelativePath=\"%3\"/></Manifest>")
                                 .arg(imageName, part, file)
                                 .toUtf8();
    publish(QStringLiteral("img/manifest.xml"), build);
    publish(QStringLiteral("img/one.bin"), data);
    QByteArray xml = "<DownloadManifest>";
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("manifest.xml"), build}, std::pair{QStringLiteral("one.bin"), data}}) {
      xml += QStringLiteral(
                 "<File><RelativeUrl>files/img/%1</RelativeUrl><RelativeDLPath>IMG/%2</RelativeDLPath>"
                 "<MD5>%3</MD5><Size>%4</Size></File>")
                 .arg(name, part, hex(bytes))
                 .arg(std::max<qsizetype>(1, bytes.size() / 1024))
                 .toUtf8();
    }
    publish(QStringLiteral("download.xml"), xml + "</DownloadManifest>");
    // The size the builder gives these files.
    QTemporaryDir scratch;
    ostrel::test::writeFile(scratch.path() + "/manifest.xml", build);
    ostrel::test::writeFile(scratch.path() + "/one.bin", data);
    const auto reference = ImageManifest::withContentsOfFile(scratch.path() + "/manifest.xml");
    quint64 size = 0;
    if (reference && isFileNameOnly(imageName) && ImageBuilder::buildManifest(*reference))
      size = quint64(QFileInfo(scratch.path() + "/" + imageName).size());
    builtSize = size ? size : 100000;
    return R"("PartNumber":"010-D1234-01","DisplayName":"North America","ContentType":"PreProgrammedMaps",)"
           R"("Urls":[{"Type":2,"Url":"files/download.xml","Size":)" +
           QByteArray::number(builtSize) + "}]";
  }
  static bool isFileNameOnly(const QString& name) { return !name.contains(QLatin1Char('/')); }

  std::shared_ptr<MapUpdateOperation> operation(const MapUpdateEx& u, const QString& partNumber = {},
                                                bool allowInternal = true) {
    MapOperationRequest request(device, u, partNumber, false, nullptr, std::nullopt, {}, allowInternal);
    MapUpdateOperation::Services services;
    services.updateRepo = repo.get();
    services.deviceIO = agents();
    services.mapCachePath = cache.path();
    services.freeSpace = [](const QString&) { return std::optional<quint64>(1ull << 40); };
    auto op = MapUpdateOperation::createOperationWithRequest(request, services);
    op->setDelegate(reports);
    operations.append(op);
    return op;
  }
  bool runToEnd(const std::shared_ptr<MapUpdateOperation>& op) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return ostrel::test::waitUntil(
        [&] { return op->isComplete() || (op->progress().barriers() & kBarrierInstallOptionsRequested); },
        std::chrono::seconds(60));
  }
  // Answers the operation's questions as the user does, allowing internal storage or the card,
  // and waits for its end.
  enum class Allow { Internal, Card };
  bool answerAndWait(const std::shared_ptr<MapUpdateOperation>& op, Allow allow) {
    ContinueMapUpdateRequest answer;
    answer.setUnitID(device->unitID());
    answer.setToken(op->token());
    if (allow == Allow::Internal) answer.setAllowInternalInstall(true);
    else answer.setAllowSDInstall(true);
    op->continueUpdateWithRequest(answer);
    return ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30));
  }
  // How the operation ended: its phase and the error it published with a failure.
  struct Outcome {
    qint32 phase = 0;
    std::optional<Error> error;
  };
  static Outcome outcomeOf(const std::shared_ptr<MapUpdateOperation>& op) {
    const DeviceOpProgress progress = op->progress();
    return {progress.phase(), progress.info().error};
  }
  QList<qint32> phases() const {
    QList<qint32> out;
    for (const DeviceOpProgress& p : reports->statusList())
      if (out.isEmpty() || out.last() != p.phase()) out.append(p.phase());
    return out;
  }
  // The reports reach the delegate after the operation's end: all of them are in once the last
  // (a success) is.
  ::testing::AssertionResult allReportsIn() const {
    if (ostrel::test::waitUntil([&] { return !phases().isEmpty() && phases().last() == kPhaseSucceeded; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the last report is not the success";
  }
  QString installedPartNumber() const {
    const auto records = repo->store().completedRecords(device->unitID());
    for (auto it = records.cbegin(); it != records.cend(); ++it) return it.value().installedPartNumber();
    return {};
  }
  void setFree(quint64 free) {
    std::lock_guard lock(script->mutex);
    script->freeInternal = free;
  }

  QTemporaryDir fixtures;
  QTemporaryDir cache;
  QTemporaryDir support;
  std::unique_ptr<ostrel::test::Simulator> sim;
  std::shared_ptr<CheckUpdatesScheduler> repo;
  XMLDevicePtr device;
  quint64 builtSize = 0;
  QList<std::shared_ptr<MapUpdateOperation>> operations;
  std::shared_ptr<ostrel::test::RecordingOpDelegate> reports = std::make_shared<ostrel::test::RecordingOpDelegate>();
};

TEST_F(MapUpdateOperationTest, AReadyMadeMapIsInstalledAndRecorded) {
  serve();
  auto op = operation(update(readyContent(50000)));
  EXPECT_EQ(op->token().identifier(), QStringLiteral("MapUpdate-CNNA.2026.10-%1").arg(device->unitID()));
  ASSERT_TRUE(runToEnd(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))), generated(50000, 7));
  EXPECT_EQ(installedPartNumber(), QStringLiteral("010-D1234-01"));
  // Nothing was built, so no building phase.
  ASSERT_TRUE(allReportsIn());
  EXPECT_FALSE(phases().contains(kPhaseBuilding));
  EXPECT_TRUE(phases().contains(kPhaseCopying));
}

// The simulator's own map update of the sample navigator, as the demo offers it: its ready-made
// files download with the checksums the answer names and the map lands on the navigator.
TEST_F(MapUpdateOperationTest, TheSimulatorsSampleMapInstallsOnTheNavigator) {
  sim = std::make_unique<ostrel::test::Simulator>(ostrel::test::sourceDir() +
                                                  QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim->isRunning());
  QByteArray text = ostrel::test::readFile(ostrel::test::sourceDir() +
                                           QStringLiteral("/tools/simulator/fixtures/maps/details/010-D1234-00.json"));
  text.replace("http://simulator.invalid/", sim->baseUrl().toString().toUtf8() + "/");
  const auto sample = MapUpdateEx::mapUpdate(json(text), summary(), nullptr);
  ASSERT_TRUE(sample);
  auto op = operation(*sample, QStringLiteral("010-D1234-01"));
  ASSERT_TRUE(runToEnd(op));
  if (!op->isComplete()) {
    // The navigator's rules may ask first; the answer allows its internal storage.
    ASSERT_TRUE(answerAndWait(op, Allow::Internal));
  }
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))), generated(4096, 11));
  EXPECT_EQ(installedPartNumber(), QStringLiteral("010-D1234-01"));
}

TEST_F(MapUpdateOperationTest, ABuiltMapReachesTheDeviceAndItsImageIsDeleted) {
  const QByteArray content = builtContent();
  serve();
  auto op = operation(update(content));
  ASSERT_TRUE(runToEnd(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(quint64(QFileInfo(path(QStringLiteral("map/gmapprom.img"))).size()), builtSize);
  ASSERT_TRUE(allReportsIn());
  const QList<qint32> seen = phases();
  EXPECT_TRUE(seen.indexOf(kPhaseBuilding) > 0 && seen.indexOf(kPhaseBuilding) < seen.indexOf(kPhaseCopying))
      << seen.size();
  // The downloads stay in the cache; the built image is gone.
  EXPECT_EQ(filesBelow(cache.path()),
            (QStringList{"CNNA.2026.10/IMG/010-D1234-01/manifest.xml", "CNNA.2026.10/IMG/010-D1234-01/one.bin"}));
}

TEST_F(MapUpdateOperationTest, NotEnoughRoomAsksTheUserAndTheAnswerInstalls) {
  serve();
  setFree(1000);  // too small for the map inside; no card
  auto op = operation(update(readyContent(50000)), {}, false);
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] { return op->isComplete() || (op->progress().barriers() & kBarrierInstallOptionsRequested); },
      std::chrono::seconds(30)));
  ASSERT_FALSE(op->isComplete()) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(op->progress().phase(), kPhasePreparing);
  const QList<Prerequisite> asked = op->progress().info().mapPrerequisites.value_or(QList<Prerequisite>());
  ASSERT_FALSE(asked.isEmpty());
  setFree(1ull << 32);
  ASSERT_TRUE(answerAndWait(op, Allow::Internal));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))), generated(50000, 7));
}

// Internal storage is too small but the card has room: the user is asked to allow the card, and
// with that answer the map goes to the card's map folder beside the flag file that tells later
// projections a map was installed there; the map it replaces leaves internal storage.
TEST_F(MapUpdateOperationTest, AMapThatFitsOnlyOnTheCardGoesThereOnceTheUserAllowsIt) {
  serve();
  insertCard();
  {
    std::lock_guard lock(script->mutex);
    script->freeSD = 1ull << 32;
    script->totalSD = 8ull << 30;
  }
  setFree(1000);
  const MapUpdateEx u = update(readyContent(50000));
  auto op = operation(u);
  ASSERT_TRUE(runToEnd(op));
  ASSERT_FALSE(op->isComplete()) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  ASSERT_TRUE(answerAndWait(op, Allow::Card));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  // One transfer: the map first, then the flag file, both on the card.
  {
    std::lock_guard lock(script->mutex);
    ASSERT_GE(script->transferred.size(), 2);
    EXPECT_EQ(script->transferred.mid(0, 2),
              (QStringList{QStringLiteral("%1 map/qmapupdate.img").arg(kStorageLocationSD),
                           QStringLiteral("%1 Dodoze/qmappupdate.qvd").arg(kStorageLocationSD)}));
  }
  EXPECT_EQ(ostrel::test::readFile(card + QStringLiteral("/map/qmapupdate.img")), generated(50000, 7));
  EXPECT_EQ(ostrel::test::readFile(card + QStringLiteral("/Dodoze/qmappupdate.qvd")), u.displayName().toUtf8());
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("map/gmapprom.img"))));
  EXPECT_EQ(installedPartNumber(), QStringLiteral("010-D1234-01"));
}

TEST_F(MapUpdateOperationTest, Failures) {
  struct Row {
    const char* name;
    std::function<MapUpdateEx()> update;
    qint64 code;
    quint64 free = 1ull << 32;
    bool cardSlot = true;
  };
  const QList<Row> rows = {
      {"a download answered 403", [this] { return update(readyContent(4000, "status=403")); }, 403},
      {"nothing to install", [] { return MapUpdateEx(); }, 300},
      {"a build manifest naming a file outside",
       [this] { return update(builtContent(QStringLiteral("gmapprom.img"), QStringLiteral("../../../outside.bin"))); },
       100},
      {"a build manifest naming an image outside",
       [this] { return update(builtContent(QStringLiteral("../../gmapprom.img"), QStringLiteral("one.bin"))); }, 100},
      // Internal storage allowed but far too small even for the addition, and no card slot:
      // nothing to ask the user.
      {"nothing fits",
       [this] {
         // Larger than the free room and the map it replaces together.
         const QByteArray md5 = hex(generated(20000, 12)).toUtf8();
         return update(readyContent(50000) +
                       R"(,"AdditionalContent":[{"PartNumber":"010-D1234-50","ContentType":"ASR2","Locale":"en_US",)"
                       R"("Urls":[{"Type":1,"Url":"downloads/-/20000/12/asr_en.img","Md5":")" +
                       md5 + R"(","Size":20000}]}])");
       },
       103, 1000, false},
  };
  serve();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QDir(cache.path()).removeRecursively();
    QDir().mkpath(cache.path());
    setFree(row.free);
    device = navigator(kMarketSegmentAutomotive);
    if (!row.cardSlot) device->setExternalMediaType(kExternalMediaNone);
    auto op = operation(row.update());
    ASSERT_TRUE(runToEnd(op));
    QStringList asked;
    for (const Prerequisite& p : op->progress().info().mapPrerequisites.value_or(QList<Prerequisite>()))
      asked.append(QString::number(p.prerequisiteType()));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed) << asked.join(',').toStdString();
    const auto error = outcomeOf(op).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("VastelErrorDomain"));
    EXPECT_EQ(error->code(), row.code) << error->message().toStdString();
    EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))),
              QByteArray(sample_navigator::kMapFileSize, 'm'));
    EXPECT_FALSE(QFileInfo::exists(cache.path() + "/gmapprom.img"));
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(cache.path() + "/../gmapprom.img")));
  }
}

TEST_F(MapUpdateOperationTest, AnImageWhoseSizeNeverMatchesIsBuiltThreeTimes) {
  const QByteArray content = builtContent();
  serve();
  std::atomic<int> builds{0};
  // The builder's image one byte longer than the update says.
  MapOperationRequest request(device, update(content), {}, false, nullptr, std::nullopt, {}, true);
  MapUpdateOperation::Services services;
  services.deviceIO = agents();
  services.mapCachePath = cache.path();
  services.freeSpace = [](const QString&) { return std::optional<quint64>(1ull << 40); };
  services.build = [&builds](const ImageManifest& manifest, Error* error) {
    ++builds;
    if (!ImageBuilder::buildManifest(manifest, error)) return false;
    QFile image(manifest.rootDir() + "/" + manifest.imageName());
    return image.open(QIODevice::Append) && image.write("x", 1) == 1;
  };
  auto failing = MapUpdateOperation::createOperationWithRequest(request, services);
  operations.append(failing);
  ASSERT_TRUE(runToEnd(failing));
  EXPECT_EQ(failing->progress().phase(), kPhaseFailed);
  ASSERT_TRUE(outcomeOf(failing).error);
  EXPECT_EQ(outcomeOf(failing).error->code(), 100);
  EXPECT_EQ(outcomeOf(failing).error->message(), QStringLiteral("Map image file size did not match expected"));
  EXPECT_EQ(builds.load(), 3);
  EXPECT_FALSE(QFileInfo::exists(cache.path() + "/CNNA.2026.10/IMG/010-D1234-01/gmapprom.img"));
}

TEST_F(MapUpdateOperationTest, TheDownloadOnlyFormFillsTheCacheAndTheInstallFetchesNothing) {
  serve();
  const MapUpdateEx u = update(readyContent(30000));
  MapUpdateOperation::Services services;
  services.mapCachePath = cache.path();
  auto background =
      MapUpdateOperation::createDownloadOnlyOperationWithRequest(MapOperationRequest(device, u), services);
  operations.append(background);
  background->startWithCompletionHandler({});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return background->isComplete(); }, std::chrono::seconds(30)));
  EXPECT_EQ(background->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(ostrel::test::readFile(cache.path() + "/CNNA.2026.10/gmapprom.img"), generated(30000, 7));
  // The device was not touched.
  EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))),
            QByteArray(sample_navigator::kMapFileSize, 'm'));

  httplib::Client client("127.0.0.1", sim->port());
  auto requests = [&] {
    auto res = client.Get("/downloads-log/-/30000/7/gmapprom.img");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array().size() : -1;
  };
  const auto before = requests();
  EXPECT_EQ(before, 1);
  auto op = operation(u);
  ASSERT_TRUE(runToEnd(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(requests(), before);
  EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))), generated(30000, 7));
}

}  // namespace

// The navigator pulled while the map update waits for it: at the limit the update ends with the
// device's reason and the navigator keeps its map; plugged in again before the limit, the update
// goes on and installs.
TEST_F(MapUpdateOperationTest, ANavigatorPulledEndsTheUpdateAtTheLimitUnlessItComesBack) {
  serve();
  struct Case {
    const char* name;
    bool backInTime;
    qint32 phase;
  };
  for (const Case& c : {Case{"stays away", false, kPhaseFailed}, Case{"back in time", true, kPhaseSucceeded}}) {
    SCOPED_TRACE(c.name);
    std::atomic<double> clock{0};
    ostrel::test::ManualTimer timer(clock);
    timer.install();
    const QByteArray before = ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img")));
    auto op = operation(update(readyContent(50000)));
    op->startWithCompletionHandler({});
    op->deviceDisconnected(device);
    op->allowDeviceAccess();
    timer.advance(kDeviceLeaveLimit - 0.5);
    EXPECT_FALSE(op->isComplete());
    if (c.backInTime) op->deviceConnected(device, false);
    timer.advance(0.5);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30)));
    const Outcome outcome = outcomeOf(op);
    EXPECT_EQ(outcome.phase, c.phase);
    if (c.phase == kPhaseFailed) {
      ASSERT_TRUE(outcome.error);
      EXPECT_TRUE(outcome.error->is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
      EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("The device was disconnected."));
      EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))), before);
    } else {
      EXPECT_EQ(ostrel::test::readFile(path(QStringLiteral("map/gmapprom.img"))), generated(50000, 7));
    }
  }
}
