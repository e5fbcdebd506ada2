// Device files moved to the computer for a software update and back: the choice of files, the
// files never chosen, the checked copy and its refusals, and on the sample device with the device
// stand-in the whole road (backup, install, restart, restore) and every other ending after the
// deletion (a cut transfer, a cancel, a lost client, a service killed outright), each of which
// must bring every file back.

#include "FirmwareTestSupport.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/operations/firmware/PendingBackupRestorer.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

using namespace fwtest;
using namespace ostrel::test;

namespace {

constexpr quint64 kMB = 1000 * 1000;

QStringList pathsOf(const QList<BasicFileInfo>& files) {
  QStringList out;
  for (const auto& f : files) out << f.path();
  return out;
}

QByteArray patterned(qsizetype size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char(seed + (i * 31) % 97);
  return bytes;
}

// ---- The choice of files ----

TEST(BackupChoice, SmallestSufficientFileElseLargestFirstElseTheLargeOne) {
  struct Case {
    const char* what;
    quint64 needed;
    QList<quint64> sizes;  // file i is named "f<i>"
    QStringList chosen;
  };
  const QList<Case> cases{
      {"one file of at most twice the need", 4 * kMB, {1 * kMB, 7 * kMB, 9 * kMB, 3 * kMB}, {"f1"}},
      {"no file up to twice the need: largest small files first",
       3 * kMB,
       {1 * kMB, 2 * kMB, 7 * kMB, 3 * kMB},
       {"f3", "f1"}},
      {"small files never pass the need: the large file", 3 * kMB, {10 * kMB, 1 * kMB, 1 * kMB}, {"f0"}},
      {"nothing large and too little in all", 3 * kMB, {1 * kMB, 1 * kMB}, {}},
      {"a file of exactly the need is no larger file", 3 * kMB, {3 * kMB, 1}, {"f0", "f1"}},
  };
  for (const Case& c : cases) {
    QList<BasicFileInfo> files;
    for (qsizetype i = 0; i < c.sizes.size(); ++i)
      files.append(BasicFileInfo(QStringLiteral("f%1").arg(i), c.sizes[i], 0));
    EXPECT_EQ(pathsOf(RequiredSoftwareOperation::chooseFilesToBackup(files, c.needed)), c.chosen) << c.what;
  }
}

// ---- Files on a volume folder ----

class BackupFilesTest : public OperationTest, public FolderVolume {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    services.agents = io->agents();
    mp = mountPoint();
  }
  void write(const QString& relative, const QByteArray& bytes) {
    writeFile(volume + QLatin1Char('/') + relative, bytes);
  }
  QByteArray onDevice(const QString& relative) const { return readFile(volume + QLatin1Char('/') + relative); }
  QList<BasicFileInfo> infos(const QStringList& paths) const {
    QList<BasicFileInfo> out;
    for (const auto& p : paths)
      out.append(BasicFileInfo(p, quint64(QFileInfo(volume + QLatin1Char('/') + p).size()), 0));
    return out;
  }
  QString folder() const { return dir.path() + QStringLiteral("/backup"); }
  // "Music/a.mp3" and "Music/b.mp3" on the device, holding a and b.
  void writeTwoSongs() {
    write(QStringLiteral("Music/a.mp3"), a);
    write(QStringLiteral("Music/b.mp3"), b);
  }

  const QByteArray a = patterned(5000, 'a');
  const QByteArray b = patterned(7000, 'b');
  FirmwareServices services;
  MountPointPtr mp;
};

