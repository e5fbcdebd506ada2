// Launch requests by URL: the parsing rules as a table, the log text without the login token,
// the trusted web addresses, the requests as the running program carries them out, the account
// launch against the simulator's sign-in service, and a second real program that hands its URL
// to the first over the launch-request socket.

#include "client/AppDelegate.h"
#include "client/IPC/FunctionListener.h"
#include "client/LaunchRequests.h"
#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/LaunchRequestChannel.h"
#include "client/tests/ProgramOverFake.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplications.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace launch_requests;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr double kScale = 0.1;
constexpr char kCustomer[] = "C0FFEE00-1234-4321-8888-000000000001";

// ---- Parsing

TEST(LaunchRequestRules, UrlsByTable) {
  struct Case {
    const char* url;
    Kind kind;
    std::optional<QueryParameters> parameters;
  };
  const QueryParameters unit12{{"deviceid", "12"}};
  const Case cases[] = {
      {"dodozeostrel://launch?deviceId=12", Kind::Launch, unit12},      // keys in any case
      {"DODOZEOSTREL://launch?deviceid=12", Kind::None, std::nullopt},  // schemes exactly
      {"Dodozeostrel://launch?deviceid=12", Kind::None, std::nullopt},
      {"dodozeostrel://LAUNCH?deviceid=12", Kind::Launch, unit12},  // hosts in lower case
      {"dodozeostrel://elsewhere?deviceid=12", Kind::None, std::nullopt},
      {"dodozeostrel://dlcpurchase?partNumber=006-D1234-00", Kind::DlcPurchase,
       QueryParameters{{"partnumber", "006-D1234-00"}}},
      {"dodozeostrel://manifestupdate?manifesturl=https%3A%2F%2Fa.example%2Fm%3Fx%3D1", Kind::ManifestUpdate,
       QueryParameters{{"manifesturl", "https://a.example/m?x=1"}}},  // decoded after the split
      {"kinexaagent://whatever?deviceid=5", Kind::KinexaSync, QueryParameters{{"deviceid", "5"}}},
      {"kinexaagent://?DeviceID=5&Extra=Value", Kind::KinexaSync,
       QueryParameters{{"deviceid", "5"}, {"extra", "Value"}}},
      {"dodozeostrel://launch?deviceid=12&odd", Kind::Launch, std::nullopt},  // odd parts: no map
      {"dodozeostrel://launch?a=b=c", Kind::Launch, std::nullopt},
      {"dodozeostrel://launch", Kind::Launch, std::nullopt},
      {"https://launch?deviceid=12", Kind::None, std::nullopt},
      {"not a url", Kind::None, std::nullopt},
  };
  for (const Case& c : cases) {
    const Request request = parse(QString::fromLatin1(c.url));
    EXPECT_EQ(request.kind, c.kind) << c.url;
    EXPECT_EQ(request.parameters, c.parameters) << c.url;
  }
}

