#pragma once
// A parsed build manifest ("manifest.xml"): the identity of one map image and the files to put
// into it, in document order, as absolute paths below the manifest's folder.

#include <QString>
#include <QStringList>
#include <optional>

class ImageManifest {
 public:
  // The manifest at `path`; none when the file cannot be read or is not well-formed XML, or
  // when a File element names no RelativePath.
  static std::optional<ImageManifest> withContentsOfFile(const QString& path);

  // Volume label, image file name and part number: null when the last Image element has none.
  const QString& volume() const { return mVolume; }
  const QString& imageName() const { return mImageName; }
  const QString& partNumber() const { return mPartNumber; }
  float version() const { return mVersion; }
  bool encrypt() const { return mEncrypt; }
  const QStringList& files() const { return mFiles; }
  const QString& rootDir() const { return mRootDirectory; }

  // A path as the manifest standardises it: a leading "~" expanded, "." and ".." components and
  // doubled separators resolved, no trailing separator; symbolic links are not resolved.
  static QString standardizedPath(const QString& path);
  // The leading decimal number of `text` in the C locale; 0 when it starts with none.
  static float leadingFloat(const QString& text);
  // The leading integer of `text`; 0 when it starts with none.
  static long long leadingInteger(const QString& text);

 private:
  ImageManifest() = default;

  QString mVolume;
  QString mImageName;
  QString mPartNumber;
  float mVersion = 0;
  bool mEncrypt = false;
  QStringList mFiles;
  QString mRootDirectory;
};
