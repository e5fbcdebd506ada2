// The album-art cache in a folder of its own: keys, shared picture files, the index across a
// restart, and index entries or pictures that must not be trusted.

#include "core/Media/AlbumArtHelper.h"
#include "platform/PropertyList.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QImage picture(QRgb colour, int side = 16) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(colour);
  image.setPixel(1, 2, qRgb(1, 2, 3));
  return image;
}

QStringList pictureFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.qaf")}, QDir::Files, QDir::Name);
}

class albumartCache : public ::testing::Test {
 protected:
  QString folder() const { return mDir.filePath(QStringLiteral("MediaCache")); }
  QTemporaryDir mDir;
};

TEST_F(albumartCache, KeysSeparateArtistFromAlbum) {
  EXPECT_NE(AlbumArtHelper::getCacheKeyForArtist("A", "BC"), AlbumArtHelper::getCacheKeyForArtist("AB", "C"));
  EXPECT_EQ(AlbumArtHelper::getCacheKeyForArtist("A", "BC"), AlbumArtHelper::getCacheKeyForArtist("A", "BC"));
  const QString key = AlbumArtHelper::getCacheKeyForArtist(QString::fromUtf8("Bj\xC3\xB6rk"), "Post");
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(key, key.toLower());
}

TEST_F(albumartCache, PicturesAreSharedAndFoundAfterARestart) {
  ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("tiff")) << "Qt's TIFF image plugin is missing";
  const QString keyA = AlbumArtHelper::getCacheKeyForArtist("Artist", "First");
  const QString keyB = AlbumArtHelper::getCacheKeyForArtist("Artist", "Second");
  const QString keyC = AlbumArtHelper::getCacheKeyForArtist("Other", "Third");
  const QString unknownKey = AlbumArtHelper::getCacheKeyForArtist("Unknown", "First");
  {
    AlbumArtHelper cache(folder());
    ASSERT_TRUE(cache.isUsable());
    EXPECT_TRUE(cache.albumArtDictionary().isEmpty());
    cache.addItemsToCache({});
    EXPECT_FALSE(QDir(folder()).exists());  // nothing to add creates nothing
    cache.addItemsToCache({{keyA, picture(qRgb(200, 0, 0))},
                           {keyB, picture(qRgb(200, 0, 0))},
                           {keyC, picture(qRgb(0, 0, 200))},
                           {unknownKey, picture(qRgb(0, 200, 0))}});
    EXPECT_EQ(pictureFiles(folder()).size(), 3);  // the shared picture written once
    EXPECT_EQ(cache.albumArtDictionary().size(), 4);
    EXPECT_EQ(cache.albumArtDictionary().value(keyA), cache.albumArtDictionary().value(keyB));
    EXPECT_TRUE(cache.haveCachedAlbumArtForArtist("Unknown", "First"));
    EXPECT_TRUE(cache.getImageFromCacheForArtist("Unknown", "First").isNull());
    EXPECT_TRUE(cache.getImageFromCacheForArtist("Artist", "Unknown").isNull());
  }
  AlbumArtHelper restarted(folder());
  EXPECT_TRUE(restarted.haveCachedAlbumArtForArtist("Artist", "First"));
  const QImage found = restarted.getImageFromCacheForArtist("Artist", "Second");
  ASSERT_FALSE(found.isNull());
  EXPECT_EQ(found.pixel(5, 5), qRgb(200, 0, 0));
  EXPECT_EQ(found.pixel(1, 2), qRgb(1, 2, 3));
  EXPECT_EQ(restarted.getImageFromCacheForArtist("Other", "Third").pixel(0, 0), qRgb(0, 0, 200));
  EXPECT_TRUE(restarted.getImageFromCacheForArtist("Nobody", "Nothing").isNull());
  EXPECT_TRUE(restarted.getImageFromCacheForArtist("Unknown", "First").isNull());
  // Adding the same picture again writes no new file.
  restarted.addItemsToCache({{AlbumArtHelper::getCacheKeyForArtist("New", "One"), picture(qRgb(0, 0, 200))}});
  EXPECT_EQ(pictureFiles(folder()).size(), 3);
}

