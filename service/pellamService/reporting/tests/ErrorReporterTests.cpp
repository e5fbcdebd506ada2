// Crash reports: the frame and summary rules, finding and queuing crash files, and sending
// queued reports to the simulator with the answers that remove or keep them.

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/crash/CrashHandler.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/DodozeLogs.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/reporting/ErrorReporter.h"
#include "service/pellamService/reporting/ZipArchive.h"
#include "service/pellamService/reporting/tests/ReportingTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

using reporttest::crashText;
using reporttest::runOffMain;

const QString kVersion = QStringLiteral("7.1.2 (7120)");  // the service bundle of the web tests
const QString kEventPath = QStringLiteral("/Lorvan/ProtobufApi/analytics/errors");

TEST(CrashSummary, FramesLoseTheirLeadingColumns) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"3   Dodoze Ostrel Service          0x000055d5c1a2b3c4 _ZN3fooEv + 26", "_ZN3fooEv + 26"},
      {"0   libsystem_kernel.dylib        0x00007fff6f5c82c2 __pthread_kill + 10", "__pthread_kill + 10"},
      {"  12\tlibc.so.6\t0x1 \t abort  +  5 ", "abort + 5"},
      {"no address in these words", "address in these words"},  // position 0 is taken as the address
      {"a b c 0xff", "0xff"},                                   // nothing after the address: the first three go
      {"a 0xff", "a 0xff"},
      {"single", "single"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorReporter::parseFrame(QString::fromLatin1(c.line)), QLatin1String(c.expected)) << c.line;
}

TEST(CrashSummary, OwnFrameThenReasonThenFirstFrame) {
  const QStringList systemFrames{
      QStringLiteral("0   libc.so.6                       0x00007f0000001000 __pthread_kill_implementation + 300"),
      QStringLiteral("1   libc.so.6                       0x00007f0000002000 raise + 22")};
  const QString ownFrame =
      QStringLiteral("2   Dodoze Ostrel Service           0x000055d500003000 _ZN12DeviceLoader4loadEv + 58");
  const QString exception =
      QStringLiteral("*** Terminating app due to uncaught exception 'std::runtime_error', Reason: 'disk gone'");
  const struct {
    const char* what;
    QString version;
    QString information;
    QStringList frames;
    bool otherVersion;
    QString message;
  } cases[] = {
      {"own frame wins, its name readable", kVersion, exception, systemFrames + QStringList{ownFrame}, false,
       QStringLiteral("DeviceLoader::load() + 58")},
      {"a sanitizer's wrapper in the program is not its own frame", kVersion, exception,
       systemFrames +
           QStringList{QStringLiteral("2   Dodoze Ostrel Service   0x1 __interceptor_abort + 107"), ownFrame},
       false, QStringLiteral("DeviceLoader::load() + 58")},
      {"a name that is no symbol stays", kVersion, QString(),
       QStringList{QStringLiteral("0   Dodoze Ostrel Service   0x1 _Z9abc + 3")}, false, QStringLiteral("_Z9abc + 3")},
      {"reason after the mark", kVersion, exception, systemFrames, false, QStringLiteral("'disk gone'")},
      {"first line of the block without a mark", kVersion, QStringLiteral("Crashed on signal 11 (SIGSEGV)\nmore"),
       systemFrames, false, QStringLiteral("Crashed on signal 11 (SIGSEGV)")},
      {"first frame", kVersion, QString(), systemFrames, false, QStringLiteral("__pthread_kill_implementation + 300")},
      {"no version line", QString(), exception, systemFrames + QStringList{ownFrame}, false, QString()},
      {"another version", QStringLiteral("7.0.0 (7000)"), exception, systemFrames, true, QString()},
  };
  for (const auto& c : cases) {
    const auto summary =
        ErrorReporter::summarizeCrash(QString::fromUtf8(crashText(c.version, c.information, c.frames)), kVersion);
    EXPECT_EQ(summary.otherVersion, c.otherVersion) << c.what;
    EXPECT_EQ(summary.message, c.message) << c.what;
  }
  // A backtrace block names the crashed thread too.
  const QString backtrace =
      QStringLiteral(
          "Version: %1\nApplication Specific Backtrace 1:\n0   CoreFoundation   0x1 __exceptionPreprocess + 1\n")
          .arg(kVersion);
  EXPECT_EQ(ErrorReporter::summarizeCrash(backtrace, kVersion).message, QStringLiteral("__exceptionPreprocess + 1"));
}

class ErrorReporterTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    crashFolder = CrashHandler::crashReportDirectory();
    // The cases of a program share its home: each starts without the crash reports and queued
    // reports an earlier case left.
    ostrel::test::emptyFolder(crashFolder);
    QDir(ErrorReporter::errorEventDirectory()).removeRecursively();
  }
  QString writeCrash(const QString& name, const QByteArray& text) {
    const QString path = stringByAppendingPath(crashFolder, name);
    ostrel::test::writeFile(path, text);
    return path;
  }
  // A queued report folder holding the given files.
  QString queue(const QString& name, const QMap<QString, QByteArray>& files) {
    const QString folder = stringByAppendingPath(ErrorReporter::errorEventDirectory(), name);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      ostrel::test::writeFile(stringByAppendingPath(folder, it.key()), it.value());
    return folder;
  }
  QList<webtest::ReceivedRequest> events() {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path == kEventPath) out << r;
    return out;
  }
  QString crashFolder;
  const QByteArray ownCrash =
      crashText(kVersion, QStringLiteral("*** reason: 'boom'"),
                {QStringLiteral("0   Dodoze Ostrel Service   0x0000000000001000 _ZN4Sync3runEv + 7")});
};

TEST_F(ErrorReporterTest, NewestCrashFileOfEachProgram) {
  platform::UserDefaults::forDomain(QStringLiteral("com.dodoze.vastel.client"))
      .setString(QStringLiteral("Dodoze Ostrel"), QStringLiteral("client_application_name"));
  writeCrash(QStringLiteral("Dodoze Ostrel Service_2026-01-02-101010_host.crash"), ownCrash);
  const QString newestService =
      writeCrash(QStringLiteral("Dodoze Ostrel Service_2026-01-03-090000_host.crash"), ownCrash);
  writeCrash(QStringLiteral("Dodoze Ostrel_2026-01-01-080000_host.crash"), ownCrash);
  const QString newestClient = writeCrash(QStringLiteral("Dodoze Ostrel_2026-01-02-080000_host.crash"), ownCrash);
  writeCrash(QStringLiteral("Dodoze Ostrel_2026-01-09-080000_host.txt"), ownCrash);
  writeCrash(QStringLiteral("Other Program_2026-01-09-080000_host.crash"), ownCrash);

  const auto found = ErrorReporter().getCrashLogs();
  EXPECT_EQ(found.value(QStringLiteral("service")), newestService);
  EXPECT_EQ(found.value(QStringLiteral("client")), newestClient);

  // Only service files: none of them is taken as the user interface's.
  QFile::remove(newestClient);
  QFile::remove(stringByAppendingPath(crashFolder, QStringLiteral("Dodoze Ostrel_2026-01-01-080000_host.crash")));
  EXPECT_EQ(ErrorReporter().getCrashLogs().keys(), QStringList{QStringLiteral("service")});
}

