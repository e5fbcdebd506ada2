// scripts/run.sh as a user runs it from a terminal, with stand-ins for the built programs: the
// script's own log files go where --log-dir (or OSTREL_LOG_DIR) says, relative paths taken from
// where the user stands, and the service's exit code is the script's.

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel::test;

namespace {

struct ScriptRun {
  int exitCode = -1;
  QString output;
};

// A build folder whose service is a script that says where it ran and ends with `code`.
void makeBuild(const QString& build, int code) {
  const QString service = build + QStringLiteral("/bin/dodoze-ostrel-service");
  writeFile(service, QStringLiteral("#!/bin/sh\necho \"the service ran\"\nexit %1\n").arg(code).toUtf8());
  QFile::setPermissions(service, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ScriptRun runScript(const QStringList& arguments, const QString& build, const QString& workingFolder,
                    const QString& logDirSetting = {}) {
  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OSTREL_SKIP_DEPS"), QStringLiteral("1"));
  environment.insert(QStringLiteral("OSTREL_SKIP_BUILD"), QStringLiteral("1"));
  environment.insert(QStringLiteral("OSTREL_BUILD_DIR"), build);
  environment.remove(QStringLiteral("OSTREL_LOG_DIR"));
  if (!logDirSetting.isEmpty()) environment.insert(QStringLiteral("OSTREL_LOG_DIR"), logDirSetting);
  script.setProcessEnvironment(environment);
  script.setWorkingDirectory(workingFolder);
  script.setProcessChannelMode(QProcess::MergedChannels);
  script.start(sourceDir() + QStringLiteral("/scripts/run.sh"), arguments);
  ScriptRun run;
  if (!script.waitForFinished(60000)) return run;
  run.exitCode = script.exitCode();
  run.output = QString::fromUtf8(script.readAll());
  return run;
}

TEST(RunScript, LogsGoWhereTheUserSays) {
  QTemporaryDir folder;
  const QString build = folder.filePath(QStringLiteral("build"));
  makeBuild(build, 0);
  const QString console = QStringLiteral("/service-console.log");

  // By default: the build folder's run-logs.
  ScriptRun run = runScript({}, build, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_EQ(readFile(build + QStringLiteral("/run-logs") + console), "the service ran\n");
  QDir(build + QStringLiteral("/run-logs")).removeRecursively();

  // --log-dir, relative to where the script was started from, not to the source folder.
  QDir(folder.path()).mkpath(QStringLiteral("work"));
  run = runScript({QStringLiteral("--log-dir"), QStringLiteral("my-logs")}, build,
                  folder.filePath(QStringLiteral("work")));
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_EQ(readFile(folder.filePath(QStringLiteral("work/my-logs")) + console), "the service ran\n");
  EXPECT_TRUE(run.output.contains(folder.filePath(QStringLiteral("work/my-logs")))) << run.output.toStdString();
  EXPECT_FALSE(QFile::exists(build + QStringLiteral("/run-logs")));

  // The setting does the same; the service's exit code is the script's.
  makeBuild(build, 3);
  run = runScript({}, build, folder.path(), folder.filePath(QStringLiteral("set-logs")));
  EXPECT_EQ(run.exitCode, 3) << run.output.toStdString();
  EXPECT_EQ(readFile(folder.filePath(QStringLiteral("set-logs")) + console), "the service ran\n");
  EXPECT_FALSE(QFile::exists(build + QStringLiteral("/run-logs")));
}

// The demo waits for each program's word that it is ready, the first line of its standard output
// (logs/<program>.out): the word of this start, whole, never a line an earlier start left there.
TEST(RunScript, TheDemoTakesEachProgramsWholeFirstLineOfThisStart) {
  QTemporaryDir folder;
  const QString build = folder.filePath(QStringLiteral("build"));
  const QString home = folder.filePath(QStringLiteral("demo"));
  // The simulator gives its port in two writes a second apart; no ANT stick program is built.
  const QString simulator = build + QStringLiteral("/bin/dodoze-simulator");
  writeFile(simulator, "#!/bin/sh\nprintf 12\nsleep 1\necho 345\nexec tail -f /dev/null\n");
  QFile::setPermissions(simulator, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // An earlier start's words, and its music library (so that none is made).
  writeFile(home + QStringLiteral("/logs/simulator.out"), "999\n");
  writeFile(home + QStringLiteral("/logs/antsim.out"), "ready\n");
  writeFile(home + QStringLiteral("/Music/.made"), "");

  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OSTREL_SKIP_DEPS"), QStringLiteral("1"));
  environment.insert(QStringLiteral("OSTREL_SKIP_BUILD"), QStringLiteral("1"));
  environment.insert(QStringLiteral("OSTREL_BUILD_DIR"), build);
  environment.insert(QStringLiteral("OSTREL_DEMO_HOME"), home);
  environment.remove(QStringLiteral("OSTREL_LOG_DIR"));
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  script.setProcessEnvironment(environment);
  script.setProcessChannelMode(QProcess::MergedChannels);
  script.start(sourceDir() + QStringLiteral("/scripts/run.sh"), {QStringLiteral("--demo")});
  ASSERT_TRUE(script.waitForFinished(60000));
  const QString said = QString::fromUtf8(script.readAll());
  EXPECT_EQ(script.exitCode(), 1) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Simulator up on http://127.0.0.1:12345 "))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("run.sh: the simulated ANT stick did not start (ended with exit code 127)")))
      << said.toStdString();
}

}  // namespace
