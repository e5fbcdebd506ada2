#include "UtilLib/DateAdditions.h"
#include "UtilLib/URLAdditions.h"

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(URLAdditions, PreparesUntidyText) {
  struct Case {
    QVariant input;
    std::optional<QString> prepared;
    bool makesUrl;
  };
  const Case cases[] = {
      {QStringLiteral(" a b "), QStringLiteral("a%20b"), true},
      {QStringLiteral("a%20b c"), QStringLiteral("a%20b c"), false},  // counts as encoded; no valid URL
      {QStringLiteral("https://x.test/p?q=1&r=ü#f"), QStringLiteral("https://x.test/p?q=1&r=%C3%BC#f"), true},
      {QStringLiteral(" \t\n "), std::nullopt, false},
      {QVariant(), std::nullopt, false},
      {QVariant(42), std::nullopt, false},
      {QStringLiteral("100%"), QStringLiteral("100%"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prepareString(c.input), c.prepared) << c.input.toString().toStdString();
    EXPECT_EQ(safeURLWithString(c.input).has_value(), c.makesUrl) << c.input.toString().toStdString();
  }
  EXPECT_EQ(safeURLWithUTF8String("http://h/a b")->toString(QUrl::FullyEncoded), QStringLiteral("http://h/a%20b"));
  EXPECT_FALSE(safeURLWithUTF8String(nullptr));
}

TEST(URLAdditions, ResolvesAgainstABaseUrl) {
  const QUrl base(QStringLiteral("https://h.test/api/v1/"));
  EXPECT_EQ(safeURLWithString(QStringLiteral("devices"), base)->toString(),
            QStringLiteral("https://h.test/api/v1/devices"));
  EXPECT_EQ(safeURLWithString(QStringLiteral("/root"), base)->toString(), QStringLiteral("https://h.test/root"));
  EXPECT_EQ(safeURLWithString(QStringLiteral("x"), QUrl(QStringLiteral("https://h.test/api/v1")))->toString(),
            QStringLiteral("https://h.test/api/x"));
}

TEST(URLAdditions, QueryParameters) {
  auto params = queryParametersDictionary(QUrl(QStringLiteral("https://h/p?Key=A%20B&x=1&plus=a+b&x=2")));
  ASSERT_TRUE(params);
  EXPECT_EQ(params->value(QStringLiteral("key")), QStringLiteral("A B"));
  EXPECT_EQ(params->value(QStringLiteral("x")), QStringLiteral("2"));  // a later pair wins
  EXPECT_EQ(params->value(QStringLiteral("plus")), QStringLiteral("a+b"));
  EXPECT_FALSE(queryParametersDictionary(QUrl(QStringLiteral("https://h/p?a=1&b"))));
  EXPECT_TRUE(queryParametersDictionary(QUrl(QStringLiteral("https://h/p")))->isEmpty());
  // "=" inside a value splits it: the pieces no longer pair up.
  EXPECT_FALSE(queryParametersDictionary(QUrl(QStringLiteral("https://h/p?t=a=b"))));
}

TEST(DateAdditions, DodozeEpochAndKinexaText) {
  EXPECT_EQ(dateWithTimeIntervalSinceDodozeEpoch(0), QDateTime(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc()));
  EXPECT_EQ(dateWithTimeIntervalSinceDodozeEpoch(86400), QDateTime(QDate(1990, 1, 1), QTime(0, 0), QTimeZone::utc()));
  const QDateTime before(QDate(1989, 12, 30), QTime(12, 0), QTimeZone::utc());
  EXPECT_DOUBLE_EQ(timeIntervalSinceDodozeEpoch(before), -43200.0);
  EXPECT_DOUBLE_EQ(timeIntervalSinceDodozeEpoch(dateWithTimeIntervalSinceDodozeEpoch(1234.5)), 1234.5);

  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime date(QDate(2024, 3, 5), QTime(23, 7, 9, 123), QTimeZone(3600));
  EXPECT_EQ(kinexaFormattedString(date), QStringLiteral("05-Mar-2024 22:07:09:12300"));
}

TEST(DateAdditions, OSVersionNumbers) {
  EXPECT_EQ(OSVersion::versionNumberFromString(QStringLiteral("10.15.7")), 101500);
  EXPECT_EQ(OSVersion::versionNumberFromString(QStringLiteral("11.2")), 110200);
  EXPECT_EQ(OSVersion::versionNumberFromString(QStringLiteral("12")), 120000);
  EXPECT_EQ(OSVersion::versionNumberFromString(QStringLiteral("unknown")), 0);
  EXPECT_GE(OSVersion::getVersionNumber(), 0);
}
