#pragma once
// Chart content made by the tests themselves: zip archives made with minizip (links and hostile
// names included), a chart manifest database built into bytes with its rows, and a chart image
// that comes as a set of files (its image description, one data file and the download manifest
// that lists both); the files below a folder.

#include "service/pellamService/operations/marine/ChartManifestDatabase.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>
#include <zip.h>

namespace marinetest {

inline QString md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
inline QString md5Base64(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}
// Bytes that differ from file to file.
inline QByteArray bytesOf(const QString& seed, qsizetype size) {
  QByteArray out;
  while (out.size() < size)
    out += QCryptographicHash::hash(seed.toUtf8() + QByteArray::number(out.size()), QCryptographicHash::Sha256);
  return out.left(size);
}

struct ZipEntry {
  QString name;
  QByteArray data;
  bool link = false;  // a symbolic link whose target is `data`
};

// A zip archive of the entries, in order.
inline QByteArray makeZip(const QList<ZipEntry>& entries) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/a.zip"));
  zipFile zip = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    info.external_fa = quint32((e.link ? (S_IFLNK | 0777) : (S_IFREG | 0644))) << 16;
    const QByteArray name = e.name.toUtf8();
    zipOpenNewFileInZip4(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS,
                         DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0);
    zipWriteInFileInZip(zip, e.data.constData(), unsigned(e.data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  return ostrel::test::readFile(QFile::decodeName(path));
}

// A chart manifest file holding the rows, as bytes.
inline QByteArray manifestBytes(const QList<MapTile>& rows) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/manifest.db");
  {
    auto db = ChartManifestDatabase::createMapTileDb(path);
    EXPECT_TRUE(db && db->insertTiles(rows));
  }
  return ostrel::test::readFile(path);
}

inline MapTile tile(qint64 mapId, const QString& name, qint64 creationDay, qint64 size, const QString& md5 = {}) {
  MapTile t;
  t.mapId = mapId;
  t.fileName = name;
  t.creationDay = creationDay;
  t.fileSize = size;
  t.md5 = md5;
  return t;
}

// Every file below a folder, relative to it.
inline QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  out.sort();
  return out;
}

// A chart image built from files: its image description ("manifest.xml") and one data file, and
// the download manifest that lists both below "IMG/<part number>", fetched from
// "<urlFolder>/<part number>/<name>" relative to the download host.
struct BuiltChartImage {
  QList<std::pair<QString, QByteArray>> files;  // name, bytes
  QByteArray downloadManifest;
};
inline BuiltChartImage builtChartImage(const QString& partNumber, const QString& urlFolder,
                                       qsizetype dataSize = 40000) {
  BuiltChartImage image;
  const QByteArray description = QStringLiteral(
                                     "<Manifest><Image Name=\"%1.img\" VolumeLabel=\"Charts\" PartNumber=\"%1\" "
                                     "Version=\"1.0\"/><File RelativePath=\"one.bin\"/></Manifest>")
                                     .arg(partNumber)
                                     .toUtf8();
  image.files = {{QStringLiteral("manifest.xml"), description},
                 {QStringLiteral("one.bin"), bytesOf(partNumber, dataSize)}};
  QByteArray xml = "<DownloadManifest>";
  for (const auto& [name, bytes] : image.files) {
    xml += QStringLiteral(
               "<File><RelativeUrl>%1/%2/%3</RelativeUrl><RelativeDLPath>IMG/%2</RelativeDLPath>"
               "<MD5>%4</MD5><Size>%5</Size></File>")
               .arg(urlFolder, partNumber, name, md5Hex(bytes))
               .arg(std::max<qsizetype>(1, bytes.size() / 1024))
               .toUtf8();
  }
  image.downloadManifest = xml + "</DownloadManifest>";
  return image;
}

}  // namespace marinetest
