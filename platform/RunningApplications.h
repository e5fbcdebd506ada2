#pragma once
// Which of the system's programs run, by lock files in the runtime folder and process ids,
// never by process names.
//
// Each program announces itself at start-up: it creates "<id>.<pid>.running" and holds an
// advisory lock on it for as long as it lives, so a file whose lock can be taken belongs to a
// program that has ended (it is then removed); a program that exits normally removes its own. The single-instance guard
// is a lock on
// "<id>.instance.lock".

#include <QList>
#include <QString>
#include <chrono>
#include <memory>

namespace platform {

class InstanceLock {
 public:
  // The lock for `id`, or nothing when another process holds it.
  static std::unique_ptr<InstanceLock> tryAcquire(const QString& id);
  // The same, but a lock that no live copy of `id` holds is waited for, up to `patience`: a copy
  // that was killed keeps its lock until the kernel has closed every descriptor it held, which
  // takes as long as its slowest close (a file on a device volume being flushed, say), while
  // the socket it served may already be gone. A live copy (announced, not on its way out) holding
  // the lock means nothing at once.
  static std::unique_ptr<InstanceLock> acquire(const QString& id, std::chrono::milliseconds patience);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : mFd(fd) {}
  int mFd;
};

class RunningApplications {
 public:
  // Marks this process as a running copy of `id` until it exits.
  static bool announce(const QString& id);
  // Live processes of `id`, oldest first.
  static QList<qint64> processIds(const QString& id);
  static bool isApplicationRunning(const QString& id) { return !processIds(id).isEmpty(); }
  // Force-terminates the oldest running copy of `id`; false when none runs or the kill failed.
  static bool terminateApplication(const QString& id);
  // True when the process is gone or on its way out (the kernel is taking it down: a zombie, or
  // exiting while its descriptors close).
  static bool isEnding(qint64 pid);
  static QString lockFolder();
};

}  // namespace platform
