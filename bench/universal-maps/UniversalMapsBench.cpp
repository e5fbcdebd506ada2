// Four universal maps of 256 MiB from the simulator on loopback to a device folder:
//   ours   one process: the universal map update (UniversalMapUpdateOperation) of four maps to
//          internal storage of a mass-storage volume: the cache pruned, each file downloaded into
//          the map cache with its MD5 computed as it streams and its size and MD5 checked before
//          the next download starts, then copied to the device by the mass-storage agent
//          (copy_file_range) while the next map downloads
//   peer   one shell: `curl -o` of each file into a folder, then `cp` of it to the device folder
//          (cp copies with copy_file_range as well), the four files one after another; no
//          checksum: the peer does less work
// Both write to folders of the same file system (TMPDIR), run as whole processes, interleaved with
// the order swapped each round (a run that follows the peer's is slower, whichever side it is, so
// each side follows each side equally often), from the same start (empty cache, empty device
// folder, `sync` just before each run). The bench prints the machine's load, min/median/max seconds of each side (a
// failed run is counted apart and left out of the figures), the ratio of the medians (goal: ours
// at least 1.2 times as fast, as each copy overlaps the next download), the peak memory of our
// process above its idle size (goal: under 64 MiB) and what bounds our side: its downloads cannot
// end sooner than the four MD5s take on one core of this machine (timed from memory once a
// round, beside the peer's run), so the ceiling is the peer's median over their median. The
// ratio compares the update inside our process, from its start to its end, with the whole shell;
// our process's start is a fixed cost of a bench program, not of an update.
//
// `universal_maps_bench --run VOLUME BASE SIZE MD5...` runs our side once (the maps' base64 MD5s
// given) and prints "rss-growth-kib N" and "update-ns N"; UNIVERSAL_MAPS_BENCH_LOG set shows the
// operation's log (when each download and copy starts and ends). UNIVERSAL_MAPS_BENCH_ROUNDS (3)
// rounds, UNIVERSAL_MAPS_BENCH_SIZE bytes per map (268435456); the files live in a temporary
// folder (TMPDIR decides where).

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "bench/support/BenchSupport.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/map/MapCache.h"
#include "service/pellamService/operations/map/UniversalMapUpdateOperation.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"
#include "tools/simulator/GeneratedContent.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMaps = 4;

class FreeSleep : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> acquire(const QString&, const QString&) override { return std::make_unique<SleepLock>(); }
};

QString urlOf(const QString& base, quint64 size, int map) {
  return QStringLiteral("%1/downloads/-/%2/%3/map%3.img").arg(base).arg(size).arg(700 + map);
}

// The base64 MD5 of a generated file, computed as the simulator makes it.
QString md5Of(quint64 size, quint64 seed) {
  simulator::GeneratedContent content(seed, 0);
  platform::Digest digest(platform::Digest::Algorithm::MD5);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (quint64 at = 0; at < size; at += quint64(block.size())) {
    const auto n = size_t(std::min<quint64>(quint64(block.size()), size - at));
    content.fill(at, block.data(), n);
    digest.update(block.constData(), qsizetype(n));
  }
  return QString::fromLatin1(digest.finish().toBase64());
}

// Seconds one core takes for the MD5s of `maps` files of `size` bytes, from memory: the least
// our side's serial, checked downloads can take at this moment.
double md5Seconds(quint64 size, int maps) {
  QByteArray block(8 << 20, Qt::Uninitialized);
  simulator::GeneratedContent(1, 0).fill(0, block.data(), size_t(block.size()));
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < maps; ++i) {
    platform::Digest digest(platform::Digest::Algorithm::MD5);
    for (quint64 at = 0; at < size; at += quint64(block.size())) {
      digest.update(block.constData(), qsizetype(std::min<quint64>(quint64(block.size()), size - at)));
    }
    digest.finish();
  }
  return double(timer.nsecsElapsed()) / 1e9;
}

int runOnce(const QString& volume, const QString& base, quint64 size, const QStringList& md5s) {
  const auto home = bench_support::usePrivateHome();
  if (qEnvironmentVariableIsEmpty("UNIVERSAL_MAPS_BENCH_LOG")) dlog::setMask(dlog::Error);
  OperationEnvironment::setSleepInhibitor(std::make_shared<FreeSleep>());
  QList<UniversalMapUpdate> entries;
  for (int i = 0; i < kMaps; ++i) {
    const UniversalMap map = UniversalMap::fromJson(QJsonObject{
        {"displayName", QStringLiteral("Map %1").arg(i)},
        {"release", QJsonObject{{"productGroupCode", QStringLiteral("G%1").arg(i)}, {"majorVersion", 1}}},
        {"downloadHosts", QJsonObject{{"foregroundPrimaryHost", base + QLatin1Char('/')}}},
        {"installOptions",
         QJsonArray{QJsonObject{
             {"isPreferred", true},
             {"files", QJsonArray{QJsonObject{
                           {"fileName", QStringLiteral("Map/map%1.img").arg(i)},
                           {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1},
                                                                         {"url", urlOf(base, size, i)},
                                                                         {"md5", md5s.at(i)},
                                                                         {"sizeInBytes", qint64(size)}}}}}}}}}}});
    UniversalMapUpdate entry;
    entry.setMap(map);
    entry.setOption(map.installOptions().first());
    entry.setStorageLocation(1);
    entries.append(entry);
  }
  const MountPointPtr mountPoint = MassStorageMountPoint::create(volumeUrlForPath(volume));
  const auto device = bench_support::plainDevice(mountPoint, 3912345678u, QStringLiteral("Pavlin 760"));
  UniversalMapUpdateRequest request;
  request.setUnitID(device->unitID());
  request.setSelectedMaps(entries);
  UniversalMapUpdateOperation::Services services;
  services.helper = std::make_shared<UniversalMapHelper>();

  const qint64 idle = bench_support::peakResidentKiB();
  auto op = std::make_shared<UniversalMapUpdateOperation>(request, device, services);
  const qint64 updateNs = bench_support::runToEnd(*op);
  if (op->progress().phase() != kPhaseSucceeded) {
    std::fprintf(stderr, "update failed\n");
    return 1;
  }
  for (int i = 0; i < kMaps; ++i) {
    if (quint64(QFileInfo(volume + QStringLiteral("/Map/map%1.img").arg(i)).size()) != size) {
      std::fprintf(stderr, "map %d missing on the device\n", i);
      return 1;
    }
  }
  bench_support::printOurFigures(idle, updateNs);
  return 0;
}

