// `cmake --install` of the whole build as a user or a packager runs it: into a prefix of the
// test's home, and staged with DESTDIR and --strip. The installed service then runs from the
// prefix: --version, a short start with its installed resources, and a clean stop on SIGTERM.

#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Autostart.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

struct Outcome {
  int exitCode = -1;
  QString output;
};

Outcome runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {},
                   int timeoutMs = 300000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!environment.isEmpty()) process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAll())};
}

Outcome install(const QStringList& arguments, const QString& destdir = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (destdir.isEmpty()) environment.remove(QStringLiteral("DESTDIR"));
  else environment.insert(QStringLiteral("DESTDIR"), destdir);
  return runProgram(QStringLiteral(OSTREL_CMAKE_COMMAND),
                    QStringList{QStringLiteral("--install"), binaryDir()} + arguments, environment);
}

// Every file below `root`, relative to it.
QStringList filesBelow(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(root.size() + 1);
  files.sort();
  return files;
}

// The shared objects the user interface loads when it needs them, relative to the prefix.
QStringList modules() {
  QStringList files{QStringLiteral("libexec/dodoze-ostrel/libdodoze-ostrel-sound.so")};
#ifdef OSTREL_INSTALLS_WEB_MODULE
  files << QStringLiteral("libexec/dodoze-ostrel/libdodoze-ostrel-web.so");
#endif
  return files;
}

// What every install holds, relative to its prefix.
QStringList expectedFiles() {
  QStringList files{
      QStringLiteral("bin/dodoze-ostrel"),
      QStringLiteral("bin/dodoze-ostrel-service"),
      QStringLiteral("libexec/dodoze-ostrel/crashreporter"),
      QStringLiteral("libexec/dodoze-ostrel/upmender"),
      QStringLiteral("lib/dodoze-ostrel/modules/fitness-documents.so"),
      QStringLiteral("lib/dodoze-ostrel/modules/crypto-openssl.so"),
      QStringLiteral("lib/dodoze-ostrel/modules/udisks-eject.so"),
      QStringLiteral("lib/dodoze-ostrel/modules/udev-source.so"),
      QStringLiteral("share/dodoze-ostrel/en.lproj/DodozeOstrel.strings"),
      QStringLiteral("share/dodoze-ostrel/en.lproj/Localizable.strings"),
      QStringLiteral("share/dodoze-ostrel/DeviceImages/DefaultGraphics_Fitness.png"),
      QStringLiteral("share/dodoze-ostrel/licences/protobuf.txt"),
      QStringLiteral("share/applications/com.dodoze.ostrel.desktop"),
      QStringLiteral("share/metainfo/com.dodoze.ostrel.metainfo.xml"),
      QStringLiteral("share/icons/hicolor/scalable/apps/com.dodoze.ostrel.svg"),
      QStringLiteral("share/icons/hicolor/symbolic/apps/com.dodoze.ostrel-symbolic.svg"),
      QStringLiteral("share/man/man1/dodoze-ostrel.1.gz"),
      QStringLiteral("share/man/man1/dodoze-ostrel-service.1.gz"),
      QStringLiteral("share/doc/dodoze-ostrel/copyright"),
      QStringLiteral("share/doc/dodoze-ostrel/changelog.gz"),
      QStringLiteral("lib/udev/rules.d/70-dodoze-ant-stick.rules"),
      QStringLiteral("lib/udev/rules.d/70-dodoze-usb-devices.rules"),
  };
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    files << QStringLiteral("share/icons/hicolor/%1x%1/apps/com.dodoze.ostrel.png").arg(size);
  files << modules();
  // The XML Schema files the TCX documents are validated against, beside the other resources.
  for (const char* schema :
       {"DovezideZeroreDozodazuv1.xsd", "DovezideZeroreDozodazuv2.xsd", "WorkoutDatabasev1.xsd",
        "WorkoutExtensionv1.xsd", "HistoryDatabasev1.xsd", "UserProfileExtensionv1.xsd", "UserProfileExtensionv2.xsd",
        "UserProfilePowerExtensionv1.xsd", "UserProfilePowerExtensionv2.xsd", "UserAccountsExtensionv1.xsd",
        "ActivityExtensionv1.xsd", "ActivityExtensionv2.xsd", "ActivityGoalsExtensionv1.xsd", "CourseExtensionv1.xsd",
        "clientprofilev1.xsd", "fatcalorieextensionv1.xsd", "CalorieBurnDataV1.xsd"})
    files << QStringLiteral("share/dodoze-ostrel/") + QLatin1String(schema);
  return files;
}

