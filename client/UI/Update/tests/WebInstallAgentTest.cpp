// The web-install agent against the simulator's manifest over TLS (a certificate this test
// makes and trusts in its own process) and the recording fake service: which manifest
// addresses and manifests it refuses and with which alert, the devices it asks, the answers in
// either order, the content-selection window, the size that decides between the dashboard's
// queue and the wizard, the added device's update, and the retry of a failed content install.
// The content-selection window is drawn with the sample device for the reviewer.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Update/ChooseDeviceViewController.h"
#include "client/UI/Update/WebInstallManifestAgent.h"
#include "client/UI/Update/WebInstallWizardViewController.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/DLC/DLCContent.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/VastelErrors.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 3912345678u;  // the sample watch
constexpr quint32 kSecondUnit = 3912345679u;
constexpr double kScale = 0.05;  // the 2.0-second minimum lasts 100 ms

// A page that must not be left (a running install).
class StayingPage : public QWidget, public LeaveGuard {
  Q_OBJECT

 public:
  bool mayLeavePage() override { return false; }
};

class RecordingHub : public DeviceHubNavigation {
 public:
  void navigateToDevice(const ClientDevice& device) override { opened << device.unitID(); }
  void navigateToAccount(const QString&, quint32) override {}
  QList<quint32> opened;
};

ClientDevice device(quint32 unit, const QString& model, bool connected = true,
                    QStringList dataTypes = {QStringLiteral("GPSData")}) {
  ClientDevice::Fields f;
  f.unitID = unit;
  f.model = model;
  f.name = model;
  f.connected = connected;
  f.mountType = 1;
  for (const QString& type : dataTypes) f.nameToDataTypes.insert(type, DataTypeContainer(type));
  return ClientDevice(f);
}

// A content update whose items have these sizes.
QVariant content(const QString& id, QList<quint64> sizes) {
  QList<DLCContent> items;
  for (const quint64 size : sizes)
    items << DLCContent(QUrl(QStringLiteral("https://127.0.0.1/pack.img")), id, size, {QStringLiteral("CustomMaps")},
                        QString());
  return QVariant::fromValue(GeneralDLCUpdate(GenericUpdateKey(id, kUpdateTypeDLC), items, std::nullopt));
}

UpdateGroup group(quint32 unit, const QVariantList& contents = {}) {
  MutableUpdateGroup g;
  g.setDeviceId(unit);
  UpdateGroup::ObjectsByKey byKey;
  for (const QVariant& value : contents) byKey.insert(AnyUpdateKey(value.value<GeneralDLCUpdate>().updateKey()), value);
  g.setDlcUpdates(byKey);
  return g.copy();
}