// The peer: each file fetched by curl, then copied by cp, one after another.
double peerSeconds(const QString& base, quint64 size, const QString& downloads, const QString& volume, bool* ok) {
  QString script = QStringLiteral("set -e\nmkdir -p '%1/Map'\n").arg(volume);
  for (int i = 0; i < kMaps; ++i) {
    script += QStringLiteral("curl -s --fail -o '%1/map%2.img' '%3'\ncp '%1/map%2.img' '%4/Map/map%2.img'\n")
                  .arg(downloads)
                  .arg(i)
                  .arg(urlOf(base, size, i), volume);
  }
  return bench_support::shellSeconds(script, ok);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 + kMaps && args.at(1) == QLatin1String("--run")) {
    return runOnce(args.at(2), args.at(3), args.at(4).toULongLong(), args.mid(5));
  }
  dlog::setMask(dlog::Error);
  const int rounds = std::max(1, qEnvironmentVariableIntValue("UNIVERSAL_MAPS_BENCH_ROUNDS") ?: 3);
  const quint64 size = qEnvironmentVariableIsSet("UNIVERSAL_MAPS_BENCH_SIZE")
                           ? qgetenv("UNIVERSAL_MAPS_BENCH_SIZE").toULongLong()
                           : quint64(256) << 20;
  QStringList md5s;
  for (int i = 0; i < kMaps; ++i) md5s.append(md5Of(size, quint64(700 + i)));
  QProcess sim;
  const QString base = bench_support::startSimulator(sim);
  if (base.isEmpty()) return 1;
  QTemporaryDir dir;
  const QString volume = dir.path() + QStringLiteral("/volume");
  const QString downloads = dir.path() + QStringLiteral("/downloads");

  const QString loadBefore = bench_support::loadAverage();
  QList<double> ours, peer, rssMiB, md5;
  int oursFailed = 0, peerFailed = 0;
  const QStringList ourArguments = QStringList{QStringLiteral("--run"), volume, base, QString::number(size)} + md5s;
  bench_support::interleaveAlternating(rounds, [&](bool oursTurn) {
    bench_support::emptyFolder(volume);
    bench_support::emptyFolder(downloads);
    QProcess::execute(QStringLiteral("sync"), {});
    if (oursTurn) {
      if (!bench_support::runOurSide(args.at(0), ourArguments, &ours, &rssMiB)) ++oursFailed;
    } else {
      bool ok = false;
      const double seconds = peerSeconds(base, size, downloads, volume, &ok);
      if (ok) {
        peer.append(seconds);
      } else {
        ++peerFailed;
      }
      md5.append(md5Seconds(size, kMaps));  // once a round, beside the peer
    }
    return true;
  });
  sim.kill();
  sim.waitForFinished();
  std::printf("universal maps: %d maps of %llu bytes, %d rounds (interleaved, order swapped each round)\n", kMaps,
              static_cast<unsigned long long>(size), rounds);
  std::printf("  machine load (1/5/15 min)    before %s, after %s, on %d processors\n", qPrintable(loadBefore),
              qPrintable(bench_support::loadAverage()), QThread::idealThreadCount());
  std::printf("                               min / median / max\n");
  std::printf("  ours (update, in process)    %s s\n", qPrintable(bench_support::spread(ours, 2)));
  std::printf("  peer (curl then cp)          %s s\n", qPrintable(bench_support::spread(peer, 2)));
  const double ratio = ours.isEmpty() || peer.isEmpty() ? 0 : bench_support::median(peer) / bench_support::median(ours);
  std::printf("  ratio peer/ours (median)     %.2f  (goal >= 1.2)\n", ratio);
  std::printf("  peak memory above idle       %s MiB  (goal < 64)\n", qPrintable(bench_support::spread(rssMiB)));
  // Ours cannot end before its four checked downloads, one after another, have been hashed.
  const double md5Median = bench_support::median(md5);
  std::printf("  MD5 of the %d maps, one core  %s s (%.0f MB/s median): ours cannot end sooner\n", kMaps,
              qPrintable(bench_support::spread(md5, 2)), md5Median > 0 ? double(size) * kMaps / md5Median / 1e6 : 0);
  std::printf("  ceiling peer/MD5s (median)   %.2f\n",
              md5Median > 0 && !peer.isEmpty() ? bench_support::median(peer) / md5Median : 0);
  std::printf("  failed runs                  ours %d, peer %d\n", oursFailed, peerFailed);
  return oursFailed == 0 && peerFailed == 0 ? 0 : 1;
}
