// One check-box toggle of the My Maps page with 300 universal maps (3 regions of 4 files each)
// for the sample device, all on the real service (the device stand-in's volume in the service's
// mount table), against the bare round trips of the same file queries on the same connection:
//   toggle  a click on one row's check box, until the page's queued handlers have run: the
//           row's projections (their getFileExists/getSizeOfFile calls to the service), the
//           composite projection of every row, each row's oversize flags, the space banners,
//           the storage bar's record and the page's bound views
//   peer    the same getFileExists/getSizeOfFile calls that click made (recorded in the first
//           round, for the click on and the click off apart), sent again one after another on
//           the same socket with nothing else done: the service's share of a click, so the
//           ratio is what the page itself adds
// Every round clicks a row on and off again (the page back where it started) and sends the
// peer's calls for both clicks, in a new random order. A click is checked (its box checked or
// not, the page's space delta changed by the click on and back to the start by the click off)
// and a peer's run too (every answer the same as the click had); a run that fails its check is
// counted apart and not timed. min/median/max of the clicks in milliseconds are printed after
// every round, with the load. Goal: the click under 50 ms.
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
    qint64 answer;
    Error error;
  };
  using IPCClient::IPCClient;
  bool getFileExists(const QString& path, quint32 device, quint64 atStorageLocation, Error* error) override {
    Error own;
    const bool exists = IPCClient::getFileExists(path, device, atStorageLocation, &own);
    if (recording) queries.push_back({true, path, atStorageLocation, exists ? 1 : 0, own});
    if (error && !(own == Error())) *error = own;
    return exists;
  }
  qint64 getSizeOfFile(const QString& path, quint32 device, quint64 atStorageLocation, Error* error) override {
    Error own;
    const qint64 size = IPCClient::getSizeOfFile(path, device, atStorageLocation, &own);
    if (recording) queries.push_back({false, path, atStorageLocation, size, own});
    if (error && !(own == Error())) *error = own;
    return size;
  }
  // Sends the queries again, bare; whether every answer was the recorded one.
  bool replay(const std::vector<Query>& list, quint32 device) {
    bool same = true;
    for (const Query& q : list) {
      Error error;
      const qint64 answer = q.exists ? qint64(IPCClient::getFileExists(q.path, device, q.location, &error))
                                     : IPCClient::getSizeOfFile(q.path, device, q.location, &error);
      same = same && answer == q.answer && error == q.error;
    }
    return same;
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
  return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char* name, std::vector<double> ms, int failed) {
  if (ms.empty()) {
    std::printf("  %-30s no successful run (%d failed)\n", name, failed);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("  %-30s %8.2f / %8.2f / %8.2f ms  (min / median / max; %zu runs, %d failed)\n", name, ms.front(),
              median(ms), ms.back(), ms.size(), failed);
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QStringLiteral("?");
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

  std::printf(
      "maps %d, regions %d, files per region %d, rounds %d; the peer sends the click's own file queries,\n"
      "bare, on the same connection\n",
      kMaps, kRegions, kFilesPerRegion, rounds);
  std::printf("file queries of the page's first build (not sent by a click): %zu\n", all.size());
  const VolumeSizes start = model->existingMapSizesDelta();
  std::vector<double> toggleMs, peerMs;
  int toggleFailed = 0, peerFailed = 0;
  // The click on and the click off record their queries apart, in the first round that checks.
  std::vector<RecordingClient::Query> own[2];
  bool recorded = false;
  std::mt19937 random(20261219);
  for (int round = 0; round < rounds; ++round) {
    int order[] = {0, 1};
    std::shuffle(std::begin(order), std::end(order), random);
    for (const int what : order) {
      QElapsedTimer timer;
      if (what == 0) {
        std::vector<RecordingClient::Query> made[2];
        bool roundOk = true;
        for (int click = 0; click < 2; ++click) {
          ipc.recording = true;
          timer.start();
          box->click();
          settle();
          const double ms = double(timer.nsecsElapsed()) / 1e6;
          ipc.recording = false;
          made[click] = std::move(ipc.queries);
          ipc.queries.clear();
          const bool on = click == 0;
          const bool ok = box->isChecked() == on && (model->existingMapSizesDelta() == start) != on;
          if (ok) toggleMs.push_back(ms);
          else ++toggleFailed;
          roundOk = roundOk && ok;
        }
        if (!roundOk && box->isChecked()) box->click();  // back to the start state
        settle();
        if (roundOk && !recorded) {
          own[0] = std::move(made[0]);
          own[1] = std::move(made[1]);
          recorded = true;
        }
      } else if (recorded) {
        for (const auto& queries : own) {
          timer.start();
          const bool same = ipc.replay(queries, unit);
          const double ms = double(timer.nsecsElapsed()) / 1e6;
          if (same) peerMs.push_back(ms);
          else ++peerFailed;
        }
      }
    }
    std::printf("after round %d of %d (load %s), file queries of a click on %zu, off %zu:\n", round + 1, rounds,
                qPrintable(loadAverage()), own[0].size(), own[1].size());
    report("click (on or off)", toggleMs, toggleFailed);
    report("peer: the click's round trips", peerMs, peerFailed);
    std::fflush(stdout);
  }
  delete page;
  ServiceClient::setShared(nullptr);

  const double ratio = median(toggleMs) / std::max(1e-6, median(peerMs));
  std::printf("click / peer (medians)          %.3f  (what the page adds over its round trips)\n", ratio);
  std::printf("goal: click under 50 ms: %s\n", !toggleMs.empty() && median(toggleMs) < 50.0 ? "met" : "not met");
  if (toggleFailed + peerFailed > 0) return 1;
  return median(toggleMs) < 50.0 ? 0 : 2;
}
