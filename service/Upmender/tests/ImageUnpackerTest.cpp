#include "service/Upmender/ImageUnpacker.h"
#include "service/Upmender/UpmenderApp.h"
#include "service/Upmender/UpmenderErrors.h"
#include "service/Upmender/tests/UpdateImageSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ostrel::test;
using Kind = ImageEntry::Kind;

namespace {

TEST(upmender_unpack, EntryNamesAndLinkTargets) {
  struct Case {
    const char* name;
    const char* target;  // null: a plain entry
    bool safe;
  };
  const Case cases[] = {
      {"A.app/bin/x", nullptr, true},
      {"./A.app/x", nullptr, true},
      {"/etc/passwd", nullptr, false},
      {"A.app/../../x", nullptr, false},
      {"..", nullptr, false},
      {"", nullptr, false},
      {".", nullptr, false},
      {"A.app/bin/l", "x", true},
      {"A.app/bin/l", "../share/y", true},
      {"A.app/bin/l", "../../z", true},
      {"A.app/bin/l", "../../../z", false},
      {"A.app/l", "/etc/passwd", false},
      {"l", "..", false},
      {"A.app/l", "a/../../..", false},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.name);
    const bool safe =
        c.target ? upmender::isSafeEntryName(name) && upmender::isSafeLinkTarget(name, QString::fromLatin1(c.target))
                 : upmender::isSafeEntryName(name);
    EXPECT_EQ(safe, c.safe) << c.name << " -> " << (c.target ? c.target : "");
  }
}

class upmender_unpack_image : public ::testing::Test {
 protected:
  QString root = QDir::homePath() + QStringLiteral("/unpack");
  QString image = QDir::homePath() + QStringLiteral("/image.tar.gz");

  std::optional<Error> unpack(const QList<ImageEntry>& entries) {
    writeImage(image, entries);
    QDir().mkpath(root);
    const int fd = ::open(QFile::encodeName(image).constData(), O_RDONLY);
    Error error;
    const bool unpacked = upmender::unpackImage(fd, root, &error);
    ::close(fd);
    return unpacked ? std::nullopt : std::optional<Error>(error);
  }
};

TEST_F(upmender_unpack_image, UnpacksFilesFoldersAndInnerLinks) {
  ASSERT_FALSE(
      unpack(programImageEntries(QStringLiteral("New.app"), QStringLiteral("2"), QStringLiteral("/nowhere"), "key")));
  EXPECT_EQ(readFile(root + QStringLiteral("/New.app/share/dodoze-ostrel/version.txt")), "2");
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/New.app/bin/dodoze-ostrel")).isExecutable());
  EXPECT_EQ(QFileInfo(root + QStringLiteral("/New.app/bin/ostrel")).symLinkTarget(),
            root + QStringLiteral("/New.app/bin/dodoze-ostrel"));
}

TEST_F(upmender_unpack_image, RefusesEntriesThatLeaveTheFolder) {
  const QString outside = QDir::homePath() + QStringLiteral("/escaped");
  const QList<QList<ImageEntry>> images = {
      {{outside, Kind::File, "x", 0644}},
      {{QStringLiteral("A.app/../../escaped"), Kind::File, "x", 0644}},
      {{QStringLiteral("A.app/out"), Kind::Link, "../../escaped", 0777},
       {QStringLiteral("A.app/out/f"), Kind::File, "x", 0644}},
      {{QStringLiteral("A.app/abs"), Kind::Link, QFile::encodeName(outside), 0777}},
      {{QStringLiteral("A.app/null"), Kind::CharDevice, {}, 0666}},
      {{QStringLiteral("A.app/hard"), Kind::HardLink, "../../escaped", 0644}},
  };
  for (const auto& entries : images) {
    const auto error = unpack(entries);
    ASSERT_TRUE(error) << entries.front().name.toStdString();
    EXPECT_EQ(error->code(), kUpmenderUnsafeEntryError) << entries.front().name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(outside));
    QDir(root).removeRecursively();
  }
}

// Links judged by where they lead in the unpacked tree, whatever their spelling: each image is
// unpacked (its links stay inside the unpack folder as written) and then its program folder
// A.app is checked.
TEST_F(upmender_unpack_image, LinksAreJudgedByWhereTheyLeadInTheTree) {
  struct Case {
    const char* what;
    QList<ImageEntry> entries;
    bool inside;
  };
  const auto link = [](const char* name, const char* target) {
    return ImageEntry{QString::fromLatin1(name), Kind::Link, target, 0777};
  };
  const auto folder = [](const char* name) { return ImageEntry{QString::fromLatin1(name), Kind::Folder, {}, 0755}; };
  const Case cases[] = {
      {"a chain through a link to its own folder",
       {folder("A.app"), link("A.app/d", "."), link("A.app/e", "d/d/d/../../../..")},
       false},
      {"the same chain three levels up",
       {folder("A.app"), link("A.app/d", "."), link("A.app/e", "d/d/d/../../..")},
       false},
      {"the folder that holds the program folder", {folder("A.app"), link("A.app/up", "..")}, false},
      {"a link into a sibling of the program folder",
       {folder("A.app/bin"), folder("B.app"), link("A.app/bin/l", "../../B.app")},
       false},
      {"a chain of two links that ends outside",
       {folder("A.app/bin"), link("A.app/bin/p", ".."), link("A.app/q", "bin/p/..")},
       false},
      {"links that call each other", {folder("A.app"), link("A.app/a", "b"), link("A.app/b", "a")}, false},
      {"links inside",
       {folder("A.app/bin"), folder("A.app/share"), link("A.app/bin/ostrel", "dodoze-ostrel"),
        link("A.app/bin/s", "../share"), link("A.app/d", "."), link("A.app/e", "d/d/bin/../share/.."),
        link("A.app/gone", "missing/../bin")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(unpack(c.entries));
    Error error;
    EXPECT_EQ(upmender::linksStayInside(root + QStringLiteral("/A.app"), &error), c.inside);
    if (!c.inside) {
      EXPECT_EQ(error.code(), kUpmenderUnsafeEntryError);
      EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("leads out of the program folder")));
    }
    QDir(root).removeRecursively();
  }
}

TEST_F(upmender_unpack_image, NotAnArchive) {
  writeFile(image, QByteArray(1000, 'x'));
  QDir().mkpath(root);
  const int fd = ::open(QFile::encodeName(image).constData(), O_RDONLY);
  Error error;
  const bool unpacked = upmender::unpackImage(fd, root, &error);
  ::close(fd);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(error.code(), kUpmenderBadArchiveError);
}

TEST(upmender_arguments, NamedValues) {
  const auto args =
      upmender::Arguments::parse({QStringLiteral("-update"), QStringLiteral("/a b.tar.gz"), QStringLiteral("-restart"),
                                  QStringLiteral("client"), QStringLiteral("-current")});
  EXPECT_EQ(args.update, QStringLiteral("/a b.tar.gz"));
  EXPECT_EQ(args.restart, QStringLiteral("client"));
  EXPECT_FALSE(args.current);
}

}  // namespace