class WebInstallAgentTest : public webtest::SimulatorTest {
 protected:
  WebInstallAgentTest() { withTls = true; }
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    fake.setListening(true);
    fake.setupConnection();
    ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
    fake.replyList("getNewDevices", QList<ClientDeviceInfo>{});
    devices({device(kUnit, QStringLiteral("Forelan 245"))});
    accept(true);
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector != "startInstallDLCUpdate:") return;
      fake.replyOptional(call.selector, std::optional<OperationToken>(OperationToken(
                                            QStringLiteral("c%1").arg(++issued), kOperationTypeInstallDlc)));
    });
    main.setRootViewController(new QWidget, false);
    agent = std::make_unique<WebInstallManifestAgent>(main, banners, hub, fake, EulaAgent::sharedInstance(),
                                                      DLCOperationTracker::sharedInstance(), active);
  }
  void TearDown() override {
    agent.reset();
    // The shared tracker must not keep queues of this test's fake service past the test.
    DLCOperationTracker::sharedInstance().updateDLCOperationforDevice(kUnit, nullptr, std::nullopt);
    ConnectDeviceWindowController::setModalOverride(nullptr);
    main.setViewControllers({}, false);
    active.reset();
    webtest::SimulatorTest::TearDown();
  }
  void devices(const QList<ClientDevice>& list) { fake.replyList("getDevices", list); }
  void accept(bool checks) {
    Coder coder;
    coder.encodeBool(checks);
    fake.setReply("checkThirdPartyUpdatesWithManifest:forDevice:", coder.data());
  }
  QUrl manifestUrl() const { return simulator->tlsUrl(QStringLiteral("/webinstall/manifest.json")); }
  int manifestRequests() const {
    int count = 0;
    for (const auto& request : received()) count += request.path == QLatin1String("/webinstall/manifest.json");
    return count;
  }
  // The manifest the simulator answers next: its own, with these keys changed ("" removes one).
  void scriptManifest(const QJsonObject& changes) {
    QJsonObject m{{"updateName", "Alpine Trail Pack"},
                  {"sourceName", "Trailhead Maps"},
                  {"sourceUrl", simulator->tlsUrl(QStringLiteral("/webinstall/")).toString()},
                  {"supportUrl", simulator->tlsUrl(QStringLiteral("/webinstall/support")).toString()},
                  {"dlcEndpoint", simulator->tlsUrl(QStringLiteral("/content/third-party/updates")).toString()},
                  {"contentSource", 1}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      if (it.value() == QJsonValue(QString())) m.remove(it.key());
      else m.insert(it.key(), it.value());
    }
    script(QStringLiteral("GET"), QStringLiteral("/webinstall/manifest.json"), 200,
           QJsonDocument(m).toJson(QJsonDocument::Compact));
  }
  // Starts a web install and waits until the manifest was handled (the devices were asked, or an
  // alert came).
  void startAndWait(const QUrl& url) {
    const int checks = fake.count("checkThirdPartyUpdatesWithManifest:forDevice:");
    const qsizetype alerts = dialogs.alerts().size(), modals = dialogs.modalNames().size();
    agent->checkForUpdatesWithManifestURL(url);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return fake.count("checkThirdPartyUpdatesWithManifest:forDevice:") > checks ||
                 dialogs.alerts().size() > alerts || dialogs.modalNames().size() > modals ||
                 !agent->isHandlingUpdates();
        },
        20000));
  }
  void answer(quint32 unit, const QVariantList& contents, const std::optional<Error>& error = std::nullopt) {
    const std::optional<UpdateGroup> g = group(unit, contents);
    fake.fire([&](IPCClientListener& l) { l.updatesAvailableForThirdParty(g, unit, error); });
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController main{QRect(0, 0, 800, 600)};
  RecordingHub hub;
  ActiveItem& active = ActiveItem::sharedInstance();
  std::unique_ptr<WebInstallManifestAgent> agent;
  int issued = 0;
};

TEST_F(WebInstallAgentTest, OnlyHttpsManifestAddressesAreRead) {
  struct Case {
    const char* name;
    QString scheme;
    bool read;
  } cases[] = {
      {"http", QStringLiteral("http"), false},
      {"HTTP in capitals", QStringLiteral("HTTP"), false},
      {"another scheme", QStringLiteral("ftp"), false},
      {"HTTPS in capitals", QStringLiteral("HTTPS"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = manifestRequests();
    const int alertsBefore = int(dialogs.alerts().size());
    QUrl url = manifestUrl();
    url.setScheme(c.scheme);
    fake.clearCalls();
    agent->checkForUpdatesWithManifestURL(url);
    if (!c.read) {
      EXPECT_FALSE(agent->isHandlingUpdates());
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() > alertsBefore; }, 3000));
      EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("GenericManifestFailureHeader"));
      EXPECT_EQ(dialogs.alerts().last().informativeKey, QStringLiteral("GenericManifestFailureContent"));
      EXPECT_EQ(manifestRequests(), before) << "nothing was asked";
      continue;
    }
    EXPECT_TRUE(agent->isHandlingUpdates());
    EXPECT_TRUE(agent->isProgressShowing());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fake.count("checkThirdPartyUpdatesWithManifest:forDevice:") == 1; }, 20000));
    EXPECT_GT(manifestRequests(), before);
    ASSERT_TRUE(agent->manifestDetails());
    EXPECT_EQ(agent->manifestDetails()->updateName(), QStringLiteral("Alpine Trail Pack"));
    // The manifest goes out without the maker's headers.
    for (const auto& request : received()) {
      if (request.path == QLatin1String("/webinstall/manifest.json")) {
        EXPECT_FALSE(request.headers.contains(QStringLiteral("authorization")));
      }
    }
    agent->exitFlow();
  }
}