TEST(LaunchRequestRules, UnitIdsAreDecimal32BitNumbersOnly) {
  EXPECT_EQ(unitIdFromString("12"), 12u);
  EXPECT_EQ(unitIdFromString("0"), 0u);
  EXPECT_EQ(unitIdFromString("4294967295"), 4294967295u);
  for (const char* text : {"4294967296", "99999999999", "-1", "12a", "", " 12", "0x10", "1e3", "+5", "１２"})
    EXPECT_EQ(unitIdFromString(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(LaunchRequestRules, TheLoginTokenNeverReachesTheLog) {
  for (const char* url :
       {"dodozeostrel://launch?logintoken=SECRET&service=https%3A%2F%2Fx", "dodozeostrel://launch?LoginToken=SECRET",
        "dodozeostrel://launch?a&logintoken=SECRET", "dodozeostrel://launch?%6Cogintoken=SECRET#frag",
        "dodozeostrel://dlcpurchase?orderid=1&logintoken=SECRET&locale=en"}) {
    const QString logged = redactedUrl(QString::fromLatin1(url));
    EXPECT_FALSE(logged.contains("SECRET")) << url;
    EXPECT_TRUE(logged.contains("<hidden>")) << url;
  }
  EXPECT_EQ(redactedUrl("dodozeostrel://launch?deviceid=12"), "dodozeostrel://launch?deviceid=12");
  EXPECT_EQ(describe({{"logintoken", "SECRET"}, {"service", "s"}}), "{logintoken = <hidden>, service = s}");
}

TEST(LaunchRequestRules, WebAddressesFromOutsideMustBeHttpsOnAConfiguredHost) {
  ServerUtil::resetOverrides();
  QFile::remove(NonVol::overridesPath());
  const QString ssoHost = ServerUtil::ssoURL().host();
  EXPECT_TRUE(isTrustedServiceUrl(QUrl("https://" + ssoHost + "/sso/embed?x=1")));
  EXPECT_FALSE(isTrustedServiceUrl(QUrl("http://" + ssoHost + "/sso/embed")));
  EXPECT_FALSE(isTrustedServiceUrl(QUrl("https://user@" + ssoHost + "/")));
  EXPECT_FALSE(isTrustedServiceUrl(QUrl("https://" + ssoHost + ".evil.example/")));
  EXPECT_FALSE(isTrustedServiceUrl(QUrl("https://evil.example/")));
  EXPECT_FALSE(isTrustedServiceUrl(QUrl("https://127.0.0.1/")));
  EXPECT_FALSE(isTrustedServiceUrl(QUrl("file:///etc/passwd")));

  // Loopback only as the overrides give it.
  ostrel::test::Simulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  EXPECT_TRUE(isTrustedServiceUrl(simulator.url("/sso/done")));
  QUrl otherPort = simulator.url("/sso/done");
  otherPort.setPort(simulator.port() == 1 ? 2 : 1);
  EXPECT_FALSE(isTrustedServiceUrl(otherPort));
  QFile::remove(NonVol::overridesPath());
  ServerUtil::resetOverrides();
}

TEST(LaunchRequestRules, UrlArgumentStandsAlone) {
  EXPECT_EQ(LaunchRequestServer::urlArgument({"-unitId", "12", "dodozeostrel://launch?deviceid=1"}),
            "dodozeostrel://launch?deviceid=1");
  EXPECT_EQ(LaunchRequestServer::urlArgument({"-showPrefs", "dodozeostrel://x"}), "");
  EXPECT_EQ(LaunchRequestServer::urlArgument({"DODOZEOSTREL://launch"}), "DODOZEOSTREL://launch");
}

// ---- The running program

// Records the navigation requests the program posts.
struct Posted {
  Posted() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kNavigateToDeviceNotification, kNavigateToAccountNotification,
                             kExternallyLaunchedOrderNotification, kExternallyLaunchedUpdaterNotification}) {
      observers.push_back(centre.addObserver(QString::fromLatin1(name), [this](const platform::Notification& n) {
        names << n.name;
        objects << n.object;
      }));
    }
  }
  QStringList names;
  QVariantList objects;
  std::vector<platform::NotificationObserver> observers;
};

QVariantMap deviceRequest(quint32 unit, bool sync) {
  return {{kNavigateToDeviceNotificationDeviceKey, unit}, {kNavigateToDeviceNotificationSyncKey, sync}};
}

class LaunchRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.setListening(true); }
  void TearDown() override {
    QFile::remove(NonVol::overridesPath());
    ServerUtil::resetOverrides();
  }
  AppDelegate& start() {
    delegate = std::make_unique<AppDelegate>(programOverFake(fake));
    delegate->applicationWillFinishLaunching();
    return *delegate;
  }
  void openMainWindow() {
    fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
    ASSERT_TRUE(waitUntil([this] { return delegate->mainWindowController() != nullptr; }, 5s));
  }
  AppDelegate& running() {
    start();
    openMainWindow();
    return *delegate;
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  std::unique_ptr<AppDelegate> delegate;
  Posted posted;
};

