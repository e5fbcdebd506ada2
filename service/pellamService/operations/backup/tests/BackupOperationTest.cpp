// Backups of a device's files and their way back: what the file form and the data-type form
// take (case rules, the size cap, the files of updatable parts), the folder named by the local
// time, pruning to three, the two-second minimum, the listing; the restore's and the transfer's
// file lists with the import file; a backup named by a request that the computer does not hold;
// a backup cut short, never listed and removed at the next start and the next backup; odd files
// (names that are no UTF-8, links, files too large or unreadable) left out and counted by a backup
// and a restore that save the rest; a restore cut short, told at the next start.

#include "core/util/NonVol.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/backup/BackupOperation.h"
#include "service/pellamService/operations/backup/RestoreOperation.h"
#include "service/pellamService/operations/backup/TransferOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QTimeZone>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace devicefiles;
using ostrel::test::readFile;
using ostrel::test::writeFile;

namespace {

const QString kFormat = QLatin1String(DeviceBackupHelper::kBackupFolderFormat);

class BackupTest : public DeviceFilesTest {
 protected:
  void SetUp() override {
    DeviceFilesTest::SetUp();
    services.minimumBackupSeconds = 0;
    // The unit's backups live in the program's home, which all cases share: each case starts
    // with none, whatever the case before it left.
    QDir(NonVol::deviceBackupPath(kUnitID)).removeRecursively();
  }
  std::shared_ptr<BackupOperation> backup(const XMLDevicePtr& device) {
    return std::make_shared<BackupOperation>(device, services);
  }
  // A backup folder of the unit made by hand, with files (relative path to bytes).
  QString makeBackup(const QDateTime& when, const QMap<QString, QByteArray>& files, quint32 unit = kUnitID) {
    const QString folder = NonVol::deviceBackupPath(unit) + QLatin1Char('/') + when.toString(kFormat);
    QDir().mkpath(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      writeFile(folder + QLatin1Char('/') + it.key(), it.value());
    return folder;
  }
  static QStringList filesOf(const QString& folder) { return DeviceBackupHelper::backupInDirectory(folder).files(); }
  static QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2021, 3, day), QTime(hour, 5, 9)); }
  // The names of the unit's backup folders, newest first.
  static QStringList backupNames(quint32 unit = kUnitID) {
    QStringList names;
    for (const QString& folder : DeviceBackupHelper::backupDirectoriesForDevice(unit))
      names.append(QFileInfo(folder).fileName());
    return names;
  }
};

}  // namespace

TEST_F(BackupTest, TheFileFormTakesTheFixedSetByItsRules) {
  facade->put(QStringLiteral("Archive/Track1.gpx"), "t1");
  facade->put(QStringLiteral("Archive/TRACK.GPX"), "upper case: not the gpx filter");
  facade->put(QStringLiteral("Archive/notes.txt"), "other extension");
  facade->put(QStringLiteral("Archive/Sub/deeper.gpx"), "sub-folders are not entered");
  facade->put(QStringLiteral("Archive/Max.gpx"), QByteArray(5 * 1024 * 1024, 'm'));
  facade->put(QStringLiteral("Archive/Over.gpx"), QByteArray(5 * 1024 * 1024 + 1, 'o'));
  facade->put(QStringLiteral("Archive/Part.gpx"), "an updatable part");
  facade->put(QStringLiteral("Reports/r.csv"), "r");
  facade->put(QStringLiteral("Dashboards/d.dshb"), "d");
  facade->put(QStringLiteral(".System/Trips/t.trip"), "t");
  facade->put(QStringLiteral("Dodoze/GPX/Saved.GPX"), "a data type's file: its extension is compared lower-cased");
  facade->put(QStringLiteral("Dodoze/Maps/a.gpi"), "a data type's folder");
  facade->put(QStringLiteral("Dodoze/Maps/b.img"), "not the folder's extension");
  const auto device = folderDevice(
      {dataType(QStringLiteral("GPSData"),
                {fileType(QStringLiteral("Dodoze/GPX"), QStringLiteral("Saved"), QStringLiteral("GPX"), 3)}),
       dataType(QStringLiteral("CustomPOI"), {fileType(QStringLiteral("Dodoze/Maps"), {}, QStringLiteral("gpi"), 2)}),
       dataType(QStringLiteral("FITBinary"),
                {fileType(QStringLiteral("Dodoze"), QStringLiteral("Device"), QStringLiteral("fit"), 3)})},
      {updateFile(QStringLiteral("006-B0001-00"), QStringLiteral("ARCHIVE"), QStringLiteral("part.GPX"))});

  const QString before = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).toString(kFormat);
  const auto op = backup(device);
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  const QString after = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).toString(kFormat);
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseBackup, kPhaseSucceeded}));
  EXPECT_DOUBLE_EQ(op->progress().percentComplete(), 1.0);

  // The folder is named by the local time it started.
  const QString name = QFileInfo(op->backupFolder()).fileName();
  EXPECT_GE(name, before);
  EXPECT_LE(name, after);
  EXPECT_EQ(filesOf(op->backupFolder()),
            (QStringList{QStringLiteral(".System/Trips/t.trip"), QStringLiteral("Archive/Max.gpx"),
                         QStringLiteral("Archive/Track1.gpx"), QStringLiteral("Dashboards/d.dshb"),
                         QStringLiteral("Dodoze/GPX/Saved.GPX"), QStringLiteral("Dodoze/Maps/a.gpi"),
                         QStringLiteral("Reports/r.csv")}));
  EXPECT_EQ(readFile(op->backupFolder() + QStringLiteral("/Archive/Track1.gpx")), QByteArray("t1"));

  // The listing describes it.
  const QList<ImmutableBackup> listed = DeviceBackupHelper::backupsForDevice(kUnitID);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.first().backupDirectory(), op->backupFolder());
  EXPECT_EQ(listed.first().date().toString(kFormat), name);
  EXPECT_EQ(listed.first().files().size(), 7);
}

