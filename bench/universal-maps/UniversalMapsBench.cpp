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
// folder, `sync` just before each run); the simulator runs in a session of its own, as a server
// elsewhere would. The bench prints the machine's load and processor pressure, min/median/max
// seconds of each side (a failed run is counted apart and left out of the figures), the ratio of
// the medians (goal: ours at least 1.2 times as fast, as each copy overlaps the next download),
// the peak memory of our process above its idle size (goal: under 64 MiB), each side's processor
// time, the time our side's threads and the floor's waited for a processor, and the floor of our
// side: its downloads cannot end sooner than the four MD5s take on one core, one after another,
// and the last map's copy has no download left to overlap; both are timed once a round beside the
// peer's run, in a process of their own, so the ceiling of the ratio is the peer's median over
// the floor's. The ratio compares the update inside our process, from its
// start to its end, with the whole shell; our process's start is a fixed cost of a bench program,
// not of an update.
//
// `universal_maps_bench --run VOLUME BASE SIZE MD5...` runs our side once (the maps' base64 MD5s
// given) and prints "rss-growth-kib N", "update-ns N" and "wait-ns N" (the time its threads
// together waited for a processor); UNIVERSAL_MAPS_BENCH_LOG set shows the operation's log (when
// each download and copy starts and ends), UNIVERSAL_MAPS_BENCH_THREADS set what each of its
// threads ran and waited; `--floor SOURCE FOLDER SIZE` times the floor once ("md5-ns N",
// "copy-ns N", "wait-ns N"). UNIVERSAL_MAPS_BENCH_ROUNDS (3) rounds, UNIVERSAL_MAPS_BENCH_SIZE
// bytes per map (268435456); the files live in a temporary folder (TMPDIR decides where).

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
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Seconds one core takes for the MD5s of `maps` files of `size` bytes, from memory.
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

// Seconds the kernel takes to copy `source` (just written, in the page cache) to a new file in
// `folder`, as the device agent copies (copy_file_range); -1 when it cannot.
double copySeconds(const QString& source, const QString& folder) {
  const QByteArray target = QFile::encodeName(folder + QStringLiteral("/floor-copy.img"));
  const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat st {};
  bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0;
  QElapsedTimer timer;
  timer.start();
  for (off_t copied = 0; ok && copied < st.st_size;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(st.st_size - copied), 0);
    if (n <= 0) ok = false;
    copied += n;
  }
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  ::unlink(target.constData());
  return ok ? seconds : -1;
}

// The threads of this process as the scheduler counts them: name, seconds run, seconds waited
// runnable for a processor, how often each gave the processor up itself (to wait for work) and
// had it taken.
struct ThreadSchedule {
  QByteArray name;
  double ran = 0;
  double waited = 0;
  QByteArray waits = "?";
  QByteArray preemptions = "?";
};

QList<ThreadSchedule> threadSchedules() {
  QList<ThreadSchedule> threads;
  const QString tasks = QStringLiteral("/proc/self/task");
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const auto read = [&](const char* name) {
      QFile file(tasks + QLatin1Char('/') + task + QLatin1Char('/') + QLatin1String(name));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QList<QByteArray> sched = read("schedstat").trimmed().split(' ');
    if (sched.size() < 2) continue;
    ThreadSchedule thread;
    thread.name = read("comm").trimmed();
    thread.ran = sched.at(0).toDouble() / 1e9;
    thread.waited = sched.at(1).toDouble() / 1e9;
    for (const QByteArray& line : read("status").split('\n')) {
      if (line.startsWith("voluntary_ctxt_switches:")) thread.waits = line.mid(24).trimmed();
      if (line.startsWith("nonvoluntary_ctxt_switches:")) thread.preemptions = line.mid(27).trimmed();
    }
    threads.append(thread);
  }
  return threads;
}

void printThreads() {
  for (const ThreadSchedule& t : threadSchedules()) {
    std::fprintf(stderr, "thread %-16s ran %6.3f s, waited for a processor %6.3f s, %s waits, %s preemptions\n",
                 t.name.constData(), t.ran, t.waited, t.waits.constData(), t.preemptions.constData());
  }
}

// "wait-ns N": the nanoseconds this process's threads together waited runnable for a processor.
void printProcessorWait() {
  double waited = 0;
  for (const ThreadSchedule& t : threadSchedules()) waited += t.waited;
  std::printf("wait-ns %lld\n", static_cast<long long>(waited * 1e9));
}

