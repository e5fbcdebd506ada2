// The updatable SD-card map update on the sample card (a volume of a test mount table) and on
// the card of the simulated MTP watch: files cached or on the card with their MD5 are neither
// downloaded nor copied again, a clear keeps the card file and is refused on a card that is not
// the recorded one, a wrong MD5 or an unsafe name fails the map, a cancel during a download ends
// the operation, the card's record is refreshed (or the refresh is skipped or times out) and the
// IPC call queues the operation on the card's queue.

#include "DeviceLib/tests/DeviceTestSupport.h"
#include "MtpWatch.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/HappensBefore.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/map/UpdatableSdCardMapUpdateOperation.h"
#include "service/pellamService/operations/map/tests/MapTestSupport.h"
#include "service/pellamService/operations/map/tests/RuleTestSupport.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"
#include "service/pellamService/operations/service/OperationCallsAdapter.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/sdcards/DodozeSdCardManager.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "tools/devices/SampleSdCard.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QThreadPool>

namespace {

using maptest::generated;

struct MapFile {
  QString fileName;
  quint64 size = 1000;
  quint64 seed = 1;
  QString faults = QStringLiteral("-");
  bool wrongMd5 = false;
};

// The card's agent, noting every copy list and every digest read on the card.
class NotingAgent : public maptest::ScriptedAgent {
 public:
  struct Notes {
    std::mutex mutex;
    QList<int> transfers;  // the number of files of each transfer call
    QStringList digests;
  };
  NotingAgent(std::shared_ptr<Notes> notes, DeviceAgentPtr real)
      : ScriptedAgent(std::make_shared<maptest::AgentScript>(), real),
        mNotes(std::move(notes)),
        mReal(std::move(real)) {}
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    {
      std::lock_guard lock(mNotes->mutex);
      mNotes->transfers.append(int(objects.size()));
    }
    return mReal->transferFiles(objects, progress, error);
  }
  std::optional<QString> md5AtStorageLocation(quint64 location, const QString& path, Error* error) override {
    {
      std::lock_guard lock(mNotes->mutex);
      mNotes->digests.append(QStringLiteral("%1 %2").arg(location).arg(path));
    }
    return mReal->md5AtStorageLocation(location, path, error);
  }

 private:
  const std::shared_ptr<Notes> mNotes;
  const DeviceAgentPtr mReal;
};