TEST_F(BackupTest, DataTypeFilesKeepTheirNamesAndNamesThatLeaveTheFolderAreLeftOut) {
  facade->put(QStringLiteral("Dodoze/Settings/Settings.fit"), "settings");
  facade->put(QStringLiteral("Dodoze/Settings/Sports.fit"), QByteArray(6 * 1024 * 1024, 's'));  // no size cap here
  facade->put(QStringLiteral("Dodoze/Settings/In.fit"), "to the device: not backed up");
  facade->put(QStringLiteral("Archive/Track1.gpx"), "not in the data-type form");
  const auto device = folderDevice(
      {dataType(
           QStringLiteral("Settings"),
           {fileType(QStringLiteral("Dodoze/Settings"), QStringLiteral("Settings"), QStringLiteral("fit"), 3, true),
            fileType(QStringLiteral("Dodoze/Settings"), QStringLiteral("Sports"), QStringLiteral("fit"), 3, true),
            fileType(QStringLiteral("Dodoze/Settings"), QStringLiteral("In"), QStringLiteral("fit"), 2, true)}),
       dataType(QStringLiteral(".."), {fileType(QStringLiteral("Dodoze/Settings"), QStringLiteral("Settings"),
                                                QStringLiteral("fit"), 3, true)}),
       dataType(QStringLiteral("Odd"),
                {fileType(QStringLiteral("Dodoze"), QStringLiteral("../../x"), QStringLiteral("fit"), 3, true)})});
  EXPECT_TRUE(BackupOperation::supportsDataTypeBackup(*device));
  const auto op = backup(device);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(filesOf(op->backupFolder()),
            (QStringList{QStringLiteral("Settings/Settings.fit"), QStringLiteral("Settings/Sports.fit")}));
  EXPECT_EQ(readFile(op->backupFolder() + QStringLiteral("/Settings/Settings.fit")), QByteArray("settings"));
  // Nothing landed beside the backup folder.
  EXPECT_EQ(QDir(NonVol::deviceBackupPath(kUnitID)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(BackupTest, TheNewestThreeStayAndAFailedBackupRemovesOnlyItself) {
  for (int day : {1, 2, 3}) makeBackup(at(day), {{QStringLiteral("Archive/old.gpx"), "old"}});
  QDir().mkpath(NonVol::deviceBackupPath(kUnitID) + QStringLiteral("/old"));  // no backup: never pruned
  facade->put(QStringLiteral("Archive/Track1.gpx"), "t1");

  facade->fail(QStringLiteral("transferFiles"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected), {},
               1);
  const auto failed = backup(folderDevice());
  ASSERT_TRUE(run(failed));
  EXPECT_EQ(failed->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*failed).code(), kDeviceErrorNotConnected);
  EXPECT_FALSE(QFileInfo::exists(failed->backupFolder()));
  EXPECT_EQ(backupNames(), (QStringList{at(3).toString(kFormat), at(2).toString(kFormat), at(1).toString(kFormat)}));

  const auto fourth = backup(folderDevice());
  ASSERT_TRUE(run(fourth));
  ASSERT_EQ(fourth->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(backupNames(), (QStringList{QFileInfo(fourth->backupFolder()).fileName(), at(3).toString(kFormat),
                                        at(2).toString(kFormat)}));
  EXPECT_TRUE(QFileInfo::exists(NonVol::deviceBackupPath(kUnitID) + QStringLiteral("/old")));
}

TEST_F(BackupTest, ABackupCutShortIsNeverListedAndGoesAtTheNextStartAndTheNextBackup) {
  for (const char* name : {"Archive/Track1.gpx", "Archive/Track2.gpx", "Reports/r.csv"})
    facade->put(QString::fromLatin1(name), name);
  // While the files are copied, the first one already landed: what a kill at that moment leaves.
  QStringList destinations;
  std::optional<QList<ImmutableBackup>> listedDuringTheCopy;
  facade->beforeTransfer = [&](const QList<TransferObject>& objects) {
    if (listedDuringTheCopy || objects.isEmpty()) return;
    for (const TransferObject& object : objects) destinations.append(object.destinationPath());
    writeFile(objects.first().destinationPath(), "one of three files");
    listedDuringTheCopy = DeviceBackupHelper::backupsForDevice(kUnitID);
  };
  const auto op = backup(folderDevice());
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  ASSERT_TRUE(listedDuringTheCopy);
  EXPECT_TRUE(listedDuringTheCopy->isEmpty())
      << "a backup still being copied is offered, with " << listedDuringTheCopy->value(0).files().size() << " files";
  // Once whole it is listed, with every file.
  const QList<ImmutableBackup> listed = DeviceBackupHelper::backupsForDevice(kUnitID);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.first().backupDirectory(), op->backupFolder());
  EXPECT_EQ(listed.first().files().size(), 3);

  // The service is killed in the middle of the next backup: its folder stays as the copy left it.
  const auto leaveAKilledBackup = [&] { writeFile(destinations.first(), "one of three files"); };
  const QString root = NonVol::deviceBackupPath(kUnitID);
  const QStringList complete = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  leaveAKilledBackup();
  ASSERT_EQ(DeviceBackupHelper::backupsForDevice(kUnitID).size(), 1);
  EXPECT_EQ(DeviceBackupHelper::backupsForDevice(kUnitID).first().files().size(), 3);
  // The next start removes it, and only it.
  DeviceBackupHelper::removeIncompleteBackupsOfEveryDevice();
  EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), complete);

  // So does the device's next backup, which is listed once whole.
  leaveAKilledBackup();
  facade->beforeTransfer = {};
  const auto next = backup(folderDevice());
  ASSERT_TRUE(run(next));
  ASSERT_EQ(next->progress().phase(), kPhaseSucceeded) << errorOf(*next).message().toStdString();
  for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    EXPECT_TRUE(DeviceBackupHelper::dateOfFolderName(name)) << name.toStdString();
  for (const ImmutableBackup& each : DeviceBackupHelper::backupsForDevice(kUnitID))
    EXPECT_EQ(each.files().size(), 3) << each.backupDirectory().toStdString();
}

