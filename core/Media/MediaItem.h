#pragma once
// Songs, podcast episodes and audiobooks as they move between the computer's music library and
// a device, playlists of them, the outcome of one item of a media operation, and the requests of
// the media operations. All cross the IPC connection by copy.

#include "DeviceFoundation/MediaItems.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class MediaItem {
 public:
  static constexpr char kClassName[] = "MediaItem";
  static constexpr quint64 kCategoryMusic = 4;
  static constexpr quint64 kCategoryPodcast = 6;
  static constexpr quint64 kCategoryAudiobook = 7;

  MediaItem() = default;
  MediaItem(QString name, QString artist, QString album, QString genre, quint64 duration, quint64 trackNumber,
            QString filePath, quint64 categoryType, QDateTime dateModified, quint64 fileSize);
  // An item a device reported; a missing name, artist, album or genre becomes the "Unknown" text.
  static MediaItem initWithDFMediaItem(const DFMediaItem& item);
  // This item at another path; the identity value follows the new file name.
  MediaItem withNewFilePath(const QString& newFilePath) const;

  // The user interface's text for a missing name, artist, album or genre.
  static QString unknownText();
  // The identity value of a file: the string hash of its file name XOR its size.
  static quint64 hashForFile(const QString& filePath, quint64 fileSize);

  const QString& name() const { return mFields.name(); }
  const QString& artist() const { return mFields.artist(); }
  const QString& album() const { return mFields.album(); }
  const QString& genre() const { return mFields.genre(); }
  quint64 duration() const { return mFields.duration(); }
  quint64 trackNumber() const { return mFields.trackNumber(); }
  const QString& filePath() const { return mFields.filePath(); }
  quint64 categoryType() const { return quint64(mFields.categoryType()); }
  const QDateTime& dateModified() const { return mFields.dateModified(); }
  quint64 fileSize() const { return mFields.fileSize(); }
  quint64 mediaItemHash() const { return mMediaItemHash; }
  // Set by the user interface when the device holds the item; stays behind on the connection.
  bool isOnDevice() const { return mIsOnDevice; }
  void setIsOnDevice(bool v) { mIsOnDevice = v; }

  QString description() const;
  // The same file: equal identity values, wherever the files lie.
  friend bool operator==(const MediaItem& a, const MediaItem& b) { return a.mMediaItemHash == b.mMediaItemHash; }
  friend size_t qHash(const MediaItem& item, size_t seed = 0) { return size_t(item.mMediaItemHash) ^ seed; }
  // Every field alike (for checks that care about more than identity).
  bool hasSameFields(const MediaItem& other) const;

  // The ten fields of a device item in its order (the kind coded as a signed integer), then the
  // identity value.
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    DFMediaItem::codeFields(s.mFields, c);
    c.codeUnsignedInteger(s.mMediaItemHash);
  }
  CODED_RECORD_FROM_FIELDS(MediaItem)

 private:
  DFMediaItem mFields;
  quint64 mMediaItemHash = 0;
  bool mIsOnDevice = false;
};

class PlaylistMediaItem {
 public:
  static constexpr char kClassName[] = "PlaylistMediaItem";

  PlaylistMediaItem() = default;
  PlaylistMediaItem(QString playlistTitle, QList<MediaItem> mediaItems);
  static PlaylistMediaItem initWithDFPlaylistItem(const DFPlaylistMediaItem& playlist);
  static QList<MediaItem> getMediaItemsFromDFMediaItems(const QList<DFMediaItem>& items);

  const QString& playlistTitle() const { return mPlaylistTitle; }
  const QList<MediaItem>& mediaItems() const { return mMediaItems; }
  quint64 mediaItemCount() const { return mMediaItemCount; }
  // Made from the title and the distinct entries in order; 0 for a playlist that came over the
  // connection.
  quint64 playlistMediaItemHash() const { return mPlaylistMediaItemHash; }

