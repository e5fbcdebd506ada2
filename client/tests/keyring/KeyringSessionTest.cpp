// The store session of a sign-in goes to the desktop's Secret Service: run inside a keyring of
// its own (run-in-keyring.sh), the store exchange keeps its token set there, secret-tool finds
// the item, and the token is in no file of the home folder or the logs.

#include "client/UI/Shared/ITServicesTicketExchanger.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

struct Recorder final : SSODelegate {
  QList<int> statuses;
  void completedWithStatus(int status, const std::optional<Error>&) override { statuses << status; }
};

TEST(KeyringSession, TheStoreSessionIsKeptInTheSecretServiceAndInNoFile) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through run-in-keyring.sh";
  DodozeLogs::setUpClientLogging();
  ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  auto keychain = std::make_shared<SecretServiceKeychain>();
  OAuthUtil::sharedInstance().setKeychain(keychain);

  Recorder recorder;
  ITServicesTicketExchanger exchanger(&recorder);
  exchanger.startSsoTicketExchange(QStringLiteral("ST-keyring-7"));
  ASSERT_TRUE(waitUntil([&] { return !recorder.statuses.isEmpty(); }, 20s));
  ASSERT_EQ(recorder.statuses, QList<int>{kSsoCompletionSuccess});
  EXPECT_FALSE(keychain->usesMemoryFallback()) << "the Secret Service was reached";
  ASSERT_TRUE(exchanger.result());
  const QString customer = exchanger.result()->customerId();
  const QString token = exchanger.result()->oauthInfo().accessToken();
  ASSERT_FALSE(token.isEmpty());

  // The item, as the desktop's own tools see it.
  QProcess search;
  search.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), customer});
  ASSERT_TRUE(search.waitForFinished(20000));
  const QString found = QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
  EXPECT_TRUE(found.contains(QStringLiteral("attribute.server = ") + OAuthUtil::authService())) << found.toStdString();
  EXPECT_TRUE(found.contains(QStringLiteral("attribute.user = ") + customer)) << found.toStdString();
  QString secret;
  for (const QString& line : found.split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("secret = "))) secret = line.mid(9).trimmed();
  EXPECT_TRUE(QByteArray::fromBase64(secret.toLatin1()).contains(token.toUtf8())) << "the item holds the token set";
  // Read back through the program's own store.
  const auto kept = OAuthUtil::sharedInstance().retrieveServicesInfoForKey(customer, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->accessToken(), token);

  // No file of the home folder (settings, logs, caches) holds the token.
  QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  int read = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.size() > 16 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) continue;
    ++read;
    EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << file.fileName().toStdString();
  }
  EXPECT_GT(read, 0) << "the logs and settings were looked at";
}

}  // namespace
