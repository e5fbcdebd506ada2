// Music library benchmark: the computer's library read into the music page's seven lists.
//   reload  a generated Rhythmbox database of 20,000 songs (rhythmdb.xml) read by the library
//           reader, against `xmllint --noout` of the same file (which only parses it)
//   scan    a folder of 2,000 generated audio files scanned with their tags, against
//           `exiftool -fast` reading the same tags of the same files
// Each run is a whole process, timed from start to exit, in a new random order each round;
// min/median/max, the ratios of the medians (ours against the peer) and the reader's peak
// resident growth over its idle size.
//
//   music_library [--rounds N]
//   music_library --reload FOLDER | --scan FOLDER      one run of ours

#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "core/Media/AlbumArtHelper.h"
#include "tests/support/SongFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kSongs = 20000;
constexpr int kFiles = 2000;

long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
  return -1;
}

// One run of ours: the reader over the source, every list built.
int runOurs(bool reload, const QString& folder) {
  AlbumArtHelper art(folder + "/art");
  std::shared_ptr<MusicLibrarySource> source;
  if (reload) source = std::make_shared<RhythmboxMusicLibrarySource>(folder + "/rhythmbox");
  else source = std::make_shared<FolderMusicLibrarySource>(QStringList{folder + "/Music"});
  LibraryMediaHelper reader({"mp3"}, source, &art);
  const long idle = statusKiB("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";
  QElapsedTimer clock;
  clock.start();
  reader.reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {});
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  const long peak = statusKiB("VmHWM");
  const qsizetype total = reader.songs().size() + reader.albums().size() + reader.artists().size() +
                          reader.genres().size() + reader.playlists().size();
  std::printf("RESULT %.6f %ld %lld\n", seconds, peak - idle, static_cast<long long>(total));
  return reader.songs().isEmpty() ? 1 : 0;
}

void writeDatabase(const QString& folder) {
  QDir().mkpath(folder);
  QFile db(folder + "/rhythmdb.xml");
  db.open(QIODevice::WriteOnly);
  db.write("<?xml version=\"1.0\" standalone=\"yes\"?>\n<rhythmdb version=\"2.0\">\n");
  for (int i = 0; i < kSongs; ++i) {
    const int artist = i % 400, album = i % 1600;
    const QString path = QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 Song %4.mp3")
                             .arg(artist)
                             .arg(album)
                             .arg(i % 20 + 1, 2, 10, QLatin1Char('0'))
                             .arg(i);
    db.write(QStringLiteral("<entry type=\"song\"><title>Song %1</title><genre>Genre %2</genre><artist>Artist %3"
                            "</artist><album>Album %4</album><track-number>%5</track-number><duration>%6</duration>"
                            "<file-size>%7</file-size><location>%8</location><mtime>1700000000</mtime>"
                            "<media-type>audio/mpeg</media-type></entry>\n")
                 .arg(i)
                 .arg(i % 24)
                 .arg(artist)
                 .arg(album)
                 .arg(i % 20 + 1)
                 .arg(180 + i % 120)
                 .arg(3000000 + i)
                 .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))
                 .toUtf8());
  }
  db.write("</rhythmdb>\n");
  QFile lists(folder + "/playlists.xml");
  lists.open(QIODevice::WriteOnly);
  lists.write("<?xml version=\"1.0\"?>\n<rhythmdb-playlists></rhythmdb-playlists>\n");
}

bool writeFolder(const QString& folder, const QString& scratch) {
  const QString one = scratch + "/one.mp3";
  if (!ostrel::test::writeSong(one, {"Song", "Artist", "Album", "Folk", 1, 10}, 1)) return false;
  for (int i = 0; i < kFiles; ++i) {
    const QString dir = QStringLiteral("%1/Music/Artist %2/Album %3").arg(folder).arg(i % 50).arg(i % 200);
    QDir().mkpath(dir);
    if (!QFile::copy(one, QStringLiteral("%1/%2 Song %3.mp3").arg(dir).arg(i % 10 + 1).arg(i))) return false;
  }
  return true;
}

double timed(const QString& program, const QStringList& args, QString* said = nullptr) {
  QElapsedTimer clock;
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  clock.start();
  p.start(program, args);
  p.waitForFinished(-1);
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  if (said) *said = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? seconds : -1;
}

