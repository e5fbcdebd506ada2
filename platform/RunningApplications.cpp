#include "platform/RunningApplications.h"

#include "platform/Log.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Opens (creating it) the lock file and takes its exclusive lock; -1 when either fails.
int openLockedFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Ids are bundle identifiers; anything that could leave the folder is refused.
bool isSafeId(const QString& id) {
  return !id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QLatin1String(".") && id != QLatin1String("..");
}
}  // namespace

QString RunningApplications::lockFolder() {
  const QString runtime = runtimeDirectory();
  if (runtime.isEmpty()) return {};
  const QString folder = runtime + QStringLiteral("/dodoze");
  const QByteArray f = QFile::encodeName(folder);
  if (mkdir(f.constData(), 0700) != 0 && errno != EEXIST) {
    DLOG_ERROR("Cannot create the lock folder {}: {}", folder, std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (lstat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    DLOG_ERROR("The lock folder {} is not a private folder of this user", folder);
    return {};
  }
  return folder;
}

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const QString& id) {
  const QString folder = RunningApplications::lockFolder();
  if (folder.isEmpty() || !isSafeId(id)) return nullptr;
  const int fd = openLockedFile(folder + QLatin1Char('/') + id + QStringLiteral(".instance.lock"));
  if (fd < 0) return nullptr;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& id, std::chrono::milliseconds patience) {
  if (auto lock = tryAcquire(id)) return lock;
  const QString folder = RunningApplications::lockFolder();
  if (folder.isEmpty() || !isSafeId(id) || patience.count() <= 0) return nullptr;
  for (const qint64 pid : RunningApplications::processIds(id)) {
    if (pid != getpid() && !RunningApplications::isEnding(pid)) return nullptr;  // a live copy
  }
  const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".instance.lock");
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  DLOG_INFO("The lock {} is held by a copy that is ending; waiting up to {} ms for it", path, patience.count());
  // The kernel wakes a blocked flock when the lock is freed; the wait for that is bounded here.
  // A wait given up leaves its thread blocked until the lock comes free (then it lets go and
  // closes the descriptor) or the process ends.
  struct Wait {
    std::mutex mutex;
    std::condition_variable freed;
    bool done = false;
    bool locked = false;
    bool abandoned = false;
  };
  auto wait = std::make_shared<Wait>();
  std::thread([wait, fd] {
    int result = 0;
    do {
      result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    std::lock_guard lock(wait->mutex);
    if (wait->abandoned) {
      ::close(fd);
      return;
    }
    wait->done = true;
    wait->locked = result == 0;
    wait->freed.notify_all();
  }).detach();
  std::unique_lock lock(wait->mutex);
  if (!wait->freed.wait_for(lock, patience, [&] { return wait->done; })) {
    wait->abandoned = true;
    DLOG_WARN("The lock {} was not freed within {} ms", path, patience.count());
    return nullptr;
  }
  if (!wait->locked) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  flock(mFd, LOCK_UN);
  ::close(mFd);
}

bool RunningApplications::announce(const QString& id) {
  const QString folder = lockFolder();
  if (folder.isEmpty() || !isSafeId(id)) return false;
  const qint64 pid = getpid();
  const QString path =
      folder + QLatin1Char('/') + id + QLatin1Char('.') + QString::number(pid) + QStringLiteral(".running");
  const int fd = openLockedFile(path);
  if (fd < 0) return false;
  // The descriptor stays open, and so locked, until the process ends; a clean exit removes the file.
  static struct Announcements {
    std::vector<std::string> paths;
    ~Announcements() {
      for (const std::string& p : paths) ::unlink(p.c_str());
    }
  } announcements;
  announcements.paths.push_back(QFile::encodeName(path).toStdString());
  const QByteArray content = QByteArray::number(pid) + '\n';
  if (ftruncate(fd, 0) != 0 || ::write(fd, content.constData(), size_t(content.size())) < 0) {
    DLOG_WARN("Cannot write {}", path);
  }
  return true;
}

QList<qint64> RunningApplications::processIds(const QString& id) {
  QList<qint64> pids;
  const QString folder = lockFolder();
  if (folder.isEmpty() || !isSafeId(id)) return pids;
  QDir dir(folder);
  const QString prefix = id + QLatin1Char('.');
  struct Entry {
    qint64 pid;
    qint64 started;
  };
  std::vector<Entry> live;
  for (const QFileInfo& info : dir.entryInfoList({prefix + QStringLiteral("*.running")}, QDir::Files)) {
    const QString middle = info.fileName().mid(prefix.size()).chopped(int(sizeof(".running") - 1));
    bool ok = false;
    const qint64 pid = middle.toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) QFile::remove(info.filePath());  // its program has ended
    ::close(fd);
    if (held)
      live.push_back({pid, info.birthTime().isValid() ? info.birthTime().toMSecsSinceEpoch()
                                                      : info.lastModified().toMSecsSinceEpoch()});
  }
  std::sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
    return a.started < b.started || (a.started == b.started && a.pid < b.pid);
  });
  for (const Entry& e : live) pids << e.pid;
  return pids;
}

bool RunningApplications::isEnding(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything, so the
  // fields are counted from its closing parenthesis.
  const QByteArray line = stat.readAll();
  const qsizetype name = line.lastIndexOf(')');
  if (name < 0) return true;
  const QList<QByteArray> fields = line.mid(name + 1).simplified().split(' ');
  if (fields.size() < 7) return true;
  constexpr quint64 kExiting = 0x4;  // PF_EXITING
  const char state = fields[0].isEmpty() ? 'X' : fields[0].at(0);
  return state == 'Z' || state == 'X' || state == 'x' || (fields[6].toULongLong() & kExiting) != 0;
}

bool RunningApplications::terminateApplication(const QString& id) {
  const QList<qint64> pids = processIds(id);
  if (pids.isEmpty()) return false;
  if (::kill(pid_t(pids.first()), SIGKILL) != 0) {
    DLOG_WARN("Cannot terminate process {} of {}: {}", pids.first(), id, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace platform