// What our side cannot go below, at this moment: its downloads one after another, each checked
// against its MD5 before the next starts, so the four MD5s on one core; then the copy of the last
// map, which has no download left to overlap. Run in a process of its own, as our side is.
int runFloor(const QString& source, const QString& folder, quint64 size) {
  std::printf("md5-ns %lld\n", static_cast<long long>(md5Seconds(size, kMaps) * 1e9));
  const double copy = copySeconds(source, folder);
  if (copy < 0) return 1;
  std::printf("copy-ns %lld\n", static_cast<long long>(copy * 1e9));
  printProcessorWait();
  return 0;
}

// The seconds of the "wait-ns" line in a side's output, -1 when there is none.
double waitSeconds(const QByteArray& output) {
  for (const QByteArray& line : output.split('\n')) {
    if (line.startsWith("wait-ns ")) return line.mid(8).toDouble() / 1e9;
  }
  return -1;
}

// Processor seconds (user and system) of the child processes waited for so far, with theirs.
double childrenProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of the last 60 seconds in which some runnable task waited for a processor.
QString processorPressure() {
  QFile file(QStringLiteral("/proc/pressure/cpu"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  const QByteArray some = file.readLine();
  const int at = some.indexOf("avg60=");
  return at < 0 ? QStringLiteral("?") : QString::fromLatin1(some.mid(at + 6).split(' ').first()) + QLatin1Char('%');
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
  if (qEnvironmentVariableIsSet("UNIVERSAL_MAPS_BENCH_THREADS")) printThreads();
  printProcessorWait();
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
  if (args.size() == 5 && args.at(1) == QLatin1String("--floor")) {
    return runFloor(args.at(2), args.at(3), args.at(4).toULongLong());
  }
  dlog::setMask(dlog::Error);
  const int rounds = std::max(1, qEnvironmentVariableIntValue("UNIVERSAL_MAPS_BENCH_ROUNDS") ?: 3);
  const quint64 size = qEnvironmentVariableIsSet("UNIVERSAL_MAPS_BENCH_SIZE")
                           ? qgetenv("UNIVERSAL_MAPS_BENCH_SIZE").toULongLong()
                           : quint64(256) << 20;
  QStringList md5s;
  for (int i = 0; i < kMaps; ++i) md5s.append(md5Of(size, quint64(700 + i)));
  // The simulator stands for a server elsewhere: in a session of its own, the processor time it
  // takes is not taken from the share of the side being measured.
  QProcess sim;
  sim.setChildProcessModifier([] { ::setsid(); });
  const QString base = bench_support::startSimulator(sim);
  if (base.isEmpty()) return 1;
  QTemporaryDir dir;
  const QString volume = dir.path() + QStringLiteral("/volume");
  const QString downloads = dir.path() + QStringLiteral("/downloads");

  const QString loadBefore = bench_support::loadAverage();
  const QString pressureBefore = processorPressure();
  QList<double> ours, peer, rssMiB, oursCpu, peerCpu, floorMd5, floorCopy, floor, oursWait, floorWait;
  int oursFailed = 0, peerFailed = 0;
  const QStringList ourArguments = QStringList{QStringLiteral("--run"), volume, base, QString::number(size)} + md5s;
  bench_support::interleaveAlternating(rounds, [&](bool oursTurn) {
    bench_support::emptyFolder(volume);
    bench_support::emptyFolder(downloads);
    QProcess::execute(QStringLiteral("sync"), {});
    const double cpuBefore = childrenProcessorSeconds();
    if (oursTurn) {
      QByteArray output;
      if (bench_support::runOurSide(args.at(0), ourArguments, &ours, &rssMiB, &output)) {
        oursCpu.append(childrenProcessorSeconds() - cpuBefore);
        if (const double waited = waitSeconds(output); waited >= 0) oursWait.append(waited);
      } else {
        ++oursFailed;
      }
      return true;
    }
    bool ok = false;
    const double seconds = peerSeconds(base, size, downloads, volume, &ok);
    if (!ok) {
      ++peerFailed;
      return true;
    }
    peer.append(seconds);
    peerCpu.append(childrenProcessorSeconds() - cpuBefore);
    // Once a round, beside the peer: the floor, from the peer's last download.
    QProcess probe;
    probe.start(args.at(0), {QStringLiteral("--floor"), downloads + QStringLiteral("/map%1.img").arg(kMaps - 1), volume,
                             QString::number(size)});
    probe.waitForFinished(-1);
    double md5 = -1, copy = -1;
    const QByteArray output = probe.readAllStandardOutput();
    if (const double waited = waitSeconds(output); waited >= 0) floorWait.append(waited);
    for (const QByteArray& line : output.split('\n')) {
      if (line.startsWith("md5-ns ")) md5 = line.mid(7).toDouble() / 1e9;
      if (line.startsWith("copy-ns ")) copy = line.mid(8).toDouble() / 1e9;
    }
    if (md5 >= 0 && copy >= 0) {
      floorMd5.append(md5);
      floorCopy.append(copy);
      floor.append(md5 + copy);
    }
    return true;
  });
  sim.kill();
  sim.waitForFinished();
  std::printf("universal maps: %d maps of %llu bytes, %d rounds (interleaved, order swapped each round)\n", kMaps,
              static_cast<unsigned long long>(size), rounds);
  std::printf(
      "  ours: the update operation: the cache pruned, each map downloaded into it and checked against\n"
      "        its size and MD5 before the next download starts, copied to the device folder while the\n"
      "        next map downloads\n"
      "  peer: curl -o, then cp, of each file, one after another; no checksum, no cache, no record\n"
      "  the simulator runs in a session of its own, as a server elsewhere would\n");
  std::printf("  machine load (1/5/15 min)    before %s, after %s, on %d processors\n", qPrintable(loadBefore),
              qPrintable(bench_support::loadAverage()), QThread::idealThreadCount());
  std::printf("                               min / median / max\n");
  std::printf("  ours (update, in process)    %s s\n", qPrintable(bench_support::spread(ours, 2)));
  std::printf("  peer (curl then cp)          %s s\n", qPrintable(bench_support::spread(peer, 2)));
  const double ratio = ours.isEmpty() || peer.isEmpty() ? 0 : bench_support::median(peer) / bench_support::median(ours);
  std::printf("  ratio peer/ours (median)     %.2f  (goal >= 1.2)\n", ratio);
  std::printf("  peak memory above idle       %s MiB  (goal < 64)\n", qPrintable(bench_support::spread(rssMiB)));
  // Ours cannot end before its four checked downloads, one after another, have been hashed and
  // the last map copied.
  const double floorMedian = bench_support::median(floor);
  const double md5Median = bench_support::median(floorMd5);
  std::printf("  floor of ours                %s s: the %d MD5s on one core (%s s, %.0f MB/s median)\n",
              qPrintable(bench_support::spread(floor, 2)), kMaps, qPrintable(bench_support::spread(floorMd5, 2)),
              md5Median > 0 ? double(size) * kMaps / md5Median / 1e6 : 0);
  std::printf("                               and the copy of the last map (%s s), in a process of its own\n",
              qPrintable(bench_support::spread(floorCopy, 2)));
  std::printf("  ceiling peer/floor (median)  %.2f\n",
              floorMedian > 0 && !peer.isEmpty() ? bench_support::median(peer) / floorMedian : 0);
  const auto perSecond = [](const QList<double>& cpu, const QList<double>& wall) {
    const double seconds = bench_support::median(wall);
    return seconds > 0 ? bench_support::median(cpu) / seconds : 0;
  };
  std::printf("  processor time (user+sys)    ours %s s, peer %s s; processors used (medians) ours %.2f,\n",
              qPrintable(bench_support::spread(oursCpu, 2)), qPrintable(bench_support::spread(peerCpu, 2)),
              perSecond(oursCpu, ours));
  std::printf("                               peer %.2f: ours does the peer's work and the MD5s besides, so\n",
              perSecond(peerCpu, peer));
  std::printf("                               where its session gets little more than one processor, the share\n");
  std::printf("                               of the processors, not the floor, bounds it\n");
  // Our side is several threads at once (the reply's reading, the writes, the MD5, the copy): on a
  // busy machine they wait for processors, the MD5 among them, and ours ends above its floor by
  // about the MD5's share of that wait; the floor's single thread waits far less.
  std::printf("  waited for a processor       ours %s s (its threads together), the floor %s s\n",
              qPrintable(bench_support::spread(oursWait, 2)), qPrintable(bench_support::spread(floorWait, 2)));
  std::printf("  processor pressure (60 s)    before %s, after %s\n", qPrintable(pressureBefore),
              qPrintable(processorPressure()));
  std::printf("  failed runs                  ours %d, peer %d\n", oursFailed, peerFailed);
  return oursFailed == 0 && peerFailed == 0 ? 0 : 1;
}
