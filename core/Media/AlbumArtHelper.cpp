#include "core/Media/AlbumArtHelper.h"

#include "core/Media/MediaItem.h"
#include "core/util/NonVol.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

namespace {

QByteArray tiffBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "tiff");
  if (!writer.write(image)) {
    DLOG_ERROR("AlbumArtHelper - Could not make a TIFF picture: {}", writer.errorString());
    return {};
  }
  return bytes;
}

// Reads a picture within the limits; null when it does not decode or is too large.
QImage readPicture(QIODevice* device) {
  QImageReader reader(device);
  reader.setAllocationLimit(AlbumArtHelper::kAllocationLimitMB);
  const QSize size = reader.size();
  if (size.isValid() &&
      (size.width() > AlbumArtHelper::kMaxPictureSide || size.height() > AlbumArtHelper::kMaxPictureSide)) {
    DLOG_WARN("AlbumArtHelper - Picture of {}x{} is larger than allowed", size.width(), size.height());
    return {};
  }
  QImage image;
  if (!reader.read(&image)) return {};
  if (image.width() > AlbumArtHelper::kMaxPictureSide || image.height() > AlbumArtHelper::kMaxPictureSide) return {};
  return image;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  Error error;
  if (!platform::WholeFile::write(path, bytes, &error)) {
    DLOG_ERROR("AlbumArtHelper - Could not write {}: {}", path, error.localizedDescription());
    return false;
  }
  return true;
}

}  // namespace

AlbumArtHelper& AlbumArtHelper::sharedInstance() {
  static AlbumArtHelper instance(NonVol::mediaCachePath());
  return instance;
}

AlbumArtHelper::AlbumArtHelper(QString cachePath)
    : mCachePath(std::move(cachePath)), mUnknown(MediaItem::unknownText()) {
  const QString path = albumArtDictionaryPath();
  if (!QFileInfo::exists(path)) return;
  const QVariantMap stored = platform::PropertyList::readDictionaryForRewrite(path);
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    const QString name = it.value().toString();
    if (isPictureFileName(name)) mIndex.insert(it.key(), name);
    else DLOG_WARN("AlbumArtHelper - Ignoring index entry {} of another form", it.key());
  }
}

bool AlbumArtHelper::isUsable() const {
  // Asked when first needed: the question loads the image plugins.
  std::call_once(mUsableChecked, [this] {
    mUsable = QImageWriter::supportedImageFormats().contains("tiff");
    if (!mUsable)
      DLOG_ERROR("AlbumArtHelper - No TIFF image writer (Qt's TIFF image plugin is missing): album art is not cached");
  });
  return mUsable;
}

QString AlbumArtHelper::getCacheKeyForArtist(const QString& artist, const QString& album) {
  return platform::toHex(platform::md5((artist + QChar(0x1F) + album).toUtf8()));
}

QImage AlbumArtHelper::decodePicture(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  return readPicture(&buffer);
}

bool AlbumArtHelper::isPictureFileName(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}\\.qaf$"));
  return form.match(name).hasMatch();
}

bool AlbumArtHelper::haveCachedAlbumArtForArtist(const QString& artist, const QString& album) const {
  return haveCachedAlbumArtForKey(getCacheKeyForArtist(artist, album));
}

bool AlbumArtHelper::haveCachedAlbumArtForKey(const QString& key) const {
  QMutexLocker lock(&mLock);
  return mIndex.contains(key);
}

QImage AlbumArtHelper::getImageFromCacheForArtist(const QString& artist, const QString& album) const {
  if (artist == mUnknown || album == mUnknown) return {};
  const QString key = getCacheKeyForArtist(artist, album);
  QMutexLocker lock(&mLock);
  const QString name = mIndex.value(key);
  if (!isPictureFileName(name)) return {};
  QFile file(QDir(mCachePath).filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return readPicture(&file);
}

void AlbumArtHelper::addItemsToCache(const QHash<QString, QImage>& items) {
  if (items.isEmpty() || !isUsable()) return;
  QMutexLocker lock(&mLock);
  if (!QDir().mkpath(mCachePath)) {
    DLOG_ERROR("AlbumArtHelper - Could not create {}", mCachePath);
    return;
  }
  for (auto it = items.cbegin(); it != items.cend(); ++it) {
    const QByteArray bytes = tiffBytes(it.value());
    if (bytes.isEmpty()) continue;
    const QString name = platform::toHex(platform::md5(bytes)) + QLatin1Char('.') + QLatin1String(kPictureExtension);
    const QString path = QDir(mCachePath).filePath(name);
    if (!QFileInfo::exists(path) && !writeFile(path, bytes)) continue;
    mIndex.insert(it.key(), name);
  }
  if (Error error; !saveIndexLocked(&error)) DLOG_ERROR("AlbumArtHelper - Could not save the index: {}", error);
}

bool AlbumArtHelper::updateAlbumArtCache(Error* error) {
  QMutexLocker lock(&mLock);
  return saveIndexLocked(error);
}

bool AlbumArtHelper::saveIndexLocked(Error* error) const {
  QVariantMap stored;
  for (auto it = mIndex.cbegin(); it != mIndex.cend(); ++it) stored.insert(it.key(), it.value());
  return platform::PropertyList::write(albumArtDictionaryPath(), stored, true, error);
}

QString AlbumArtHelper::albumArtDictionaryPath() const {
  return QDir(mCachePath).filePath(QString::fromLatin1(kIndexFileName));
}

QHash<QString, QString> AlbumArtHelper::albumArtDictionary() const {
  QMutexLocker lock(&mLock);
  return mIndex;
}
