// Reading, deleting and writing one device file: the common shape of the device file operations
// (phases, waiting for the device, cancel, results under "progress_response", errors under
// "progress_error"), the free-space rule of the write, byte progress, and device paths that try to
// leave the device, on a folder and on a watch over the simulated ANT stick.

#include "DeviceLib/DeviceIO/AntFSDeviceAgent.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/WriteFileOperation.h"
#include "service/pellamService/operations/filetransfer/ReadFileOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/operations/store/DeleteFileOperation.h"
#include "service/pellamService/operations/store/StoreTokens.h"
#include "service/pellamService/operations/tests/support/AntWatch.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "tests/support/TestEnv.h"

using namespace devicefiles;
using ostrel::test::waitUntil;

namespace {

class SingleFileTest : public DeviceFilesTest {
 protected:
  std::shared_ptr<ReadFileOperation> read(const QString& path, const XMLDevicePtr& device) {
    return std::make_shared<ReadFileOperation>(device, services, path);
  }
  std::shared_ptr<WriteFileOperation> write(const QString& source, const QString& destination,
                                            quint64 location = kStorageLocationInternal) {
    return std::make_shared<WriteFileOperation>(
        folderDevice(), services, TransferObject::transferObjectWithSource(source, destination, location));
  }
  QString computerFile(const QString& name, qsizetype size) {
    const QString path = dir.path() + QStringLiteral("/computer/") + name;
    ostrel::test::writeFile(path, QByteArray(size, 'w'));
    return path;
  }
};

}  // namespace

TEST_F(SingleFileTest, ReadHandsTheBytesOverWithoutAWorkingPhase) {
  facade->put(QStringLiteral("Apps/Settings/A.set"), "settings bytes");
  const auto op = read(QStringLiteral("Apps/Settings/A.set"), folderDevice());
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(responseAs<QByteArray>(*op), QByteArray("settings bytes"));
  EXPECT_FALSE(hasError(*op));
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
  // The last report carries the bytes.
  const DeviceOpProgress heardEnd = heard->statusList().last();
  ASSERT_TRUE(heardEnd.info().responseAs<QByteArray>());
  EXPECT_EQ(*heardEnd.info().responseAs<QByteArray>(), QByteArray("settings bytes"));
}

TEST_F(SingleFileTest, AMissingOrUnreadableFileFailsWithACodedError) {
  const auto missing = read(QStringLiteral("Apps/Settings/none.set"), folderDevice());
  ASSERT_TRUE(run(missing));
  EXPECT_EQ(missing->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*missing).is(QLatin1String(kVastelErrorDomain), kVastelDeviceFileMissingError));
  EXPECT_FALSE(responseOf(*missing));

  // A read the device refuses fails with the device's error.
  facade->put(QStringLiteral("Apps/B.set"), "b");
  facade->fail(QStringLiteral("readFile"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
  const auto refused = read(QStringLiteral("Apps/B.set"), folderDevice());
  ASSERT_TRUE(run(refused));
  EXPECT_TRUE(errorOf(*refused).is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
}

TEST_F(SingleFileTest, QueuedWhileUnmountedItWaitsThenRunsOnceTheDeviceIsBack) {
  facade->put(QStringLiteral("Apps/A.set"), "later");
  const auto device = folderDevice();
  unplug(device);
  const auto op = read(QStringLiteral("Apps/A.set"), device);
  EXPECT_TRUE(op->hasBarrier(kBarrierDeviceNotMounted));
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  EXPECT_FALSE(waitUntil([&] { return op->isComplete(); }, std::chrono::milliseconds(200)));
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("readFile")));

  replug(device);
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(responseAs<QByteArray>(*op), QByteArray("later"));
}

TEST_F(SingleFileTest, CanceledWhileWaitingForTheDeviceItNeverTouchesIt) {
  facade->put(QStringLiteral("Apps/A.prg"), "app");
  const auto device = folderDevice();
  unplug(device);
  const auto remove = std::make_shared<DeleteFileOperation>(device, services, QStringLiteral("Apps/A.prg"));
  remove->startWithCompletionHandler({});
  remove->allowDeviceAccess();
  remove->cancel();
  replug(device);
  drainMainQueue();
  EXPECT_EQ(remove->progress().phase(), kPhaseCanceled);
  EXPECT_TRUE(facade->calls().isEmpty());
  EXPECT_TRUE(facade->exists(QStringLiteral("Apps/A.prg")));
}

