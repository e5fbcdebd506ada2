// The folder scan of the computer's music library, with the tags read by TagLib.

#include "UtilLib/SafeXML.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "core/Media/AlbumArtHelper.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

namespace {

const QStringList kAudioSuffixes{"mp3",  "m4a", "m4b", "m4p", "aac", "flac", "ogg", "oga",
                                 "opus", "wav", "wma", "aa",  "aax", "aif",  "aiff"};
const QStringList kPlaylistSuffixes{"m3u", "m3u8", "pls", "xspf"};
// Embedded pictures larger than this are not read at all.
constexpr unsigned kMaximumPictureBytes = 32u * 1024 * 1024;

QString qt(const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)); }

std::optional<QString> property(const TagLib::PropertyMap& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->second.isEmpty()) return std::nullopt;
  const QString text = qt(it->second.front());
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QImage decode(const TagLib::ByteVector& bytes) {
  if (bytes.isEmpty() || bytes.size() > kMaximumPictureBytes) return {};
  return AlbumArtHelper::decodePicture(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// The picture embedded in the file (ID3v2, MP4 or FLAC), within the cache's limits.
QImage embeddedArtwork(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("mp3")) {
    TagLib::MPEG::File file(name.constData(), false);
    if (TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag() : nullptr) {
      for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["APIC"])
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
          const QImage image = decode(picture->picture());
          if (!image.isNull()) return image;
        }
    }
  } else if (suffix == QLatin1String("m4a") || suffix == QLatin1String("m4b") || suffix == QLatin1String("m4p")) {
    TagLib::MP4::File file(name.constData(), false);
    if (TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr) {
      if (tag->contains("covr"))
        for (const TagLib::MP4::CoverArt& cover : tag->item("covr").toCoverArtList()) {
          const QImage image = decode(cover.data());
          if (!image.isNull()) return image;
        }
    }
  } else if (suffix == QLatin1String("flac")) {
    TagLib::FLAC::File file(name.constData(), false);
    if (file.isValid())
      for (TagLib::FLAC::Picture* picture : file.pictureList()) {
        const QImage image = decode(picture->data());
        if (!image.isNull()) return image;
      }
  }
  return {};
}

// The canonical path of a regular file inside one of the roots (itself no link); empty otherwise.
QString insideRoots(const QString& path, const QStringList& roots) {
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return {};
  const QString canonical = info.canonicalFilePath();
  for (const QString& root : roots)
    if (canonical.startsWith(root + QLatin1Char('/'))) return canonical;
  return {};
}

// The entries of a playlist file, as written (paths or file:// addresses).
QStringList entriesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) return {};
  const QByteArray bytes = file.readAll();
  const QString suffix = QFileInfo(path).suffix().toLower();
  QStringList entries;
  if (suffix == QLatin1String("xspf")) {
    const XmlDocument document = parseSafeXML(bytes);
    if (!document) return {};
    for (const xmlNode* node : selectNodes(document.get(), "//*[local-name()='track']/*[local-name()='location']"))
      entries << xmlStringValue(node).trimmed();
    return entries;
  }
  for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (suffix == QLatin1String("pls")) {
      if (!line.startsWith(QLatin1String("File"), Qt::CaseInsensitive)) continue;
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      if (equals < 0) continue;
      line = line.mid(equals + 1).trimmed();
    }
    entries << line;
  }
  return entries;
}

// A folder as the user knows it: below the library folder that holds it, that folder's name first.
QString placeOf(const QString& folder, const QStringList& roots) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  for (const QString& root : roots) {
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/'))) continue;
    const QString below = QDir(root).relativeFilePath(canonical);
    const QString top = QFileInfo(root).fileName();
    return below == QLatin1String(".") ? top : top + QLatin1Char('/') + below;
  }
  return folder;
}