class UpdatableSdCardMapUpdate : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
    OperationEnvironment::setSleepInhibitor(inhibitor);
    manager = DodozeSdCardManager::create();
    DodozeSdCardManager::install(manager);
    QDir(MapCache::forKind(MapCache::Kind::UpdatableSdCardMaps).folderPath()).removeRecursively();
    QFile::remove(MapCache::forKind(MapCache::Kind::UpdatableSdCardMaps).recordPath());
    volume = volumes.makeVolume(QStringLiteral("CARD"));
    ASSERT_TRUE(sample_sdcard::writeCardFolder(volume));
    volumes.mount(volume);
  }
  void TearDown() override {
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
    OperationEnvironment::setSleepInhibitor(nullptr);
    DodozeSdCardManager::install(nullptr);
    Workspace::setShared(nullptr);
    SimulatorTest::TearDown();
  }

  // The sample card as the manager records it.
  UpdatableSdCardPtr recordCard(const MountPointPtr& mountPoint, const QString& key,
                                const QByteArray& bytes = sample_sdcard::cardBytes()) {
    DodozeUpdatableSdCard card(sample_sdcard::kUniqueCardId, sample_sdcard::kDisplayName, key, bytes,
                               mountPoint->volumePath(), mountPoint->mountType());
    card.setCustomerGuid(QStringLiteral("C0FFEE00-0000-0000-0000-0000000000CD"));
    auto record = std::make_shared<UpdatableSdCardRecord>(card, mountPoint);
    manager->refreshSdCard(record);
    return record;
  }
  UpdatableSdCardPtr cardVolume(const QByteArray& bytes = sample_sdcard::cardBytes()) {
    return recordCard(std::make_shared<DodozeSdMountPoint>(QUrl::fromLocalFile(volume)),
                      QDir::cleanPath(volume) + QStringLiteral("/DodozeDevice.bin"), bytes);
  }

  SdCardMap map(const QList<MapFile>& files, const QStringList& toRemove = {sample_sdcard::kOldMapPath}) {
    QJsonArray contents;
    for (const MapFile& f : files) {
      QByteArray md5 = maptest::md5Of(generated(f.size, f.seed));
      if (f.wrongMd5) md5[0] = char(md5[0] ^ 0x55);
      contents.append(
          QJsonObject{{"partNumber", "010-S2000-11"},
                      {"fileName", f.fileName},
                      {"deliverableOptions",
                       QJsonArray{QJsonObject{{"type", 2}, {"url", "downloads/-/10/1/other.bin"}, {"sizeInBytes", 10}},
                                  QJsonObject{{"type", 1},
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
    const QString host = simulator->baseUrl().toString() + QLatin1Char('/');
    return SdCardMap::fromJson(QJsonObject{
        {"displayName", "City Navigator Europe SD"},
        {"release", QJsonObject{{"productGroupCode", "CNEUSD"}, {"majorVersion", 2027}, {"minorVersion", 10}}},
        {"identifier", QJsonObject{{"mapImagePartNumbers", QJsonArray{"010-S2000-11", "010-S2000-12"}}}},
        {"downloadHosts", QJsonObject{{"foregroundPrimaryHost", host}}},
        {"filesToRemove", removals},
        {"files", contents}});
  }
  std::shared_ptr<UpdatableSdCardMapUpdateOperation> operation(const UpdatableSdCardPtr& card, const SdCardMap& m,
                                                               bool clear = false) {
    UpdatableSdCardMapUpdateRequest request;
    request.setMap(m);
    request.setUniqueCardId(card->uniqueCardId());
    request.setClearUpdatableSdCard(clear);
    UpdatableSdCardMapUpdateOperation::Services services;
    auto shared = notes;
    services.agents = [shared](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<NotingAgent>(shared, DeviceIO::sharedInstance().agentFor(mp));
    };
    services.manager = manager;
    services.telemetry = telemetry;
    services.refreshTimeoutMs = refreshTimeoutMs;
    auto op = std::make_shared<UpdatableSdCardMapUpdateOperation>(request, card, services);
    op->setDelegate(reports);
    return op;
  }
  bool run(const std::shared_ptr<UpdatableSdCardMapUpdateOperation>& op) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30));
  }
  int downloads() const {
    int n = 0;
    for (const auto& r : received()) n += r.path.startsWith(QLatin1String("/downloads/")) ? 1 : 0;
    return n;
  }
  int displayInfoRequests() const {
    int n = 0;
    for (const auto& r : received()) n += r.path == QLatin1String("/api/maps/sdcard/displayinfo") ? 1 : 0;
    return n;
  }
  QList<int> transfers() {
    std::lock_guard lock(notes->mutex);
    return notes->transfers;
  }
  QString onCard(const QString& path) const { return volume + QLatin1Char('/') + path; }
  QStringList cardFiles() const {
    QStringList out;
    QDirIterator it(volume, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(volume).relativeFilePath(it.next()));
    out.sort();
    return out;
  }

  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  QString volume;
  std::shared_ptr<DodozeSdCardManager> manager;
  std::shared_ptr<NotingAgent::Notes> notes = std::make_shared<NotingAgent::Notes>();
  std::optional<int> refreshTimeoutMs;
  std::shared_ptr<ostrel::test::CountingSleepInhibitor> inhibitor =
      std::make_shared<ostrel::test::CountingSleepInhibitor>();
  std::shared_ptr<ostrel::test::RecordingTelemetry> telemetry = std::make_shared<ostrel::test::RecordingTelemetry>();
  std::shared_ptr<ostrel::test::RecordingOpDelegate> reports = std::make_shared<ostrel::test::RecordingOpDelegate>();
};

const QList<MapFile> kFiles = {{QStringLiteral("Dodoze/gmapsupp.img"), 200'000, 41},
                               {QStringLiteral("Dodoze/gmapsup2.img"), 70'000, 42}};

TEST_F(UpdatableSdCardMapUpdate, InstallsTheMapAndRefreshesTheCardsRecord) {
  const auto card = cardVolume();
  script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/displayinfo"), 200,
         R"({"uniqueCardId":"SIMCARD-CNEU-0001","displayName":"City Navigator Europe SD 2027.10"})");
  auto op = operation(card, map(kFiles));
  EXPECT_TRUE(op->token().identifier().startsWith(QStringLiteral("UpdatableSdCardMapUpdateOperation-") +
                                                  sample_sdcard::kUniqueCardId + QLatin1Char('-')));
  EXPECT_EQ(op->token().operationType(), kOperationTypeUpdatableSdCardMapUpdate);
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(ostrel::test::readFile(onCard(kFiles[0].fileName)), generated(200'000, 41));
  EXPECT_EQ(ostrel::test::readFile(onCard(kFiles[1].fileName)), generated(70'000, 42));
  EXPECT_EQ(downloads(), 2);
  EXPECT_EQ(transfers(), (QList<int>{2}));
  EXPECT_TRUE(op->progress().info().isEmpty());
  {
    std::lock_guard lock(telemetry->mutex);
    EXPECT_EQ(telemetry->names.count(QStringLiteral("UniversalMapInstalled")), 2);  // one per map image part
  }
  // The manager's record has the new name and keeps the account.
  const UpdatableSdCardPtr refreshed = manager->getUpdatableCardById(sample_sdcard::kUniqueCardId);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->card().displayName(), QStringLiteral("City Navigator Europe SD 2027.10"));
  EXPECT_EQ(refreshed->card().customerGuid(), card->card().customerGuid());
  EXPECT_EQ(inhibitor->held.load(), 0);
  ASSERT_FALSE(reports->progressList().isEmpty());
  EXPECT_DOUBLE_EQ(op->progress().percentComplete(), 1.0);

  // Again (the old map gone): everything is in the cache and on the card, so nothing is
  // downloaded and the transfer gets an empty list.
  auto again = operation(card, map(kFiles, {}));
  ASSERT_TRUE(run(again));
  EXPECT_EQ(again->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(downloads(), 2);
  EXPECT_EQ(transfers(), (QList<int>{2, 0}));
}

TEST_F(UpdatableSdCardMapUpdate, AFileCachedButNotOnTheCardIsCopiedWithoutADownload) {
  const auto card = cardVolume();
  ASSERT_TRUE(run(operation(card, map({kFiles[0]}))));
  QFile::remove(onCard(kFiles[0].fileName));
  // A file of the wrong bytes under the name is replaced.
  ostrel::test::writeFile(onCard(kFiles[0].fileName), "not the map");
  auto op = operation(card, map({kFiles[0]}));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(transfers(), (QList<int>{1, 1}));
  EXPECT_EQ(ostrel::test::readFile(onCard(kFiles[0].fileName)), generated(200'000, 41));
}

TEST_F(UpdatableSdCardMapUpdate, AClearKeepsOnlyTheCardFile) {
  ostrel::test::writeFile(onCard(QStringLiteral("Other/notes.txt")), "x");
  ostrel::test::writeFile(onCard(QStringLiteral("Backup/dodozedevice.BIN.old")), "old card file");
  const auto card = cardVolume();
  auto op = operation(card, map({kFiles[1]}, {}), true);
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(cardFiles(), (QStringList{"Backup/dodozedevice.BIN.old", "Dodoze/gmapsup2.img", "DodozeDevice.bin"}));
  EXPECT_EQ(ostrel::test::readFile(onCard(QStringLiteral("DodozeDevice.bin"))), sample_sdcard::cardBytes());
}

TEST_F(UpdatableSdCardMapUpdate, AClearNeedsTheRecordedCardOnADetectedVolume) {
  struct Case {
    const char* name;
    QByteArray recordedBytes;
    bool unmount;
  };
  const Case cases[] = {
      {"the card file changed", sample_sdcard::unknownCardBytes(), false},
      {"the volume is not mounted", sample_sdcard::cardBytes(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unmount) volumes.unmount(volume);
    const QStringList before = cardFiles();
    auto op = operation(cardVolume(c.recordedBytes), map({kFiles[1]}, {}), true);
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_EQ(cardFiles(), before);
  }
}

TEST_F(UpdatableSdCardMapUpdate, FailuresEndInPhase9WithTheFailedMap) {
  struct Case {
    const char* name;
    QList<MapFile> files;
    int downloads;
  };
  const QList<Case> cases = {
      {"an MD5 that does not match", {{QStringLiteral("Dodoze/gmapsupp.img"), 5000, 51, "-", true}}, 1},
      {"a name leaving the card", {{QStringLiteral("../outside.img"), 5000, 52}}, 0},
      {"a failed download", {{QStringLiteral("Dodoze/gmapsupp.img"), 5000, 53, "status=404"}}, 1},
  };
  const auto card = cardVolume();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = downloads();
    const SdCardMap m = map(c.files);
    maptest::LogCapture log;
    auto op = operation(card, m);
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_EQ(op->progress().info().failedMap, m);
    EXPECT_EQ(downloads() - before, c.downloads);
    // Nothing of the card changed: the old map stays.
    EXPECT_EQ(QFileInfo(onCard(sample_sdcard::kOldMapPath)).size(), sample_sdcard::kOldMapSize);
    EXPECT_FALSE(QFileInfo::exists(volume + QStringLiteral("/../outside.img")));
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("error [")));
    EXPECT_EQ(inhibitor->held.load(), 0);
  }
}

TEST_F(UpdatableSdCardMapUpdate, ACancelDuringADownloadEndsIn10) {
  const auto card = cardVolume();
  auto op = operation(card, map({{QStringLiteral("Dodoze/gmapsupp.img"), 4'000'000, 54, "rate=200000"}}));
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    const auto list = reports->progressList();
    return !list.isEmpty() && list.last().percentComplete() > 0;
  }));
  op->cancel();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  // The chain winds down; the phase stays and the old map is still there.
  platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(QFileInfo(onCard(sample_sdcard::kOldMapPath)).size(), sample_sdcard::kOldMapSize);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return inhibitor->held.load() == 0; }));
}

// The card removed while the update needs it: at the limit the update ends with the card's
// reason and the card keeps its old map. Removed once its files are on it (the card's refresh
// still under way), the update keeps its result.
TEST_F(UpdatableSdCardMapUpdate, ACardRemovedEndsTheUpdateAtTheLimitUnlessItsFilesAreOn) {
  struct Case {
    const char* name;
    bool afterTheCopy;
    qint32 phase;
  };
  refreshTimeoutMs = 20000;
  script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/displayinfo"), 200,
         R"({"uniqueCardId":"SIMCARD-CNEU-0001","displayName":"City Navigator Europe SD"})", {}, 2000);
  for (const Case& c :
       {Case{"during the download", false, kPhaseFailed}, Case{"after the copy", true, kPhaseSucceeded}}) {
    SCOPED_TRACE(c.name);
    std::atomic<double> clock{0};
    ostrel::test::ManualTimer timer(clock);
    timer.install();
    const auto card = cardVolume();
    auto op = c.afterTheCopy
                  ? operation(card, map({kFiles[1]}))
                  : operation(card, map({{QStringLiteral("Dodoze/gmapsupp.img"), 4'000'000, 55, "rate=200000"}}));
    const int refreshesBefore = displayInfoRequests();
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    ASSERT_TRUE(ostrel::test::waitUntil([&] {
      if (c.afterTheCopy) return displayInfoRequests() > refreshesBefore;
      const auto list = reports->progressList();
      return !list.isEmpty() && list.last().percentComplete() > 0;
    }));
    ASSERT_FALSE(op->isComplete());
    op->updatableSdCardDisconnected(std::const_pointer_cast<UpdatableSdCardRecord>(card));
    timer.advance(kDeviceLeaveLimit - 0.5);
    EXPECT_FALSE(op->isComplete());
    timer.advance(0.5);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30)));
    EXPECT_EQ(op->progress().phase(), c.phase);
    if (c.phase == kPhaseFailed) {
      const Error error = op->progress().info().error.value_or(Error());
      EXPECT_EQ(error.localizedDescription(), QStringLiteral("The SD card was removed during the update."));
      EXPECT_EQ(QFileInfo(onCard(sample_sdcard::kOldMapPath)).size(), sample_sdcard::kOldMapSize);
    } else {
      EXPECT_EQ(ostrel::test::readFile(onCard(kFiles[1].fileName)), generated(kFiles[1].size, kFiles[1].seed));
    }
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
  }
}

