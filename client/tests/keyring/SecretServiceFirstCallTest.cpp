// The keychain's client against a Secret Service of the test's own on a private session bus
// (dbus-run-session): one that, like gnome-keyring, may answer a caller's first messages before it
// has taken the caller in, and then says that SearchItems is not implemented.

#include "core/oauth/SecretServiceClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

const QString kService = QStringLiteral("Dodoze Ostrel Test");
const QString kItem = QStringLiteral("/org/freedesktop/secrets/collection/login/1");
const QString kSession = QStringLiteral("/org/freedesktop/secrets/session/1");
const QByteArray kData = "the token";

// A Secret Service with one item, and plain sessions only. The first `refusals` messages of each
// caller are answered as gnome-keyring answers a search it handled before it took the caller in.
class FakeSecretService : public QDBusVirtualObject {
 public:
  explicit FakeSecretService(int refusals) : mRefusals(refusals) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString caller = message.service();
    bool refuse = false;
    {
      QMutexLocker lock(&mMutex);
      mCalls[caller] << message.member();
      refuse = mSeen[caller]++ < mRefusals;
    }
    const auto answer = [&](const QVariantList& arguments) {
      connection.send(message.createReply(arguments));
      return true;
    };
    if (refuse)
      return connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
          QStringLiteral("Method %1 is not implemented on interface %2").arg(message.member(), message.interface())));
    if (message.member() == QLatin1String("SearchItems"))
      return answer({QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kItem)}),
                     QVariant::fromValue(QList<QDBusObjectPath>{})});
    if (message.member() == QLatin1String("OpenSession")) {
      if (message.arguments().value(0).toString() != QLatin1String("plain"))
        return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                        QStringLiteral("plain sessions only")));
      return answer({QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(kSession))});
    }
    if (message.member() == QLatin1String("GetSecret")) {
      QDBusArgument secret;
      secret.beginStructure();
      secret << QDBusObjectPath(kSession) << QByteArray() << kData.toBase64() << QStringLiteral("text/plain");
      secret.endStructure();
      return answer({QVariant::fromValue(secret)});
    }
    if (message.member() == QLatin1String("CreateItem"))
      return answer(
          {QVariant::fromValue(QDBusObjectPath(kItem)), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    return false;
  }

  // The methods each caller (by its unique name) called, in order.
  QMap<QString, QStringList> calls() const {
    QMutexLocker lock(&mMutex);
    return mCalls;
  }

 private:
  const int mRefusals;
  mutable QMutex mMutex;
  QMap<QString, int> mSeen;
  QMap<QString, QStringList> mCalls;
};

// A run of the fake Secret Service: it owns the Secret Service's name on a connection of its
// own and answers on a thread of its own (the client's calls block the test's thread).
class ServiceRun {
 public:
  ServiceRun(const QString& name, int refusals) : mName(name), mService(refusals) {
    mThread.start();
    mService.moveToThread(&mThread);
    mBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
    registered =
        mBus->registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &mService, QDBusConnection::SubPath) &&
        mBus->registerService(SecretServiceClient::kServiceName);
  }
  ~ServiceRun() {
    mBus->unregisterService(SecretServiceClient::kServiceName);
    mBus->unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
    mBus.reset();
    QDBusConnection::disconnectFromBus(mName);
    mThread.quit();
    mThread.wait();
  }
  QMap<QString, QStringList> calls() const { return mService.calls(); }

  bool registered = false;

 private:
  QString mName;
  QThread mThread;
  FakeSecretService mService;
  std::unique_ptr<QDBusConnection> mBus;
};

// The methods the client on `bus` called, from the `from`th on, as one line.
std::string called(const ServiceRun& run, const QDBusConnection& bus, int from = 0) {
  return run.calls().value(bus.baseService()).mid(from).join(QLatin1Char(' ')).toStdString();
}

SecretServiceClient::Outcome readAccount(SecretServiceClient& client) {
  return client.read(kService, QStringLiteral("account"), QDeadlineTimer(20000));
}

class SecretServiceFirstCallTest : public ::testing::Test {
 protected:
  ~SecretServiceFirstCallTest() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through dbus-run-session";
  }

  const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
  SecretServiceClient client{bus};
};

// A first search answered "not implemented" is asked once more, and the read goes on; a session
// is never the first thing asked, for a write either.
TEST_F(SecretServiceFirstCallTest, AsksTheFirstSearchOnceMoreAndNeverOpensASessionFirst) {
  ServiceRun run(QStringLiteral("service"), 1);
  ASSERT_TRUE(run.registered);
  const auto outcome = readAccount(client);
  EXPECT_EQ(outcome.status, SecretServiceClient::Status::Ok) << outcome.text.toStdString();
  EXPECT_EQ(outcome.data, kData);
  EXPECT_EQ(client.transport(), QStringLiteral("plain"));
  EXPECT_EQ(called(run, bus), "SearchItems SearchItems SearchItems OpenSession OpenSession GetSecret");
  // Taken in now: the next read asks no search twice.
  EXPECT_EQ(readAccount(client).status, SecretServiceClient::Status::Ok);
  EXPECT_EQ(called(run, bus, 6), "SearchItems GetSecret");

  {
    const QDBusConnection writerBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("writer"));
    SecretServiceClient writer(writerBus);
    const auto written = writer.write(kService, QStringLiteral("account"), kData, QDeadlineTimer(20000));
    EXPECT_EQ(written.status, SecretServiceClient::Status::Ok) << written.text.toStdString();
    EXPECT_EQ(called(run, writerBus), "SearchItems SearchItems OpenSession OpenSession CreateItem");
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("writer"));
}

// Asked once more only: a Secret Service that says so again is a failure, with its words.
TEST_F(SecretServiceFirstCallTest, ASecondNotImplementedIsAFailure) {
  ServiceRun run(QStringLiteral("service"), 2);
  ASSERT_TRUE(run.registered);
  const auto outcome = readAccount(client);
  EXPECT_EQ(outcome.status, SecretServiceClient::Status::Failed);
  EXPECT_TRUE(outcome.text.contains(QStringLiteral("SearchItems is not implemented"))) << outcome.text.toStdString();
  EXPECT_EQ(called(run, bus), "SearchItems SearchItems");
}

// A new run of the Secret Service knows neither the caller nor its session: its first call is a
// search again, and a new session is opened.
TEST_F(SecretServiceFirstCallTest, ANewRunOfTheServiceIsSearchedFirstAgain) {
  {
    ServiceRun first(QStringLiteral("first"), 0);
    ASSERT_TRUE(first.registered);
    EXPECT_EQ(readAccount(client).status, SecretServiceClient::Status::Ok);
  }
  ServiceRun second(QStringLiteral("second"), 1);
  ASSERT_TRUE(second.registered);
  const auto outcome = readAccount(client);
  EXPECT_EQ(outcome.status, SecretServiceClient::Status::Ok) << outcome.text.toStdString();
  EXPECT_EQ(called(second, bus), "SearchItems SearchItems SearchItems OpenSession OpenSession GetSecret");
}

}  // namespace
