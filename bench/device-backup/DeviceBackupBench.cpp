// The backup of device files for a software update and their restore, against cp(1) and cmp(1):
//   ours     one process: the checked backup of a 1 GiB map file and 500 activity files of 200 KB
//            from a volume folder to the computer (each file copied with the device side hashed
//            as read and the copy read back and hashed behind the writer, the largest file on one
//            lane and the rest on another, each copy and its folder forced to disk, size and MD5
//            of both sides compared, the pending-restore record, deletion from the volume), then
//            the checked restore (the same checks, the restored files forced to the volume before
//            the copies go)
//   peer     one shell: cp of the same files to the computer, cmp of each pair, rm from the volume,
//            then cp back, cmp of each pair, rm of the copies (nothing is forced to disk)
//   durable  the peer with `sync FILE...` (fsync) of the copied files and their folders after
//            each cp: not the goal's measure, it shows what forcing the data to disk alone costs
// All run as whole processes, interleaved in a new random order each round, from the same start
// (the files on the volume, no backup, `sync` before each run). The bench prints min/median/max
// seconds of each, the throughput ratio (goal: ours at least 90% of the peer's) and the peak
// memory of our process above its idle size (goal: under 64 MiB; no file is read whole), and the
// CPU seconds (user + system, of the process and all it started) of each, which a machine shared
// with other work disturbs less than the seconds on the clock.
//
// `device_backup_bench --run VOLUME BACKUP` runs our side once and prints "rss-growth-kib N" and
// "phases-ms BACKUP DELETION RESTORE". The files live in a temporary folder (TMPDIR decides
// where); BACKUP_BENCH_ROUNDS (3) rounds, BACKUP_BENCH_MIB (1024) the size of the map file.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "bench/support/BenchSupport.h"
#include "service/pellamService/operations/firmware/DeviceFileBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>

namespace {

const qint64 kMapSize =
    (qEnvironmentVariableIntValue("BACKUP_BENCH_MIB") > 0 ? qint64(qEnvironmentVariableIntValue("BACKUP_BENCH_MIB"))
                                                          : 1024LL) *
    1024 * 1024;
constexpr int kActivities = 500;
constexpr qint64 kActivitySize = 200 * 1000;

QStringList devicePaths() {
  QStringList paths{QStringLiteral("Map/gmapsupp.img")};
  for (int i = 0; i < kActivities; ++i) paths << QStringLiteral("Activity/A%1.fit").arg(i, 4, 10, QLatin1Char('0'));
  return paths;
}

int runOnce(const QString& volume, const QString& backupFolder) {
  const qint64 idle = bench_support::peakResidentKiB();
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  const DeviceAgentPtr agent = DeviceIO::sharedInstance().agentFor(mp);
  QList<BasicFileInfo> files;
  for (const QString& path : devicePaths())
    files.append(BasicFileInfo(path, agent->fileSizeInternal(path, nullptr), 0));
  DeviceFileBackup backup(backupFolder, DeviceIO::agentSource());
  Error error;
  QElapsedTimer timer;
  timer.start();
  qint64 phases[3] = {};
  const auto phase = [&](int i, bool ok) {
    phases[i] = timer.restart();
    return ok;
  };
  if (!phase(0, backup.copyFromDevice(mp, files, {}, &error)) || !phase(1, backup.removeFromDevice(mp, {}, &error)) ||
      !phase(2, backup.restoreToDevice(mp, {}, &error))) {
    std::fprintf(stderr, "backup failed: %s\n", qPrintable(error.localizedDescription()));
    return 1;
  }
  std::printf("rss-growth-kib %lld\n", static_cast<long long>(bench_support::peakResidentKiB() - idle));
  std::printf("phases-ms %lld %lld %lld\n", static_cast<long long>(phases[0]), static_cast<long long>(phases[1]),
              static_cast<long long>(phases[2]));
  return 0;
}

void writeFile(const QString& path, qint64 size, int seed) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return;
  QByteArray block(qMin<qint64>(size, 4 * 1024 * 1024), '\0');
  for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131 + seed) & 0xFF);
  for (qint64 written = 0; written < size; written += block.size())
    out.write(block.constData(), qMin<qint64>(block.size(), size - written));
}

// The peer: cp to the computer, cmp, rm from the volume; cp back, cmp, rm the copies. A durable
// peer forces each copy (its files and folders) to disk after the cp.
QString peerScript(const QString& volume, const QString& backup, bool durable) {
  const QString toComputer = durable ? QStringLiteral(
                                           " sync \"$B/Map/gmapsupp.img\" \"$B\"/Activity/*.fit \"$B/Map\""
                                           " \"$B/Activity\" \"$B\";")
                                     : QString();
  const QString toVolume =
      durable ? QStringLiteral(" sync Map/gmapsupp.img Activity/*.fit Map Activity .;") : QString();
  return QStringLiteral(
             "set -e; V='%1'; B='%2'; mkdir -p \"$B\"; cd \"$V\"; cp -r Map Activity \"$B/\";%3"
             " for f in Map/gmapsupp.img Activity/*.fit; do cmp -s \"$f\" \"$B/$f\"; done;"
             " rm -r Map Activity; cp -r \"$B/Map\" \"$B/Activity\" .;%4"
             " for f in Map/gmapsupp.img Activity/*.fit; do cmp -s \"$f\" \"$B/$f\"; done; rm -r \"$B\"")
      .arg(volume, backup, toComputer, toVolume);
}

