// The backup of many small device files for a software update and their restore, at 1k, 10k,
// 100k and 200k files, against a durable shell peer:
//   ours     one process: the checked backup of every file of the volume folder to the computer
//            (each copy hashed and read back, forced to disk with its folders), the pending-restore
//            record, the deletion from the volume, then the checked restore (the restored files
//            and their folders forced to the volume before the copies go)
//   durable  one shell: cp -r of the files to the computer, `sync` (fsync) of every copy and
//            folder, diff -r of the two trees, rm -r from the volume; then cp -r back, `sync` of
//            every restored file and folder, diff -r, rm -r of the copies (find | xargs sync: one
//            sync per batch of names, not one process per file)
// Both run as whole processes under the open-file limit the bench gives itself and all it starts
// (--nofile N, 1,024 unless said: the usual soft limit of a desktop session), on the cores of
// --cores LIST when given, interleaved in a new random order each round, from the same start (the
// files on the volume, no backup, `sync` before each run). After each run the volume must hold
// every file with its size again. For each size the bench prints the load before and after, the
// min/median/max seconds of both sides, the ratio of the medians (goal: ours at most 1.1x the
// durable peer), the microseconds per file of each (goal: ours linear in the number of files, its
// time per file at the largest size at most 1.25x that at the smallest) and met or not met.
//
// `many_files_backup_bench --run VOLUME BACKUP` runs our side once and prints "phases-ms BACKUP
// DELETION RESTORE" and "peak-descriptors N" (the most descriptors the process had open, sampled
// every millisecond). The files live in a temporary folder (TMPDIR decides where);
// MANY_FILES_BENCH_ROUNDS (3) rounds, MANY_FILES_BENCH_SIZES ("1000,10000,100000,200000") the
// numbers of files, 2,000 bytes each, 1,000 to a folder.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/Cores.h"
#include "service/pellamService/operations/firmware/DeviceFileBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr qint64 kFileSize = 2000;
constexpr int kPerFolder = 1000;

QString devicePath(int i) {
  return QStringLiteral("Activity/F%1/A%2.fit")
      .arg(i / kPerFolder, 3, 10, QLatin1Char('0'))
      .arg(i, 6, 10, QLatin1Char('0'));
}

// The descriptors this process has open now.
int openDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int n = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  ::closedir(dir);
  return n - 1;  // the listing's own
}

int runOnce(const QString& volume, const QString& backupFolder) {
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  QList<BasicFileInfo> files;
  QDirIterator it(volume, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    files.append(BasicFileInfo(QDir(volume).relativeFilePath(it.filePath()), quint64(it.fileInfo().size()), 0));
  }
  std::sort(files.begin(), files.end(),
            [](const BasicFileInfo& a, const BasicFileInfo& b) { return a.path() < b.path(); });
  std::atomic<bool> done{false};
  std::atomic<int> peak{openDescriptors()};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), openDescriptors());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  DeviceFileBackup backup(backupFolder, DeviceIO::agentSource());
  Error error;
  const std::function<bool()> steps[3] = {
      [&] { return backup.copyFromDevice(mp, files, {}, &error); },
      [&] { return backup.removeFromDevice(mp, {}, &error); },
      [&] { return backup.restoreToDevice(mp, {}, &error); },
  };
  qint64 phases[3] = {};
  bool ok = true;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < 3 && ok; ++i) {
    ok = steps[i]();
    phases[i] = timer.restart();
  }
  done = true;
  sampler.join();
  std::printf("peak-descriptors %d\n", peak.load());
  if (!ok) {
    std::fprintf(stderr, "backup or restore failed: %s\n", qPrintable(error.localizedDescription().left(300)));
    return 1;
  }
  std::printf("phases-ms %lld %lld %lld\n", static_cast<long long>(phases[0]), static_cast<long long>(phases[1]),
              static_cast<long long>(phases[2]));
  return 0;
}

bool writeFixture(const QString& volume, int count) {
  QDir(volume).removeRecursively();
  QByteArray bytes(kFileSize, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) {
    if (i % kPerFolder == 0) QDir().mkpath(QFileInfo(volume + QLatin1Char('/') + devicePath(i)).path());
    for (qsizetype b = 0; b < bytes.size(); ++b) bytes[b] = char((b * 131 + i) & 0xFF);
    QFile out(volume + QLatin1Char('/') + devicePath(i));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
  }
  return true;
}

// Whether the volume holds `count` files of kFileSize bytes.
bool volumeIsWhole(const QString& volume, int count) {
  int found = 0;
  QDirIterator it(volume, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (it.fileInfo().size() != kFileSize) return false;
    ++found;
  }
  return found == count;
}

QString durablePeer(const QString& volume, const QString& backup) {
  return QStringLiteral(
             "set -e; V='%1'; B='%2'; mkdir -p \"$B\"; cd \"$V\";"
             " cp -r Activity \"$B/\"; find \"$B\" -print0 | xargs -0 sync; sync \"$(dirname \"$B\")\";"
             " diff -r Activity \"$B/Activity\" >/dev/null; rm -r Activity;"
             " cp -r \"$B/Activity\" .; find Activity -print0 | xargs -0 sync; sync .;"
             " diff -r Activity \"$B/Activity\" >/dev/null; rm -r \"$B\"")
      .arg(volume, backup);
}