TEST_F(UpdatableSdCardMapUpdate, TheRefreshAlwaysSettles) {
  struct Case {
    const char* name;
    int status;
    int delayMs;
    const char* warning;
    bool answersLate;
  };
  const Case cases[] = {
      {"the display information fails", 500, 0, "did not come; its data is not refreshed", false},
      {"no answer in time", 200, 3000, "did not come in time", true},
  };
  refreshTimeoutMs = 300;
  const auto card = cardVolume();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maptest::LogCapture log;
    script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/displayinfo"), c.status,
           R"({"uniqueCardId":"SIMCARD-CNEU-0001","displayName":"Late"})", {}, c.delayMs);
    auto op = operation(card, map({kFiles[1]}));
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
    EXPECT_TRUE(log.lines().join('\n').contains(QLatin1String(c.warning)));
    if (c.answersLate) {
      // The answer that comes after the time-out leaves the card as the operation reported it.
      EXPECT_TRUE(ostrel::test::waitUntil([&] {
        return log.lines().join('\n').contains(QLatin1String("came after its time-out"));
      })) << log.lines().join(QLatin1Char(10)).toStdString();
    }
    EXPECT_EQ(manager->getUpdatableCardById(sample_sdcard::kUniqueCardId)->card().displayName(),
              sample_sdcard::kDisplayName);
  }
}