QString spread(QList<double> v) {
  if (v.isEmpty()) return QStringLiteral("(no run succeeded)");
  std::sort(v.begin(), v.end());
  return QString::asprintf("%.3f / %.3f / %.3f s", v.first(), v[v.size() / 2], v.last());
}
double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && (args[0] == "--reload" || args[0] == "--scan"))
    return runOurs(args[0] == "--reload", args[1]);
  int rounds = 5;
  if (args.size() == 2 && args[0] == "--rounds") rounds = std::max(1, args[1].toInt());
  for (const char* tool : {"xmllint", "exiftool", "ffmpeg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      std::fprintf(stderr, "music_library: %s is missing (scripts/install-deps.sh)\n", tool);
      return 2;
    }
  QTemporaryDir dir;
  writeDatabase(dir.path() + "/rhythmbox");
  if (!writeFolder(dir.path(), dir.path())) {
    std::fprintf(stderr, "music_library: the audio files could not be made\n");
    return 1;
  }
  const QString self = QCoreApplication::applicationFilePath();
  QList<double> ours[2], inside[2], peers[2];
  long peakKiB[2] = {0, 0};
  int failures[4] = {0, 0, 0, 0};  // ours and the peer's, reload and scan: counted, never timed
  std::printf(
      "Both sides are whole processes on the same file: xmllint only parses the database into its tree and\n"
      "frees it; ours parses it, builds the items, the seven lists and their groups, reads the artwork, and\n"
      "includes its own larger start (its libraries, Qt)\n");
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < rounds; ++round) {
    std::vector<int> order{0, 1, 2, 3};
    std::shuffle(order.begin(), order.end(), random);
    for (int which : order) {
      const int kind = which / 2;  // 0 reload, 1 scan
      if (which % 2 == 0) {
        QString said;
        const double whole = timed(self, {kind == 0 ? "--reload" : "--scan", dir.path()}, &said);
        const QStringList parts = said.section("RESULT ", 1).split(' ');
        if (whole < 0 || parts.size() < 2) {
          ++failures[kind * 2];
          continue;
        }
        ours[kind].append(whole);
        inside[kind].append(parts[0].toDouble());
        peakKiB[kind] = std::max(peakKiB[kind], parts[1].toLong());
      } else {
        const double seconds =
            kind == 0
                ? timed("xmllint", {"--noout", dir.path() + "/rhythmbox/rhythmdb.xml"})
                : timed("exiftool", {"-fast", "-q", "-r", "-ext", "mp3", "-Title", "-Artist", "-Album", "-AlbumArtist",
                                     "-Genre", "-Track", "-Year", "-Comment", "-Duration", dir.path() + "/Music"});
        if (seconds < 0) ++failures[kind * 2 + 1];
        else peers[kind].append(seconds);
      }
    }
    std::printf(
        "Music library, round %d of %d (min / median / max); failed runs (not timed): ours %d + %d, peers %d + %d\n",
        round + 1, rounds, failures[0], failures[2], failures[1], failures[3]);
    std::printf("reload of %d songs (whole processes): ours %s (the reload alone %s), xmllint --noout %s\n", kSongs,
                spread(ours[0]).toUtf8().constData(), spread(inside[0]).toUtf8().constData(),
                spread(peers[0]).toUtf8().constData());
    if (!ours[0].isEmpty() && !peers[0].isEmpty())
      std::printf(
          "  ours / xmllint = %.2f (goal at most 1.5); the reload alone / xmllint = %.2f; peak growth %.1f MB "
          "(goal under 100)\n",
          median(ours[0]) / median(peers[0]), median(inside[0]) / median(peers[0]), peakKiB[0] / 1024.0);
    std::printf("scan of %d files (whole processes): ours %s (the scan alone %s), exiftool -fast %s\n", kFiles,
                spread(ours[1]).toUtf8().constData(), spread(inside[1]).toUtf8().constData(),
                spread(peers[1]).toUtf8().constData());
    if (!ours[1].isEmpty() && !peers[1].isEmpty())
      std::printf("  exiftool / ours = %.1f (goal at least 10); peak growth %.1f MB\n",
                  median(peers[1]) / median(ours[1]), peakKiB[1] / 1024.0);
    std::fflush(stdout);
  }
  const bool every = !ours[0].isEmpty() && !ours[1].isEmpty() && !peers[0].isEmpty() && !peers[1].isEmpty();
  return every && failures[0] + failures[1] + failures[2] + failures[3] == 0 ? 0 : 1;
}
