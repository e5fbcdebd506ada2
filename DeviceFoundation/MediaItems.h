#pragma once
// Parts of a device and targets of writes to it: media items and playlists of a device's media
// library, volumes of automotive head units, card slots, tools, and planned writes.

#include "ipc-coder/IPCCoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

class DFMediaItem {
 public:
  static constexpr char kClassName[] = "DFMediaItem";
  static constexpr qint64 kCategoryPodcast = 6;
  static constexpr qint64 kCategoryAudiobook = 7;

  DFMediaItem() = default;
  DFMediaItem(QString name, QString artist, QString album, QString genre, quint64 duration, quint64 trackNumber,
              QString filePath, qint64 categoryType, QDateTime dateModified, quint64 fileSize)
      : mName(std::move(name)),
        mArtist(std::move(artist)),
        mAlbum(std::move(album)),
        mGenre(std::move(genre)),
        mDuration(duration),
        mTrackNumber(trackNumber),
        mFilePath(std::move(filePath)),
        mCategoryType(categoryType),
        mDateModified(std::move(dateModified)),
        mFileSize(fileSize) {}

  const QString& name() const { return mName; }
  const QString& artist() const { return mArtist; }
  const QString& album() const { return mAlbum; }
  const QString& genre() const { return mGenre; }
  quint64 duration() const { return mDuration; }
  quint64 trackNumber() const { return mTrackNumber; }
  const QString& filePath() const { return mFilePath; }
  qint64 categoryType() const { return mCategoryType; }
  const QDateTime& dateModified() const { return mDateModified; }
  quint64 fileSize() const { return mFileSize; }

  bool operator==(const DFMediaItem&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mName);
    c.codeString(s.mArtist);
    c.codeString(s.mAlbum);
    c.codeString(s.mGenre);
    c.codeUnsignedInteger(s.mDuration);
    c.codeUnsignedInteger(s.mTrackNumber);
    c.codeString(s.mFilePath);
    c.codeInteger(s.mCategoryType);
    c.codeDate(s.mDateModified);
    c.codeUnsignedInteger(s.mFileSize);
  }
  CODED_RECORD_FROM_FIELDS(DFMediaItem)

 private:
  QString mName;
  QString mArtist;
  QString mAlbum;
  QString mGenre;
  quint64 mDuration = 0;
  quint64 mTrackNumber = 0;
  QString mFilePath;
  qint64 mCategoryType = 0;
  QDateTime mDateModified;
  quint64 mFileSize = 0;
};

class DFPlaylistMediaItem {
 public:
  static constexpr char kClassName[] = "DFPlaylistMediaItem";

  DFPlaylistMediaItem() = default;
  // The item count is the playlist's length on the device, which may exceed the items found.
  DFPlaylistMediaItem(QString title, QList<DFMediaItem> items, quint64 totalMediaItemsInPlaylist)
      : mPlaylistTitle(std::move(title)), mMediaItems(std::move(items)), mMediaItemCount(totalMediaItemsInPlaylist) {}

  const QString& playlistTitle() const { return mPlaylistTitle; }
  const QList<DFMediaItem>& mediaItems() const { return mMediaItems; }
  quint64 mediaItemCount() const { return mMediaItemCount; }

  bool operator==(const DFPlaylistMediaItem&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPlaylistTitle);
    c.codeRecordArray(s.mMediaItems);
    c.codeUnsignedInteger(s.mMediaItemCount);
  }
  CODED_RECORD_FROM_FIELDS(DFPlaylistMediaItem)

 private:
  QString mPlaylistTitle;
  QList<DFMediaItem> mMediaItems;
  quint64 mMediaItemCount = 0;
};

class AOEMVolume {
 public:
  static constexpr char kClassName[] = "AOEMVolume";
  static constexpr qint32 kTypeOther = 0, kTypeInternal = 1, kTypeCard = 2, kTypeDescriptionFile = 3;

  AOEMVolume() = default;
  AOEMVolume(qint64 freeSpace, qint32 permissions, qint32 volumeType)
      : mFreeSpace(freeSpace), mPermissions(permissions), mVolumeType(volumeType) {}

  qint64 freeSpace() const { return mFreeSpace; }
  qint32 permissions() const { return mPermissions; }
  qint32 volumeType() const { return mVolumeType; }
  QString description() const {
    return QStringLiteral("AOEMVolume = free:%1, per:%2, type:%3").arg(mFreeSpace).arg(mPermissions).arg(mVolumeType);
  }

