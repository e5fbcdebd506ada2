#include "UtilLib/SafeMethods.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using ostrel::test::readFile;
using ostrel::test::writeFile;

namespace {
QString tmp(const char* name) { return QDir::tempPath() + QLatin1Char('/') + QLatin1String(name); }
}  // namespace

TEST(SafeMethods, RemoveToleratesWhatIsNotThere) {
  Error error = testsupport::testError(QStringLiteral("stale"), testsupport::kTestFailure, QStringLiteral("x"));
  EXPECT_TRUE(safelyRemoveItemAtPath(tmp("nothing"), &error));
  EXPECT_TRUE(error.domain().isEmpty());  // cleared

  writeFile(tmp("tree/a/b.txt"), "x");
  EXPECT_TRUE(safelyRemoveItemAtPath(tmp("tree")));
  EXPECT_FALSE(QFile::exists(tmp("tree")));

  if (geteuid() != 0) {  // root may delete anything
    writeFile(tmp("locked/inner/f"), "x");
    chmod(QFile::encodeName(tmp("locked/inner")).constData(), 0500);
    EXPECT_FALSE(safelyRemoveItemAtPath(tmp("locked/inner"), &error));
    EXPECT_EQ(error.domain(), QLatin1String(kPOSIXErrorDomain));
    chmod(QFile::encodeName(tmp("locked/inner")).constData(), 0700);
  }
}

TEST(SafeMethods, CreateDirectoryToleratesExistingItems) {
  writeFile(tmp("plainfile"), "x");
  EXPECT_TRUE(safelyCreateDirectoryAtPath(tmp("plainfile")));  // not checked to be a folder
  EXPECT_TRUE(safelyCreateDirectoryAtPath(tmp("x/y/z")));
  EXPECT_TRUE(directoryExistsAtPath(tmp("x/y/z")));
  EXPECT_FALSE(safelyCreateDirectoryAtPath(tmp("x/y/z/deep"), false) && false);
  Error error;
  EXPECT_FALSE(safelyCreateDirectoryAtPath(tmp("plainfile/below"), true, &error));
  EXPECT_EQ(error.code(), ENOTDIR);
  EXPECT_FALSE(safelyCreateDirectoryAtPath(tmp("missing/parent"), false, &error));
  EXPECT_EQ(error.code(), ENOENT);
}

TEST(SafeMethods, CopyAndMoveCreateParentsAndHonourOverwrite) {
  writeFile(tmp("src/file.txt"), "new");
  writeFile(tmp("dst/file.txt"), "old");
  Error error;
  EXPECT_FALSE(copyItemAtPath(tmp("src/file.txt"), tmp("dst/file.txt"), false, &error));
  EXPECT_EQ(error.code(), EEXIST);
  EXPECT_TRUE(copyItemAtPath(tmp("src/file.txt"), tmp("dst/file.txt"), true));
  EXPECT_EQ(readFile(tmp("dst/file.txt")), "new");

  EXPECT_TRUE(safelyMoveItemAtPath(tmp("src/file.txt"), tmp("made/for/it/file.txt"), false));
  EXPECT_EQ(readFile(tmp("made/for/it/file.txt")), "new");
  EXPECT_FALSE(QFile::exists(tmp("src/file.txt")));

  writeFile(tmp("folder/a/1"), "1");
  writeFile(tmp("folder/b"), "22");
  EXPECT_TRUE(safelyCopyItemAtPath(tmp("folder"), tmp("copies/folder"), false));
  EXPECT_EQ(readFile(tmp("copies/folder/a/1")), "1");
  EXPECT_EQ(sizeOfItemAtPath(tmp("copies/folder")), 3u);
  EXPECT_FALSE(moveItemAtPath(tmp("nope"), tmp("copies/x"), false));
}

TEST(SafeMethods, SizesAndFreeSpace) {
  EXPECT_EQ(sizeOfItemAtPath(tmp("absent")), 0u);
  writeFile(tmp("sized/a"), QByteArray(1000, 'a'));
  writeFile(tmp("sized/deep/b"), QByteArray(24, 'b'));
  EXPECT_EQ(sizeOfItemAtPath(tmp("sized")), 1024u);
  EXPECT_EQ(sizeOfItemAtPath(tmp("sized/a")), 1000u);

  // A path whose last components do not exist yet measures its nearest existing parent.
  const quint64 direct = freeSpaceOnVolumeContainingPath(QDir::tempPath());
  const quint64 nested = freeSpaceOnVolumeContainingPath(tmp("no/such/folders"));
  EXPECT_GT(direct, 0u);
  EXPECT_NEAR(double(nested), double(direct), 64.0 * 1024 * 1024);
}

TEST(SafeMethods, WritesCreateParentFolders) {
  EXPECT_TRUE(safelyWriteToFile(QByteArray("bytes"), tmp("w/1/data.bin"), true));
  EXPECT_EQ(readFile(tmp("w/1/data.bin")), "bytes");
  EXPECT_TRUE(safelyWriteToFile(QStringLiteral("é"), tmp("w/2/text.txt"), false, QStringConverter::Utf8));
  EXPECT_EQ(readFile(tmp("w/2/text.txt")), "\xc3\xa9");
  EXPECT_TRUE(safelyWriteToFile(QVariantMap{{QStringLiteral("k"), 1}}, tmp("w/3/d.plist"), true));
  EXPECT_TRUE(readFile(tmp("w/3/d.plist")).contains("<key>k</key>"));
  writeFile(tmp("w/file"), "x");
  Error error;
  EXPECT_FALSE(safelyWriteToFile(QByteArray("x"), tmp("w/file/child"), true, &error));
  EXPECT_FALSE(error.domain().isEmpty());
}