TEST_F(LaunchRequestTest, DashboardRequests) {
  AppDelegate& app = running();
  app.getURL("dodozeostrel://launch?deviceId=12");
  app.getURL(
      "dodozeostrel://LAUNCH?deviceid=13&logintoken=T&service=https%3A%2F%2Fevil.example");  // only the dashboard
  app.getURL("DODOZEOSTREL://launch?deviceid=14");                                           // wrong scheme
  app.getURL("dodozeostrel://open?deviceid=15");                                             // unknown host
  app.getURL("dodozeostrel://launch?deviceid=16&x");                                         // odd query
  app.getURL("dodozeostrel://launch?deviceid=abc");                                          // not a unit id
  app.getURL("dodozeostrel://launch?deviceid=4294967296");
  EXPECT_EQ(posted.names, QStringList({kNavigateToDeviceNotification, kNavigateToDeviceNotification}));
  EXPECT_EQ(posted.objects, QVariantList({deviceRequest(12, false), deviceRequest(13, false)}));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

// The service killed under a running program starts again and asks to open the program for each
// device it finds connected: the user stays on the page they were on. A device plugged in while
// the service was away is opened, and a later request for a device found again is carried out.
TEST_F(LaunchRequestTest, ServiceRestartKeepsThePage) {
  AppDelegate& app = running();
  const auto connected = [](quint32 unit) {
    ClientDevice::Fields f;
    f.unitID = unit;
    f.connected = true;
    return ClientDevice(f);
  };
  fake.fire([&](IPCClientListener& l) {
    l.deviceConnected(connected(31));
    l.deviceConnected(connected(32));
    l.deviceConnected(connected(33));
    l.deviceDisconnected(connected(33));
  });
  fake.loseConnection();
  fake.setListening(true);
  ASSERT_TRUE(waitUntil([this] { return fake.isConnected(); }, 5s));
  ASSERT_EQ(app.state(), AppDelegate::State::Running);
  for (const char* unit : {"31", "32", "33", "34"})
    app.getURL(QStringLiteral("dodozeostrel://launch?deviceid=") + QString::fromLatin1(unit));
  EXPECT_EQ(posted.objects, QVariantList({deviceRequest(33, false), deviceRequest(34, false)}))
      << "the devices found again moved the user";
  app.getURL(QStringLiteral("dodozeostrel://launch?deviceid=31"));
  EXPECT_EQ(posted.objects.size(), 3) << "a later request is the user's";
}

// The service started anew sends no news of what it found at its start: the program tells its
// pages of each device that service has connected, with its record now (a watch that restarted
// while no service ran, back with new software); of a device it has not found (yet), nothing.
TEST_F(LaunchRequestTest, ThePagesHearTheDevicesAsTheNewServiceHasThem) {
  running();
  const auto record = [](quint32 unit, bool connected, const char* version) {
    ClientDevice::Fields f;
    f.unitID = unit;
    f.connected = connected;
    f.softwareVersion = QString::fromLatin1(version);
    return ClientDevice(f);
  };
  fake.fire([&](IPCClientListener& l) {
    l.deviceConnected(record(41, true, "290"));
    l.deviceConnected(record(42, true, "290"));
  });
  QStringList heard;
  auto page = std::make_shared<FunctionListener>(nullptr);
  page->onDeviceConnected = [&](const ClientDevice& d) {
    heard << QStringLiteral("%1 back with %2").arg(d.unitID()).arg(d.softwareVersion());
  };
  page->onDeviceDisconnected = [&](const ClientDevice& d) { heard << QStringLiteral("%1 gone").arg(d.unitID()); };
  fake.registerListener(page);
  fake.loseConnection();
  fake.replyList("getDevices",
                 QList<ClientDevice>{record(41, true, "300"), record(42, false, "290"), record(43, false, "290")});
  fake.setListening(true);
  ASSERT_TRUE(waitUntil([&] { return fake.isConnected() && delegate->state() == AppDelegate::State::Running; }, 5s));
  ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }, 5s));
  EXPECT_EQ(heard, QStringList({"41 back with 300"}));
  fake.fire([](IPCClientListener& l) { l.devicesLoaded(); });
  EXPECT_EQ(heard.size(), 1) << "told once";
}