TEST_F(BackupTest, ItTakesAtLeastTwoSecondsAndNeedsTheDeviceMounted) {
  services.minimumBackupSeconds = 2.0;
  std::atomic<int> reads{0};
  OperationEnvironment::setClock([this, &reads] {
    ++reads;
    return clock.load();
  });
  facade->put(QStringLiteral("Archive/Track1.gpx"), "t1");
  const auto op = backup(folderDevice());
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  // The files are in the backup; the backup ends only once two seconds have passed on the
  // engine's clock, however long it waits by the wall clock meanwhile.
  ASSERT_TRUE(ostrel::test::waitUntil([] {
    const QStringList folders = DeviceBackupHelper::backupDirectoriesForDevice(kUnitID);
    return !folders.isEmpty() && QFileInfo::exists(folders.first() + QStringLiteral("/Archive/Track1.gpx"));
  }));
  clock = clock + 1.9;
  const int readsBefore = reads;
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return reads > readsBefore + 1; }));
  EXPECT_FALSE(op->isComplete());
  clock = clock + 0.1;
  ASSERT_TRUE(ended(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);

  const auto device = folderDevice();
  unplug(device);
  facade->clearCalls();
  const auto unmounted = backup(device);
  ASSERT_TRUE(run(unmounted));
  EXPECT_EQ(unmounted->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*unmounted).is(QLatin1String(kVastelErrorDomain), kVastelDeviceNotConnectedError));
  EXPECT_EQ(errorOf(*unmounted).message(), QStringLiteral("Device must be connected for BackupOperation."));
  EXPECT_TRUE(facade->calls().isEmpty());
  EXPECT_TRUE(unmounted->backupFolder().isEmpty());
}

