// The regional-section install against the simulator, on a unit whose volume is a folder of the
// test: files, order and check files on the volume with the update script, the replaced files
// deleted first, the size window of the transfer volume and the user's other volume, the unit's
// own volume that cannot take the map (103), and the failures (403, nothing to install, the
// script's data type without a place, no volume).

#include "core/operation/OperationTypes.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/brindle/BrindleMapUpdateOperation.h"
#include "service/pellamService/operations/brindle/tests/BrindleTestSupport.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/util/UpdateDotTxt.h"
#include "tests/support/Simulator.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

namespace {

using namespace brindletest;

QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  out.sort();
  return out;
}

class BrindleMapUpdateTest : public ostrel::test::OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    sim = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(sim->isRunning());
    host = sim->baseUrl().toString() + QLatin1Char('/');
    volume = volumes.path() + QStringLiteral("/UNIT");
    other = volumes.path() + QStringLiteral("/OTHER");
    QDir().mkpath(volume);
    QDir().mkpath(other);
  }
  void TearDown() override {
    for (const auto& op : operations) op->cancel();
    sim.reset();
    OperationTest::TearDown();
  }
  std::shared_ptr<BrindleMapUpdateOperation> operation(const std::shared_ptr<XMLDevice>& unit,
                                                       const QList<Section>& sections,
                                                       const QJsonArray& filesToRemove = {}) {
    const BrindleUpdatesResponse offers = response(answer(sections, host, filesToRemove));
    EXPECT_EQ(offers.mapUpdates().size(), 1);
    BrindleMapInstallRequest request;
    request.setUnitID(kUnit);
    request.setUpdate(offers.mapUpdates().value(0));
    BrindleMapUpdateOperation::Services services;
    services.projector = std::make_shared<BrindleProjector>(figures);
    services.cachePath = cache.path();
    auto op = std::make_shared<BrindleMapUpdateOperation>(unit, request, services);
    op->setDelegate(reports);
    operations.append(op);
    return op;
  }
  static void start(const std::shared_ptr<BrindleMapUpdateOperation>& op) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
  }
  static bool ended(const std::shared_ptr<BrindleMapUpdateOperation>& op) {
    return ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30));
  }
  // The prerequisite the operation waits with, once it waits.
  static std::optional<Prerequisite> asked(const std::shared_ptr<BrindleMapUpdateOperation>& op) {
    if (!ostrel::test::waitUntil(
            [&] { return op->isComplete() || op->progress().hasBarrier(kBarrierInstallOptionsRequested); },
            std::chrono::seconds(30)) ||
        op->isComplete())
      return std::nullopt;
    const auto list = op->progress().info().mapPrerequisites.value_or(QList<Prerequisite>());
    if (list.size() != 1) return std::nullopt;
    return list.first();
  }
  // The error the operation published with its failure; an empty one without.
  static Error errorOf(const std::shared_ptr<BrindleMapUpdateOperation>& op) {
    return op->progress().info().error.value_or(Error());
  }
  QList<qint32> phases() const {
    QList<qint32> out;
    for (const DeviceOpProgress& p : reports->statusList())
      if (out.isEmpty() || out.last() != p.phase()) out.append(p.phase());
    return out;
  }

  QTemporaryDir fixtures;
  QTemporaryDir volumes;
  QTemporaryDir cache;
  std::unique_ptr<ostrel::test::Simulator> sim;
  QString host;
  QString volume;
  QString other;
  std::shared_ptr<ScriptedVolumes> figures = std::make_shared<ScriptedVolumes>();
  std::shared_ptr<ostrel::test::RecordingOpDelegate> reports = std::make_shared<ostrel::test::RecordingOpDelegate>();
  QList<std::shared_ptr<BrindleMapUpdateOperation>> operations;
};

