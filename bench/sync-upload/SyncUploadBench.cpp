// The first sync of a watch holding 2000 activity files of 100 KB, against the simulator on
// loopback answering at once, and the same work done by standard tools in the same run: `cp -r`
// of the activity folder to the computer, then for each file one curl process posting it and one
// fetching the status URL the answer names, in turn.
//
// Every run starts from the same state: the watch's folder as written, no copy and no upload
// records on the computer, and a simulator that has received nothing (so every file is new to
// it). The two kinds of run are interleaved in a new random order each round; each figure is
// printed as min/median/max over the rounds with the ratio of the medians (goal: at least 80 %),
// and the sync's peak resident size above the idle process (goal: under 64 MiB).
//
// The simulator sends its small writes at once (--tcp-nodelay), as web servers do; --nagle keeps
// its default, under which every answer's body waits some 40 ms for a delayed acknowledgement on
// the sync's kept-alive connection (curl opens a new connection per file and is not held).
//   sync_upload_bench [--simulator PATH] [--files N] [--kb SIZE] [--rounds N] [--nagle]

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "bench/support/BenchSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/sync/UploadRecords.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "fit/Fit.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr quint32 kUnit = sample_device::kUnitId;
// The start time of the template activity: its four bytes mark where each copy gets its own.
constexpr quint32 kMarker = 0x3A5B7C9Du;

class FixedSettings : public SyncUploadHost {
 public:
  explicit FixedSettings(QString url) : mUrl(std::move(url)) {}
  void getConsentedUnitUploadSettings(quint32, bool, SettingsCompletion completion) override {
    completion(QList<UploadSettingsDataType>{UploadSettingsDataType(
                   QStringLiteral("FIT_TYPE_4"), {UploadSettingsUploadLocation(mUrl, true, false, {})}, {}, false)},
               std::nullopt);
  }
  void startAutoFirmwareUpdate(const std::shared_ptr<XMLDevice>&) override {}

 private:
  QString mUrl;
};

// An activity of about `kb` KB whose start time is the marker.
QByteArray templateActivity(int kb) {
  int records = 10;
  QByteArray file = sample_device::activityFit(kMarker, records);
  // Each record adds the same bytes: scale to the size asked for.
  const QByteArray bigger = sample_device::activityFit(kMarker, records * 2);
  const double perRecord = double(bigger.size() - file.size()) / records;
  records = std::max(1, int((kb * 1024 - file.size()) / perRecord) + records);
  return sample_device::activityFit(kMarker, records);
}

// The template with its own start time (and so its own bytes), its file CRC made anew.
QByteArray variant(QByteArray bytes, qsizetype markerAt, quint32 start) {
  for (int i = 0; i < 4; ++i) bytes[markerAt + i] = char((start >> (8 * i)) & 0xFF);
  const quint16 crc = fit::CRC::Calc16(bytes.constData(), quint32(bytes.size() - 2));
  bytes[bytes.size() - 2] = char(crc & 0xFF);
  bytes[bytes.size() - 1] = char(crc >> 8);
  return bytes;
}

bool runEventsUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return false;
  if (out) *out = process.readAllStandardOutput();
  return true;
}

struct Bench {
  QString volume;
  QString activities;
  QString simulator;
  int files = 0;
  quint64 bytes = 0;

  void resetSimulator() const {
    for (const char* path : {"/_sim/reset", "/_sim/sync/reset"})
      run(QStringLiteral("curl"),
          {QStringLiteral("-s"), QStringLiteral("-d"), QStringLiteral("{}"), simulator + QLatin1String(path)});
  }

