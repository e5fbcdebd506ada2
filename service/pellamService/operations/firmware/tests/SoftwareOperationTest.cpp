// The software operation on the real road: the download from the local simulator, the header
// strip in the private folder (a volume instead reads the download from its kept data on), the
// transfer to a copy of the sample device through the device I/O facade, the retries of a device
// that is not found, and a transfer cut midway or killed with its process, which must leave the
// device's old software file as it was.

#include "FirmwareTestSupport.h"
#include "core/util/NonVol.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/FirmwarePreparation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"
#include "tests/support/Simulator.h"

#include <QTemporaryDir>
#include <sys/stat.h>

using namespace fwtest;
using namespace ostrel::test;

namespace {

class SoftwareOperationTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    emptyFirmwareCache();
    ASSERT_TRUE(dir.isValid());
    payload = namedPayload(4096);
    serve(QStringLiteral("006-B2697-00_300.rgn"), regionFile(payload));
    volume = sampleVolume(dir.path());
    device = deviceOnVolume(volume);
    ASSERT_NE(device, nullptr);
    io = std::make_shared<ScriptedDeviceIO>();
    recorder = std::make_shared<RecordingRecorder>();
    services.agents = io->agents();
    services.recorder = recorder;
    services.ejectDelaySeconds = 0.05;
  }

  // Puts the file among the simulator's downloads (started on first use).
  void serve(const QString& name, const QByteArray& bytes) {
    writeFile(dir.path() + QStringLiteral("/fixtures/software/files/") + name, bytes);
    if (!simulator) simulator = std::make_unique<Simulator>(dir.path() + QStringLiteral("/fixtures"));
    ASSERT_TRUE(simulator->isRunning());
    files.insert(name, bytes);
  }
  MutableFirmwareUpdate update(const QString& name = QStringLiteral("006-B2697-00_300.rgn")) {
    return firmwareUpdate(simulator->url(QStringLiteral("/files/software/files/") + name), files.value(name));
  }
  std::shared_ptr<SoftwareOperation> operation(const FirmwareUpdate& u, const XMLDevicePtr& on) {
    return std::make_shared<SoftwareOperation>(u, on, SoftwareOperation::Options{}, services);
  }
  QByteArray deviceFile() const { return readFile(volume + QLatin1Char('/') + kFirmwarePath); }

  QTemporaryDir dir;
  std::unique_ptr<Simulator> simulator;
  QHash<QString, QByteArray> files;
  QByteArray payload;
  QString volume;
  XMLDevicePtr device;
  std::shared_ptr<ScriptedDeviceIO> io;
  std::shared_ptr<RecordingRecorder> recorder;
  FirmwareServices services;
};

}  // namespace

