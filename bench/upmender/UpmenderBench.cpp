// The updater program on a 300 MB update image, against its peer: `openssl dgst -sha256
// -verify` of the image followed by `tar -xzf` of it, both on the same file system, in the
// same run. Each repetition starts from the same state (a fresh small installed folder, no
// unpacked files), the two sides run interleaved, and min/median/max wall times and the
// updater's peak RSS are printed. Goal: the updater at least 80% of its peer's speed (its
// time at most 1.25 times the peer's) and a peak RSS under 48 MB.
//
//   bench/upmender_bench [megabytes=300] [repetitions=5]

#include "bench/support/ProgramRun.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <vector>

namespace {

using bench_support::runProgram;
using Result = bench_support::ProgramRun;

// The image: a program folder of 10 MB files, half random (incompressible) and half
// repetitive, like programs and data, packed with tar.
void writeImage(const QString& root, const QString& image, qint64 megabytes) {
  const QString app = root + QStringLiteral("/source/Bench.app");
  QDir().mkpath(app + QStringLiteral("/bin"));
  QDir().mkpath(app + QStringLiteral("/share/dodoze-ostrel"));
  QFile client(app + QStringLiteral("/bin/dodoze-ostrel"));
  client.open(QIODevice::WriteOnly);
  client.write("#!/bin/sh\n");
  client.close();
  client.setPermissions(client.permissions() | QFileDevice::ExeOwner);
  // The updater installs only a program that tells a version newer than its own.
  QFile version(app + QStringLiteral("/share/dodoze-ostrel/version.txt"));
  version.open(QIODevice::WriteOnly);
  version.write("999.0\n");
  version.close();
  std::mt19937_64 random(42);
  QByteArray chunk(10 << 20, Qt::Uninitialized);
  for (qint64 i = 0; i < megabytes / 10; ++i) {
    auto* words = reinterpret_cast<quint64*>(chunk.data());
    for (qsizetype w = 0; w < chunk.size() / 8; ++w) words[w] = (w % 2 == 0) ? random() : quint64(w);
    QFile data(app + QStringLiteral("/share/dodoze-ostrel/data%1.bin").arg(i));
    data.open(QIODevice::WriteOnly);
    data.write(chunk);
  }
  QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), image, QStringLiteral("-C"),
                                            root + QStringLiteral("/source"), QStringLiteral("Bench.app")});
  QDir(root + QStringLiteral("/source")).removeRecursively();
}

void printStats(const char* name, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("%-34s min %7.3f s  median %7.3f s  max %7.3f s\n", name, values.front(), values[values.size() / 2],
              values.back());
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 300;
  const int repetitions = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
  const QString upmender = QFile::decodeName(UPMENDER_PATH);

  QTemporaryDir work(QDir::currentPath() + QStringLiteral("/upmender-bench-XXXXXX"));
  const QString root = work.path();
  const QString image = root + QStringLiteral("/Bench.tar.gz");
  const QString log = root + QStringLiteral("/log.txt");
  // A private home: the updater's settings and its runtime folder live there, so it
  // unpacks on the same file system as the installed folder and the peer.
  for (const char* dir : {"home/.config", "home/run", "home/tmp", "installed", "peer"})
    QDir().mkpath(root + QLatin1Char('/') + QLatin1String(dir));
  qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/.config")));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/home/run")));
  qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/home/tmp")));

  std::printf("Writing a %lld MB image...\n", megabytes);
  writeImage(root, image, megabytes);
  const QString key = root + QStringLiteral("/key.pem"), pub = root + QStringLiteral("/pub.pem");
  runProgram({QStringLiteral("openssl"), QStringLiteral("ecparam"), QStringLiteral("-genkey"), QStringLiteral("-name"),
              QStringLiteral("prime256v1"), QStringLiteral("-noout"), QStringLiteral("-out"), key},
             log);
  runProgram({QStringLiteral("openssl"), QStringLiteral("ec"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
              QStringLiteral("-out"), pub},
             log);
  runProgram({QStringLiteral("openssl"), QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"),
              key, QStringLiteral("-out"), image + QStringLiteral(".sig"), image},
             log);
  std::printf("Image: %lld bytes\n", static_cast<long long>(QFileInfo(image).size()));

  std::vector<double> ours, peer;
  long rss = 0;
  for (int rep = 0; rep < repetitions; ++rep) {
    // The updater: a fresh installed folder each time.
    const QString installed = root + QStringLiteral("/installed/Bench.app");
    QDir(installed).removeRecursively();
    QDir().mkpath(installed + QStringLiteral("/bin"));
    QFile client(installed + QStringLiteral("/bin/dodoze-ostrel"));
    client.open(QIODevice::WriteOnly);
    client.write("#!/bin/sh\n");
    client.close();
    QDir().mkpath(installed + QStringLiteral("/share/dodoze-ostrel"));
    QFile::copy(pub, installed + QStringLiteral("/share/dodoze-ostrel/app-update-signing-key.pem"));
    const Result r = runProgram({upmender, QStringLiteral("-update"), image, QStringLiteral("-current"), installed,
                                 QStringLiteral("-restart"), QStringLiteral("none")},
                                log);
    if (r.status != 0) {
      std::fprintf(stderr, "upmender failed (status %d); see %s\n", r.status, qPrintable(log));
      work.setAutoRemove(false);
      return 1;
    }
    ours.push_back(r.seconds);
    rss = std::max(rss, r.maxRssKb);

    // The peer: verify, then unpack into an empty folder.
    const QString target = root + QStringLiteral("/peer/out");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    const Result verify = runProgram(
        {QStringLiteral("openssl"), QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"), pub,
         QStringLiteral("-signature"), image + QStringLiteral(".sig"), image},
        log);
    const Result untar =
        runProgram({QStringLiteral("tar"), QStringLiteral("-xzf"), image, QStringLiteral("-C"), target}, log);
    if (verify.status != 0 || untar.status != 0) {
      std::fprintf(stderr, "peer failed; see %s\n", qPrintable(log));
      return 1;
    }
    peer.push_back(verify.seconds + untar.seconds);
  }
  printStats("upmender (verify, unpack, swap)", ours);
  printStats("openssl dgst -verify + tar -xzf", peer);
  std::vector<double> sortedOurs = ours, sortedPeer = peer;
  std::sort(sortedOurs.begin(), sortedOurs.end());
  std::sort(sortedPeer.begin(), sortedPeer.end());
  const double speed = sortedPeer[sortedPeer.size() / 2] / sortedOurs[sortedOurs.size() / 2];
  std::printf("upmender speed relative to the peer (median): %.0f%% (goal >= 80%%)\n", speed * 100);
  std::printf("upmender peak RSS: %.1f MB (goal < 48 MB)\n", rss / 1024.0);
  return 0;
}
