// Device library benchmarks:
//   (after them)  a 200 MB file copied onto a volume folder through the device I/O facade, in
//                 this running program as the service copies, and by cp(1) as a process of its
//                 own, interleaved, with min/median/max and the ratio
//   Detection     from a mount-table change to the ".DeviceConnected" notification, for a
//                 volume whose description file is 20 KB
// The files live in a temporary folder (TMPDIR decides where).
#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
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

// The facade's copy against cp(1), in a new random order each round. The facade copies in this
// program, which is running already, as the service is when it copies: a new agent for the
// volume, the copy into a temporary file and its rename. cp is started with posix_spawn and
// waited for, so its time is its own start (about a millisecond for that small program) and its
// copy. Before every run the target is removed and `sync` writes back what is pending, so both
// start from the same state and both create a new file. cp copies with the kernel's in-place
// copy (copy_file_range), as the facade does. A run counts only when it ended well and its
// target holds the source's bytes (compared after the timing); a failed run is counted apart.
// The figures so far are printed after every round.
void compareCopies(int rounds) {
  CopyFixture& f = copyFixture();
  QDir().mkpath(f.volume);
  const QString target = f.volume + "/source.bin";
  const QByteArray sourceDigest = [&] {
    QFile file(f.source);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (file.open(QIODevice::ReadOnly)) hash.addData(&file);
    return hash.result();
  }();
  // Seconds, or -1 when the run failed or its copy differs.
  auto timed = [&](const char* name, const std::function<bool()>& copy) {
    QFile::remove(target);
    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer timer;
    timer.start();
    const bool ok = copy();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile written(target);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (written.open(QIODevice::ReadOnly)) hash.addData(&written);
    if (!ok || written.size() != kCopySize || hash.result() != sourceDigest) {
      std::fprintf(stderr, "%s failed (%lld bytes)\n", name, static_cast<long long>(written.size()));
      return -1.0;
    }
    return seconds;
  };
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
  const QByteArray source = QFile::encodeName(f.source);
  const QByteArray copyTarget = QFile::encodeName(target);
  const auto cp = [&] {
    char* arguments[] = {const_cast<char*>("cp"), const_cast<char*>(source.constData()),
                         const_cast<char*>(copyTarget.constData()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, arguments, environ) != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
      if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  std::vector<double> ours;
  std::vector<double> theirs;
  int oursFailed = 0;
  int theirsFailed = 0;
  auto print = [](const char* name, std::vector<double> values, int failed) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
      std::printf("  %-28s no run succeeded, %d failed\n", name, failed);
      return 0.0;
    }
    std::printf("  %-28s min %7.3f  median %7.3f  max %7.3f s, %d failed\n", name, values.front(),
                values[values.size() / 2], values.back(), failed);
    return values[values.size() / 2];
  };
  std::printf(
      "copy of a 200 MB file onto a volume folder: %d rounds in random order, the target removed\n"
      "and sync before each run, each copy compared with its source; ours: the facade in this\n"
      "running program; peer: cp(1) as its own process (posix_spawn), which also copies in the kernel\n",
      rounds);
  std::mt19937 order(20261217);
  for (int round = 0; round < rounds; ++round) {
    const bool oursFirst = (order() & 1) != 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == oursFirst) {
        const double seconds = timed("the facade", facade);
        if (seconds < 0) ++oursFailed;
        else ours.push_back(seconds);
      } else {
        const double seconds = timed("cp", cp);
        if (seconds < 0) ++theirsFailed;
        else theirs.push_back(seconds);
      }
    }
    std::printf("round %d of %d:\n", round + 1, rounds);
    const double oursMedian = print("device I/O facade", ours, oursFailed);
    const double theirsMedian = print("cp", theirs, theirsFailed);
    if (oursMedian > 0 && theirsMedian > 0)
      std::printf("  facade time / cp time (medians): %.3f (goal: at most 1.05)\n", oursMedian / theirsMedian);
    std::fflush(stdout);
  }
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
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compareCopies(5);
  return 0;
}
