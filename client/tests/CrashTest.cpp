// An exception escaping an event handler of the user-interface program: the crash report in the
// shared crash folder, the crash reporter started, and the program ending without asking even
// while the service runs operations. Runs the crash helper program.

#include "client/OstrelApplication.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/crash/CrashHandler.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ostrel::test::readFile;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

struct HelperRun {
  int exitCode = -1;
  QString output;
};

HelperRun runHelper(const QString& reporter, const QString& crashFolder) {
  QProcess helper;
  helper.setProcessChannelMode(QProcess::SeparateChannels);
  helper.start(ostrel::test::binaryDir() + QStringLiteral("/tests/client_crash_helper"),
               {QStringLiteral("--reporter"), reporter, QStringLiteral("--crash-folder"), crashFolder});
  HelperRun run;
  if (!helper.waitForFinished(20000) || helper.exitStatus() != QProcess::NormalExit) return run;
  run.exitCode = helper.exitCode();
  run.output = QString::fromUtf8(helper.readAllStandardOutput());
  return run;
}

QStringList crashFiles(const QString& folder) { return QDir(folder).entryList({QStringLiteral("*.crash")}); }

TEST(ClientCrash, ThrowInAnEventHandlerLeavesTheReportStartsTheReporterAndEndsWithoutAsking) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("DiagnosticReports"));
  const QString marker = dir.filePath(QStringLiteral("reporter-ran"));
  const QString reporter = dir.filePath(QStringLiteral("crashreporter"));
  // Written whole, then renamed: the marker never exists empty.
  ostrel::test::writeFile(
      reporter, QStringLiteral("#!/bin/sh\necho \"$#\" > '%1.part' && mv '%1.part' '%1'\n").arg(marker).toUtf8());
  QFile::setPermissions(reporter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  const HelperRun run = runHelper(reporter, folder);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("WINDOW")) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("ASKED")) << run.output.toStdString();
  // The window may still report its state; what a quit would send must not go out.
  EXPECT_FALSE(run.output.contains("SENT cancelAllOperations") || run.output.contains("SENT shutdownService"))
      << "nothing cancelled or shut down in the service: " << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("FORCE 1"));
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 5s));
  EXPECT_EQ(readFile(marker).trimmed(), "0") << "the reporter is started without arguments";

  const QStringList files = crashFiles(folder);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Dodoze Ostrel_\\d{4}-\\d\\d-\\d\\d-\\d{6}_.+\\.crash$"))
                  .match(files.at(0))
                  .hasMatch())
      << files.at(0).toStdString();
  const QStringList lines = QString::fromUtf8(readFile(QDir(folder).filePath(files.at(0)))).split('\n');
  ASSERT_GT(lines.size(), 14);
  EXPECT_EQ(lines.at(0), "Process: Dodoze Ostrel");
  EXPECT_TRUE(lines.at(1).startsWith("Path: /") && lines.at(1).endsWith("client_crash_helper"));
  EXPECT_EQ(lines.at(2), "Identifier: com.dodoze.vastel.client");
  EXPECT_EQ(lines.at(3), "");
  EXPECT_EQ(lines.at(4), "Version: 1.0.0 (1.0.0)");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Date/Time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
                  .match(lines.at(5))
                  .hasMatch());
  EXPECT_EQ(lines.at(6), "OS Version: " + QSysInfo::prettyProductName());
  EXPECT_EQ(lines.at(8), "Application Specific Information:");
  EXPECT_EQ(lines.at(9), "Terminating app due to uncaught exception: std::runtime_error");
  EXPECT_EQ(lines.at(10), "Reason: test-only throw from an event handler");
  EXPECT_EQ(lines.at(11), "");
  // Without symbols of its own the exception gets the current stack, one frame a line.
  EXPECT_GT(lines.size() - 12, 5);
  EXPECT_TRUE(lines.mid(12).join('\n').contains("client_crash_helper"));
}

TEST(ClientCrash, MissingCrashReporterStillEndsTheProgram) {
  QTemporaryDir dir;
  const HelperRun run = runHelper(dir.filePath(QStringLiteral("no-such-reporter")), dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.output.contains("FORCE 1"));
  EXPECT_EQ(crashFiles(dir.path()).size(), 1);
}

TEST(ClientCrash, ReportWithCallStackSymbolsListsThem) {
  ostrel::uitest::UiTestEnvironment env;
  const QString text = OstrelApplication::crashReportText("E", "why", {"0 a", "1 b"});
  EXPECT_TRUE(text.endsWith("Reason: why\n\n(\n    \"0 a\",\n    \"1 b\"\n)\n")) << text.toStdString();
}

}  // namespace