TEST_F(LaunchRequestTest, UrlsBeforeTheMainWindowWaitAndOnlyTheLastIsHandled) {
  AppDelegate& app = start();
  app.getURL("dodozeostrel://launch?deviceid=21");
  app.getURL("dodozeostrel://launch?deviceid=22");
  EXPECT_EQ(app.deferredLaunchUrl(), "dodozeostrel://launch?deviceid=22");
  EXPECT_TRUE(posted.names.isEmpty());
  openMainWindow();
  EXPECT_EQ(posted.objects, QVariantList({deviceRequest(22, false)}));
  EXPECT_TRUE(app.deferredLaunchUrl().isEmpty());
}

TEST_F(LaunchRequestTest, SyncRequestsForOneDeviceCollapseIntoOneNavigation) {
  AppDelegate& app = start();
  app.getURL("kinexaagent://sync?deviceid=5");  // during the splash window
  openMainWindow();
  ASSERT_TRUE(waitUntil([&] { return !posted.names.isEmpty(); }, 2s));
  EXPECT_EQ(posted.objects, QVariantList({deviceRequest(5, true)}));
  app.getURL("kinexaagent://sync?deviceid=6");
  app.getURL("kinexaagent://sync?deviceid=6");
  app.getURL("kinexaagent://sync?deviceid=x6");
  EXPECT_EQ(posted.names.size(), 1) << "sync requests wait 0.1 seconds";
  ASSERT_TRUE(waitUntil([&] { return posted.names.size() > 1; }, 2s));
  ostrel::test::runQueuedWork();  // the request's timer is gone; the refused one started none
  EXPECT_EQ(posted.objects, QVariantList({deviceRequest(5, true), deviceRequest(6, true)}));
}

TEST_F(LaunchRequestTest, PurchaseAndManifestRequestsNeedTrustedAddresses) {
  ostrel::test::Simulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  AppDelegate& app = running();
  const QString trusted = QString::fromLatin1(QUrl::toPercentEncoding(simulator.url("/store").toString()));
  const QString purchase =
      "dodozeostrel://dlcpurchase?partnumber=006-D1&locale=en_GB&logintoken=T&orderid=%1&service=%2";
  app.getURL(purchase.arg("77", trusted));
  app.getURL(purchase.arg("", trusted));  // empty order id
  app.getURL(purchase.arg("78", "https%3A%2F%2Fevil.example%2Fstore"));
  app.getURL("dodozeostrel://manifestupdate?manifesturl=" +
             QString::fromLatin1(QUrl::toPercentEncoding(simulator.url("/m.json").toString())));
  app.getURL("dodozeostrel://manifestupdate?manifesturl=https%3A%2F%2Fevil.example%2Fm.json");
  app.getURL("dodozeostrel://manifestupdate?manifesturl=file%3A%2F%2F%2Fetc%2Fpasswd");
  ASSERT_EQ(posted.names, QStringList({kExternallyLaunchedOrderNotification, kExternallyLaunchedUpdaterNotification}));
  const QVariantMap order = posted.objects.at(0).toMap();
  EXPECT_EQ(order.value("orderId"), "77");
  EXPECT_EQ(order.value("partNumber"), "006-D1");
  EXPECT_EQ(order.value("serviceURL").toUrl(), simulator.url("/store"));
  EXPECT_EQ(posted.objects.at(1).toUrl(), simulator.url("/m.json"));
  EXPECT_EQ(dialogs.alertMessages(), QStringList({"CouldNotCompleteYourRequest", "CouldNotCompleteYourRequest"}));
}

