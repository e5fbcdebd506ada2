// Map updates end to end, all real: the service, the web-service simulator and a copy of the
// sample navigator in a mount table of the test's own. The test is the service's one client (no
// user interface runs): it hears the operations' progress, finds the navigator's map update as
// the update check left it and starts it as the dashboard's queue pod does. The simulator's map
// update is built on the computer from its download and build manifests; the generated map data
// comes from the simulator's download route, with the faults the test names.

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/IPCClient.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"
#include "platform/UserDefaults.h"
#include "tests/e2e/MapRoad.h"
#include "tests/e2e/Road.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kNavigator = sample_navigator::kUnitId;
const QString kPart = QStringLiteral("010-D1234-01");
constexpr quint64 kSeed = 21;

class MapRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::startAfresh();
    const QString home = QDir::homePath();
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
        .setBool(false, QStringLiteral("open_application_on_device_connection"));
    ASSERT_TRUE(copyFolder(sourceDir() + QStringLiteral("/tools/simulator/fixtures"), fixtures.path()));
    volume = home + QStringLiteral("/volumes/PAVLIN760");
    table = home + QStringLiteral("/mounts");
    ASSERT_TRUE(copyFolder(sample_navigator::sourceFolder(sourceDir()), volume));
    writeFile(table, {});
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);
  }
  void TearDown() override { stopService(); }

  // The simulator's map update of the navigator, one content built from the manifests of the
  // build route with `faults` on its data. The size the update names is what the image builder
  // makes of those files.
  void serveBuiltMap(quint64 dataSize, const QString& faults = QStringLiteral("-")) {
    simulator = std::make_unique<Simulator>(fixtures.path());
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    const QString route = QStringLiteral("maps/build/%1/%2/%3/%4").arg(faults, kPart).arg(dataSize).arg(kSeed);
    dataPath = QStringLiteral("/downloads/%1/%2/%3/%4.bin").arg(faults).arg(dataSize).arg(kSeed).arg(kPart);
    // The reference image, built here from what the simulator serves.
    QTemporaryDir scratch;
    httplib::Client client("127.0.0.1", simulator->port());
    const auto manifest = client.Get("/" + route.toStdString() + "/manifest.xml");
    const auto data = client.Get(QStringLiteral("/downloads/-/%1/%2/x.bin").arg(dataSize).arg(kSeed).toStdString());
    ASSERT_TRUE(manifest && data && manifest->status == 200 && data->status == 200);
    writeFile(scratch.path() + QStringLiteral("/manifest.xml"), QByteArray::fromStdString(manifest->body));
    writeFile(scratch.path() + QLatin1Char('/') + kPart + QStringLiteral(".bin"),
              QByteArray::fromStdString(data->body));
    const auto parsed = ImageManifest::withContentsOfFile(scratch.path() + QStringLiteral("/manifest.xml"));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(ImageBuilder::buildManifest(*parsed));
    builtSize = QFileInfo(scratch.path() + QStringLiteral("/gmapprom.img")).size();
    mapData = QByteArray::fromStdString(data->body);
    ASSERT_GT(builtSize, qint64(dataSize));
    const QJsonObject details{
        {"DownloadHosts", QJsonObject{{"BackgroundPrimaryHost", "http://simulator.invalid/"},
                                      {"ForegroundPrimaryHost", "http://simulator.invalid/"}}},
        {"AvailableContents",
         QJsonArray{QJsonObject{
             {"PartNumber", kPart},
             {"DisplayName", "North America"},
             {"ContentType", "PreProgrammedMaps"},
             {"PartNumberToReplace", sample_navigator::kMapPartNumber},
             {"IsRecommended", true},
             {"Urls", QJsonArray{QJsonObject{
                          {"Type", 2}, {"Url", route + QStringLiteral("/download.xml")}, {"Size", builtSize}}}}}}}};
    writeFile(fixtures.path() + QStringLiteral("/maps/details/010-D1234-00.json"), QJsonDocument(details).toJson());
  }

  void startService() {
    ipc = std::make_unique<IPCClient>(IPCClient::Options{});
    progress = std::make_shared<e2e::MapProgressLog>(kNavigator);
    ipc->registerListener(progress);
    ASSERT_TRUE(service.start(*ipc));
  }
  void stopService() {
    ipc.reset();
    service.stop();
  }
  void killService() {
    ipc.reset();
    service.kill();
  }
  // Plugs the navigator in; the first time it is added as the user's device search would.
  void plugTheNavigator() {
    writeFile(table, mountTableLine(volume));
    QString error;
    ASSERT_TRUE(e2e::addAttachedDevice(kNavigator, 60s, error)) << error.toStdString();
  }
  std::optional<MapUpdate> foundMapUpdate() { return e2e::foundMapUpdate(*ipc, kNavigator); }
  std::optional<DeviceOpProgress> install(const MapUpdate& update, QString* tokenOut = nullptr) {
    return e2e::installMapUpdate(*ipc, *progress, kNavigator, update, tokenOut);
  }
  QJsonArray downloadLog() const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get(
        QString(dataPath).replace(QStringLiteral("/downloads/"), QStringLiteral("/downloads-log/")).toStdString());
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array() : QJsonArray();
  }
  QString cacheFolder(const MapUpdate& update) const {
    return NonVol::mapCachePath() + QLatin1Char('/') + update.updateKey().identifier();
  }
  // The navigator's map file is an image of the built size that holds the simulator's data.
  bool holdsTheBuiltMap() const {
    const QByteArray installed = readFile(volume + QLatin1Char('/') + sample_navigator::kMapPath);
    return installed.size() == builtSize && installed.contains(mapData);
  }
  static QString errorOf(const std::optional<DeviceOpProgress>& p) {
    if (!p) return QStringLiteral("no report");
    return p->info().error ? p->info().error->localizedDescription() : QStringLiteral("no error");
  }

  QTemporaryDir fixtures;
  std::unique_ptr<Simulator> simulator;
  std::unique_ptr<IPCClient> ipc;
  std::shared_ptr<e2e::MapProgressLog> progress;
  ServiceProcess service;
  QString volume;
  QString table;
  QString dataPath;
  // What the builder makes of the simulator's files: an image of this size holding the data.
  qint64 builtSize = 0;
  QByteArray mapData;
};