  bool operator==(const AOEMVolume&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt64(s.mFreeSpace);
    c.codeInt(s.mPermissions);
    c.codeInt(s.mVolumeType);
  }
  CODED_RECORD_FROM_FIELDS(AOEMVolume)

 private:
  qint64 mFreeSpace = 0;
  qint32 mPermissions = 0;
  qint32 mVolumeType = kTypeOther;
};

// A device's card slot with the card capacities it takes. Carried by value inside ClientDevice.
class ExternalStorageLocation {
 public:
  static constexpr char kClassName[] = "ExternalStorageLocation";
  static constexpr qint64 kDefaultMaxSize = 32000000000;

  ExternalStorageLocation() = default;
  ExternalStorageLocation(QString name, QString massStorageId, QString mtpId, QString supportedFormat, qint64 minSize,
                          qint64 maxSize)
      : mName(std::move(name)),
        mMassStorageId(std::move(massStorageId)),
        mMtpId(std::move(mtpId)),
        mSupportedFormat(std::move(supportedFormat)),
        mMinSize(minSize),
        mMaxSize(maxSize) {}

  const QString& name() const { return mName; }
  const QString& massStorageId() const { return mMassStorageId; }
  const QString& mtpId() const { return mMtpId; }
  const QString& supportedFormat() const { return mSupportedFormat; }
  qint64 minSize() const { return mMinSize; }
  qint64 maxSize() const { return mMaxSize; }

  // The bounds in binary units with a margin of 1 % (sizes that are powers of two as they are).
  quint64 getCalculatedMinSize() const { return getCalculatedSize(mMinSize, 0.99f); }
  quint64 getCalculatedMaxSize() const { return getCalculatedSize(mMaxSize, 1.01f); }
  static quint64 getCalculatedSize(qint64 size, float buffer);
  static bool isPowerOfTwo(quint64 size);

  bool operator==(const ExternalStorageLocation&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mName);
    c.codeString(s.mMassStorageId);
    c.codeString(s.mMtpId);
    c.codeString(s.mSupportedFormat);
    c.codeInt64(s.mMinSize);
    c.codeInt64(s.mMaxSize);
  }
  CODED_RECORD_FROM_FIELDS(ExternalStorageLocation)

 private:
  QString mName;
  QString mMassStorageId;
  QString mMtpId;
  QString mSupportedFormat;
  qint64 mMinSize = 0;
  qint64 mMaxSize = kDefaultMaxSize;
};

// One tool a device names, and whether it is supported. Carried by value inside ClientDevice.
class SupportedTool {
 public:
  static constexpr char kClassName[] = "SupportedTool";

  SupportedTool() = default;
  SupportedTool(QString name, bool isSupported) : mName(std::move(name)), mIsSupported(isSupported) {}

  const QString& name() const { return mName; }
  bool isSupported() const { return mIsSupported; }

  bool operator==(const SupportedTool&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mName);
    c.codeBool(s.mIsSupported);
  }
  CODED_RECORD_FROM_FIELDS(SupportedTool)

 private:
  QString mName;
  bool mIsSupported = false;
};

// Storage locations of transfers: 2 the card, 4 the media area, others internal storage.
inline constexpr quint64 kStorageLocationSdCard = 2;
inline constexpr quint64 kStorageLocationMedia = 4;

// A planned write of a local file or of bytes to a path on the device (not coded).
struct DataDestination {
  QString sourcePath;
  QByteArray data;
  quint64 volume = 0;
  QString destinationPath;

  static DataDestination withSourcePath(const QString& sourcePath, quint64 volume, const QString& destinationPath) {
    return {sourcePath, {}, volume, destinationPath};
  }
  static DataDestination withData(const QByteArray& data, quint64 volume, const QString& destinationPath) {
    return {{}, data, volume, destinationPath};
  }
};

// What a download offers: its identity, address, digest and size.
struct Downloadable {
  QString downloadID;
  QUrl URL;
  QString MD5;
  quint64 size = 0;
};

// A planned write of a download to a path on the device (not coded).
struct DownloadDestination {
  Downloadable downloadable;
  quint64 volume = 0;
  QString destinationPath;
};
