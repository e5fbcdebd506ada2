#include "core/Media/MediaItem.h"

#include "core/util/DodozeBundles.h"
#include "core/util/StringHash.h"

#include <QSet>

namespace {

QString orUnknown(const QString& text) { return text.isEmpty() ? MediaItem::unknownText() : text; }

QStringView lastPathComponent(QStringView path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

MediaItem::MediaItem(QString name, QString artist, QString album, QString genre, quint64 duration, quint64 trackNumber,
                     QString filePath, quint64 categoryType, QDateTime dateModified, quint64 fileSize)
    : mName(std::move(name)),
      mArtist(std::move(artist)),
      mAlbum(std::move(album)),
      mGenre(std::move(genre)),
      mDuration(duration),
      mTrackNumber(trackNumber),
      mFilePath(std::move(filePath)),
      mCategoryType(categoryType),
      mDateModified(std::move(dateModified)),
      mFileSize(fileSize),
      mMediaItemHash(hashForFile(mFilePath, mFileSize)) {}

MediaItem MediaItem::initWithDFMediaItem(const DFMediaItem& item) {
  return MediaItem(orUnknown(item.name()), orUnknown(item.artist()), orUnknown(item.album()), orUnknown(item.genre()),
                   item.duration(), item.trackNumber(), item.filePath(), quint64(item.categoryType()),
                   item.dateModified(), item.fileSize());
}

MediaItem MediaItem::withNewFilePath(const QString& newFilePath) const {
  return MediaItem(name(), artist(), album(), genre(), duration(), trackNumber(), newFilePath, categoryType(),
                   dateModified(), fileSize());
}

QString MediaItem::unknownText() { return DodozeBundles::getClientLocalizedString(QStringLiteral("Unknown")); }

quint64 MediaItem::hashForFile(const QString& filePath, quint64 fileSize) {
  return utl::stableStringHash(lastPathComponent(filePath)) ^ fileSize;
}

bool MediaItem::hasSameFields(const MediaItem& o) const {
  return mName == o.mName && mArtist == o.mArtist && mAlbum == o.mAlbum && mGenre == o.mGenre &&
         mDuration == o.mDuration && mTrackNumber == o.mTrackNumber && mFilePath == o.mFilePath &&
         mCategoryType == o.mCategoryType && mDateModified == o.mDateModified && mFileSize == o.mFileSize &&
         mMediaItemHash == o.mMediaItemHash;
}

QString MediaItem::description() const {
  return QStringLiteral("MediaItem: ") + QStringLiteral("\nName: %1").arg(name()) +
         QStringLiteral("\nArtist: %1").arg(artist()) + QStringLiteral("\nAlbum: %1").arg(album()) +
         QStringLiteral("\nGenre: %1").arg(genre()) + QStringLiteral("\nDuration: %1").arg(duration()) +
         QStringLiteral("\nTrack Number: %1").arg(trackNumber()) + QStringLiteral("\nFile Path: %1").arg(filePath()) +
         QStringLiteral("\nCategory Type: %1").arg(quint32(categoryType())) +
         QStringLiteral("\nDate Modified: %1").arg(dateModified().toString(Qt::ISODate)) +
         QStringLiteral("\nFile Size: %1").arg(fileSize());
}

PlaylistMediaItem::PlaylistMediaItem(QString playlistTitle, QList<MediaItem> mediaItems)
    : mPlaylistTitle(std::move(playlistTitle)),
      mMediaItems(std::move(mediaItems)),
      mMediaItemCount(quint64(mMediaItems.size())) {
  quint64 hash = utl::stableStringHash(mPlaylistTitle) + 31;
  QSet<quint64> seen;
  for (const MediaItem& item : mMediaItems) {
    if (seen.contains(item.mediaItemHash())) continue;
    seen.insert(item.mediaItemHash());
    hash = hash * 31 + item.mediaItemHash();
  }
  mPlaylistMediaItemHash = hash;
}

QList<MediaItem> PlaylistMediaItem::getMediaItemsFromDFMediaItems(const QList<DFMediaItem>& items) {
  QList<MediaItem> out;
  out.reserve(items.size());
  for (const DFMediaItem& item : items) out.append(MediaItem::initWithDFMediaItem(item));
  return out;
}

PlaylistMediaItem PlaylistMediaItem::initWithDFPlaylistItem(const DFPlaylistMediaItem& playlist) {
  return PlaylistMediaItem(playlist.playlistTitle(), getMediaItemsFromDFMediaItems(playlist.mediaItems()));
}

QString PlaylistMediaItem::description() const {
  return QStringLiteral("PlaylistMediaItem: ") + QStringLiteral("\nTitle: %1").arg(mPlaylistTitle) +
         QStringLiteral("\nMediaItemCount: %1").arg(mMediaItemCount);
}