TEST_F(albumartCache, UntrustedIndexEntriesAndPicturesAreIgnored) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  const QString good = AlbumArtHelper::getCacheKeyForArtist("A", "Good");
  const QString escape = AlbumArtHelper::getCacheKeyForArtist("A", "Escape");
  const QString missing = AlbumArtHelper::getCacheKeyForArtist("A", "Missing");
  const QString notAPicture = AlbumArtHelper::getCacheKeyForArtist("A", "Broken");
  const QString brokenName = QString(32, QLatin1Char('b')) + QStringLiteral(".qaf");
  {
    QFile broken(QDir(folder()).filePath(brokenName));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
  }
  // A huge picture declared in a tiny PNG must not be decoded.
  const QString hugeName = QString(32, QLatin1Char('c')) + QStringLiteral(".qaf");
  ASSERT_TRUE(
      picture(qRgb(1, 1, 1), AlbumArtHelper::kMaxPictureSide + 1).save(QDir(folder()).filePath(hugeName), "PNG"));
  const QString huge = AlbumArtHelper::getCacheKeyForArtist("A", "Huge");
  ASSERT_TRUE(platform::PropertyList::write(QDir(folder()).filePath("mediaContentCache.qac"),
                                            QVariantMap{{escape, "../../outside.qaf"},
                                                        {good, QString(32, QLatin1Char('a')) + ".qaf"},
                                                        {missing, QString(32, QLatin1Char('d')) + ".qaf"},
                                                        {notAPicture, brokenName},
                                                        {huge, hugeName}}));
  AlbumArtHelper cache(folder());
  EXPECT_FALSE(cache.haveCachedAlbumArtForKey(escape));
  EXPECT_TRUE(cache.haveCachedAlbumArtForKey(good));
  EXPECT_TRUE(cache.getImageFromCacheForArtist("A", "Missing").isNull());
  EXPECT_TRUE(cache.getImageFromCacheForArtist("A", "Broken").isNull());
  EXPECT_TRUE(cache.getImageFromCacheForArtist("A", "Huge").isNull());

  // Pictures from a device go through the same limits.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture(qRgb(9, 9, 9)).save(&buffer, "PNG");
  EXPECT_FALSE(AlbumArtHelper::decodePicture(png).isNull());
  EXPECT_TRUE(AlbumArtHelper::decodePicture("garbage").isNull());
}

TEST_F(albumartCache, AnUnreadableIndexStartsEmpty) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  QFile index(QDir(folder()).filePath("mediaContentCache.qac"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("<plist><dict><key>x");
  index.close();
  AlbumArtHelper cache(folder());
  EXPECT_TRUE(cache.albumArtDictionary().isEmpty());
  cache.addItemsToCache({{AlbumArtHelper::getCacheKeyForArtist("A", "B"), picture(qRgb(5, 5, 5))}});
  EXPECT_TRUE(AlbumArtHelper(folder()).haveCachedAlbumArtForArtist("A", "B"));
}

TEST_F(albumartCache, WithoutATiffWriterTheCacheHoldsNothing) {
  // Image plugins are looked up in the library paths: without any there is no TIFF writer (in a
  // process that has not loaded them yet, as each case runs under ctest).
  struct RestorePaths {
    QStringList paths = QCoreApplication::libraryPaths();
    ~RestorePaths() { QCoreApplication::setLibraryPaths(paths); }
  } restore;
  QCoreApplication::setLibraryPaths({mDir.filePath(QStringLiteral("no-plugins"))});
  if (QImageWriter::supportedImageFormats().contains("tiff"))
    GTEST_SKIP() << "this process loaded the image plugins before";
  AlbumArtHelper cache(folder());
  EXPECT_FALSE(cache.isUsable());
  cache.addItemsToCache({{AlbumArtHelper::getCacheKeyForArtist("A", "B"), picture(qRgb(5, 5, 5))}});
  EXPECT_FALSE(cache.haveCachedAlbumArtForArtist("A", "B"));
  EXPECT_FALSE(QDir(folder()).exists());
}

}  // namespace
