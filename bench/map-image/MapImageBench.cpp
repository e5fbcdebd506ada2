// Building a map image from a manifest of 8 files totalling 1 GiB (`mapimg build`, the image
// build front end in its own process), against three peers on the same files in the same folder:
// the physical limit, `cp` of the 8 files into an empty folder; `cat` of the 8 files into a
// temporary name and `mv` of it to the image's name (the same safety as the build: the name
// holds nothing until the whole file is there); and mtools, `mformat` of a FAT image file
// followed by `mcopy` of the 8 files into it. Every round starts from the same state
// (no output left, dirty pages written back by `sync`, the 8 files in the page cache), the four
// run interleaved in a rotating order, and min/median/max wall times, throughputs and their
// ratios are printed twice: until the command returns, and until its data is on disk (the
// command followed by `sync`). Each output is checked after its run, outside the timing: the
// image's sub-files and the copies hold the files' bytes, the concatenation holds them in order,
// the image's checksum is the byte sum of the image, and the FAT image is as large as asked.
// The two timings would differ for a build that renamed a temporary file over an existing image:
// ext4 starts writing the new file back before such a rename returns, where cp and mcopy leave
// their data in the page cache.
// Goals: at least 85% of cp's throughput, at most 1.1x the time of cat + mv; peak RSS of the
// build under 64 MiB above an idle mapimg (`mapimg ls` of an empty image).
//
// Then the bytes written (wchar of /proc/self/io) by adding a 1 MiB file to an image of up to
// 1 GiB whose layout has room for it (the same files in an image laid out in the 2 GiB template,
// as many as stay below 1000 MiB): it is saved in place, so it writes the new block plus the
// image header (boot sectors and every directory slot), where a new layout would write the
// whole image.
//
// The folder needs about twice the megabytes free (the files and one output at a time); the
// bench checks that first.
//
//   bench/map_image_bench [megabytes=1024] [rounds=5]

#include "bench/support/ProgramRun.h"
#include "map-image-library/IMG_BootRecord.h"
#include "map-image-library/IMG_FileIO.h"
#include "map-image-library/IMG_PelwickDiskImage.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 8;

using bench_support::runProgram;
using Result = bench_support::ProgramRun;

void writeData(const QString& path, qint64 bytes, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (qint64 left = bytes; left > 0; left -= chunk.size()) {
    auto* words = reinterpret_cast<quint64*>(chunk.data());
    for (qsizetype w = 0; w < chunk.size() / 8; ++w) words[w] = random();
    file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
  }
}

std::string loadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (file) {
    if (!std::fgets(text, sizeof text, file)) text[0] = 0;
    std::fclose(file);
  }
  std::string load(text);
  // The three averages, without the run queue and the last process.
  for (int spaces = 0, i = 0; i < int(load.size()); ++i)
    if (load[i] == ' ' && ++spaces == 3) return load.substr(0, std::size_t(i));
  return load;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void printStats(const char* name, std::vector<double> values, double megabytes) {
  std::sort(values.begin(), values.end());
  std::printf("%-36s min %7.3f s  median %7.3f s  max %7.3f s   (median %6.0f MB/s)\n", name, values.front(),
              values[values.size() / 2], values.back(), megabytes / values[values.size() / 2]);
}

// Bytes this process has handed to write calls so far.
long long writtenBytes() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

void fail(const char* what, const QString& log) {
  std::fprintf(stderr, "%s failed; see %s\n", what, qPrintable(log));
  std::exit(1);
}

void wrong(const char* what, const QString& path) {
  std::fprintf(stderr, "%s: %s does not hold what it should\n", what, qPrintable(path));
  std::exit(1);
}

// Whether `output` holds the bytes of `sources` one after the other, and nothing else.
bool holdsInOrder(const QString& output, const QStringList& sources) {
  QFile out(output);
  if (!out.open(QIODevice::ReadOnly)) return false;
  for (const QString& source : sources) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    while (!in.atEnd()) {
      const QByteArray expected = in.read(1 << 20);
      if (out.read(expected.size()) != expected) return false;
    }
  }
  return out.atEnd();
}