TEST_F(BackupTest, TheListingCountsOnlyDatedFoldersAndIsEmptyWithoutBackups) {
  EXPECT_TRUE(DeviceBackupHelper::backupsForDevice(kUnitID).isEmpty());
  makeBackup(at(2), {{QStringLiteral("a/b/c.gpx"), "c"}, {QStringLiteral("d.csv"), "d"}});
  makeBackup(at(4), {{QStringLiteral("x.trip"), "x"}});
  QDir().mkpath(NonVol::deviceBackupPath(kUnitID) + QStringLiteral("/old"));
  QDir().mkpath(NonVol::deviceBackupPath(kUnitID) + QStringLiteral("/2021-3-4_10.05.09"));
  const QList<ImmutableBackup> listed = DeviceBackupHelper::backupsForDevice(kUnitID);
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].date(), at(4));
  EXPECT_EQ(listed[1].files(), (QStringList{QStringLiteral("a/b/c.gpx"), QStringLiteral("d.csv")}));
}

TEST_F(BackupTest, ARestoreBringsFilesBackWithTheCurrentTrackAsAnImport) {
  const QString folder = makeBackup(at(5), {{QStringLiteral("Archive/Current.gpx"), "saved current"},
                                            {QStringLiteral("Archive/a.gpx"), "a"},
                                            {QStringLiteral("Archive/DodozeOstrelImport.gpx"), "an old import"},
                                            {QStringLiteral("Reports/r.csv"), "r"}});
  facade->put(QStringLiteral("Archive/Current.gpx"), "the device's own");
  const auto op =
      std::make_shared<RestoreOperation>(folderDevice(), services, DeviceBackupHelper::backupInDirectory(folder));
  EXPECT_EQ(op->token().identifier(), QStringLiteral("Restore-%1-%2")
                                          .arg(at(5).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")))
                                          .arg(kUnitID));
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseSucceeded}));
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/Current.gpx")), QByteArray("the device's own"));
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/DodozeOstrelImport.gpx")), QByteArray("saved current"));
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/a.gpx")), QByteArray("a"));
  EXPECT_EQ(facade->contents(QStringLiteral("Reports/r.csv")), QByteArray("r"));
  // The backup is only read.
  EXPECT_EQ(filesOf(folder).size(), 4);
}

TEST_F(BackupTest, ARequestNamesABackupOnlyByItsDate) {
  makeBackup(at(6), {{QStringLiteral("Archive/a.gpx"), "a"}});
  // A backup the computer does not hold fails before anything is copied.
  const ImmutableBackup forged(at(7), QStringLiteral("/etc"), {QStringLiteral("passwd")});
  const auto unknown = std::make_shared<RestoreOperation>(folderDevice(), services, forged);
  ASSERT_TRUE(run(unknown));
  EXPECT_EQ(unknown->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*unknown).is(QLatin1String(kVastelErrorDomain), kVastelUnknownBackupError));
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));

  // A known date with a forged folder and file list: the computer's own backup of that date goes.
  writeFile(dir.path() + QStringLiteral("/elsewhere/x.gpx"), "not a backup");
  const ImmutableBackup retold(at(6), dir.path() + QStringLiteral("/elsewhere"),
                               {QStringLiteral("x.gpx"), QStringLiteral("../../device/secret")});
  const auto known = std::make_shared<RestoreOperation>(folderDevice(), services, retold);
  ASSERT_TRUE(run(known));
  ASSERT_EQ(known->progress().phase(), kPhaseSucceeded) << errorOf(*known).message().toStdString();
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/a.gpx")), QByteArray("a"));
  EXPECT_FALSE(facade->exists(QStringLiteral("x.gpx")));
}

