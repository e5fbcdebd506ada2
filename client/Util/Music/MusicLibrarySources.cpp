#include "client/Util/Music/MusicLibrarySources.h"

#include "UtilLib/SafeXML.h"
#include "client/Util/Music/LibraryMediaHelper.h"
#include "core/Media/AlbumArtHelper.h"
#include "core/util/StringHash.h"
#include "platform/CocoaErrors.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>

namespace {

// A library that cannot be read or understood.
bool libraryError(qint64 code, const QString& message, Error* error) {
  Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), code, message).assignTo(error);
  return false;
}

std::optional<QString> textOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<quint64> idOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isDouble()) return quint64(v.toDouble());
  if (v.isString()) {
    bool ok = false;
    const quint64 n = v.toString().toULongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

std::optional<QDateTime> dateOf(const QJsonObject& o, const char* key) {
  const auto text = textOf(o, key);
  if (!text) return std::nullopt;
  const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
  return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// A file:// location of the database as a path; empty for any other kind.
QString pathOfLocation(const QString& location) {
  const QUrl url(location);
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The texts of an entry's child elements by name, read in one pass.
class EntryFields {
 public:
  explicit EntryFields(const xmlNode* entry) {
    for (const xmlNode* child = entry->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      const xmlNode* text = child->children;
      // Plain text content, the common case, without copying the subtree.
      if (text && !text->next && text->type == XML_TEXT_NODE)
        mFields.insert(QByteArray(reinterpret_cast<const char*>(child->name)),
                       QString::fromUtf8(reinterpret_cast<const char*>(text->content)));
      else mFields.insert(QByteArray(reinterpret_cast<const char*>(child->name)), xmlStringValue(child));
    }
  }
  QString text(const char* name) const { return mFields.value(QByteArray::fromRawData(name, qsizetype(strlen(name)))); }
  std::optional<QString> optional(const char* name) const {
    const QString value = text(name);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
  }

 private:
  QHash<QByteArray, QString> mFields;
};

QString attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Rhythmbox databases of large libraries pass the limits of device descriptions.
constexpr qsizetype kMaximumDatabaseSize = 512 * 1024 * 1024;
constexpr quint64 kMaximumDatabaseElements = 20'000'000;

}  // namespace

namespace music_library {

quint64 persistentIDForPath(const QString& canonicalPath) {
  const QByteArray digest = QCryptographicHash::hash(canonicalPath.toUtf8(), QCryptographicHash::Sha1);
  quint64 id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | quint8(digest[i]);
  return id;
}

bool isProtectedFile(const QString& path) {
  static const QStringList kProtected{QStringLiteral("m4p"), QStringLiteral("aa"), QStringLiteral("aax")};
  return kProtected.contains(QFileInfo(path).suffix().toLower());
}

int mediaKindFor(const QString& path, const QString& genre, bool podcast, const QStringList& roots) {
  const auto under = [&](const QString& folder) {
    for (const QString& root : roots)
      if (path.startsWith(root + QLatin1Char('/') + folder + QLatin1Char('/'), Qt::CaseInsensitive)) return true;
    return false;
  };
  if (QFileInfo(path).suffix().compare(QLatin1String("m4b"), Qt::CaseInsensitive) == 0 ||
      genre.compare(QLatin1String("Audiobook"), Qt::CaseInsensitive) == 0 ||
      genre.compare(QLatin1String("Audiobooks"), Qt::CaseInsensitive) == 0 || under(QStringLiteral("Audiobooks")))
    return LibraryMediaItem::kMediaKindAudiobook;
  if (podcast || genre.compare(QLatin1String("Podcast"), Qt::CaseInsensitive) == 0 || under(QStringLiteral("Podcasts")))
    return LibraryMediaItem::kMediaKindPodcast;
  return LibraryMediaItem::kMediaKindSong;
}

QImage folderArtwork(const QString& filePath) {
  const QDir folder = QFileInfo(filePath).dir();
  for (const char* name : {"cover.jpg", "folder.jpg", "Cover.jpg", "Folder.jpg"}) {
    const QFileInfo picture(folder.filePath(QLatin1String(name)));
    if (!picture.isFile() || picture.isSymLink() || picture.size() > 32 * 1024 * 1024) continue;
    QFile file(picture.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QImage image = AlbumArtHelper::decodePicture(file.readAll());
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace music_library

// ---- Rhythmbox ----

RhythmboxMusicLibrarySource::RhythmboxMusicLibrarySource(QString folder)
    : mFolder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

QString RhythmboxMusicLibrarySource::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/rhythmbox");
}

bool RhythmboxMusicLibrarySource::exists(const QString& folder) {
  return QFileInfo((folder.isEmpty() ? defaultFolder() : folder) + QStringLiteral("/rhythmdb.xml")).isFile();
}

bool RhythmboxMusicLibrarySource::reload(Error* error) {
  mItems.clear();
  mPlaylists.clear();
  QFile database(mFolder + QStringLiteral("/rhythmdb.xml"));
  if (!database.exists()) return true;
  if (!database.open(QIODevice::ReadOnly))
    return libraryError(kFileReadNoPermissionError, QStringLiteral("Cannot read %1").arg(database.fileName()), error);
  const XmlDocument document =
      parseLargeSafeXML(database.readAll(), kMaximumDatabaseSize, kMaximumDatabaseElements, error);
  if (!document) return false;
  QHash<QString, LibraryMediaItemPtr> byLocation;
  const xmlNode* root = xmlDocGetRootElement(document.get());
  for (const xmlNode* entry : childElements(root)) {
    if (xmlStrcmp(entry->name, reinterpret_cast<const xmlChar*>("entry")) != 0) continue;
    const QString type = attribute(entry, "type");
    const bool podcast = type == QLatin1String("podcast-post");
    if (type != QLatin1String("song") && !podcast) continue;
    const EntryFields f(entry);
    if (f.text("hidden") == QLatin1String("1")) continue;
    // A downloaded episode's file is its mount point; a song's is its location.
    const QString location = f.text("location");
    QString path = pathOfLocation(podcast ? f.text("mountpoint") : location);
    if (path.isEmpty() && podcast) path = pathOfLocation(location);
    auto item = std::make_shared<LibraryMediaItem>();
    item->location = path;
    item->locationType = path.isEmpty() ? 0 : LibraryMediaItem::kLocationTypeFile;
    // The database's paths are absolute; they are made canonical without asking the disk.
    item->persistentID = music_library::persistentIDForPath(QDir::cleanPath(path));
    item->title = f.text("title");
    item->sortTitle = f.optional("title-sortname");
    item->genre = f.text("genre");
    item->totalTime = f.text("duration").toULongLong() * 1000;
    item->trackNumber = f.text("track-number").toULongLong();
    item->fileSize = f.text("file-size").toULongLong();
    item->description = f.text("description");
    if (const qint64 mtime = f.text("mtime").toLongLong(); mtime > 0)
      item->modifiedDate = QDateTime::fromSecsSinceEpoch(mtime, QTimeZone::utc());
    if (podcast) {
      if (const qint64 posted = f.text("post-time").toLongLong(); posted > 0)
        item->releaseDate = QDateTime::fromSecsSinceEpoch(posted, QTimeZone::utc());
    }
    item->isDRMProtected = music_library::isProtectedFile(path);
    item->mediaKind = music_library::mediaKindFor(path, item->genre, podcast);
    const std::optional<QString> artist = f.optional("artist");
    item->artist = LibraryArtist{artist, f.optional("mb-artistsortname"),
                                 artist ? std::optional<quint64>(utl::stableStringHash(*artist)) : std::nullopt};
    const std::optional<QString> album = f.optional("album");
    const std::optional<QString> albumArtist = f.optional("album-artist");
    LibraryAlbum albumRecord{album, f.optional("album-sortname"), albumArtist, 0, false, std::nullopt};
    if (album)
      albumRecord.persistentID =
          utl::stableStringHash(*album + QChar(0x1F) + albumArtist.value_or(artist.value_or(QString())));
    item->album = albumRecord;
    if (!path.isEmpty()) {
      item->artwork = [path] { return music_library::artworkOfFile(path); };
      item->hasArtworkAvailable = true;
    }
    mItems.append(item);
    if (!location.isEmpty()) byLocation.insert(location, item);
  }
  QFile playlists(mFolder + QStringLiteral("/playlists.xml"));
  if (!playlists.open(QIODevice::ReadOnly)) return true;
  const XmlDocument lists =
      parseLargeSafeXML(playlists.readAll(), kMaximumDatabaseSize, kMaximumDatabaseElements, error);
  if (!lists) return false;
  for (const xmlNode* node : childElements(xmlDocGetRootElement(lists.get()))) {
    if (xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("playlist")) != 0) continue;
    if (attribute(node, "type") != QLatin1String("static")) continue;
    LibraryPlaylist playlist;
    playlist.name = attribute(node, "name");
    playlist.persistentID = music_library::persistentIDForPath(QStringLiteral("playlist:") + playlist.name);
    for (const xmlNode* entry : childElements(node))
      if (const LibraryMediaItemPtr item = byLocation.value(xmlStringValue(entry))) playlist.items.append(item);
    mPlaylists.append(playlist);
  }
  return true;
}

// ---- Fixture ----

bool FixtureMusicLibrarySource::reload(Error* error) {
  mItems.clear();
  mPlaylists.clear();
  QFile file(mPath);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly))
    return libraryError(kFileReadNoPermissionError, QStringLiteral("Cannot read %1").arg(mPath), error);
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (!document.isObject()) return libraryError(kFileReadCorruptFileError, parseError.errorString(), error);
  QHash<quint64, LibraryMediaItemPtr> byId;
  for (const QJsonValue& value : document.object().value(QLatin1String("items")).toArray()) {
    const QJsonObject o = value.toObject();
    auto item = std::make_shared<LibraryMediaItem>();
    item->persistentID = idOf(o, "persistentID").value_or(0);
    item->locationType = o.value(QLatin1String("locationType")).toInt(LibraryMediaItem::kLocationTypeFile);
    item->location = textOf(o, "location").value_or(QString());
    item->isDRMProtected = o.value(QLatin1String("protected")).toBool();
    item->mediaKind = o.value(QLatin1String("kind")).toInt(LibraryMediaItem::kMediaKindSong);
    item->title = textOf(o, "title").value_or(QString());
    item->sortTitle = textOf(o, "sortTitle");
    item->genre = textOf(o, "genre").value_or(QString());
    item->totalTime = quint64(o.value(QLatin1String("totalTime")).toDouble());
    item->trackNumber = quint64(o.value(QLatin1String("trackNumber")).toDouble());
    item->releaseDate = dateOf(o, "releaseDate");
    item->description = textOf(o, "description").value_or(QString());
    item->modifiedDate = dateOf(o, "modifiedDate");
    item->fileSize = quint64(o.value(QLatin1String("fileSize")).toDouble());
    if (o.contains(QLatin1String("artist"))) {
      const QJsonObject a = o.value(QLatin1String("artist")).toObject();
      item->artist = LibraryArtist{textOf(a, "name"), textOf(a, "sortName"), idOf(a, "persistentID")};
    }
    if (o.contains(QLatin1String("album"))) {
      const QJsonObject a = o.value(QLatin1String("album")).toObject();
      item->album = LibraryAlbum{textOf(a, "title"),
                                 textOf(a, "sortTitle"),
                                 textOf(a, "albumArtist"),
                                 quint64(a.value(QLatin1String("trackCount")).toDouble()),
                                 a.value(QLatin1String("compilation")).toBool(),
                                 idOf(a, "persistentID")};
    }
    if (const auto artwork = textOf(o, "artwork")) {
      const QString picture = *artwork;
      item->hasArtworkAvailable = true;
      item->artwork = [picture] {
        QFile f(picture);
        return f.open(QIODevice::ReadOnly) ? AlbumArtHelper::decodePicture(f.readAll()) : QImage();
      };
    }
    mItems.append(item);
    byId.insert(item->persistentID, item);
  }
  for (const QJsonValue& value : document.object().value(QLatin1String("playlists")).toArray()) {
    const QJsonObject o = value.toObject();
    LibraryPlaylist playlist;
    playlist.persistentID = idOf(o, "persistentID").value_or(0);
    playlist.name = textOf(o, "name").value_or(QString());
    playlist.isVisible = o.value(QLatin1String("visible")).toBool(true);
    playlist.isMaster = o.value(QLatin1String("master")).toBool();
    playlist.distinguishedKind = o.value(QLatin1String("distinguishedKind")).toInt();
    for (const QJsonValue& id : o.value(QLatin1String("items")).toArray())
      if (const LibraryMediaItemPtr item = byId.value(quint64(id.toDouble()))) playlist.items.append(item);
    mPlaylists.append(playlist);
  }
  return true;
}

// ---- The choice ----

std::shared_ptr<MusicLibrarySource> defaultMusicLibrarySource() {
  const QString choice = platform::UserDefaults::standard().stringForKey(QStringLiteral("MusicLibrarySource"));
  if (choice == QLatin1String("folder")) return std::make_shared<FolderMusicLibrarySource>();
  if (choice == QLatin1String("rhythmbox") || RhythmboxMusicLibrarySource::exists())
    return std::make_shared<RhythmboxMusicLibrarySource>();
  return std::make_shared<FolderMusicLibrarySource>();
}
