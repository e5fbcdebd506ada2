// Files that pass whole between the computer and a volume that plants links: a file worked on as
// a copy on the computer, a computer file copied onto the volume, a rename within it and a folder
// held open for a library. Nothing outside the volume is read, written or created, and a link on
// the volume is never taken for the file it stands in place of.
#include "DeviceLib/DeviceIO/VolumeCopies.h"
#include "platform/FileErrors.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ostrel::test::readFile;
using ostrel::test::writeFile;

const QStringList kJournal{QStringLiteral("-journal")};

class VolumeCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.filePath(QStringLiteral("VOLUME"));
    outside = dir.filePath(QStringLiteral("outside"));
    staging = dir.filePath(QStringLiteral("computer/staging"));
    QDir().mkpath(root + "/Dodoze/Charts");
    QDir().mkpath(outside);
    writeFile(outside + "/victim.db", "the user's own database");
  }
  DetectedVolume card() const { return DetectedVolume::at(root); }
  std::optional<StagedVolumeFile> stage(Error* error = nullptr, qint64 limit = 1 << 20) const {
    return StagedVolumeFile::stage(card(), QStringLiteral("Dodoze/Charts/manifest.db"), staging, limit, kJournal,
                                   error);
  }
  void expectOutsideUntouched() const {
    EXPECT_EQ(readFile(outside + "/victim.db"), QByteArray("the user's own database"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"victim.db"});
  }

  QTemporaryDir dir;
  QString root;
  QString outside;
  QString staging;
};

TEST_F(VolumeCopiesTest, AStagedFileComesWithItsJournalAndGoesBackWholeWithoutIt) {
  writeFile(root + "/Dodoze/Charts/manifest.db", "rows");
  writeFile(root + "/Dodoze/Charts/manifest.db-journal", "pages of a cut write");
  {
    const auto staged = stage();
    ASSERT_TRUE(staged);
    EXPECT_TRUE(staged->wasOnVolume());
    EXPECT_TRUE(staged->computerPath().startsWith(staging));
    EXPECT_EQ(readFile(staged->computerPath()), QByteArray("rows"));
    EXPECT_EQ(readFile(staged->computerPath() + "-journal"), QByteArray("pages of a cut write"));
    writeFile(staged->computerPath(), "rows, changed");
    ASSERT_TRUE(staged->writeBack());
    EXPECT_EQ(readFile(root + "/Dodoze/Charts/manifest.db"), QByteArray("rows, changed"));
    // Played back into the copy already: a journal beside the new file would be played into it again.
    EXPECT_FALSE(QFileInfo::exists(root + "/Dodoze/Charts/manifest.db-journal"));
    EXPECT_EQ(QDir(root + "/Dodoze/Charts").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"manifest.db"});
  }
  // The copies on the computer go with the object.
  EXPECT_FALSE(QFileInfo::exists(staging));
}

// A link at the file's name, or on the way to it, wherever it leads, is not the file: nothing
// behind it is read, and the first write back puts a file in the link's place on the volume.
TEST_F(VolumeCopiesTest, ALinkAtTheNameOrOnTheWayIsNeverFollowed) {
  QDir().mkpath(root + "/Dodoze/Other");
  writeFile(root + "/Dodoze/Other/kept.db", "another file of the volume");
  const struct {
    const char* name;
    const char* at;
    QString target;
    bool writesBack;
  } plants[] = {
      {"a link to the user's database", "Dodoze/Charts/manifest.db", outside + "/victim.db", true},
      {"a dangling link off the volume", "Dodoze/Charts/manifest.db", outside + "/new.db", true},
      {"a link to another file of the volume", "Dodoze/Charts/manifest.db", root + "/Dodoze/Other/kept.db", true},
      {"a relative link on the volume", "Dodoze/Charts/manifest.db", "../Other/kept.db", true},
      {"the folder a link off the volume", "Dodoze/Charts", outside, false},
  };
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.name);
    QDir(root + "/Dodoze/Charts").removeRecursively();
    QFile::remove(root + "/Dodoze/Charts");
    QDir().mkpath(root + "/Dodoze/Charts");
    if (QString::fromLatin1(plant.at) == QLatin1String("Dodoze/Charts"))
      QDir(root + "/Dodoze/Charts").removeRecursively();
    ASSERT_TRUE(QFile::link(plant.target, root + "/" + plant.at));
    Error error;
    const auto staged = stage(&error);
    ASSERT_TRUE(staged) << error.localizedDescription().toStdString();
    EXPECT_FALSE(staged->wasOnVolume());
    EXPECT_FALSE(QFileInfo::exists(staged->computerPath()));
    writeFile(staged->computerPath(), "a new manifest");
    EXPECT_EQ(staged->writeBack(&error), plant.writesBack) << error.localizedDescription().toStdString();
    if (plant.writesBack) {
      const QFileInfo written(root + "/Dodoze/Charts/manifest.db");
      EXPECT_FALSE(written.isSymLink());
      EXPECT_EQ(readFile(written.filePath()), QByteArray("a new manifest"));
    }
    expectOutsideUntouched();
    EXPECT_EQ(readFile(root + "/Dodoze/Other/kept.db"), QByteArray("another file of the volume"));
  }
}

