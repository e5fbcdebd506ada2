// The golf preparation of required software on a folder that stands in for a golf device's volume
// (fixed capacity): which question goes to the user interface (status 2 or 3) with which install
// option, and what each scripted answer removes, deletes or backs up before the install pass.
// The install pass is recorded instead of run.

#include "FirmwareTestSupport.h"
#include "core/updates/InstallRecords.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/map/FreeSpaceLedger.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <future>

using namespace fwtest;
using namespace ostrel::test;

namespace {

constexpr qint64 kKB = 1000;

class GolfProbe : public RequiredSoftwareOperation {
 public:
  using RequiredSoftwareOperation::RequiredSoftwareOperation;
  bool installUpdates(const QList<FirmwareUpdate>& updates, const XMLDevicePtr&, bool forceRestart, Error*) override {
    std::lock_guard lock(mutex);
    passes.append({int(updates.size()), forceRestart});
    return true;
  }
  QList<QPair<int, bool>> recorded() const {
    std::lock_guard lock(mutex);
    return passes;
  }
  mutable std::mutex mutex;
  QList<QPair<int, bool>> passes;

 protected:
  void onStart() override {}
};

class FakeGolfMaps : public GolfMapStore {
 public:
  std::optional<QList<MapUpdateEx>> currentMapUpdates(quint32) const override { return updates; }
  std::optional<MapUpdateEx> mapUpdate(const MapUpdateKey& key, quint32) const override {
    for (const auto& u : updates) {
      if (u.updateKey() == key) return u;
    }
    return std::nullopt;
  }
  void setRejectedMaps(const QList<MapUpdateKey>& keys, quint32) override {
    std::lock_guard lock(mutex);
    rejected = keys;
  }
  QList<MapUpdateEx> updates;
  std::mutex mutex;
  QList<MapUpdateKey> rejected;
};

// A golf map update whose recommended content has `part` and replaces `replaces` (may be empty).
MapUpdateEx golfUpdate(const QString& group, const QString& part, const QString& replaces = QString()) {
  MutableMapUpdateEx update;
  update.setUpdateKey(MapUpdateKey::deviceKey(group, 1, 0));
  update.setPartNumber(part);
  QJsonObject json{
      {"PartNumber", part},
      {"IsRecommended", true},
      {"Urls", QJsonArray{QJsonObject{{"Type", 1}, {"Url", "https://maps.example/golf.img"}, {"Size", 1000}}}}};
  if (!replaces.isEmpty()) json.insert(QStringLiteral("PartNumberToReplace"), replaces);
  update.setContents({MapContentEx::fromJson(json, nullptr, QString())});
  return update;
}

class GolfPreparationTest : public OperationTest, public FolderVolume {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    put(QStringLiteral("Map/gmapprom.img"), 200 * kKB);
    put(QStringLiteral("Map/gmapprom1.img"), 120 * kKB);
    put(QStringLiteral("Map/gmapprom2.img"), 80 * kKB);
    maps = std::make_shared<FakeGolfMaps>();
    services.agents = io->agents();
    services.golfMaps = maps;
    DataTypeContainer prom(QStringLiteral("PreProgrammedMaps1"));
    prom.setFiles({devmgrtest::entry(QStringLiteral("Map"), QStringLiteral("gmapprom"), QStringLiteral("img"), 2)});
    device = valueDevice(
        mountPoint(), {prom},
        {devmgrtest::updateFile(QStringLiteral("010-G1"), QStringLiteral("Map"), QStringLiteral("gmapprom.img"), 1, 0),
         devmgrtest::updateFile(QStringLiteral("010-G2"), QStringLiteral("Map"), QStringLiteral("gmapprom1.img"), 1, 0),
         devmgrtest::updateFile(QStringLiteral("010-G3"), QStringLiteral("Map"), QStringLiteral("gmapprom2.img"), 1, 0),
         devmgrtest::updateFile(QStringLiteral("010-GX"), QStringLiteral("Map"), QStringLiteral("missing.img"), 1, 0)},
        Capabilities(kMarketSegmentGolf, false, kMountTypeMassStorage));
    QDir(NonVol::deviceCachePath(device->unitID())).removeRecursively();
  }

