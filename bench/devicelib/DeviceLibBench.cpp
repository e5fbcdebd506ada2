// Device library benchmarks:
//   (after them)  a 200 MB file copied onto a volume folder through the device I/O facade, in
//                 this running program as the service copies, and by cp(1) as a process of its
//                 own, interleaved, with min/median/max and the ratio; then the same copy, and
//                 that of an empty file, by volume_copy (the facade in a program of its own) as
//                 whole processes against cp; then the 200 MB copy followed by sync (of the
//                 copy and its folder), in this program and by volume_copy, against cp followed
//                 by the same sync; DEVICELIB_BENCH_ROUNDS (7) rounds each
//   --cores LIST  keeps the bench, volume_copy and cp on the same cores
//   Detection     from a mount-table change to the ".DeviceConnected" notification, for a
//                 volume whose description file is 20 KB
// The files live in a temporary folder (TMPDIR decides where).
#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "bench/support/Cores.h"
#include "platform/Log.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kCopySize = 200LL * 1024 * 1024;

struct CopyFixture {
  QTemporaryDir dir;
  QString source;
  QString volume;
  CopyFixture() : source(dir.path() + "/source.bin"), volume(dir.path() + "/VOLUME") {
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly)) return;
    QByteArray block(4 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xFF);
    for (qint64 written = 0; written < kCopySize; written += block.size()) file.write(block);
  }
};

CopyFixture& copyFixture() {
  static CopyFixture fixture;
  return fixture;
}

// Starts a program (looked up in PATH when it has no slash) and waits for it; whether it exited
// with 0.
bool spawnAndWait(const std::vector<QByteArray>& argv) {
  std::vector<char*> arguments;
  for (const QByteArray& a : argv) arguments.push_back(const_cast<char*>(a.constData()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray md5Of(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (file.open(QIODevice::ReadOnly)) hash.addData(&file);
  return hash.result();
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// What a comparison of copies is judged by: the most our time may be of cp's (medians), or none.
struct CopyGoal {
  const char* text;
  double most = 0;  // 0: shown, not judged
};
constexpr CopyGoal kCopyGoal{"goal: at most 1.05", 1.05};

// One copy of `source` onto the volume folder by our side and by cp(1), `rounds` rounds in a new
// random order each round. Before every run the target is removed and `sync` writes back what is
// pending, so both start from the same state and both create a new file. With `durable` each
// side's copy is followed, within its time, by `sync TARGET VOLUME` (fsync of the copy and of its
// folder, so that it is on the disk and listed there): the copy's own data, not what other
// programs write meanwhile, as a plain `sync` would count. A run counts only when it ended well
// and its target holds the source's bytes (compared after the timing); a failed run is counted
// apart. The figures so far are printed after every round, with the load, and the ratio with
// `goal` after it.
void compareCopies(const char* title, const char* oursName, const QString& source, const QString& volume,
                   const std::function<bool()>& ours, int rounds, const CopyGoal& goal = kCopyGoal,
                   bool durable = false) {
  QDir().mkpath(volume);
  const QString target = volume + "/" + QFileInfo(source).fileName();
  const QByteArray sourceDigest = md5Of(source);
  const qint64 size = QFileInfo(source).size();
  const std::vector<QByteArray> syncCommand{"sync", QFile::encodeName(target), QFile::encodeName(volume)};
  // Seconds, or -1 when the run failed or its copy differs.
  auto timed = [&](const char* name, const std::function<bool()>& copy) {
    QFile::remove(target);
    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer timer;
    timer.start();
    const bool ok = copy() && (!durable || spawnAndWait(syncCommand));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok || QFileInfo(target).size() != size || md5Of(target) != sourceDigest) {
      std::fprintf(stderr, "%s failed (%lld bytes)\n", name, static_cast<long long>(QFileInfo(target).size()));
      return -1.0;
    }
    return seconds;
  };
  const std::vector<QByteArray> cpCommand{"cp", QFile::encodeName(source), QFile::encodeName(target)};
  const auto cp = [&] { return spawnAndWait(cpCommand); };
  std::vector<double> oursSeconds;
  std::vector<double> theirs;
  int oursFailed = 0;
  int theirsFailed = 0;
  auto print = [](const char* name, std::vector<double> values, int failed) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
      std::printf("  %-28s no run succeeded, %d failed\n", name, failed);
      return 0.0;
    }
    std::printf("  %-28s min %8.4f  median %8.4f  max %8.4f s, %d failed\n", name, values.front(),
                values[values.size() / 2], values.back(), failed);
    return values[values.size() / 2];
  };
  std::printf(
      "%s: %d rounds in random order, the target removed and sync before each run, each copy\n"
      "compared with its source; peer: cp(1) as its own process (posix_spawn), which copies in the kernel%s\n"
      "(load %s)\n",
      title, rounds, durable ? ", then sync TARGET VOLUME as its own process, on both sides" : "",
      qPrintable(loadAverage()));
  std::mt19937 order(20261217);
  for (int round = 0; round < rounds; ++round) {
    const bool oursFirst = (order() & 1) != 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == oursFirst) {
        const double seconds = timed(oursName, ours);
        if (seconds < 0) ++oursFailed;
        else oursSeconds.push_back(seconds);
      } else {
        const double seconds = timed("cp", cp);
        if (seconds < 0) ++theirsFailed;
        else theirs.push_back(seconds);
      }
    }
    std::printf("round %d of %d (load %s):\n", round + 1, rounds, qPrintable(loadAverage()));
    const double oursMedian = print(oursName, oursSeconds, oursFailed);
    const double theirsMedian = print(durable ? "cp + sync" : "cp", theirs, theirsFailed);
    if (oursMedian > 0 && theirsMedian > 0) {
      const double ratio = oursMedian / theirsMedian;
      std::printf("  our time / cp time (medians): %.3f (%s)%s\n", ratio, goal.text,
                  goal.most <= 0       ? ""
                  : ratio <= goal.most ? ": met"
                                       : ": not met");
    }
    std::fflush(stdout);
  }
}