TEST_F(BackupTest, ATransferGivesTheTracksAsOneImportAndTheTripsOnly) {
  const QString folder = makeBackup(at(8), {{QStringLiteral("Archive/CURRENT.GPX"), "tracks"},
                                            {QStringLiteral("Archive/Current.gpx.old/x"), "second match"},
                                            {QStringLiteral("Archive/a.gpx"), "archive"},
                                            {QStringLiteral("Reports/r.csv"), "report"},
                                            {QStringLiteral(".System/Trips/Home.TRIP"), "trip"}});
  const DataTypeContainer gpsData =
      dataType(QStringLiteral("GPSData"),
               {fileType(QStringLiteral("Dodoze/GPX"), QStringLiteral("Current"), QStringLiteral("gpx"), 3),
                fileType(QStringLiteral("Dodoze/GPX/Import"), {}, QStringLiteral("GPX"), 2)});
  const auto op = std::make_shared<TransferOperation>(folderDevice({gpsData}), services,
                                                      DeviceBackupHelper::backupInDirectory(folder));
  EXPECT_EQ(op->token().operationType(), kOperationTypeTransfer);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  QStringList written;
  for (const TransferObject& t : facade->transfers()) written.append(t.destinationPath());
  EXPECT_EQ(written, (QStringList{QStringLiteral("Dodoze/GPX/Import/DodozeOstrelImport.gpx"),
                                  QStringLiteral(".System/Trips/Home.TRIP")}));
  EXPECT_EQ(facade->contents(QStringLiteral("Dodoze/GPX/Import/DodozeOstrelImport.gpx")), QByteArray("tracks"));

  // Without a current track, or on a device that takes no GPX files, only the trips go.
  const QString noTracks = makeBackup(at(9), {{QStringLiteral(".System/Trips/Work.trip"), "trip"}});
  for (const auto& [backupFolder, types] :
       {std::pair{noTracks, QList<DataTypeContainer>{gpsData}}, std::pair{folder, QList<DataTypeContainer>{}}}) {
    facade->clearCalls();
    const auto trips = std::make_shared<TransferOperation>(folderDevice(types), services,
                                                           DeviceBackupHelper::backupInDirectory(backupFolder));
    ASSERT_TRUE(run(trips));
    ASSERT_EQ(trips->progress().phase(), kPhaseSucceeded);
    ASSERT_EQ(facade->transfers().size(), 1);
    EXPECT_TRUE(facade->transfers().first().destinationPath().startsWith(QStringLiteral(".System/Trips/")));
  }
}

TEST_F(BackupTest, DataTypeDevicesGetTheSameFilesFromARestoreAndATransfer) {
  const QString folder = makeBackup(at(10), {{QStringLiteral("Settings/Settings.fit"), "named"},
                                             {QStringLiteral("Profile"), "an older backup's file"},
                                             {QStringLiteral("Archive/Current.gpx"), "not a data type"}});
  const auto device = folderDevice(
      {dataType(QStringLiteral("Settings"), {fileType(QStringLiteral("Dodoze/NewFiles"), QStringLiteral("Settings"),
                                                      QStringLiteral("fit"), 2, true)}),
       dataType(QStringLiteral("Profile"), {fileType(QStringLiteral("Dodoze/NewFiles"), QStringLiteral("Profile"),
                                                     QStringLiteral("fit"), 2, true)})});
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge);
    facade->clearCalls();
    const ImmutableBackup backup = DeviceBackupHelper::backupInDirectory(folder);
    const std::shared_ptr<RestoreOperation> op = merge ? std::make_shared<TransferOperation>(device, services, backup)
                                                       : std::make_shared<RestoreOperation>(device, services, backup);
    ASSERT_TRUE(run(op));
    ASSERT_EQ(op->progress().phase(), kPhaseSucceeded);
    QStringList written;
    for (const TransferObject& t : facade->transfers()) written.append(t.destinationPath());
    EXPECT_EQ(written, (QStringList{QStringLiteral("Dodoze/NewFiles/Profile.fit"),
                                    QStringLiteral("Dodoze/NewFiles/Settings.fit")}));
    EXPECT_EQ(facade->contents(QStringLiteral("Dodoze/NewFiles/Settings.fit")), QByteArray("named"));
  }
}

TEST_F(BackupTest, TheServiceQueuesBackupsRestoresAndTransfersUnderTheirTokens) {
  auto proxy = std::make_shared<ostrel::test::RecordingProgressDelegate>();
  OperationService service(proxy, &DeviceIO::sharedInstance(), nullptr, nullptr);
  service.setDeviceFileServices(services);
  const auto device = folderDevice();
  facade->put(QStringLiteral("Archive/Track1.gpx"), "t1");
  const auto made = service.queueBackupForDevice(device);
  ASSERT_TRUE(made.hasValue());
  EXPECT_EQ(made->identifier(), QStringLiteral("Backup-%1").arg(kUnitID));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !service.isRunning(); }));
  const QList<ImmutableBackup> listed = DeviceBackupHelper::backupsForDevice(kUnitID);
  ASSERT_EQ(listed.size(), 1);
  const auto restore = service.queueRestoreBackup(listed.first(), device);
  const auto transfer = service.queueTransfer(listed.first(), device);
  ASSERT_TRUE(restore.hasValue() && transfer.hasValue());
  EXPECT_EQ(restore->operationType(), kOperationTypeRestore);
  EXPECT_EQ(transfer->operationType(), kOperationTypeTransfer);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !service.isRunning(); }));
  drainMainQueue();
  EXPECT_TRUE(proxy->sawPhase(*made, kPhaseSucceeded));
  EXPECT_TRUE(proxy->sawPhase(*restore, kPhaseSucceeded));
  EXPECT_TRUE(proxy->sawPhase(*transfer, kPhaseSucceeded));
}