TEST_F(BrindleMapUpdateTest, InstallsTheFilesWithCheckFilesAndScriptAfterDeletingWhatTheyReplace) {
  // The unit knows the old north section by its update file; the offer replaces it and names an
  // old voice to remove by part number. A section and its addition of the same part are one file.
  const QList<UpdateFile> known{devmgrtest::updateFile("010-S0001-00", "Dodoze\\Maps", "OLDNORTH.img", 2025, 1)};
  const auto unit = unitOn(volume, true, known);
  ostrel::test::writeFile(volume + "/dodoze/maps/oldnorth.img", QByteArray(300, 'o'));
  ostrel::test::writeFile(volume + "/dodoze/maps/oldnorth.chk", QByteArray(16, 'c'));
  ostrel::test::writeFile(volume + "/Dodoze/Maps/keep.img", QByteArray(10, 'k'));
  Section north{"010-S0002-00", "010-R0001-00", 4000, 11, "north.img"};
  north.replaces = {{"010-S0001-00", 300}};
  north.additions = {addition("010-V0001-00", 500, 12, "voice.vpm"), addition("010-S0002-00", 4000, 11, "north.img")};
  const Section south{"010-S0003-00", "010-R0002-00", 2500, 13, "south.img"};
  auto op = operation(unit, {north, south});
  ASSERT_EQ(op->files().size(), 3);
  EXPECT_EQ(op->files().at(0).destination, "Dodoze/Maps/north.img");
  EXPECT_EQ(op->files().at(1).destination, "Dodoze/Voices/voice.vpm");
  EXPECT_EQ(op->files().at(2).relativePath, "010-S0003-00/south.img");
  figures->set(volume, 1ull << 30, 8ull << 30);

  start(op);
  ASSERT_TRUE(ended(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(op).localizedDescription().toStdString();
  EXPECT_EQ(filesBelow(volume),
            (QStringList{"Dodoze/Maps/keep.img", "Dodoze/Maps/north.chk", "Dodoze/Maps/north.img",
                         "Dodoze/Maps/south.chk", "Dodoze/Maps/south.img", "Dodoze/Voices/voice.chk",
                         "Dodoze/Voices/voice.vpm", "Dodoze/manifest.chk", "Dodoze/manifest.tmf"}));
  EXPECT_EQ(ostrel::test::readFile(volume + "/Dodoze/Maps/north.img"), maptest::generated(4000, 11));
  EXPECT_EQ(ostrel::test::readFile(volume + "/Dodoze/Maps/north.chk"), maptest::md5Of(maptest::generated(4000, 11)));
  const QByteArray script = ostrel::test::readFile(volume + "/Dodoze/manifest.tmf");
  EXPECT_EQ(script.toStdString(),
            "Map Update\n\ndel,Dodoze/Maps/OLDNORTH.img\n"
            "copy,Dodoze/Maps/north.img,Dodoze/Maps/north.img\ncopy,Dodoze/Voices/voice.vpm,Dodoze/Voices/voice.vpm\n"
            "copy,Dodoze/Maps/south.img,Dodoze/Maps/south.img\n\nreboot\n");
  EXPECT_EQ(ostrel::test::readFile(volume + "/Dodoze/manifest.chk"),
            UpdateDotTxt::checkFileContents(QString::fromUtf8(script)));
  // The downloads may be done before the volume is checked; then the wait for them is no phase.
  drainMainQueue();
  QList<qint32> seen = phases();
  seen.removeAll(kPhaseDownloading);
  EXPECT_EQ(seen, (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseSucceeded}));
}

TEST_F(BrindleMapUpdateTest, TheTransferVolumeMustFitItsWindowOrTheUserChoosesAnother) {
  const quint64 total = 3000;
  struct Case {
    const char* name;
    quint64 free;
    quint64 capacity;
    bool locked;
    std::optional<qint32> asks;  // none: it installs at once
  };
  const quint64 replaced = 200;  // the old section on the volume
  for (const Case& c : {Case{"free and replaced exactly the map", total - replaced, 16ull << 30, false, std::nullopt},
                        Case{"a byte short", total - replaced - 1, 16ull << 30, false, Prerequisite::SdTooSmall},
                        Case{"32,000,000,000 bytes", 1ull << 30, kBrindleMaxVolumeBytes, false, std::nullopt},
                        Case{"a byte more", 1ull << 30, kBrindleMaxVolumeBytes + 1, false, Prerequisite::SdTooLarge},
                        Case{"locked", 1ull << 30, 16ull << 30, true, Prerequisite::UnwritableSd}}) {
    SCOPED_TRACE(c.name);
    QDir(volume).removeRecursively();
    ostrel::test::writeFile(volume + "/Dodoze/Maps/old.img", QByteArray(qsizetype(replaced), 'o'));
    const auto unit = unitOn(volume, false, {devmgrtest::updateFile("010-S0001-00", "Dodoze/Maps", "old.img", 1, 0)});
    Section section{"010-S0002-00", "010-R0001-00", total, 21, "map.img"};
    section.replaces = {{"010-S0001-00", replaced}};
    auto op = operation(unit, {section});
    figures->set(volume, c.free, c.capacity, c.locked);
    figures->set(other, 1ull << 30, 16ull << 30);
    start(op);
    if (!c.asks) {
      ASSERT_TRUE(ended(op));
      EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
      EXPECT_TRUE(QFileInfo::exists(volume + "/Dodoze/Maps/map.img"));
      continue;
    }
    const auto prerequisite = asked(op);
    ASSERT_TRUE(prerequisite);
    EXPECT_EQ(prerequisite->prerequisiteType(), *c.asks);
    EXPECT_EQ(prerequisite->regionPartNumbers().value_or(QStringList()), QStringList{"010-R0001-00"});
    EXPECT_TRUE(QFileInfo::exists(volume + "/Dodoze/Maps/old.img")) << "nothing deleted while the user chooses";
    // The user's other volume is projected anew and takes the map.
    op->continueWithVolume(other);
    ASSERT_TRUE(ended(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
    EXPECT_TRUE(QFileInfo::exists(other + "/Dodoze/Maps/map.img"));
    EXPECT_FALSE(QFileInfo::exists(volume + "/Dodoze/Maps/map.img"));
    QDir(other).removeRecursively();
    QDir().mkpath(other);
  }
}

TEST_F(BrindleMapUpdateTest, AVolumeAnswerWhileNotAskedIsIgnoredAndCancellingWhileAskingEndsWithoutFailure) {
  const auto unit = unitOn(volume);
  auto op = operation(unit, {Section{"010-S0002-00", "010-R0001-00", 3000, 22}});
  op->continueWithVolume(other);  // not waiting: ignored
  figures->set(volume, 10, 16ull << 30);
  start(op);
  ASSERT_TRUE(asked(op));
  op->cancel();
  ASSERT_TRUE(ended(op));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_TRUE(errorOf(op).domain().isEmpty());
  EXPECT_TRUE(filesBelow(volume).isEmpty());
}

TEST_F(BrindleMapUpdateTest, FailuresEndWithTheirErrors) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<XMLDevice>()> unit;
    Section section;
    qint64 code;
  };
  const auto plain = [this] { return unitOn(volume); };
  Section refused{"010-S0002-00", "010-R0001-00", 3000, 23};
  refused.faults = QStringLiteral("status=403");
  Section unknownType{"010-S0002-00", "010-R0001-00", 3000, 24};
  unknownType.contentType = QStringLiteral("NoSuchType");
  // The unit's own volume lists less room than the map needs, however the user answers.
  const auto tight = [this] {
    return unitOn(volume, false, {}, QList<AOEMVolume>{AOEMVolume(1000, 1, AOEMVolume::kTypeDescriptionFile)});
  };
  const auto noScriptPlace = [this] { return unitOn(volume, true, {}, std::nullopt, true); };
  const auto noVolume = [] {
    devmgrtest::ModelValues values;
    values.unitID = kUnit;
    values.dataTypes = {
        devmgrtest::container(kMapType, {devmgrtest::entry("Dodoze/Maps", "", "img", kTransferDirectionInput)})};
    values.mountPoint = std::make_shared<devmgrtest::FakeMountPoint>(kMountTypeMassStorage, true);
    return XMLDevice::initWithDevice(devmgrtest::makeModel(values));
  };
  for (const Case& c : {Case{"HTTP 403", plain, refused, 403},
                        Case{"nothing the unit takes", plain, unknownType, kMapUpdateNothingToInstallError},
                        Case{"the unit's own volume", tight, Section{"010-S0002-00", "010-R0001-00", 3000, 25},
                             kVastelDeviceSpaceError},
                        Case{"a script without a place", noScriptPlace,
                             Section{"010-S0002-00", "010-R0001-00", 3000, 26}, kMapUpdateManifestDataTypeError},
                        Case{"no volume", noVolume, Section{"010-S0002-00", "010-R0001-00", 3000, 27},
                             kMapUpdateMassStorageOnlyError}}) {
    SCOPED_TRACE(c.name);
    figures->set(volume, 1ull << 30, 16ull << 30);
    auto op = operation(c.unit(), {c.section});
    start(op);
    ASSERT_TRUE(ended(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    const Error error = errorOf(op);
    EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), c.code))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(filesBelow(volume).isEmpty());
  }
}

}  // namespace
