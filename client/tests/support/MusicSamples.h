#pragma once
// The music page's sample world for tests and the harness: the music watch (the sample device's
// model, unit id and media data types) and a library of real files written by ffmpeg with their
// tags (short songs, quickly made): an album with a cover, a second artist, a copy-protected file, a podcast episode,
// an audiobook part and three playlists, two of them named alike. The device already holds one of the album's songs and
// a song of its own. And the watch's music apps: what the service reads of its apps, the user's
// store list for it, and the store's icons.

#include "DeviceFoundation/MediaItems.h"
#include "core/IPC/SharedRecords.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/ClientDevice.h"
#include "tests/support/SongFiles.h"
#include "tools/devices/SampleDevice.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTimeZone>

namespace music_samples {

inline ClientDevice device(quint32 unitID = sample_device::kMusicUnitId, bool connected = true) {
  ClientDevice::Fields f;
  f.unitID = unitID;
  f.connected = connected;
  f.name = QStringLiteral("Rita's Forelan");
  f.model = sample_device::kMusicModel;
  f.softwareVersion = sample_device::kSoftwareVersion;
  f.softwarePartNumber = sample_device::kMusicPartNumber;
  f.serialNumber = QStringLiteral("3K7004290");
  f.capabilities = Capabilities(kMarketSegmentFitness, false, 0);
  for (const char* type : {"MEDIA_TRACK", "MEDIA_PLAYLIST", "MEDIA_PODCAST", "MEDIA_AUDIOBOOK"}) {
    DataTypeContainer container{QString::fromLatin1(type)};
    DeviceDataType file;
    file.setFileExtension(QString::fromLatin1(type) == QLatin1String("MEDIA_PLAYLIST") ? QStringLiteral("m3u8")
                                                                                       : QStringLiteral("mp3"));
    container.setFiles({file});
    f.nameToDataTypes.insert(QString::fromLatin1(type), container);
  }
  f.mediaAppsCacheSize = 0;
  f.maxInstallApps = 8;
  f.appsDiskSpace = 20 * 1024 * 1024;
  return ClientDevice(f);
}

struct Track {
  QString file;
  ostrel::test::SongTags tags;
  double seconds;
};

inline const QList<Track>& tracks() {
  static const QList<Track> list{
      {"Kestrel Lane/First Light/01 Dawn Road.mp3", {"Dawn Road", "Kestrel Lane", "First Light", "Folk", 1, 3}, 18.5},
      {"Kestrel Lane/First Light/02 Harbour Lights.mp3",
       {"Harbour Lights", "Kestrel Lane", "First Light", "Folk", 2, 3},
       21.2},
      {"Kestrel Lane/First Light/03 Évora.mp3", {"Évora", "Kestrel Lane", "First Light", "Folk", 3, 3}, 16.1},
      {"Mira Okafor/Tidal/01 Undertow.mp3", {"Undertow", "Mira Okafor", "Tidal", "Electronic", 1, 2}, 24.3},
      {"Mira Okafor/Tidal/02 Salt Air.mp3", {"Salt Air", "Mira Okafor", "Tidal", "Electronic", 2, 2}, 19.8},
      {"Podcasts/Trail Talk/Trail Talk 12.mp3",
       {"Trail Talk 12: Desert Miles", "Trail Talk", "Trail Talk", "Podcast", 12, 0},
       9.5},
      {"Audiobooks/The Long Walk/Part 1.mp3",
       {"The Long Walk, Part 1", "Ada Brenner", "The Long Walk", "Audiobook", 1, 2},
       12},
  };
  return list;
}

// A cover of our own: two bands and a disc.
inline QImage cover() {
  QImage image(160, 160, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), QColor(32, 86, 120));
  p.fillRect(QRect(0, 100, 160, 60), QColor(224, 122, 95));
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(240, 214, 140));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(80, 80), 36, 36);
  return image;
}

inline bool writePlaylist(const QString& path, const QStringList& entries) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write("#EXTM3U\n");
  for (const QString& entry : entries) file.write(entry.toUtf8() + '\n');
  return true;
}

// Writes the library under `root`; false with the reason when ffmpeg is missing or fails.
inline bool writeLibrary(const QString& root, QString* why = nullptr) {
  QDir().mkpath(root + "/Kestrel Lane/First Light");
  const QString art = root + "/.cover.png";
  if (!cover().save(art, "PNG")) return false;
  int frequency = 330;
  for (const Track& track : tracks()) {
    const bool withCover = track.file.startsWith(QLatin1String("Kestrel Lane/"));
    if (!ostrel::test::writeSong(root + "/" + track.file, track.tags, track.seconds, frequency += 40,
                                 withCover ? art : QString(), why))
      return false;
  }
  QFile::remove(art);
  // A file of a store that protects it against copying.
  QFile protectedFile(root + "/Mira Okafor/Tidal/03 Night Swim.m4p");
  if (!protectedFile.open(QIODevice::WriteOnly) || protectedFile.write(QByteArray(4096, '\0')) != 4096) return false;
  protectedFile.close();
  return writePlaylist(root + "/Morning Run.m3u8",
                       {"Kestrel Lane/First Light/01 Dawn Road.mp3", "Mira Okafor/Tidal/01 Undertow.mp3"}) &&
         writePlaylist(root + "/Evening Swim.m3u8", {"Mira Okafor/Tidal/02 Salt Air.mp3"}) &&
         writePlaylist(root + "/Mixes/Evening Swim.m3u8", {"../Kestrel Lane/First Light/03 Évora.mp3"});
}