namespace {

// A file of the volume at `root` under a name of raw bytes.
void putRawName(const QString& root, const QByteArray& relative, const QByteArray& bytes) {
  const QByteArray path = QFile::encodeName(root) + '/' + relative;
  const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.constData();
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  ::close(fd);
}

void symlinkAt(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

// The file at `path` can no longer be read by this program: its mode says so, and where the
// program may read it all the same (as the super-user), the copy of `devicePath` fails as the
// mass-storage agent fails on a file it may not read.
void makeUnreadable(FolderFacade& facade, const QString& path, const QString& devicePath) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
  if (::geteuid() != 0) return;
  Error denied = Error::posix(EACCES, path);
  DeviceAgentUtils::translateError(&denied);
  DeviceAgentUtils::translateError(&denied);
  facade.fail(QStringLiteral("transferFiles"), denied, devicePath);
}

}  // namespace

// One odd file never costs the others their backup: each is left out and counted, by its
// reason, and the device's other file is saved. What lies off the device is never read.
TEST_F(BackupTest, OddFilesAreLeftOutAndCountedAndTheRestIsSaved) {
  const QString root = facade->internalRoot();
  const QString outside = dir.path() + QStringLiteral("/outside/secret.gpx");
  writeFile(outside, "the computer's own");
  const quint32 kept = quint32(BackupOperation::kMaxBackupFileSize);
  struct Case {
    const char* what;
    std::function<void()> make;
    BackupResult result;
    QStringList saved;  // beside Archive/Good.gpx
  };
  const QList<Case> cases{
      {"a name that is no UTF-8",
       [&] {
         putRawName(root,
                    "Archive/Tr\xff\xfe"
                    "ck.gpx",
                    "raw");
       },
       BackupResult(1, 0, 1, kept),
       {}},
      {"a link that leads off the device",
       [&] { symlinkAt(outside, root + QStringLiteral("/Archive/Out.gpx")); },
       BackupResult(1, 0, 1, kept),
       {}},
      {"a link to a track of the device",
       [&] {
         facade->put(QStringLiteral("Saved/Track.gpx"), "a saved track");
         symlinkAt(QStringLiteral("../Saved/Track.gpx"), root + QStringLiteral("/Archive/Linked.gpx"));
       },
       BackupResult(2, 0, 0, kept),
       {QStringLiteral("Archive/Linked.gpx")}},
      {"a link to a large file of the device",
       [&] {
         facade->put(QStringLiteral("Saved/big.bin"), QByteArray(qsizetype(kept) + 1, 'b'));
         symlinkAt(root + QStringLiteral("/Saved/big.bin"), root + QStringLiteral("/Archive/BigLink.gpx"));
       },
       BackupResult(1, 1, 0, kept),
       {}},
      {"a link to a folder of the device",
       [&] {
         facade->put(QStringLiteral("Saved/Deep/a.gpx"), "in a folder");
         symlinkAt(QStringLiteral("../Saved"), root + QStringLiteral("/Archive/Folder.gpx"));
       },
       BackupResult(1, 0, 1, kept),
       {}},
      {"a file over the limit",
       [&] { facade->put(QStringLiteral("Archive/Big.gpx"), QByteArray(qsizetype(kept) + 1, 'o')); },
       BackupResult(1, 1, 0, kept),
       {}},
      {"a file that cannot be read",
       [&] {
         facade->put(QStringLiteral("Archive/Locked.gpx"), "locked");
         makeUnreadable(*facade, root + QStringLiteral("/Archive/Locked.gpx"), QStringLiteral("Archive/Locked.gpx"));
       },
       BackupResult(1, 0, 1, kept),
       {}},
      {"a file gone before its copy",
       [&] {
         facade->put(QStringLiteral("Archive/Gone.gpx"), "soon gone");
         facade->beforeTransfer = [root](const QList<TransferObject>& objects) {
           for (const TransferObject& object : objects)
             if (object.sourcePath() == QLatin1String("Archive/Gone.gpx")) QFile::remove(root + "/Archive/Gone.gpx");
         };
       },
       BackupResult(1, 0, 1, kept),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // (A name that is no UTF-8 is removed by its bytes.)
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(root).toStdString()));
    QDir(NonVol::deviceBackupPath(kUnitID)).removeRecursively();
    facade = FolderFacade::create(dir.path() + QStringLiteral("/device"));
    services.agents = facade->agents();
    facade->put(QStringLiteral("Archive/Good.gpx"), "a good track");
    c.make();
    const auto op = backup(folderDevice());
    ASSERT_TRUE(run(op));
    ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
    EXPECT_EQ(responseAs<BackupResult>(*op), c.result);
    QStringList saved = c.saved;
    saved.prepend(QStringLiteral("Archive/Good.gpx"));
    saved.sort();
    EXPECT_EQ(filesOf(op->backupFolder()), saved);
    EXPECT_EQ(readFile(op->backupFolder() + QStringLiteral("/Archive/Good.gpx")), QByteArray("a good track"));
    if (c.saved.contains(QStringLiteral("Archive/Linked.gpx"))) {
      EXPECT_EQ(readFile(op->backupFolder() + QStringLiteral("/Archive/Linked.gpx")), QByteArray("a saved track"));
    }
    EXPECT_EQ(readFile(outside), QByteArray("the computer's own"));
  }
}

