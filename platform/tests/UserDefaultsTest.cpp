#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "platform/WholeFile.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WholeFileFault.h"

#include <QFile>
#include <QProcess>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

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
  // The other program sees each change once it is written.
  mine.setString(QStringLiteral("US"), QStringLiteral("GeolocationCountryCodeKey"));
  mine.synchronize();
  EXPECT_EQ(theirs.stringForKey(QStringLiteral("GeolocationCountryCodeKey")), QStringLiteral("US"));
  theirs.setBool(true, QStringLiteral("GeolocationValidKey"));
  mine.setString(QStringLiteral("CN"), QStringLiteral("GeolocationCountryCodeKey"));
  theirs.synchronize();
  mine.synchronize();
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
  defaults.synchronize();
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

namespace {

// The writes of one domain's file: their threads, the first one held at its sync when asked.
using WritesOf = ostrel::test::WholeFileSyncs;

}  // namespace

// A change is read at once; the defaults' own thread writes it, and what changes while a write
// is under way goes out in one write after it. A value stored again writes nothing.
TEST(UserDefaults, TheCallerNeverWaitsForTheDiskAndChangesMadeMeanwhileGoOutTogether) {
  UserDefaults defaults(QStringLiteral("test.behind"));
  UserDefaults other(QStringLiteral("test.behind"));  // as another program would
  WritesOf writes(defaults.filePath(), true);
  defaults.setString(QStringLiteral("first"), QStringLiteral("a"));
  EXPECT_EQ(defaults.stringForKey(QStringLiteral("a")), QStringLiteral("first"));
  ASSERT_TRUE(writes.waitUntilHeld()) << "the caller made the write itself";
  defaults.setInteger(2, QStringLiteral("b"));
  defaults.setBool(true, QStringLiteral("c"));
  EXPECT_EQ(defaults.integerForKey(QStringLiteral("b")), 2);
  writes.goOn();
  defaults.synchronize();
  EXPECT_EQ(other.stringForKey(QStringLiteral("a")), QStringLiteral("first"));
  EXPECT_EQ(other.integerForKey(QStringLiteral("b")), 2);
  EXPECT_TRUE(other.boolForKey(QStringLiteral("c")));
  ASSERT_EQ(writes.threads().size(), 2u);
  for (const std::thread::id& thread : writes.threads()) EXPECT_NE(thread, std::this_thread::get_id());

  defaults.setInteger(2, QStringLiteral("b"));
  defaults.synchronize();
  EXPECT_EQ(writes.threads().size(), 2u) << "a value stored again was written";
  defaults.removeObjectForKey(QStringLiteral("a"));
  defaults.synchronize();
  EXPECT_EQ(writes.threads().size(), 3u);
  EXPECT_FALSE(other.hasPersistentKey(QStringLiteral("a")));
}

// A value another program reads from the file, set at once, is there when the call returns, even
// while the defaults' thread syncs an earlier write (whose change the file then holds too); that
// write, which found the file written meanwhile, does not take it back, and every sync to the
// disk is the defaults' thread's.
TEST(UserDefaults, AValueSetAtOnceIsInTheFileWhenTheCallReturns) {
  UserDefaults defaults(QStringLiteral("test.atonce"));
  UserDefaults other(QStringLiteral("test.atonce"));  // as the service reads the file
  WritesOf writes(defaults.filePath(), true);
  defaults.setString(QStringLiteral("earlier"), QStringLiteral("a"));
  ASSERT_TRUE(writes.waitUntilHeld()) << "the caller made the write itself";
  defaults.setBool(false, QStringLiteral("open_application_on_device_connection"), UserDefaults::Written::kAtOnce);
  EXPECT_EQ(other.objectForKey(QStringLiteral("open_application_on_device_connection")), QVariant(false));
  EXPECT_EQ(other.stringForKey(QStringLiteral("a")), QStringLiteral("earlier"));
  defaults.removeObjectForKey(QStringLiteral("a"), UserDefaults::Written::kAtOnce);
  EXPECT_FALSE(other.hasPersistentKey(QStringLiteral("a")));
  writes.goOn();
  defaults.synchronize();
  EXPECT_FALSE(other.hasPersistentKey(QStringLiteral("a"))) << "the held write took the removal back";
  EXPECT_EQ(other.objectForKey(QStringLiteral("open_application_on_device_connection")), QVariant(false));
  EXPECT_EQ(
      UserDefaults(QStringLiteral("test.atonce")).objectForKey(QStringLiteral("open_application_on_device_connection")),
      QVariant(false));
  ASSERT_GE(writes.threads().size(), 2u);
  for (const std::thread::id& thread : writes.threads()) EXPECT_NE(thread, std::this_thread::get_id());
  // A value stored again at once, and written already, writes nothing more.
  const size_t syncs = writes.threads().size();
  defaults.setBool(false, QStringLiteral("open_application_on_device_connection"), UserDefaults::Written::kAtOnce);
  defaults.synchronize();
  EXPECT_EQ(writes.threads().size(), syncs);
}

// What is changed while a batch lives goes out in one write as it goes; synchronize() does not
// wait for the batch.
TEST(UserDefaults, ABatchWritesTheChangesMadeMeanwhileOnce) {
  UserDefaults defaults(QStringLiteral("test.batch"));
  UserDefaults other(QStringLiteral("test.batch"));
  WritesOf writes(defaults.filePath());
  {
    UserDefaults::Batch batch(defaults);
    defaults.setString(QStringLiteral("session"), QStringLiteral("session_uuid"));
    defaults.setString(QStringLiteral("computer"), QStringLiteral("computer_uuid"));
    defaults.setBool(true, QStringLiteral("client_keychain_updated_v4"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("computer_uuid")), QStringLiteral("computer"));
    EXPECT_FALSE(other.hasPersistentKey(QStringLiteral("session_uuid")));
  }
  defaults.synchronize();
  EXPECT_EQ(writes.threads().size(), 1u);
  EXPECT_EQ(other.stringForKey(QStringLiteral("session_uuid")), QStringLiteral("session"));
  EXPECT_TRUE(other.boolForKey(QStringLiteral("client_keychain_updated_v4")));

  UserDefaults::Batch batch(defaults);
  defaults.setInteger(7, QStringLiteral("logLevel"));
  defaults.synchronize();
  EXPECT_EQ(other.integerForKey(QStringLiteral("logLevel")), 7);
  EXPECT_EQ(writes.threads().size(), 2u);
}

// A program that ends right after it stored a value, with or without an application object,
// and with the write held by a batch that never went, leaves the value in the file.
TEST(UserDefaults, AProgramThatEndsRightAfterAChangeLeavesItInTheFile) {
  for (const QStringList& mode : {QStringList{"application"}, QStringList{"plain"}, QStringList{"application", "batch"},
                                  QStringList{"plain", "batch"}}) {
    SCOPED_TRACE(mode.join(QLatin1Char(' ')).toStdString());
    QProcess probe;
    const QString value = QStringLiteral("stored by %1").arg(mode.join(QLatin1Char(' ')));
    probe.start(ostrel::test::binaryDir() + QStringLiteral("/tests/defaults_exit_probe"),
                QStringList{mode.first(), QStringLiteral("key"), value} + mode.mid(1));
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(UserDefaults(QStringLiteral("test.exit-probe")).stringForKey(QStringLiteral("key")), value);
  }
}