  // An update of 150 KB with 50 KB free: 100 KB are needed. A primary firmware takes no room
  // after the restart; another update keeps its 150 KB.
  std::shared_ptr<GolfProbe> probe(bool primary) {
    MutableFirmwareUpdate u = firmwareUpdate(QUrl(QStringLiteral("http://127.0.0.1:1/none")), "x");
    u.setSize(150 * kKB);
    u.setIsPrimaryFirmware(primary);
    io->capacity = ScriptedDeviceIO::usedBytes(volume) + 50 * kKB;
    auto op = std::make_shared<GolfProbe>(QList<FirmwareUpdate>{u}, device, DeviceOperationList{}, services);
    op->removeBarrier(kBarrierDownloadPending);
    return op;
  }
  static std::future<std::pair<bool, Error>> plan(const std::shared_ptr<GolfProbe>& op, const XMLDevicePtr& on) {
    return std::async(std::launch::async, [op, on] {
      Error error;
      const bool ok = op->preparePendingUpdates(on, &error);
      return std::make_pair(ok, error);
    });
  }
  static bool asks(const std::shared_ptr<GolfProbe>& op, quint64 status) {
    return waitUntil([&] {
      const DeviceOpProgress p = op->progress();
      return p.hasBarrier(kBarrierInstallOptionsRequested) && p.info().requiredSoftwareStatus == status;
    });
  }
  static QList<MapUpdateKey> keysOf(const QList<MapUpdateEx>& updates) {
    QList<MapUpdateKey> out;
    for (const auto& u : updates) out.append(u.updateKey());
    return out;
  }
  // Asks, answers status 2 with the given updates, and waits for the plan.
  std::pair<bool, Error> answerPending(const std::shared_ptr<GolfProbe>& op, const QList<MapUpdateEx>& pending) {
    auto planned = plan(op, device);
    EXPECT_TRUE(asks(op, 2));
    op->continueWithRequest(ContinueRequiredSoftwareRequest::pendingGolfMapRequest(op->token(), keysOf(pending)));
    return planned.get();
  }

  std::shared_ptr<FakeGolfMaps> maps;
  FirmwareServices services;
  XMLDevicePtr device;
};

}  // namespace

TEST_F(GolfPreparationTest, OneMapUpdateAsksForPendingMapsWithTheRoomItsRemovalsWouldLeave) {
  maps->updates = {golfUpdate(QStringLiteral("G2"), QStringLiteral("010-G2N"), QStringLiteral("010-G2"))};
  const auto op = probe(false);  // even with too little room after the restart: one update is no choice
  auto planned = plan(op, device);
  ASSERT_TRUE(asks(op, 2));
  const auto options = op->progress().info().installOptions.value_or(QList<ImmutableInstallOption>());
  ASSERT_EQ(options.size(), 1);
  const auto option = options.first();
  EXPECT_EQ(option.installType(), kInstallTypeChooseSmallerRegion);
  // 50 KB free and the 120 KB map the update replaces, less the 150 KB update.
  EXPECT_EQ(option.availableInternalSpace(), quint64(20 * kKB));
  EXPECT_EQ(option.requiredSdSpace(), 0u);
  op->continueWithRequest(ContinueRequiredSoftwareRequest::pendingGolfMapRequest(op->token(), {}));
  EXPECT_TRUE(planned.get().first);
}

TEST_F(GolfPreparationTest, PendingMapUpdatesFreeTheFileTheLastSufficientOneReplaces) {
  const MapUpdateEx big = golfUpdate(QStringLiteral("G1"), QStringLiteral("010-G1"));
  const MapUpdateEx replacing = golfUpdate(QStringLiteral("G2"), QStringLiteral("010-G2N"), QStringLiteral("010-G2"));
  const MapUpdateEx small = golfUpdate(QStringLiteral("G3"), QStringLiteral("010-G3"));
  maps->updates = {big, replacing, small};
  const auto op = probe(true);
  const auto [ok, error] = answerPending(op, {big, replacing, small});
  ASSERT_TRUE(ok) << error.localizedDescription().toStdString();
  // The 80 KB map is too small; of the two sufficient ones the later (by its replaced part) goes.
  EXPECT_EQ(io->deletedList(), QStringList{QStringLiteral("Map/gmapprom1.img")});
  EXPECT_TRUE(exists(QStringLiteral("Map/gmapprom.img")));
  EXPECT_EQ(op->recorded(), (QList<QPair<int, bool>>{{1, true}}));
}

