#include "platform/Autostart.h"
#include "platform/RunningApplications.h"
#include "platform/StandardPaths.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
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
