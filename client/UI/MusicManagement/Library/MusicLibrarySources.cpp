#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"

#include "UtilLib/SafeXML.h"
#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"
#include "core/Media/AlbumArtHelper.h"
#include "core/util/StringHash.h"
#include "platform/FileErrors.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <QVarLengthArray>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file:// location of the database as a path; empty for any other kind. The database's own
// form (an absolute path with its bytes percent-encoded) is decoded here, any other through QUrl.
QString pathOfLocation(std::string_view location) {
  constexpr std::string_view kPlain = "file:///";
  const auto throughUrl = [location] {
    const QUrl url(QString::fromUtf8(location.data(), qsizetype(location.size())));
    return url.isLocalFile() ? url.toLocalFile() : QString();
  };
  if (location.substr(0, kPlain.size()) != kPlain) return throughUrl();
  location.remove_prefix(kPlain.size() - 1);
  // Decoding only shortens: the bytes are written in place of a buffer of the location's size.
  QVarLengthArray<char, 512> bytes(qsizetype(location.size()));
  char* out = bytes.data();
  const char* const end = location.data() + location.size();
  for (const char* in = location.data(); in < end; ++in) {
    const char c = *in;
    if (c == '?' || c == '#') return throughUrl();
    if (c == '%' && end - in > 2) {
      const int high = hexDigit(in[1]), low = hexDigit(in[2]);
      if (high >= 0 && low >= 0) {
        *out++ = char(high * 16 + low);
        in += 2;
        continue;
      }
    }
    *out++ = c;
  }
  return QString::fromUtf8(bytes.data(), qsizetype(out - bytes.data()));
}

// A path as QDir::cleanPath gives it, without the work for the paths that are clean already.
QString cleanedPath(const QString& path) {
  const QChar* const text = path.constData();
  const qsizetype size = path.size();
  bool clean = !path.startsWith(QLatin1Char('.')) && (size < 2 || !path.endsWith(QLatin1Char('/')));
  // No "//" and no "/." anywhere.
  for (qsizetype i = 0; clean && i + 1 < size; ++i)
    if (text[i] == QLatin1Char('/') && (text[i + 1] == QLatin1Char('/') || text[i + 1] == QLatin1Char('.')))
      clean = false;
  return clean ? path : QDir::cleanPath(path);
}

