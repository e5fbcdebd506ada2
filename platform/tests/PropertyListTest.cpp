#include "platform/PropertyList.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QSize>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace platform;
using ostrel::test::readFile;
using ostrel::test::writeFile;

TEST(PropertyList, RoundTripsEveryKind) {
  const QVariantMap value{
      {QStringLiteral("string"), QStringLiteral("Grüße <&> \"x\"")},
      {QStringLiteral("empty"), QString()},
      {QStringLiteral("int"), qint64(-42)},
      {QStringLiteral("big"), quint64(18446744073709551615ull)},
      {QStringLiteral("real"), 0.1},
      {QStringLiteral("yes"), true},
      {QStringLiteral("no"), false},
      {QStringLiteral("date"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc())},
      {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
      {QStringLiteral("list"),
       QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{{QStringLiteral("k"), qint64(3)}}}},
      {QStringLiteral("dict"), QVariantMap{{QStringLiteral("nested"), QVariantList{}}}},
  };
  const QByteArray data = PropertyList::toData(value);
  ASSERT_FALSE(data.isEmpty());
  Error error;
  const QVariant back = PropertyList::fromData(data, &error);
  ASSERT_TRUE(back.isValid()) << error.localizedDescription().toStdString();
  const QVariantMap map = back.toMap();
  ASSERT_EQ(map.keys(), value.keys());
  for (auto it = value.cbegin(); it != value.cend(); ++it) {
    EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
  }
}

TEST(PropertyList, RejectsMalformedInput) {
  const QByteArray nested = QByteArray("<plist>") + QByteArray("<array>").repeated(PropertyList::kMaxDepth + 2) +
                            QByteArray("</array>").repeated(PropertyList::kMaxDepth + 2) + "</plist>";
  const QByteArray cases[] = {
      "",
      "not xml",
      "<dict></dict>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>x</string></dict></plist>",
      "<plist><integer>12x</integer></plist>",
      "<plist><real>abc</real></plist>",
      "<plist><date>yesterday</date></plist>",
      "<plist><data>!!!</data></plist>",
      "<plist><unknown/></plist>",
      "<plist><array><string>x</string>",
      nested,
  };
  for (const QByteArray& c : cases) {
    Error error;
    EXPECT_FALSE(PropertyList::fromData(c, &error).isValid()) << c.left(80).constData();
    EXPECT_EQ(error.domain(), QLatin1String(kPropertyListErrorDomain)) << c.left(80).constData();
  }
}

TEST(PropertyList, NeverLoadsExternalEntities) {
  const auto r = PropertyList::fromData(
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM "
      "\"file:///etc/passwd\">]><plist><string>&e;</string></plist>");
  if (r.isValid()) {
    EXPECT_FALSE(r.toString().contains(QLatin1String("root")));
  }
}

TEST(PropertyList, AcceptsWhitespaceAndDoctype) {
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" "
      "\"http://127.0.0.1:1/x.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<integer> 5 "
      "</integer>\n\t<key>b</key>\n\t<data>\n\tAAE=\n\t</data>\n</dict>\n</plist>\n";
  const QVariant r = PropertyList::fromData(xml);
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(r.toMap().value(QStringLiteral("a")).toLongLong(), 5);
  EXPECT_EQ(r.toMap().value(QStringLiteral("b")).toByteArray(), QByteArray("\x00\x01", 2));
}

TEST(PropertyList, WriteIsAtomicAndKeepsTheOldFileOnFailure) {
  const QString dir = QDir::tempPath() + QStringLiteral("/plist");
  const QString path = dir + QStringLiteral("/sub/state.plist");
  ASSERT_TRUE(PropertyList::write(path, QVariantMap{{QStringLiteral("v"), qint64(1)}}));
  EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("v")).toLongLong(), 1);
  // A value that cannot be written leaves the file as it was.
  const auto before = readFile(path);
  Error error;
  EXPECT_FALSE(
      PropertyList::write(path, QVariantMap{{QStringLiteral("bad"), QVariant::fromValue(QSize(1, 2))}}, true, &error));
  EXPECT_TRUE(error.is(QLatin1String(kPropertyListErrorDomain), kPropertyListUnwritableValueError));
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(QDir(dir + QStringLiteral("/sub")).entryList(QDir::Files), QStringList{QStringLiteral("state.plist")});
}

TEST(PropertyList, UnreadableFilesGiveEmptyDictionaries) {
  const QString path = QDir::tempPath() + QStringLiteral("/broken.plist");
  writeFile(path, "<plist><dict><key>a</key>");
  EXPECT_TRUE(PropertyList::readDictionaryOrEmpty(path).isEmpty());
  EXPECT_EQ(readFile(path), QByteArray("<plist><dict><key>a</key>"));  // left untouched
  writeFile(path, "<plist><array/></plist>");
  EXPECT_FALSE(PropertyList::readDictionary(path));
  EXPECT_TRUE(PropertyList::readDictionaryOrEmpty(QDir::tempPath() + QStringLiteral("/missing.plist")).isEmpty());
}

TEST(PropertyList, ListsAboutToBeRewrittenKeepACopyOfWhatDidNotRead) {
  struct Case {
    const char* name;
    QByteArray content;
    bool kept;
  };
  const Case cases[] = {
      {"cut short", "<plist><dict><key>a</key>", true},
      {"not a dictionary", "<plist><array/></plist>", true},
      {"binary noise", QByteArray("\x00\xFF\x10garbage", 10), true},
      {"sound", "<plist><dict><key>a</key><integer>1</integer></dict></plist>", false},
  };
  const QString path = QDir::tempPath() + QStringLiteral("/rewritten.plist");
  const QString aside = path + QStringLiteral(".corrupt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(aside);
    writeFile(path, c.content);
    const QVariantMap read = PropertyList::readDictionaryForRewrite(path);
    EXPECT_EQ(read.isEmpty(), c.kept);
    EXPECT_EQ(QFile::exists(aside), c.kept);
    if (c.kept) {
      EXPECT_EQ(readFile(aside), c.content);
    }
  }
  QFile::remove(path);
  QFile::remove(aside);
  EXPECT_TRUE(PropertyList::readDictionaryForRewrite(path).isEmpty());
  EXPECT_FALSE(QFile::exists(aside));
}