TEST_F(SingleFileTest, DeleteRemovesTheFileOrFailsWithTheDevicesError) {
  facade->put(QStringLiteral("Apps/A.prg"), "app");
  const auto remove = std::make_shared<DeleteFileOperation>(folderDevice(), services, QStringLiteral("Apps/A.prg"));
  ASSERT_TRUE(run(remove));
  EXPECT_EQ(remove->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(facade->exists(QStringLiteral("Apps/A.prg")));

  facade->put(QStringLiteral("Apps/B.prg"), "app");
  facade->fail(QStringLiteral("deleteFile"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
  const auto refused = std::make_shared<DeleteFileOperation>(folderDevice(), services, QStringLiteral("Apps/B.prg"));
  ASSERT_TRUE(run(refused));
  EXPECT_EQ(refused->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*refused).code(), kDeviceErrorNotConnected);
}

TEST_F(SingleFileTest, PathsThatLeaveTheDeviceAreRefusedBeforeTheyReachIt) {
  ostrel::test::writeFile(dir.path() + QStringLiteral("/device/secret.txt"), "outside");
  for (const QString& path :
       {QStringLiteral("../secret.txt"), QStringLiteral("Apps/../../secret.txt"), QStringLiteral("/etc/passwd")}) {
    SCOPED_TRACE(path.toStdString());
    facade->clearCalls();
    const auto reading = read(path, folderDevice());
    const auto deleting = std::make_shared<DeleteFileOperation>(folderDevice(), services, path);
    for (const auto& op :
         {std::shared_ptr<DeviceFileOperation>(reading), std::shared_ptr<DeviceFileOperation>(deleting)}) {
      ASSERT_TRUE(run(op));
      EXPECT_EQ(op->progress().phase(), kPhaseFailed);
      EXPECT_TRUE(errorOf(*op).is(QLatin1String(kDeviceErrorDomain), kDeviceErrorInvalidPath));
    }
    EXPECT_TRUE(facade->calls().isEmpty());
  }
  EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/device/secret.txt")));
}

TEST_F(SingleFileTest, OnTheAntWatchAFileIsReadByIndexAndDotDotIsRefusedByTheOperationAndTheAgent) {
  const QByteArray activity(3000, 'a');
  AntWatch watch({{10, AntWatch::file(10, activity)}});
  services.agents = watch.agents();
  const auto device = valueDevice(watch.mountPoint(), {}, {}, AntWatch::kUnitID);

  const auto good = read(QStringLiteral("10"), device);
  ASSERT_TRUE(run(good));
  ASSERT_EQ(good->progress().phase(), kPhaseSucceeded) << errorOf(*good).message().toStdString();
  EXPECT_EQ(responseAs<QByteArray>(*good), activity);

  const auto escaping = read(QStringLiteral("../10"), device);
  ASSERT_TRUE(run(escaping));
  EXPECT_EQ(escaping->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*escaping).code(), kDeviceErrorInvalidPath);

  // The agent keeps its own check for callers that skip the operation's.
  const DeviceAgentPtr agent = watch.agents()(watch.mountPoint());
  Error refused;
  EXPECT_FALSE(agent->readFileInternal(QStringLiteral("../10"), &refused));
  EXPECT_TRUE(refused.is(QLatin1String(kDeviceErrorDomain), kDeviceErrorInvalidPath));
  EXPECT_FALSE(agent->fileExistsInternal(QStringLiteral("Activities/../10")));
  Error deleting;
  EXPECT_FALSE(agent->deleteFileInternal(QStringLiteral("../10"), &deleting));
  EXPECT_EQ(deleting.code(), kDeviceErrorInvalidPath);
}

TEST_F(SingleFileTest, AWriteCopiesOnlyWhenTheFreeSpaceIsLargerThanTheFile) {
  const QString source = computerFile(QStringLiteral("song.mp3"), 4096);
  struct Case {
    quint64 location;
    quint64 free;
    bool copies;
  };
  for (const Case& c : {Case{kStorageLocationInternal, 4096, false}, Case{kStorageLocationInternal, 4097, true},
                        Case{kStorageLocationSD, 4096, false}, Case{kStorageLocationSD, 4097, true}}) {
    SCOPED_TRACE(c.free + 10 * c.location);
    facade->clearCalls();
    facade->setFreeSpace(c.location, c.free);
    const QString destination = QStringLiteral("Music/%1-%2.mp3").arg(c.location).arg(c.free);
    const auto op = write(source, destination, c.location);
    EXPECT_EQ(op->transferSize(), 4096u);
    ASSERT_TRUE(run(op));
    EXPECT_EQ(facade->exists(destination, c.location), c.copies);
    EXPECT_EQ(facade->callNames().contains(QStringLiteral("transferFiles")), c.copies);
    if (c.copies) {
      EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
      EXPECT_DOUBLE_EQ(op->progress().percentComplete(), 1.0);
    } else {
      EXPECT_EQ(op->progress().phase(), kPhaseFailed);
      EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelDeviceSpaceError));
    }
  }
}

