// The keychain against a real desktop keyring (run-in-keyring.sh: a D-Bus session and a GNOME
// keyring of the test's own): it keeps the items where and as the keychain library does, so
// that items either of them wrote are read by the other, and by the desktop's own tools.

#include "core/oauth/Keychain.h"
#include "core/oauth/SecretServiceClient.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Dodoze Ostrel Test");

// Every byte value, twice, so that the encoding (base64) and the padding are both exercised.
QByteArray everyByte() {
  QByteArray bytes;
  for (int round = 0; round < 2; ++round)
    for (int value = 0; value < 256; ++value) bytes.append(char(value));
  return bytes;
}

struct LibraryAnswer {
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

// A job of the keychain library itself, as the program used it before.
LibraryAnswer runLibrary(QKeychain::Job* job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job->start();
  loop.exec();
  LibraryAnswer answer{job->error(), {}};
  if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) answer.data = read->binaryData();
  delete job;
  return answer;
}

LibraryAnswer libraryWrite(const QString& account, const QByteArray& data) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  job->setKey(account);
  job->setBinaryData(data);
  return runLibrary(job);
}

LibraryAnswer libraryRead(const QString& account) {
  auto* job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(account);
  return runLibrary(job);
}

QString secretTool(const QStringList& arguments, const QByteArray& input = {}) {
  QProcess tool;
  tool.start(QStringLiteral("secret-tool"), arguments);
  tool.write(input);
  tool.closeWriteChannel();
  if (!tool.waitForFinished(20000)) return QStringLiteral("secret-tool did not end");
  return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

bool libraryLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1");
}

class SecretServiceKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through run-in-keyring.sh";
    qunsetenv("XDG_CURRENT_DESKTOP");
  }
};

// What the keychain library wrote before is read back, and what the keychain writes now the
// library reads, as the same bytes; the desktop's tools see one item with the library's schema
// and attributes. The Secret Service is spoken to directly: the library's own desktop backend
// is not loaded for it.
TEST_F(SecretServiceKeychainTest, ItemsAreSharedWithTheKeychainLibrary) {
  const QByteArray data = everyByte();
  SecretServiceKeychain keychain;
  Error error;
  ASSERT_TRUE(keychain.write(kService, QStringLiteral("written-now"), data, QStringLiteral("label"), &error))
      << error.localizedDescription().toStdString();
  EXPECT_FALSE(keychain.usesMemoryFallback());
  EXPECT_EQ(keychain.read(kService, QStringLiteral("written-now")).value_or(QByteArray()), data);
  EXPECT_FALSE(keychain.read(kService, QStringLiteral("never-written"), &error).has_value());
  EXPECT_TRUE(error.domain().isEmpty()) << "a missing item is no failure";
  EXPECT_FALSE(libraryLoaded()) << "the keychain library's desktop backend was not needed";

  const LibraryAnswer byLibrary = libraryRead(QStringLiteral("written-now"));
  EXPECT_EQ(byLibrary.error, QKeychain::NoError);
  EXPECT_EQ(byLibrary.data, data);
  const QString found = secretTool(
      {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), QStringLiteral("written-now")});
  EXPECT_EQ(found.count(QStringLiteral("label = ")), 1) << found.toStdString();
  for (const QString& expected :
       {QStringLiteral("label = ") + kService, QStringLiteral("schema = org.qt.keychain"),
        QStringLiteral("attribute.server = ") + kService, QStringLiteral("attribute.type = base64"),
        QStringLiteral("secret = ") + QString::fromLatin1(data.toBase64())})
    EXPECT_TRUE(found.contains(expected)) << expected.toStdString() << " in " << found.toStdString();

  ASSERT_EQ(libraryWrite(QStringLiteral("written-before"), data).error, QKeychain::NoError);
  SecretServiceKeychain later;
  EXPECT_EQ(later.read(kService, QStringLiteral("written-before")).value_or(QByteArray()), data);
}

// Writing again replaces the item in place, for the library too; removing it removes it for
// both, and removing a missing item is no failure.
TEST_F(SecretServiceKeychainTest, ReplacesAndRemovesTheLibrarysItems) {
  ASSERT_EQ(libraryWrite(QStringLiteral("account"), "first").error, QKeychain::NoError);
  SecretServiceKeychain keychain;
  ASSERT_TRUE(keychain.write(kService, QStringLiteral("account"), "second", QStringLiteral("label")));
  EXPECT_EQ(libraryRead(QStringLiteral("account")).data, QByteArray("second"));
  const QString found = secretTool(
      {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), QStringLiteral("account")});
  EXPECT_EQ(found.count(QStringLiteral("label = ")), 1) << found.toStdString();
  EXPECT_TRUE(keychain.remove(kService, QStringLiteral("account")));
  EXPECT_EQ(libraryRead(QStringLiteral("account")).error, QKeychain::EntryNotFound);
  EXPECT_FALSE(keychain.read(kService, QStringLiteral("account")).has_value());
  EXPECT_TRUE(keychain.remove(kService, QStringLiteral("account")));
  EXPECT_FALSE(keychain.usesMemoryFallback());
}

// Items of another program kept as plain text are read as they are, and removed.
TEST_F(SecretServiceKeychainTest, ReadsPlainTextItems) {
  secretTool({QStringLiteral("store"), QStringLiteral("--label=other"), QStringLiteral("server"), kService,
              QStringLiteral("user"), QStringLiteral("plain"), QStringLiteral("type"), QStringLiteral("plaintext")},
             "as it is");
  SecretServiceKeychain keychain;
  EXPECT_EQ(keychain.read(kService, QStringLiteral("plain")).value_or(QByteArray()), QByteArray("as it is"));
  EXPECT_TRUE(keychain.remove(kService, QStringLiteral("plain")));
  EXPECT_EQ(libraryRead(QStringLiteral("plain")).error, QKeychain::EntryNotFound);
}

// The secrets travel encrypted, in a new session key each time; the key agreement holds for
// every session, also where the shared number is shorter than the prime (about one in 256).
TEST_F(SecretServiceKeychainTest, SecretsTravelEncryptedInEverySession) {
  ASSERT_EQ(libraryWrite(QStringLiteral("sessions"), everyByte()).error, QKeychain::NoError);
  // Each wrong session is told with what went wrong, so that a rare one can be understood.
  QStringList wrong;
  for (int session = 0; session < 400; ++session) {
    const QString name = QStringLiteral("session-%1").arg(session);
    {
      SecretServiceClient client(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
      const QDeadlineTimer deadline(20000);
      const auto outcome = client.read(kService, QStringLiteral("sessions"), deadline);
      if (client.transport() != QLatin1String("dh-ietf1024-sha256-aes128-cbc-pkcs7") ||
          outcome.status != SecretServiceClient::Status::Ok || outcome.data != everyByte())
        wrong << QStringLiteral("session %1: transport \"%2\", status %3 \"%4\", %5 bytes, %6 ms left")
                     .arg(session)
                     .arg(client.transport())
                     .arg(int(outcome.status))
                     .arg(outcome.text)
                     .arg(outcome.data.size())
                     .arg(deadline.remainingTime());
    }
    QDBusConnection::disconnectFromBus(name);
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
