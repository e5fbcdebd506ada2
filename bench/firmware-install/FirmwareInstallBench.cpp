// The install of a downloaded 1 GiB software file against cp(1):
//   ours  the software operation's own steps for a volume: the header check of the download,
//         then the transfer of its kept data to the volume folder through the device I/O facade,
//         read from the data's offset in the download (temporary name, rename)
//   cp    cp(1) of the already stripped file to the same place on the same volume
// Each runs twice in every round of a column: in this process (ours: the same steps, called here;
// cp: what cp does, done here: the destination made exclusively, a clone tried, a sequential
// read, copy_file_range(2) to the end; with sync: fsync of the written file, as `sync FILE`
// does), which is the goal's measure, as the service installs in its own long-running process and
// neither side then pays a program's start; and as whole processes (our program, cp(1), sync(1)),
// where our program's start (Qt, the service's libraries) counts too. Beside them, in process, the
// plainest form of the install's copy: the kernel's own copy (copy_file_range) of the payload from
// its place in the download (27 bytes in: no page of the copy is a page of the source), which the
// install's splice through a large pipe outruns. All runs of a column are
// interleaved in a new random order each round, in four columns:
// warm (the source in the page cache) and cold (its pages dropped from the cache first, with
// posix_fadvise on the file), each without and with a final `sync` of the written file
// inside the time. Before every run the targets are removed, `sync` writes back what is pending and
// the other side's source is dropped from the cache; this side's source is dropped too and, for a
// warm run, written again with the same bytes, as a download that just landed leaves its pages,
// so both start alike whichever ran before; a cold source still cached after its drop is
// reported. The bench never reads a source: the installed file is checked against the fixture's
// own pattern. (Pages read back into the cache come as single pages or large ones, as the memory
// free at that moment allows, and cp's copy from single pages took up to 60% longer than from the
// file as written.) Each column opens with a run left out of the figures, by the side that goes
// second, so that every timed run follows one of its own column.
// After every round the bench prints the load and, for each side and column, min/median/max seconds
// so far, the throughput ratios (goal: ours at least 95% of cp's in every column, in process, with
// met or not met: the median of the rounds' ratios, each of a round's runs of the two sides, which
// ran within the same few seconds; the ratio of the medians beside it), failed runs apart
// (never timed; a run fails also when the file installed does not hold the stripped file's bytes)
// and the peak memory of our process above its idle size (goal: under 64 MiB). Ours moves every
// byte 27 bytes down (the payload's place in the download): no in-kernel copy can share pages with
// it the way cp's copy of a file from its start does.
// Beside the warm column: a plain cp, as one runs it alone: a file of the same bytes that only these
// runs use, written just before, to a folder of its own on the same volume. Both cps start alike:
// the targets removed, `sync`, every source of the bench dropped from the cache, then their own
// written again; the warm column runs the bench's cp and the plain one twice each in every round,
// in a random order among themselves and our run. Whatever else the bench leaves behind (a
// destination it reuses, the files of the runs before) should not slow its cp: the warm cp should
// take within 5% of the plain one, by the medians. (A copy written once at the start does not stay
// cached: on a busy machine part of it is evicted.)
//
// `firmware_install_bench --install DOWNLOADED VOLUME CACHE` runs our steps once and prints
// "rss-growth-kib N". The files live in a temporary folder (TMPDIR decides where); the rounds
// come from FIRMWARE_BENCH_ROUNDS (11), the size from FIRMWARE_BENCH_MIB (1024); --cores LIST
// keeps the bench and all it starts on those cores; FIRMWARE_BENCH_TRACE=1 prints every run.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "UtilLib/FirmwareUpdateHelper.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/Cores.h"
#include "service/pellamService/operations/firmware/FirmwarePreparation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// 1 GiB unless FIRMWARE_BENCH_MIB says otherwise (the run needs about four times the size on disk).
const qint64 kPayloadSize =
    (qEnvironmentVariableIntValue("FIRMWARE_BENCH_MIB") > 0 ? qint64(qEnvironmentVariableIntValue("FIRMWARE_BENCH_MIB"))
                                                            : 1024LL) *
    1024 * 1024;