TEST_F(BackupFilesTest, SkippedNamesExtensionsFoldersVoiceAndMapFilesAreNeverCandidates) {
  for (const char* path :
       {"EVIDF.DAT", "Dodoze/Routes/trip.FPL", "Voice/Active.vpm", "Map/gmapprom.img", ".System/AVTN/nav.bin",
        "rasters/top.img", "rasters/sub/deep.img", "Voice/Other.vpm", "Music/song.mp3", "Dodoze/air_sport.QPI"}) {
    put(QString::fromLatin1(path), 100);
  }
  DataTypeContainer maps(QStringLiteral("PreProgrammedMaps1"));
  maps.setFiles({devmgrtest::entry(QStringLiteral("Map"), QStringLiteral("gmapprom"), QStringLiteral("img"), 2)});
  ValueDeviceReader reader = valueReader(
      {maps},
      {devmgrtest::updateFile(QStringLiteral("010-MAP"), QStringLiteral("Map"), QStringLiteral("gmapprom.img"), 1, 0)});
  reader.activeVoice = QStringLiteral("active.VPM");
  const auto device = readerDevice(reader, mp);
  ASSERT_EQ(RequiredSoftwareOperation::promFilePaths(*device), QStringList{QStringLiteral("Map/gmapprom.img")});

  auto op = std::make_shared<RequiredSoftwareOperation>(QList<FirmwareUpdate>{firmwareUpdate(QUrl(), "x")}, device,
                                                        DeviceOperationList{}, services);
  Error error;
  const auto files = op->enumerateMostFiles(device, &error);
  ASSERT_TRUE(files) << error.localizedDescription().toStdString();
  QStringList found = pathsOf(*files);
  found.sort();
  EXPECT_EQ(found, (QStringList{QStringLiteral("Music/song.mp3"), QStringLiteral("Voice/Other.vpm"),
                                QStringLiteral("rasters/sub/deep.img")}));
}

TEST_F(BackupFilesTest, ACopyThatDoesNotMatchOrAnUnsafePathStopsBeforeAnyDeletion) {
  writeTwoSongs();
  {
    io->corruptDigestOf = QStringLiteral("Music/b.mp3");
    DeviceFileBackup backup(folder() + QStringLiteral("/1"), io->agents());
    Error error;
    EXPECT_FALSE(
        backup.copyFromDevice(mp, infos({QStringLiteral("Music/a.mp3"), QStringLiteral("Music/b.mp3")}), {}, &error));
    EXPECT_EQ(error.code(), kVastelBackupMismatchError);
    io->corruptDigestOf.clear();
  }
  for (const QString& unsafe : {QStringLiteral("../outside"), QStringLiteral("/etc/passwd"), QString(),
                                QStringLiteral("Music/../../x"), QString::fromLatin1(DeviceFileBackup::kRecordName)}) {
    DeviceFileBackup backup(folder() + QStringLiteral("/2"), io->agents());
    Error error;
    EXPECT_FALSE(backup.copyFromDevice(mp, {BasicFileInfo(unsafe, 1, 0)}, {}, &error)) << unsafe.toStdString();
    EXPECT_EQ(error.code(), kVastelUnsafePathError) << unsafe.toStdString();
  }
  EXPECT_TRUE(io->deletedList().isEmpty());
  EXPECT_TRUE(exists(QStringLiteral("Music/a.mp3")) && exists(QStringLiteral("Music/b.mp3")));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/outside")));
}