TEST_F(SoftwareOperationTest, UserInstallDownloadsWaitsForTheDeviceWritesTheStrippedFileAndRecordsIt) {
  auto proxy = std::make_shared<RecordingProgressDelegate>();
  OperationService service(proxy, &DeviceIO::sharedInstance(), nullptr, nullptr);
  service.setFirmwareServices(services);
  // Another operation holds the device until the download is done.
  auto holder = TestOperation::make(device, QStringLiteral("Backup-holder"));
  ASSERT_TRUE(service.enqueueOperation(holder, device->unitID()).hasValue());

  const auto token = service.queueSoftware(UpdateSoftwareRequest(device->unitID(), update(), false), device);
  ASSERT_TRUE(token.hasValue());
  EXPECT_EQ(token->identifier(), QStringLiteral("Software-006-B2697-00-3912345678"));
  EXPECT_EQ(token->operationType(), kOperationTypeSoftwareUpdate);
  const auto op = std::dynamic_pointer_cast<SoftwareOperation>(service.getOperation(*token, device->unitID()));
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(waitUntil([&] { return op->progress().phase() == kPhaseWaitingForResource; }));
  EXPECT_EQ(deviceFile(), QByteArray("old software 2.90\n"));  // nothing written without the device

  holder->changePhase(kPhaseSucceeded);
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded)
      << failureOf(*op).value_or(Error()).localizedDescription().toStdString();
  // The end's status goes out once the operation has let go of what it held, after it reads as
  // complete.
  ASSERT_TRUE(waitUntil([&] { return proxy->sawPhase(*token, kPhaseSucceeded); }));
  drainMainQueue();
  QList<qint32> phases;
  for (const auto& report : proxy->statusesOf(*token)) {
    if (phases.isEmpty() || phases.last() != report.progress.phase()) phases.append(report.progress.phase());
  }
  EXPECT_EQ(phases, (QList<qint32>{kPhasePreparing, kPhaseDownloading, kPhaseWaitingForResource, kPhaseCopying,
                                   kPhaseSucceeded}));

  // The device holds the region's data under the update's path, and nothing else beside it.
  EXPECT_EQ(deviceFile(), payload);
  EXPECT_EQ(entriesOf(volume + QStringLiteral("/Dodoze/RemoteSW")), QStringList{QStringLiteral("GUPDATE.GCD")});
  EXPECT_EQ(op->region(), kRegion);
  // The install is recorded as the operation's ending runs, just after it reads as complete.
  ASSERT_TRUE(waitUntil([&] { return recorder->all().size() == 1; }));
  EXPECT_EQ(recorder->all().first().first, device->unitID());
  EXPECT_EQ(recorder->all().first().second, FirmwareUpdateKey(kPartNumber, QStringLiteral("300")));

  // The data is copied once: the volume's file came straight from the download, read from the
  // kept data's offset on, and no stripped copy was made (the folder for those stays private).
  ASSERT_EQ(io->transferList().size(), 1);
  const TransferObject sent = io->transferList().first();
  EXPECT_EQ(sent.sourcePath(), op->cachePath() + QLatin1Char('/') + kFirmwarePath);
  EXPECT_EQ(sent.sourceOffset(), op->payloadOffset());
  EXPECT_EQ(readFile(sent.sourcePath()).mid(qsizetype(sent.sourceOffset())), payload);
  EXPECT_TRUE(op->strippedPath().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(NonVol::firmwareCachePath() + QStringLiteral("/Stripped/006-B2697-00")));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(NonVol::firmwareCachePath() + QStringLiteral("/Stripped")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The download stays whole in the update's cache folder.
  EXPECT_EQ(readFile(op->cachePath() + QLatin1Char('/') + kFirmwarePath),
            files.value(QStringLiteral("006-B2697-00_300.rgn")));
}

TEST_F(SoftwareOperationTest, EachMountTypeGetsItsFileUnderItsName) {
  struct Case {
    qint32 mountType;
    bool stripped;
    QString destination;
  };
  const QList<Case> cases{
      {kMountTypeDodozeModeUSB, false, QStringLiteral("FIRMWARE_14")},
      {kMountTypeDodozeModeANT, true, QStringLiteral("FIRMWARE_14")},
      {kMountTypeAntFS, true, QStringLiteral("FIRMWARE_14")},
      {kMountTypeMTP, true, kFirmwarePath},
      {kMountTypeMassStorage, true, kFirmwarePath},
      {kMountTypeSDCard, true, kFirmwarePath},
  };
  io->acceptWithoutFacade = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mountType);
    const auto on = valueDevice(std::make_shared<TypedMountPoint>(c.mountType, true));
    const auto op = operation(update(), on);
    ASSERT_TRUE(runAlone(op));
    ASSERT_EQ(op->progress().phase(), kPhaseSucceeded);
    const TransferObject sent = io->transferList().last();
    EXPECT_EQ(sent.destinationPath(), c.destination);
    EXPECT_EQ(sent.location(), kStorageLocationInternal);
    EXPECT_EQ(sent.direction(), TransferObject::kDirectionToDevice);
    // Volumes, MTP devices and packet-protocol devices over ANT read the download from the kept
    // data on; the others get a file of their own (USB packet-protocol devices the whole download).
    const bool inPlace = c.mountType == kMountTypeMassStorage || c.mountType == kMountTypeSDCard ||
                         c.mountType == kMountTypeMTP || c.mountType == kMountTypeDodozeModeANT;
    EXPECT_EQ(sent.sourceOffset() != 0, inPlace);
    EXPECT_EQ(op->strippedPath().isEmpty(), inPlace);
    EXPECT_EQ(readFile(sent.sourcePath()).mid(qsizetype(sent.sourceOffset())),
              c.stripped ? payload : files.value(QStringLiteral("006-B2697-00_300.rgn")));
  }
}

