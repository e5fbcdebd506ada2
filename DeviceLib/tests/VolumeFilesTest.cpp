// File operations on a volume that plants links: whatever the link and wherever it sits, nothing
// outside the volume is read, written, listed or removed.
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ostrel::test::readFile;
using ostrel::test::writeFile;

FileFiller bytes(const QByteArray& data) {
  return [data](int fd, int* err) {
    if (::write(fd, data.constData(), size_t(data.size())) == data.size()) return true;
    *err = errno;
    return false;
  };
}

class VolumeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.filePath(QStringLiteral("VOLUME"));
    outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(root + "/Dodoze");
    QDir().mkpath(outside + "/folder");
    writeFile(outside + "/victim", "keep");
    writeFile(outside + "/folder/inner", "keep");
  }
  void expectOutsideUntouched() {
    EXPECT_EQ(readFile(outside + "/victim"), QByteArray("keep"));
    EXPECT_EQ(readFile(outside + "/folder/inner"), QByteArray("keep"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    EXPECT_EQ(QDir(outside + "/folder").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
  }
  VolumeRoot volume() { return VolumeRoot::open(root).value(); }

  QTemporaryDir dir;
  QString root;
  QString outside;
};

// Where a link is planted, and what it leads to.
struct Plant {
  const char* name;
  const char* at;  // path on the volume that becomes a link
  QString (*target)(const QString& outside, const QString& root);
};

const Plant kPlants[] = {
    {"destination to a file outside", "Dodoze/a.txt", [](const QString& o, const QString&) { return o + "/victim"; }},
    {"parent folder to a folder outside", "Dodoze/Sub", [](const QString& o, const QString&) { return o + "/folder"; }},
    {"parent folder by a relative climb", "Dodoze/Sub",
     [](const QString&, const QString&) { return QStringLiteral("../../outside/folder"); }},
    {"link chain leaving the volume", "Dodoze/Sub",
     [](const QString& o, const QString& r) {
       QFile::link(o + "/folder", r + "/hop");
       return r + "/hop";
     }},
    {"root of the computer", "Dodoze/Sub", [](const QString&, const QString&) { return QStringLiteral("/"); }},
};

TEST_F(VolumeFilesTest, PlantedLinksNeverReachOutside) {
  for (const bool walkOnly : {false, true}) {
    volumeFilesUseWalkOnly(walkOnly);
    for (const Plant& plant : kPlants) {
      SCOPED_TRACE(std::string(plant.name) + (walkOnly ? " (walk without openat2)" : ""));
      QDir(root).removeRecursively();
      QDir().mkpath(root + "/Dodoze");
      ASSERT_TRUE(QFile::link(plant.target(outside, root), root + "/" + plant.at));
      const VolumeRoot v = volume();

      // Writes: to the link's own name and beneath it.
      const bool direct = v.writeFile(QString::fromLatin1(plant.at), bytes("planted"));
      const bool beneath = v.writeFile(QString::fromLatin1(plant.at) + "/inner", bytes("planted"));
      EXPECT_FALSE(beneath) << "a write through a link that leaves the volume fails";
      if (direct) {
        // Writing the link's own name replaces the link by a file on the volume.
        EXPECT_FALSE(QFileInfo(root + "/" + plant.at).isSymLink());
        EXPECT_EQ(readFile(root + "/" + plant.at), QByteArray("planted"));
        ASSERT_TRUE(QFile::remove(root + "/" + plant.at));
        ASSERT_TRUE(QFile::link(plant.target(outside, root), root + "/" + plant.at));
      }
      // Folders made beneath it, files read, listed and removed through it.
      EXPECT_FALSE(v.openFolder(QString::fromLatin1(plant.at) + "/New/Deeper", true).has_value());
      EXPECT_FALSE(v.openFile(QString::fromLatin1(plant.at) + "/inner", O_RDONLY).has_value());
      EXPECT_FALSE(v.list(QString::fromLatin1(plant.at), false, false).has_value());
      const auto listed = v.list(QStringLiteral(""), true, false);
      ASSERT_TRUE(listed.has_value());
      EXPECT_FALSE(listed->contains(QString::fromLatin1(plant.at) + "/inner")) << "the listing went through the link";
      EXPECT_TRUE(!v.remove(QString::fromLatin1(plant.at) + "/inner") || QFileInfo::exists(outside + "/folder/inner"));
      // Removing the link removes the link alone.
      EXPECT_TRUE(v.remove(QString::fromLatin1(plant.at)));
      EXPECT_FALSE(QFileInfo(root + "/" + plant.at).isSymLink() || QFileInfo::exists(root + "/" + plant.at));
      expectOutsideUntouched();
    }
  }
  volumeFilesUseWalkOnly(false);
}

TEST_F(VolumeFilesTest, RemovingAFolderLeavesWhatItsLinksLeadTo) {
  QDir().mkpath(root + "/Dodoze/Activities/Old");
  writeFile(root + "/Dodoze/Activities/Old/run.fit", "fit");
  QFile::link(outside, root + "/Dodoze/Activities/escape");
  QFile::link(outside + "/victim", root + "/Dodoze/Activities/Old/victim");
  const VolumeRoot v = volume();
  EXPECT_TRUE(v.remove(QStringLiteral("Dodoze/Activities")));
  EXPECT_FALSE(QFileInfo::exists(root + "/Dodoze/Activities"));
  expectOutsideUntouched();
}

TEST_F(VolumeFilesTest, WritesListsAndReadsOnTheVolume) {
  const VolumeRoot v = volume();
  ASSERT_TRUE(v.writeFile(QStringLiteral("Dodoze/New/Folder/settings.txt"), bytes("abc")));
  ASSERT_TRUE(v.writeFile(QStringLiteral("Dodoze/New/Folder/settings.txt"), bytes("second")));
  EXPECT_EQ(readFile(root + "/Dodoze/New/Folder/settings.txt"), QByteArray("second"));
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(root + "/Dodoze/New/Folder").entryList(QDir::Files | QDir::Hidden), QStringList{"settings.txt"});

  // A failed fill leaves neither the file nor its temporary.
  Error failed;
  ASSERT_FALSE(v.writeFile(
      QStringLiteral("Dodoze/New/Folder/broken.txt"),
      [](int, int* err) {
        *err = ENOSPC;
        return false;
      },
      &failed));
  EXPECT_EQ(failed.code(), ENOSPC);
  EXPECT_EQ(QDir(root + "/Dodoze/New/Folder").entryList(QDir::Files | QDir::Hidden), QStringList{"settings.txt"});

  // A volume that leaves while a file is written keeps its old file, and nothing else comes
  // under the file's name: the write fails as for a device that is gone.
  const QString aside = dir.filePath(QStringLiteral("VOLUME-gone"));
  Error gone;
  ASSERT_FALSE(v.writeFile(
      QStringLiteral("Dodoze/New/Folder/settings.txt"),
      [&](int fd, int* err) {
        if (!QDir().rename(root, aside)) return false;
        return bytes("new software")(fd, err);
      },
      &gone));
  EXPECT_EQ(gone.code(), ENODEV);
  EXPECT_EQ(readFile(aside + "/Dodoze/New/Folder/settings.txt"), QByteArray("second"));
  EXPECT_EQ(QDir(aside + "/Dodoze/New/Folder").entryList(QDir::Files | QDir::Hidden), QStringList{"settings.txt"});
  ASSERT_TRUE(QDir().rename(aside, root));
  EXPECT_TRUE(v.stillAtItsPath());

  // A link that stays on the volume, even one written with an absolute target, is followed.
  QFile::link(root + "/Dodoze/New", root + "/Dodoze/Alias");
  Error readError;
  const auto read = v.openFile(QStringLiteral("Dodoze/Alias/Folder/settings.txt"), O_RDONLY, &readError);
  ASSERT_TRUE(read.has_value()) << readError.message().toStdString();
  char buffer[16] = {};
  EXPECT_EQ(::read(read->get(), buffer, sizeof buffer), 6);

  const auto files = v.list(QStringLiteral("Dodoze"), true, false);
  ASSERT_TRUE(files.has_value());
  EXPECT_TRUE(files->contains(QStringLiteral("New/Folder/settings.txt")));
  const auto folders = v.list(QStringLiteral("Dodoze"), true, true);
  ASSERT_TRUE(folders.has_value());
  EXPECT_TRUE(folders->contains(QStringLiteral("New/Folder")));
  Error missing;
  EXPECT_FALSE(v.list(QStringLiteral("Missing"), false, false, &missing));
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_TRUE(v.remove(QStringLiteral("Missing/thing"))) << "a missing item is no error";
}

// A write that fails at any of its steps leaves the old file as it was and no temporary file; one
// whose temporary file cannot be removed either (its device went away) leaves that file alone under
// the temporary name, which tells it from every other name, and says so in the log.
TEST_F(VolumeFilesTest, AWriteFailingAtAnyStepLeavesTheOldFileAndTakesItsTemporaryFile) {
  const VolumeRoot v = volume();
  ASSERT_TRUE(v.writeFile(QStringLiteral("Dodoze/map.img"), bytes("old map")));
  for (const VolumeStep step : {VolumeStep::Create, VolumeStep::Write, VolumeStep::Close, VolumeStep::Rename}) {
    for (const bool deviceGone : {false, true}) {
      SCOPED_TRACE(std::to_string(int(step)) + (deviceGone ? ", the device gone" : ""));
      setVolumeFaultHookForTesting([step, deviceGone](VolumeStep at, const QString&) {
        return at == step || (deviceGone && at == VolumeStep::Discard) ? EIO : 0;
      });
      ostrel::test::LogCapture log;
      Error error;
      EXPECT_FALSE(v.writeFile(QStringLiteral("Dodoze/map.img"), bytes(QByteArray(3000, 'n')), &error));
      setVolumeFaultHookForTesting({});
      EXPECT_EQ(error.code(), EIO);
      EXPECT_EQ(readFile(root + "/Dodoze/map.img"), QByteArray("old map"));
      QStringList others = QDir(root + "/Dodoze").entryList(QDir::Files | QDir::Hidden);
      others.removeAll(QStringLiteral("map.img"));
      if (!deviceGone || step == VolumeStep::Create) {
        EXPECT_EQ(others, QStringList());
        continue;
      }
      ASSERT_EQ(others.size(), 1);
      EXPECT_TRUE(isUnfinishedCopyName(others.first())) << others.first().toStdString();
      EXPECT_NE(log.text().find("could not be removed"), std::string::npos) << log.text();
      ASSERT_TRUE(QFile::remove(root + "/Dodoze/" + others.first()));
    }
  }
}

// A removal of a file takes a file or a link and refuses a folder, which keeps all it holds; only
// the removal of a folder takes one. A removal that fails at its step leaves the item as it was.
TEST_F(VolumeFilesTest, AFileRemovalRefusesAFolderAndAFailedRemovalLeavesTheItem) {
  writeFile(root + "/map/gmapprom.img", "the installed map");
  ASSERT_TRUE(QFile::link(root + "/map/gmapprom.img", root + "/map/link.img"));
  const VolumeRoot v = volume();
  Error refused;
  EXPECT_FALSE(v.removeFile(QStringLiteral("map"), &refused));
  EXPECT_EQ(refused.code(), EISDIR);
  EXPECT_EQ(readFile(root + "/map/gmapprom.img"), QByteArray("the installed map"));

  setVolumeFaultHookForTesting([](VolumeStep at, const QString&) { return at == VolumeStep::Remove ? EIO : 0; });
  Error fileError;
  Error folderError;
  EXPECT_FALSE(v.removeFile(QStringLiteral("map/gmapprom.img"), &fileError));
  EXPECT_FALSE(v.remove(QStringLiteral("map"), &folderError));
  setVolumeFaultHookForTesting({});
  EXPECT_EQ(fileError.code(), EIO);
  EXPECT_EQ(folderError.code(), EIO);
  EXPECT_EQ(readFile(root + "/map/gmapprom.img"), QByteArray("the installed map"));
  EXPECT_TRUE(QFileInfo(root + "/map/link.img").isSymLink());

  EXPECT_TRUE(v.removeFile(QStringLiteral("map/link.img")));
  EXPECT_FALSE(QFileInfo(root + "/map/link.img").isSymLink());
  EXPECT_EQ(readFile(root + "/map/gmapprom.img"), QByteArray("the installed map"));
  EXPECT_TRUE(v.removeFile(QStringLiteral("map/missing.img"))) << "a missing file is no error";
  EXPECT_TRUE(v.remove(QStringLiteral("map")));
  EXPECT_FALSE(QFileInfo::exists(root + "/map"));
  expectOutsideUntouched();
}

TEST(UnfinishedCopyName, OnlyTheWritersOwnTemporaryName) {
  const QString made = QFile::decodeName(unfinishedCopyName("GUPDATE.GCD"));
  EXPECT_TRUE(made.startsWith(QLatin1String(".GUPDATE.GCD.")) && made.endsWith(QLatin1String(".part")));
  EXPECT_TRUE(isUnfinishedCopyName(made));
  for (const char* name : {".GUPDATE.GCD.c1cb524c626a69e2.part", "..ostrel.0123456789abcdef.part"})
    EXPECT_TRUE(isUnfinishedCopyName(QString::fromLatin1(name))) << name;
  for (const char* name :
       {"GUPDATE.GCD.c1cb524c626a69e2.part", ".GUPDATE.GCD.c1cb524c626a69e.part", ".GUPDATE.GCD.C1CB524C626A69E2.part",
        ".GUPDATE.GCD.c1cb524c626a69e2.part.img", ".GUPDATE.GCD.part", "photo.part", ".settings.abc123.tmp"})
    EXPECT_FALSE(isUnfinishedCopyName(QString::fromLatin1(name))) << name;
}

// A root opened as the volume was detected reaches only that volume: once an unmount has taken it
// away and left its mount point behind as an empty folder (here: the folder moved aside and an
// empty one in its place), nothing is opened, written or listed there.
TEST_F(VolumeFilesTest, ARootOpenedAsDetectedNeverReachesTheFolderLeftAtItsPath) {
  writeFile(root + "/Dodoze/settings.txt", "first");
  const DetectedVolume detected = DetectedVolume::at(root);
  ASSERT_TRUE(detected.identity.valid());
  EXPECT_TRUE(detected.present());
  const auto opened = detected.open();
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->stillAtItsPath());

  const QString aside = dir.filePath(QStringLiteral("VOLUME-away"));
  ASSERT_TRUE(QDir().rename(root, aside));
  ASSERT_TRUE(QDir().mkpath(root));
  EXPECT_FALSE(detected.present());
  EXPECT_FALSE(opened->stillAtItsPath());
  Error gone;
  EXPECT_FALSE(detected.open(&gone).has_value());
  EXPECT_EQ(gone.code(), ENODEV);
  // The root opened before the leave writes nothing under a name once its volume has left.
  EXPECT_FALSE(opened->writeFile(QStringLiteral("Dodoze/settings.txt"), bytes("second")));
  EXPECT_EQ(readFile(aside + "/Dodoze/settings.txt"), QByteArray("first"));
  EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

  // The volume back at its path is the detected volume again.
  ASSERT_TRUE(QDir(root).removeRecursively());
  ASSERT_TRUE(QDir().rename(aside, root));
  EXPECT_TRUE(detected.present());
  EXPECT_TRUE(detected.open().has_value());
}