TEST_F(ErrorReporterTest, QueuedReportCarriesSummaryMessageAndArchive) {
  // Two log files of each program; the two newest of each go along.
  for (int day = 1; day <= 3; ++day) {
    for (const QString& prefix : {QStringLiteral("Client"), QStringLiteral("Service")}) {
      const QDateTime date(QDate(2026, 1, day), QTime(9, 0));
      ostrel::test::writeFile(
          stringByAppendingPath(DodozeLogs::logsDirectory(), VastelLogFileManager::fileNameFor(prefix, date)),
          prefix.toUtf8() + " log " + QByteArray::number(day));
    }
  }
  const QString crash = writeCrash(QStringLiteral("Dodoze Ostrel Service_2026-01-03-090000_host.crash"), ownCrash);
  ASSERT_TRUE(reporttest::setModificationTime(crash, QDateTime(QDate(2026, 1, 3), QTime(9, 0, 5))));
  const QString message = QString(2500, QLatin1Char('m'));

  ASSERT_TRUE(runOffMain([&] { ErrorReporter().reportErrors(true, message); }));

  const auto sent = events();
  ASSERT_EQ(sent.size(), 1);
  const QJsonObject body = sent.at(0).json();
  EXPECT_EQ(body.value(QStringLiteral("Message")).toString(), QStringLiteral("Sync::run() + 7"));
  EXPECT_EQ(body.value(QStringLiteral("UserMessage")).toString(), QString(2000, QLatin1Char('m')));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^2026-01-03T09:00:05[+-]\\d{4}$"))
                  .match(body.value(QStringLiteral("TimeStamp")).toString())
                  .hasMatch());
  EXPECT_FALSE(sent.at(0).headers.value(QStringLiteral("dodoze-client-guid")).isEmpty());
  const QString errorData = body.value(QStringLiteral("ErrorData")).toString();
  for (const QString& line : errorData.split(QStringLiteral("\r\n"))) EXPECT_LE(line.size(), 64);
  const auto archive = reporttest::readZipData(QByteArray::fromBase64(errorData.toLatin1()));
  QStringList names = archive.keys();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Client_2026-01-02 09.00.00.txt"),
                                QStringLiteral("Client_2026-01-03 09.00.00.txt"),
                                QStringLiteral("Dodoze Ostrel Service_2026-01-03-090000_host.crash"),
                                QStringLiteral("Service_2026-01-02 09.00.00.txt"),
                                QStringLiteral("Service_2026-01-03 09.00.00.txt"), QStringLiteral("userMessage.txt")}));
  EXPECT_EQ(archive.value(QStringLiteral("Dodoze Ostrel Service_2026-01-03-090000_host.crash")), ownCrash);
  EXPECT_EQ(archive.value(QStringLiteral("userMessage.txt")).size(), 2500);  // the archive keeps the whole message

  // Accepted: the report and the crash file are gone, and no archive is left behind.
  EXPECT_TRUE(QDir(ErrorReporter::errorEventDirectory()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(crash));
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("ostrel.*")}).isEmpty());
}

