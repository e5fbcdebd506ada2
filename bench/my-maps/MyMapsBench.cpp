// One check-box toggle of the My Maps page with 300 universal maps (3 regions of 4 files each)
// for the sample device, all on the real service (the device stand-in's volume in the service's
// mount table), against the bare round trips of the same file queries on the same connection:
//   toggle  a click on one row's check box, until the page's queued handlers have run: the
//           row's projections (their getFileExists/getSizeOfFile calls to the service), the
//           composite projection of every row, each row's oversize flags, the space banners,
//           the storage bar's record and the page's bound views
//   peer    the getFileExists/getSizeOfFile calls that the projections of all 300 maps make,
//           recorded while the page built them, sent again one after another on the same socket
//           with nothing else done: what a toggle would cost that asked the service again for
//           every map instead of projecting one row and summing the others
// The toggle's own round trips (the same calls it made, bare) are printed beside them. Every
// round clicks a row on and off again and sends both sets of round trips, in a new random order;
// min/median/max of the rounds in milliseconds are printed. Goals: the toggle under 50 ms and
// cheaper than the peer.
//
//   bench/my_maps_bench [rounds]      (default 15)

#include "client/IPC/IPCClient.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/OptionalMaps/MapItemViewController.h"
#include "client/UI/OptionalMaps/MyMapsViewController.h"
#include "client/UI/OptionalMaps/MyMapsViewModel.h"
#include "client/UI/Util/ServiceClient.h"
#include "tests/e2e/Road.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace std::chrono_literals;

