#include "tests/support/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ostrel::test {

namespace {

QString failure(const char* what, int error) {
  return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool writeProcFile(const char* path, const QByteArray& line) {
  QFile file(QString::fromLatin1(path));
  return file.open(QIODevice::WriteOnly) && file.write(line) == line.size();
}

// A user namespace in which this user keeps its own id and may mount.
bool enterUserNamespace(QString& reason) {
  const QByteArray uid = QByteArray::number(quint64(::getuid()));
  const QByteArray gid = QByteArray::number(quint64(::getgid()));
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    reason = failure("no private mount namespace for root nor a user namespace for this user", errno);
    return false;
  }
  if (!writeProcFile("/proc/self/setgroups", "deny") ||
      !writeProcFile("/proc/self/uid_map", uid + ' ' + uid + " 1\n") ||
      !writeProcFile("/proc/self/gid_map", gid + ' ' + gid + " 1\n")) {
    reason = QStringLiteral("the user namespace's id maps could not be written");
    return false;
  }
  return true;
}

}  // namespace

bool PrivateMounts::enter(QString& reason) {
  static bool entered = false;
  static QString refusal;
  if (entered) return true;
  if (!refusal.isEmpty()) {
    reason = refusal;
    return false;
  }
  if (::unshare(CLONE_NEWNS) != 0 && !enterUserNamespace(refusal)) {
    reason = refusal;
    return false;
  }
  // Nothing mounted here reaches the machine's mount table, nor the other way round.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refusal = failure("the mount namespace could not be made private", errno);
    reason = refusal;
    return false;
  }
  entered = true;
  return true;
}

PrivateMounts::~PrivateMounts() { unmountAll(); }

bool PrivateMounts::mountVolume(const QString& folder, qint64 bytes, QString& reason) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (bytes <= 0 || bytes % page != 0) {
    reason = QStringLiteral("a volume's size is a positive number of %1-byte pages").arg(page);
    return false;
  }
  if (!enter(reason)) return false;
  QDir().mkpath(folder);
  const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
  if (::mount("ostrel-test-volume", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData()) != 0) {
    reason = failure("the test volume could not be mounted", errno);
    return false;
  }
  mMounted << folder;
  return true;
}

bool PrivateMounts::bind(const QString& from, const QString& onto, QString& reason) {
  if (!enter(reason)) return false;
  if (::mount(QFile::encodeName(from).constData(), QFile::encodeName(onto).constData(), nullptr, MS_BIND, nullptr) !=
      0) {
    reason = failure("the folder could not be laid over its target", errno);
    return false;
  }
  mMounted << onto;
  return true;
}

void PrivateMounts::unmountAll() {
  while (!mMounted.isEmpty()) {
    const QString folder = mMounted.takeLast();
    // Detached: a program still holding a file there keeps it, the folder is free at once.
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
  }
}

}  // namespace ostrel::test
