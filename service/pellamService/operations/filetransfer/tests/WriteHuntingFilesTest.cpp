// Writing data and downloaded files to a device in one transfer: phases with and without
// downloads, free space per storage location, downloads from the simulator checked by MD5 and
// written before the data, a cancel during the download, destinations that try to leave, and the
// completion block that runs once.

#include "platform/VastelErrors.h"
#include "service/pellamService/operations/filetransfer/WriteHuntingFilesOperation.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

using namespace devicefiles;
using ostrel::test::waitUntil;

namespace {

class WriteFilesTest : public DeviceFilesTest {
 protected:
  std::shared_ptr<WriteHuntingFilesOperation> writer(const QList<DataDestination>& data,
                                                     const QList<DownloadDestination>& downloads = {}) {
    auto op = std::make_shared<WriteHuntingFilesOperation>(folderDevice(), services, data, downloads);
    op->setCompletionBlock([this] { ++completions; });
    return op;
  }
  // A file the simulator serves, and its download.
  DownloadDestination served(const QString& name, const QByteArray& bytes, const QString& destination,
                             quint64 volume = 0, bool goodDigest = true) {
    ostrel::test::writeFile(dir.path() + QStringLiteral("/fixtures/garage/") + name, bytes);
    if (!simulator) simulator = std::make_unique<ostrel::test::Simulator>(dir.path() + QStringLiteral("/fixtures"));
    EXPECT_TRUE(simulator->isRunning());
    const QString md5 = goodDigest
                            ? QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
                            : QStringLiteral("00000000000000000000000000000000");
    return DownloadDestination{
        Downloadable{name, simulator->url(QStringLiteral("/files/garage/") + name), md5, quint64(bytes.size())}, volume,
        destination};
  }

  std::unique_ptr<ostrel::test::Simulator> simulator;
  std::atomic<int> completions{0};
};

}  // namespace

TEST_F(WriteFilesTest, DataOnlyWritesInOrderWithoutADownloadPhase) {
  const QString local = dir.path() + QStringLiteral("/local.bin");
  ostrel::test::writeFile(local, "from a file");
  const auto op = writer({DataDestination::withData("settings", 0, QStringLiteral("Apps/Settings/A.set")),
                          DataDestination::withSourcePath(local, 1, QStringLiteral("Sounds/card.bin"))});
  EXPECT_FALSE(op->hasBarrier(kBarrierDownloadPending));
  EXPECT_TRUE(op->cachePath().isEmpty());
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseSucceeded}));
  for (const auto& report : heard->statusList()) EXPECT_FALSE(report.hasBarrier(kBarrierDownloadPending));
  EXPECT_EQ(facade->contents(QStringLiteral("Apps/Settings/A.set")), QByteArray("settings"));
  EXPECT_EQ(facade->contents(QStringLiteral("Sounds/card.bin"), kStorageLocationSD), QByteArray("from a file"));
  EXPECT_EQ(completions.load(), 1);
}