TEST_F(MapRoadTest, AMapBuiltFromTheSimulatorsManifestsInstallsOnTheNavigator) {
  serveBuiltMap(300000);
  startService();
  plugTheNavigator();
  const auto update = foundMapUpdate();
  ASSERT_TRUE(update);
  QString token;
  const auto last = install(*update, &token);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->phase(), kPhaseSucceeded) << errorOf(last).toStdString();
  // Downloaded, built, copied: the navigator holds the image the builder makes of the files.
  const QList<qint32> phases = progress->phases(token);
  EXPECT_TRUE(phases.contains(kPhaseBuilding) && phases.indexOf(kPhaseBuilding) < phases.indexOf(kPhaseCopying))
      << phases.size();
  EXPECT_TRUE(holdsTheBuiltMap());
  // The downloads stay for a later install; the built image is gone.
  const QString folder = cacheFolder(*update) + QStringLiteral("/IMG/") + kPart;
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/manifest.xml")));
  EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + kPart + QStringLiteral(".bin")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gmapprom.img")));
}

// The map data answered 403: the install fails with the service's error of that code and the
// navigator keeps its map.
TEST_F(MapRoadTest, AForbiddenMapDownloadFailsWithItsCodeAndLeavesTheMap) {
  serveBuiltMap(100000, QStringLiteral("status=403"));
  startService();
  plugTheNavigator();
  const QByteArray before = readFile(volume + QLatin1Char('/') + sample_navigator::kMapPath);
  const auto update = foundMapUpdate();
  ASSERT_TRUE(update);
  const auto last = install(*update);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->phase(), kPhaseFailed);
  const Error error = last->info().error.value_or(Error());
  EXPECT_EQ(error.domain(), QStringLiteral("VastelErrorDomain"));
  EXPECT_EQ(error.code(), 403);
  EXPECT_EQ(readFile(volume + QLatin1Char('/') + sample_navigator::kMapPath), before);
}

// The service is killed in the middle of the map's download; started again, it continues the
// partial file where it stopped (a range request the file's validator guards), verifies it and
// installs the map.
TEST_F(MapRoadTest, ADownloadCutByAKilledServiceResumesAfterTheRestartAndVerifies) {
  constexpr quint64 kSize = 4 * 1024 * 1024;
  // The first request for the data is slow, so the service is surely killed during it.
  serveBuiltMap(kSize, QStringLiteral("rate=400000*1"));
  startService();
  plugTheNavigator();
  auto update = foundMapUpdate();
  ASSERT_TRUE(update);
  UpdateMapRequest request;
  request.setUnitID(kNavigator);
  request.setUpdate(*update);
  ASSERT_TRUE(ipc->service()->startMapUpdate(request));
  // Killed once the service has kept the download's resume data beside a partial file of more
  // than a mebibyte.
  const QString data =
      cacheFolder(*update) + QStringLiteral("/IMG/") + kPart + QLatin1Char('/') + kPart + QStringLiteral(".bin");
  ASSERT_TRUE(waitUntil(
      [&] {
        const QVariantMap kept = platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
                                     .dictionaryForKey(QStringLiteral("ResumeDataCacheKey"));
        return kept.contains(data) && QFileInfo(data + QStringLiteral(".partial")).size() > (1 << 20);
      },
      60s));
  killService();
  const qint64 kept = QFileInfo(data + QStringLiteral(".partial")).size();
  ASSERT_GT(kept, 1 << 20);
  ASSERT_LT(quint64(kept), kSize);

  startService();
  // The user asks for the navigator's updates again, as the dashboard's check does.
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto device = ipc->service()->getManagedDeviceWithID(kNavigator);
        return device && device->connected();
      },
      60s));
  ipc->service()->checkUpdatesForDevice(kNavigator);
  update = foundMapUpdate();
  ASSERT_TRUE(update);
  const auto last = install(*update);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->phase(), kPhaseSucceeded) << errorOf(last).toStdString();
  EXPECT_TRUE(holdsTheBuiltMap());
  // The second request continued the file: a range from somewhere inside what was kept, with
  // the validator of the first answer; no request after it began afresh.
  const QJsonArray log = downloadLog();
  ASSERT_GE(log.size(), 2);
  const QJsonObject resumed = log.at(1).toObject();
  const QString range = resumed.value(QStringLiteral("range")).toString();
  ASSERT_TRUE(range.startsWith(QStringLiteral("bytes="))) << range.toStdString();
  const qint64 from = range.mid(6).section(QLatin1Char('-'), 0, 0).toLongLong();
  EXPECT_GT(from, 0);
  EXPECT_LE(from, kept);
  EXPECT_FALSE(resumed.value(QStringLiteral("ifRange")).toString().isEmpty());
  EXPECT_EQ(resumed.value(QStringLiteral("status")).toInt(), 206);
  for (qsizetype i = 1; i < log.size(); ++i)
    EXPECT_FALSE(log.at(i).toObject().value(QStringLiteral("range")).toString().isEmpty()) << i;
}

}  // namespace