TEST_F(BackupFilesTest, AFailedDeletionHalfwayIsUndoneAndTheRecordListsEveryFile) {
  writeTwoSongs();
  DeviceFileBackup backup(folder(), io->agents());
  Error error;
  ASSERT_TRUE(
      backup.copyFromDevice(mp, infos({QStringLiteral("Music/a.mp3"), QStringLiteral("Music/b.mp3")}), {}, &error));
  io->failDeletionOf = QStringLiteral("Music/b.mp3");
  EXPECT_FALSE(backup.removeFromDevice(mp, {}, &error));
  EXPECT_FALSE(exists(QStringLiteral("Music/a.mp3")));
  // The record was written before the first deletion and names both.
  const auto recorded = DeviceFileBackup::readRecord(folder());
  ASSERT_TRUE(recorded);
  ASSERT_EQ(recorded->size(), 2);
  EXPECT_EQ(recorded->at(0).md5, QString::fromLatin1(QCryptographicHash::hash(a, QCryptographicHash::Md5).toHex()));

  ASSERT_TRUE(backup.restoreToDevice(mp, {}, &error)) << error.localizedDescription().toStdString();
  EXPECT_EQ(onDevice(QStringLiteral("Music/a.mp3")), a);
  EXPECT_EQ(onDevice(QStringLiteral("Music/b.mp3")), b);
  EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(BackupFilesTest, AFileThatCannotBePutBackStaysOnTheComputer) {
  writeTwoSongs();
  DeviceFileBackup backup(folder(), io->agents());
  Error error;
  ASSERT_TRUE(
      backup.copyFromDevice(mp, infos({QStringLiteral("Music/a.mp3"), QStringLiteral("Music/b.mp3")}), {}, &error));
  ASSERT_TRUE(backup.removeFromDevice(mp, {}, &error));
  // Whatever is written back of b reads back wrong.
  io->corruptDigestOf = QStringLiteral("Music/b.mp3");
  EXPECT_FALSE(backup.restoreToDevice(mp, {}, &error));
  EXPECT_EQ(error.code(), kVastelRestoreIncompleteError);
  EXPECT_EQ(backup.unrestored(), QStringList{QStringLiteral("Music/b.mp3")});
  EXPECT_FALSE(exists(QStringLiteral("Music/b.mp3")));  // the wrong write does not stay
  EXPECT_EQ(onDevice(QStringLiteral("Music/a.mp3")), a);
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/Music/a.mp3")));
  EXPECT_EQ(readFile(folder() + QStringLiteral("/Music/b.mp3")), b);
  EXPECT_TRUE(DeviceFileBackup::readRecord(folder()));
  // A later restore finishes the work.
  io->corruptDigestOf.clear();
  EXPECT_TRUE(backup.restoreToDevice(mp, {}, &error));
  EXPECT_EQ(onDevice(QStringLiteral("Music/b.mp3")), b);
  EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(BackupFilesTest, ACopyOrARestoredFileThatReadsBackWrongIsNeverTrusted) {
  writeTwoSongs();
  const QList<BasicFileInfo> files = infos({QStringLiteral("Music/a.mp3"), QStringLiteral("Music/b.mp3")});
  Error error;
  {
    // The copy of b on the computer reads back other bytes than the device gave: no deletion.
    io->corruptReadBackOf = QStringLiteral("/1/Music/b.mp3");
    DeviceFileBackup backup(folder() + QStringLiteral("/1"), io->agents());
    EXPECT_FALSE(backup.copyFromDevice(mp, files, {}, &error));
    EXPECT_EQ(error.code(), kVastelBackupMismatchError);
    EXPECT_TRUE(io->deletedList().isEmpty());
    io->corruptReadBackOf.clear();
  }
  DeviceFileBackup backup(folder() + QStringLiteral("/2"), io->agents());
  ASSERT_TRUE(backup.copyFromDevice(mp, files, {}, &error));
  ASSERT_TRUE(backup.removeFromDevice(mp, {}, &error));
  // b written back reads back wrong from the device: it goes, its copy stays; a is back and
  // flushed before its copy goes.
  io->corruptReadBackOf = QStringLiteral("Music/b.mp3");
  EXPECT_FALSE(backup.restoreToDevice(mp, {}, &error));
  EXPECT_EQ(backup.unrestored(), QStringList{QStringLiteral("Music/b.mp3")});
  EXPECT_FALSE(exists(QStringLiteral("Music/b.mp3")));
  EXPECT_EQ(readFile(folder() + QStringLiteral("/2/Music/b.mp3")), b);
  EXPECT_EQ(io->flushed, QStringList{QStringLiteral("Music/a.mp3")});
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/2/Music/a.mp3")));
  io->corruptReadBackOf.clear();
  // A flush that fails keeps every copy: what was written may not be on the device's medium.
  io->failFlush = true;
  EXPECT_FALSE(backup.restoreToDevice(mp, {}, &error));
  EXPECT_EQ(backup.unrestored(), (QStringList{QStringLiteral("Music/a.mp3"), QStringLiteral("Music/b.mp3")}));
  EXPECT_EQ(onDevice(QStringLiteral("Music/b.mp3")), b);
  EXPECT_EQ(readFile(folder() + QStringLiteral("/2/Music/b.mp3")), b);
  EXPECT_TRUE(DeviceFileBackup::readRecord(folder() + QStringLiteral("/2")));
  io->failFlush = false;
  EXPECT_TRUE(backup.restoreToDevice(mp, {}, &error));
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/2")));
}

TEST_F(BackupFilesTest, EachLaneFlushesWhatItPutBackThenRemovesItsCopiesAndAFailedFlushKeepsThem) {
  const QString big = QStringLiteral("Music/big.mp3");
  const QStringList small{QStringLiteral("Music/s1.mp3"), QStringLiteral("Music/s2.mp3")};
  const QByteArray bigBytes = patterned(300 * 1000, 'g');
  write(big, bigBytes);
  for (const QString& path : small) write(path, b);
  const QStringList all = QStringList{big} + small;
  io->lanes = 2;
  Error error;
  {
    DeviceFileBackup backup(folder() + QStringLiteral("/1"), io->agents());
    ASSERT_TRUE(backup.copyFromDevice(mp, infos(all), {}, &error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(backup.removeFromDevice(mp, {}, &error));
    // The largest file goes back only once the other lane has put back and flushed the small
    // ones and removed their copies (a guard ends each wait should that never come before it).
    bool smallFlushedFirst = false;
    bool smallCopiesGoneFirst = false;
    const auto smallCopiesGone = [&] {
      return std::none_of(small.begin(), small.end(), [&](const QString& path) {
        return QFileInfo::exists(folder() + QStringLiteral("/1/") + path);
      });
    };
    io->beforeTransfer = [&](const TransferObject& object) {
      if (object.destinationPath() != big) return;
      {
        std::unique_lock lock(io->mutex);
        smallFlushedFirst =
            io->flushChanged.wait_for(lock, std::chrono::seconds(30), [&] { return !io->flushCalls.isEmpty(); });
      }
      smallCopiesGoneFirst = waitUntil(smallCopiesGone, std::chrono::seconds(30));
    };
    ASSERT_TRUE(backup.restoreToDevice(mp, {}, &error)) << error.localizedDescription().toStdString();
    io->beforeTransfer = {};
    EXPECT_TRUE(smallFlushedFirst);
    EXPECT_TRUE(smallCopiesGoneFirst);
    ASSERT_EQ(io->flushCalls.size(), 2);
    QStringList first = io->flushCalls[0];
    first.sort();
    EXPECT_EQ(first, small);
    EXPECT_EQ(io->flushCalls[1], QStringList{big});
    EXPECT_EQ(onDevice(big), bigBytes);
    for (const QString& path : small) EXPECT_EQ(onDevice(path), b) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/1")));
  }
  // One lane's flush fails: what it wrote may not be on the medium, so its copy stays; the other
  // lane's files are flushed and their copies gone. A later restore finishes the work.
  DeviceFileBackup backup(folder() + QStringLiteral("/2"), io->agents());
  ASSERT_TRUE(backup.copyFromDevice(mp, infos(all), {}, &error));
  ASSERT_TRUE(backup.removeFromDevice(mp, {}, &error));
  io->flushCalls.clear();
  io->failFlushOf = big;
  io->beforeTransfer = [&](const TransferObject& object) {
    // The small files all go back on the other lane.
    if (object.destinationPath() != big) return;
    std::unique_lock lock(io->mutex);
    io->flushChanged.wait_for(lock, std::chrono::seconds(30), [&] { return !io->flushCalls.isEmpty(); });
  };
  EXPECT_FALSE(backup.restoreToDevice(mp, {}, &error));
  io->beforeTransfer = {};
  EXPECT_EQ(error.code(), kVastelRestoreIncompleteError);
  EXPECT_EQ(io->flushCalls.size(), 2);
  EXPECT_EQ(backup.unrestored(), QStringList{big});
  EXPECT_EQ(readFile(folder() + QStringLiteral("/2/") + big), bigBytes);
  for (const QString& path : small) {
    EXPECT_EQ(onDevice(path), b) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/2/") + path)) << path.toStdString();
  }
  EXPECT_TRUE(DeviceFileBackup::readRecord(folder() + QStringLiteral("/2")));
  io->failFlushOf.clear();
  EXPECT_TRUE(backup.restoreToDevice(mp, {}, &error)) << error.localizedDescription().toStdString();
  EXPECT_EQ(onDevice(big), bigBytes);
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/2")));
}

TEST_F(BackupFilesTest, TheDeviceFacadeCopiesOnTwoLanesAndPutsEveryFileBack) {
  // Through the facade itself: the checked copy of the mass-storage agent, two files at once.
  ASSERT_EQ(DeviceIO::sharedInstance().agentFor(mp)->parallelTransfers(), 2);
  QMap<QString, QByteArray> contents;
  QStringList paths;
  for (int i = 0; i < 12; ++i) {
    const QString path = QStringLiteral("Activity/%1/A%2.fit").arg(i % 3).arg(i);
    contents[path] = patterned(i == 5 ? 3 * 1024 * 1024 + 11 : 1000 * i + 1, char('a' + i));
    write(path, contents[path]);
    paths << path;
  }
  DeviceFileBackup backup(folder(), DeviceIO::agentSource());
  quint64 last = 0;
  bool grew = true;
  const auto progress = [&](quint64 bytes) {
    grew = grew && bytes >= last;
    last = bytes;
  };
  Error error;
  ASSERT_TRUE(backup.copyFromDevice(mp, infos(paths), progress, &error)) << error.localizedDescription().toStdString();
  quint64 total = 0;
  for (const QByteArray& bytes : contents) total += quint64(bytes.size());
  EXPECT_TRUE(grew);
  EXPECT_EQ(last, total);
  ASSERT_TRUE(backup.removeFromDevice(mp, {}, &error));
  const auto recorded = DeviceFileBackup::readRecord(folder());
  ASSERT_TRUE(recorded);
  QStringList inRecord;
  for (const auto& entry : *recorded) inRecord << entry.path;
  EXPECT_EQ(inRecord, paths);  // in the order given, whatever lane copied them
  for (const QString& path : paths) EXPECT_FALSE(exists(path)) << path.toStdString();
  ASSERT_TRUE(backup.restoreToDevice(mp, {}, &error)) << error.localizedDescription().toStdString();
  for (const QString& path : paths) EXPECT_EQ(onDevice(path), contents[path]) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder()));
}

// The soft open-file limit of this process lowered while it lives (the hard one stays, so it can
// be raised back).
class LoweredOpenFileLimit {
 public:
  explicit LoweredOpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &mSaved);
    const struct rlimit lowered { soft, mSaved.rlim_max };
    mLowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~LoweredOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &mSaved); }
  bool lowered() const { return mLowered; }

 private:
  struct rlimit mSaved {};
  bool mLowered = false;
};