// The database's times are seconds since the epoch, in UTC (as the folder scan's times are: a
// time in UTC needs no zone of its own).
QDateTime utcFromSeconds(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number of the database; 0 when the text is not one.
template <typename Number>
Number numberOf(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Number value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() ? value : Number(0);
}

// The fields of a database entry this reader takes, by the names of their elements.
enum Field {
  kTitle,
  kTitleSort,
  kGenre,
  kArtist,
  kArtistSort,
  kAlbum,
  kAlbumSort,
  kAlbumArtist,
  kTrackNumber,
  kDuration,
  kFileSize,
  kLocation,
  kMountPoint,
  kModified,
  kPosted,
  kDescription,
  kHidden,
  kFieldCount
};
constexpr std::string_view kFieldNames[kFieldCount] = {
    "title",        "title-sortname", "genre",    "artist",    "mb-artistsortname", "album",      "album-sortname",
    "album-artist", "track-number",   "duration", "file-size", "location",          "mountpoint", "mtime",
    "post-time",    "description",    "hidden"};

// The field an element name is, or -1; looked up among the names of its first letter (every
// entry has a dozen elements).
int fieldNamed(std::string_view name) {
  struct Letters {
    std::array<std::array<qint8, kFieldCount + 1>, 26> fields{};
    Letters() {
      for (auto& letter : fields) letter.fill(-1);
      std::array<int, 26> counts{};
      for (int i = 0; i < kFieldCount; ++i) {
        const int letter = kFieldNames[i].front() - 'a';
        fields[size_t(letter)][size_t(counts[size_t(letter)]++)] = qint8(i);
      }
    }
  };
  static const Letters letters;
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return -1;
  for (const qint8 field : letters.fields[size_t(name.front() - 'a')]) {
    if (field < 0) return -1;
    if (kFieldNames[field] == name) return field;
  }
  return -1;
}

// The songs and downloaded podcast episodes of a Rhythmbox database, read as the parser meets
// them: each entry's fields are gathered (the text of the field's element and all below it; a
// later element of the same name replaces an earlier one), and the entry is made into an item
// at its end.
class RhythmdbReader : public SafeXMLHandler {
 public:
  RhythmdbReader(QList<LibraryMediaItemPtr>& items, const QSet<QString>& playlistLocations,
                 QHash<QString, LibraryMediaItemPtr>& byLocation)
      : mItems(items), mPlaylistLocations(playlistLocations), mByLocation(byLocation) {}

  void startElement(std::string_view name, const Attribute* attributes, int count, int depth) override {
    if (depth == 1) {
      mKind = Kind::Other;
      if (name != "entry") return;
      for (int i = 0; i < count; ++i) {
        if (attributes[i].name != "type") continue;
        mKind = attributes[i].value == "song"           ? Kind::Song
                : attributes[i].value == "podcast-post" ? Kind::Podcast
                                                        : Kind::Other;
      }
      for (Value& value : mValues) {
        value.present = false;
        value.text.clear();
      }
      mField = -1;
    } else if (depth == 2 && mKind != Kind::Other) {
      mField = fieldNamed(name);
      if (mField < 0) return;
      mValues[mField].present = true;
      mValues[mField].text.clear();
    }
  }
  void characters(std::string_view text) override {
    if (mKind != Kind::Other && mField >= 0) mValues[mField].text.append(text);
  }
  void endElement(int depth) override {
    if (depth == 2) mField = -1;
    if (depth != 1 || mKind == Kind::Other) return;
    finishEntry(mKind == Kind::Podcast);
    mKind = Kind::Other;
  }

 private:
  enum class Kind { Other, Song, Podcast };
  struct Value {
    bool present = false;
    std::string text;
  };

  std::string_view raw(Field field) const { return mValues[field].text; }
  QString text(Field field) const {
    const std::string& text = mValues[field].text;
    return mValues[field].present ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString();
  }
  std::optional<QString> optional(Field field) const {
    return mValues[field].text.empty() ? std::nullopt : std::optional<QString>(text(field));
  }
  // Names repeat over a library's entries (a few hundred artists for thousands of songs): each
  // distinct one is made once and its string shared by all its entries.
  std::optional<QString> name(Field field) {
    const std::string& text = mValues[field].text;
    if (text.empty()) return std::nullopt;
    auto it = mNames.find(std::string_view(text));
    if (it == mNames.end()) it = mNames.emplace(text, QString::fromUtf8(text.data(), qsizetype(text.size()))).first;
    return it->second;
  }

  void finishEntry(bool podcast) {
    if (trimmed(raw(kHidden)) == "1") return;
    // A downloaded episode's file is its mount point; a song's is its location.
    QString path = pathOfLocation(podcast ? raw(kMountPoint) : raw(kLocation));
    if (path.isEmpty() && podcast) path = pathOfLocation(raw(kLocation));
    auto item = std::make_shared<LibraryMediaItem>();
    item->location = path;
    item->locationType = path.isEmpty() ? 0 : LibraryMediaItem::kLocationTypeFile;
    // The database's paths are absolute; they are made canonical without asking the disk.
    item->persistentID = music_library::persistentIDForPath(cleanedPath(path));
    item->title = text(kTitle);
    item->sortTitle = optional(kTitleSort);
    item->genre = mValues[kGenre].present ? name(kGenre).value_or(QString::fromUtf8("", 0)) : QString();
    item->totalTime = numberOf<quint64>(raw(kDuration)) * 1000;
    item->trackNumber = numberOf<quint64>(raw(kTrackNumber));
    item->fileSize = numberOf<quint64>(raw(kFileSize));
    item->description = text(kDescription);
    if (const qint64 mtime = numberOf<qint64>(raw(kModified)); mtime > 0) item->modifiedDate = utcFromSeconds(mtime);
    if (podcast) {
      if (const qint64 posted = numberOf<qint64>(raw(kPosted)); posted > 0) item->releaseDate = utcFromSeconds(posted);
    }
    item->isDRMProtected = music_library::isProtectedFile(path);
    item->mediaKind = music_library::mediaKindFor(path, item->genre, podcast);
    const std::optional<QString> artist = name(kArtist);
    item->artist = LibraryArtist{artist, name(kArtistSort),
                                 artist ? std::optional<quint64>(utl::stableStringHash(*artist)) : std::nullopt};
    const std::optional<QString> album = name(kAlbum);
    const std::optional<QString> albumArtist = name(kAlbumArtist);
    LibraryAlbum albumRecord{album, name(kAlbumSort), albumArtist, 0, false, std::nullopt};
    // The hash of album, U+001F and album artist (else artist), hashed on without joining them.
    if (album) {
      constexpr char16_t kSeparator = 0x1F;
      const QStringView by = albumArtist ? QStringView(*albumArtist) : artist ? QStringView(*artist) : QStringView();
      albumRecord.persistentID =
          utl::stableStringHash(by, utl::stableStringHash(QStringView(&kSeparator, 1), utl::stableStringHash(*album)));
    }
    item->album = albumRecord;
    if (!path.isEmpty()) {
      item->artworkInFile = true;
      item->hasArtworkAvailable = true;
    }
    mItems.append(item);
    // Only the entries a playlist names are looked up by their location.
    if (!mPlaylistLocations.isEmpty() && !raw(kLocation).empty()) {
      const QString location = text(kLocation);
      if (mPlaylistLocations.contains(location)) mByLocation.insert(location, item);
    }
  }

  QList<LibraryMediaItemPtr>& mItems;
  const QSet<QString>& mPlaylistLocations;
  QHash<QString, LibraryMediaItemPtr>& mByLocation;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  Kind mKind = Kind::Other;
  int mField = -1;
  Value mValues[kFieldCount];
  std::unordered_map<std::string, QString, NameHash, std::equal_to<>> mNames;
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
  // One hasher for each thread, made once: a library reads thousands of paths.
  thread_local QCryptographicHash sha1(QCryptographicHash::Sha1);
  sha1.reset();
  sha1.addData(canonicalPath.toUtf8());
  const QByteArrayView digest = sha1.resultView();
  quint64 id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | quint8(digest[i]);
  return id;
}

QStringView fileSuffixView(QStringView path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (path[i] == QLatin1Char('/')) break;
    if (path[i] == QLatin1Char('.')) return path.mid(i + 1);
  }
  return {};
}

