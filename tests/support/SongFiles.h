#pragma once
// Songs for the tests and benchmarks of music libraries, written at run time by ffmpeg (a sine
// tone as MP3 with ID3v2.3 tags), so that the tree keeps no audio file.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ostrel::test {

struct SongTags {
  QString title, artist, album, genre;
  int track = 0;
  int of = 0;  // 0: the track number alone
};

// Writes `path` (its folder made as needed): `seconds` of a tone at `frequency` Hz with the tags
// and, when `cover` names a picture, that picture attached as the cover. False when ffmpeg is
// missing or fails; `why` then gets its words.
inline bool writeSong(const QString& path, const SongTags& tags, double seconds = 0.3, int frequency = 440,
                      const QString& cover = {}, QString* why = nullptr) {
  QDir().mkpath(QFileInfo(path).path());
  QStringList args{"-v",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds)};
  if (!cover.isEmpty())
    args << "-i" << cover << "-map"
         << "0:a"
         << "-map"
         << "1:v"
         << "-c:v"
         << "png"
         << "-disposition:v:0"
         << "attached_pic";
  args << "-c:a"
       << "libmp3lame"
       << "-b:a"
       << "32k"
       << "-id3v2_version"
       << "3";
  const auto tag = [&](const QString& name, const QString& value) { args << "-metadata" << name + "=" + value; };
  tag("title", tags.title);
  tag("artist", tags.artist);
  tag("album", tags.album);
  tag("genre", tags.genre);
  tag("track", tags.of ? QStringLiteral("%1/%2").arg(tags.track).arg(tags.of) : QString::number(tags.track));
  args << path;
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), args);
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    if (why) *why = ffmpeg.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    return false;
  }
  return true;
}

}  // namespace ostrel::test