TEST_F(WebInstallAgentTest, ManifestsThatCannotBeInstalledGetTheirAlert) {
  struct Case {
    const char* name;
    QJsonObject changes;
    const char* informativeKey;  // the generic alert's, or empty for the incomplete alert's text
  } cases[] = {
      {"an http content endpoint", {{"dlcEndpoint", "http://127.0.0.1/content"}}, nullptr},
      {"an HTTP icon", {{"iconSourceUrl", "HTTP://127.0.0.1/icon.png"}}, nullptr},
      {"an http support page", {{"supportUrl", "http://127.0.0.1/help"}}, nullptr},
      {"no endpoint", {{"dlcEndpoint", ""}}, nullptr},
      {"no update name", {{"updateName", ""}}, nullptr},
      {"no support page: no source details", {{"supportUrl", ""}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.answerAlerts({});
    const int alertsBefore = int(dialogs.alerts().size());
    scriptManifest(c.changes);
    fake.clearCalls();
    agent->checkForUpdatesWithManifestURL(manifestUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() > alertsBefore; }, 20000));
    const AlertSpec& alert = dialogs.alerts().last();
    EXPECT_EQ(alert.messageKey, QStringLiteral("GenericManifestFailureHeader"));
    EXPECT_EQ(alert.informativeText,
              fillText(QStringLiteral("ManifestSourceUrlFailure"),
                       {simulator->tlsUrl(QStringLiteral("/webinstall/")).toString(), "Trailhead Maps"}));
    EXPECT_EQ(fake.count("checkThirdPartyUpdatesWithManifest:forDevice:"), 0);
    EXPECT_FALSE(agent->isHandlingUpdates());
    EXPECT_FALSE(agent->isProgressShowing());
  }
  // A reply that is no manifest, or none: the generic alert.
  for (const QByteArray& body : {QByteArray("not json"), QByteArray("[1,2]")}) {
    const int alertsBefore = int(dialogs.alerts().size());
    script(QStringLiteral("GET"), QStringLiteral("/webinstall/manifest.json"), 200, body);
    agent->checkForUpdatesWithManifestURL(manifestUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() > alertsBefore; }, 20000));
    EXPECT_EQ(dialogs.alerts().last().informativeKey, QStringLiteral("GenericManifestFailureContent"));
  }
}

TEST_F(WebInstallAgentTest, ALongSourceNameIsCutInTheContactButton) {
  scriptManifest({{"sourceName", "Trailhead Mountain Maps Of Europe"}, {"dlcEndpoint", "http://127.0.0.1/x"}});
  agent->checkForUpdatesWithManifestURL(manifestUrl());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.alerts().isEmpty(); }, 20000));
  EXPECT_EQ(dialogs.alerts().last().extraButtonText,
            fillText(QStringLiteral("ContactSource"), {"Trailhead Mountain Maps..."}));
  EXPECT_FALSE(dialogs.alerts().last().icon.isNull()) << "the source's icon or the program's";
}