bool isProtectedFile(const QString& path) {
  const QStringView suffix = fileSuffixView(path);
  if (suffix.size() != 2 && suffix.size() != 3) return false;
  for (const char* kind : {"m4p", "aa", "aax"})
    if (suffix.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int mediaKindFor(const QString& path, const QString& genre, bool podcast, const QStringList& roots) {
  const auto under = [&](const QString& folder) {
    for (const QString& root : roots)
      if (path.startsWith(root + QLatin1Char('/') + folder + QLatin1Char('/'), Qt::CaseInsensitive)) return true;
    return false;
  };
  // Texts of other lengths are never equal, whatever their case.
  const auto same = [](QStringView text, QLatin1String name) {
    return text.size() == name.size() && text.compare(name, Qt::CaseInsensitive) == 0;
  };
  if (same(fileSuffixView(path), QLatin1String("m4b")) || same(genre, QLatin1String("Audiobook")) ||
      same(genre, QLatin1String("Audiobooks")) || under(QStringLiteral("Audiobooks")))
    return LibraryMediaItem::kMediaKindAudiobook;
  if (podcast || same(genre, QLatin1String("Podcast")) || under(QStringLiteral("Podcasts")))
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
  // The static playlists first (a small file), so that the database's entries are looked up by
  // location only where a playlist names them.
  struct Playlist {
    QString name;
    QStringList locations;
  };
  QList<Playlist> playlists;
  QSet<QString> playlistLocations;
  QFile playlistsFile(mFolder + QStringLiteral("/playlists.xml"));
  if (playlistsFile.open(QIODevice::ReadOnly)) {
    const XmlDocument lists =
        parseLargeSafeXML(playlistsFile.readAll(), kMaximumDatabaseSize, kMaximumDatabaseElements, error);
    if (!lists) return false;
    for (const xmlNode* node : childElements(xmlDocGetRootElement(lists.get()))) {
      if (xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("playlist")) != 0) continue;
      if (attribute(node, "type") != QLatin1String("static")) continue;
      Playlist playlist{attribute(node, "name"), {}};
      for (const xmlNode* entry : childElements(node)) playlist.locations.append(xmlStringValue(entry));
      for (const QString& location : std::as_const(playlist.locations)) playlistLocations.insert(location);
      playlists.append(playlist);
    }
  }
  QHash<QString, LibraryMediaItemPtr> byLocation;
  RhythmdbReader reader(mItems, playlistLocations, byLocation);
  if (!readLargeSafeXML(database.readAll(), kMaximumDatabaseSize, kMaximumDatabaseElements, reader, error)) {
    mItems.clear();
    return false;
  }
  for (const Playlist& playlist : std::as_const(playlists)) {
    LibraryPlaylist list;
    list.name = playlist.name;
    list.persistentID = music_library::persistentIDForPath(QStringLiteral("playlist:") + playlist.name);
    for (const QString& location : playlist.locations)
      if (const LibraryMediaItemPtr item = byLocation.value(location)) list.items.append(item);
    mPlaylists.append(list);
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
