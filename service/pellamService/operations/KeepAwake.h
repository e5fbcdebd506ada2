#pragma once
// Keeping the computer awake while an operation the user started runs. On Linux this is a
// logind inhibitor lock ("idle:sleep", mode "block") taken over the system bus: the lock holds
// while the file descriptor logind returns stays open. Where there is no system bus or no
// logind, one warning is logged and operations carry on without a lock.

#include <QString>
#include <memory>
#include <mutex>

// A held keep-awake lock; destroying it releases the lock.
class SleepLock {
 public:
  virtual ~SleepLock() = default;
};

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // A lock that keeps the computer awake, or null when none could be had.
  virtual std::unique_ptr<SleepLock> acquire(const QString& who, const QString& why) = 0;
};

class LogindSleepInhibitor : public SleepInhibitor {
 public:
  // Talks to logind on the system bus.
  LogindSleepInhibitor();
  // Talks to a bus at the given address ("unix:path=..."), for tests.
  explicit LogindSleepInhibitor(const QString& busAddress);
  ~LogindSleepInhibitor() override;

  std::unique_ptr<SleepLock> acquire(const QString& who, const QString& why) override;

 private:
  QString mConnectionName;
  std::mutex mMutex;
  bool mUnavailable = false;  // set once the bus or logind proved missing; warned once
};
