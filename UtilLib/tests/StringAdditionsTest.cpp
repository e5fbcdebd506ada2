#include "UtilLib/BlockFilter.h"
#include "UtilLib/DataAdditions.h"
#include "UtilLib/StringAdditions.h"
#include "platform/Error.h"
#include "platform/VastelErrors.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(StringAdditions, PathJoining) {
  EXPECT_EQ(stringByAppendingPath(QStringLiteral("/a/"), QStringLiteral("/b")), QStringLiteral("/a/b"));
  EXPECT_EQ(stringByAppendingPath(QStringLiteral("/"), QStringLiteral("b")), QStringLiteral("/b"));
  EXPECT_EQ(stringByAppendingPath(QString(), QStringLiteral("b")), QStringLiteral("b"));

  struct Case {
    const char* base;
    QStringList components;
    QString expected;
  };
  const Case cases[] = {
      {"/a", {QStringLiteral("b"), QStringLiteral("../c")}, QStringLiteral("/a/c")},
      {"/a", {QStringLiteral("./b/"), QStringLiteral("")}, QStringLiteral("/a/b")},
      {"/a", {QStringLiteral("../../..")}, QStringLiteral("/")},
      {"a", {QStringLiteral("../../b")}, QStringLiteral("../b")},
      {"~", {QStringLiteral("x")}, QDir::homePath() + QStringLiteral("/x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stringByAppendingPathComponents(QLatin1String(c.base), c.components), c.expected) << c.base;
  }
  EXPECT_EQ(stringByAppendingTrailingSlash(QStringLiteral("a")), QStringLiteral("a/"));
  EXPECT_EQ(stringByAppendingTrailingSlash(QStringLiteral("a/")), QStringLiteral("a/"));
}

TEST(StringAdditions, SanitizedFileNamesAreOneSafeSegment) {
  struct Case {
    QString input;
    QString expected;
  };
  const Case cases[] = {
      {QStringLiteral("  My: Song?.mp3 "), QStringLiteral("My Song.mp3")},
      {QStringLiteral("a\\b/c\"d*e:f<g>h?i|j"), QStringLiteral("abcdefghij")},
      {QStringLiteral("\tname\t"), QStringLiteral("name")},
      {QStringLiteral("x\u0001y\u200Bz"), QStringLiteral("xyz")},    // control and format characters
      {QStringLiteral("\u00A0nbsp\u3000"), QStringLiteral("nbsp")},  // space separators at the ends
      {QStringLiteral("ü ß 日本"), QStringLiteral("ü ß 日本")},
      {QStringLiteral("a\U000E0001b"), QStringLiteral("ab")},  // a format character outside the BMP
      {QStringLiteral("."), QString()},
      {QStringLiteral(".."), QString()},
      {QStringLiteral(" /../ "), QString()},
      {QStringLiteral("..."), QStringLiteral("...")},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizedFilePathString(c.input), c.expected) << c.input.toStdString();
}

TEST(StringAdditions, RegexGuidWideAndHex) {
  EXPECT_TRUE(matchesRegex(QStringLiteral("Forerunner 945"), QStringLiteral("runner\\s\\d+")));
  EXPECT_FALSE(matchesRegex(QStringLiteral("FORERUNNER"), QStringLiteral("runner")));
  EXPECT_TRUE(matchesRegex(QStringLiteral("FORERUNNER"), QStringLiteral("runner"), true));
  EXPECT_FALSE(matchesRegex(QStringLiteral("abc"), QStringLiteral("(unclosed")));
  const QString literal = QStringLiteral("a.b*c\\E(d)");
  EXPECT_TRUE(matchesRegex(QStringLiteral("xx") + literal, escapedRegexPattern(literal)));
  EXPECT_FALSE(matchesRegex(QStringLiteral("aXb*c\\E(d)"), escapedRegexPattern(literal)));

  const QString guid = nsGuid();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                  .match(guid)
                  .hasMatch());
  EXPECT_NE(guid, nsGuid());

  const QString text = QStringLiteral("a😀é");
  const std::wstring wide = getWString(text);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[1], wchar_t(0x1F600));
  EXPECT_EQ(stringWithWString(wide), text);

  struct HexCase {
    const char* text;
    QByteArray bytes;
  };
  const HexCase hex[] = {{"0aFF", QByteArray("\x0a\xff", 2)},
                         {"abc", QByteArray("\xab\x0c", 2)},
                         {"g1", QByteArray(1, '\0')},
                         {"1g", QByteArray(1, '\x01')},
                         {"", QByteArray()}};
  for (const auto& h : hex) EXPECT_EQ(dataFromHexString(QLatin1String(h.text)), h.bytes) << h.text;
}

TEST(DataAdditions, DigestsAndHexText) {
  EXPECT_EQ(MD5String(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(MD5Data(QByteArray("abc")).size(), 16);
  EXPECT_EQ(toHexString(QByteArray("\x00\x0a\xff", 3)), QStringLiteral("000aff"));
  EXPECT_EQ(toHexString(QByteArray()), QString());

  Error error =
      Error::errorWithDomain(QLatin1String(kVastelErrorDomain), kVastelDiskFullError, QStringLiteral("Disk full"));
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("Disk full"));
  error.assignTo(nullptr);  // no address: nothing happens
  Error out;
  error.assignTo(&out);
  EXPECT_TRUE(out.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError));
}

TEST(BlockFilter, FiltersAndTransformsInOrder) {
  const QList<int> items{1, 2, 3, 4};
  EXPECT_EQ(filteredArrayUsingBlock(items, [](int i) { return i % 2 == 0; }), (QList<int>{2, 4}));
  const auto transformed = transformedArrayUsingBlock(QList<int>{1, 2, 3}, [](int i) -> std::optional<QString> {
    if (i == 2) return std::nullopt;
    return QString::number(i);
  });
  ASSERT_EQ(transformed.size(), 3);
  EXPECT_FALSE(transformed[1].has_value());  // the placeholder keeps the length
  EXPECT_EQ(transformed[2], QStringLiteral("3"));
  QList<int> mutableItems = items;
  filterUsingBlock(mutableItems, [](int i) { return i > 2; });
  EXPECT_EQ(mutableItems, (QList<int>{3, 4}));
}
