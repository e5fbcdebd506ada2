#include "UtilLib/FirmwareUpdateHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Builds region files byte by byte.
class RegionFileBuilder {
 public:
  RegionFileBuilder& magic(QByteArray bytes = QByteArray("\x4B\x70\x47\x72", 4)) {
    mBytes += bytes;
    return *this;
  }
  RegionFileBuilder& version(quint16 v) { return le(v); }
  RegionFileBuilder& dataVersion(QByteArray payload, char type = 'D') {
    le(quint32(payload.size()));
    mBytes += type;
    mBytes += payload;
    return *this;
  }
  RegionFileBuilder& header() { return magic().version(100).dataVersion(QByteArray("\x64\x07\x08", 3)); }
  RegionFileBuilder& record(char type, const QByteArray& payload) {
    le(quint32(payload.size()));
    mBytes += type;
    mBytes += payload;
    return *this;
  }
  // A region record; `declaredSize` other than -1 claims another data size than given.
  RegionFileBuilder& region(quint16 number, const QByteArray& data, qint64 declaredSize = -1) {
    RegionFileBuilder payload;
    payload.le(number).le(quint32(0xAABBCCDD)).le(quint32(declaredSize < 0 ? data.size() : declaredSize));
    payload.mBytes += data;
    return record('R', payload.mBytes);
  }
  const QByteArray& bytes() const { return mBytes; }

 private:
  template <typename T>
  RegionFileBuilder& le(T value) {
    char b[sizeof(T)];
    qToLittleEndian(value, b);
    mBytes.append(b, sizeof(T));
    return *this;
  }
  QByteArray mBytes;
};

struct Case {
  const char* name;
  QByteArray file;
  bool isAnt;
  qint64 expectedRegion;
  QByteArray expectedContent;  // what the file holds afterwards
};

TEST(FirmwareUpdateHelper, StripsTheChosenRegion) {
  const QByteArray r12("region-twelve");
  const QByteArray r14("region-fourteen-data");
  const QByteArray twoRegions = RegionFileBuilder().header().region(12, r12).region(14, r14).bytes();
  const QByteArray afterR12 = twoRegions.mid(twoRegions.indexOf(r12));
  const QByteArray noHeader("Hwzt and then some bytes");
  const QByteArray version99 = RegionFileBuilder().magic().version(99).dataVersion("d").region(1, "x").bytes();
  const QByteArray emptyDataVersion = RegionFileBuilder().magic().version(100).dataVersion({}).region(3, "abc").bytes();
  const QByteArray badDataVersion = RegionFileBuilder().magic().version(100).dataVersion("c").region(3, "abc").bytes();
  const QByteArray badRecordType =
      RegionFileBuilder().magic().version(100).dataVersion("d", 'X').region(3, "abc").bytes();
  const QByteArray onlyTwelve = RegionFileBuilder().header().region(12, r12).bytes();
  const QByteArray otherRecordFirst = RegionFileBuilder().header().record('Q', "ignored").region(5, "five").bytes();
  const QByteArray truncated = RegionFileBuilder().header().region(7, "short", 100).bytes();
  const QByteArray cutInHeader = RegionFileBuilder().magic().version(100).bytes();
  const QByteArray cutInRegion = RegionFileBuilder().header().record('R', QByteArray("\x05", 1)).bytes();

  const QList<Case> cases{
      {"empty file", QByteArray(), false, -1, QByteArray()},
      {"no header", noHeader, false, 0, noHeader},
      {"format version 99", version99, false, -1, version99},
      {"data version of length 0", emptyDataVersion, false, 3, "abc"},
      {"data version other than 100", badDataVersion, false, -1, badDataVersion},
      {"data version record of another type", badRecordType, false, -1, badRecordType},
      {"not ANT: region 12 passed over", twoRegions, false, 14, r14},
      {"ANT: region 12 and all after it", twoRegions, true, 12, afterR12},
      {"not ANT: only region 12", onlyTwelve, false, -1, onlyTwelve},
      {"record of another type passed over", otherRecordFirst, false, 5, "five"},
      {"region cut short by the end of the file", truncated, false, -1, truncated},
      {"file ends inside the header", cutInHeader, false, -1, cutInHeader},
      {"file ends inside a region record", cutInRegion, false, -1, cutInRegion},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".rgn");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.file);
    file.close();

    EXPECT_EQ(FirmwareUpdateHelper::stripHeaderFromFile(path, c.isAnt), c.expectedRegion);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.expectedContent);
    file.close();
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
  }
  EXPECT_EQ(FirmwareUpdateHelper::stripHeaderFromFile(dir.filePath("missing.rgn")), -1);
}

TEST(FirmwareUpdateHelper, CopiesLargeRegionsCompletely) {
  QByteArray data;
  for (int i = 0; i < 10000; ++i) data.append(char(i * 7));
  QTemporaryDir dir;
  const QString path = dir.filePath("big.rgn");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(RegionFileBuilder().header().region(2, data).bytes());
  file.close();
  EXPECT_EQ(FirmwareUpdateHelper::stripHeaderFromFile(path), 2);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), data);
}

}  // namespace
