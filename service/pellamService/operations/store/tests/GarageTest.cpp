// Garage items against the simulator's catalogue and downloads: the kept catalogue and a forced
// fetch, which items of a list a device holds (collections count when all their members do), a
// collection installed in one transfer with its downloads checked by the catalogue's digest, the
// download folder kept after a success and removed after a failure or a cancel, an item the
// device cannot take refused before anything is downloaded, and the file a removal takes.

#include "core/Shared/Query/GetGarageItemsDelegate.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/store/GarageOperation.h"
#include "service/pellamService/operations/store/PrepareGarageOperation.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "service/pellamService/operations/tests/support/SimulatorLog.h"
#include "service/pellamService/updates/store/GarageManager.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

using namespace devicefiles;
using ostrel::test::waitUntil;

namespace {

class GarageTest : public DeviceFilesTest {
 protected:
  void SetUp() override {
    DeviceFilesTest::SetUp();
    simulator = std::make_unique<ostrel::test::Simulator>(dir.path() + QStringLiteral("/fixtures"));
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    serve(QStringLiteral("voice1.vpm"), QByteArray(3000, 'v'));
    serve(QStringLiteral("van.srf"), QByteArray(200000, 'a'));
    serve(QStringLiteral("bus.srf"), QByteArray(1000, 'b'));
    writeCatalogue();
    manager = GarageManager::create();
    services.garageItem = [this](const GarageUpdateKey& key) { return manager->item(key); };
  }
  void TearDown() override {
    simulator.reset();
    ServerUtil::resetOverrides();
    DeviceFilesTest::TearDown();
  }
  void serve(const QString& name, const QByteArray& bytes) {
    ostrel::test::writeFile(dir.path() + QStringLiteral("/fixtures/garage/") + name, bytes);
    digests.insert(name, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    sizes.insert(name, bytes.size());
  }
  QString itemXml(const QString& id, const QString& type, const QString& file, const QString& md5 = {}) {
    return QStringLiteral(
               "<GarageContentItem><Id>%1</Id><DisplayName>%1 name</DisplayName><ContentType>%2</ContentType>"
               "<DownloadUrl>%3</DownloadUrl><DownloadMd5>%4</DownloadMd5><FileSize>%5</FileSize></GarageContentItem>")
        .arg(id, type, simulator->url(QStringLiteral("/files/garage/") + file).toString(),
             md5.isEmpty() ? digests.value(file) : md5, QString::number(sizes.value(file)));
  }
  void writeCatalogue(const QString& vanDigest = {}) {
    const QString xml =
        QStringLiteral("<GarageContent>") +
        itemXml(QStringLiteral("voice-1"), QStringLiteral("Voices"), QStringLiteral("voice1.vpm")) +
        itemXml(QStringLiteral("veh-2"), QStringLiteral("Vehicles"), QStringLiteral("van.srf"), vanDigest) +
        itemXml(QStringLiteral("veh-3"), QStringLiteral("Vehicles"), QStringLiteral("bus.srf")) +
        itemXml(QStringLiteral("map-4"), QStringLiteral("Maps"), QStringLiteral("bus.srf")) +
        QStringLiteral(
            "<GarageContentItem><Id>col-1</Id><DisplayName>Road Trip</DisplayName><ContentType>Collection"
            "</ContentType><CollectionItemIds><Id>voice-1</Id><Id>veh-2</Id><Id>veh-3</Id>"
            "</CollectionItemIds><FileSize>204000</FileSize></GarageContentItem></GarageContent>");
    ostrel::test::writeFile(dir.path() + QStringLiteral("/fixtures/web/garage/AllContent.xml"), xml.toUtf8());
  }
  // The catalogue, fetched.
  GarageManager::Catalogue catalogue() {
    std::optional<GarageManager::Catalogue> fetched;
    bool done = false;
    manager->downloadGarageItemsWithBlock([&](const auto& items, const auto&) {
      fetched = items;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return fetched.value_or(GarageManager::Catalogue());
  }
  GarageItem item(const QString& id) { return catalogue().value(GarageUpdateKey(id)); }
  // The item as it comes over the connection: without its digest.
  static GarageItem sentByTheInterface(const GarageItem& item) {
    Coder coder;
    coder.encodeRecord(item);
    Decoder decoder(coder.data());
    return decoder.decodeRecord<GarageItem>();
  }
  XMLDevicePtr carDevice() {
    return folderDevice(
        {dataType(QStringLiteral("Voices"), {fileType(QStringLiteral("Dodoze/Voices"), {}, {}, 2)}),
         dataType(QStringLiteral("Vehicles"), {fileType(QStringLiteral("Dodoze/Vehicles"), {}, {}, 2)})});
  }
  QStringList installed(const QList<GarageItem>& items) {
    const auto op =
        std::make_shared<PrepareGarageOperation>(carDevice(), services, PrepareGarageRequest(kUnitID, items));
    EXPECT_TRUE(run(op));
    const PrepareGarageResponse response = responseAs<PrepareGarageResponse>(*op).value_or(PrepareGarageResponse());
    QStringList ids;
    for (const GarageItem& i : response.installedGarageItems()) ids.append(i.updateKey().identifier());
    return ids;
  }
  int downloads() const { return int(requestsTo(*simulator, QStringLiteral("/files/garage/")).size()); }

  std::unique_ptr<ostrel::test::Simulator> simulator;
  std::shared_ptr<GarageManager> manager;
  QHash<QString, QString> digests;
  QHash<QString, qint64> sizes;
};

}  // namespace

TEST_F(GarageTest, TheKeptCatalogueAnswersUnlessAFetchIsForced) {
  std::optional<GarageManager::Catalogue> delivered;
  int deliveries = 0;
  const auto deliver = [&](const auto& items, const auto& error) {
    EXPECT_FALSE(error);
    delivered = items;
    ++deliveries;
  };
  EXPECT_FALSE(manager->getGarageItemsForceCheck(false, deliver));
  ASSERT_TRUE(waitUntil([&] { return deliveries == 1; }));
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->size(), 5);
  EXPECT_EQ(requestsTo(*simulator, QStringLiteral("/Lorvan/Garage/AllContent")).size(), 1);

  const auto kept = manager->getGarageItemsForceCheck(false, deliver);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 5);
  EXPECT_EQ(requestsTo(*simulator, QStringLiteral("/Lorvan/Garage/AllContent")).size(), 1);