// Many files through the facade within a low open-file limit: the flushes of the backup and of
// the restore keep a bounded number of descriptors open, whatever the number of files, and the
// restore that put every file back says so.
TEST_F(BackupFilesTest, ManyFilesGoAndComeBackWithinALowOpenFileLimit) {
  constexpr int kFiles = 3000;
  QMap<QString, QByteArray> contents;
  QStringList paths;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = QStringLiteral("Activity/%1/A%2.fit").arg(i % 7).arg(i);
    contents[path] = patterned(100 + i % 300, char('a' + i % 26));
    write(path, contents[path]);
    paths << path;
  }
  DeviceFileBackup backup(folder(), DeviceIO::agentSource());
  Error error;
  {
    const LoweredOpenFileLimit limit(256);
    ASSERT_TRUE(limit.lowered());
    ASSERT_TRUE(backup.copyFromDevice(mp, infos(paths), {}, &error))
        << error.localizedDescription().left(300).toStdString();
    ASSERT_TRUE(backup.removeFromDevice(mp, {}, &error)) << error.localizedDescription().left(300).toStdString();
    for (const QString& path : paths) ASSERT_FALSE(exists(path)) << path.toStdString();
    EXPECT_TRUE(backup.restoreToDevice(mp, {}, &error)) << error.localizedDescription().left(300).toStdString();
  }
  EXPECT_EQ(backup.unrestored(), QStringList());
  for (const QString& path : paths) ASSERT_EQ(onDevice(path), contents[path]) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder()));
}