// An entry as a path: a file:// address decoded, a relative path against the playlist's folder.
QString resolve(const QString& entry, const QString& playlistFolder) {
  if (entry.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return QUrl(entry).toLocalFile();
  if (entry.contains(QLatin1String("://"))) return {};
  return QDir::cleanPath(QDir(playlistFolder).absoluteFilePath(entry));
}

// The file's item; none for a file that holds no playable sound (TagLib finds no valid stream
// of its kind, or no length): a music library never lists such a file.
std::shared_ptr<LibraryMediaItem> itemOfFile(const QString& canonical, const QStringList& roots) {
  const QByteArray name = QFile::encodeName(canonical);
  TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Fast);
  if (ref.isNull() || !ref.file()->isValid() || !ref.audioProperties() ||
      ref.audioProperties()->lengthInMilliseconds() <= 0)
    return nullptr;
  auto item = std::make_shared<LibraryMediaItem>();
  const QFileInfo info(canonical);
  item->persistentID = music_library::persistentIDForPath(canonical);
  item->locationType = LibraryMediaItem::kLocationTypeFile;
  item->location = canonical;
  item->fileSize = quint64(info.size());
  item->modifiedDate = info.lastModified().toUTC();
  item->isDRMProtected = music_library::isProtectedFile(canonical);
  std::optional<QString> artist, album, albumArtist;
  LibraryAlbum albumRecord;
  item->totalTime = quint64(ref.audioProperties()->lengthInMilliseconds());
  if (ref.tag()) {
    const TagLib::Tag* tag = ref.tag();
    const TagLib::PropertyMap map = ref.file()->properties();
    item->title = qt(tag->title());
    item->sortTitle = property(map, "TITLESORT");
    item->genre = qt(tag->genre());
    item->description = qt(tag->comment());
    artist = property(map, "ARTIST");
    album = property(map, "ALBUM");
    albumArtist = property(map, "ALBUMARTIST");
    if (const auto track = property(map, "TRACKNUMBER")) {
      item->trackNumber = track->section(QLatin1Char('/'), 0, 0).toULongLong();
      albumRecord.trackCount = track->section(QLatin1Char('/'), 1, 1).toULongLong();
    }
    if (const auto date = property(map, "DATE")) {
      QDateTime when = QDateTime::fromString(*date, Qt::ISODate);
      if (!when.isValid() && date->size() >= 4)
        when = QDateTime(QDate(date->left(4).toInt(), 1, 1), QTime(0, 0), QTimeZone::utc());
      if (when.isValid()) item->releaseDate = when;
    }
    albumRecord.isCompilation = property(map, "COMPILATION").value_or(QString()) == QLatin1String("1");
    albumRecord.sortTitle = property(map, "ALBUMSORT");
    item->artist = LibraryArtist{artist, property(map, "ARTISTSORT"), std::nullopt};
  }
  if (item->title.isEmpty()) item->title = info.completeBaseName();
  if (artist) item->artist->persistentID = music_library::persistentIDForPath(*artist);
  albumRecord.title = album;
  albumRecord.albumArtist = albumArtist;
  if (album)
    albumRecord.persistentID =
        music_library::persistentIDForPath(*album + QChar(0x1F) + albumArtist.value_or(artist.value_or(QString())));
  item->album = albumRecord;
  item->mediaKind = music_library::mediaKindFor(canonical, item->genre, false, roots);
  item->hasArtworkAvailable = true;
  item->artworkInFile = true;
  return item;
}

}  // namespace

QImage music_library::artworkOfFile(const QString& filePath) {
  // A file that is not there holds no picture, and has one beside it only in a folder that is.
  if (const QFileInfo file(filePath); !file.exists() && !file.dir().exists()) return {};
  const QImage embedded = embeddedArtwork(filePath);
  return embedded.isNull() ? folderArtwork(filePath) : embedded;
}

FolderMusicLibrarySource::FolderMusicLibrarySource(QStringList roots)
    : mRoots(roots.isEmpty() ? defaultRoots() : std::move(roots)) {}

QStringList FolderMusicLibrarySource::defaultRoots() {
  QStringList roots;
  const QByteArray xdg = qgetenv("XDG_MUSIC_DIR");
  roots << (xdg.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::MusicLocation)
                          : QString::fromLocal8Bit(xdg));
  for (const QVariant& folder : platform::UserDefaults::standard().arrayForKey(QStringLiteral("MusicLibraryFolders")))
    if (!folder.toString().isEmpty()) roots << folder.toString();
  return roots;
}

bool FolderMusicLibrarySource::reload(Error*) {
  mItems.clear();
  mPlaylists.clear();
  mUnreadable.clear();
  QStringList roots;
  for (const QString& root : mRoots) {
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !roots.contains(canonical)) roots << canonical;
  }
  QHash<QString, LibraryMediaItemPtr> byPath;
  QStringList playlistFiles;
  for (const QString& root : std::as_const(roots)) {
    // Links are never followed: the scan stays inside its roots.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      const QFileInfo info = it.fileInfo();
      if (info.isSymLink() || !info.isFile()) continue;
      const QString suffix = info.suffix().toLower();
      if (kPlaylistSuffixes.contains(suffix)) {
        playlistFiles << info.filePath();
        continue;
      }
      if (!kAudioSuffixes.contains(suffix)) continue;
      const QString canonical = info.canonicalFilePath();
      if (canonical.isEmpty() || byPath.contains(canonical)) continue;
      const auto item = itemOfFile(canonical, roots);
      if (!item) {
        mUnreadable << canonical;
        continue;
      }
      mItems.append(item);
      byPath.insert(canonical, item);
    }
  }
  playlistFiles.sort();
  for (const QString& file : std::as_const(playlistFiles)) {
    LibraryPlaylist playlist;
    playlist.name = QFileInfo(file).completeBaseName();
    playlist.persistentID = music_library::persistentIDForPath(QFileInfo(file).canonicalFilePath());
    const QString folder = QFileInfo(file).absolutePath();
    playlist.place = placeOf(folder, roots);
    for (const QString& entry : entriesOf(file)) {
      const QString canonical = insideRoots(resolve(entry, folder), roots);
      if (const LibraryMediaItemPtr item = byPath.value(canonical)) playlist.items.append(item);
    }
    mPlaylists.append(playlist);
  }
  return true;
}
