#pragma once
// The computer's music library as the music pages read it: its items (songs, podcast episodes,
// audiobook parts, and whatever else a library keeps) and its playlists, with the fields the
// media models and the library reader use. A source is one way of reaching a library (a player's
// database, a folder scan, a fixture); `reload()` reads it again.

#include "platform/Error.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct LibraryArtist {
  std::optional<QString> name;
  std::optional<QString> sortName;
  std::optional<quint64> persistentID;
};

struct LibraryAlbum {
  std::optional<QString> title;
  std::optional<QString> sortTitle;
  std::optional<QString> albumArtist;
  quint64 trackCount = 0;
  bool isCompilation = false;
  std::optional<quint64> persistentID;
};

struct LibraryMediaItem {
  // `locationType`: a file on this computer; other values (cloud, stream) are never offered.
  static constexpr int kLocationTypeFile = 1;
  // `mediaKind`
  static constexpr int kMediaKindSong = 2;
  static constexpr int kMediaKindPodcast = 4;
  static constexpr int kMediaKindAudiobook = 5;

  quint64 persistentID = 0;
  int locationType = 0;
  // The file's path on the computer (empty when the item has no location).
  QString location;
  bool isDRMProtected = false;
  int mediaKind = 0;
  QString title;
  std::optional<QString> sortTitle;
  QString genre;
  quint64 totalTime = 0;  // milliseconds
  quint64 trackNumber = 0;
  std::optional<QDateTime> releaseDate;
  QString description;
  std::optional<QDateTime> modifiedDate;
  quint64 fileSize = 0;
  bool hasArtworkAvailable = false;
  // Reads the artwork when asked (a null image when it cannot be read).
  std::function<QImage()> artwork;
  // Without `artwork`: the artwork is the file's own (embedded, else a picture beside it).
  bool artworkInFile = false;
  std::optional<LibraryArtist> artist;
  std::optional<LibraryAlbum> album;
};
using LibraryMediaItemPtr = std::shared_ptr<const LibraryMediaItem>;

struct LibraryPlaylist {
  // `distinguishedKind`: the library's own lists of all music, audiobooks and podcasts.
  static constexpr int kDistinguishedKindNone = 0;
  static constexpr int kDistinguishedKindMusic = 3;
  static constexpr int kDistinguishedKindAudiobooks = 4;
  static constexpr int kDistinguishedKindPodcasts = 7;

  quint64 persistentID = 0;
  QString name;
  // Where the playlist lives in the library (a folder library: the folder of its file, below
  // the library's folder); what tells apart playlists of one name. Empty when unknown.
  QString place;
  QList<LibraryMediaItemPtr> items;
  bool isVisible = true;
  bool isMaster = false;
  int distinguishedKind = kDistinguishedKindNone;
};

class MusicLibrarySource {
 public:
  virtual ~MusicLibrarySource() = default;
  virtual QList<LibraryMediaItemPtr> allMediaItems() const = 0;
  virtual QList<LibraryPlaylist> allPlaylists() const = 0;
  // Reads the library again; false, with the reason, only when the source cannot be understood
  // (a missing library is an empty one).
  virtual bool reload(Error* error = nullptr) = 0;
  // The backend's name ("rhythmbox", "folder", "fixture"), as the usage telemetry reports it.
  virtual QString backendName() const = 0;
  // The files named as songs that the last reading left out because they hold no sound it can
  // read (a source that reads no sound files itself leaves none out).
  virtual QStringList unreadableFiles() const { return {}; }
};
