// The mapimg tool's images, probed byte by byte with xxd and compared with cmp: the empty image,
// its header file's record, and the image a manifest with one 1,000,000-byte file builds.

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Probe {
  const char* what;
  qint64 offset;
  qint64 length;
  std::string hex;
};

class MapImgToolTest : public ::testing::Test {
 protected:
  static QString tool() { return ostrel::test::programPath(QStringLiteral("mapimg")); }
  QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

  // Runs a program; its exit code, standard output in `out`.
  int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    if (out) *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  void expectProbes(const QString& image, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes) {
      QByteArray hex;
      ASSERT_EQ(
          run(QStringLiteral("xxd"),
              {QStringLiteral("-s"), QString::number(probe.offset), QStringLiteral("-l"), QString::number(probe.length),
               QStringLiteral("-p"), QStringLiteral("-c"), QStringLiteral("4096"), image},
              &hex),
          0);
      EXPECT_EQ(hex.trimmed().toStdString(), probe.hex) << probe.what;
    }
  }

  static int byteSum(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    int sum = 0;
    for (const char c : f.readAll()) sum = (sum + quint8(c)) & 0xFF;
    return sum;
  }

  QTemporaryDir dir;
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string blockList(int first, int count) {
  std::string out;
  char hex[5];
  for (int b = first; b < first + count; ++b) {
    std::snprintf(hex, sizeof hex, "%02x%02x", b & 0xFF, (b >> 8) & 0xFF);
    out += hex;
  }
  return out;
}

TEST_F(MapImgToolTest, AnEmptyImageHoldsTheBootRecordAndTheHeaderFile) {
  const QString image = path(QStringLiteral("empty.img"));
  ASSERT_EQ(run(tool(), {QStringLiteral("create"), image}), 0);
  EXPECT_EQ(QFileInfo(image).size(), 16 * 2048);
  const std::string headerRecord = "01" + repeat("20", 11) + "00800000" + "0300" + repeat("00", 14);
  const std::string headerBlocks = blockList(0, 16) + repeat("ffff", 240 - 16);
  expectProbes(image, {
                          {"no version", 0x008, 2, "0000"},
                          {"user flag clear", 0x00E, 1, "00"},
                          {"signature", 0x010, 8, "44534b494d470002"},
                          {"geometry of template 4", 0x018, 6, "100010002000"},
                          {"boot sectors and maker", 0x040, 7, "08444f444f5a45"},
                          {"sector and block size powers, block count", 0x061, 4, "09020008"},
                          {"library version 3.10", 0x083, 4, "adde030a"},
                          {"no MPS sub-file", 0x087, 4, "00000000"},
                          {"partition entry", 0x1BE, 16, "00000100000f101f0000000000200000"},
                          {"boot signature", 0x1FE, 2, "55aa"},
                          {"zero boot sectors", 0x200, 8, "0000000000000000"},
                          {"the header file's record", 0x1000, 32, headerRecord},
                          {"the header file's blocks", 0x1020, 480, headerBlocks},
                          {"an empty directory slot", 0x1200, 16, repeat("00", 16)},
                      });
  EXPECT_EQ(byteSum(image), 0);
  QByteArray listing;
  EXPECT_EQ(run(tool(), {QStringLiteral("ls"), image}, &listing), 0);
  EXPECT_TRUE(listing.isEmpty());
  EXPECT_EQ(run(tool(), {QStringLiteral("create"), image}), 1);
}

TEST_F(MapImgToolTest, AManifestWithOneFileBuildsItsImage) {
  QByteArray data(1000000, Qt::Uninitialized);
  for (int i = 0; i < data.size(); ++i) data[i] = char((i * 131) ^ (i >> 8));
  QDir().mkpath(path(QStringLiteral("files")));
  QFile source(path(QStringLiteral("files/data.bin")));
  ASSERT_TRUE(source.open(QIODevice::WriteOnly));
  source.write(data);
  source.close();
  QFile manifest(path(QStringLiteral("manifest.xml")));
  ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
  manifest.write(
      "<Manifest><Image Name=\"map.img\" VolumeLabel=\"Lake Maps\" PartNumber=\"006-D1234-00\" Version=\"3.25\"/>"
      "<File RelativePath=\"files\\data.bin\"/></Manifest>");
  manifest.close();
  ASSERT_EQ(run(tool(), {QStringLiteral("build"), manifest.fileName()}), 0);

  const QString image = path(QStringLiteral("map.img"));
  // The file fits the empty image of the first step (template 4, 2048-byte blocks), so it is
  // added in place: 489 blocks after the header's 16, listed in three records.
  EXPECT_EQ(QFileInfo(image).size(), (16 + 489) * 2048);
  const std::string subFileName =
      "01"
      "44415441"
      "20202020"
      "42494e";
  expectProbes(image, {
                          {"version 3.25", 0x008, 2, "0319"},
                          {"part number", 0x030, 9, "10d4509314918d0541"},
                          {"label, first area", 0x049, 20, "4c616b65204d617073" + repeat("20", 11)},
                          {"label, second area", 0x065, 30, repeat("20", 30)},
                          {"block size power and count", 0x062, 3, "020008"},
                          {"header file: 16 blocks of 2048", 0x100C, 6, "008000000300"},
                          {"header file's blocks", 0x1020, 34, blockList(0, 16) + "ffff"},
                          {"sub-file record", 0x1200, 18, subFileName + "40420f00" + "0000"},
                          {"its first blocks", 0x1220, 4, "10001100"},
                          {"its slot 239", 0x1220 + 2 * 239, 2, "ff00"},
                          {"second record", 0x1400, 18, subFileName + "00000000" + "0001"},
                          {"third record", 0x1600 + 0x11, 1, "02"},
                          {"third record's blocks", 0x1620, 20, blockList(16 + 480, 9) + "ffff"},
                          {"no fourth record", 0x1800, 4, "00000000"},
                      });
  EXPECT_EQ(byteSum(image), 0);

  QByteArray listing;
  ASSERT_EQ(run(tool(), {QStringLiteral("ls"), image}, &listing), 0);
  EXPECT_EQ(listing, QByteArray("DATA    .BIN\n"));
  const QString out = path(QStringLiteral("out.bin"));
  ASSERT_EQ(run(tool(), {QStringLiteral("extract"), image, QStringLiteral("data.bin"), out}), 0);
  EXPECT_EQ(run(QStringLiteral("cmp"), {source.fileName(), out}), 0);
  EXPECT_EQ(run(tool(), {QStringLiteral("extract"), image, QStringLiteral("other.bin"), out}), 1);
}