// User and system seconds of the children waited for so far.
double childrenCpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args.at(1) == QLatin1String("--run")) return runOnce(args.at(2), args.at(3));

  const int rounds =
      qEnvironmentVariableIntValue("BACKUP_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BACKUP_BENCH_ROUNDS") : 3;
  QTemporaryDir dir;
  const QString volume = dir.path() + QStringLiteral("/VOLUME");
  const QString backup = dir.path() + QStringLiteral("/backup");
  writeFile(volume + QStringLiteral("/Map/gmapsupp.img"), kMapSize, 7);
  for (int i = 0; i < kActivities; ++i) {
    writeFile(volume + QStringLiteral("/Activity/A%1.fit").arg(i, 4, 10, QLatin1Char('0')), kActivitySize, i);
  }
  const qint64 total = kMapSize + kActivities * kActivitySize;
  const auto ready = [&] {
    QDir(backup).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {});
    return QFileInfo(volume + QStringLiteral("/Map/gmapsupp.img")).size() == kMapSize;
  };
  QList<double> ours, theirs, durable;
  QList<double> cpu[3];     // ours, the peer, the durable peer
  QList<double> phases[3];  // of our runs: checked backup, deletion, checked restore
  qint64 rssGrowth = 0;
  std::mt19937 order(20261218);
  for (int round = 0; round < rounds; ++round) {
    int turns[3] = {0, 1, 2};  // ours, the peer, the durable peer
    std::shuffle(std::begin(turns), std::end(turns), order);
    for (const int turn : turns) {
      if (!ready()) std::fprintf(stderr, "the volume lost its files\n");
      QElapsedTimer timer;
      QProcess p;
      const double cpuBefore = childrenCpuSeconds();
      timer.start();
      if (turn == 0) {
        p.start(args.at(0), {QStringLiteral("--run"), volume, backup});
        p.waitForFinished(-1);
        ours.append(double(timer.nsecsElapsed()) / 1e9);
        cpu[0].append(childrenCpuSeconds() - cpuBefore);
        const QByteArray out = p.readAllStandardOutput();
        if (p.exitCode() != 0)
          std::fprintf(stderr, "ours failed: %s\n", p.readAllStandardError().right(2000).constData());
        const auto line = [&](int from) { return out.mid(from, out.indexOf('\n', from) - from).trimmed(); };
        if (const int at = out.indexOf("rss-growth-kib "); at >= 0)
          rssGrowth = std::max(rssGrowth, line(at + 15).toLongLong());
        if (const int at = out.indexOf("phases-ms "); at >= 0) {
          const QList<QByteArray> ms = line(at + 10).split(' ');
          for (int i = 0; i < 3 && i < ms.size(); ++i) phases[i].append(ms[i].toDouble() / 1000.0);
        }
      } else {
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), peerScript(volume, backup, turn == 2)});
        p.waitForFinished(-1);
        (turn == 2 ? durable : theirs).append(double(timer.nsecsElapsed()) / 1e9);
        cpu[turn].append(childrenCpuSeconds() - cpuBefore);
        if (p.exitCode() != 0)
          std::fprintf(stderr, "peer failed: %s\n", p.readAllStandardError().right(2000).constData());
      }
    }
  }
  std::printf("backup and restore of %.2f GiB (%d files), %d rounds each, interleaved\n",
              double(total) / (1024.0 * 1024 * 1024), kActivities + 1, rounds);
  std::printf("  ours (checked copy, record, delete, checked restore)  min / median / max %s s\n",
              qPrintable(bench_support::spread(ours)));
  std::printf("    of which: copy + check + flush %s s, deletion %s s, restore + check + flush %s s\n",
              qPrintable(bench_support::spread(phases[0])), qPrintable(bench_support::spread(phases[1])),
              qPrintable(bench_support::spread(phases[2])));
  std::printf("  cp + cmp + rm both ways (nothing forced to disk)      min / median / max %s s\n",
              qPrintable(bench_support::spread(theirs)));
  std::printf("  the same, each copy forced to disk (sync FILE...)    min / median / max %s s\n",
              qPrintable(bench_support::spread(durable)));
  std::printf(
      "  throughput ratio ours/peer (median)                   %.0f%% (goal >= 90%%; ours forces its copies to disk, "
      "the peer does not)\n",
      100.0 * bench_support::median(theirs) / bench_support::median(ours));
  std::printf("  throughput ratio ours/durable peer (median)           %.0f%%\n",
              100.0 * bench_support::median(durable) / bench_support::median(ours));
  std::printf("  CPU seconds (user + system) ours / peer / durable     medians %.1f / %.1f / %.1f (%s / %s / %s)\n",
              bench_support::median(cpu[0]), bench_support::median(cpu[1]), bench_support::median(cpu[2]),
              qPrintable(bench_support::spread(cpu[0])), qPrintable(bench_support::spread(cpu[1])),
              qPrintable(bench_support::spread(cpu[2])));
  std::printf("  peak RSS above idle                                   %lld KiB (goal < 65536 KiB)\n",
              static_cast<long long>(rssGrowth));
  return 0;
}