// Which volume is the device's, across its mounts: the file system the system names (its UUID,
// label and USB serial), else the same file system and root folder. The mount never counts (a
// device plugged in again is mounted anew), nor, where the system names the file system, its
// device number (a device plugged in again may get another one).
TEST(VolumeIdentity, TheSameDeviceByTheSystemsNameElseByItsFileSystemAndRootFolder) {
  const auto identity = [](quint64 device, quint64 inode, quint64 mount, const char* uuid = "", const char* label = "",
                           const char* serial = "") {
    VolumeIdentity out;
    out.device = device;
    out.inode = inode;
    out.mountId = mount;
    out.fsUuid = QString::fromLatin1(uuid);
    out.fsLabel = QString::fromLatin1(label);
    out.usbSerial = QString::fromLatin1(serial);
    return out;
  };
  const auto leftItsPath = [](VolumeIdentity identity) {
    identity.left = true;
    return identity;
  };
  const VolumeIdentity watch = identity(0x811, 1, 40, "1A2B-3C4D", "FORELAN", "W1");
  const VolumeIdentity plain = identity(0x2d, 2, 41);
  struct Row {
    const char* name;
    VolumeIdentity other;
    bool same;
  };
  const Row rows[] = {
      {"plugged in again: another device number and mount", identity(0x821, 1, 57, "1A2B-3C4D", "FORELAN", "W1"), true},
      {"a copy on another stick", identity(0x831, 1, 58, "5E6F-7081", "FORELAN", "T9"), false},
      {"an image of its file system on another stick", identity(0x831, 1, 58, "1A2B-3C4D", "FORELAN", "T9"), false},
      {"relabelled", identity(0x811, 1, 40, "1A2B-3C4D", "COPY", "W1"), false},
      {"a folder with the same numbers that the system names not", identity(0x811, 1, 40), false},
      {"no folder", VolumeIdentity{}, false},
      {"itself, once it has left its path", leftItsPath(watch), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(watch.sameDeviceAs(row.other), row.same);
    EXPECT_EQ(row.other.sameDeviceAs(watch), row.same);
  }
  const Row plainRows[] = {
      {"mounted again", identity(0x2d, 2, 77), true},
      {"another folder", identity(0x2d, 3, 41), false},
      {"another file system", identity(0x2e, 2, 41), false},
      {"no folder", VolumeIdentity{}, false},
      {"itself, once it has left its path", leftItsPath(plain), false},
  };
  for (const Row& row : plainRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(plain.sameDeviceAs(row.other), row.same);
  }
  EXPECT_TRUE(watch.description().contains(QLatin1String("1A2B-3C4D")));
  EXPECT_TRUE(plain.description().contains(QLatin1String("0:45")));
}

// The temporary name keeps at most 200 bytes of the name, cut where a character begins, so it is
// as much UTF-8 as the name; and the clean-up takes a leftover by its very bytes, also one that an
// older writer cut inside a character, and counts only what it removed.
TEST_F(VolumeFilesTest, ALeftoverIsNamedOnACharacterBoundaryAndRemovedByItsBytes) {
  struct Row {
    const char* name;
    QByteArray file;
  };
  const QByteArray e = QByteArray("\xC3\xA9");  // é, two bytes
  const Row rows[] = {
      {"short", "GUPDATE.GCD"},
      {"long ASCII", QByteArray(260, 'a')},
      {"two-byte characters across the cut", "a" + e.repeated(111)},
      {"a three-byte character at the cut", QByteArray(198, 'b') + "\xE2\x82\xAC" + "tail"},
      {"a four-byte character at the cut", QByteArray(197, 'c') + "\xF0\x9F\x8C\x8A" + "tail"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray made = unfinishedCopyName(row.file);
    const QByteArray kept = made.mid(1, made.size() - 1 - 22);
    EXPECT_LE(kept.size(), 200);
    EXPECT_TRUE(row.file.startsWith(kept));
    EXPECT_EQ(QString::fromUtf8(kept).toUtf8(), kept) << "the cut fell inside a character";
    EXPECT_TRUE(isUnfinishedCopyName(made));
  }

  QDir().mkpath(root + "/Dodoze/RemoteSW");
  const QString folder = root + "/Dodoze/RemoteSW";
  const QByteArray written = unfinishedCopyName("a" + e.repeated(111));
  // What an older writer left: the name cut at 200 bytes, inside a character.
  const QByteArray older = "." + ("a" + e.repeated(111)).left(200) + ".0123456789abcdef.part";
  for (const QByteArray& name : {written, older}) {
    const int fd = ::open((QFile::encodeName(folder) + "/" + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  writeFile(folder + "/GUPDATE.GCD", "the software");
  const auto removed = volume().removeUnfinishedCopies(QStringLiteral("Dodoze/RemoteSW"));
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->size(), 2);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"GUPDATE.GCD"});
  const auto again = volume().removeUnfinishedCopies(QStringLiteral("Dodoze/RemoteSW"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->size(), 0) << "nothing is counted as removed that was not there";
}

// The clean-up never follows a link: a program folder that is a link (into the volume or off it),
// or one behind a link, is left alone with all it leads to.
TEST_F(VolumeFilesTest, TheLeftoverCleanUpFollowsNoLink) {
  QDir().mkpath(root + "/MyStuff");
  const QString leftover = QStringLiteral("/.notes.txt.0123456789abcdef.part");
  writeFile(root + "/MyStuff" + leftover, "the user's own file");
  writeFile(outside + leftover, "outside");
  ASSERT_TRUE(QFile::link(QStringLiteral("../MyStuff"), root + "/Dodoze/Courses"));
  ASSERT_TRUE(QFile::link(outside, root + "/Dodoze/Outside"));
  ASSERT_TRUE(QFile::link(QStringLiteral("MyStuff"), root + "/Alias"));
  QDir().mkpath(root + "/MyStuff/Inner");
  writeFile(root + "/MyStuff/Inner" + leftover, "deeper");
  for (const char* folder : {"Dodoze/Courses", "Dodoze/Outside", "Alias/Inner"}) {
    SCOPED_TRACE(folder);
    Error error;
    EXPECT_FALSE(volume().removeUnfinishedCopies(QString::fromLatin1(folder), &error).has_value());
    EXPECT_EQ(error.code(), ELOOP);
  }
  EXPECT_EQ(readFile(root + "/MyStuff" + leftover), QByteArray("the user's own file"));
  EXPECT_EQ(readFile(root + "/MyStuff/Inner" + leftover), QByteArray("deeper"));
  EXPECT_EQ(readFile(outside + leftover), QByteArray("outside"));
}

}  // namespace
