#pragma once
// The service's instance lock as the kernel holds it, for tests that kill the service: a copy of
// a running service's lock descriptor taken into the test (while the test keeps it open, the lock
// outlives the service, as it does while the kernel is still closing a killed service's
// descriptors), and whether a process is blocked waiting for the lock (/proc/locks).

#include "core/util/OstrelConstants.h"
#include "platform/RunningApplications.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace ostrel::test {

inline QString serviceInstanceLockPath() {
  return platform::RunningApplications::lockFolder() + QLatin1Char('/') + kVastelApplicationServiceBundleId +
         QStringLiteral(".instance.lock");
}

// The lock descriptor of the running service `pid`, copied into this process (pidfd_getfd); -1
// when it cannot be had.
inline int copyOfTheServiceLock(pid_t pid) {
  const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    if (QFileInfo(descriptors.filePath(name)).symLinkTarget() != serviceInstanceLockPath()) continue;
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) return -1;
    const int copy = int(::syscall(SYS_pidfd_getfd, process, name.toInt(), 0));
    ::close(process);
    return copy;
  }
  return -1;
}

// True when the kernel lists a process blocked on a flock of the file (a "->" line of /proc/locks
// with the file's inode).
inline bool someoneWaitsForLock(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return false;
  const QByteArray inode = ':' + QByteArray::number(quint64(st.st_ino)) + ' ';
  for (const QByteArray& line : locks.readAll().split('\n')) {
    if (line.contains("->") && line.contains(inode)) return true;
  }
  return false;
}

inline bool someoneWaitsForTheServiceLock() { return someoneWaitsForLock(serviceInstanceLockPath()); }

}  // namespace ostrel::test
