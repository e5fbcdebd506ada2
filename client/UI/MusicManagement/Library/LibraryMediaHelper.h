#pragma once
// The computer's music library read into the media models of a device's music page: only files
// the device can play (local, not copy-protected, of a supported type), each song and playlist
// marked when the device holds it already (by the device's file identities and playlist
// hashes), and album art the cache lacks handed to the cache off this thread.
//
// A reload reads the whole library on the calling thread (the page calls it off the main
// thread); the results are replaced as a whole. One reload at a time.

#include "client/UI/MusicManagement/Library/DeviceMediaLibrary.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySource.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

class AlbumArtHelper;

class LibraryMediaHelper {
 public:
  // `source` null: the one the setting "MusicLibrarySource" chooses (auto, rhythmbox, folder).
  LibraryMediaHelper(QStringList supportedMediaFileTypes, std::shared_ptr<MusicLibrarySource> source = nullptr,
                     AlbumArtHelper* albumArtHelper = nullptr);

  // Reads the library again with the device's sets (none: empty) and calls `completion` at the
  // end; false, with the reason, only when the library cannot be understood (the results are
  // then empty).
  bool reloadLibraryWithDeviceMediaHashSet(const std::optional<QSet<qint64>>& deviceMediaHashSet,
                                           const std::optional<QSet<qint64>>& devicePlaylistHashSet,
                                           const std::function<void()>& completion, Error* error = nullptr);

  const QList<SongModelPtr>& songs() const { return mSongs; }
  const QList<AlbumModelPtr>& albums() const { return mAlbums; }
  const QList<ArtistModelPtr>& artists() const { return mArtists; }
  const QList<PlaylistModelPtr>& playlists() const { return mPlaylists; }
  const QList<GenreModelPtr>& genres() const { return mGenres; }
  const QList<PodcastModelPtr>& podcasts() const { return mPodcasts; }
  const QList<AudiobookModelPtr>& audiobooks() const { return mAudiobooks; }
  const QSet<qint64>& deviceMediaHashSet() const { return mDeviceMediaHashSet; }
  const QSet<qint64>& devicePlaylistHashSet() const { return mDevicePlaylistHashSet; }
  // The files of the last reading left out as holding no sound that can be read.
  const QStringList& unreadableFiles() const { return mUnreadableFiles; }

 private:
  void loadAllMedia();
  bool takes(const LibraryMediaItem& item) const;

  QStringList mSupportedMediaFileTypes;
  std::shared_ptr<MusicLibrarySource> mSource;
  AlbumArtHelper* mAlbumArtHelper;
  QSet<qint64> mDeviceMediaHashSet, mDevicePlaylistHashSet;
  QStringList mUnreadableFiles;

  QList<SongModelPtr> mSongs;
  QList<AlbumModelPtr> mAlbums;
  QList<ArtistModelPtr> mArtists;
  QList<PlaylistModelPtr> mPlaylists;
  QList<GenreModelPtr> mGenres;
  QList<PodcastModelPtr> mPodcasts;
  QList<AudiobookModelPtr> mAudiobooks;
};

// The source the setting "MusicLibrarySource" chooses: "rhythmbox" (its database), "folder" (a
// scan of the music folders), or "auto" (the database when there is one, else the scan).
std::shared_ptr<MusicLibrarySource> defaultMusicLibrarySource();
