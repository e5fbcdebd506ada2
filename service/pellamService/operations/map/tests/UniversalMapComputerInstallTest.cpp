// The install of a universal map to the computer, its manifest and files from the simulator:
// "cab" and "msi" entries skipped, the total in decimal kilobytes, the files in the map folder
// below their manifest folders, and entries or addresses that would leave the map folder or the
// map's hosts refused.

#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/map/UniversalMapInstallToComputerOperation.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "tests/support/Simulator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

using maptest::generated;

struct Entry {
  QString url;
  QString folder;
  quint64 sizeKB;
  QString md5;
};

QByteArray manifestOf(const QList<Entry>& entries) {
  QByteArray xml = "<?xml version=\"1.0\"?>\n<Manifest>\n";
  for (const Entry& e : entries) {
    xml += "  <File><Size>" + QByteArray::number(e.sizeKB) + "</Size><RelativeUrl>" + e.url.toUtf8() +
           "</RelativeUrl><RelativeDLPath>" + e.folder.toUtf8() + "</RelativeDLPath><MD5>" + e.md5.toUtf8() +
           "</MD5></File>\n";
  }
  return xml + "</Manifest>\n";
}

QString md5Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

class UniversalMapComputerInstallTest : public ostrel::test::OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    QDir(UniversalMapInstallToComputerOperation::mapsFolder()).removeRecursively();
  }
  void TearDown() override {
    sim.reset();
    OperationTest::TearDown();
  }
  // The simulator serving this manifest from /files/manifest.xml.
  void serve(const QByteArray& manifest) {
    ostrel::test::writeFile(fixtures.path() + QStringLiteral("/manifest.xml"), manifest);
    sim = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(sim->isRunning());
  }
  std::shared_ptr<UniversalMapInstallToComputerOperation> operation(const QString& host = {}) {
    const QString base = host.isEmpty() ? sim->baseUrl().toString() + QLatin1Char('/') : host;
    UniversalMapInstallToComputerRequest request;
    request.setUnitID(device->unitID());
    request.setMap(UniversalMap::fromJson(QJsonObject{
        {"displayName", "Europe"},
        {"downloadHosts", QJsonObject{{"foregroundPrimaryHost", base}}},
        {"computerInstall", QJsonObject{{"manifest", sim->url(QStringLiteral("/files/manifest.xml")).toString()}}}}));
    auto op = std::make_shared<UniversalMapInstallToComputerOperation>(request, device);
    op->setDelegate(reports);
    return op;
  }
  bool run(const std::shared_ptr<UniversalMapInstallToComputerOperation>& op) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30));
  }
  QString inMaps(const QString& relative) const {
    return UniversalMapInstallToComputerOperation::mapsFolder() + QLatin1Char('/') + relative;
  }

  QTemporaryDir fixtures;
  std::unique_ptr<ostrel::test::Simulator> sim;
  std::shared_ptr<XMLDevice> device = XMLDevice::initWithDevice(devmgrtest::makeModel(devmgrtest::ModelValues{}));
  std::shared_ptr<ostrel::test::RecordingOpDelegate> reports = std::make_shared<ostrel::test::RecordingOpDelegate>();
};

TEST_F(UniversalMapComputerInstallTest, TheFilesGoBelowTheMapFolder) {
  const QByteArray region = generated(3000, 91);
  const QByteArray index = generated(2000, 92);
  serve(manifestOf({{"downloads/-/3000/91/region.img", "Maps/CNEU", 3, md5Of(region)},
                    {"downloads/-/9000/93/setup.cab", "Maps/CNEU", 9, md5Of(generated(9000, 93))},
                    {"downloads/-/9000/94/setup.msi", "Maps/CNEU", 9, md5Of(generated(9000, 94))},
                    {"downloads/-/2000/92/index.idx", "Maps/CNEU/Index", 2, md5Of(index)}}));
  ostrel::test::writeFile(inMaps(QStringLiteral("CNEU/region.img")), "an older region");  // replaced
  auto op = operation();
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(ostrel::test::readFile(inMaps(QStringLiteral("CNEU/region.img"))), region);
  EXPECT_EQ(ostrel::test::readFile(inMaps(QStringLiteral("CNEU/Index/index.idx"))), index);
  EXPECT_FALSE(QFileInfo::exists(inMaps(QStringLiteral("CNEU/setup.cab"))));
  EXPECT_FALSE(QFileInfo::exists(inMaps(QStringLiteral("CNEU/setup.msi"))));
  // 5000 bytes of 5 decimal kilobytes: the whole.
  EXPECT_EQ(op->progress().percentComplete(), 1.0);
  EXPECT_EQ(op->progress().timeRemaining(), 0.0);
}

TEST_F(UniversalMapComputerInstallTest, PlacesAndAddressesOutsideAreRefused) {
  const QByteArray body = generated(1000, 95);
  // A folder of the manifest that reaches out of the map folder.
  QDir().mkpath(UniversalMapInstallToComputerOperation::mapsFolder());
  const QString outside = QDir::cleanPath(UniversalMapInstallToComputerOperation::mapsFolder() + "/../Elsewhere");
  QDir().mkpath(outside);
  ASSERT_TRUE(QFile::link(outside, inMaps(QStringLiteral("Linked"))));
  struct Row {
    const char* name;
    QString folder;
    QString host;
    QString url;
  };
  const QList<Row> rows = {
      {"a link on the way", "Maps/Linked", {}, "downloads/-/1000/95/a.img"},
      {"an address on another host", "Maps/CNEU", {}, "http://127.0.0.2:9/c.img"},
      {"plain http away from this computer", "Maps/CNEU", "http://maps.example/", "downloads/-/1000/95/d.img"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    serve(manifestOf({{row.url, row.folder, 1, md5Of(body)}}));
    auto op = operation(row.host);
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inMaps(QStringLiteral("CNEU"))));
  }
  EXPECT_FALSE(UniversalMapInstallToComputerOperation::getLocalPath(QStringLiteral("Maps/../x.img")));
  EXPECT_FALSE(UniversalMapInstallToComputerOperation::getLocalPath(QStringLiteral("Maps//etc/x.img")));
  EXPECT_EQ(UniversalMapInstallToComputerOperation::getLocalPath(QStringLiteral("Maps/region/file.img")),
            inMaps(QStringLiteral("region/file.img")));

  // A manifest without files fails after the download phase was shown.
  serve("<?xml version=\"1.0\"?><Manifest/>");
  auto op = operation();
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
}

}  // namespace