TEST_F(WebInstallAgentTest, TwoDevicesAnsweringInEitherOrderLeadToTheContentWindow) {
  for (const bool withUpdatesFirst : {true, false}) {
    SCOPED_TRACE(withUpdatesFirst ? "the device with updates first" : "the device without updates first");
    dialogs.answerModals({0});
    const int modalsBefore = int(dialogs.modalNames().size());
    devices({device(kUnit, QStringLiteral("Forelan 245")), device(kSecondUnit, QStringLiteral("Forelan Junior")),
             device(7, QStringLiteral("Halden 300"), true, {QStringLiteral("Activities")})});
    fake.clearCalls();
    startAndWait(manifestUrl());
    ASSERT_EQ(fake.count("checkThirdPartyUpdatesWithManifest:forDevice:"), 2) << "the devices that take content";
    EXPECT_EQ(agent->unitIdToCompatibleDevice().size(), 2);
    dialogs.setOnModal([&](QDialog& window) {
      auto* selection = qobject_cast<WebInstallContentSelectionWindowController*>(&window);
      ASSERT_TRUE(selection);
      EXPECT_TRUE(selection->selectDeviceRadioView()->isHidden()) << "three connected devices: no primary";
      EXPECT_EQ(selection->continueButton()->text(), text("Download"));
    });
    if (withUpdatesFirst) {
      answer(kUnit, {content(QStringLiteral("alpine"), {1024})});
      EXPECT_TRUE(agent->isProgressShowing()) << "waits for the second device";
      answer(kSecondUnit, {});
    } else {
      answer(kSecondUnit, {});
      answer(kUnit, {content(QStringLiteral("alpine"), {1024})});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.modalNames().size() > modalsBefore; }, 5000));
    EXPECT_FALSE(agent->isProgressShowing());
    EXPECT_EQ(agent->unitIdToUpdates().keys(), QList<quint32>{kUnit});
    EXPECT_FALSE(agent->isHandlingUpdates()) << "ignored";
    dialogs.setOnModal(nullptr);
  }
}

TEST_F(WebInstallAgentTest, TheContentSizeDecidesBetweenTheDashboardAndTheWizard) {
  struct Case {
    const char* name;
    quint64 size;
    bool wizard;
  } cases[] = {
      {"just below 25 MiB", 26214399, false},
      {"25 MiB exactly", 26214400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.setViewControllers({new QWidget}, false);
    fake.clearCalls();
    fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group(kUnit)));
    dialogs.answerModals({1});
    bool drawn = false;
    dialogs.setOnModal([&](QDialog& window) {
      auto* selection = qobject_cast<WebInstallContentSelectionWindowController*>(&window);
      ASSERT_TRUE(selection);
      EXPECT_TRUE(selection->deviceSelected()) << "one connected device: install to it";
      EXPECT_EQ(selection->continueButton()->text(), text("Continue"));
      EXPECT_EQ(selection->sourceNameLabel()->text(), QStringLiteral("Trailhead Maps"));
      if (!drawn) {
        selection->resize(480, 280);
        EXPECT_FALSE(
            ostrel::uitest::saveSnapshot(selection, QStringLiteral("WebInstallContentSelectionWindowController"))
                .isEmpty());
        drawn = true;
      }
    });
    startAndWait(manifestUrl());
    answer(kUnit, {content(QStringLiteral("alpine"), {c.size - 1000, 1000})});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agent->isHandlingUpdates(); }, 5000));
    EXPECT_EQ(hub.opened.value(0), kUnit) << "the device's dashboard";
    hub.opened.clear();
    if (c.wizard) {
      EXPECT_EQ(fake.count("startInstallDLCUpdate:"), 0);
      EXPECT_TRUE(qobject_cast<WebInstallIntroViewController*>(main.topViewController()));
    } else {
      EXPECT_EQ(fake.count("startInstallDLCUpdate:"), 1) << "started from the dashboard's queue";
      const auto info = DLCOperationTracker::sharedInstance().getDLCOperationInfoForDevice(kUnit);
      ASSERT_TRUE(info->queueProxy());
      EXPECT_TRUE(info->manifest().has_value());
    }
    dialogs.setOnModal(nullptr);
  }
}

TEST_F(WebInstallAgentTest, ThePrimaryDeviceWithoutUpdatesIsCheckedFirst) {
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
  dialogs.answerModals({1});
  startAndWait(manifestUrl());
  answer(kUnit, {content(QStringLiteral("alpine"), {1024})});
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("checkUpdatesForDevice:") == 1; }, 5000));
  EXPECT_TRUE(agent->waitingForUpdates());
  // Another device's answer changes nothing; the device's failure ends the flow with an alert.
  const Error failed = vastelError(kVastelDownloadFailedError, QStringLiteral("no answer"));
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kSecondUnit, failed); });
  EXPECT_TRUE(agent->waitingForUpdates());
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, failed); });
  EXPECT_FALSE(agent->waitingForUpdates());
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("ServerError"));
  EXPECT_FALSE(agent->isHandlingUpdates());
}