// The facade's copy against cp(1): in this program, which is running already, as the service is
// when it copies (a new agent for the volume, the copy into a temporary file and its rename), and
// as a whole process (volume_copy, beside this program: its start, its libraries and the copy),
// for the 200 MB file and for an empty one, where the start is all there is.
void compareCopies(int rounds) {
  CopyFixture& f = copyFixture();
  const auto facade = [&] {
    Error error;
    const bool ok = DeviceIO::sharedInstance()
                        .agentFor(MassStorageMountPoint::create(QUrl::fromLocalFile(f.volume)))
                        ->transferFile(TransferObject::transferObjectWithSource(
                                           f.source, QFileInfo(f.source).fileName(), kStorageLocationInternal),
                                       nullptr, &error);
    if (!ok) std::fprintf(stderr, "copy failed: %s\n", error.message().toLocal8Bit().constData());
    return ok;
  };
  compareCopies("copy of a 200 MB file onto a volume folder by the facade in this running program", "device I/O facade",
                f.source, f.volume, facade, rounds);

  const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() + "/volume_copy");
  const QString empty = f.dir.path() + "/empty.bin";
  QFile(empty).open(QIODevice::WriteOnly);
  for (const QString& source : {f.source, empty}) {
    const std::vector<QByteArray> command{program, QFile::encodeName(source), QFile::encodeName(f.volume)};
    const QByteArray title =
        QStringLiteral("copy of %1 onto a volume folder by volume_copy as a whole process")
            .arg(source == empty ? QStringLiteral("an empty file") : QStringLiteral("the 200 MB file"))
            .toUtf8();
    // An empty file's copy is the program's start alone, and a program that only loads QtCore
    // and makes one string takes longer here than cp's whole run: its figure is shown, not judged.
    compareCopies(
        title.constData(), "volume_copy", source, f.volume, [&] { return spawnAndWait(command); }, rounds,
        source == empty ? CopyGoal{"the start alone; the goal is the whole copy's"} : kCopyGoal);
  }

  // Until the copy is on the disk: the copy and then sync, against cp and then sync, in this
  // running program and as whole processes.
  constexpr CopyGoal kDurableGoal{"goal: at most 1.0", 1.0};
  compareCopies("copy of the 200 MB file onto a volume folder + sync, by the facade in this running program",
                "device I/O facade + sync", f.source, f.volume, facade, rounds, kDurableGoal, true);
  const std::vector<QByteArray> command{program, QFile::encodeName(f.source), QFile::encodeName(f.volume)};
  compareCopies(
      "copy of the 200 MB file onto a volume folder + sync, by volume_copy as a whole process", "volume_copy + sync",
      f.source, f.volume, [&] { return spawnAndWait(command); }, rounds, kDurableGoal, true);
}

void BM_MountToConnected(benchmark::State& state) {
  QTemporaryDir dir;
  const QString table = dir.path() + "/mountinfo";
  QFile(table).open(QIODevice::WriteOnly);
  auto workspace = std::make_shared<Workspace>(Workspace::Options{table, nullptr});
  Workspace::setShared(workspace);
  auto detector = DeviceDetector::create({}, workspace);
  const QByteArray description = sample_device::paddedDescriptionXml(20 * 1024);
  struct Plugs : DeviceListListener {
    void deviceAdded(const DetectedDevicePtr&) override { ++count; }
    int count = 0;
  } plugs;
  detector->devices().addListener(&plugs);
  const int& connected = plugs.count;
  int volume = 0;
  for (auto _ : state) {
    const QString path = dir.path() + QStringLiteral("/V%1").arg(volume++);
    QDir().mkpath(path + "/Dodoze");
    QFile xml(path + "/Dodoze/DodozeDevice.xml");
    (void)xml.open(QIODevice::WriteOnly);
    xml.write(description);
    xml.close();
    const int before = connected;
    QFile file(table);
    (void)file.open(QIODevice::Append);
    QElapsedTimer timer;
    timer.start();
    file.write(mountTableLine(path));
    file.close();
    while (connected == before && timer.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (connected == before) state.SkipWithError("no DeviceConnected within 5 s");
  }
  state.counters["description_bytes"] = double(description.size());
  detector.reset();
  Workspace::setShared(nullptr);
}
BENCHMARK(BM_MountToConnected)
    ->Name("Detection/mount_to_connected")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that this program and every program it starts keep to them;
  // the option is taken out before the benchmark library reads the rest.
  if (const char* cores = bench_support::coresArgument(argc, argv)) {
    if (!bench_support::pinToCores(cores)) return 2;
    std::printf("cores: %s\n", cores);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--cores") == 0 && i + 1 < argc) ++i;
      else argv[kept++] = argv[i];
    }
    argc = kept;
  }
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compareCopies(qEnvironmentVariableIntValue("DEVICELIB_BENCH_ROUNDS") > 0
                    ? qEnvironmentVariableIntValue("DEVICELIB_BENCH_ROUNDS")
                    : 7);
  return 0;
}