TEST_F(MapImgToolTest, EditingCommandsKeepEveryImageWhole) {
  const QString image = path(QStringLiteral("edit.img"));
  ASSERT_EQ(run(tool(), {QStringLiteral("create"), image}), 0);
  QStringList files;
  for (const char* name : {"tile.img", "tile.lbl", "roads.img"}) {
    QFile file(path(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000 + int(files.size()) * 777, char('a' + files.size())));
    files << file.fileName();
  }
  ASSERT_EQ(run(tool(), QStringList{QStringLiteral("add"), image} + files), 0);
  EXPECT_EQ(byteSum(image), 0);
  ASSERT_EQ(run(tool(), {QStringLiteral("rename"), image, QStringLiteral("tile"), QStringLiteral("north")}), 0);
  EXPECT_EQ(byteSum(image), 0);
  ASSERT_EQ(run(tool(), {QStringLiteral("rm"), image, QStringLiteral("roads.img")}), 0);
  EXPECT_EQ(byteSum(image), 0);
  ASSERT_EQ(run(tool(), {QStringLiteral("label"), image, QStringLiteral("North"), QStringLiteral("006-D9"),
                         QStringLiteral("1.5")}),
            0);
  EXPECT_EQ(byteSum(image), 0);
  QByteArray listing;
  ASSERT_EQ(run(tool(), {QStringLiteral("ls"), QStringLiteral("-l"), image}, &listing), 0);
  EXPECT_TRUE(listing.contains("label: North\n")) << listing.toStdString();
  EXPECT_TRUE(listing.contains("part number: 006-D9\n"));
  // A new base name is stored as given.
  EXPECT_TRUE(listing.contains(" 5000 -- ")) << listing.toStdString();
  EXPECT_TRUE(listing.contains(" north   .IMG\n"));
  EXPECT_TRUE(listing.contains(" north   .LBL\n"));
  EXPECT_FALSE(listing.contains("ROADS"));
  const QString out = path(QStringLiteral("north.lbl"));
  ASSERT_EQ(run(tool(), {QStringLiteral("extract"), image, QStringLiteral("north.lbl"), out}), 0);
  EXPECT_EQ(run(QStringLiteral("cmp"), {files[1], out}), 0);
  EXPECT_EQ(run(tool(), {QStringLiteral("ls"), path(QStringLiteral("tile.img"))}), 1);
  EXPECT_EQ(run(tool(), {QStringLiteral("unknown")}), 2);
}

TEST_F(MapImgToolTest, AnImageCutAfterItsDirectoryIsNeitherExtractedNorAddedTo) {
  const QString image = path(QStringLiteral("cut.img"));
  ASSERT_EQ(run(tool(), {QStringLiteral("create"), image}), 0);
  QFile file(path(QStringLiteral("letters.txt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(3000, 'A'));
  file.close();
  ASSERT_EQ(run(tool(), {QStringLiteral("add"), image, file.fileName()}), 0);
  ASSERT_GT(QFileInfo(image).size(), 16 * 2048);
  ASSERT_TRUE(QFile::resize(image, 16 * 2048));  // the header blocks hold the whole directory
  QFile cut(image);
  ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
  const QByteArray before = cut.readAll();
  cut.close();

  QByteArray listing;
  EXPECT_EQ(run(tool(), {QStringLiteral("ls"), image}, &listing), 0);
  EXPECT_EQ(listing, QByteArray("LETTERS .TXT\n"));
  const QString out = path(QStringLiteral("out.txt"));
  EXPECT_EQ(run(tool(), {QStringLiteral("extract"), image, QStringLiteral("letters.txt"), out}), 1);
  EXPECT_FALSE(QFileInfo::exists(out));
  QFile other(path(QStringLiteral("other.txt")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("B");
  other.close();
  EXPECT_NE(run(tool(), {QStringLiteral("add"), image, other.fileName()}), 0);
  ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
  EXPECT_EQ(cut.readAll(), before);
}

}  // namespace
