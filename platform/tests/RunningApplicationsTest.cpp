#include "platform/Autostart.h"
#include "platform/RunningApplications.h"
#include "platform/StandardPaths.h"
#include "tests/support/InstanceLockProbe.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {
// A child process that announces itself as `id` and sleeps until killed; returns its pid.
pid_t startCopy(const QString& id, int readyPipe[2]) {
  const pid_t pid = fork();
  if (pid == 0) {
    RunningApplications::announce(id);
    char c = 1;
    [[maybe_unused]] auto n = ::write(readyPipe[1], &c, 1);
    for (;;) pause();
  }
  char c = 0;
  [[maybe_unused]] auto n = ::read(readyPipe[0], &c, 1);
  return pid;
}

// A child process that takes the instance lock of `id` with a descriptor of its own, as a copy of
// the program holds it, announces itself when asked, and waits until killed; returns its pid.
pid_t startHolder(const QString& id, bool announce, int readyPipe[2]) {
  const pid_t pid = fork();
  if (pid == 0) {
    const auto lock = InstanceLock::tryAcquire(id);
    if (announce) RunningApplications::announce(id);
    char c = lock ? 1 : 0;
    [[maybe_unused]] auto n = ::write(readyPipe[1], &c, 1);
    for (;;) pause();
  }
  char c = 0;
  [[maybe_unused]] auto n = ::read(readyPipe[0], &c, 1);
  EXPECT_EQ(c, 1) << "the child took no lock";
  return pid;
}

void reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

TEST(InstanceLock, OnlyOneHolderAtATime) {
  auto first = InstanceLock::tryAcquire(QStringLiteral("test.app"));
  ASSERT_TRUE(first);
  EXPECT_FALSE(InstanceLock::tryAcquire(QStringLiteral("test.app")));
  EXPECT_TRUE(InstanceLock::tryAcquire(QStringLiteral("test.other")));
  first.reset();
  EXPECT_TRUE(InstanceLock::tryAcquire(QStringLiteral("test.app")));
  EXPECT_FALSE(InstanceLock::tryAcquire(QStringLiteral("../escape")));
}

// A lock that a live copy holds is refused at once, however long the caller would wait. One that
// no live copy holds (a killed copy whose descriptors the kernel is still closing stands in as a
// process that holds the lock without being an announced copy) is waited for and taken as soon as
// the kernel frees it, without patience refused at once.
TEST(InstanceLock, ALiveHolderIsRefusedAtOnceAnEndingOneWaitedFor) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const QString id = QStringLiteral("test.ending");
  const QString path = RunningApplications::lockFolder() + QStringLiteral("/test.ending.instance.lock");

  const pid_t live = startHolder(id, true, ready);
  EXPECT_FALSE(RunningApplications::isEnding(live));
  EXPECT_FALSE(InstanceLock::acquire(id, std::chrono::hours(1)));
  kill(live, SIGKILL);
  reap(live);
  EXPECT_TRUE(RunningApplications::isEnding(live));
  EXPECT_TRUE(InstanceLock::acquire(id, std::chrono::milliseconds(0)));

  const pid_t ending = startHolder(id, false, ready);
  EXPECT_FALSE(InstanceLock::acquire(id, std::chrono::milliseconds(0)));
  std::unique_ptr<InstanceLock> taken;
  std::thread waiter([&] { taken = InstanceLock::acquire(id, std::chrono::minutes(2)); });
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return ostrel::test::someoneWaitsForLock(path); }));
  kill(ending, SIGKILL);
  waiter.join();
  reap(ending);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(InstanceLock::tryAcquire(id));
  taken.reset();
  EXPECT_TRUE(InstanceLock::tryAcquire(id));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(RunningApplications, FindsLiveCopiesByPidAndTerminatesTheOldestOnly) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const QString id = QStringLiteral("test.running");
  EXPECT_FALSE(RunningApplications::isApplicationRunning(id));
  const pid_t first = startCopy(id, ready);
  usleep(20000);  // distinct start times
  const pid_t second = startCopy(id, ready);
  EXPECT_EQ(RunningApplications::processIds(id), (QList<qint64>{first, second}));

  EXPECT_TRUE(RunningApplications::terminateApplication(id));
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The dead copy's file is cleaned up at the next look; the other copy still runs.
  EXPECT_EQ(RunningApplications::processIds(id), QList<qint64>{second});

  kill(second, SIGKILL);
  waitpid(second, &status, 0);
  EXPECT_FALSE(RunningApplications::isApplicationRunning(id));
  EXPECT_FALSE(RunningApplications::terminateApplication(id));
}

TEST(Autostart, EntriesRoundTripProgramPathsWithAwkwardCharacters) {
  const QString id = QStringLiteral("test.autostart");
  EXPECT_FALSE(Autostart::programPath(id));
  const QString program = QStringLiteral("/opt/My \"Apps\"/bin$/dodoze\\service");
  ASSERT_TRUE(
      Autostart::write(id, QStringLiteral("Test"), program, {QStringLiteral("-fromClient"), QStringLiteral("true")}));
  EXPECT_EQ(Autostart::programPath(id), program);
  // The desktop checks the program before it starts the entry: once the program is gone,
  // nothing runs at login.
  EXPECT_EQ(Autostart::tryExecPath(id), program);
  EXPECT_TRUE(Autostart::entryPath(id).startsWith(configDirectory() + QStringLiteral("/autostart/")));
  EXPECT_TRUE(Autostart::remove(id));
  EXPECT_FALSE(Autostart::programPath(id));
  EXPECT_TRUE(Autostart::remove(id));
}