const QString kDevicePath = QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD");

// The software operation's steps for a volume: the header check of the download, then the
// transfer of its kept data to the volume through the device I/O facade; false (said) when one
// fails.
bool install(const QString& downloaded, const QString& volume, const QString& cache) {
  // The operation makes its private folder for stripped files also when a volume needs none.
  if (firmware_paths::strippedFolder(cache).isEmpty()) {
    std::fprintf(stderr, "no private folder\n");
    return false;
  }
  const auto payload = firmware_preparation::locatePayload(downloaded, false);
  if (payload.failure != firmware_preparation::StrippedCopy::Failure::None) {
    std::fprintf(stderr, "preparation failed: %s\n", qPrintable(payload.detail));
    return false;
  }
  Error error;
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  TransferObject object = TransferObject::transferObjectWithSource(downloaded, kDevicePath, kStorageLocationInternal);
  object.setSourceOffset(payload.offset);
  if (!DeviceIO::sharedInstance().agentFor(mp)->transferFile(object, nullptr, &error)) {
    std::fprintf(stderr, "transfer failed: %s\n", qPrintable(error.localizedDescription()));
    return false;
  }
  return true;
}

int installOnce(const QString& downloaded, const QString& volume, const QString& cache) {
  const qint64 idle = bench_support::peakResidentKiB();
  if (!install(downloaded, volume, cache)) return 1;
  std::printf("rss-growth-kib %lld\n", static_cast<long long>(bench_support::peakResidentKiB() - idle));
  return 0;
}

// What cp(1) (coreutils 9) does to copy a file onto the same file system, in this process: the
// destination made exclusively, a clone tried, the source read sequentially, then
// copy_file_range(2) until the end; false when it fails.
bool copyLikeCp(const QString& from, const QString& to) {
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = ::ioctl(out, FICLONE, in) == 0;
  if (!ok) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    for (;;) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n < 0 && errno == EINTR) continue;
      ok = n == 0;
      if (n <= 0) break;
    }
  }
  ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

// The kernel's copy (copy_file_range(2)) of `size` bytes of `from` from `offset` on into a new
// file: the plainest copy of the payload from its place in the download; false when it fails.
bool copyFromOffset(const QString& from, qint64 offset, qint64 size, const QString& to) {
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  loff_t at = offset;
  qint64 left = size;
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t n = ::copy_file_range(in, &at, out, nullptr, size_t(left), 0);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) left -= n;
  }
  ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

// What `sync FILE` does, in this process.
bool fsyncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The payload's bytes repeat every block; a byte's value follows from its place in the block.
constexpr qint64 kPatternBlock = 4 * 1024 * 1024;
char patternByte(qint64 at) { return char(((at % kPatternBlock) * 131) & 0xFF); }

// The download's header: one region record whose data is the payload.
QByteArray downloadHeader() {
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
  return header;
}

// Writes `header` and then the payload over the file from its start, in blocks of the pattern, as
// a download writes it, and waits until it is on the disk (its pages then stay cached and clean).
bool writeSource(const QString& path, const QByteArray& header) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  QByteArray block(kPatternBlock, '\0');
  for (qsizetype i = 0; i < block.size(); ++i) block[i] = patternByte(i);
  bool ok = ::pwrite(fd, header.constData(), size_t(header.size()), 0) == header.size();
  for (qint64 written = 0; ok && written < kPayloadSize; written += block.size())
    ok = ::pwrite(fd, block.constData(), size_t(block.size()), off_t(header.size() + written)) == block.size();
  ok = ::fdatasync(fd) == 0 && ok;
  ::close(fd);
  return ok;
}

