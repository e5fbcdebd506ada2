// Device library benchmarks:
//   Copy/facade   a 200 MB file copied onto a volume folder through the device I/O facade
//   Copy/cp       the same file copied by cp(1), in the same run, for comparison
//   Detection     from a mount-table change to the ".DeviceConnected" notification, for a
//                 volume whose description file is 20 KB
// The files live in a temporary folder (TMPDIR decides where).
//
// `devicelib_bench --copy FILE VOLUME` copies one file onto a volume folder through the facade
// and exits, so the copy can be timed as a whole process against cp(1).
#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceNotifications.h"
#include "platform/Log.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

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

void BM_CopyThroughFacade(benchmark::State& state) {
  CopyFixture& f = copyFixture();
  const MountPointPtr mp = MassStorageMountPoint::create(QUrl::fromLocalFile(f.volume));
  QDir().mkpath(f.volume);
  for (auto _ : state) {
    Error error;
    const bool ok = DeviceIO::sharedInstance().transferFile(
        mp, TransferObject::transferObjectWithSource(f.source, "Dodoze/RemoteSW/copy.bin", kStorageLocationInternal),
        nullptr, &error);
    if (!ok) state.SkipWithError(error.message().toStdString().c_str());
  }
  state.SetBytesProcessed(state.iterations() * kCopySize);
}
BENCHMARK(BM_CopyThroughFacade)->Name("Copy/facade")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyWithCp(benchmark::State& state) {
  CopyFixture& f = copyFixture();
  QDir().mkpath(f.volume + "/Dodoze/RemoteSW");
  for (auto _ : state) {
    const int rc = QProcess::execute(QStringLiteral("cp"), {f.source, f.volume + "/Dodoze/RemoteSW/cp.bin"});
    if (rc != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(state.iterations() * kCopySize);
}
BENCHMARK(BM_CopyWithCp)->Name("Copy/cp")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MountToConnected(benchmark::State& state) {
  QTemporaryDir dir;
  const QString table = dir.path() + "/mountinfo";
  QFile(table).open(QIODevice::WriteOnly);
  auto workspace = std::make_shared<Workspace>(Workspace::Options{table, nullptr});
  Workspace::setShared(workspace);
  auto detector = DeviceDetector::create({}, workspace);
  const QByteArray description = sample_device::paddedDescriptionXml(20 * 1024);
  int connected = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      device_notifications::deviceConnected(), [&](const platform::Notification&) { ++connected; });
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
BENCHMARK(BM_MountToConnected)->Name("Detection/mount_to_connected")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  if (argc == 4 && QByteArray(argv[1]) == "--copy") {
    const QString source = QString::fromLocal8Bit(argv[2]);
    Error error;
    const bool ok = DeviceIO::sharedInstance().transferFile(
        MassStorageMountPoint::create(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3]))),
        TransferObject::transferObjectWithSource(source, QFileInfo(source).fileName(), kStorageLocationInternal), nullptr,
        &error);
    if (!ok) std::fprintf(stderr, "copy failed: %s\n", error.message().toLocal8Bit().constData());
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