TEST_F(UpdatableSdCardMapUpdate, TheCardOfAnMtpWatchIsUpdatedAtLocation2WithoutARefresh) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/watch");
  mtp_watch::MtpWatch watch(ostrel::test::sourceDir(), folder, [&](usbsim::SimMtpDeviceData&) {
    ostrel::test::writeFile(folder + QStringLiteral("/storages/card/DodozeDevice.bin"), sample_sdcard::cardBytes());
  });
  const auto card = recordCard(watch.mountPoint(), mtp_watch::kSerial + QStringLiteral("/DodozeDevice.bin"));
  EXPECT_EQ(card->storageLocation(), kStorageLocationSD);
  const MapFile file{QStringLiteral("Dodoze/gmapsupp.img"), 30'000, 55};
  auto op = operation(card, map({file}, {QStringLiteral("Dodoze/Readme.txt")}));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(ostrel::test::readFile(watch.diskPath(QStringLiteral("card/Dodoze/gmapsupp.img"))), generated(30'000, 55));
  EXPECT_FALSE(QFileInfo::exists(watch.diskPath(QStringLiteral("card/Dodoze/Readme.txt"))));
  EXPECT_EQ(displayInfoRequests(), 0);
  // Again: the digest is read on the watch's card, and nothing is copied.
  auto again = operation(card, map({file}, {}));
  ASSERT_TRUE(run(again));
  EXPECT_EQ(again->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(transfers(), (QList<int>{1, 0}));
  std::lock_guard lock(notes->mutex);
  EXPECT_TRUE(notes->digests.contains(QStringLiteral("2 Dodoze/gmapsupp.img")));
}

TEST_F(UpdatableSdCardMapUpdate, TheCallQueuesOnTheCardsQueue) {
  auto operations = std::make_shared<OperationService>(std::weak_ptr<OperationProgressDelegate>(),
                                                       &DeviceIO::sharedInstance(), nullptr, nullptr);
  OperationCallsAdapter calls(operations, std::weak_ptr<DeviceManager>());
  cardVolume();
  UpdatableSdCardMapUpdateRequest request;
  request.setMap(map({kFiles[1]}));
  request.setUniqueCardId(QStringLiteral("NO-SUCH-CARD"));
  EXPECT_FALSE(calls.startUpdatableSdCardMapUpdate(request));
  request.setUniqueCardId(sample_sdcard::kUniqueCardId);
  const auto token = calls.startUpdatableSdCardMapUpdate(request);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->operationType(), kOperationTypeUpdatableSdCardMapUpdate);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return QFileInfo::exists(onCard(kFiles[1].fileName)); }));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !operations->isRunning(); }));
  EXPECT_FALSE(QFileInfo::exists(onCard(sample_sdcard::kOldMapPath)));
}

}  // namespace