TEST_F(ErrorReporterTest, AnswersThatRemoveOrKeepTheReport) {
  const struct {
    int status;  // 0: the default answer
    bool removed;
  } cases[] = {{0, true}, {404, true}, {413, true}, {500, false}, {401, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const QString folder =
        queue(QStringLiteral("Queued_2026-01-03_09:00:00_Service"), {{QStringLiteral("a.crash"), ownCrash}});
    if (c.status) script(QStringLiteral("POST"), kEventPath, c.status);
    ASSERT_TRUE(runOffMain([&] { ErrorReporter().reportCrash(folder); }));
    EXPECT_EQ(QFileInfo::exists(folder), !c.removed);
    safelyRemoveItemAtPath(folder);
  }
  // A single crash file goes without archive and without user message (the first, unscripted
  // answer: the simulator reads no body for scripted ones).
  const auto first = events().at(0).json();
  EXPECT_EQ(first.value(QStringLiteral("Message")).toString(), QStringLiteral("Sync::run() + 7"));
  EXPECT_FALSE(first.contains(QStringLiteral("ErrorData")));
  EXPECT_FALSE(first.contains(QStringLiteral("UserMessage")));

  // No web service at all: kept for the next start.
  const QString folder =
      queue(QStringLiteral("Queued_2026-01-04_09:00:00_Client"), {{QStringLiteral("a.crash"), ownCrash}});
  simulator.reset();
  ASSERT_TRUE(runOffMain([&] { ErrorReporter().reportQueuedCrashes(); }));
  EXPECT_TRUE(QFileInfo::exists(folder));
}

TEST_F(ErrorReporterTest, ReportsThatAreNotSent) {
  const QByteArray otherVersion = crashText(QStringLiteral("7.0.0 (7000)"), QStringLiteral("reason: old"), {});
  const QString recent =
      queue(QStringLiteral("Queued_2026-01-01_09:00:00_Service"), {{QStringLiteral("a.crash"), otherVersion}});
  const QString old =
      queue(QStringLiteral("Queued_2026-01-02_09:00:00_Service"), {{QStringLiteral("b.crash"), otherVersion}});
  ASSERT_TRUE(reporttest::setModificationTime(stringByAppendingPath(old, QStringLiteral("b.crash")),
                                              QDateTime::currentDateTime().addDays(-31)));
  const QString noCrashFile =
      queue(QStringLiteral("Queued_2026-01-03_09:00:00_Client"), {{QStringLiteral("userMessage.txt"), "hi"}});
  const QString notQueued =
      queue(QStringLiteral("Sent_2026-01-03_09:00:00_Client"), {{QStringLiteral("c.crash"), ownCrash}});

  ASSERT_TRUE(runOffMain([&] { ErrorReporter().reportQueuedCrashes(); }));
  EXPECT_TRUE(events().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(recent));  // another version: kept for now
  EXPECT_FALSE(QFileInfo::exists(old));    // ... but not for ever
  EXPECT_TRUE(QFileInfo::exists(noCrashFile));
  EXPECT_TRUE(QFileInfo::exists(notQueued));

  // A report without a version line is sent with an empty summary.
  const QString unversioned = queue(QStringLiteral("Queued_2026-01-05_09:00:00_Client"),
                                    {{QStringLiteral("d.crash"), crashText({}, QStringLiteral("reason: x"), {})}});
  ASSERT_TRUE(runOffMain([&] { ErrorReporter().reportCrash(unversioned); }));
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(events().at(0).json().value(QStringLiteral("Message")).toString(), QString());
  EXPECT_FALSE(QFileInfo::exists(unversioned));
}

TEST(ZipArchive, WritesOnlyToFilesItCreated) {
  const QString path = QDir::temp().filePath(QStringLiteral("made.zip"));
  auto made = createFileExclusively(path);
  ASSERT_TRUE(made);
  auto zip = ZipWriter::open(*made);
  ASSERT_TRUE(zip);
  const QByteArray big(300000, 'x');
  ASSERT_TRUE(zip->addData(big, QStringLiteral("big.bin"), QDateTime::currentDateTime()));
  ASSERT_TRUE(zip->addData("äöü", QStringLiteral("Grüße.txt"), QDateTime::currentDateTime()));
  ASSERT_TRUE(zip->close());
  const auto entries = reporttest::readZip(path);
  EXPECT_EQ(entries.value(QStringLiteral("big.bin")), big);
  EXPECT_EQ(entries.value(QStringLiteral("Grüße.txt")), QByteArray("äöü"));
  EXPECT_LT(QFileInfo(path).size(), 10000);  // deflated

  // Nothing is written over, and no link is followed.
  Error error;
  ASSERT_FALSE(createFileExclusively(path, &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kPOSIXErrorDomain), EEXIST));
  const QString target = QDir::temp().filePath(QStringLiteral("target"));
  ostrel::test::writeFile(target, "keep");
  const QString link = QDir::temp().filePath(QStringLiteral("link.zip"));
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_FALSE(createFileExclusively(link));
  EXPECT_EQ(ostrel::test::readFile(target), QByteArray("keep"));
}

}  // namespace