namespace {

constexpr int kMaps = 300;
constexpr int kRegions = 3;
constexpr int kFilesPerRegion = 4;
constexpr qint64 kMB = 1024 * 1024;

// The IPC client of the bench: while `recording`, the file queries it sends are noted.
class RecordingClient final : public IPCClient {
 public:
  struct Query {
    bool exists;
    QString path;
    quint64 location;
  };
  using IPCClient::IPCClient;
  bool getFileExists(const QString& path, quint32 device, quint64 atStorageLocation, Error* error) override {
    if (recording) queries.push_back({true, path, atStorageLocation});
    return IPCClient::getFileExists(path, device, atStorageLocation, error);
  }
  qint64 getSizeOfFile(const QString& path, quint32 device, quint64 atStorageLocation, Error* error) override {
    if (recording) queries.push_back({false, path, atStorageLocation});
    return IPCClient::getSizeOfFile(path, device, atStorageLocation, error);
  }
  // Sends the queries again, bare.
  void replay(const std::vector<Query>& list, quint32 device) {
    for (const Query& q : list) {
      if (q.exists) IPCClient::getFileExists(q.path, device, q.location);
      else IPCClient::getSizeOfFile(q.path, device, q.location);
    }
  }
  bool recording = false;
  std::vector<Query> queries;
};

QString mapFile(int map, int region, int file) {
  return QStringLiteral("Dodoze/M%1R%2F%3.img").arg(map, 3, 10, QLatin1Char('0')).arg(region).arg(file);
}

// Every tenth map is installed: its first region's files are on the volume and are the files
// its change removes.
QList<UniversalMap> shop(const QString& volume) {
  static const char* const kTypes[] = {"Topo", "Roads", "Outdoor", "Marine"};
  QList<UniversalMap> maps;
  for (int m = 0; m < kMaps; ++m) {
    const bool installed = m % 10 == 0;
    QJsonArray regions, removes;
    for (int r = 0; r < kRegions; ++r) {
      QJsonArray files;
      for (int f = 0; f < kFilesPerRegion; ++f) {
        files.append(QJsonObject{
            {"fileName", mapFile(m, r, f)},
            {"externalFileName", QString()},
            {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", (20 + m % 7 + f) * kMB}}}}});
        if (installed && r == 0) removes.append(QJsonObject{{"fileName", mapFile(m, r, f)}});
      }
      regions.append(QJsonObject{
          {"displayName", QStringLiteral("Region %1").arg(r + 1)}, {"isPreferred", r == 0}, {"files", files}});
    }
    if (installed)
      for (int f = 0; f < kFilesPerRegion; ++f) {
        QFile file(volume + QLatin1Char('/') + mapFile(m, 0, f));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(4096, 'm'));
      }
    UniversalMap map = UniversalMap::fromJson(QJsonObject{
        {"displayName", QStringLiteral("TopoActive Area %1").arg(m + 1)},
        {"mapType", QLatin1String(kTypes[m % 4])},
        {"canUninstall", true},
        {"filesToRemove", removes},
        {"release",
         QJsonObject{
             {"productGroupName", QStringLiteral("Area %1").arg(m + 1)}, {"majorVersion", 2026}, {"minorVersion", 20}}},
        {"installOptions", regions}});
    map.setInstallationLocation(installed ? 1 : 0);
    maps << map;
  }
  return maps;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-32s %8.2f / %8.2f / %8.2f ms  (min / median / max)\n", name, ms.front(), median(ms), ms.back());
}

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  ostrel::test::TestHome home;
  e2e::Road road;
  QString error;
  if (!road.setUp(error)) {
    std::fprintf(stderr, "my_maps_bench: %s\n", qPrintable(error));
    return 1;
  }
  QDir().mkpath(road.volume() + QStringLiteral("/Dodoze"));
  const QList<UniversalMap> maps = shop(road.volume());
  road.plug();

  IPCClient::Options options;
  options.registerForCallbacks = false;  // the bench feeds the page its answers itself
  RecordingClient ipc(options);
  QElapsedTimer wait;
  wait.start();
  std::optional<ClientDevice> device;
  while (wait.elapsed() < 60000) {
    if (ipc.service() || ipc.setupConnection())
      if ((device = ipc.service()->getManagedDeviceWithID(sample_device::kUnitId)) && device->connected()) break;
    device.reset();
    QThread::msleep(50);
  }
  if (!device) {
    std::fprintf(stderr, "my_maps_bench: the service never showed the sample device connected\n");
    return 1;
  }
  const quint32 unit = device->unitID();
  IpcServiceClient client(ipc);
  ServiceClient::setShared(&client);

  NotificationViewController banners;
  auto model = std::make_shared<MyMapsViewModel>(std::make_shared<const ClientDevice>(*device), client, &banners,
                                                 [](const QList<UniversalMapUpdate>&, quint32) {});
  auto* page = new MyMapsViewController(model, client, &banners);
  page->resize(900, 620);
  page->show();
  // 8 GB of internal storage with 2.4 GB free, as the service would report it.
  model->getDeviceStorageInfoForDeviceComplete(unit, DeviceStorageInfo(2400 * kMB, 8192 * kMB, 0, 0, false));
  ipc.recording = true;
  model->universalMapsAvailable(GetUpdatesResponse(maps, std::nullopt), unit);
  ipc.recording = false;
  settle();
  const std::vector<RecordingClient::Query> all = std::move(ipc.queries);
  ipc.queries.clear();
  const QList<MapItemViewController*> rows = page->shownRows();
  if (rows.size() < 2 || model->maps().size() != kMaps) {
    std::fprintf(stderr, "my_maps_bench: the page shows %lld rows of %lld maps\n", static_cast<long long>(rows.size()),
                 static_cast<long long>(model->maps().size()));
    return 1;
  }
  // A map that is not installed, in the middle of the first category.
  QCheckBox* box = rows.at(rows.size() / 2)->checkBox();

  std::vector<double> toggleMs, ownMs, peerMs;
  std::vector<RecordingClient::Query> own;
  std::mt19937 random(20261219);
  for (int round = 0; round < rounds; ++round) {
    int order[] = {0, 1, 2};
    std::shuffle(std::begin(order), std::end(order), random);
    for (const int what : order) {
      QElapsedTimer timer;
      if (what == 0) {
        for (int click = 0; click < 2; ++click) {
          ipc.recording = true;
          timer.start();
          box->click();
          settle();
          toggleMs.push_back(double(timer.nsecsElapsed()) / 1e6);
          ipc.recording = false;
          if (own.empty()) own = ipc.queries;
          ipc.queries.clear();
        }
      } else if (what == 1 && !own.empty()) {
        timer.start();
        ipc.replay(own, unit);
        ownMs.push_back(double(timer.nsecsElapsed()) / 1e6);
      } else if (what == 2) {
        timer.start();
        ipc.replay(all, unit);
        peerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
      }
    }
  }
  delete page;
  ServiceClient::setShared(nullptr);

  std::printf("maps %d, regions %d, files per region %d, rounds %d\n", kMaps, kRegions, kFilesPerRegion, rounds);
  std::printf("file queries: the toggle %zu, every map's projections %zu\n", own.size(), all.size());
  report("toggle (one click)", toggleMs);
  if (!ownMs.empty()) report("the toggle's round trips, bare", ownMs);
  report("peer: every map's round trips", peerMs);
  const double ratio = median(toggleMs) / std::max(1e-6, median(peerMs));
  std::printf("toggle / peer (medians)          %.3f  (goals: toggle < 50 ms, ratio < 1)\n", ratio);
  return median(toggleMs) < 50.0 && ratio < 1.0 ? 0 : 2;
}
