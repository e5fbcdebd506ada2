// The backup of a device's files (BackupOperation on a mass-storage volume) against cp(1):
//   ours   one process: the backup of a volume holding 200 files of 4 MiB and 2,000 of 20 KB in
//          the folders of the fixed backup set (archived tracks, reports, dashboards, trips),
//          through the operation engine and the mass-storage agent: the listing of each folder,
//          one size query per file, one transfer call with byte progress, each file written under
//          a temporary name and renamed into place, on the two lanes a volume takes at once; the
//          two-second floor of a backup is left out
//          (it paces the user interface, it moves no bytes)
//   peer   one shell: `cp --parents` of the same file list into an empty folder
// Both run as whole processes, interleaved in a new random order each round, from the same start
// (the files on the volume, no copy, `sync` before each run). The bench prints min/median/max
// seconds of each, the throughput ratio (goal: ours at least 90% of cp's) and the peak memory of
// our process above its idle size (goal: under 32 MiB). The ratio compares the backup itself, from
// its start to its end inside our process, with the whole cp: our process's start (Qt, the
// service's libraries, a private home) is a fixed cost of a bench program, not of a backup, which
// runs inside the long-running service; the ratio with it counted is printed too.
//
// `device_files_bench --run VOLUME DATA` runs our side once, with its data folder (where the
// backup lands) in DATA, and prints "rss-growth-kib N" and "backup-ns N". The files
// live in a temporary folder (TMPDIR decides where); DEVICE_FILES_BENCH_ROUNDS (5) rounds.

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "bench/support/BenchSupport.h"
#include "core/util/NonVol.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/backup/BackupOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int kLargeFiles = 200;
constexpr qint64 kLargeSize = 4 * 1024 * 1024;
constexpr int kSmallFiles = 2000;
constexpr qint64 kSmallSize = 20 * 1000;

// The volume's files, relative to it: the large ones archived tracks, the small ones spread over
// the four folders of the set.
QStringList devicePaths() {
  QStringList paths;
  for (int i = 0; i < kLargeFiles; ++i) paths << QStringLiteral("Archive/Track%1.gpx").arg(i, 4, 10, QLatin1Char('0'));
  const char* folders[][2] = {
      {"Archive", "gpx"}, {"Reports", "csv"}, {"Dashboards", "dshb"}, {".System/Trips", "trip"}};
  for (int i = 0; i < kSmallFiles; ++i) {
    const auto& folder = folders[i % 4];
    paths << QStringLiteral("%1/S%2.%3")
                 .arg(QLatin1String(folder[0]))
                 .arg(i, 4, 10, QLatin1Char('0'))
                 .arg(QLatin1String(folder[1]));
  }
  return paths;
}

void writeFile(const QString& path, qint64 size, int seed) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return;
  QByteArray block(qMin<qint64>(size, 1024 * 1024), '\0');
  for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131 + seed) & 0xFF);
  for (qint64 written = 0; written < size; written += block.size())
    out.write(block.constData(), qMin<qint64>(block.size(), size - written));
}

class FreeSleep : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> acquire(const QString&, const QString&) override { return std::make_unique<SleepLock>(); }
};