  QString description() const;
  // Playlists are the same when their titles are.
  friend bool operator==(const PlaylistMediaItem& a, const PlaylistMediaItem& b) {
    return a.mPlaylistTitle == b.mPlaylistTitle;
  }
  // Hashed like the equality compares, by title (the playlist hash differs between playlists
  // that compare equal, and is 0 after the connection).
  friend size_t qHash(const PlaylistMediaItem& p, size_t seed = 0) { return qHash(p.mPlaylistTitle, seed); }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPlaylistTitle);
    c.codeRecordArray(s.mMediaItems);
    c.codeUnsignedInteger(s.mMediaItemCount);
  }
  CODED_RECORD_FROM_FIELDS(PlaylistMediaItem)

 private:
  QString mPlaylistTitle;
  QList<MediaItem> mMediaItems;
  quint64 mMediaItemCount = 0;
  quint64 mPlaylistMediaItemHash = 0;
};

// The outcome of one item of a media operation.
class TransferableMediaItem {
 public:
  static constexpr char kClassName[] = "TransferableMediaItem";
  static constexpr qint64 kTransferred = 0;
  static constexpr qint64 kDeviceFull = 1;
  static constexpr qint64 kDeviceNotConnected = 2;
  static constexpr qint64 kCanceled = 3;
  static constexpr qint64 kFailed = 4;

  TransferableMediaItem() = default;
  TransferableMediaItem(MediaItem mediaItem, qint64 transferStatus, std::optional<Error> error)
      : mMediaItem(std::move(mediaItem)), mTransferStatus(transferStatus), mError(std::move(error)) {}

  // After a successful copy to the device, the item at its path there.
  const MediaItem& mediaItem() const { return mMediaItem; }
  qint64 transferStatus() const { return mTransferStatus; }
  const std::optional<Error>& error() const { return mError; }

  bool operator==(const TransferableMediaItem&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mMediaItem);
    c.codeInteger(s.mTransferStatus);
    c.codeError(s.mError);
  }
  CODED_RECORD_FROM_FIELDS(TransferableMediaItem)

 private:
  MediaItem mMediaItem;
  qint64 mTransferStatus = kTransferred;
  std::optional<Error> mError;
};

// A list of media records for one device; the requests below name the list after what it holds.
template <typename Item>
class UnitMediaRequest {
 public:
  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }

  bool operator==(const UnitMediaRequest&) const = default;

 protected:
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mItems);
    c.codeUInt32(s.mUnitID);
  }

  QList<Item> mItems;
  quint32 mUnitID = 0;
};

#define OSTREL_MEDIA_REQUEST(Class, Item, items, setItems) \
  class Class : public UnitMediaRequest<Item> {            \
   public:                                                 \
    static constexpr char kClassName[] = #Class;           \
    const QList<Item>& items() const { return mItems; }    \
    void setItems(const QList<Item>& v) { mItems = v; }    \
    CODED_RECORD_FROM_FIELDS(Class)                        \
  };

// The items to copy to the device.
OSTREL_MEDIA_REQUEST(WriteMediaFilesRequest, MediaItem, mediaItems, setMediaItems)
// The items to delete from the device.
OSTREL_MEDIA_REQUEST(RemoveMediaFilesRequest, MediaItem, mediaItems, setMediaItems)
OSTREL_MEDIA_REQUEST(WriteMediaPlaylistRequest, PlaylistMediaItem, playlists, setPlaylists)
OSTREL_MEDIA_REQUEST(RemoveMediaPlaylistsRequest, PlaylistMediaItem, playlists, setPlaylists)
#undef OSTREL_MEDIA_REQUEST

// The items whose album art is wanted; the unit id is coded at the full integer width.
class LoadDeviceAlbumArtRequest {
 public:
  static constexpr char kClassName[] = "LoadDeviceAlbumArtRequest";

  const QList<MediaItem>& mediaItems() const { return mMediaItems; }
  void setMediaItems(const QList<MediaItem>& v) { mMediaItems = v; }
  quint64 unitID() const { return mUnitID; }
  void setUnitID(quint64 v) { mUnitID = v; }

  bool operator==(const LoadDeviceAlbumArtRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mMediaItems);
    c.codeUnsignedInteger(s.mUnitID);
  }
  CODED_RECORD_FROM_FIELDS(LoadDeviceAlbumArtRequest)

 private:
  QList<MediaItem> mMediaItems;
  quint64 mUnitID = 0;
};

void registerMediaRecordClasses();
