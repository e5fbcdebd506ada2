// Writing a file whole or not at all: a failure at every step of the helper (injected, and a
// real full file system where the test may mount one) leaves the old file byte for byte, no
// temporary file, a log line and an error that says why; so does a kill at every step; the
// property lists and the user defaults written through it keep their old file on a full disk.

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/WholeFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WholeFileFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using ostrel::test::readFile;
using ostrel::test::writeFile;

namespace {

using Step = WholeFile::Step;
using ostrel::test::kWholeFileSteps;
using ostrel::test::WholeFileFault;

// The names in the folder other than the ones given.
QStringList othersIn(const QString& folder, const QStringList& known) {
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : known) names.removeAll(name);
  return names;
}

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(WholeFileTest, AFailureAtEveryStepLeavesTheOldFileAndSaysWhy) {
  const QByteArray old = "<plist>the settings of 458 bytes</plist>";
  // One write that fits the buffer (its bytes go at the flush) and one that does not (they go
  // while writing).
  for (const QByteArray& fresh : {QByteArray("new and longer settings"), QByteArray(600 * 1024, 'n')}) {
    for (const Step step : kWholeFileSteps) {
      if (step == Step::Write && fresh.size() < 1024) continue;  // nothing is written before the flush
      if (step == Step::Flush && fresh.size() > 1024) continue;  // nothing is left for it
      SCOPED_TRACE(WholeFile::stepName(step).toStdString() + ", " + std::to_string(fresh.size()) + " bytes");
      writeFile(path("settings.plist"), old);
      ostrel::test::LogCapture log;
      WholeFileFault fault(step, ENOSPC);
      Error error;
      EXPECT_FALSE(WholeFile::write(path("settings.plist"), fresh, &error));
      EXPECT_EQ(fault.calls(), 1);
      EXPECT_EQ(readFile(path("settings.plist")), old);
      EXPECT_EQ(othersIn(dir.path(), {"settings.plist"}), QStringList());
      EXPECT_TRUE(error.is(QString::fromLatin1(kPOSIXErrorDomain), ENOSPC));
      EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("No space left on device")))
          << error.localizedDescription().toStdString();
      EXPECT_TRUE(error.localizedDescription().contains(path("settings.plist")));
      EXPECT_NE(log.text().find("No space left on device"), std::string::npos) << log.text();
    }
  }
}

TEST_F(WholeFileTest, AKillAtAnyStepLeavesTheOldFileWhole) {
  // Each kill happens in a program of its own (the test program run again), which writes in the
  // folder this one names.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (qEnvironmentVariableIsEmpty("OSTREL_WHOLE_FILE_KILL_DIR"))
    qputenv("OSTREL_WHOLE_FILE_KILL_DIR", QFile::encodeName(dir.path()));
  const QString folder = qEnvironmentVariable("OSTREL_WHOLE_FILE_KILL_DIR");
  const QString target = folder + QStringLiteral("/Accounts.plist");
  const QByteArray old = "the accounts as they were";
  for (const Step step : kWholeFileSteps) {
    SCOPED_TRACE(WholeFile::stepName(step).toStdString());
    writeFile(target, old);
    EXPECT_EXIT(
        {
          WholeFile::setFaultHookForTesting([step](Step at, const QString&, const QString&) {
            if (at == step) ::raise(SIGKILL);
            return 0;
          });
          // One write that goes out at once and one that waits for the flush.
          WholeFile file(target);
          const bool written = file.open() && file.write(QByteArray(300 * 1024, 'a')) &&
                               file.write(QByteArray(100 * 1024, 'b')) && file.commit();
          std::_Exit(written ? 0 : 1);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(readFile(target), old);
    // What the killed write left beside it goes with the next start's sweep.
    WholeFile::removeStrayTemporaryFiles(folder);
    EXPECT_EQ(othersIn(folder, {"Accounts.plist"}), QStringList());
  }
  qunsetenv("OSTREL_WHOLE_FILE_KILL_DIR");
}

TEST_F(WholeFileTest, AWriteThatFailsLaterInALongCopyLeavesTheOldFile) {
  writeFile(path("source.bin"), QByteArray(3 * 1024 * 1024, 's'));
  writeFile(path("download.bin"), "the old download");
  WholeFileFault fault(Step::Write, ENOSPC, {}, 3);
  Error error;
  EXPECT_FALSE(WholeFile::copy(path("source.bin"), path("download.bin"), &error));
  EXPECT_EQ(readFile(path("download.bin")), QByteArray("the old download"));
  EXPECT_EQ(othersIn(dir.path(), {"source.bin", "download.bin"}), QStringList());
  EXPECT_EQ(error.code(), ENOSPC);
}

TEST_F(WholeFileTest, AFailedFileTakesNoMoreWritesAndACancelLeavesNothing) {
  writeFile(path("a"), "old");
  {
    WholeFile file(path("a"));
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(QByteArray("half")));
    file.cancel();
    EXPECT_FALSE(file.commit());
  }
  {
    WholeFile file(path("a"));
    ASSERT_TRUE(file.open());
    {
      WholeFileFault fault(Step::Write, EIO);
      EXPECT_FALSE(file.write(QByteArray(512 * 1024, 'x')));
    }
    Error error;
    EXPECT_FALSE(file.write(QByteArray("more")));
    EXPECT_FALSE(file.commit(&error));
    EXPECT_EQ(error.code(), EIO);
  }
  {
    WholeFile file(path("a"));
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(QByteArray("never committed")));
  }
  EXPECT_EQ(readFile(path("a")), QByteArray("old"));
  EXPECT_EQ(othersIn(dir.path(), {"a"}), QStringList());
}