// ---- The whole road on the sample device ----

class BackupRoadTest : public RestartRoadFixture {
 protected:
  void SetUp() override {
    RestartRoadFixture::SetUp();
    // No deletable activities: the room must come from a backup.
    const QString xml = volume + QStringLiteral("/Dodoze/DodozeDevice.xml");
    writeFile(xml, readFile(xml).replace("<Name>FIT_TYPE_4</Name>", "<Name>FIT_TYPE_44</Name>"));
    song = patterned(100 * 1024, 's');
    writeFile(volume + QStringLiteral("/Music/song.mp3"), song);
    writeFile(volume + QStringLiteral("/Voice/keep.vpm"), patterned(3000, 'v'));
    io = std::make_shared<ScriptedDeviceIO>();
    io->capacity = ScriptedDeviceIO::usedBytes(volume) + 10 * 1024;  // the software needs ~54 KB more
    services.agents = io->agents();
  }

  QString backups() const { return deviceFolder() + QStringLiteral("/SWBackup"); }
  QStringList backupFolders() const { return QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
  bool songIsBack() const {
    return readFile(volume + QStringLiteral("/Music/song.mp3")) == song && backupFolders().isEmpty();
  }
  void cancelInTheRestartWait(bool lostClient);
  // Waits until the song is off the device and in a backup folder.
  void waitForTheBackup() {
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(volume + QStringLiteral("/Music/song.mp3")); },
                          std::chrono::seconds(30)));
    ASSERT_EQ(backupFolders().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{2}\\.\\d{2}\\.\\d{2}$"))
                    .match(backupFolders().first())
                    .hasMatch())
        << backupFolders().first().toStdString();
  }

  QByteArray song;
  std::shared_ptr<ScriptedDeviceIO> io;
};