TEST_F(VolumeCopiesTest, AFileLargerThanTheLimitOrAVolumeThatLeftIsRefused) {
  writeFile(root + "/Dodoze/Charts/manifest.db", QByteArray(2000, 'r'));
  Error error;
  EXPECT_FALSE(stage(&error, 1000));
  EXPECT_TRUE(error.is(QString::fromLatin1(kCocoaErrorDomain), kFileReadTooLargeError))
      << error.localizedDescription().toStdString();

  const auto staged = stage();
  ASSERT_TRUE(staged);
  const DetectedVolume detected = card();
  // The volume leaves its path; a folder of the computer stands there now.
  ASSERT_TRUE(QDir().rename(root, root + ".gone"));
  QDir().mkpath(root);
  EXPECT_FALSE(staged->writeBack(&error));
  EXPECT_EQ(error.code(), ENODEV);
  EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  const auto again =
      StagedVolumeFile::stage(detected, "Dodoze/Charts/manifest.db", staging + "2", 1 << 20, kJournal, &error);
  EXPECT_FALSE(again);
}

// A copy onto the volume and a rename within it replace a link at the name, never follow it; a
// copy cancelled leaves nothing under the name.
TEST_F(VolumeCopiesTest, ACopyOntoTheVolumeAndARenameReplaceALinkAndNeverFollowIt) {
  const QString source = dir.filePath("computer/image.img");
  writeFile(source, QByteArray(300000, 'i'));
  const VolumeRoot volume = VolumeRoot::open(root).value();
  ASSERT_TRUE(QFile::link(outside + "/victim.db", root + "/Dodoze/a.tmp"));
  ASSERT_TRUE(copyComputerFileOnto(volume, source, "Dodoze/a.tmp"));
  EXPECT_FALSE(QFileInfo(root + "/Dodoze/a.tmp").isSymLink());
  EXPECT_EQ(readFile(root + "/Dodoze/a.tmp"), QByteArray(300000, 'i'));

  ASSERT_TRUE(QFile::link(outside + "/new.img", root + "/Dodoze/a.img"));
  ASSERT_TRUE(volume.renameWithin("Dodoze/a.tmp", "Dodoze/a.img"));
  EXPECT_FALSE(QFileInfo(root + "/Dodoze/a.img").isSymLink());
  EXPECT_EQ(readFile(root + "/Dodoze/a.img"), QByteArray(300000, 'i'));
  expectOutsideUntouched();

  Error error;
  EXPECT_FALSE(copyComputerFileOnto(volume, source, "Dodoze/b.img", &error, [] { return true; }));
  EXPECT_EQ(error.code(), ECANCELED);
  EXPECT_EQ(QDir(root + "/Dodoze").entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"a.img"});
  // A source the computer does not have is told by its name.
  EXPECT_FALSE(copyComputerFileOnto(volume, source + ".missing", "Dodoze/c.img", &error));
  EXPECT_EQ(error.code(), ENOENT);
  EXPECT_EQ(error.userInfo().value(QString::fromLatin1(kFilePathErrorKey)).toString(), source + ".missing");
}

// A library that writes by path into a held folder writes into that folder, whatever its way on
// the volume has become since.
TEST_F(VolumeCopiesTest, AHeldFolderIsWrittenWhateverItsWayBecomes) {
  const VolumeRoot volume = VolumeRoot::open(root).value();
  const auto held = HeldVolumeFolder::hold(volume, "Dodoze/Charts");
  ASSERT_TRUE(held);
  ASSERT_TRUE(QDir().rename(root + "/Dodoze/Charts", root + "/Dodoze/Moved"));
  ASSERT_TRUE(QFile::link(outside, root + "/Dodoze/Charts"));
  writeFile(held->pathOf("built.img"), "built");
  EXPECT_EQ(readFile(root + "/Dodoze/Moved/built.img"), QByteArray("built"));
  expectOutsideUntouched();
  // A link where the folder is to be made is no folder.
  EXPECT_FALSE(HeldVolumeFolder::hold(volume, "Dodoze/Charts"));
}

}  // namespace
