// The install of a map release to the computer against the simulator: the manifest's files in
// the update's folder of the map cache, the first bundle by name copied into the map folder in
// place of an installed one, the install recorded; a copy that cannot complete keeps the
// installed bundle, and a download answered 403 fails with the service's 403.

#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/operations/map/ComputerUpdateOperation.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "tests/support/Simulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

using maptest::generated;

struct Entry {
  QString url;
  QString folder;
  QByteArray body;
};

QByteArray manifestOf(const QList<Entry>& entries) {
  QByteArray xml = "<?xml version=\"1.0\"?>\n<Manifest>\n";
  for (const Entry& e : entries) {
    xml += "  <File><Size>" + QByteArray::number((e.body.size() + 1023) / 1024) + "</Size><RelativeUrl>" +
           e.url.toUtf8() + "</RelativeUrl><RelativeDLPath>" + e.folder.toUtf8() + "</RelativeDLPath><MD5>" +
           maptest::md5Of(e.body).toHex() + "</MD5></File>\n";
  }
  return xml + "</Manifest>\n";
}

class ComputerMapInstallTest : public ostrel::test::OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    QDir(ComputerUpdateOperation::mapsFolder()).removeRecursively();
    QDir(NonVol::mapCachePath()).removeRecursively();
    CheckUpdatesScheduler::Options options;
    options.appSupportPath = support.path();
    options.mapCachePath = NonVol::mapCachePath();
    options.deviceHasKinexaAccount = [](quint32) { return false; };
    options.countryCode = [] { return QStringLiteral("US"); };
    repo = CheckUpdatesScheduler::create(std::move(options));
  }
  void TearDown() override {
    sim.reset();
    OperationTest::TearDown();
    repo.reset();
  }
  void serve(const QByteArray& manifest) {
    ostrel::test::writeFile(fixtures.path() + QStringLiteral("/manifest.xml"), manifest);
    sim = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(sim->isRunning());
  }
  std::shared_ptr<const ComputerMapUpdateEx> update(const QString& manifestPath = QStringLiteral("/files/manifest.xml"),
                                                    const QString& host = {}) const {
    const GeneralMapUpdateInfo info =
        GeneralMapUpdateInfo::fromJson(QJsonObject{{"ProductKey", "CN-EU"},
                                                   {"PartNumber", "006-D1234-00"},
                                                   {"DisplayName", "City Navigator Europe"},
                                                   {"ProductGroup", "CNEU"},
                                                   {"UpdateType", 1},
                                                   {"MajorVersion", 2027},
                                                   {"MinorVersion", 10}});
    const QString base = host.isEmpty() ? sim->baseUrl().toString() + QLatin1Char('/') : host;
    return ComputerMapUpdateEx::computerUpdate(
        info,
        QJsonObject{{"DownloadHosts", QJsonObject{{"BackgroundPrimaryHost", base}, {"ForegroundPrimaryHost", base}}},
                    {"ComputerInstallUrl", manifestPath}});
  }
  std::shared_ptr<ComputerUpdateOperation> operation(const std::shared_ptr<const ComputerMapUpdateEx>& u,
                                                     std::shared_ptr<FileMoverFactory> movers = {}) {
    auto op = std::make_shared<ComputerUpdateOperation>(u, device, repo.get(), nullptr, std::move(movers));
    op->setDelegate(reports);
    return op;
  }
  bool run(const std::shared_ptr<ComputerUpdateOperation>& op) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return ostrel::test::waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30));
  }
  QString inMaps(const QString& relative) const {
    return ComputerUpdateOperation::mapsFolder() + QLatin1Char('/') + relative;
  }
  // How the operation ended: its phase and the error it published with a failure.
  struct Outcome {
    qint32 phase = 0;
    std::optional<Error> error;
  };
  static Outcome outcomeOf(const std::shared_ptr<ComputerUpdateOperation>& op) {
    const DeviceOpProgress progress = op->progress();
    return {progress.phase(), progress.info().error};
  }
  bool showedPhase(qint32 phase) const {
    for (const DeviceOpProgress& p : reports->statusList())
      if (p.phase() == phase) return true;
    return false;
  }
  QString installedPartNumber() const {
    const auto records = repo->store().completedRecords(device->unitID());
    for (auto it = records.cbegin(); it != records.cend(); ++it) return it.value().installedPartNumber();
    return {};
  }

  QTemporaryDir fixtures;
  QTemporaryDir support;
  std::unique_ptr<ostrel::test::Simulator> sim;
  std::shared_ptr<CheckUpdatesScheduler> repo;
  std::shared_ptr<XMLDevice> device = XMLDevice::initWithDevice(devmgrtest::makeModel(devmgrtest::ModelValues{}));
  std::shared_ptr<ostrel::test::RecordingOpDelegate> reports = std::make_shared<ostrel::test::RecordingOpDelegate>();
};