TEST_F(BackupRoadTest, BacksUpInstallsRestartsAndPutsTheFilesBack) {
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  startStandIn({});
  const auto op = startOn(device);
  waitForTheBackup();
  EXPECT_EQ(readFile(backups() + QLatin1Char('/') + backupFolders().first() + QStringLiteral("/Music/song.mp3")), song);
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(60))) << standIn.output().toStdString();
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded)
      << failureOf(*op).value_or(Error()).localizedDescription().toStdString();
  EXPECT_EQ(manager->getManagedDevice(sample_device::kUnitId)->softwareVersion(), QStringLiteral("300"));
  EXPECT_TRUE(songIsBack());
  EXPECT_TRUE(QFileInfo::exists(volume + QStringLiteral("/Voice/keep.vpm")));
  EXPECT_EQ(op->progress().percentComplete(), 1.0);
}

TEST_F(BackupRoadTest, ACutTransferAfterTheDeletionBringsTheFilesBack) {
  io->cutAfterBytes = 1000;
  io->cutOnly = QStringLiteral("GUPDATE.GCD");
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  const auto op = startOn(device);
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30)));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(io->deletedList().contains(QStringLiteral("Music/song.mp3")));
  EXPECT_TRUE(waitUntil([&] { return songIsBack(); }));
}

