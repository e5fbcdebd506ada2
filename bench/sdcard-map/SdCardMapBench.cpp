// A reinstall of a card map whose files are all in the SD-card map cache and on the card already,
// so only the MD5 checks run (each file read once in the cache and once on the card):
//   ours   one process: the updatable SD-card map update (UpdatableSdCardMapUpdateOperation) of a
//          map of 8 files onto a card volume: the cache pruned, each cached file's MD5 read on the
//          computer, each card file's MD5 read through the mass-storage agent, nothing downloaded
//          or copied (the refresh asks a closed port and is skipped)
//   peer   `md5sum` of the same 8 cache files and 8 card files, one process
// Both run as whole processes, interleaved in a new random order each round, on the same files
// (written once, read before the first round so both find them in the page cache). The bench
// prints min/median/max seconds of each, our throughput as a share of md5sum's (the ratio of the
// medians; goal: at least 90%) and the peak memory of our process above its idle size (goal:
// under 64 MiB). Ours is timed inside its process from the operation's start to its end.
//
// `sdcard_map_bench --run CARD SIZE` runs our side once and prints "rss-growth-kib N" and
// "update-ns N". SDCARD_MAP_BENCH_ROUNDS (3) rounds, SDCARD_MAP_BENCH_SIZE bytes per file
// (268435456: a 2 GiB map); the files live in a temporary folder (TMPDIR decides where).

#include "DeviceLib/DeviceIO/MountPoint.h"
#include "bench/support/BenchSupport.h"
#include "platform/Log.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/map/MapCache.h"
#include "service/pellamService/operations/map/UpdatableSdCardMapUpdateOperation.h"
#include "service/pellamService/sdcards/DodozeSdCardManager.h"
#include "tools/devices/SampleSdCard.h"
#include "tools/simulator/GeneratedContent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 8;

class FreeSleep : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> acquire(const QString&, const QString&) override { return std::make_unique<SleepLock>(); }
};

QString cardPath(int file) { return QStringLiteral("Dodoze/map%1.img").arg(file); }

// Writes the generated file of that seed to `path`; its base64 MD5.
QString writeGenerated(const QString& path, quint64 size, quint64 seed) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  simulator::GeneratedContent content(seed, 0);
  QCryptographicHash hash(QCryptographicHash::Md5);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (quint64 at = 0; at < size; at += quint64(block.size())) {
    const auto n = qsizetype(std::min<quint64>(quint64(block.size()), size - at));
    content.fill(at, block.data(), size_t(n));
    hash.addData(QByteArrayView(block.constData(), n));
    if (out.write(block.constData(), n) != n) return {};
  }
  return QString::fromLatin1(hash.result().toBase64());
}

SdCardMap mapOf(const QStringList& md5s, quint64 size) {
  QJsonArray files;
  for (int i = 0; i < kFiles; ++i) {
    files.append(QJsonObject{{"fileName", cardPath(i)},
                             {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1},
                                                                           {"url", QStringLiteral("map%1.img").arg(i)},
                                                                           {"md5", md5s.at(i)},
                                                                           {"sizeInBytes", qint64(size)}}}}});
  }
  return SdCardMap::fromJson(
      QJsonObject{{"displayName", "Bench card map"},
                  {"isReinstall", true},
                  {"release", QJsonObject{{"productGroupCode", "BENCH"}, {"majorVersion", 1}}},
                  {"downloadHosts", QJsonObject{{"foregroundPrimaryHost", "https://127.0.0.1:1/"}}},
                  {"files", files}});
}

// The MD5s of the files (base64), as the card's files hold them.
QStringList md5sOfCard(const QString& card) {
  QStringList out;
  for (int i = 0; i < kFiles; ++i) {
    QFile file(card + QLatin1Char('/') + cardPath(i));
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
    out.append(QString::fromLatin1(hash.result().toBase64()));
  }
  return out;
}