TEST_F(SoftwareOperationTest, PacketProtocolDevicesGetOnlyTheDownloadItsSizeAndDigestName) {
  io->acceptWithoutFacade = true;
  for (const qint32 mountType : {kMountTypeDodozeModeUSB, kMountTypeDodozeModeANT}) {
    SCOPED_TRACE(mountType);
    {
      std::lock_guard lock(io->mutex);
      io->transfers.clear();
      // The first attempt does not find the device; meanwhile the download changes.
      io->failures = {802};
    }
    io->onFailure = [](const TransferObject& sent) {
      QFile file(sent.sourcePath());
      if (file.open(QIODevice::ReadWrite)) {
        file.seek(file.size() - 1);
        file.write("!");
      }
    };
    const auto on = valueDevice(std::make_shared<TypedMountPoint>(mountType, true));
    const auto op = operation(update(), on);
    ASSERT_TRUE(runAlone(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    ASSERT_TRUE(failureOf(*op));
    EXPECT_EQ(failureOf(*op)->code(), kVastelDownloadFailedError);
    EXPECT_EQ(io->transferList().size(), 1);  // the changed file never went
  }
  io->onFailure = nullptr;
}

TEST_F(SoftwareOperationTest, DeviceNotFoundIsTriedAgainAtOnceThreeAttemptsInAll) {
  struct Case {
    QList<qint64> failures;
    qint32 phase;
    int attempts;
  };
  const QList<Case> cases{
      {{802, 802}, kPhaseSucceeded, 3},
      {{802, 802, 802}, kPhaseFailed, 3},
      {{803}, kPhaseFailed, 1},
      {{802, 700}, kPhaseFailed, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures.size());
    writeFile(volume + QLatin1Char('/') + kFirmwarePath, QByteArray("old software 2.90\n"));
    {
      std::lock_guard lock(io->mutex);
      io->transfers.clear();
      io->failures = c.failures;
    }
    const auto op = operation(update(), device);
    ASSERT_TRUE(runAlone(op));
    EXPECT_EQ(op->progress().phase(), c.phase);
    EXPECT_EQ(io->transferList().size(), c.attempts);
    if (c.phase == kPhaseFailed) {
      ASSERT_TRUE(failureOf(*op));
      EXPECT_EQ(failureOf(*op)->code(), c.failures.at(c.attempts - 1));
      EXPECT_EQ(deviceFile(), QByteArray("old software 2.90\n"));
    } else {
      EXPECT_EQ(deviceFile(), payload);
    }
  }
  // Only the successful install was recorded (as its ending ran, just after it read as complete).
  EXPECT_TRUE(waitUntil([&] { return recorder->all().size() >= 1; }));
  EXPECT_EQ(recorder->all().size(), 1);
}

TEST_F(SoftwareOperationTest, ATransferCutMidwayLeavesTheOldFileAsItWas) {
  const QByteArray old = namedPayload(1 << 20, QStringLiteral("2.90"));
  writeFile(volume + QLatin1Char('/') + kFirmwarePath, old);
  const QByteArray big = namedPayload(8 << 20);
  serve(QStringLiteral("big.rgn"), regionFile(big));
  io->cutAfterBytes = 3 << 20;

  const auto op = operation(update(QStringLiteral("big.rgn")), device);
  ASSERT_TRUE(runAlone(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_EQ(deviceFile(), old);
  EXPECT_EQ(entriesOf(volume + QStringLiteral("/Dodoze/RemoteSW")), QStringList{QStringLiteral("GUPDATE.GCD")});
  EXPECT_TRUE(recorder->all().isEmpty());

  // The next attempt goes through and replaces it.
  io->cutAfterBytes = 0;
  const auto again = operation(update(QStringLiteral("big.rgn")), device);
  ASSERT_TRUE(runAlone(again));
  EXPECT_EQ(again->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(deviceFile(), big);
}

TEST_F(SoftwareOperationTest, AProcessKilledMidTransferLeavesTheOldFileAsItWas) {
  const QByteArray old = namedPayload(1 << 20, QStringLiteral("2.90"));
  writeFile(volume + QLatin1Char('/') + kFirmwarePath, old);
  // A stripped file, and a download read from its kept data on (as volumes are written).
  const QString stripped = dir.path() + QStringLiteral("/stripped.bin");
  writeFile(stripped, namedPayload(8 << 20));
  const QString downloaded = dir.path() + QStringLiteral("/downloaded.rgn");
  writeFile(downloaded, regionFile(namedPayload(8 << 20)));
  const auto located = firmware_preparation::locatePayload(downloaded, false);
  ASSERT_EQ(located.failure, firmware_preparation::StrippedCopy::Failure::None);
  ASSERT_GT(located.offset, 0u);

  for (const auto& [source, offset] : QList<std::pair<QString, quint64>>{{stripped, 0}, {downloaded, located.offset}}) {
    SCOPED_TRACE(source.toStdString());
    // The helper copies through the facade and is killed (SIGKILL) once 3 MiB are written.
    QProcess helper;
    helper.start(programPath(QStringLiteral("firmware-transfer-victim")),
                 {volume, source, kFirmwarePath, QString::number(3 << 20), QString::number(offset)});
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

    EXPECT_EQ(deviceFile(), old);
    // A part file the killed copy left has a name of its own; nothing else is named like the file.
    for (const QString& name : entriesOf(volume + QStringLiteral("/Dodoze/RemoteSW"))) {
      if (name == QLatin1String("GUPDATE.GCD")) continue;
      EXPECT_TRUE(name.startsWith(QLatin1String(".GUPDATE.GCD.")) && name.endsWith(QLatin1String(".part")))
          << name.toStdString();
    }
  }
}

TEST_F(SoftwareOperationTest, DownloadOnlyEndsAfterTheStripWithoutTheDeviceAndIsNotRecorded) {
  const auto unplugged = valueDevice(std::make_shared<MassStorageMountPoint>());
  ASSERT_FALSE(unplugged->isMountPointConnected());
  const auto op = SoftwareOperation::downloadOnly(update(), unplugged, services);
  EXPECT_EQ(op->progress().barriers(), kBarrierDownloadPending | kBarrierNoDeviceAccess);
  ASSERT_TRUE(runAlone(op, false));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(readFile(op->strippedPath()), payload);
  EXPECT_TRUE(io->transferList().isEmpty());
  EXPECT_TRUE(recorder->all().isEmpty());
}

TEST_F(SoftwareOperationTest, FailuresBeforeTheDeviceEndInPhaseNine) {
  struct Case {
    QString name;
    MutableFirmwareUpdate update;
    QString domain;
    qint64 code;
  };
  MutableFirmwareUpdate missing = update();
  missing.setUpdateKey(FirmwareUpdateKey(kPartNumber, QStringLiteral("301")));  // nothing in the cache
  missing.setURL(simulator->url(QStringLiteral("/files/software/files/missing.rgn")));
  MutableFirmwareUpdate escaping = update();
  escaping.setRelativePath(QStringLiteral("../../outside.bin"));
  MutableFirmwareUpdate badKey =
      firmwareUpdate(simulator->url(QStringLiteral("/files/software/files/006-B2697-00_300.rgn")),
                     files.value(QStringLiteral("006-B2697-00_300.rgn")), QStringLiteral(".."));
  serve(QStringLiteral("broken.rgn"), regionFile(payload).left(30));
  MutableFirmwareUpdate broken = update(QStringLiteral("broken.rgn"));
  const QList<Case> cases{
      {QStringLiteral("download fails"), missing, QString(), 0},
      {QStringLiteral("path leaves the folder"), escaping, QString::fromLatin1(kVastelErrorDomain),
       kVastelStripHeaderError},
      {QStringLiteral("part number is no name"), badKey, QString::fromLatin1(kVastelErrorDomain),
       kVastelStripHeaderError},
      {QStringLiteral("header cannot be stripped"), broken, QString::fromLatin1(kVastelErrorDomain),
       kVastelStripHeaderError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const auto op = operation(c.update, device);
    ASSERT_TRUE(runAlone(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    ASSERT_TRUE(failureOf(*op));
    if (!c.domain.isEmpty()) {
      EXPECT_EQ(failureOf(*op)->domain(), c.domain);
      EXPECT_EQ(failureOf(*op)->code(), c.code);
    }
    EXPECT_TRUE(io->transferList().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/outside.bin")));
  }
  EXPECT_EQ(deviceFile(), QByteArray("old software 2.90\n"));
}

TEST_F(SoftwareOperationTest, CancelStopsTheDownloadAndEndsInPhaseTen) {
  serve(QStringLiteral("large.rgn"), regionFile(namedPayload(64 << 20)));
  const auto op = operation(update(QStringLiteral("large.rgn")), device);
  op->startWithCompletionHandler({});
  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(op->progress().barriers(), 0u);
  // Nothing reaches the device afterwards.
  waitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(io->transferList().isEmpty());
  EXPECT_TRUE(recorder->all().isEmpty());
}

TEST_F(SoftwareOperationTest, OnlyPrimaryFirmwareEjectsDevicesThatAskForIt) {
  struct Case {
    bool primary;
    bool deviceAsks;
    int ejects;
  };
  io->acceptWithoutFacade = true;
  for (const Case& c : QList<Case>{{true, true, 1}, {false, true, 0}, {true, false, 0}}) {
    SCOPED_TRACE(testing::Message() << c.primary << c.deviceAsks);
    io->ejects = 0;
    const auto on =
        valueDevice(std::make_shared<TypedMountPoint>(kMountTypeMTP, true), {}, {}, std::nullopt, false, c.deviceAsks);
    MutableFirmwareUpdate u = update();
    u.setIsPrimaryFirmware(c.primary);
    const auto op = operation(u, on);
    ASSERT_TRUE(runAlone(op));
    ASSERT_EQ(op->progress().phase(), kPhaseSucceeded);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(io->ejects.load(), c.ejects);
  }
}

TEST_F(SoftwareOperationTest, AutomaticInstallsOnAntTrackersGiveUpWhenTheFileCameTooLate) {
  struct Case {
    bool automatic;
    double late;
    qint32 phase;
  };
  io->acceptWithoutFacade = true;
  const Capabilities tracker(kMarketSegmentWellness, false, kMountTypeAntFS);
  for (const Case& c :
       QList<Case>{{true, 4.5, kPhaseCanceled}, {false, 4.5, kPhaseSucceeded}, {true, 4.0, kPhaseSucceeded}}) {
    SCOPED_TRACE(testing::Message() << c.automatic << " " << c.late);
    clock = 1000.0;
    // The tracker is away: the file is prepared only once it is back.
    const auto away = valueDevice(std::make_shared<TypedMountPoint>(kMountTypeAntFS, false), {}, {}, tracker);
    SoftwareOperation::Options options;
    options.automatic = c.automatic;
    const auto op = std::make_shared<SoftwareOperation>(update(), away, options, services);
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    ASSERT_TRUE(waitUntil([&] {
      return QFileInfo(op->cachePath() + QLatin1Char('/') + kFirmwarePath).size() ==
             files.value(QStringLiteral("006-B2697-00_300.rgn")).size();
    }));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    clock = 1000.0 + c.late;
    deviceManager->announceConnected(
        valueDevice(std::make_shared<TypedMountPoint>(kMountTypeAntFS, true), {}, {}, tracker));
    ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
    EXPECT_EQ(op->progress().phase(), c.phase);
  }
}

TEST(FirmwarePaths, PathsFromOutsideStayBelowTheirFolder) {
  struct Case {
    QString relative;
    std::optional<QString> joined;
  };
  const QList<Case> cases{
      {QStringLiteral("Dodoze\\RemoteSW\\GUPDATE.GCD"), QStringLiteral("/cache/FW/Dodoze/RemoteSW/GUPDATE.GCD")},
      {QStringLiteral("GUPDATE.GCD"), QStringLiteral("/cache/FW/GUPDATE.GCD")},
      {QString(), std::nullopt},
      {QStringLiteral("/etc/passwd"), std::nullopt},
      {QStringLiteral("../x"), std::nullopt},
      {QStringLiteral("Dodoze/../../x"), std::nullopt},
      {QStringLiteral("Dodoze/./x"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firmware_paths::joinUnder(QStringLiteral("/cache/FW"), c.relative), c.joined) << c.relative.toStdString();
  }
  for (const QString& bad :
       {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b")}) {
    EXPECT_FALSE(firmware_paths::safeComponent(bad)) << bad.toStdString();
  }
  MutableFirmwareUpdate update(FirmwareUpdateKey(QStringLiteral("006-B2697-00"), QStringLiteral("300")));
  update.setRelativePath(kFirmwarePath);
  EXPECT_EQ(firmware_paths::downloadFolder(QStringLiteral("/cache"), update),
            QStringLiteral("/cache/FW-006-B2697-00-v300"));
  update.setUpdateKey(FirmwareUpdateKey(QStringLiteral("006"), QStringLiteral("../../x")));
  EXPECT_FALSE(firmware_paths::downloadFolder(QStringLiteral("/cache"), update));
  EXPECT_FALSE(firmware_paths::downloadedFile(QStringLiteral("/cache"), update));
}

TEST(FirmwarePreparation, TheStrippedCopyEqualsTheStripInPlace) {
  QTemporaryDir dir;
  // An ANT-only region 12 before region 14: devices not reached over ANT skip it.
  QByteArray file = regionFile(QByteArray("ant-only data"), 12);
  const QByteArray second = regionFile(namedPayload(100000), kRegion);
  // Append the second file's region record to the first file.
  const qsizetype recordStart = second.size() - 100000 - 15;
  file += second.mid(recordStart);
  for (const bool ant : {false, true}) {
    SCOPED_TRACE(ant);
    const QString downloaded = dir.filePath(QStringLiteral("download-%1.rgn").arg(ant));
    writeFile(downloaded, file);
    const QString copied = dir.filePath(QStringLiteral("out-%1/GUPDATE.GCD").arg(ant));
    const auto copy = firmware_preparation::copyStripped(downloaded, copied, ant);
    ASSERT_EQ(copy.failure, firmware_preparation::StrippedCopy::Failure::None);
    EXPECT_EQ(readFile(downloaded), file);  // the download stays as it was
    const QString inPlace = dir.filePath(QStringLiteral("in-place-%1.rgn").arg(ant));
    writeFile(inPlace, file);
    EXPECT_EQ(copy.region, FirmwareUpdateHelper::stripHeaderFromFile(inPlace, ant));
    EXPECT_EQ(copy.region, ant ? 12 : 14);
    EXPECT_EQ(readFile(copied), readFile(inPlace));
    // Without the copy: the same region, and its data starts where the copy began reading.
    const auto located = firmware_preparation::locatePayload(downloaded, ant);
    ASSERT_EQ(located.failure, firmware_preparation::StrippedCopy::Failure::None);
    EXPECT_EQ(located.region, copy.region);
    EXPECT_EQ(located.offset, copy.offset);
    EXPECT_EQ(file.mid(qsizetype(located.offset)), readFile(inPlace));
  }
  // Damaged and headerless files.
  writeFile(dir.filePath(QStringLiteral("cut.rgn")), file.left(40));
  EXPECT_EQ(firmware_preparation::copyStripped(dir.filePath(QStringLiteral("cut.rgn")),
                                               dir.filePath(QStringLiteral("x")), false)
                .failure,
            firmware_preparation::StrippedCopy::Failure::Header);
  EXPECT_EQ(firmware_preparation::locatePayload(dir.filePath(QStringLiteral("cut.rgn")), false).failure,
            firmware_preparation::StrippedCopy::Failure::Header);
  writeFile(dir.filePath(QStringLiteral("plain.bin")), QByteArray("no header here"));
  const auto plain = firmware_preparation::copyStripped(dir.filePath(QStringLiteral("plain.bin")),
                                                        dir.filePath(QStringLiteral("p/plain")), false);
  EXPECT_EQ(plain.region, 0);
  EXPECT_EQ(readFile(dir.filePath(QStringLiteral("p/plain"))), QByteArray("no header here"));
  const auto plainLocated = firmware_preparation::locatePayload(dir.filePath(QStringLiteral("plain.bin")), false);
  EXPECT_EQ(plainLocated.failure, firmware_preparation::StrippedCopy::Failure::None);
  EXPECT_EQ(plainLocated.offset, 0u);
}
