// A program that crashes leaves a crash file in the shape the reports read; the crash reporter
// program queues it, summarises it and sends it, and the web service's answer decides whether
// the report goes (accepted, 404, 413) or stays for the next start (500).

#include "UtilLib/StringAdditions.h"
#include "core/crash/CrashHandler.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/OstrelConstants.h"
#include "platform/RunningApplications.h"
#include "service/pellamService/reporting/ErrorReporter.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

const QString kEventPath = QStringLiteral("/Lorvan/ProtobufApi/analytics/errors");
const QString kVersion = QStringLiteral("%1 (%1)").arg(kOstrelShortVersion);

class CrashReportTest : public webtest::SimulatorTest {
 protected:
  // Runs the helper, which must die of a signal.
  void crash(const QString& mode, const QStringList& extra = {}) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(ostrel::test::binaryDir() + QStringLiteral("/tests/crash_helper"), QStringList{mode} + extra);
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << mode.toStdString();
  }
  int runReporter() {
    QProcess reporter;
    reporter.setProcessChannelMode(QProcess::ForwardedChannels);
    reporter.start(ostrel::test::programPath(QStringLiteral("crashreporter")), {});
    EXPECT_TRUE(reporter.waitForFinished(90000));
    return reporter.exitCode();
  }
  static QStringList crashFiles() {
    return QDir(CrashHandler::crashReportDirectory()).entryList({QStringLiteral("*.crash")});
  }
  static QStringList queued() {
    return QDir(ErrorReporter::errorEventDirectory()).entryList({QStringLiteral("Queued_*")}, QDir::Dirs);
  }
  QList<webtest::ReceivedRequest> events() {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path == kEventPath) out << r;
    return out;
  }
};

TEST_F(CrashReportTest, EveryKindOfCrashLeavesACrashFile) {
  const struct {
    const char* mode;
    const char* ownFrame;
    const char* information;
  } cases[] = {
      {"segv", "ostrelCrashHelperSegfault + ", "Crashed on signal 11 (SIGSEGV) at address 0x0000000000000000"},
      {"throw", "ostrelCrashHelperThrow + ",
       "*** Terminating app due to uncaught exception 'std::runtime_error', reason: 'helper boom'"},
      {"terminate", "ostrelCrashHelperTerminate + ", "*** std::terminate called without an active exception"},
      {"abort", "ostrelCrashHelperAbort + ", "Crashed on signal 6 (SIGABRT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    crash(QString::fromLatin1(c.mode));
    const QStringList files = crashFiles();
    ASSERT_EQ(files.size(), 1);  // one file, also when an exception ends in abort()
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Dodoze Ostrel Service_\\d{4}-\\d\\d-\\d\\d-\\d{6}_[^_/]+\\.crash$"))
                    .match(files.at(0))
                    .hasMatch())
        << files.at(0).toStdString();
    const QString path = QDir(CrashHandler::crashReportDirectory()).filePath(files.at(0));
    const QString text = QString::fromUtf8(ostrel::test::readFile(path));
    EXPECT_TRUE(text.contains(QStringLiteral("\nVersion:               ") + kVersion + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Application Specific Information:\n") + QString::fromLatin1(c.information)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nThread 0 Crashed:\n0   ")));
    const auto summary = ErrorReporter::summarizeCrash(text, kVersion);
    EXPECT_FALSE(summary.otherVersion);
    EXPECT_TRUE(summary.message.startsWith(QLatin1String(c.ownFrame))) << summary.message.toStdString();
    QFile::remove(path);
  }
}

TEST_F(CrashReportTest, ReporterSendsTheCrashAndTheAnswerDecidesWhetherItStays) {
  crash(QStringLiteral("segv"));
  ASSERT_EQ(crashFiles().size(), 1);

  // The web service fails: the report is queued and kept.
  script(QStringLiteral("POST"), kEventPath, 500);
  EXPECT_EQ(runReporter(), 0);
  EXPECT_TRUE(crashFiles().isEmpty());
  EXPECT_EQ(queued().size(), 1);
  EXPECT_EQ(events().size(), 1);

  // The next run sends it again; 413 removes it for good.
  script(QStringLiteral("POST"), kEventPath, 413);
  EXPECT_EQ(runReporter(), 0);
  EXPECT_EQ(events().size(), 2);
  EXPECT_TRUE(queued().isEmpty());

  // Another crash, accepted: the event names the crashed function.
  crash(QStringLiteral("segv"));
  EXPECT_EQ(runReporter(), 0);
  ASSERT_EQ(events().size(), 3);
  const QJsonObject body = events().at(2).json();
  EXPECT_TRUE(
      body.value(QStringLiteral("Message")).toString().startsWith(QLatin1String("ostrelCrashHelperSegfault + ")))
      << body.value(QStringLiteral("Message")).toString().toStdString();
  EXPECT_FALSE(body.contains(QStringLiteral("ErrorData")));  // only the crash file: no archive
  EXPECT_TRUE(queued().isEmpty());
}

TEST_F(CrashReportTest, CrashStartsTheReporterAtOnce) {
  crash(QStringLiteral("throw"),
        {QStringLiteral("--reporter"), ostrel::test::programPath(QStringLiteral("crashreporter"))});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !events().isEmpty(); }, std::chrono::seconds(60)));
  const QJsonObject body = events().at(0).json();
  EXPECT_TRUE(body.value(QStringLiteral("Message")).toString().startsWith(QLatin1String("ostrelCrashHelperThrow + ")));
  EXPECT_TRUE(ostrel::test::waitUntil([] { return queued().isEmpty() && crashFiles().isEmpty(); }));
  // The reporter has ended once its single-instance lock is free again.
  EXPECT_TRUE(ostrel::test::waitUntil(
      [] { return platform::InstanceLock::tryAcquire(kVastelApplicationCrashReporterBundleId) != nullptr; }));
}

TEST_F(CrashReportTest, CrashOfAnotherVersionIsNotSent) {
  crash(QStringLiteral("abort"), {QStringLiteral("--version"), QStringLiteral("0.9.0")});
  EXPECT_EQ(runReporter(), 0);
  EXPECT_TRUE(events().isEmpty());
  EXPECT_EQ(queued().size(), 1);
}

}  // namespace