  EXPECT_FALSE(manager->getGarageItemsForceCheck(true, deliver));
  ASSERT_TRUE(waitUntil([&] { return deliveries == 2; }));
  EXPECT_EQ(requestsTo(*simulator, QStringLiteral("/Lorvan/Garage/AllContent")).size(), 2);
  // As the user interface gets it: identifier to item.
  EXPECT_EQ(GarageItem::byIdentifier(*kept).value(QStringLiteral("veh-2")).updateKey(),
            GarageUpdateKey(QStringLiteral("veh-2")));

  // A failed fetch keeps the catalogue.
  ostrel::test::writeFile(dir.path() + QStringLiteral("/fixtures/web/garage/AllContent.xml"), "<unclosed>");
  std::optional<Error> failure;
  manager->downloadGarageItemsWithBlock([&](const auto&, const auto& error) { failure = error; });
  ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
  EXPECT_EQ(manager->garageItems()->size(), 5);
}

TEST_F(GarageTest, ACollectionCountsWhenAllItsMembersAreOnTheDevice) {
  facade->put(QStringLiteral("Dodoze/Voices/voice1.vpm"), "v");
  facade->put(QStringLiteral("Dodoze/Vehicles/van.srf"), "a");
  const QList<GarageItem> asked{item(QStringLiteral("col-1")), item(QStringLiteral("voice-1")),
                                item(QStringLiteral("veh-2")), item(QStringLiteral("veh-3")),
                                item(QStringLiteral("map-4"))};
  EXPECT_EQ(installed(asked), (QStringList{QStringLiteral("voice-1"), QStringLiteral("veh-2")}));
  facade->put(QStringLiteral("Dodoze/Vehicles/bus.srf"), "b");
  EXPECT_EQ(installed(asked), (QStringList{QStringLiteral("col-1"), QStringLiteral("voice-1"), QStringLiteral("veh-2"),
                                           QStringLiteral("veh-3")}));
}

TEST_F(GarageTest, ACollectionIsInstalledInOneTransferAndItsFolderStays) {
  catalogue();
  const auto op =
      std::make_shared<GarageOperation>(carDevice(), services, sentByTheInterface(item(QStringLiteral("col-1"))));
  EXPECT_EQ(op->token().identifier(), QStringLiteral("Garage-col-1-%1").arg(kUnitID));
  EXPECT_EQ(op->progress().displayName(), QStringLiteral("Road Trip"));
  const auto heard = watch(op);
  ASSERT_TRUE(run(op, true, std::chrono::seconds(60)));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseDownloading, kPhaseCopying, kPhaseSucceeded}));
  EXPECT_DOUBLE_EQ(op->progress().percentComplete(), 1.0);
  ASSERT_EQ(facade->transfers().size(), 3);
  EXPECT_EQ(facade->callNames().count(QStringLiteral("transferFiles")), 1);
  EXPECT_EQ(facade->contents(QStringLiteral("Dodoze/Vehicles/van.srf")), QByteArray(200000, 'a'));
  EXPECT_EQ(facade->contents(QStringLiteral("Dodoze/Voices/voice1.vpm")), QByteArray(3000, 'v'));
  EXPECT_TRUE(QFileInfo::exists(services.garageCache() + QStringLiteral("/col-1/Dodoze/Vehicles/van.srf")));
}