TEST_F(WriteFilesTest, FreeSpaceIsCheckedPerLocationBeforeAnythingMoves) {
  struct Case {
    quint64 internalFree;
    quint64 sdFree;
    bool fits;
  };
  for (const Case& c : {Case{8, 4, true}, Case{7, 4, false}, Case{8, 3, false}, Case{100, 3, false}}) {
    SCOPED_TRACE(c.internalFree * 100 + c.sdFree);
    facade->clearCalls();
    facade->setFreeSpace(kStorageLocationInternal, c.internalFree);
    facade->setFreeSpace(kStorageLocationSD, c.sdFree);
    const auto op = writer({DataDestination::withData("8 bytes!", 0, QStringLiteral("a.bin")),
                            DataDestination::withData("four", 1, QStringLiteral("b.bin"))});
    ASSERT_TRUE(run(op));
    if (c.fits) {
      EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
      continue;
    }
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelDeviceSpaceError));
    EXPECT_EQ(errorOf(*op).message(), QStringLiteral("The file(s) will not fit on the device."));
    EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));
  }
  // A free space the device cannot tell does not stop the write.
  facade->fail(QStringLiteral("freeSpace"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
  const auto unknown = writer({DataDestination::withData("x", 0, QStringLiteral("c.bin"))});
  ASSERT_TRUE(run(unknown));
  EXPECT_EQ(unknown->progress().phase(), kPhaseSucceeded);
}

TEST_F(WriteFilesTest, NothingToWriteUnreadableSourcesAndTheDeviceGone) {
  // Downloads without a device path count only at creation.
  const auto pathless = writer({}, {DownloadDestination{Downloadable{}, 0, QString()}});
  EXPECT_TRUE(pathless->hasBarrier(kBarrierDownloadPending));
  ASSERT_TRUE(run(pathless));
  EXPECT_TRUE(errorOf(*pathless).is(QLatin1String(kVastelErrorDomain), kVastelNothingToTransferError));
  EXPECT_EQ(errorOf(*pathless).message(), QStringLiteral("Nothing to transfer"));

  // A source that cannot be read counts 0 bytes and is still handed to the device.
  facade->setFreeSpace(kStorageLocationInternal, 0);
  const auto unreadable =
      writer({DataDestination::withSourcePath(dir.path() + QStringLiteral("/none"), 0, QStringLiteral("x.bin"))});
  ASSERT_TRUE(run(unreadable));
  EXPECT_EQ(unreadable->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(facade->callNames().contains(QStringLiteral("transferFiles")));

  facade->setFreeSpace(kStorageLocationInternal, 1 << 20);
  const auto device = folderDevice();
  unplug(device);
  const auto gone = std::make_shared<WriteHuntingFilesOperation>(
      device, services, QList<DataDestination>{DataDestination::withData("x", 0, QStringLiteral("y.bin"))},
      QList<DownloadDestination>{});
  ASSERT_TRUE(run(gone));
  EXPECT_EQ(errorOf(*gone).message(), QStringLiteral("Device must be connected for WriteHuntingFilesOperation."));
}

TEST_F(WriteFilesTest, DownloadsComeFirstAndTheOperationWaitsForTheDeviceInPhase11) {
  const QByteArray sound(70000, 's');
  const auto download = served(QStringLiteral("bark.wav"), sound, QStringLiteral("Dodoze/Sounds/2.wav"));
  const auto op =
      writer({DataDestination::withData("[config]", 0, QStringLiteral("Dodoze/Sounds/config.json"))}, {download});
  EXPECT_TRUE(op->hasBarrier(kBarrierDownloadPending));
  const auto heard = watch(op);
  op->startWithCompletionHandler({});
  ASSERT_TRUE(waitUntil([&] { return op->progress().phase() == kPhaseWaitingForResource; }, std::chrono::seconds(30)));
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));
  EXPECT_EQ(ostrel::test::readFile(op->cachePath() + QStringLiteral("/Dodoze/Sounds/2.wav")), sound);
  op->allowDeviceAccess();
  ASSERT_TRUE(ended(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseDownloading, kPhaseWaitingForResource,
                                                kPhaseCopying, kPhaseSucceeded}));
  QStringList order;
  for (const TransferObject& t : facade->transfers()) order.append(t.destinationPath());
  EXPECT_EQ(order, (QStringList{QStringLiteral("Dodoze/Sounds/2.wav"), QStringLiteral("Dodoze/Sounds/config.json")}));
  EXPECT_EQ(facade->contents(QStringLiteral("Dodoze/Sounds/2.wav")), sound);
  EXPECT_NEAR(op->progress().percentComplete(), 1.0, 0.001);
  EXPECT_EQ(completions.load(), 1);
  // The download stays in the content cache, in the folder named like the token.
  EXPECT_TRUE(
      op->cachePath().endsWith(op->token().identifier().mid(QStringLiteral("WriteHuntingFilesOperation-").size())));
}

TEST_F(WriteFilesTest, ADownloadThatFailsItsDigestLeavesTheDeviceAlone) {
  const auto download = served(QStringLiteral("bad.wav"), QByteArray(5000, 'b'), QStringLiteral("S/2.wav"), 0, false);
  const auto op = writer({DataDestination::withData("x", 0, QStringLiteral("S/config.json"))}, {download});
  ASSERT_TRUE(run(op, true, std::chrono::seconds(60)));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(hasError(*op));
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));
  EXPECT_EQ(completions.load(), 1);
}

TEST_F(WriteFilesTest, CanceledWhileDownloadingItStopsAndWritesNothing) {
  // A server that takes the request and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
  const DownloadDestination hanging{
      Downloadable{QStringLiteral("slow"),
                   QUrl(QStringLiteral("http://127.0.0.1:%1/slow.wav").arg(silent.serverPort())), QString(), 4096},
      0, QStringLiteral("S/3.wav")};
  const auto op = writer({DataDestination::withData("x", 0, QStringLiteral("S/config.json"))}, {hanging});
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(waitUntil([&] { return !held.isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(op->progress().phase(), kPhaseDownloading);
  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return completions.load() == 1; }));
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));
  EXPECT_EQ(completions.load(), 1);
}

TEST_F(WriteFilesTest, DestinationsThatLeaveTheDeviceOrTheFolderAreRefusedFirst) {
  const auto download = served(QStringLiteral("ok.wav"), QByteArray(100, 'o'), QStringLiteral("../../escape.wav"));
  const auto downloading = writer({}, {download});
  ASSERT_TRUE(run(downloading));
  EXPECT_EQ(errorOf(*downloading).code(), kDeviceErrorInvalidPath);
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/escape.wav")));

  const auto data = writer({DataDestination::withData("x", 0, QStringLiteral("/etc/x"))});
  ASSERT_TRUE(run(data));
  EXPECT_EQ(errorOf(*data).code(), kDeviceErrorInvalidPath);
  EXPECT_TRUE(facade->calls().isEmpty());
}