TEST_F(GolfPreparationTest, NoPendingMapsBacksUpTheSmallestSufficientMapFile) {
  const auto op = probe(true);
  const auto [ok, error] = answerPending(op, {});
  ASSERT_TRUE(ok) << error.localizedDescription().toStdString();
  EXPECT_FALSE(exists(QStringLiteral("Map/gmapprom1.img")));
  EXPECT_TRUE(exists(QStringLiteral("Map/gmapprom.img")) && exists(QStringLiteral("Map/gmapprom2.img")));
  ASSERT_FALSE(op->backupRoot().isEmpty());
  EXPECT_EQ(QFileInfo(op->backupRoot() + QStringLiteral("/Map/gmapprom1.img")).size(), 120 * kKB);
  EXPECT_EQ(op->recorded(), (QList<QPair<int, bool>>{{1, true}}));
  // The file goes back (here by hand: the probe does not restart the device).
  Error restoreError;
  EXPECT_TRUE(op->restoreBackup(op->filesToRestore(), device, &restoreError));
  EXPECT_TRUE(exists(QStringLiteral("Map/gmapprom1.img")));
}

TEST_F(GolfPreparationTest, NoSufficientMapFileFails) {
  put(QStringLiteral("Map/gmapprom.img"), 10 * kKB);
  put(QStringLiteral("Map/gmapprom1.img"), 10 * kKB);
  const auto op = probe(true);
  const auto [ok, error] = answerPending(op, {});
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.code(), kVastelDeviceSpaceError);
  EXPECT_EQ(error.localizedDescription(),
            QStringLiteral("Could not free enough space to install golf software update."));
  EXPECT_TRUE(op->recorded().isEmpty());
}

TEST_F(GolfPreparationTest, TwoMapUpdatesAndTooLittleRoomAskWhichMapsMayGo) {
  // Each names the course map it replaces, which the map removals find on the device.
  const MapUpdateEx first = golfUpdate(QStringLiteral("G1"), QStringLiteral("010-G1"), QStringLiteral("010-G1"));
  const MapUpdateEx second = golfUpdate(QStringLiteral("G3"), QStringLiteral("010-G3"), QStringLiteral("010-G3"));
  maps->updates = {first, second};
  {
    const auto op = probe(false);
    auto planned = plan(op, device);
    ASSERT_TRUE(asks(op, 3));
    op->continueWithRequest(ContinueRequiredSoftwareRequest::deleteGolfMapRequest(op->token(), keysOf({second})));
    const auto [ok, error] = planned.get();
    ASSERT_TRUE(ok) << error.localizedDescription().toStdString();
    EXPECT_EQ(io->deletedList(), QStringList{QStringLiteral("Map/gmapprom2.img")});
    EXPECT_EQ(maps->rejected, QList<MapUpdateKey>{second.updateKey()});
    EXPECT_EQ(op->recorded(), (QList<QPair<int, bool>>{{1, true}}));
  }
  {
    const auto op = probe(false);
    auto planned = plan(op, device);
    ASSERT_TRUE(asks(op, 3));
    op->continueWithRequest(ContinueRequiredSoftwareRequest::deleteGolfMapRequest(op->token(), {}));
    ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
    EXPECT_TRUE(planned.get().first);  // the operation ended: the step stops
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    ASSERT_TRUE(failureOf(*op));
    EXPECT_EQ(failureOf(*op)->code(), kVastelIncorrectContinueError);
    EXPECT_EQ(failureOf(*op)->localizedDescription(), QStringLiteral("Must have golf maps to remove."));
  }
}