TEST_F(WebInstallAgentTest, APageThatMustNotBeLeftGetsTheBusyAlertAfterTheMinimumTime) {
  main.setViewControllers({new StayingPage}, false);
  QElapsedTimer shown;
  shown.start();
  agent->checkForUpdatesWithManifestURL(manifestUrl());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.alerts().isEmpty(); }, 20000));
  EXPECT_GE(shown.elapsed(), qint64(2000 * kScale) - 1) << "not before the progress window's minimum time";
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("OstrelIsBusy"));
  EXPECT_EQ(dialogs.alerts().last().informativeText,
            fillText(QStringLiteral("InstallationFail"), {"Alpine Trail Pack", "Trailhead Maps"}));
  EXPECT_EQ(fake.count("checkThirdPartyUpdatesWithManifest:forDevice:"), 0);
}

TEST_F(WebInstallAgentTest, AnAddedDeviceGetsItsFirstUpdate) {
  // No compatible device: the content window offers another device, and the device choice
  // page opens (where the user adds one).
  devices({});
  dialogs.answerModals({1});
  startAndWait(manifestUrl());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<ChooseDeviceViewController*>(main.topViewController()); }, 5000));
  EXPECT_TRUE(agent->isHandlingUpdates());
  // A device without a data type for the content.
  std::optional<std::optional<QVariant>> given;
  agent->getUpdateForAddedDevice(device(7, QStringLiteral("Halden 300"), true, {QStringLiteral("Activities")}),
                                 [&](std::optional<QVariant> update) { given = update; });
  ASSERT_TRUE(given.has_value());
  EXPECT_FALSE(given->has_value());
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("IncompatibleDevice"));
  // One that takes it: its first valid update.
  given.reset();
  agent->getUpdateForAddedDevice(device(kSecondUnit, QStringLiteral("Forelan Junior")),
                                 [&](std::optional<QVariant> update) { given = update; });
  EXPECT_TRUE(agent->isProgressShowing());
  answer(kSecondUnit, {content(QStringLiteral("alpine"), {1024}), content(QStringLiteral("second"), {2048})});
  ASSERT_TRUE(QTest::qWaitFor([&] { return given.has_value(); }, 5000));
  ASSERT_TRUE(given->has_value());
  EXPECT_FALSE(agent->isHandlingUpdates());
  EXPECT_FALSE(agent->isProgressShowing());
}

TEST_F(WebInstallAgentTest, AFailedContentInstallOffersToTryAgain) {
  startAndWait(manifestUrl());
  agent->exitFlow();
  const UpdateRequest request = UpdateRequest::thirdPartyUpdateRequestWithUpdates(
      {content(QStringLiteral("alpine"), {1024})}, agent->manifestDetails(), true);
  auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit);
  auto block = agent->getDLCInstallCompletionBlock(device(kUnit, QStringLiteral("Forelan 245")), request, queue);
  const auto settles = [&](const Error& error) {
    std::optional<bool> done;
    block(error, [&](bool settled) { done = settled; });
    return done;
  };
  // Not enough room: an alert, and the callback is done.
  EXPECT_EQ(settles(vastelError(kVastelDeviceSpaceError, QStringLiteral("full"))), true);
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("CannotInstall"));
  EXPECT_EQ(dialogs.alerts().last().informativeText,
            fillText(QStringLiteral("NotEnoughSpaceDevice"), {"Alpine Trail Pack", "Forelan 245"}));
  // Try again: the install starts again on the same queue and the callback stays.
  fake.clearCalls();
  dialogs.answerAlerts({0});
  EXPECT_EQ(settles(vastelError(kVastelDownloadFailedError, QStringLiteral("lost"))), false);
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("DownloadFailed"));
  EXPECT_EQ(fake.count("startInstallDLCUpdate:"), 1);
  // Cancel: done.
  dialogs.answerAlerts({1});
  EXPECT_EQ(settles(Error()), true);
  EXPECT_EQ(fake.count("startInstallDLCUpdate:"), 1);
}

}  // namespace

#include "WebInstallAgentTest.moc"