TEST_F(GarageTest, TheCataloguesDigestChecksTheDownload) {
  writeCatalogue(QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
  catalogue();
  const auto op =
      std::make_shared<GarageOperation>(carDevice(), services, sentByTheInterface(item(QStringLiteral("veh-2"))));
  ASSERT_TRUE(run(op, true, std::chrono::seconds(60)));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));
  EXPECT_FALSE(QFileInfo::exists(services.garageCache() + QStringLiteral("/veh-2")));
}

TEST_F(GarageTest, AFailedCopyOrACancelRemovesTheDownloadFolder) {
  catalogue();
  facade->fail(QStringLiteral("transferFiles"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
  const auto failed = std::make_shared<GarageOperation>(carDevice(), services, item(QStringLiteral("veh-3")));
  ASSERT_TRUE(run(failed, true, std::chrono::seconds(60)));
  EXPECT_EQ(failed->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*failed).code(), kDeviceErrorNotConnected);
  // The folder goes as the operation ends, on its thread.
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(failed->cachePath()); }));
  EXPECT_TRUE(QFileInfo::exists(services.garageCache()));

  // A download that never answers, canceled.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
  const QString xml = QStringLiteral(
                          "<GarageContent><GarageContentItem><Id>slow-9</Id><ContentType>Voices</ContentType>"
                          "<DownloadUrl>http://127.0.0.1:%1/slow.vpm</DownloadUrl><FileSize>4096</FileSize>"
                          "</GarageContentItem></GarageContent>")
                          .arg(silent.serverPort());
  ostrel::test::writeFile(dir.path() + QStringLiteral("/fixtures/web/garage/AllContent.xml"), xml.toUtf8());
  const auto canceled = std::make_shared<GarageOperation>(carDevice(), services, item(QStringLiteral("slow-9")));
  canceled->startWithCompletionHandler({});
  ASSERT_TRUE(waitUntil([&] { return !held.isEmpty(); }, std::chrono::seconds(20)));
  canceled->cancel();
  ASSERT_TRUE(waitUntil([&] { return canceled->isComplete(); }));
  EXPECT_EQ(canceled->progress().phase(), kPhaseCanceled);
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(canceled->cachePath()); }));
}