// The pages of a file in the page cache.
qint64 residentPages(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  void* map = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (map == MAP_FAILED) return -1;
  const long page = ::sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident(size_t((size + page - 1) / page));
  qint64 count = -1;
  if (::mincore(map, size_t(size), resident.data()) == 0)
    count = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
  ::munmap(map, size_t(size));
  return count;
}

// Whether the installed file holds the stripped file's bytes: its size, and 4 KiB at 64 places
// spread over it and at its end compared with the pattern (outside the timing; a copy from a wrong
// offset or a short or torn one differs at nearly every place). No source is read: pieces read
// from one stay in the cache in single pages, which slows the next warm copy from it.
bool sameBytes(const QString& installed) {
  QFile a(installed);
  if (!a.open(QIODevice::ReadOnly) || a.size() != kPayloadSize) return false;
  constexpr qint64 kPiece = 4096;
  const qint64 size = a.size();
  for (int i = 0; i <= 64; ++i) {
    const qint64 at = i == 64 ? std::max<qint64>(0, size - kPiece) : size / 64 * i;
    if (!a.seek(at)) return false;
    const QByteArray piece = a.read(kPiece);
    if (piece.size() != std::min(kPiece, size - at)) return false;
    for (qsizetype k = 0; k < piece.size(); ++k)
      if (piece[k] != patternByte(at + k)) return false;
  }
  return true;
}