// Canceled by the user, or by the service when the client's connection dies, while the device
// is back with its old software: the files go back on the device that is there.
void BackupRoadTest::cancelInTheRestartWait(bool lostClient) {
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  startStandIn({QStringLiteral("--old-version")});  // comes back, but never with new software
  auto proxy = std::make_shared<RecordingProgressDelegate>();
  OperationService service(proxy, &DeviceIO::sharedInstance(), nullptr, nullptr);
  service.setFirmwareServices(services);
  const auto token =
      service.queueImportantSoftware(UpdateImportantSoftwareRequest(device->unitID(), {update()}), device);
  ASSERT_TRUE(token.hasValue());
  const auto op = std::dynamic_pointer_cast<RequiredSoftwareOperation>(service.getOperation(*token, device->unitID()));
  ASSERT_NE(op, nullptr);
  waitForTheBackup();
  ASSERT_TRUE(waitUntil(
      [&] {
        return said(QStringLiteral("plugged in")) >= 1 && op->hasBarrier(kBarrierDeviceRestart) &&
               !op->hasBarrier(kBarrierDeviceNotMounted);
      },
      std::chrono::seconds(30)))
      << standIn.output().toStdString();
  if (lostClient) {
    service.cancelAllOperations();  // what the IPC server does when the client's connection dies
  } else {
    op->cancel();
  }
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_TRUE(waitUntil([&] { return songIsBack(); }, std::chrono::seconds(20)));
}

TEST_F(BackupRoadTest, ACancelInTheRestartWaitBringsTheFilesBack) { cancelInTheRestartWait(false); }

TEST_F(BackupRoadTest, ALostClientInTheRestartWaitBringsTheFilesBack) { cancelInTheRestartWait(true); }

TEST_F(BackupRoadTest, AServiceKilledAfterTheDeletionPutsTheFilesBackAtTheNextConnection) {
  writeFile(volume + QStringLiteral("/Music/other.mp3"), patterned(40000, 'o'));
  const QByteArray other = readFile(volume + QStringLiteral("/Music/other.mp3"));
  QProcess victim;
  victim.start(programPath(QStringLiteral("firmware-backup-victim")),
               {volume, QString::number(sample_device::kUnitId), QStringLiteral("Music/song.mp3"),
                QStringLiteral("Music/other.mp3")});
  ASSERT_TRUE(waitUntil([&] { return victim.readAllStandardOutput().contains("deleted"); }, std::chrono::seconds(20)))
      << victim.readAllStandardError().toStdString();
  ::kill(pid_t(victim.processId()), SIGKILL);
  victim.waitForFinished(5000);
  ASSERT_FALSE(QFileInfo::exists(volume + QStringLiteral("/Music/song.mp3")));
  ASSERT_EQ(DeviceFileBackup::pendingFolders(sample_device::kUnitId).size(), 1);

  // The service starts again: the device's connection brings the files back.
  startManager();
  auto restorer = std::make_shared<PendingBackupRestorer>(services.agents);
  std::atomic<int> restored{-1};
  restorer->setFinishedHandler([&](quint32, int count) { restored = count; });
  manager->addDeviceManagerDelegate(restorer.get());
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(waitUntil([&] { return restored.load() >= 0; }, std::chrono::seconds(20)));
  manager->removeDeviceManagerDelegate(restorer.get());
  EXPECT_EQ(restored.load(), 1);
  EXPECT_TRUE(songIsBack());
  EXPECT_EQ(readFile(volume + QStringLiteral("/Music/other.mp3")), other);
}

}  // namespace
