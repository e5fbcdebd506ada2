#pragma once
// The ways this program reaches the computer's music library:
//
// - RhythmboxMusicLibrarySource: the database of Rhythmbox, the desktop's player
//   ($XDG_DATA_HOME/rhythmbox/rhythmdb.xml and playlists.xml): its songs and downloaded podcast
//   episodes (the feed's title is the album, the post time the release date), its static
//   playlists; automatic playlists and the play queue are left out.
// - FolderMusicLibrarySource: a scan of the music folder (XDG) and of the folders of the setting
//   "MusicLibraryFolders", tags read from the files; playlists are the .m3u, .m3u8, .pls and
//   .xspf files there, named by their base names. The scan reads regular files only, never
//   follows a link out of its folders, and counts a playlist entry only when it is a regular
//   file inside them.
// - FixtureMusicLibrarySource: a library described in JSON, for tests.
//
// Both real sources: artwork embedded in the file, else a cover.jpg or folder.jpg beside it,
// read within the album-art cache's limits; audiobooks are .m4b files, the genre "Audiobook" or
// "Audiobooks" or a file under an "Audiobooks" folder; .m4p, .aa and .aax files count as
// copy-protected; an item's persistent id is the first 8 bytes of the SHA-1 of its canonical
// path. A missing library is an empty one; only a library that cannot be understood is an error.

#include "client/UI/MusicManagement/Library/MusicLibrarySource.h"

#include <QStringList>

// The state both real sources share: the items and playlists of the last reading.
class LoadedMusicLibrarySource : public MusicLibrarySource {
 public:
  QList<LibraryMediaItemPtr> allMediaItems() const override { return mItems; }
  QList<LibraryPlaylist> allPlaylists() const override { return mPlaylists; }

 protected:
  QList<LibraryMediaItemPtr> mItems;
  QList<LibraryPlaylist> mPlaylists;
};

class RhythmboxMusicLibrarySource : public LoadedMusicLibrarySource {
 public:
  // `folder` empty: $XDG_DATA_HOME/rhythmbox.
  explicit RhythmboxMusicLibrarySource(QString folder = {});
  bool reload(Error* error = nullptr) override;
  QString backendName() const override { return QStringLiteral("rhythmbox"); }
  // Whether the folder holds a database.
  static bool exists(const QString& folder = {});
  static QString defaultFolder();

 private:
  QString mFolder;
};

class FolderMusicLibrarySource : public LoadedMusicLibrarySource {
 public:
  // `roots` empty: the XDG music folder and the setting "MusicLibraryFolders".
  explicit FolderMusicLibrarySource(QStringList roots = {});
  bool reload(Error* error = nullptr) override;
  QString backendName() const override { return QStringLiteral("folder"); }
  // The files with a song's suffix that hold no playable sound, by their full paths.
  QStringList unreadableFiles() const override { return mUnreadable; }
  static QStringList defaultRoots();

 private:
  QStringList mRoots;
  QStringList mUnreadable;
};

class FixtureMusicLibrarySource : public LoadedMusicLibrarySource {
 public:
  explicit FixtureMusicLibrarySource(QString path) : mPath(std::move(path)) {}
  bool reload(Error* error = nullptr) override;
  QString backendName() const override { return QStringLiteral("fixture"); }

 private:
  QString mPath;
};

namespace music_library {
// The first 8 bytes of the SHA-1 of the path, as a number.
quint64 persistentIDForPath(const QString& canonicalPath);
// The kind and protection a file's place, name and genre give it.
int mediaKindFor(const QString& path, const QString& genre, bool podcast, const QStringList& roots = {});
bool isProtectedFile(const QString& path);
// The part of the file name after its last dot (as QFileInfo::suffix gives it, without asking the disk).
QStringView fileSuffixView(QStringView path);
// The picture beside a file (cover.jpg, folder.jpg), read within the cache's limits.
QImage folderArtwork(const QString& filePath);
// The picture embedded in the file, else the one beside it; null when there is none.
QImage artworkOfFile(const QString& filePath);
}  // namespace music_library