// A restore puts back what it can: a file of the backup that cannot be read and a device path
// reached through a link off the device are left out and counted (a file under a name that is no
// UTF-8 is not even listed); a link inside the device gives way to the file, and what it led to
// stays.
TEST_F(BackupTest, ARestoreLeavesOutOddFilesAndRestoresTheRest) {
  const QString root = facade->internalRoot();
  const QString outside = dir.path() + QStringLiteral("/outside/secret.gpx");
  writeFile(outside, "the computer's own");
  const QString folder = makeBackup(at(11), {{QStringLiteral("Archive/a.gpx"), "saved a"},
                                             {QStringLiteral("Archive/Out.gpx"), "saved out"},
                                             {QStringLiteral("Archive/Linked.gpx"), "saved linked"},
                                             {QStringLiteral("Archive/Locked.gpx"), "saved locked"}});
  putRawName(folder, "Archive/N\xffme.gpx", "raw");
  makeUnreadable(*facade, folder + QStringLiteral("/Archive/Locked.gpx"), QStringLiteral("Archive/Locked.gpx"));
  facade->put(QStringLiteral("Archive/a.gpx"), "old a");
  facade->put(QStringLiteral("Saved/Track.gpx"), "a saved track");
  symlinkAt(outside, root + QStringLiteral("/Archive/Out.gpx"));
  symlinkAt(QStringLiteral("../Saved/Track.gpx"), root + QStringLiteral("/Archive/Linked.gpx"));

  // A file of the backup whose name is no UTF-8 is no file of the backup.
  const ImmutableBackup saved = DeviceBackupHelper::backupInDirectory(folder);
  ASSERT_EQ(saved.files().size(), 4);
  const auto op = std::make_shared<RestoreOperation>(folderDevice(), services, saved);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(responseAs<BackupResult>(*op), BackupResult(2, 0, 2, 0));
  EXPECT_EQ(QDir(root + QStringLiteral("/Archive")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(),
            3);
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/a.gpx")), QByteArray("saved a"));
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/Linked.gpx")), QByteArray("saved linked"));
  EXPECT_FALSE(QFileInfo(root + QStringLiteral("/Archive/Linked.gpx")).isSymLink());
  EXPECT_EQ(facade->contents(QStringLiteral("Saved/Track.gpx")), QByteArray("a saved track"));
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Archive/Out.gpx")).isSymLink());
  EXPECT_EQ(readFile(outside), QByteArray("the computer's own"));
  EXPECT_FALSE(facade->exists(QStringLiteral("Archive/Locked.gpx")));
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID));
}

// While a restore copies, the device may hold some files of the backup and some of its own: a
// restore killed then is told at the next start, until a restore of the device ends, well or not.
// The marker is the program's own small file: a FIFO under its name (which would never answer a
// read) or a link (to a file anywhere) is no marker, and the start goes on at once.
TEST_F(BackupTest, OnlyAPlainFileIsReadAsTheMarkerOfACutRestore) {
  const QString marker =
      NonVol::deviceCachePath(kUnitID) + QLatin1Char('/') + QLatin1String(DeviceBackupHelper::kRestoreMarkerName);
  const QString folder = makeBackup(at(12), {{QStringLiteral("Archive/a.gpx"), "saved a"}});
  const ImmutableBackup saved = DeviceBackupHelper::backupInDirectory(folder);
  ASSERT_TRUE(DeviceBackupHelper::markRestoreStarted(kUnitID, saved));
  const QByteArray written = readFile(marker);
  ASSERT_EQ(DeviceBackupHelper::unfinishedRestore(kUnitID), saved.date());

  const QString outside = dir.path() + QStringLiteral("/elsewhere.json");
  writeFile(outside, written);
  ASSERT_TRUE(QFile::remove(marker));
  ASSERT_TRUE(QFile::link(outside, marker));
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID)) << "the marker was read through a link";

  ASSERT_TRUE(QFile::remove(marker));
  ASSERT_EQ(::mkfifo(QFile::encodeName(marker).constData(), 0600), 0);
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID));
  DeviceBackupHelper::reportUnfinishedRestores();
  QFile::remove(marker);
}

