#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;
using ostrel::test::readFile;
using ostrel::test::writeFile;

TEST(UserDefaults, StoredValuesWinOverRegisteredDefaults) {
  UserDefaults defaults(QStringLiteral("test.domain"));
  defaults.registerDefaults({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
  EXPECT_EQ(defaults.integerForKey(QStringLiteral("a")), 1);
  EXPECT_FALSE(defaults.hasPersistentKey(QStringLiteral("a")));
  defaults.setInteger(5, QStringLiteral("a"));
  EXPECT_EQ(defaults.integerForKey(QStringLiteral("a")), 5);
  defaults.removeObjectForKey(QStringLiteral("a"));
  EXPECT_EQ(defaults.integerForKey(QStringLiteral("a")), 1);
  EXPECT_FALSE(defaults.objectForKey(QStringLiteral("missing")).isValid());
  EXPECT_EQ(defaults.stringForKey(QStringLiteral("missing")), QString());
}

TEST(UserDefaults, ValuesKeepTheirTypesAcrossInstances) {
  {
    UserDefaults writer(QStringLiteral("test.types"));
    writer.setObject(QVariantMap{{QStringLiteral("k"), QVariantList{true, qint64(2)}}}, QStringLiteral("dict"));
    writer.setBool(true, QStringLiteral("flag"));
    writer.setString(QStringLiteral("7"), QStringLiteral("level"));
  }
  UserDefaults reader(QStringLiteral("test.types"));
  EXPECT_EQ(reader.dictionaryForKey(QStringLiteral("dict")).value(QStringLiteral("k")).toList().value(1).toLongLong(),
            2);
  EXPECT_TRUE(reader.boolForKey(QStringLiteral("flag")));
  EXPECT_EQ(reader.integerForKey(QStringLiteral("level")), 7);  // text read as an integer
}

TEST(UserDefaults, SeesChangesOtherProgramsMadeAndKeepsTheirKeys) {
  UserDefaults mine(QStringLiteral("test.shared"));
  UserDefaults theirs(QStringLiteral("test.shared"));  // as another process would
  mine.setString(QStringLiteral("US"), QStringLiteral("GeolocationCountryCodeKey"));
  EXPECT_EQ(theirs.stringForKey(QStringLiteral("GeolocationCountryCodeKey")), QStringLiteral("US"));
  theirs.setBool(true, QStringLiteral("GeolocationValidKey"));
  mine.setString(QStringLiteral("CN"), QStringLiteral("GeolocationCountryCodeKey"));
  // Each write merged with the other's: nothing was lost.
  EXPECT_TRUE(theirs.boolForKey(QStringLiteral("GeolocationValidKey")));
  EXPECT_EQ(theirs.stringForKey(QStringLiteral("GeolocationCountryCodeKey")), QStringLiteral("CN"));
}

TEST(UserDefaults, CorruptFileGivesDefaultsAndIsKeptAside) {
  UserDefaults defaults(QStringLiteral("test.corrupt"));
  defaults.registerDefaults({{QStringLiteral("logLevel"), 7}});
  writeFile(defaults.filePath(), "<plist><dict><key>logLevel</key><integer>oops");
  EXPECT_EQ(defaults.integerForKey(QStringLiteral("logLevel")), 7);
  EXPECT_EQ(readFile(defaults.filePath()), QByteArray("<plist><dict><key>logLevel</key><integer>oops"));
  defaults.setInteger(1, QStringLiteral("other"));
  EXPECT_EQ(readFile(defaults.filePath() + QStringLiteral(".corrupt")),
            QByteArray("<plist><dict><key>logLevel</key><integer>oops"));
  EXPECT_EQ(defaults.integerForKey(QStringLiteral("other")), 1);
}

TEST(UserDefaults, StandardDomainIsSharedPerDomain) {
  UserDefaults::setStandardDomain(QStringLiteral("test.standard"));
  UserDefaults::standard().setInteger(3, QStringLiteral("x"));
  EXPECT_EQ(UserDefaults::forDomain(QStringLiteral("test.standard")).integerForKey(QStringLiteral("x")), 3);
  EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::forDomain(QStringLiteral("test.standard")));
  EXPECT_TRUE(UserDefaults::standard().filePath().startsWith(configDirectory()));
}