TEST_F(SingleFileTest, WriteProgressIsWeighedByBytesSoASmallFileEndsAtAHundredPercent) {
  for (qsizetype size : {qsizetype(0), qsizetype(10), qsizetype(1023), qsizetype(70000)}) {
    SCOPED_TRACE(size);
    const auto op = write(computerFile(QStringLiteral("f%1").arg(size), size), QStringLiteral("F/%1").arg(size));
    const auto heard = watch(op);
    ASSERT_TRUE(run(op));
    ASSERT_EQ(op->progress().phase(), kPhaseSucceeded);
    EXPECT_DOUBLE_EQ(op->progress().percentComplete(), 1.0);
    EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseSucceeded}));
  }
  // A source that is not on the computer counts 0 bytes and is handed to the device, which refuses it.
  const auto missing = write(dir.path() + QStringLiteral("/computer/none"), QStringLiteral("F/none"));
  EXPECT_EQ(missing->transferSize(), 0u);
  ASSERT_TRUE(run(missing));
  EXPECT_EQ(missing->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(facade->callNames().contains(QStringLiteral("transferFiles")));
}

TEST_F(SingleFileTest, CanceledMidCopyItEndsCanceledAndTheLaterPhaseChangeIsIgnored) {
  const auto op = write(computerFile(QStringLiteral("big"), 1 << 20), QStringLiteral("F/big"));
  facade->beforeTransfer = [&op](const QList<TransferObject>&) { op->cancel(); };
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  // The copy ran to its end; the operation stayed canceled.
  ASSERT_TRUE(waitUntil([&] { return facade->exists(QStringLiteral("F/big")); }));
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseCanceled}));
}

TEST_F(SingleFileTest, TheServiceQueuesReadsAndDeletesUnderTheirTokens) {
  auto proxy = std::make_shared<ostrel::test::RecordingProgressDelegate>();
  OperationService service(proxy, &DeviceIO::sharedInstance(), nullptr, nullptr);
  service.setDeviceFileServices(services);
  facade->put(QStringLiteral("Apps/A.set"), "a");
  const auto device = folderDevice();
  const auto first = service.queueReadFileOperationForPath(QStringLiteral("Apps/A.set"), device);
  const auto second = service.queueReadFileOperationForPath(QStringLiteral("Apps/A.set"), device);
  ASSERT_TRUE(first.hasValue() && second.hasValue());
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(first->identifier().startsWith(QStringLiteral("ReadFile-3912345678-")));
  EXPECT_TRUE(first->identifier().endsWith(QStringLiteral("-Apps/A.set")));
  EXPECT_EQ(first->operationType(), kOperationTypeReadAppSettings);
  const auto removal = service.queueDeleteFile(QStringLiteral("Apps/A.set"), device);
  ASSERT_TRUE(removal.hasValue());
  EXPECT_EQ(*removal, operation_tokens::deleteFile(kUnitID, QStringLiteral("Apps/A.set")));
  // In queue order: both reads find the file, then it goes.
  ASSERT_TRUE(waitUntil([&] { return !service.isRunning(); }));
  drainMainQueue();
  EXPECT_TRUE(proxy->sawPhase(*first, kPhaseSucceeded));
  EXPECT_TRUE(proxy->sawPhase(*second, kPhaseSucceeded));
  EXPECT_TRUE(proxy->sawPhase(*removal, kPhaseSucceeded));
  EXPECT_FALSE(facade->exists(QStringLiteral("Apps/A.set")));
  // A record the device manager does not manage is not queued.
  EXPECT_FALSE(service.queueReadFileOperationForPath(QStringLiteral("x"), nullptr).hasValue());
}
