// The install of a downloaded 1 GiB software file against cp(1):
//   ours  the software operation's own steps for a volume as one process: the header check of the
//         download, then the transfer of its kept data to the volume folder through the device
//         I/O facade, read from the data's offset in the download (temporary name, rename)
//   cp    cp(1) of the already stripped file to the same place on the same volume
// Both run as whole processes, interleaved in a new random order each round; before every run the
// targets are removed and `sync` writes back what is pending, so both start alike. The bench
// prints min/median/max seconds of each, the throughput ratio (goal: ours at least 80% of cp's)
// and the peak memory of our process above its idle size (goal: under 64 MiB).
//
// `firmware_install_bench --install DOWNLOADED VOLUME CACHE` runs our steps once and prints
// "rss-growth-kib N". The files live in a temporary folder (TMPDIR decides where); the rounds
// come from FIRMWARE_BENCH_ROUNDS (5), the size from FIRMWARE_BENCH_MIB (1024).

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "UtilLib/FirmwareUpdateHelper.h"
#include "bench/support/BenchSupport.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"
#include "service/pellamService/updates/firmware/FirmwarePreparation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// 1 GiB unless FIRMWARE_BENCH_MIB says otherwise (the run needs about three times the size on disk).
const qint64 kPayloadSize =
    (qEnvironmentVariableIntValue("FIRMWARE_BENCH_MIB") > 0 ? qint64(qEnvironmentVariableIntValue("FIRMWARE_BENCH_MIB"))
                                                            : 1024LL) *
    1024 * 1024;
const QString kDevicePath = QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD");

int installOnce(const QString& downloaded, const QString& volume, const QString& cache) {
  const qint64 idle = bench_support::peakResidentKiB();
  // The operation makes its private folder for stripped files also when a volume needs none.
  if (firmware_paths::strippedFolder(cache).isEmpty()) {
    std::fprintf(stderr, "no private folder\n");
    return 1;
  }
  const auto payload = firmware_preparation::locatePayload(downloaded, false);
  if (payload.failure != firmware_preparation::StrippedCopy::Failure::None) {
    std::fprintf(stderr, "preparation failed: %s\n", qPrintable(payload.detail));
    return 1;
  }
  Error error;
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  TransferObject object = TransferObject::transferObjectWithSource(downloaded, kDevicePath, kStorageLocationInternal);
  object.setSourceOffset(payload.offset);
  if (!DeviceIO::sharedInstance().agentFor(mp)->transferFile(object, nullptr, &error)) {
    std::fprintf(stderr, "transfer failed: %s\n", qPrintable(error.localizedDescription()));
    return 1;
  }
  std::printf("rss-growth-kib %lld\n", static_cast<long long>(bench_support::peakResidentKiB() - idle));
  return 0;
}

void writeFixture(const QString& downloaded, const QString& stripped) {
  QFile out(downloaded);
  QFile plain(stripped);
  if (!out.open(QIODevice::WriteOnly) || !plain.open(QIODevice::WriteOnly)) return;
  QByteArray header;
  const auto put = [&header](auto value) {
    char b[sizeof(value)];
    qToLittleEndian(value, b);
    header.append(b, sizeof(value));
  };
  put(FirmwareUpdateHelper::kFileIdentifier);
  put(FirmwareUpdateHelper::kLowLevelVersion);
  put(quint32(1));
  header.append(FirmwareUpdateHelper::kDataVersionRecordType).append(char(FirmwareUpdateHelper::kDataVersion));
  put(quint32(kPayloadSize + 10));
  header.append(FirmwareUpdateHelper::kRegionRecordType);
  put(quint16(14));
  put(quint32(0));
  put(quint32(kPayloadSize));
  out.write(header);
  QByteArray block(4 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xFF);
  for (qint64 written = 0; written < kPayloadSize; written += block.size()) {
    out.write(block);
    plain.write(block);
  }
}

struct Stats {
  double min, median, max;
};
Stats statsOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 && args.at(1) == QLatin1String("--install"))
    return installOnce(args.at(2), args.at(3), args.at(4));

  const int rounds = qEnvironmentVariableIntValue("FIRMWARE_BENCH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("FIRMWARE_BENCH_ROUNDS")
                         : 5;
  QTemporaryDir dir;
  const QString downloaded = dir.path() + QStringLiteral("/download/GUPDATE.GCD");
  const QString strippedInput = dir.path() + QStringLiteral("/stripped.bin");
  const QString volume = dir.path() + QStringLiteral("/VOLUME");
  const QString cache = dir.path() + QStringLiteral("/cache");
  QDir().mkpath(QFileInfo(downloaded).absolutePath());
  QDir().mkpath(volume + QStringLiteral("/Dodoze/RemoteSW"));
  writeFixture(downloaded, strippedInput);
  const QString target = volume + QLatin1Char('/') + kDevicePath;

  auto reset = [&] {
    QFile::remove(target);
    QDir(cache).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {});
  };
  std::vector<double> ours, theirs;
  qint64 rssGrowth = 0;
  std::mt19937 order(20261218);
  for (int round = 0; round < rounds; ++round) {
    const bool oursFirst = (order() & 1) != 0;
    for (int turn = 0; turn < 2; ++turn) {
      reset();
      QElapsedTimer timer;
      if ((turn == 0) == oursFirst) {
        QProcess p;
        timer.start();
        p.start(args.at(0), {QStringLiteral("--install"), downloaded, volume, cache});
        p.waitForFinished(-1);
        ours.push_back(double(timer.nsecsElapsed()) / 1e9);
        const QByteArray out = p.readAllStandardOutput();
        if (p.exitCode() != 0 || QFileInfo(target).size() != kPayloadSize) {
          std::fprintf(stderr, "install failed (%d): %s\n", p.exitCode(),
                       p.readAllStandardError().right(2000).constData());
        }
        const int at = out.indexOf("rss-growth-kib ");
        if (at >= 0) rssGrowth = std::max(rssGrowth, out.mid(at + 15).trimmed().toLongLong());
      } else {
        timer.start();
        const int rc = QProcess::execute(QStringLiteral("cp"), {strippedInput, target});
        theirs.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (rc != 0 || QFileInfo(target).size() != kPayloadSize) std::fprintf(stderr, "cp failed\n");
      }
    }
  }
  const Stats a = statsOf(ours);
  const Stats b = statsOf(theirs);
  const double gib = double(kPayloadSize) / (1024.0 * 1024 * 1024);
  std::printf("firmware install of %.2f GiB, %d rounds each, interleaved\n", gib, rounds);
  std::printf("  ours (check + facade transfer)        min %.3f s  median %.3f s  max %.3f s\n", a.min, a.median,
              a.max);
  std::printf("  cp of the stripped file               min %.3f s  median %.3f s  max %.3f s\n", b.min, b.median,
              b.max);
  std::printf("  throughput ratio ours/cp (median)     %.0f%% (goal >= 80%%)\n", 100.0 * b.median / a.median);
  std::printf("  peak RSS above idle                   %lld KiB (goal < 65536 KiB)\n",
              static_cast<long long>(rssGrowth));
  return 0;
}
