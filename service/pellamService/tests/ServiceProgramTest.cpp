// The service program as a user starts it: one copy, its start line in the log, a clean stop.

#include "UtilLib/DodozeLogs.h"
#include "tests/support/TestEnv.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

using namespace ostrel::test;

namespace {
QString logText() {
  QString text;
  for (const QString& path : DodozeLogs::sortedLogsWithPrefix(QStringLiteral("Service"))) text += QString::fromUtf8(readFile(path));
  return text;
}
}  // namespace

TEST(ServiceProgram, StartsOnceLogsAndStopsCleanly) {
  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedChannels);
  service.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
  ASSERT_TRUE(service.waitForStarted());
  ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("| I | Dodoze Ostrel Service 1.0.0 has started.")); }))
      << logText().toStdString();

  QProcess second;
  second.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(service.state(), QProcess::Running);

  ::kill(pid_t(service.processId()), SIGTERM);
  ASSERT_TRUE(service.waitForFinished(10000));
  EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(service.exitCode(), 0);
}
