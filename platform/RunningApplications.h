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
#include <memory>

namespace platform {

class InstanceLock {
 public:
  // The lock for `id`, or nothing when another live process holds it.
  static std::unique_ptr<InstanceLock> tryAcquire(const QString& id);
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
  static QString lockFolder();
};

}  // namespace platform
