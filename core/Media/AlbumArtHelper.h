#pragma once
// The album-art cache: pictures read from devices, kept on the computer so the music pages can
// show them without asking the device again.
//
// Each distinct picture is one TIFF file in the media cache folder, named by the MD5 of its TIFF
// bytes with the extension "qaf", so albums with the same picture share one file. The index
// "mediaContentCache.qac", a property list in the same folder, maps the key of an album to its
// file name; it is loaded when the cache is made and saved after each addition. Each program
// has its own instance and does not see additions the other program makes later.
//
// Pictures come from devices and are outside input: they are decoded with an allocation limit
// and a size cap, and index entries are used only when they name a file of the cache's own form.

#include "platform/Error.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <mutex>
#include <optional>

class AlbumArtHelper {
 public:
  static constexpr char kIndexFileName[] = "mediaContentCache.qac";
  static constexpr char kPictureExtension[] = "qaf";
  // Largest picture accepted, per side, and the decoder's memory limit in megabytes.
  static constexpr int kMaxPictureSide = 4096;
  static constexpr int kAllocationLimitMB = 128;

  // The instance of the program, over NonVol::mediaCachePath().
  static AlbumArtHelper& sharedInstance();
  // A cache over the given folder.
  explicit AlbumArtHelper(QString cachePath);
  AlbumArtHelper(const AlbumArtHelper&) = delete;
  AlbumArtHelper& operator=(const AlbumArtHelper&) = delete;

  // MD5 (lowercase hexadecimal) of the UTF-8 bytes of artist, U+001F and album.
  static QString getCacheKeyForArtist(const QString& artist, const QString& album);
  // A picture from encoded bytes, within the limits; null when it cannot be decoded.
  static QImage decodePicture(const QByteArray& bytes);

  // False when the platform cannot write TIFF pictures: nothing is added to the cache then.
  bool isUsable() const;
  bool haveCachedAlbumArtForArtist(const QString& artist, const QString& album) const;
  bool haveCachedAlbumArtForKey(const QString& key) const;
  // Null when the album has none, or the artist or album is the "Unknown" text.
  QImage getImageFromCacheForArtist(const QString& artist, const QString& album) const;
  // Key → picture; pictures are written once, the index saved once at the end.
  void addItemsToCache(const QHash<QString, QImage>& items);
  bool updateAlbumArtCache(Error* error = nullptr);
  QString albumArtDictionaryPath() const;
  QHash<QString, QString> albumArtDictionary() const;

  // True for the form of a picture file name: 32 lowercase hexadecimal digits, ".qaf".
  static bool isPictureFileName(const QString& name);

 private:
  bool saveIndexLocked(Error* error = nullptr) const;

  const QString mCachePath;
  const QString mUnknown;
  mutable std::once_flag mUsableChecked;
  mutable bool mUsable = false;
  mutable QMutex mLock;
  QHash<QString, QString> mIndex;
};