TEST_F(BackupTest, ARestoreCutShortIsToldAtTheNextStartUntilARestoreEnds) {
  const QString folder = makeBackup(at(12), {{QStringLiteral("Archive/a.gpx"), "saved a"},
                                             {QStringLiteral("Archive/b.gpx"), "saved b"},
                                             {QStringLiteral(".System/Trips/t.trip"), "trip"}});
  facade->put(QStringLiteral("Archive/a.gpx"), "old a");
  facade->put(QStringLiteral("Archive/b.gpx"), "old b");
  const ImmutableBackup saved = DeviceBackupHelper::backupInDirectory(folder);
  const QString marker =
      NonVol::deviceCachePath(kUnitID) + QLatin1Char('/') + QLatin1String(DeviceBackupHelper::kRestoreMarkerName);
  QFile::remove(marker);
  ASSERT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID));

  // The service is killed once the first file is on the device: what it leaves is the marker as
  // the copy had it, and the device half restored.
  QByteArray markerDuringTheCopy;
  std::optional<QDateTime> toldDuringTheCopy;
  facade->beforeTransfer = [&](const QList<TransferObject>& objects) {
    if (objects.first().destinationPath() != QLatin1String("Archive/b.gpx")) return;
    markerDuringTheCopy = readFile(marker);
    toldDuringTheCopy = DeviceBackupHelper::unfinishedRestore(kUnitID);
  };
  const auto whole = std::make_shared<RestoreOperation>(folderDevice(), services, saved);
  ASSERT_TRUE(run(whole));
  ASSERT_EQ(whole->progress().phase(), kPhaseSucceeded) << errorOf(*whole).message().toStdString();
  EXPECT_EQ(toldDuringTheCopy, saved.date());
  EXPECT_FALSE(QFileInfo::exists(marker)) << "a restore that ended leaves no marker";
  facade->beforeTransfer = {};
  ASSERT_FALSE(markerDuringTheCopy.isEmpty());
  writeFile(marker, markerDuringTheCopy);
  facade->put(QStringLiteral("Archive/b.gpx"), "old b");

  // The next start tells of it, naming the backup, and again until a restore ends.
  DeviceBackupHelper::reportUnfinishedRestores();
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(kUnitID), saved.date());
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(kUnitID), saved.date());
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID + 1));

  // Restored again, the device is whole and nothing is told.
  const auto again = std::make_shared<RestoreOperation>(folderDevice(), services, saved);
  ASSERT_TRUE(run(again));
  ASSERT_EQ(again->progress().phase(), kPhaseSucceeded) << errorOf(*again).message().toStdString();
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/a.gpx")), QByteArray("saved a"));
  EXPECT_EQ(facade->contents(QStringLiteral("Archive/b.gpx")), QByteArray("saved b"));
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID));

  // A restore that fails is reported as it ends: it leaves no marker either.
  writeFile(marker, markerDuringTheCopy);
  facade->fail(QStringLiteral("transferFiles"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected), {},
               1);
  const auto failed = std::make_shared<RestoreOperation>(folderDevice(), services, saved);
  ASSERT_TRUE(run(failed));
  EXPECT_EQ(failed->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(kUnitID));

  // A transfer only adds files, and marks nothing.
  toldDuringTheCopy = saved.date();
  bool copied = false;
  facade->beforeTransfer = [&](const QList<TransferObject>&) {
    copied = true;
    toldDuringTheCopy = DeviceBackupHelper::unfinishedRestore(kUnitID);
  };
  const auto transfer = std::make_shared<TransferOperation>(folderDevice(), services, saved);
  ASSERT_TRUE(run(transfer));
  ASSERT_EQ(transfer->progress().phase(), kPhaseSucceeded) << errorOf(*transfer).message().toStdString();
  EXPECT_TRUE(copied);
  EXPECT_FALSE(toldDuringTheCopy);
}