TEST_F(WholeFileTest, ASuccessReplacesTheFileKeepsItsModeAndItsLink) {
  writeFile(path("real.plist"), "old");
  ::chmod(QFile::encodeName(path("real.plist")).constData(), 0640);
  ASSERT_TRUE(QFile::link(path("real.plist"), path("link.plist")));
  ASSERT_TRUE(WholeFile::write(path("link.plist"), "new"));
  EXPECT_TRUE(QFileInfo(path("link.plist")).isSymLink());
  EXPECT_EQ(readFile(path("real.plist")), QByteArray("new"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path("real.plist")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_TRUE(WholeFile::write(path("deeper/new.key"), "secret", nullptr, 0600));
  ASSERT_EQ(::stat(QFile::encodeName(path("deeper/new.key")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(othersIn(dir.path(), {"real.plist", "link.plist", "deeper"}), QStringList());
}

// A write into the page cache only makes no sync; a prepared write has synced and left the old
// file until its commit renames the new one into place.
TEST_F(WholeFileTest, APageCacheWriteSyncsNothingAndAPreparedOneOnlyRenamesAtItsCommit) {
  QList<Step> steps;
  WholeFile::setFaultHookForTesting([&steps](Step step, const QString&, const QString&) {
    steps << step;
    return 0;
  });
  writeFile(path("settings.plist"), "old");
  {
    WholeFile file(path("settings.plist"), -1, WholeFile::Durability::kPageCache);
    ASSERT_TRUE(file.open() && file.write(QByteArray("seen at once")) && file.commit());
  }
  EXPECT_EQ(readFile(path("settings.plist")), QByteArray("seen at once"));
  EXPECT_FALSE(steps.contains(Step::Sync));
  EXPECT_TRUE(steps.contains(Step::Rename));

  steps.clear();
  WholeFile prepared(path("settings.plist"));
  ASSERT_TRUE(prepared.open() && prepared.write(QByteArray("synced")) && prepared.prepare());
  EXPECT_TRUE(steps.contains(Step::Sync));
  EXPECT_FALSE(steps.contains(Step::Rename));
  EXPECT_EQ(readFile(path("settings.plist")), QByteArray("seen at once"));
  ASSERT_TRUE(prepared.commit());
  EXPECT_EQ(steps.count(Step::Sync), 1) << "a commit after prepare() syncs again";
  EXPECT_EQ(readFile(path("settings.plist")), QByteArray("synced"));
  WholeFile::setFaultHookForTesting({});
  EXPECT_EQ(othersIn(dir.path(), {"settings.plist"}), QStringList());
}

TEST_F(WholeFileTest, TheTemporaryFilesOfAKilledWriteAreRemovedAndNothingElse) {
  writeFile(path("AdditionalInfo.plist"), "whole");
  writeFile(path(".AdditionalInfo.plist.Ab12Cd.tmp"), "cut short by a kill");
  writeFile(path(".hidden"), "not ours");
  writeFile(path("notes.tmp"), "not ours");
  WholeFile::removeStrayTemporaryFiles(dir.path());
  EXPECT_EQ(othersIn(dir.path(), {"AdditionalInfo.plist", ".hidden", "notes.tmp"}), QStringList());
}

TEST_F(WholeFileTest, APropertyListOrTheUserDefaultsKeepTheirFileWhenAWriteFails) {
  for (const Step step : kWholeFileSteps) {
    if (step == Step::Write) continue;  // a list this small goes at the flush
    SCOPED_TRACE(WholeFile::stepName(step).toStdString());
    writeFile(path("list.plist"), PropertyList::toData(QVariantMap{{QStringLiteral("k"), 1}}));
    const QByteArray list = readFile(path("list.plist"));
    UserDefaults defaults(QStringLiteral("test.wholefile.%1").arg(int(step)));
    defaults.setString(QStringLiteral("identifier of this computer"), QStringLiteral("ComputerId"));
    defaults.synchronize();  // the defaults' own thread writes the file
    const QByteArray settings = readFile(defaults.filePath());
    ASSERT_FALSE(settings.isEmpty());

    WholeFileFault fault(step, ENOSPC);
    Error error;
    EXPECT_FALSE(PropertyList::write(path("list.plist"), QVariantMap{{QStringLiteral("k"), 2}}, true, &error));
    EXPECT_EQ(error.code(), kPropertyListWriteFailedError);
    ASSERT_NE(error.underlyingError(), nullptr);
    EXPECT_EQ(error.underlyingError()->code(), ENOSPC);
    EXPECT_EQ(readFile(path("list.plist")), list);

    WholeFileFault again(step, ENOSPC);
    defaults.setString(QStringLiteral("another value"), QStringLiteral("Other"));
    defaults.synchronize();
    EXPECT_TRUE(again.happened());
    EXPECT_EQ(readFile(defaults.filePath()), settings);
  }
}

// A full memory file system of its own, where the test may mount one.
class FullDiskTest : public WholeFileTest {
 protected:
  void SetUp() override {
    WholeFileTest::SetUp();
    QString reason;
    if (!ostrel::test::PrivateMounts::enter(reason))
      GTEST_SKIP() << "a full file system needs a mount table of the test's own: " << reason.toStdString();
    volume = path("volume");
    if (!mounts.mountVolume(volume, 64 * 1024, reason)) GTEST_SKIP() << reason.toStdString();
  }
  // Fills the volume up to the last byte.
  void fill() {
    QFile filler(volume + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {}
    while (filler.write("f", 1) == 1) {}
  }
  ostrel::test::PrivateMounts mounts;
  QString volume;
};

TEST_F(FullDiskTest, OnAFullDiskTheOldFileStaysAndTheWriteFails) {
  const QString file = volume + QStringLiteral("/settings.plist");
  const QByteArray old = PropertyList::toData(QVariantMap{{QStringLiteral("ComputerId"), QStringLiteral("A1B2")}});
  writeFile(file, old);
  fill();

  // What Qt 6.4's own safe file does here, and why the helper does not use it.
  {
    QSaveFile saved(volume + QStringLiteral("/qsavefile"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(QByteArray(458, 'q'));
    if (saved.commit()) {
      EXPECT_LT(QFileInfo(volume + QStringLiteral("/qsavefile")).size(), 458) << "QSaveFile reported success";
    }
  }

  Error error;
  EXPECT_FALSE(WholeFile::write(file, QByteArray(458, 'n'), &error));
  EXPECT_EQ(error.code(), ENOSPC);
  EXPECT_EQ(readFile(file), old);

  const QVariantMap changed{{QStringLiteral("ComputerId"), QStringLiteral("A1B2")},
                            {QStringLiteral("More"), QString(400, QLatin1Char('m'))}};
  EXPECT_FALSE(PropertyList::write(file, changed, true, &error));
  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(PropertyList::readDictionaryOrEmpty(file).value(QStringLiteral("ComputerId")).toString(),
            QStringLiteral("A1B2"));
  EXPECT_EQ(othersIn(volume, {"settings.plist", "filler", "qsavefile"}), QStringList());
}

TEST_F(FullDiskTest, UserDefaultsOnAFullDiskKeepTheirFile) {
  const QByteArray home = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(volume));
  UserDefaults defaults(QStringLiteral("test.fulldisk"));
  qputenv("XDG_CONFIG_HOME", home);
  ASSERT_TRUE(defaults.filePath().startsWith(volume)) << defaults.filePath().toStdString();
  defaults.setString(QStringLiteral("A1B2"), QStringLiteral("ComputerId"));
  defaults.synchronize();  // the defaults' own thread writes the file
  const QByteArray settings = readFile(defaults.filePath());
  ASSERT_TRUE(settings.contains("A1B2"));
  fill();

  defaults.setString(QString(600, QLatin1Char('v')), QStringLiteral("Value"));
  defaults.synchronize();
  EXPECT_EQ(readFile(defaults.filePath()), settings);
  EXPECT_EQ(PropertyList::readDictionaryOrEmpty(defaults.filePath()).value(QStringLiteral("ComputerId")).toString(),
            QStringLiteral("A1B2"));
}