TEST_F(LaunchRequestTest, MenusOpenPreferencesHelpAndAbout) {
  AppDelegate& app = running();
  auto trigger = [&](const char* name) {
    auto* action = app.mainWindowController()->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  };
  trigger("MenuItemPreferences");
  trigger("MenuItemAbout");
  EXPECT_EQ(dialogs.modalNames(), QStringList({"SettingsWindowController", "AboutWindowController"}));
  trigger("MenuItemOstrelHelp");
  const auto windows = QApplication::topLevelWidgets();
  EXPECT_TRUE(std::any_of(windows.begin(), windows.end(),
                          [](QWidget* w) { return w->objectName() == "HelpWindowController" && w->isVisible(); }));
}

// ---- Account launch against the simulator's sign-in service

class AccountLaunchTest : public LaunchRequestTest {
 protected:
  void SetUp() override {
    LaunchRequestTest::SetUp();
    ASSERT_TRUE(simulator.isRunning());
    simulator.writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    OAuthUtil::sharedInstance().setKeychain(keychain);
  }
  QString launchUrl(const QString& token) const {
    return "dodozeostrel://launch?logintoken=" + token +
           "&service=" + QString::fromLatin1(QUrl::toPercentEncoding(simulator.url("/sso/done").toString()));
  }
  void script(const QString& path, int status) {
    QNetworkAccessManager manager;
    QNetworkRequest request(simulator.url("/_sim/script"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(
        request, QJsonDocument(QJsonObject{{"method", "GET"}, {"path", path}, {"status", status}}).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
    reply->deleteLater();
  }
  static GetAccountResponse accountAnswer(const QString& guid) {
    GetAccountResponse response;
    response.account = Account(guid, QStringLiteral("rider@example.com"));
    return response;
  }

  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
};

TEST_F(AccountLaunchTest, ConfirmedTokenSignsInAndOpensTheAccount) {
  AppDelegate& app = running();
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  app.getURL(launchUrl("LT-1"));
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "AccountLaunchConfirmTitle");
  EXPECT_EQ(dialogs.alerts().at(0).buttonKeys, QStringList({"AccountLaunchSignIn", "Cancel"}));
  ASSERT_TRUE(app.displayingAccountLaunchModal());
  ASSERT_NE(app.accountLaunchWindow(), nullptr);
  EXPECT_TRUE(app.accountLaunchWindow()->isVisible());
  app.getURL(launchUrl("LT-2"));  // a second launch meanwhile is ignored
  EXPECT_EQ(dialogs.alerts().size(), 1);

  ASSERT_TRUE(waitUntil([&] { return fake.count("getAccount:") == 1; }, 10s));
  EXPECT_EQ(fake.count("clearCache:"), 1);
  fake.fire([](IPCClientListener& l) { l.getAccountComplete(accountAnswer("OTHER-CUSTOMER")); });
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(app.displayingAccountLaunchModal()) << "an answer for another customer is not ours";
  fake.fire([](IPCClientListener& l) { l.getAccountComplete(accountAnswer(kCustomer)); });
  ASSERT_TRUE(waitUntil([&] { return !app.displayingAccountLaunchModal(); }, 5s));
  EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - started, qint64(2.0 * kScale * 1000) - 5);
  EXPECT_EQ(app.accountLaunchWindow(), nullptr);
  ASSERT_EQ(posted.names, QStringList({kNavigateToAccountNotification}));
  EXPECT_EQ(posted.objects.at(0).toMap().value(kNavigateToAccountNotificationAccountKey), kCustomer);
  const auto stored = OAuthUtil::sharedInstance().retrieveServicesInfoForKey(kCustomer, nullptr);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->customerId(), kCustomer);
}

TEST_F(AccountLaunchTest, DeclinedTokenIsNeverUsed) {
  AppDelegate& app = running();
  dialogs.answerAlerts({1});
  app.getURL(launchUrl("LT-1"));
  EXPECT_FALSE(app.displayingAccountLaunchModal());
  ostrel::test::runQueuedWork();
  EXPECT_EQ(fake.count("getAccount:"), 0);
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveServicesInfoForKey(kCustomer, nullptr).has_value());
  EXPECT_TRUE(posted.names.isEmpty());
}

