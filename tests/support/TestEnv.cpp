#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test {

TestHome::TestHome() {
  QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/ostrel-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  mPath = QString::fromLocal8Bit(tmpl);
  const QByteArray p = tmpl;
  auto makeDir = [&](const char* sub, mode_t mode) {
    const QByteArray d = p + "/" + sub;
    QDir().mkpath(QString::fromLocal8Bit(d));
    chmod(d.constData(), mode);
    return d;
  };
  setenv("HOME", p.constData(), 1);
  setenv("XDG_DATA_HOME", makeDir(".local/share", 0700).constData(), 1);
  setenv("XDG_CONFIG_HOME", makeDir(".config", 0700).constData(), 1);
  setenv("XDG_CACHE_HOME", makeDir(".cache", 0700).constData(), 1);
  setenv("XDG_RUNTIME_DIR", makeDir("run", 0700).constData(), 1);
  setenv("XDG_MUSIC_DIR", makeDir("Music", 0700).constData(), 1);
  setenv("TMPDIR", makeDir("tmp", 0700).constData(), 1);
}

namespace {
// Gives the owner full rights on a folder and every folder below it (links are not followed).
void makeFoldersWritable(const QString& folder) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(folder);
  if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  chmod(path.constData(), (st.st_mode & 07777) | S_IRWXU);
  for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    makeFoldersWritable(folder + QLatin1Char('/') + name);
  }
}
}  // namespace

TestHome::~TestHome() {
  if (qEnvironmentVariableIsSet("OSTREL_KEEP_TEST_HOME")) return;
  // Tests may leave read-only folders behind; make them writable so they can go.
  makeFoldersWritable(mPath);
  QDir(mPath).removeRecursively();
}

QString sourceDir() {
  const QString env = qEnvironmentVariable("OSTREL_SOURCE_DIR");
  return env.isEmpty() ? QStringLiteral(OSTREL_SOURCE_DIR_DEFAULT) : env;
}

QString binaryDir() {
  const QString env = qEnvironmentVariable("OSTREL_BINARY_DIR");
  return env.isEmpty() ? QStringLiteral(OSTREL_BINARY_DIR_DEFAULT) : env;
}

QString programPath(const QString& name) { return binaryDir() + QStringLiteral("/bin/") + name; }

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool copyFolder(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + file.mid(from.size());
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
  }
  return true;
}

void emptyFolder(const QString& path) {
  const QFileInfo info(path);
  if ((info.exists() || info.isSymLink()) && (!info.isDir() || info.isSymLink())) QFile::remove(path);
  QDir().mkpath(path);
  const QDir folder(path);
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    makeFoldersWritable(entry.filePath());
    if (entry.isDir() && !entry.isSymLink()) {
      QDir(entry.filePath()).removeRecursively();
    } else {
      QFile::remove(entry.filePath());
    }
  }
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

void runQueuedWork() {
  // Each round sends what the last one queued; work that queues more than this many rounds deep
  // is a chain of events to wait on, not queued work.
  constexpr int kRounds = 16;
  for (int round = 0; round < kRounds; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

bool timersDueWithin(std::chrono::milliseconds time) {
  runQueuedWork();
  QTimer marker;
  marker.setSingleShot(true);
  marker.setTimerType(Qt::PreciseTimer);
  bool fired = false;
  QObject::connect(&marker, &QTimer::timeout, [&fired] { fired = true; });
  marker.start(int(time.count() * 11 / 10) + 1);
  const bool done = waitUntil([&fired] { return fired; });
  runQueuedWork();
  return done;
}

bool waitForPoolWork() {
  const bool idle = waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
  runQueuedWork();
  return idle;
}

}  // namespace ostrel::test