  // The sync upload operation, as the service runs it; seconds, or -1 when it did not succeed.
  double sync(const std::shared_ptr<SyncUploadHost>& host, qint64* peakAboveIdleKiB) const {
    QDir(NonVol::deviceCachePath(kUnit)).removeRecursively();
    resetSimulator();
    const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
    Error error;
    StandardReaderFactory factory;
    const DeviceReaderPtr reader = factory.readerForMountPoint(mp, &error);
    auto device = XMLDevice::initWithDevice(DodozeDevice::initWithReader(*reader, mp));
    device->setCapabilities(Capabilities(kMarketSegmentFitness, false, kMountTypeMassStorage));
    SyncUploadEnvironment environment;
    environment.host = host;
    // The peak resident size is counted from here.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    const qint64 idle = qint64(bench_support::residentMB(QCoreApplication::applicationPid()) * 1024.0);
    QElapsedTimer timer;
    timer.start();
    auto op = std::make_shared<SyncUploadOperation>(device, false, environment);
    std::atomic<qint32> phase{0};
    op->startWithCompletionHandler([&](qint32 p, const std::optional<Error>&) { phase = p; });
    op->allowDeviceAccess();
    const bool ended = runEventsUntil([&] { return phase.load() != 0; }, 30 * 60 * 1000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (peakAboveIdleKiB) *peakAboveIdleKiB = bench_support::peakResidentKiB() - idle;
    const bool all =
        upload_records::load(NonVol::deviceCachePath(kUnit)).value(QStringLiteral("FIT_TYPE_4")).size() == files;
    if (!ended || phase != kPhaseSucceeded || !all) {
      std::fprintf(stderr, "the sync did not upload every file (phase %d)\n", int(phase.load()));
      return -1;
    }
    return seconds;
  }

  // cp -r, then one curl to post each file and one to fetch its status URL.
  double tools(const QString& scratch) const {
    QDir(scratch).removeRecursively();
    resetSimulator();
    QElapsedTimer timer;
    timer.start();
    if (!run(QStringLiteral("cp"), {QStringLiteral("-r"), activities, scratch})) return -1;
    const QStringList names = QDir(scratch).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
      QByteArray headers;
      if (!run(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-D"),
                QStringLiteral("-"), QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                QStringLiteral("--data-binary"), QLatin1Char('@') + scratch + QLatin1Char('/') + name,
                simulator + QStringLiteral("/upload-service/upload/.fit")},
               &headers))
        return -1;
      QString status;
      for (const QByteArray& line : headers.split('\n')) {
        if (line.toLower().startsWith("location:")) status = QString::fromLatin1(line.mid(9).trimmed());
      }
      if (status.isEmpty()) {
        std::fprintf(stderr, "the simulator named no status URL for %s\n", qPrintable(name));
        return -1;
      }
      if (!run(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), status}))
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto home = bench_support::usePrivateHome();
  QCoreApplication app(argc, argv);
  QString simulatorPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-simulator");
  int files = 2000;
  int kb = 100;
  int rounds = 3;
  bool nagle = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == QLatin1String("--nagle")) nagle = true;
    else if (!hasValue) break;
    else if (args[i] == QLatin1String("--simulator")) simulatorPath = args[++i];
    else if (args[i] == QLatin1String("--files")) files = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--kb")) kb = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[++i].toInt());
  }
  platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
  dlog::setMask(qEnvironmentVariableIsSet("SYNC_BENCH_LOG") ? 7u : unsigned(dlog::Error | dlog::Warning));

  QProcess simulatorProcess;
  QStringList simulatorArguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fixtures"),
                                 QStringLiteral(OSTREL_SOURCE_DIR "/tools/simulator/fixtures")};
  if (!nagle) simulatorArguments << QStringLiteral("--tcp-nodelay");
  simulatorProcess.start(simulatorPath, simulatorArguments);
  if (!simulatorProcess.waitForStarted() || !simulatorProcess.waitForReadyRead(10000)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  const QString port = QString::fromLatin1(simulatorProcess.readLine().trimmed());
  Bench bench;
  bench.simulator = QStringLiteral("http://127.0.0.1:") + port;
  QVariantMap overrides;
  for (const char* key : {"ArdleyBaseUrl", "SyncBaseUrl", "KinexaBaseUrl", "ITServicesBaseUrl", "SsoBaseUrl",
                          "MyDodozeBaseUrl", "GeolocationBaseUrl", "StaticCdnBaseUrl", "DodozeBaseUrl", "RavikBaseUrl"})
    overrides.insert(QString::fromLatin1(key), bench.simulator + QLatin1Char('/'));
  platform::PropertyList::write(NonVol::overridesPath(), overrides);
  ServerUtil::resetOverrides();
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("device-token-3000000001"),
                                                  QStringLiteral("device-secret-3000000001"), QStringLiteral("rider")),
                                        kUnit, nullptr);

  // The watch: its description and the activities.
  bench.volume = home->path() + QStringLiteral("/FORELAN");
  sample_device::writeDeviceFolder(bench.volume);
  bench.activities = bench.volume + QLatin1Char('/') + sample_device::kActivityFolder;
  QDir(bench.activities).removeRecursively();
  QDir().mkpath(bench.activities);
  const QByteArray shape = templateActivity(kb);
  QByteArray marker(4, '\0');
  for (int i = 0; i < 4; ++i) marker[i] = char((kMarker >> (8 * i)) & 0xFF);
  const qsizetype markerAt = shape.indexOf(marker);
  if (markerAt < 0) {
    std::fprintf(stderr, "no start time in the template activity\n");
    return 1;
  }
  for (int i = 0; i < files; ++i) {
    QFile out(bench.activities + QStringLiteral("/ACT%1.fit").arg(i, 5, 10, QLatin1Char('0')));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(variant(shape, markerAt, 1'000'000'000u + quint32(i) * 3600u));
    bench.bytes += quint64(shape.size());
  }
  bench.files = files;
  std::printf("sync_upload_bench: %d activity files of %.1f KB, %d rounds, simulator at %s\n", files,
              double(shape.size()) / 1024.0, rounds, qPrintable(bench.simulator));
  std::printf("  peer: cp -r of the folder, then per file one curl posting it and one fetching its status URL\n");
  std::printf("  simulator: %s\n", nagle ? "small writes held (Nagle)" : "small writes at once (TCP_NODELAY)");
  std::fflush(stdout);

  auto host = std::make_shared<FixedSettings>(bench.simulator + QStringLiteral("/upload-service/upload/.fit"));
  QList<double> ours, theirs, peaks;
  std::mt19937 shuffle(20261219);
  for (int round = 0; round < rounds; ++round) {
    std::vector<int> order{0, 1};
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const int kind : order) {
      if (kind == 0) {
        qint64 peak = 0;
        const double seconds = bench.sync(host, &peak);
        if (seconds < 0) return 1;
        ours << double(files) / seconds;
        peaks << double(peak) / 1024.0;
      } else {
        const double seconds = bench.tools(home->path() + QStringLiteral("/copy"));
        if (seconds < 0) {
          std::fprintf(stderr, "the standard tools failed\n");
          return 1;
        }
        theirs << double(files) / seconds;
      }
    }
  }
  const double mbPerFile = double(bench.bytes) / files / (1024.0 * 1024.0);
  QList<double> oursMB, theirsMB;
  for (double r : ours) oursMB << r * mbPerFile;
  for (double r : theirs) theirsMB << r * mbPerFile;
  std::printf("  sync upload:     %s files/s  (%s MB/s)\n", qPrintable(bench_support::spread(ours)),
              qPrintable(bench_support::spread(oursMB)));
  std::printf("  cp -r and curl:  %s files/s  (%s MB/s)\n", qPrintable(bench_support::spread(theirs)),
              qPrintable(bench_support::spread(theirsMB)));
  std::printf("  ratio of the medians: %.0f %% (goal: at least 80 %%)\n",
              100.0 * bench_support::median(ours) / bench_support::median(theirs));
  std::printf("  peak resident size above idle: %s MiB (goal: under 64 MiB)\n",
              qPrintable(bench_support::spread(peaks)));
  simulatorProcess.terminate();
  simulatorProcess.waitForFinished(5000);
  return 0;
}