QList<int> sizesToRun() {
  QList<int> sizes;
  const QString given = qEnvironmentVariable("MANY_FILES_BENCH_SIZES", QStringLiteral("1000,10000,100000,200000"));
  for (const QString& part : given.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (part.toInt() > 0) sizes.append(part.toInt());
  }
  return sizes;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  if (const char* cores = bench_support::coresArgument(argc, argv)) {
    if (!bench_support::pinToCores(cores)) return 2;
  }
  rlim_t nofile = 1024;
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], "--nofile") == 0) nofile = rlim_t(QByteArray(argv[i + 1]).toULongLong());
  }
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args.at(1) == QLatin1String("--run")) return runOnce(args.at(2), args.at(3));
  // For this process and every run it starts.
  const struct rlimit limit { nofile, nofile };
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return 2;
  }

  const int rounds = qEnvironmentVariableIntValue("MANY_FILES_BENCH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("MANY_FILES_BENCH_ROUNDS")
                         : 3;
  const char* cores = bench_support::coresArgument(argc, argv);
  std::printf(
      "backup + restore of many files of %lld bytes, %d rounds each, interleaved; open-file limit %llu; "
      "cores %s; load at start %s\n",
      static_cast<long long>(kFileSize), rounds, static_cast<unsigned long long>(nofile), cores ? cores : "all",
      qPrintable(bench_support::loadAverage()));
  QTemporaryDir dir;
  const QString volume = dir.path() + QStringLiteral("/VOLUME");
  const QString backup = dir.path() + QStringLiteral("/Device/SWBackup/1");
  struct Result {
    int files;
    QList<double> ours, peer, peakFds, phases[3];
    QString loadBefore, loadAfter;
    bool failed = false;
  };
  QList<Result> results;
  std::mt19937 order(20261218);
  for (const int count : sizesToRun()) {
    Result result{count, {}, {}, {}, {}, bench_support::loadAverage(), {}};
    if (!writeFixture(volume, count)) {
      std::fprintf(stderr, "could not write %d files\n", count);
      return 1;
    }
    for (int round = 0; round < rounds && !result.failed; ++round) {
      bool turns[2] = {true, false};
      std::shuffle(std::begin(turns), std::end(turns), order);
      for (const bool ours : turns) {
        QDir(dir.path() + QStringLiteral("/Device")).removeRecursively();
        QProcess::execute(QStringLiteral("sync"), {});
        QElapsedTimer timer;
        QProcess p;
        timer.start();
        if (ours) {
          p.start(args.at(0), {QStringLiteral("--run"), volume, backup});
        } else {
          QDir().mkpath(QFileInfo(backup).path());
          p.start(QStringLiteral("sh"), {QStringLiteral("-c"), durablePeer(volume, backup)});
        }
        p.waitForFinished(-1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const QByteArray out = p.readAllStandardOutput();
        const bool whole = volumeIsWhole(volume, count);
        if (p.exitCode() != 0 || !whole) {
          std::fprintf(stderr, "%s failed at %d files (%s): %s\n", ours ? "ours" : "the peer", count,
                       whole ? "the volume is whole" : "the volume lost files",
                       p.readAllStandardError().right(600).constData());
          result.failed = result.failed || ours;
          if (!whole && !writeFixture(volume, count)) return 1;
        }
        if (p.exitCode() != 0) continue;
        (ours ? result.ours : result.peer).append(seconds);
        if (!ours) continue;
        const auto line = [&](const char* key) {
          const int at = out.indexOf(key);
          if (at < 0) return QByteArray();
          const int from = at + int(qstrlen(key));
          return out.mid(from, out.indexOf('\n', from) - from).trimmed();
        };
        result.peakFds.append(line("peak-descriptors ").toDouble());
        const QList<QByteArray> ms = line("phases-ms ").split(' ');
        for (int i = 0; i < 3 && i < ms.size(); ++i) result.phases[i].append(ms[i].toDouble() / 1000.0);
      }
    }
    result.loadAfter = bench_support::loadAverage();
    const double ratio = result.ours.isEmpty() || result.peer.isEmpty()
                             ? 0
                             : bench_support::median(result.ours) / bench_support::median(result.peer);
    std::printf("%7d files (load %s before, %s after)\n", count, qPrintable(result.loadBefore),
                qPrintable(result.loadAfter));
    std::printf(
        "  ours     min / median / max %s s  (%.1f us a file; backup %s, deletion %s, restore %s s; "
        "most descriptors open %s)\n",
        qPrintable(bench_support::spread(result.ours, 3)), 1e6 * bench_support::median(result.ours) / count,
        qPrintable(bench_support::spread(result.phases[0], 3)), qPrintable(bench_support::spread(result.phases[1], 3)),
        qPrintable(bench_support::spread(result.phases[2], 3)), qPrintable(bench_support::spread(result.peakFds, 0)));
    std::printf("  durable  min / median / max %s s  (%.1f us a file)\n",
                qPrintable(bench_support::spread(result.peer, 3)), 1e6 * bench_support::median(result.peer) / count);
    std::printf("  ratio ours/durable (medians) %.2fx: %s (goal <= 1.10x; every run of ours passed: %s)\n", ratio,
                verdict(!result.failed && ratio > 0 && ratio <= 1.10), result.failed ? "no" : "yes");
    std::fflush(stdout);
    results.append(result);
  }
  if (results.size() >= 2 && !results.first().ours.isEmpty() && !results.last().ours.isEmpty()) {
    const double first = bench_support::median(results.first().ours) / results.first().files;
    const double last = bench_support::median(results.last().ours) / results.last().files;
    std::printf("linear: ours %.1f us a file at %d files, %.1f at %d (%.2fx): %s (goal <= 1.25x)\n", 1e6 * first,
                results.first().files, 1e6 * last, results.last().files, last / first, verdict(last / first <= 1.25));
  }
  QDir(volume).removeRecursively();
  return 0;
}