TEST_F(ComputerMapInstallTest, TheFirstBundleByNameReplacesTheInstalledOne) {
  const QByteArray map = generated(70000, 11);
  const QByteArray index = generated(3000, 12);
  const QByteArray other = generated(2000, 13);
  const Entry mapEntry{"downloads/-/70000/11/gmap.img", "IMG/Europe.qmap", map};
  serve(manifestOf({mapEntry,
                    mapEntry,  // listed twice, fetched once
                    {"downloads/-/3000/12/index.idx", "IMG/Europe.qmap/Index", index},
                    {"downloads/-/2000/13/gmap.img", "IMG/Zeta.qmap", other}}));
  ostrel::test::writeFile(inMaps(QStringLiteral("Europe.qmap/stale.img")), "the release before");
  auto op = operation(update());
  EXPECT_EQ(op->token().identifier(), QStringLiteral("ComputerMap-CNEU.2027.10-%1").arg(device->unitID()));
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << outcomeOf(op).error.value_or(Error()).message().toStdString();
  EXPECT_EQ(ostrel::test::readFile(inMaps(QStringLiteral("Europe.qmap/gmap.img"))), map);
  EXPECT_EQ(ostrel::test::readFile(inMaps(QStringLiteral("Europe.qmap/Index/index.idx"))), index);
  EXPECT_FALSE(QFileInfo::exists(inMaps(QStringLiteral("Europe.qmap/stale.img"))));
  EXPECT_FALSE(QFileInfo::exists(inMaps(QStringLiteral("Zeta.qmap"))));
  // Nothing but the bundle is left in the map folder (no temporary copy).
  EXPECT_EQ(
      QDir(ComputerUpdateOperation::mapsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList{QStringLiteral("Europe.qmap")});
  EXPECT_EQ(installedPartNumber(), QStringLiteral("006-D1234-00"));
  EXPECT_TRUE(showedPhase(kPhaseDownloading));
  EXPECT_TRUE(showedPhase(kPhaseCopying));
}

TEST_F(ComputerMapInstallTest, AFailedCopyKeepsTheInstalledBundle) {
  const QByteArray map = generated(5000, 21);
  serve(manifestOf({{"downloads/-/5000/21/gmap.img", "IMG/Europe.qmap", map}}));
  ostrel::test::writeFile(inMaps(QStringLiteral("Europe.qmap/gmap.img")), "the release before");
  // The disk fills up half way through the copy.
  struct FullDisk : FileMoverFactory {
    std::shared_ptr<FileMover> createFileMover(QList<ImmutableTransferObject> transfers, bool copy) override {
      auto mover = FileMover::create(std::move(transfers), copy);
      auto written = std::make_shared<std::atomic<size_t>>(0);
      mover->setWriteFunction([written](int fd, const void* data, size_t size) -> ssize_t {
        if (*written + size > 2048) {
          errno = ENOSPC;
          return -1;
        }
        *written += size;
        return ::write(fd, data, size);
      });
      return mover;
    }
  };
  auto op = operation(update(), std::make_shared<FullDisk>());
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  ASSERT_TRUE(outcomeOf(op).error);
  EXPECT_EQ(outcomeOf(op).error->code(), 99);
  EXPECT_EQ(ostrel::test::readFile(inMaps(QStringLiteral("Europe.qmap/gmap.img"))), "the release before");
  EXPECT_TRUE(installedPartNumber().isEmpty());
}

TEST_F(ComputerMapInstallTest, FailuresBeforeTheCopy) {
  struct Row {
    const char* name;
    QByteArray manifest;
    QString host;
    QString domain;
    qint64 code;
  };
  const QByteArray body = generated(1000, 31);
  const QList<Row> rows = {
      {"a download answered 403",
       manifestOf({{"downloads/status=403/1000/31/gmap.img", "IMG/Europe.qmap", body}}),
       {},
       "VastelErrorDomain",
       403},
      {"no bundle among the files",
       manifestOf({{"downloads/-/1000/31/gmap.img", "IMG/Europe", body}}),
       {},
       "VastelErrorDomain",
       300},
      {"a manifest that does not read", "not a manifest", {}, "VastelErrorDomain", 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QDir(NonVol::mapCachePath()).removeRecursively();
    serve(row.manifest);
    auto op = operation(update());
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    const auto error = outcomeOf(op).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), row.domain);
    EXPECT_EQ(error->code(), row.code);
    EXPECT_FALSE(QFileInfo::exists(inMaps(QStringLiteral("Europe.qmap"))));
    EXPECT_TRUE(installedPartNumber().isEmpty());
  }
  // A 403 keeps the HTTP error underneath.
  serve(manifestOf({{"downloads/status=403/1000/31/gmap.img", "IMG/Europe.qmap", body}}));
  auto op = operation(update());
  ASSERT_TRUE(run(op));
  const auto error = outcomeOf(op).error;
  ASSERT_TRUE(error && error->underlyingError());
  EXPECT_EQ(error->underlyingError()->domain(), QStringLiteral("HttpStatusCodeErrorDomain"));
}

TEST_F(ComputerMapInstallTest, APlainHttpManifestAwayFromThisComputerIsNotFetched) {
  serve(manifestOf({{"downloads/-/1000/41/gmap.img", "IMG/Europe.qmap", generated(1000, 41)}}));
  auto op = operation(update(QStringLiteral("http://maps.example/manifest.xml")));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  ASSERT_TRUE(outcomeOf(op).error);
  EXPECT_EQ(outcomeOf(op).error->code(), 200);
  EXPECT_FALSE(QFileInfo::exists(NonVol::mapCachePath() + QStringLiteral("/CNEU.2027.10")));
}

}  // namespace