// What the device holds: the album's second song (the same file) and a song of its own.
inline QList<DFMediaItem> deviceItems(const QString& libraryRoot) {
  const QFileInfo harbour(libraryRoot + "/" + tracks().at(1).file);
  return {DFMediaItem("Harbour Lights", "Kestrel Lane", "First Light", "Folk", 21200, 2, "Music/" + harbour.fileName(),
                      4, QDateTime(QDate(2026, 11, 2), QTime(9, 0), QTimeZone::utc()), quint64(harbour.size())),
          DFMediaItem("Old Tune", "Brass Ferry", "Harbour Songs", "Jazz", 174000, 1, "Music/Old Tune.mp3", 4,
                      QDateTime(QDate(2026, 10, 1), QTime(9, 0), QTimeZone::utc()), 2800000)};
}

// The storage answer of the watch: 3.9 GB of media space, 1.2 GB of it music.
inline DeviceStorageInfo storage(quint64 free = 2200000000ull) {
  return DeviceStorageInfo(0, 0, 0, 0, false, free, 3900000000ull, 1200000000ull);
}

// The music apps of the watch: three built-in apps (a music app without a file, a disabled music
// app with one, a favourite compass widget), two music apps from the store, one put on from a
// file, and a store watch app that is not music; 50 MB free.
inline ReadAppSettingsResponse appsRead() {
  constexpr quint64 kMB = 1024 * 1024;
  return ReadAppSettingsResponse(
      {StoreApp("M1", "Riverside Radio", kZantrioAppTypeAudioContentProvider, "RADIO.PRG", 4, 3 * kMB, false),
       StoreApp("M2", "Pocket Playlists", kZantrioAppTypeAudioContentProvider, "POCKET.PRG", 4, 5 * kMB, false),
       StoreApp("S1", "Home Mixes", kZantrioAppTypeAudioContentProvider, "MIXES.PRG", 1, kMB, false),
       StoreApp("W1", "Trail Timer", kZantrioAppTypeApplication, "TRAIL.PRG", 7, 2 * kMB, true)},
      {ZantrioApp("B1", "Offline Music", "", kZantrioAppTypeAudioContentProvider, false, 21, false),
       ZantrioApp("B2", "Audiobooks", "BOOKS.PRG", kZantrioAppTypeAudioContentProvider, true, 22, false),
       ZantrioApp("B3", "Compass", "", kZantrioAppTypeWidget, false, 11, true)},
      {"W1", "B2", "M1", "B3", "B1", "M2", "S1"}, 50 * kMB, false);
}

inline QJsonObject storeApp(const QString& id, const QString& name, const char* type, quint64 size,
                            const QString& developer, bool hasSettings = false) {
  return QJsonObject{{"appId", id},
                     {"name", name},
                     {"developerName", developer},
                     {"type", type},
                     {"size", qint64(size)},
                     {"latestInternalVersionNumber", 4},
                     {"hasSettings", hasSettings}};
}

// The user's store list for the watch: the two music apps on it, one more music app, the watch
// app, and a watch face that is not on it.
inline QJsonArray appsStore() {
  constexpr quint64 kMB = 1024 * 1024;
  const char* music = "audio-content-provider-app";
  return {storeApp("M1", "Riverside Radio", music, 3 * kMB, "Harbour Audio", true),
          storeApp("M2", "Pocket Playlists", music, 5 * kMB, "Fellside Sound"),
          storeApp("N1", "Moorland FM", music, kMB, "Fellside Sound"),
          storeApp("W1", "Trail Timer", "watch-app", 2 * kMB, "Northwind Labs"),
          storeApp("F1", "Tide Face", "watchface", kMB, "Northwind Labs")};
}

// The store's icon of a music app, of our own drawing: a rounded square with a note, as PNG.
inline QByteArray appIconPng(const QColor& colour) {
  QImage icon(96, 96, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(4, 4, 88, 88, 22, 22);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(28, 56, 20, 16));
  painter.drawRect(QRectF(44, 24, 6, 40));
  painter.drawRect(QRectF(44, 24, 22, 6));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  icon.save(&buffer, "PNG");
  return bytes;
}

// The icon colours of the store's music apps.
inline const QList<QPair<QString, QColor>>& appIconColours() {
  static const QList<QPair<QString, QColor>> colours{
      {"M1", QColor(0xd9, 0x48, 0x6b)}, {"M2", QColor(0x33, 0x96, 0xcf)}, {"N1", QColor(0x4c, 0xa4, 0x6d)}};
  return colours;
}

}  // namespace music_samples