int runOnce(const QString& volume, const QString& data) {
  const auto home = bench_support::usePrivateHome();
  // The backup lands in the caller's folder, which the caller empties between runs: removing it
  // is no part of the backup's time (nor of cp's).
  qputenv("XDG_DATA_HOME", QFile::encodeName(data));
  OperationEnvironment::setSleepInhibitor(std::make_shared<FreeSleep>());
  const qint64 idle = bench_support::peakResidentKiB();
  const MountPointPtr mountPoint = MassStorageMountPoint::create(volumeUrlForPath(volume));
  const auto device = bench_support::plainDevice(mountPoint, 3912345678u, QStringLiteral("Forelan 245"));
  DeviceFileServices services;
  services.minimumBackupSeconds = 0;
  auto op = std::make_shared<BackupOperation>(device, services);
  const qint64 backupNs = bench_support::runToEnd(*op);
  if (op->progress().phase() != kPhaseSucceeded) {
    std::fprintf(stderr, "backup failed\n");
    return 1;
  }
  const QList<ImmutableBackup> backups = DeviceBackupHelper::backupsForDevice(device->unitID());
  if (backups.size() != 1 || backups.first().files().size() != kLargeFiles + kSmallFiles) {
    std::fprintf(stderr, "backup incomplete: %lld files\n",
                 static_cast<long long>(backups.isEmpty() ? 0 : backups.first().files().size()));
    return 1;
  }
  std::printf("rss-growth-kib %lld\n", static_cast<long long>(bench_support::peakResidentKiB() - idle));
  std::printf("backup-ns %lld\n", static_cast<long long>(backupNs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args.at(1) == QLatin1String("--run")) return runOnce(args.at(2), args.at(3));

  const int rounds = qEnvironmentVariableIntValue("DEVICE_FILES_BENCH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("DEVICE_FILES_BENCH_ROUNDS")
                         : 5;
  QTemporaryDir dir;
  const QString volume = dir.path() + QStringLiteral("/VOLUME");
  const QString copy = dir.path() + QStringLiteral("/copy");
  const QString data = dir.path() + QStringLiteral("/data");
  const QStringList paths = devicePaths();
  for (qsizetype i = 0; i < paths.size(); ++i)
    writeFile(volume + QLatin1Char('/') + paths[i], i < kLargeFiles ? kLargeSize : kSmallSize, int(i));
  QFile list(dir.path() + QStringLiteral("/files.txt"));
  if (list.open(QIODevice::WriteOnly)) list.write(paths.join(QLatin1Char('\n')).toUtf8() + '\n');
  list.close();
  const qint64 total = kLargeFiles * kLargeSize + kSmallFiles * kSmallSize;
  const QString peer = QStringLiteral("set -e; mkdir -p '%1'; cd '%2'; xargs -d '\\n' cp --parents -t '%1' < '%3'")
                           .arg(copy, volume, list.fileName());
  const auto ready = [&] {
    QDir(copy).removeRecursively();
    QDir(data).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {});
  };
  QList<double> ours, theirs, backups;
  qint64 rssGrowth = 0;
  std::mt19937 order(20261219);
  for (int round = 0; round < rounds; ++round) {
    int turns[2] = {0, 1};
    std::shuffle(std::begin(turns), std::end(turns), order);
    for (const int turn : turns) {
      ready();
      QElapsedTimer timer;
      QProcess p;
      timer.start();
      if (turn == 0) p.start(args.at(0), {QStringLiteral("--run"), volume, data});
      else p.start(QStringLiteral("sh"), {QStringLiteral("-c"), peer});
      p.waitForFinished(-1);
      (turn == 0 ? ours : theirs).append(double(timer.nsecsElapsed()) / 1e9);
      const QByteArray out = p.readAllStandardOutput();
      if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", turn == 0 ? "ours" : "cp",
                     p.readAllStandardError().right(2000).constData());
      if (const int at = out.indexOf("backup-ns "); turn == 0 && at >= 0)
        backups.append(out.mid(at + 10, out.indexOf('\n', at) - at - 10).trimmed().toDouble() / 1e9);
      if (const int at = out.indexOf("rss-growth-kib "); turn == 0 && at >= 0)
        rssGrowth = std::max(rssGrowth, out.mid(at + 15, out.indexOf('\n', at) - at - 15).trimmed().toLongLong());
    }
  }
  std::printf("backup of %.2f GiB (%d files of 4 MiB, %d of 20 KB), %d rounds each, interleaved\n",
              double(total) / (1024.0 * 1024 * 1024), kLargeFiles, kSmallFiles, rounds);
  std::printf("  ours, the whole process                      min / median / max %s s\n",
              qPrintable(bench_support::spread(ours)));
  std::printf("    of which the backup (start to end)          min / median / max %s s\n",
              qPrintable(bench_support::spread(backups)));
  std::printf("  cp --parents of the same file list            min / median / max %s s\n",
              qPrintable(bench_support::spread(theirs)));
  std::printf("  throughput ratio backup/cp (median)           %.0f%% (goal >= 90%%)\n",
              100.0 * bench_support::median(theirs) / bench_support::median(backups));
  std::printf("  the same with our process start counted       %.0f%%\n",
              100.0 * bench_support::median(theirs) / bench_support::median(ours));
  std::printf("  peak RSS above idle                           %lld KiB (goal < 32768 KiB)\n",
              static_cast<long long>(rssGrowth));
  return 0;
}
