// The upload records of a device on the disk: names added one at a time join the lists, a line
// cut short is left out, writing the lists takes the added names in, and clearing removes both; a
// list that cannot be written (a full disk) stays as it was.

#include "core/sync/UploadRecords.h"
#include "platform/PropertyList.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WholeFileFault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

const QString kActivity = QStringLiteral("FIT_TYPE_4");

class UploadRecordsTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
  QString listPath() const { return path(QStringLiteral("CompletedUploadsV2_FIT_TYPE_4.plist")); }
  QString addedPath() const { return listPath() + QStringLiteral(".added"); }
  QTemporaryDir folder;
};

TEST_F(UploadRecordsTest, AddedNamesJoinTheListAndKeepEveryCharacter) {
  upload_records::Records records{{kActivity, {QStringLiteral("2024-01-01-00-00-00.fit")}}};
  ASSERT_TRUE(upload_records::save(folder.path(), records));
  const QStringList odd{QStringLiteral("with\nline break.fit"), QStringLiteral("100%.fit"),
                        QStringLiteral("Läufe 日本.fit"), QStringLiteral("  spaced  ")};
  for (const QString& name : odd) ASSERT_TRUE(upload_records::add(folder.path(), kActivity, {name}));
  ASSERT_TRUE(upload_records::add(folder.path(), QStringLiteral("FIT_TYPE_32"), {QStringLiteral("M1.fit")}));

  const auto loaded = upload_records::load(folder.path());
  QSet<QString> expected{QStringLiteral("2024-01-01-00-00-00.fit")};
  for (const QString& name : odd) expected.insert(name);
  EXPECT_EQ(loaded.value(kActivity), expected);
  EXPECT_EQ(loaded.value(QStringLiteral("FIT_TYPE_32")), QSet<QString>{QStringLiteral("M1.fit")});
  // The list itself is as it was until the lists are written.
  EXPECT_EQ(platform::PropertyList::read(listPath()).toList().size(), 1);

  EXPECT_FALSE(upload_records::add(folder.path(), QStringLiteral("../x"), {QStringLiteral("a")}));
}

TEST_F(UploadRecordsTest, ALineCutShortIsLeftOutAndTheNextNameStaysWhole) {
  ASSERT_TRUE(upload_records::add(folder.path(), kActivity, {QStringLiteral("A.fit")}));
  {
    QFile added(addedPath());
    ASSERT_TRUE(added.open(QIODevice::Append));
    added.write("B.f");  // a write the machine did not finish
  }
  EXPECT_EQ(upload_records::load(folder.path()).value(kActivity), QSet<QString>{QStringLiteral("A.fit")});
  ASSERT_TRUE(upload_records::add(folder.path(), kActivity, {QStringLiteral("C.fit")}));
  EXPECT_EQ(upload_records::load(folder.path()).value(kActivity),
            (QSet<QString>{QStringLiteral("A.fit"), QStringLiteral("B.f"), QStringLiteral("C.fit")}));
}

TEST_F(UploadRecordsTest, WritingTheListsTakesTheAddedNamesInAndClearingRemovesEverything) {
  ASSERT_TRUE(upload_records::add(folder.path(), kActivity, {QStringLiteral("A.fit")}));
  auto records = upload_records::load(folder.path());
  records[kActivity].insert(QStringLiteral("B.fit"));
  ASSERT_TRUE(upload_records::save(folder.path(), records));
  EXPECT_FALSE(QFile::exists(addedPath()));
  QSet<QString> listed;
  for (const QVariant& name : platform::PropertyList::read(listPath()).toList()) listed.insert(name.toString());
  EXPECT_EQ(listed, (QSet<QString>{QStringLiteral("A.fit"), QStringLiteral("B.fit")}));

  ASSERT_TRUE(upload_records::add(folder.path(), kActivity, {QStringLiteral("C.fit")}));
  ASSERT_TRUE(QDir().mkpath(path(upload_records::kPendingUploadsFolderName)));
  upload_records::clear(folder.path());
  EXPECT_FALSE(QFile::exists(addedPath()));
  EXPECT_FALSE(QFile::exists(listPath()));
  EXPECT_TRUE(upload_records::load(folder.path()).isEmpty());
}

}  // namespace

TEST_F(UploadRecordsTest, AListThatCannotBeWrittenStaysAsItWasAndKeepsItsAddedNames) {
  using Step = platform::WholeFile::Step;
  for (const Step step : ostrel::test::kWholeFileSteps) {
    SCOPED_TRACE(platform::WholeFile::stepName(step).toStdString());
    // A short list goes out at the flush; a long one while it is written, with nothing left over.
    upload_records::Records before{{kActivity, {}}};
    for (int i = 0; i < (step == Step::Write ? 12000 : 3); ++i)
      before[kActivity].insert(QStringLiteral("2024-01-01-%1.fit").arg(i, 6, 10, QLatin1Char('0')));
    ASSERT_TRUE(upload_records::save(folder.path(), before));
    const QByteArray list = ostrel::test::readFile(listPath());
    ASSERT_TRUE(upload_records::add(folder.path(), kActivity, {QStringLiteral("Added.fit")}));
    auto records = upload_records::load(folder.path());
    records[kActivity].insert(QStringLiteral("New.fit"));

    {
      ostrel::test::WholeFileFault fault(step, ENOSPC, listPath());
      EXPECT_FALSE(upload_records::save(folder.path(), records));
      EXPECT_TRUE(fault.happened());
    }
    EXPECT_EQ(ostrel::test::readFile(listPath()), list);
    // The name added since stays in its log, so nothing that went up is forgotten.
    EXPECT_TRUE(upload_records::load(folder.path()).value(kActivity).contains(QStringLiteral("Added.fit")));
    QFile::remove(addedPath());
  }
}
