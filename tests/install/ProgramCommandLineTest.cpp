// Every program's command line as a user tries it: --help and --version answer on standard output
// with exit code 0, a wrong option is an error with the usage and exit code 2, and none of them
// shows a window, starts another program or writes a file.
//
// Each program runs without a display, in a home, runtime, temporary and working folder of its
// own that must stay empty, with a mark in its environment that every process it starts would
// inherit: no running process may carry the mark afterwards.

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

using namespace ostrel::test;

namespace {

struct Program {
  const char* name;
  // What its help names besides the usage line (an option of its own).
  const char* anOption;
};

const Program kPrograms[] = {
    {"dodoze-ostrel", "showPrefs"},
    {"dodoze-ostrel-service", "fromClient"},
    {"crashreporter", "include-logs"},
    {"upmender", "restart"},
    {"dodoze-simulator", "fixtures"},
    {"make-sample-device", "ant"},
    {"antsim", "socket"},
    {"usbsim", "packet-device"},
    {"mapimg", "extract"},
    {"device-standin", "mount-table"},
    {"walletsim", "quiet"},
};

// The case's name in test listings.
void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

class ProgramCommandLine : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    mRoot = QDir::home().filePath(QStringLiteral("cli-") + QString::fromLatin1(GetParam().name));
    QDir(mRoot).removeRecursively();
    for (const char* folder : {"home", "config", "data", "cache", "runtime", "tmp", "cwd"})
      ASSERT_TRUE(QDir().mkpath(path(folder)));
    QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  void TearDown() override { QDir(mRoot).removeRecursively(); }

  QString path(const char* folder) const { return mRoot + QLatin1Char('/') + QString::fromLatin1(folder); }

  Result run(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display: a program that made its windows here would fail to start.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), path("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(QStringLiteral("TMPDIR"), path("tmp"));
    environment.insert(QStringLiteral("OSTREL_CLI_MARK"), mMark);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(path("cwd"));
    process.start(programPath(QString::fromLatin1(GetParam().name)), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << GetParam().name << " " << arguments.join(' ').toStdString() << " did not end";
      return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
  }

  // Everything below the program's folders.
  QStringList written() const {
    QStringList found;
    QDirIterator it(mRoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString entry = it.next().mid(mRoot.size() + 1);
      if (!entry.contains(QLatin1Char('/'))) continue;  // the folders made above
      found << entry;
    }
    return found;
  }

  // Processes (of this user) that carry the mark: programs the program started.
  QStringList marked() const {
    QStringList found;
    const QByteArray mark = "OSTREL_CLI_MARK=" + mMark.toLatin1();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile environ(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
      if (!environ.open(QIODevice::ReadOnly)) continue;
      if (environ.readAll().split('\0').contains(mark))
        found << pid + QLatin1Char(' ') + QString::fromLatin1(readFile(QStringLiteral("/proc/") + pid + "/comm"));
    }
    return found;
  }

  QString mRoot;
  const QString mMark = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_P(ProgramCommandLine, HelpVersionAndAWrongOption) {
  const QString name = QString::fromLatin1(GetParam().name);
  for (const char* help : {"--help", "-h"}) {
    const Result r = run({QString::fromLatin1(help)});
    EXPECT_EQ(r.exitCode, 0) << help << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("usage: ") + name, Qt::CaseInsensitive)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(GetParam().anOption))) << r.out.toStdString();
  }
  const Result version = run({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
  EXPECT_EQ(version.out, name + QStringLiteral(" " OSTREL_PROJECT_VERSION "\n"));

  for (const char* wrong : {"--no-such-option", "-noSuchOption"}) {
    const Result r = run({QString::fromLatin1(wrong)});
    EXPECT_EQ(r.exitCode, 2) << wrong << "\n" << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("usage: ") + name, Qt::CaseInsensitive)) << r.err.toStdString();
  }

  EXPECT_EQ(written(), QStringList()) << "written by " << GetParam().name;
  EXPECT_EQ(marked(), QStringList()) << "started by " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramCommandLine, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The service loads libcrypto only when it first needs a digest, a keyed digest, random bytes or a
// signature check (through the crypto module), never at start: no library it is linked with, nor
// any of theirs, is libcrypto. The dynamic loader lists what it would load and ends there.
TEST(ProgramLibraries, TheServiceStartsWithoutLibcrypto) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
  ASSERT_TRUE(process.waitForFinished(30000));
  const QString loaded = QString::fromLocal8Bit(process.readAllStandardOutput());
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Core"))) << loaded.toStdString();
  EXPECT_FALSE(loaded.contains(QStringLiteral("libcrypto"))) << loaded.toStdString();
}

}  // namespace