TEST_F(AccountLaunchTest, ForeignSignInServiceIsRefusedWithoutAsking) {
  AppDelegate& app = running();
  app.getURL("dodozeostrel://launch?logintoken=LT&service=https%3A%2F%2Fevil.example%2Fsso");
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  EXPECT_FALSE(app.displayingAccountLaunchModal());
}

TEST_F(AccountLaunchTest, RejectedTokenClosesTheWindowAfterTwoSeconds) {
  script("/sso/login", 401);
  AppDelegate& app = running();
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  app.getURL(launchUrl("LT-REJECTED"));
  ASSERT_TRUE(app.displayingAccountLaunchModal());
  ASSERT_TRUE(waitUntil([&] { return !app.displayingAccountLaunchModal(); }, 10s));
  EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - started, qint64(2.0 * kScale * 1000) - 5);
  EXPECT_EQ(fake.count("getAccount:"), 0);
  EXPECT_TRUE(posted.names.isEmpty());
}

// ---- A second copy of the program

TEST_F(LaunchRequestTest, SecondProgramHandsItsUrlToTheRunningOneAndExits) {
  const auto lock = platform::InstanceLock::tryAcquire(kVastelApplicationClientBundleId);
  ASSERT_NE(lock, nullptr);
  LaunchRequestServer server;
  ASSERT_TRUE(server.listen());
  AppDelegate& app = running();
  app.setLaunchRequestServer(&server);

  auto launch = [](const QString& url, QStringList arguments = {}) {
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!url.isEmpty()) arguments << url;
    second.start(ostrel::test::programPath(QStringLiteral("dodoze-ostrel")), arguments);
    EXPECT_TRUE(second.waitForStarted());
    // The running copy answers from its event loop.
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s));
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  };
  EXPECT_EQ(launch("dodozeostrel://launch?deviceid=3816530305"), 0);
  ASSERT_TRUE(waitUntil([&] { return !posted.names.isEmpty(); }, 5s));
  EXPECT_EQ(posted.objects, QVariantList({deviceRequest(3816530305u, false)}));
  // A wrong scheme is delivered, then refused by the running copy.
  EXPECT_EQ(launch("DODOZEOSTREL://launch?deviceid=1"), 0);
  ostrel::test::runQueuedWork();  // the running copy answered once it had the request
  EXPECT_EQ(posted.names.size(), 1);
  // The service's way of opening the program for a device becomes the same request.
  EXPECT_EQ(launch({}, {"-unitId", "77"}), 0);
  ASSERT_TRUE(waitUntil([&] { return posted.names.size() == 2; }, 5s));
  EXPECT_EQ(posted.objects.last(), QVariant(deviceRequest(77, false)));
}

TEST(LaunchRequestChannel, MessagesAreSizeCappedAndLineEnded) {
  LaunchRequestServer server;
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("launch-test"));
  ASSERT_TRUE(server.listen(path));
  QStringList received;
  QObject::connect(&server, &LaunchRequestServer::messageReceived, [&](const QString& m) { received << m; });
  bool sent = false;
  std::thread sender([&] { sent = LaunchRequestServer::send(QStringLiteral("kinexaagent://x?deviceid=1"), path); });
  EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 5s));
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(received, QStringList{"kinexaagent://x?deviceid=1"});
  EXPECT_FALSE(LaunchRequestServer::send(QString(LaunchRequestServer::kMaximumSize, QLatin1Char('a')), path));
  EXPECT_FALSE(LaunchRequestServer::send(QStringLiteral("a\nb"), path));
  // A peer that sends more than the limit without a line end is cut off.
  QLocalSocket flood;
  flood.connectToServer(path);
  ASSERT_TRUE(flood.waitForConnected(2000));
  flood.write(QByteArray(LaunchRequestServer::kMaximumSize + 100, 'x'));
  flood.flush();
  EXPECT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 5s));
  EXPECT_EQ(received.size(), 1);
}

}  // namespace