TEST_F(GarageTest, AnItemTheDeviceCannotTakeFailsBeforeAnyDownload) {
  const auto op = std::make_shared<GarageOperation>(carDevice(), services, item(QStringLiteral("map-4")));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelNothingToTransferError));
  EXPECT_EQ(
      errorOf(*op).message(),
      QStringLiteral("Garage update [map-4] for device [%1]: failed to create download file collection").arg(kUnitID));
  EXPECT_EQ(downloads(), 0);
}

// A removal takes the item's file in the folder of its content type's data type, named by the
// last part of its download address, and only a plain file name that stays in that folder.
TEST_F(GarageTest, ARemovalTakesOnlyAPlainFileNameInsideTheItemsFolder) {
  const QString base = QStringLiteral("https://static.example.com/garage/");
  const struct {
    QString type;
    QString downloadUrl;
    std::optional<QString> path;
  } cases[] = {
      {QStringLiteral("Vehicles"), base + "van.srf", QStringLiteral("Dodoze/Vehicles/van.srf")},
      {QStringLiteral("Voices"), base + "voice1.vpm", QStringLiteral("Dodoze/Voices/voice1.vpm")},
      // The last part only.
      {QStringLiteral("Vehicles"), base + "..%2F..%2Fsecret.srf", QStringLiteral("Dodoze/Vehicles/secret.srf")},
      {QStringLiteral("Vehicles"), base + "..", std::nullopt},
      {QStringLiteral("Vehicles"), base + "%2E%2E", std::nullopt},
      {QStringLiteral("Vehicles"), base + ".", std::nullopt},
      {QStringLiteral("Vehicles"), base, std::nullopt},
      {QStringLiteral("Vehicles"), base + "a%5C..%5Cb.srf", std::nullopt},
      {QStringLiteral("Vehicles"), base + "van.srf%00.txt", std::nullopt},
      {QStringLiteral("Vehicles"), QString(), std::nullopt},
      // A kind the device does not take has no folder.
      {QStringLiteral("Maps"), base + "map.img", std::nullopt},
  };
  const XMLDevicePtr car = carDevice();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.downloadUrl.toStdString());
    const QString xml = QStringLiteral(
                            "<GarageContent><GarageContentItem><Id>v</Id><DisplayName>Van</DisplayName>"
                            "<ContentType>%1</ContentType><DownloadUrl>%2</DownloadUrl></GarageContentItem>"
                            "</GarageContent>")
                            .arg(c.type, c.downloadUrl.toHtmlEscaped());
    const auto parsed = GetGarageItemsDelegate::itemsFromDocument(xml.toUtf8(), nullptr);
    ASSERT_TRUE(parsed && parsed->size() == 1);
    EXPECT_EQ(PrepareGarageOperation::removalPath(sentByTheInterface(parsed->constBegin().value()), *car), c.path);
  }
}

TEST_F(GarageTest, FolderNamesAreOneSafeNameBelowGarage) {
  struct Case {
    const char* identifier;
    const char* folder;
  };
  for (const Case& c : {Case{"veh-2", "veh-2"}, Case{"../../etc", ".._.._etc"}, Case{"a/b\\c d", "a_b_c_d"},
                        Case{"..", nullptr}, Case{"", nullptr}, Case{"Ünï.v1", "_n_.v1"}}) {
    const auto name = GarageOperation::folderNameFor(QString::fromUtf8(c.identifier));
    if (c.folder) EXPECT_EQ(name.value_or(QString()), QString::fromUtf8(c.folder)) << c.identifier;
    else EXPECT_FALSE(name) << c.identifier;
  }
}