struct Stats {
  double min, median, max;
};
Stats statsOf(std::vector<double> v) {
  if (v.empty()) return {0, 0, 0};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* cores = bench_support::coresArgument(argc, argv)) {
    if (!bench_support::pinToCores(cores)) return 2;
  }
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 && args.at(1) == QLatin1String("--install"))
    return installOnce(args.at(2), args.at(3), args.at(4));

  const int rounds = qEnvironmentVariableIntValue("FIRMWARE_BENCH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("FIRMWARE_BENCH_ROUNDS")
                         : 11;
  QTemporaryDir dir;
  const QString downloaded = dir.path() + QStringLiteral("/download/GUPDATE.GCD");
  const QString strippedInput = dir.path() + QStringLiteral("/stripped.bin");
  const QString plainInput = dir.path() + QStringLiteral("/plain.bin");
  const QString volume = dir.path() + QStringLiteral("/VOLUME");
  const QString cache = dir.path() + QStringLiteral("/cache");
  QDir().mkpath(QFileInfo(downloaded).absolutePath());
  QDir().mkpath(volume + QStringLiteral("/Dodoze/RemoteSW"));
  QDir().mkpath(volume + QStringLiteral("/PLAIN"));
  // The download, the payload alone for the bench's cp, and the same for the plain cp (written
  // again before each of its runs).
  if (!writeSource(downloaded, downloadHeader()) || !writeSource(strippedInput, {}) || !writeSource(plainInput, {})) {
    std::fprintf(stderr, "the files could not be written\n");
    return 1;
  }
  const qint64 payloadOffset = downloadHeader().size();
  const QString target = volume + QLatin1Char('/') + kDevicePath;
  const QString plainTarget = volume + QStringLiteral("/PLAIN/GUPDATE.GCD");

  auto reset = [&] {
    QFile::remove(target);
    QFile::remove(plainTarget);
    QDir(cache).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {});
  };
  // Drops the (clean, after the sync) pages of one file from the page cache; for a warm run the
  // file is then written again with the same bytes, so that its pages are cached as a download
  // that just landed leaves them. (Read back instead, the pages came in single pages or large ones
  // as the memory free at that moment allowed, and cp from them took 0.78 to 1.24 s.)
  const QByteArray header = downloadHeader();
  const auto cacheFile = [&](const QString& path, bool warm) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (warm && !writeSource(path, path == downloaded ? header : QByteArray()))
      std::fprintf(stderr, "%s could not be written again\n", qPrintable(path));
  };
  struct Column {
    const char* name;
    bool warm, sync;
    // As whole processes: ours, the bench's cp, the plain cp; in this process: ours, cp's copy.
    std::vector<double> ours{}, theirs{}, plain{}, oursHere{}, cpHere{}, kernelHere{};
    // Each round's cp time over ours (the mean of the round's runs of a side), in process and as
    // processes: the two sides of a ratio ran within the same few seconds, on the same machine.
    std::vector<double> hereRatios{}, processRatios{}, kernelRatios{};
    int oursFailed = 0, theirsFailed = 0, plainFailed = 0, oursHereFailed = 0, cpHereFailed = 0, kernelHereFailed = 0;
  };
  Column columns[] = {
      {"warm", true, false}, {"warm + sync", true, true}, {"cold", false, false}, {"cold + sync", false, true}};
  qint64 rssGrowth = 0;
  const auto report = [&](int round) {
    const double gib = double(kPayloadSize) / (1024.0 * 1024 * 1024);
    std::printf(
        "round %d of %d, load %s: firmware install of %.2f GiB, interleaved; ours: check + facade transfer\n"
        "from the payload's offset; cp: the stripped file (min / median / max seconds; failed runs not timed)\n",
        round + 1, rounds, qPrintable(bench_support::loadAverage()), gib);
    bool allMet = true;
    for (const Column& column : columns) {
      if (column.ours.empty() || column.theirs.empty() || column.oursHere.empty() || column.cpHere.empty()) {
        std::printf("  %-12s no successful run of every side yet (failed: ours %d, cp %d, in process %d, %d)\n",
                    column.name, column.oursFailed, column.theirsFailed, column.oursHereFailed, column.cpHereFailed);
        allMet = false;
        continue;
      }
      const Stats a = statsOf(column.ours);
      const Stats b = statsOf(column.theirs);
      const Stats h = statsOf(column.oursHere);
      const Stats k = statsOf(column.cpHere);
      // The goal's measure: both in this process, as the service installs in its own long-running
      // one (a program's start is no part of an install).
      // The verdict: the median of the rounds' ratios, each of two runs close in time.
      const Stats hr = statsOf(column.hereRatios);
      const Stats pr = statsOf(column.processRatios);
      allMet = allMet && hr.median >= 0.95;
      std::printf(
          "  %-12s in process: ours %.3f / %.3f / %.3f  cp's copy %.3f / %.3f / %.3f  ours/cp per round %.0f%% / "
          "%.0f%% / %.0f%%, median %.0f%% (goal >= 95%%: %s; of the medians %.0f%%)  failed %d/%d\n",
          column.name, h.min, h.median, h.max, k.min, k.median, k.max, 100.0 * hr.min, 100.0 * hr.median,
          100.0 * hr.max, 100.0 * hr.median, hr.median >= 0.95 ? "met" : "NOT met", 100.0 * k.median / h.median,
          column.oursHereFailed, column.cpHereFailed);
      std::printf(
          "  %-12s processes:  ours %.3f / %.3f / %.3f  cp        %.3f / %.3f / %.3f  ours/cp per round %.0f%% / "
          "%.0f%% / %.0f%%, median %.0f%% (our program's start in it; of the medians %.0f%%)  failed %d/%d\n",
          "", a.min, a.median, a.max, b.min, b.median, b.max, 100.0 * pr.min, 100.0 * pr.median, 100.0 * pr.max,
          100.0 * pr.median, 100.0 * b.median / a.median, column.oursFailed, column.theirsFailed);
      if (!column.kernelHere.empty()) {
        const Stats f = statsOf(column.kernelHere);
        const Stats fr = statsOf(column.kernelRatios);
        std::printf(
            "  %-12s beside, in process: the kernel's own copy from the payload's offset %.3f / %.3f / %.3f  "
            "it/cp per round %.0f%% / %.0f%% / %.0f%%, median %.0f%%  failed %d\n",
            "", f.min, f.median, f.max, 100.0 * fr.min, 100.0 * fr.median, 100.0 * fr.max, 100.0 * fr.median,
            column.kernelHereFailed);
      }
      if (column.plain.empty()) continue;
      // The check of the bench itself: its cp against a plain one.
      const Stats c = statsOf(column.plain);
      const double ratio = b.median / c.median;
      std::printf(
          "  %-12s check: bench's cp %.3f / %.3f / %.3f (%zu runs)  plain cp %.3f / %.3f / %.3f (%zu runs)  bench's "
          "cp / plain cp %.0f%% (within 5%%: %s)  failed %d\n",
          "", b.min, b.median, b.max, column.theirs.size(), c.min, c.median, c.max, column.plain.size(), 100.0 * ratio,
          std::abs(ratio - 1.0) <= 0.05 ? "met" : "NOT met", column.plainFailed);
    }
    std::printf("  every column in process: %s\n", allMet ? "met" : "NOT met");
    std::printf("  peak RSS above idle %lld KiB (goal < 65536 KiB)\n", static_cast<long long>(rssGrowth));
    std::fflush(stdout);
  };

  // FIRMWARE_BENCH_TRACE=1: every run on the standard error, in order.
  const bool tracing = qEnvironmentVariableIntValue("FIRMWARE_BENCH_TRACE") == 1;
  const auto trace = [tracing](const char* column, const char* side, double seconds, bool leadIn) {
    if (tracing) std::fprintf(stderr, "run %-12s %-22s %.3f s%s\n", column, side, seconds, leadIn ? " (lead-in)" : "");
  };
  enum class Side { Ours, Cp, Plain, OursHere, CpHere, KernelHere };
  std::mt19937 order(20261218);
  for (int round = 0; round < rounds; ++round) {
    for (Column& column : columns) {
      // The runs of the column in a new random order; the warm one holds two of the bench's cp and
      // two plain ones, so that the check compares medians of runs from the same places in it.
      std::vector<Side> runs{Side::Ours, Side::Cp, Side::OursHere, Side::CpHere, Side::KernelHere};
      if (column.warm && !column.sync) runs.insert(runs.end(), {Side::Cp, Side::Plain, Side::Plain});
      std::shuffle(runs.begin(), runs.end(), order);
      // A lead-in, left out of the figures, by the side that goes second: each timed run then
      // follows a run of its own column. After a run of the column before, the first run of a
      // cold column took 0.15 s longer here on either side, which the random order alone left to
      // chance.
      runs.insert(runs.begin(), runs[1]);
      const size_t before[5] = {column.ours.size(), column.theirs.size(), column.oursHere.size(), column.cpHere.size(),
                                column.kernelHere.size()};
      for (size_t turn = 0; turn < runs.size(); ++turn) {
        const bool leadIn = turn == 0;
        const Side side = runs[turn];
        reset();
        // Whichever side ran before, every run starts alike: every source dropped from the cache
        // and then, for a warm run, this side's own written again, into the same free memory (a
        // cold one is checked to be gone).
        const bool ourSide = side == Side::Ours || side == Side::OursHere || side == Side::KernelHere;
        const QString& source = ourSide ? downloaded : side == Side::Plain ? plainInput : strippedInput;
        for (const QString* file : {&downloaded, &strippedInput, &plainInput}) cacheFile(*file, false);
        if (column.warm) cacheFile(source, true);
        if (!column.warm && residentPages(source) != 0)
          std::fprintf(stderr, "%s: %lld pages still cached after the drop\n", qPrintable(source),
                       static_cast<long long>(residentPages(source)));
        QElapsedTimer timer;
        bool ok = false;
        std::vector<double>* times = nullptr;
        int* failed = nullptr;
        if (side == Side::Ours) {
          QProcess p;
          timer.start();
          p.start(args.at(0), {QStringLiteral("--install"), downloaded, volume, cache});
          p.waitForFinished(-1);
          if (column.sync) QProcess::execute(QStringLiteral("sync"), {target});
          const double seconds = double(timer.nsecsElapsed()) / 1e9;
          const QByteArray out = p.readAllStandardOutput();
          ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && sameBytes(target);
          if (!ok)
            std::fprintf(stderr, "install failed (%d): %s\n", p.exitCode(),
                         p.readAllStandardError().right(2000).constData());
          trace(column.name, "ours as a process", seconds, leadIn);
          if (!leadIn && ok) column.ours.push_back(seconds);
          else if (!leadIn) ++column.oursFailed;
          const int at = out.indexOf("rss-growth-kib ");
          if (at >= 0) rssGrowth = std::max(rssGrowth, out.mid(at + 15).trimmed().toLongLong());
          continue;
        }
        if (side == Side::KernelHere) {
          timer.start();
          ok = copyFromOffset(downloaded, payloadOffset, kPayloadSize, target);
          if (ok && column.sync) ok = fsyncFile(target);
          const double seconds = double(timer.nsecsElapsed()) / 1e9;
          ok = ok && sameBytes(target);
          if (!ok) std::fprintf(stderr, "the kernel's copy from the payload's offset failed\n");
          trace(column.name, "kernel's copy in process", seconds, leadIn);
          if (!leadIn && ok) column.kernelHere.push_back(seconds);
          else if (!leadIn) ++column.kernelHereFailed;
          continue;
        }
        if (side == Side::OursHere || side == Side::CpHere) {
          const bool ours = side == Side::OursHere;
          timer.start();
          ok = ours ? install(downloaded, volume, cache) : copyLikeCp(strippedInput, target);
          if (ok && column.sync) ok = fsyncFile(target);
          const double seconds = double(timer.nsecsElapsed()) / 1e9;
          ok = ok && sameBytes(target);
          if (!ok) std::fprintf(stderr, "%s in this process failed\n", ours ? "the install" : "cp's copy");
          trace(column.name, ours ? "ours in process" : "cp's copy in process", seconds, leadIn);
          times = ours ? &column.oursHere : &column.cpHere;
          failed = ours ? &column.oursHereFailed : &column.cpHereFailed;
          if (!leadIn && ok) times->push_back(seconds);
          else if (!leadIn) ++*failed;
          continue;
        }
        const bool plain = side == Side::Plain;
        const QString& into = plain ? plainTarget : target;
        timer.start();
        const int rc = QProcess::execute(QStringLiteral("cp"), {plain ? plainInput : strippedInput, into});
        if (column.sync) QProcess::execute(QStringLiteral("sync"), {into});
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ok = rc == 0 && sameBytes(into);
        if (!ok) std::fprintf(stderr, "cp failed\n");
        trace(column.name, plain ? "plain cp" : "cp", seconds, leadIn);
        times = plain ? &column.plain : &column.theirs;
        failed = plain ? &column.plainFailed : &column.theirsFailed;
        if (!leadIn && ok) times->push_back(seconds);
        else if (!leadIn) ++*failed;
      }
      const auto roundMean = [](const std::vector<double>& times, size_t from) {
        double sum = 0;
        for (size_t i = from; i < times.size(); ++i) sum += times[i];
        return times.size() > from ? sum / double(times.size() - from) : 0.0;
      };
      if (const double a = roundMean(column.ours, before[0]), b = roundMean(column.theirs, before[1]); a > 0 && b > 0)
        column.processRatios.push_back(b / a);
      if (const double a = roundMean(column.oursHere, before[2]), b = roundMean(column.cpHere, before[3]);
          a > 0 && b > 0)
        column.hereRatios.push_back(b / a);
      if (const double a = roundMean(column.kernelHere, before[4]), b = roundMean(column.cpHere, before[3]);
          a > 0 && b > 0)
        column.kernelRatios.push_back(b / a);
    }
    report(round);
  }
  return 0;
}