// Whether the image holds each source as a sub-file of its name, byte for byte, and its header's
// checksum is the byte sum of the whole image. Read a block at a time: the programs this process
// starts share its memory until they run, so their peak resident size includes its own.
bool imageHoldsFiles(const QString& path, const QStringList& sources) {
  try {
    const QByteArray name = QFile::encodeName(path);
    IMG_PelwickDiskImage image(name.constData());
    std::vector<IMG_ExtendedFileInfoType> entries;
    image.getExtendedDirectory(entries, true);
    const qint64 blockSize = image.getBlockSize();
    QFile imageFile(path);
    if (!imageFile.open(QIODevice::ReadOnly)) return false;
    for (const QString& source : sources) {
      const QByteArray wanted = QFileInfo(source).fileName().toUtf8();
      const QString subFile = QString::fromStdString(IMG_FileDescriptor::constructFileName(wanted.constData()));
      const auto entry = std::find_if(entries.begin(), entries.end(), [&subFile](const IMG_ExtendedFileInfoType& e) {
        return QString::fromStdString(e.m_fileName).compare(subFile, Qt::CaseInsensitive) == 0;
      });
      QFile in(source);
      if (entry == entries.end() || !in.open(QIODevice::ReadOnly) || entry->m_fileSize != in.size()) return false;
      qint64 left = in.size();
      for (const std::uint32_t block : entry->m_blockList) {
        if (left == 0) break;
        const qint64 piece = std::min(left, blockSize);
        if (!imageFile.seek(block * blockSize) || imageFile.read(piece) != in.read(piece)) return false;
        left -= piece;
      }
      if (left != 0) return false;
    }
    IMG_FileIO io;
    io.openSource(name.constData(), 0, false);
    return io.calculateCheckSum(image.getBlockSize(), nullptr) == image.descriptor().getBootRecord()->getCheckSum32();
  } catch (const IMG_Exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
  const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
  const QString mapimg = QFile::decodeName(MAPIMG_PATH);

  QTemporaryDir work(QDir::currentPath() + QStringLiteral("/map-image-bench-XXXXXX"));
  const QString root = work.path();
  const QString log = root + QStringLiteral("/log.txt");
  QDir().mkpath(root + QStringLiteral("/maps"));
  const qint64 needed = (2 * megabytes + 256) << 20;
  if (QStorageInfo(root).bytesAvailable() < needed) {
    std::fprintf(stderr, "%lld MB free in %s; the bench needs %lld MB\n", QStorageInfo(root).bytesAvailable() >> 20,
                 qPrintable(root), needed >> 20);
    return 1;
  }

  const qint64 fileBytes = megabytes / kFiles << 20;
  std::printf("Writing %d files of %lld MiB...\n", kFiles, fileBytes >> 20);
  QStringList sources;
  QByteArray manifest =
      "<Manifest><Image Name=\"map.img\" VolumeLabel=\"Bench\" PartNumber=\"006-D0000-00\" Version=\"1.0\"/>";
  for (int i = 0; i < kFiles; ++i) {
    const QString name = QStringLiteral("maps/part%1.img").arg(i);
    writeData(root + QLatin1Char('/') + name, fileBytes, std::uint64_t(i) + 1);
    sources << root + QLatin1Char('/') + name;
    manifest += "<File RelativePath=\"" + name.toUtf8() + "\"/>";
  }
  manifest += "</Manifest>";
  QFile manifestFile(root + QStringLiteral("/manifest.xml"));
  manifestFile.open(QIODevice::WriteOnly);
  manifestFile.write(manifest);
  manifestFile.close();

  const QString image = root + QStringLiteral("/out.img");
  const QString copies = root + QStringLiteral("/copies");
  const QString fat = root + QStringLiteral("/fat.img");
  const QString concatenated = root + QStringLiteral("/cat.img");
  // FAT needs room for its tables and clusters beside the data.
  const qint64 fatSectors = (megabytes + megabytes / 16 + 64) * 2048;
  const auto clean = [&] {
    QFile::remove(image);
    QFile::remove(fat);
    QFile::remove(concatenated);
    QDir(copies).removeRecursively();
    QDir().mkpath(copies);
    runProgram({QStringLiteral("sync")}, log);
  };

  std::vector<double> ours, cp, mtools, cat, oursDurable, cpDurable, mtoolsDurable, catDurable;
  long peakRssKb = 0;
  const auto syncSeconds = [&log] { return runProgram({QStringLiteral("sync")}, log).seconds; };
  const auto report = [&](int done) {
    const double mb = double(kFiles * fileBytes) / 1e6;
    std::printf("\nBuilding an image of %d files, %lld MiB in all, %d of %d rounds (load %s):\n", kFiles,
                kFiles * fileBytes >> 20, done, rounds, loadAverage().c_str());
    std::printf("until the command returns:\n");
    printStats("mapimg build (create, add, label)", ours, mb);
    printStats("cp of the files", cp, mb);
    printStats("mformat + mcopy into a FAT image", mtools, mb);
    printStats("cat into a temporary name + mv", cat, mb);
    std::printf("mapimg throughput relative to cp (median): %.0f%% (goal >= 85%%)\n", 100 * median(cp) / median(ours));
    std::printf("mapimg time relative to cat + mv (median): %.2f (goal <= 1.1)\n", median(ours) / median(cat));
    std::printf("mtools throughput relative to cp (median): %.0f%%\n", 100 * median(cp) / median(mtools));
    std::printf("until the data is on disk (the command, then sync):\n");
    printStats("mapimg build + sync", oursDurable, mb);
    printStats("cp + sync", cpDurable, mb);
    printStats("mformat + mcopy + sync", mtoolsDurable, mb);
    printStats("cat + mv + sync", catDurable, mb);
    std::printf("mapimg throughput relative to cp (median): %.0f%% (goal >= 85%%)\n",
                100 * median(cpDurable) / median(oursDurable));
    std::printf("mapimg time relative to cat + mv (median): %.2f (goal <= 1.1)\n",
                median(oursDurable) / median(catDurable));
    std::printf("mtools throughput relative to cp (median): %.0f%%\n", 100 * median(cpDurable) / median(mtoolsDurable));
    std::fflush(stdout);
  };
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 4; ++turn) {
      clean();
      switch ((round + turn) % 4) {
        case 0: {
          const Result r = runProgram({mapimg, QStringLiteral("build"), manifestFile.fileName(), image}, log);
          if (r.status != 0) fail("mapimg build", log);
          ours.push_back(r.seconds);
          oursDurable.push_back(r.seconds + syncSeconds());
          peakRssKb = std::max(peakRssKb, r.maxRssKb);
          if (!imageHoldsFiles(image, sources)) wrong("mapimg build", image);
          break;
        }
        case 1: {
          const Result r = runProgram(QStringList{QStringLiteral("cp")} + sources + QStringList{copies}, log);
          if (r.status != 0) fail("cp", log);
          cp.push_back(r.seconds);
          cpDurable.push_back(r.seconds + syncSeconds());
          for (const QString& source : sources) {
            const QString copy = copies + QLatin1Char('/') + QFileInfo(source).fileName();
            if (!holdsInOrder(copy, {source})) wrong("cp", copy);
          }
          break;
        }
        case 2: {
          const Result format =
              runProgram({QStringLiteral("mformat"), QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("-i"),
                          fat, QStringLiteral("-T"), QString::number(fatSectors), QStringLiteral("-h"),
                          QStringLiteral("64"), QStringLiteral("-s"), QStringLiteral("32"), QStringLiteral("::")},
                         log);
          const Result copy = runProgram(QStringList{QStringLiteral("mcopy"), QStringLiteral("-i"), fat} + sources +
                                             QStringList{QStringLiteral("::/")},
                                         log);
          if (format.status != 0 || copy.status != 0) fail("mformat + mcopy", log);
          mtools.push_back(format.seconds + copy.seconds);
          mtoolsDurable.push_back(format.seconds + copy.seconds + syncSeconds());
          if (QFileInfo(fat).size() != fatSectors * 512) wrong("mformat + mcopy", fat);
          break;
        }
        case 3: {
          const Result r =
              runProgram(QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral("cat \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""), concatenated} +
                             sources,
                         log);
          if (r.status != 0) fail("cat + mv", log);
          cat.push_back(r.seconds);
          catDurable.push_back(r.seconds + syncSeconds());
          if (!holdsInOrder(concatenated, sources)) wrong("cat + mv", concatenated);
          break;
        }
      }
    }
    report(round + 1);
  }
  clean();

  const QString empty = root + QStringLiteral("/empty.img");
  runProgram({mapimg, QStringLiteral("create"), empty}, log);
  const Result idle = runProgram({mapimg, QStringLiteral("ls"), empty}, log);
  std::printf("mapimg build peak RSS: %.1f MiB, idle mapimg %.1f MiB: %.1f MiB above idle (goal < 64 MiB)\n",
              peakRssKb / 1024.0, idle.maxRssKb / 1024.0, (peakRssKb - idle.maxRssKb) / 1024.0);

  // An image of about 1 GiB with room in its layout: an empty image in the 2 GiB template (1 MiB
  // blocks), the files added in place, less than half the volume in all.
  const QString roomy = root + QStringLiteral("/roomy.img");
  {
    IMG_PelwickDiskImage container;
    const QByteArray path = QFile::encodeName(roomy);
    container.create(path.constData(), true);
    container.setMaxImageSize(13);
    container.commit(false, nullptr);
  }
  QStringList fixture;
  qint64 fixtureBytes = 0;
  for (const QString& source : sources) {
    if (fixtureBytes + QFileInfo(source).size() > (qint64(1000) << 20)) break;
    fixtureBytes += QFileInfo(source).size();
    fixture << source;
  }
  Error error;
  if (!ImageBuilder::addFileList(fixture, roomy, nullptr, &error)) fail("building the roomy image", log);
  const QString addition = root + QStringLiteral("/maps/addition.bin");
  writeData(addition, 1 << 20, 999);
  runProgram({QStringLiteral("sync")}, log);
  const QByteArray roomyPath = QFile::encodeName(roomy);
  std::uint64_t headerBytes = 0;
  {
    IMG_PelwickDiskImage container(roomyPath.constData());
    std::vector<IMG_ExtendedFileInfoType> entries;
    container.getExtendedDirectory(entries, false);
    headerBytes = entries.front().m_fileSize;
  }
  const long long before = writtenBytes();
  QElapsedTimer clock;
  clock.start();
  if (!ImageBuilder::addFile(addition, roomy, &error)) fail("adding 1 MiB", log);
  const double addSeconds = clock.nsecsElapsed() / 1e9;
  const long long written = writtenBytes() - before;
  std::printf("\nAdding 1 MiB to an image of %.0f MiB with room in its layout (in place): %.3f s, wrote %.1f MiB\n",
              QFileInfo(roomy).size() / 1048576.0, addSeconds, written / 1048576.0);
  std::printf(
      "  = the 1 MiB block + the %.1f MiB image header (boot sectors and every directory slot)"
      " + %.1f MiB else; a new layout would write the whole image\n",
      headerBytes / 1048576.0, (written - double(headerBytes) - 1048576.0) / 1048576.0);
  return 0;
}
