// Build manifests: identity attributes, file paths below the manifest's folder, and the documents
// that yield no manifest.

#include "map-image-library/mac-wrapper/ImageManifest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ImageManifestTest : public ::testing::Test {
 protected:
  // Writes `xml` as manifest.xml in the folder `subfolder` of a private folder and reads it.
  std::optional<ImageManifest> read(const QByteArray& xml, const QString& subfolder = QStringLiteral("x/y")) {
    const QString folder = dir.path() + QLatin1Char('/') + subfolder;
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/manifest.xml"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    return ImageManifest::withContentsOfFile(file.fileName());
  }
  QString path(const QString& relative) const { return QDir::cleanPath(dir.path() + QLatin1Char('/') + relative); }

  QTemporaryDir dir;
};

TEST_F(ImageManifestTest, IdentityComesFromTheLastImageElement) {
  const auto none = read("<Manifest><File RelativePath=\"a.img\"/></Manifest>");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->imageName().isNull());
  EXPECT_TRUE(none->volume().isNull());
  EXPECT_TRUE(none->partNumber().isNull());
  EXPECT_EQ(none->version(), 0.0f);
  EXPECT_FALSE(none->encrypt());
  EXPECT_EQ(none->rootDir(), path("x/y"));

  const auto two = read(
      "<Root><Image Name=\"first.img\" VolumeLabel=\"First\" PartNumber=\"006-D1\" Version=\"1.5\" Encrypted=\"1\"/>"
      "<Image Name=\"second.img\" PartNumber=\"006-D2\"/></Root>");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->imageName(), QStringLiteral("second.img"));
  EXPECT_EQ(two->partNumber(), QStringLiteral("006-D2"));
  EXPECT_TRUE(two->volume().isNull());
  EXPECT_EQ(two->version(), 0.0f);
  EXPECT_FALSE(two->encrypt());
}

TEST_F(ImageManifestTest, VersionAndEncryptedTakeTheirLeadingNumber) {
  const struct {
    const char* version;
    float expectedVersion;
    const char* encrypted;
    bool expectedEncrypt;
  } cases[] = {
      {"3.25", 3.25f, "1", true},    {"abc", 0, "0", false},    {" 2.5rc1", 2.5f, "word", false},
      {"-1.5", -1.5f, "7abc", true}, {".5", 0.5f, " -2", true}, {"inf", 0, "", false},
      {"1e1", 10.0f, "00", false},
  };
  for (const auto& c : cases) {
    const auto manifest = read(QByteArray("<Image Version=\"") + c.version + "\" Encrypted=\"" + c.encrypted + "\"/>");
    ASSERT_TRUE(manifest) << c.version;
    EXPECT_FLOAT_EQ(manifest->version(), c.expectedVersion) << c.version;
    EXPECT_EQ(manifest->encrypt(), c.expectedEncrypt) << c.encrypted;
  }
}

TEST_F(ImageManifestTest, FilesAreAbsolutePathsInDocumentOrder) {
  const auto manifest = read(
      "<Anything xmlns:x=\"urn:other\">"
      "<File RelativePath=\"maps\\a\\b.img\"/>"
      "<Group><Inner><File RelativePath=\"../c.img\"/></Inner></Group>"
      "<File RelativePath=\"./d//e.img/\"/>"
      "<File RelativePath=\"maps\\a\\b.img\"/>"
      "<x:File RelativePath=\"ignored.img\"/><file RelativePath=\"ignored.img\"/>"
      "<x:Image Name=\"ignored.img\"/>"
      "</Anything>");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->files(),
            QStringList({path("x/y/maps/a/b.img"), path("x/c.img"), path("x/y/d/e.img"), path("x/y/maps/a/b.img")}));
  EXPECT_TRUE(manifest->imageName().isNull());
}

TEST_F(ImageManifestTest, DocumentsThatYieldNoManifest) {
  EXPECT_FALSE(ImageManifest::withContentsOfFile(path("missing/manifest.xml")));
  EXPECT_FALSE(read("<Image Name=\"a.img\">"));
  EXPECT_FALSE(read("<Image><File/></Image>"));
  EXPECT_FALSE(read("<!DOCTYPE Image [<!ENTITY e \"x\">]><Image Name=\"&e;\"/>"));
  EXPECT_FALSE(read(""));
}

TEST_F(ImageManifestTest, PathsAreStandardisedWithoutResolvingLinks) {
  EXPECT_EQ(ImageManifest::standardizedPath(QStringLiteral("~/a/../b/")), QDir::homePath() + QStringLiteral("/b"));
  EXPECT_EQ(ImageManifest::standardizedPath(QStringLiteral("/x//y/./z/..")), QStringLiteral("/x/y"));
  EXPECT_EQ(ImageManifest::standardizedPath(QStringLiteral("a/~/b")), QStringLiteral("a/~/b"));

  QDir().mkpath(path("real"));
  ASSERT_TRUE(QFile::link(path("real"), path("link")));
  const auto manifest = read("<File RelativePath=\"f.img\"/>", QStringLiteral("link"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->files(), QStringList({path("link/f.img")}));
}

}  // namespace