// The id of a running process of this user whose program is `program`; 0 when none runs.
qint64 processRunning(const QString& program) {
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    const qint64 id = pid.toLongLong(&numeric);
    if (numeric && QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget() == program)
      return id;
  }
  return 0;
}

bool hasSection(const QString& program, const QString& section) {
  return runProgram(QStringLiteral("readelf"), {QStringLiteral("-SW"), program})
      .output.contains(QLatin1Char(' ') + section + QLatin1Char(' '));
}

TEST(Install, IntoAPrefixAndStagedAndStripped) {
  const QString prefix = QDir::home().filePath(QStringLiteral("prefix"));
  const Outcome plain = install({QStringLiteral("--prefix"), prefix});
  ASSERT_EQ(plain.exitCode, 0) << plain.output.toStdString();
  const QStringList installed = filesBelow(prefix);
  for (const QString& file : expectedFiles()) EXPECT_TRUE(installed.contains(file)) << file.toStdString();
  // Only the package carries the package manager's mark; no test program is installed.
  EXPECT_FALSE(installed.contains(QStringLiteral("share/dodoze-ostrel/installed-by-package-manager")));
  for (const QString& file : installed) EXPECT_FALSE(file.startsWith(QStringLiteral("bin/e2e"))) << file.toStdString();
  EXPECT_EQ(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::Files),
            QStringList({QStringLiteral("dodoze-ostrel"), QStringLiteral("dodoze-ostrel-service")}));

  // Staged for a package: everything lands below DESTDIR and the prefix, nothing beside them;
  // the programs lose their debug information, which is kept apart by build id.
  const QString stage = QDir::home().filePath(QStringLiteral("stage"));
  const Outcome staged =
      install({QStringLiteral("--prefix"), QStringLiteral("/opt/dodoze-ostrel"), QStringLiteral("--strip")}, stage);
  ASSERT_EQ(staged.exitCode, 0) << staged.output.toStdString();
  EXPECT_EQ(QDir(stage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("opt")});
  const QString stagedPrefix = stage + QStringLiteral("/opt/dodoze-ostrel");
  const QStringList stagedFiles = filesBelow(stagedPrefix);
  for (const QString& file : expectedFiles()) EXPECT_TRUE(stagedFiles.contains(file)) << file.toStdString();
  const QStringList programs{QStringLiteral("bin/dodoze-ostrel"),
                             QStringLiteral("bin/dodoze-ostrel-service"),
                             QStringLiteral("libexec/dodoze-ostrel/crashreporter"),
                             QStringLiteral("libexec/dodoze-ostrel/upmender"),
                             QStringLiteral("lib/dodoze-ostrel/modules/fitness-documents.so"),
                             QStringLiteral("lib/dodoze-ostrel/modules/crypto-openssl.so"),
                             QStringLiteral("lib/dodoze-ostrel/modules/udisks-eject.so"),
                             QStringLiteral("lib/dodoze-ostrel/modules/udev-source.so")};
  // (A development build may be made without debug information; then there is none to keep.)
  const bool builtWithDebugInfo = hasSection(programPath(QStringLiteral("dodoze-ostrel-service")), ".debug_info");
  const QStringList stripped = programs + modules();
  for (const QString& program : stripped) {
    SCOPED_TRACE(program.toStdString());
    EXPECT_TRUE(hasSection(prefix + QLatin1Char('/') + program, ".symtab"));
    EXPECT_EQ(hasSection(prefix + QLatin1Char('/') + program, ".debug_info"), builtWithDebugInfo);
    EXPECT_FALSE(hasSection(stagedPrefix + QLatin1Char('/') + program, ".symtab"));
    EXPECT_FALSE(hasSection(stagedPrefix + QLatin1Char('/') + program, ".debug_info"));
  }
  const QStringList debugFiles =
      stagedFiles.filter(QRegularExpression(QStringLiteral("^lib/debug/\\.build-id/[0-9a-f]{2}/[0-9a-f]+\\.debug$")));
  EXPECT_EQ(debugFiles.size(), stripped.size()) << stagedFiles.join(QLatin1Char('\n')).toStdString();
  for (const QString& file : debugFiles) {
    EXPECT_TRUE(hasSection(stagedPrefix + QLatin1Char('/') + file, ".symtab")) << file.toStdString();
    EXPECT_EQ(hasSection(stagedPrefix + QLatin1Char('/') + file, ".debug_info"), builtWithDebugInfo);
  }
  QDir(stage).removeRecursively();

  // The installed service, from the prefix.
  const QString service = prefix + QStringLiteral("/bin/dodoze-ostrel-service");
  const Outcome version = runProgram(service, {QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, QStringLiteral("dodoze-ostrel-service " OSTREL_PROJECT_VERSION "\n"));
  // The installed fitness documents module fits the installed service: loaded into it with every
  // symbol bound at once, the service still runs (a module that needs what the program does not
  // hold stops it with a symbol lookup error).
  QProcessEnvironment preloaded = QProcessEnvironment::systemEnvironment();
  preloaded.insert(QStringLiteral("LD_PRELOAD"),
                   prefix + QStringLiteral("/lib/dodoze-ostrel/modules/fitness-documents.so"));
  preloaded.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
  const Outcome withModule = runProgram(service, {QStringLiteral("--version")}, preloaded);
  EXPECT_EQ(withModule.exitCode, 0) << withModule.output.toStdString();
  EXPECT_EQ(withModule.output, version.output);

  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  const QString table = QDir::home().filePath(QStringLiteral("mounts"));
  writeFile(table, "");
  QProcess running;
  running.setProcessChannelMode(QProcess::ForwardedChannels);
  running.start(service, {QStringLiteral("-device_mount_table_path"), table});
  ASSERT_TRUE(running.waitForStarted());
  const QString logs = NonVol::appSupportPath() + QStringLiteral("/Logs");
  auto logText = [&] {
    QString text;
    for (const QString& file : QDir(logs).entryList({QStringLiteral("Service_*")}, QDir::Files))
      text += QString::fromUtf8(readFile(logs + QLatin1Char('/') + file));
    return text;
  };
  ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("Service started: listening at")); }, 60s))
      << logText().toStdString();
  EXPECT_EQ(running.state(), QProcess::Running);
  ::kill(pid_t(running.processId()), SIGTERM);
  ASSERT_TRUE(running.waitForFinished(20000));
  EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(running.exitCode(), 0);

  // The installed user interface starts the installed service beside it, and makes that service
  // the login item on its first run. No time server: where the system clock is not synchronised,
  // it asks nobody off this machine.
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setString(QString(), QStringLiteral("NetworkTimeServerHost"));
  QProcess interface;
  interface.setProcessChannelMode(QProcess::ForwardedChannels);
  interface.start(prefix + QStringLiteral("/bin/dodoze-ostrel"), {});
  ASSERT_TRUE(interface.waitForStarted());
  qint64 servicePid = 0;
  ASSERT_TRUE(waitUntil([&] { return (servicePid = processRunning(service)) != 0; }, 30s));
  EXPECT_TRUE(waitUntil([&] { return logText().count(QStringLiteral("Service started: listening at")) == 2; }, 60s));
  EXPECT_TRUE(waitUntil([&] { return platform::Autostart::programPath(kApplicationId) == service; }, 30s));
  interface.kill();
  interface.waitForFinished();
  ::kill(pid_t(servicePid), SIGTERM);
  EXPECT_TRUE(waitUntil([&] { return processRunning(service) == 0; }, 20s));
  // The login item names the service as the program the desktop checks first: once the install
  // is gone, the entry starts nothing.
  EXPECT_EQ(platform::Autostart::tryExecPath(kApplicationId), service);
  QDir(prefix).removeRecursively();
  EXPECT_FALSE(QFileInfo(*platform::Autostart::tryExecPath(kApplicationId)).isExecutable());
  QFile::remove(platform::Autostart::entryPath(kApplicationId));
}

}  // namespace