int runOnce(const QString& card, quint64 size, const QString& home) {
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("SDCARD_MAP_BENCH_LOG")) dlog::setMask(dlog::Error);
  bench_support::useClosedWebServices();
  OperationEnvironment::setSleepInhibitor(std::make_shared<FreeSleep>());
  const QStringList md5s = md5sOfCard(card);
  if (md5s.size() != kFiles) return 1;
  const SdCardMap map = mapOf(md5s, size);
  const auto mountPoint = std::make_shared<DodozeSdMountPoint>(QUrl::fromLocalFile(card));
  const auto record = std::make_shared<UpdatableSdCardRecord>(
      DodozeUpdatableSdCard(sample_sdcard::kUniqueCardId, sample_sdcard::kDisplayName,
                            card + QStringLiteral("/DodozeDevice.bin"), sample_sdcard::cardBytes(), card,
                            kMountTypeSDCard),
      mountPoint);
  UpdatableSdCardMapUpdateRequest request;
  request.setMap(map);
  request.setUniqueCardId(record->uniqueCardId());
  UpdatableSdCardMapUpdateOperation::Services services;
  services.manager = DodozeSdCardManager::create();
  services.refreshTimeoutMs = 2000;

  const qint64 idle = bench_support::peakResidentKiB();
  auto op = std::make_shared<UpdatableSdCardMapUpdateOperation>(request, record, services);
  const qint64 updateNs = bench_support::runToEnd(*op);
  if (op->progress().phase() != kPhaseSucceeded) {
    std::fprintf(stderr, "the reinstall failed\n");
    return 1;
  }
  bench_support::printOurFigures(idle, updateNs);
  return 0;
}

double peerSeconds(const QStringList& files) {
  QElapsedTimer t;
  t.start();
  QProcess md5sum;
  md5sum.start(QStringLiteral("md5sum"), files);
  md5sum.waitForFinished(-1);
  if (md5sum.exitCode() != 0) std::fprintf(stderr, "md5sum failed (%d)\n", md5sum.exitCode());
  return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 && args.at(1) == QLatin1String("--run")) {
    return runOnce(args.at(2), args.at(3).toULongLong(), args.at(4));
  }
  dlog::setMask(dlog::Error);
  const int rounds = std::max(1, qEnvironmentVariableIntValue("SDCARD_MAP_BENCH_ROUNDS") ?: 3);
  const quint64 size = qEnvironmentVariableIsSet("SDCARD_MAP_BENCH_SIZE")
                           ? qgetenv("SDCARD_MAP_BENCH_SIZE").toULongLong()
                           : quint64(256) << 20;
  QTemporaryDir dir;
  const QString home = dir.path() + QStringLiteral("/home");
  const QString card = dir.path() + QStringLiteral("/card");
  // The cache of the private home, as our runs find it.
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("HOME", home.toLocal8Bit());
  MapCache& cache = MapCache::forKind(MapCache::Kind::UpdatableSdCardMaps);
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    const QString onCard = card + QLatin1Char('/') + cardPath(i);
    const QString md5 = writeGenerated(onCard, size, quint64(900 + i));
    const auto cached = md5.isEmpty() ? std::nullopt : cache.localPath(md5);
    if (!cached || !QDir().mkpath(QFileInfo(*cached).absolutePath()) || !QFile::copy(onCard, *cached)) {
      std::fprintf(stderr, "the files could not be written\n");
      return 1;
    }
    files << *cached << onCard;
  }
  if (!sample_sdcard::writeCardFolder(card)) return 1;
  peerSeconds(files);  // both sides start from files in the page cache

  QList<double> ours, peer, rssMiB;
  const bool ran = bench_support::interleave(rounds, [&](bool oursTurn) {
    if (!oursTurn) {
      peer.append(peerSeconds(files));
      return true;
    }
    return bench_support::runOurSide(args.at(0), {QStringLiteral("--run"), card, QString::number(size), home}, &ours,
                                     &rssMiB);
  });
  if (!ran) return 1;
  std::printf("sd-card map reinstall: %d files of %llu bytes in the cache and on the card, %d rounds\n", kFiles,
              static_cast<unsigned long long>(size), rounds);
  std::printf("  ours (MD5 checks, in process)   %s s\n", bench_support::spread(ours).toUtf8().constData());
  std::printf("  peer (md5sum of the same files)  %s s\n", bench_support::spread(peer).toUtf8().constData());
  const double share = bench_support::median(peer) / bench_support::median(ours);
  std::printf("  our throughput / md5sum's        %.0f%%  (goal >= 90%%)\n", share * 100);
  std::printf("  peak memory above idle           %s MiB  (goal < 64)\n",
              bench_support::spread(rssMiB).toUtf8().constData());
  return 0;
}
