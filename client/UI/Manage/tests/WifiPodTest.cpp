// The Wi-Fi pod on the fake service: its states, list, changes, sign-in, error handling and its
// one report to the fitness service (the simulator) (the add-device flow's Wi-Fi step with the
// pod: the shell's WifiStepTest.cpp).

#include "client/UI/Manage/tests/WifiTestFixture.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/tests/support/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;
using namespace wifi_test;

namespace {

// ---- The pod

using State = WiFiPodViewController::State;

// Which widget has the focus, for a failure's message.
std::string focusName() {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return "nothing";
  return (QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName() +
          QLatin1Char(' ') + focus->property("text").toString())
      .toStdString();
}

TEST_F(WifiPodTest, TheFirstStateDependsOnHowThePodIsMade) {
  const struct {
    const char* name;
    DeviceOptions device;
    bool account;
    bool wizard;
    bool handed;
    State state;
    int reads;
  } cases[] = {
      {"plain device: read", {}, false, false, false, State::Loading, 1},
      {"fitness device without account: sign in", {.kinexa = true}, false, false, false, State::SignInNeeded, 0},
      {"fitness device with account: read", {.kinexa = true}, true, false, false, State::Loading, 1},
      {"scale over ANT: search and read", {.segment = 17, .mountType = 3}, false, false, false, State::ScaleSearch, 1},
      {"scale over ANT in the wizard: handed settings",
       {.segment = 17, .mountType = 3},
       false,
       true,
       true,
       State::List,
       0},
      {"handed settings: no read", {}, false, true, true, State::List, 0},
      {"not connected: nothing started", {.connected = false}, false, false, false, State::NotConnected, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    setDevice(c.device);
    if (c.account) {
      signInDevice(kUnit);
    } else {
      OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    }
    std::optional<ReadWifiSettingsResponse> handed;
    if (c.handed) handed = response({network("Home")});
    auto p = pod(handed, c.wizard, c.wizard ? std::optional<OAuthInfoWifi>(credentials) : std::nullopt);
    clock.pass(0.01);
    EXPECT_EQ(int(p->state()), int(c.state));
    EXPECT_EQ(fake.count("startReadWifiSettings:"), c.reads);
    if (c.handed) {
      // The handed settings serve once; the next state change reads the device.
      EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home"});
    }
  }
}

TEST_F(WifiPodTest, AReadEndingEarlyIsHandledAtHalfASecond) {
  auto p = pod();
  ASSERT_EQ(p->state(), State::Loading);
  clock.pass(0.1);
  complete(readToken, kPhaseSucceeded, reported(response({network("Home")})));
  EXPECT_EQ(p->state(), State::Loading);
  ASSERT_EQ(clock.delays().size(), 1);
  EXPECT_NEAR(clock.delays().first(), 0.4, 1e-9);
  // Another unit, another token and an unfinished progress change nothing.
  complete(readToken, kPhaseSucceeded, {}, kOtherUnit);
  complete(writeToken, kPhaseSucceeded);
  complete(readToken, kPhaseCopying);
  EXPECT_EQ(clock.delays().size(), 1);
  clock.pass(0.4);
  clock.pass(0.01);
  EXPECT_EQ(p->state(), State::List);
  EXPECT_EQ(ssids(p->accessPoints()), (QStringList{"Home", "WifiAddANewNetwork"}));
}

// The client serves callbacks while a call waits for its reply: an end that comes before the
// read's token is kept for it.
TEST_F(WifiPodTest, AnEndThatComesBeforeItsTokenIsNotLost) {
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    if (call.selector == "startReadWifiSettings:")
      complete(readToken, kPhaseSucceeded, reported(response({network("Home")})));
  });
  auto p = pod();
  clock.pass(1.0);
  EXPECT_EQ(p->state(), State::List);
  EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home"});
}

TEST_F(WifiPodTest, TheListIsSortedWithTheLinkRowLastBelowTheLimit) {
  const struct {
    QList<AccessPoint> stored;
    quint64 max;
    QStringList rows;
    State state;
  } cases[] = {
      {{network("beta"), network("Alpha"), network("alpha2")},
       7,
       {"Alpha", "alpha2", "beta", "WifiAddANewNetwork"},
       State::List},
      {{network("Home")}, 1, {"Home"}, State::List},
      {{}, 0, {}, State::NoNetworks},
      {{network("a"), network("b")}, 2, {"a", "b"}, State::List},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    auto p = pod();
    answerRead(response(c.stored, {}, c.max));
    EXPECT_EQ(ssids(p->accessPoints()), c.rows);
    EXPECT_EQ(int(p->state()), int(c.state));
    EXPECT_EQ(p->hasSavedAccessPoints(), !c.stored.isEmpty());
    EXPECT_EQ(p->heightOfRow(int(c.rows.size())), 1);
    EXPECT_EQ(p->cellForRow(int(c.rows.size())), nullptr);
    if (!c.rows.isEmpty()) {
      EXPECT_EQ(p->heightOfRow(0), 35);
    }
    if (c.max == 1) {
      EXPECT_EQ(p->headerLabel()->text(), "WifiNetworkWizardTitle");
    }
  }
}

// Whether the pod asks for the fitness account's sign-in before it shows networks.
TEST_F(WifiPodTest, TheSignInTruthTable) {
  const struct {
    bool kinexa;
    bool account;
    bool credentials;
    bool wizard;
    bool needsCredentials;
    bool signIn;
  } cases[] = {
      {false, false, false, true, true, false}, {true, false, true, false, false, true},
      {true, true, false, false, false, false}, {true, true, false, false, true, false},
      {true, true, false, true, false, true},   {true, true, true, true, true, false},
      {true, true, false, true, true, true},    {true, false, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kinexa << c.account << c.credentials << c.wizard << c.needsCredentials);
    setDevice({.kinexa = c.kinexa});
    if (c.account) {
      signInDevice(kUnit);
    } else {
      OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    }
    auto p = pod(response({network("Home")}, {}, 7, c.needsCredentials), c.wizard,
                 c.credentials ? std::optional<OAuthInfoWifi>(credentials) : std::nullopt);
    clock.pass(0.01);
    EXPECT_EQ(p->state() == State::SignInNeeded, c.signIn);
    EXPECT_EQ(p->hasWifiCredentials(), !c.signIn);
    EXPECT_EQ(p->signInButton()->isVisibleTo(p.get()), c.signIn);
    // A linked device that asks for credentials gets its own: the writes ask the service for
    // them without carrying any.
    const bool own = c.kinexa && c.account && c.needsCredentials && !c.credentials && !c.wizard;
    EXPECT_EQ(p->wifiOAuth() && !p->wifiOAuth()->isValid(), own);
    if (c.signIn) {
      // A device linked to the account (as Info shows it) is not told it has none.
      EXPECT_TRUE(p->accessPoints().isEmpty());
      EXPECT_EQ(p->bodyLabel()->text(), c.account ? "WifiLinkedDeviceNeedsSignIn" : "WifiNoKinexaAccount");
      EXPECT_EQ(p->genericAddOrCreateButton()->text(), "KinexaCreateAccount");
      EXPECT_EQ(p->genericAddOrCreateButton()->isVisibleTo(p.get()), !c.account) << "no new account for a linked one";
    }
  }
}

// Deleting writes the other saved networks; the deleted row offers Undo after the re-read; Undo
// writes it back last, and it shows "Saved" for two seconds.
TEST_F(WifiPodTest, DeleteAndUndo) {
  auto p = pod();
  answerRead(response({network("a"), network("b"), network("c")}));
  p->deletePressed(1);
  EXPECT_EQ(p->state(), State::Loading);
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"a", "c"}));
  EXPECT_FALSE(writes().last().oAuthInfo());
  // A second press while the write runs is ignored.
  p->deletePressed(0);
  EXPECT_EQ(writes().size(), 1);
  answerWrite();
  ASSERT_EQ(fake.count("startReadWifiSettings:"), 2);
  answerRead(response({network("a"), network("c")}));
  EXPECT_EQ(ssids(p->accessPoints()), (QStringList{"a", "b", "c", "WifiAddANewNetwork"}));
  ASSERT_TRUE(p->accessPoints().at(1)->isUndoPoint());
  EXPECT_EQ(p->cellForRow(1)->objectName(), "UndoCell");
  p->undoPressed(1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"a", "c", "b"}));
  answerWrite();
  clock.time += 1.0;
  complete(readToken, kPhaseSucceeded, reported(response({network("a"), network("c"), network("b")})));
  clock.pass(0.01);
  const AccessPointModelPtr restored = p->accessPoints().at(1);
  EXPECT_EQ(restored->ssid(), "b");
  EXPECT_FALSE(restored->isUndoPoint());
  EXPECT_TRUE(restored->isNewlySaved());
  clock.pass(2.0);
  EXPECT_FALSE(restored->isNewlySaved());
}

// A keyboard user's Return on a network's Delete deletes at once (Undo brings it back) and the
// focus goes on at that row's Undo once the list is back, not on another row or out of the pod;
// Return on the Undo puts it on the row's Delete again. Meanwhile the pod's loading page holds it.
TEST_F(WifiPodTest, ReturnOnDeleteGoesOnAtTheRowsUndoAndBack) {
  button_keys::install();
  window.resize(500, 600);
  auto* column = new QVBoxLayout(&window);
  auto p = pod();
  column->addWidget(p.get());
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  answerRead(response({network("Anchorage"), network("Cafe Guest"), network("Harbour")}));
  QApplication::processEvents();  // the rows made show
  const auto buttonOf = [&](const QString& ssid, const char* name) -> QPushButton* {
    for (int row = 0; p->cellForRow(row); ++row) {
      QWidget* cell = p->cellForRow(row);
      const auto* label = cell->findChild<QLabel*>(QStringLiteral("ssid"));
      if (label && label->text() == ssid && cell->isVisible())
        return cell->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    return nullptr;
  };
  QPushButton* remove = buttonOf(QStringLiteral("Cafe Guest"), "deleteButton");
  ASSERT_TRUE(remove);
  remove->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), remove) << focusName();
  QTest::keyClick(remove, Qt::Key_Return);
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"Anchorage", "Harbour"}));
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("loadingProgress"));
  EXPECT_TRUE(p->isAncestorOf(QApplication::focusWidget()));
  answerWrite();
  answerRead(response({network("Anchorage"), network("Harbour")}));
  QApplication::processEvents();
  QPushButton* undo = buttonOf(QStringLiteral("Cafe Guest"), "undoButton");
  ASSERT_TRUE(undo);
  EXPECT_EQ(QApplication::focusWidget(), undo) << focusName();

  QTest::keyClick(undo, Qt::Key_Return);
  ASSERT_EQ(writes().size(), 2);
  answerWrite();
  answerRead(response({network("Anchorage"), network("Harbour"), network("Cafe Guest")}));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), buttonOf(QStringLiteral("Cafe Guest"), "deleteButton")) << focusName();
  column->removeWidget(p.get());
  p.reset();
  delete column;
}

TEST_F(WifiPodTest, AFailedWriteRestoresTheList) {
  auto p = pod();
  answerRead(response({network("a"), network("b")}));
  p->deletePressed(0);
  answerWrite(kPhaseFailed);
  EXPECT_FALSE(p->accessPoints().at(0)->isUndoPoint());
  EXPECT_FALSE(p->pendingDeleteAccessPoint());
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), "ErrorSavingChanges");
  // A write the service does not start fails at once.
  fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>());
  clock.pass(0.01);
  p->deletePressed(0);
  EXPECT_FALSE(p->runningOperationToken());
  EXPECT_FALSE(p->pendingDeleteAccessPoint());
}

// Adding an open network from the sheet writes the saved rows and it, with the credentials;
// editing writes without them and without the edited row.
TEST_F(WifiPodTest, AddingAndEditingThroughTheSheet) {
  signInDevice(kUnit);
  setDevice({});
  auto p = pod(response({network("Home", kWifiSecurityWPA2, "homepassword")}, {network("Library", kWifiSecurityOpen)}),
               false, credentials);
  clock.pass(0.01);
  ASSERT_EQ(p->state(), State::List);
  // The row that adds a network is a button that opens the chooser.
  QWidget* linkRow = p->cellForRow(int(p->accessPoints().size()) - 1);
  ASSERT_NE(linkRow, nullptr);
  auto* add = linkRow->findChild<QPushButton*>(QStringLiteral("addNetworkButton"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "+ WifiAddANewNetwork");
  add->click();
  ASSERT_TRUE(p->setupWindow());
  EXPECT_EQ(p->setupWindow()->windowTitle(), "WifiTitle");
  // The stored network is not offered again.
  EXPECT_EQ(ssids(p->setupWindow()->accessPoints()), QStringList{"Library"});
  p->setupWindow()->add(p->setupWindow()->accessPoints().at(0));
  QCoreApplication::processEvents();
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"Home", "Library"}));
  ASSERT_TRUE(writes().last().oAuthInfo());
  EXPECT_EQ(writes().last().oAuthInfo()->oauthToken(), "tok");
  answerWrite();
  answerRead(response({network("Home", kWifiSecurityWPA2, "homepassword"), network("Library", kWifiSecurityOpen)}));
  EXPECT_TRUE(p->accessPoints().at(1)->isNewlySaved());

  p->editPressed(0);
  WifiSetupWindowController* edit = p->setupWindow();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isEditing());
  EXPECT_EQ(edit->windowTitle(), "UpdatePassword") << "the edit sheet says what it changes";
  chooseSecurity(*edit, kWifiSecurityOpen);
  edit->manualAddDone();
  // The sheet wrote the network itself; the pod only updates its list.
  ASSERT_EQ(writes().size(), 2);
  EXPECT_TRUE(writes().last().oAuthInfo()) << "the sheet's own write carries the credentials it was given";
  clock.pass(1.0);
  complete(writeToken, kPhaseSucceeded);
  QCoreApplication::processEvents();
  EXPECT_EQ(ssids(p->savedAccessPoints()), (QStringList{"Home", "Library"}));
  EXPECT_EQ(p->savedAccessPoints().at(0)->securityType(), kWifiSecurityOpen);
}

// A network the sheet wrote itself is in the list, out of the next chooser, and in the pod's next
// write, whether the device confirmed it or said nothing about it.
TEST_F(WifiPodTest, ANetworkTheSheetSavedIsStoredFromThenOn) {
  signInDevice(kUnit);
  for (const bool verdictMissing : {false, true}) {
    SCOPED_TRACE(verdictMissing);
    fake.clearCalls();
    setDevice({.verification = verdictMissing});
    auto p = pod(response({network("Home", kWifiSecurityWPA2, "homepassword")},
                          {network("Office"), network("Library", kWifiSecurityOpen)}),
                 false, credentials);
    clock.pass(0.01);
    p->addOrCreatePressed();
    WifiSetupWindowController* sheet = p->setupWindow();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(ssids(sheet->accessPoints()), (QStringList{"Library", "Office"}));
    sheet->add(sheet->accessPoints().at(1));
    type(sheet->passwordInput(), QStringLiteral("officepassword"));
    sheet->passwordDone();
    clock.pass(1.0);
    if (verdictMissing) {
      complete(writeToken, kPhaseFinalizing);
      complete(writeToken, kPhaseFailed);
      sheet->passwordDone();
    } else {
      complete(writeToken, kPhaseSucceeded);
    }
    QCoreApplication::processEvents();
    ASSERT_FALSE(p->setupWindow());
    EXPECT_EQ(ssids(p->savedAccessPoints()), (QStringList{"Home", "Office"}));

    p->addOrCreatePressed();
    sheet = p->setupWindow();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(ssids(sheet->accessPoints()), QStringList{"Library"}) << "a stored network is not offered again";
    sheet->add(sheet->accessPoints().at(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"Home", "Office", "Library"}));
    EXPECT_EQ(writes().last().accessPoints().at(1).password(), "officepassword");
    answerWrite();
  }
}

// The sheet writes the networks in the order the device keeps them, whatever order the list shows
// them in; a network saved since comes after them.
TEST_F(WifiPodTest, TheSheetWritesTheNetworksInTheDevicesOrder) {
  signInDevice(kUnit);
  setDevice({});
  auto p = pod(
      response({network("Home", kWifiSecurityWPA2, "homepassword"), network("Cafe", kWifiSecurityWPA2, "cafepassword")},
               {network("Office")}),
      false, credentials);
  clock.pass(0.01);
  ASSERT_EQ(ssids(p->savedAccessPoints()), (QStringList{"Cafe", "Home"})) << "the list shows them by name";
  p->addOrCreatePressed();
  WifiSetupWindowController* sheet = p->setupWindow();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(ssids(sheet->accessPoints()), QStringList{"Office"});
  sheet->add(sheet->accessPoints().at(0));
  type(sheet->passwordInput(), QStringLiteral("officepassword"));
  sheet->passwordDone();
  QCoreApplication::processEvents();
  ASSERT_FALSE(writes().isEmpty());
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"Home", "Cafe", "Office"}));
  complete(writeToken, kPhaseSucceeded);
}

// A Wi-Fi scale over ANT keeps searching: 30 seconds while another ANT device is attached, else 5.
TEST_F(WifiPodTest, AScaleOverAntRetriesItsRead) {
  setDevice({.segment = 17, .mountType = 3});
  for (const bool otherAnt : {false, true}) {
    SCOPED_TRACE(otherAnt);
    clock.blocks.clear();
    ClientDevice::Fields other = ActiveItem::sharedInstance().device()->fields();
    other.unitID = kOtherUnit;
    other.mountType = otherAnt ? 3 : 0;
    fake.replyList("getDevices", QList<ClientDevice>{*ActiveItem::sharedInstance().device(), ClientDevice(other)});
    auto p = pod();
    ASSERT_EQ(p->state(), State::ScaleSearch);
    fake.clearCalls();
    clock.pass(1.0);
    complete(readToken, kPhaseFailed);
    clock.pass(0.01);
    EXPECT_EQ(p->state(), State::ScaleSearch);
    EXPECT_FALSE(banners.currentNotification());
    ASSERT_EQ(clock.delays().size(), 1);
    EXPECT_NEAR(clock.delays().first(), otherAnt ? 29.99 : 4.99, 1e-6);
    EXPECT_EQ(fake.count("startReadWifiSettings:"), 0);
    clock.pass(30.0);
    EXPECT_EQ(fake.count("startReadWifiSettings:"), 1);
  }
}

TEST_F(WifiPodTest, AFailedReadSaysTheSettingsWereNotRead) {
  for (const bool music : {false, true}) {
    SCOPED_TRACE(music);
    setDevice({.music = music});
    auto p = pod();
    clock.pass(1.0);
    complete(readToken, kPhaseFailed);
    clock.pass(0.01);
    ASSERT_TRUE(banners.currentNotification());
    EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
    EXPECT_EQ(banners.currentNotification()->displayText(), "WifiReadFailed") << "nothing was saved";
    EXPECT_EQ(p->state(), State::NoNetworks);
    EXPECT_EQ(p->settingsResponse()->maxAccessPoints(), 7u);
  }
}

// The main window deletes its banner bar before its pages (the bar's area comes first): a pod
// that posted a banner and closes with the window leaves the bar that went first alone.
TEST_F(WifiPodTest, APodClosingWithTheWindowAfterItsBannerBarLeavesTheBarAlone) {
  auto frame = std::make_unique<QWidget>();
  auto* bar = new ostrel::uitest::ProgramBannerBar(frame.get());
  bar->setFilterUnitID(kUnit);
  auto* content = new QWidget(frame.get());
  QPointer<WiFiPodViewController> p =
      new WiFiPodViewController(nullptr, fake, OAuthUtil::sharedInstance(), bar, std::nullopt, std::nullopt, true,
                                ActiveItem::sharedInstance(), PendingItem::sharedInstance(), clock.clock(), content);
  clock.pass(1.0);
  complete(readToken, kPhaseFailed);
  clock.pass(0.01);
  ASSERT_TRUE(bar->currentNotification());
  EXPECT_EQ(bar->currentNotification()->displayText(), "WifiReadFailed");
  frame.reset();
  EXPECT_FALSE(p);
}

// After the first successful write the fitness service hears once that the device's Wi-Fi is set up.
TEST_F(WifiPodTest, TheWifiReportIsSentOnce) {
  signInDevice(kUnit);
  auto p = pod();
  answerRead(response({network("a"), network("b")}));
  const auto reports = [this] {
    int n = 0;
    for (const auto& r : received())
      if (r.method == "PUT" && r.path == QStringLiteral("/device-service/deviceregistration/device/%1").arg(kUnit)) ++n;
    return n;
  };
  p->deletePressed(0);
  answerWrite();
  ASSERT_TRUE(waitUntil([&] { return p->hasSentWifiStatus(); }, 10s));
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(lastRequest().json().value(QStringLiteral("wifiSetup")).toString(), "true");
  answerRead(response({network("b")}));
  p->deletePressed(0);
  answerWrite();
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(p->hasSentWifiStatus());
  EXPECT_EQ(reports(), 1);
}

// Sign-in (the add-device wizard's pod without credentials): no list goes to the sheet when the
// pod shows no networks; a cancel puts the device's previous fitness-service entry back; a
// success takes the settings the sheet read.
TEST_F(WifiPodTest, SignIn) {
  setDevice({.kinexa = true});
  signInDevice(kUnit, QStringLiteral("old-token"), QStringLiteral("old-secret"));
  QVariantMap arguments;
  KinexaSignInResults results;
  ostrel::uitest::standInWindow(QString::fromLatin1(kKinexaSignInWindow), [&](QWidget* parent, const QVariantMap& a) {
    arguments = a;
    struct Sheet final : QDialog, KinexaSignInSheet {
      explicit Sheet(QWidget* parent, KinexaSignInResults r) : QDialog(parent), r(std::move(r)) {}
      const KinexaSignInResults& results() const override { return r; }
      KinexaSignInResults r;
    };
    return static_cast<QDialog*>(new Sheet(parent, results));
  });
  auto p = pod(response({network("Home")}, {}, 7, true), true);
  clock.pass(0.01);
  ASSERT_EQ(p->state(), State::SignInNeeded);
  p->signIn();
  EXPECT_EQ(arguments.value(QStringLiteral("state")).toInt(), 4);
  EXPECT_TRUE(arguments.value(QStringLiteral("showKinexaLegalTerms")).toBool());
  EXPECT_FALSE(arguments.contains(QStringLiteral("accessPoints")));
  // The sheet replaced the keychain entry and then was cancelled: the old one is back.
  OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(dialogs.openSheet());
  dialogs.openSheet()->done(0);
  const auto kept = OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->authKey(), "old-token");
  EXPECT_EQ(p->state(), State::SignInNeeded);

  results.oauthInfoWifi = credentials;
  results.dodozeAccount =
      DodozeAccount(QStringLiteral("u1"), QStringLiteral("rita"), QStringLiteral("rita@example.com"), 0, false);
  results.wifiResponse = response({network("Home"), network("Cabin")});
  p->addOrCreatePressed();
  EXPECT_EQ(arguments.value(QStringLiteral("state")).toInt(), 6);
  dialogs.openSheet()->done(1);
  clock.pass(0.01);
  EXPECT_EQ(p->state(), State::List);
  EXPECT_EQ(p->wifiOAuth()->oauthToken(), "tok");
  EXPECT_EQ(ssids(p->savedAccessPoints()), (QStringList{"Cabin", "Home"}));
  EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), 1);
  EXPECT_EQ(fake.count("startReadWifiSettings:"), 0);
}

TEST_F(WifiPodTest, TheDeviceComingAndGoing) {
  auto p = pod();
  answerRead(response({network("a")}));
  ClientDevice::Fields gone = ActiveItem::sharedInstance().device()->fields();
  gone.connected = false;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
  clock.pass(0.01);
  EXPECT_EQ(p->state(), State::NotConnected);
  EXPECT_TRUE(p->accessPoints().isEmpty());
  EXPECT_EQ(p->bodyLabel()->text(), "WifiNotConnectedError");
  EXPECT_FALSE(p->genericAddOrCreateButton()->isEnabled());
  // Nothing is asked while the pod waits for the device.
  connectAnswer = ConnectDeviceWindowController::kCancelled;
  p->addOrCreatePressed();
  EXPECT_EQ(fake.count("startReadWifiSettings:"), 1);
  gone.connected = true;
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(gone)); });
  clock.pass(0.01);
  EXPECT_EQ(fake.count("startReadWifiSettings:"), 2);
}

// The empty room under the last thing the pod's shown page draws, with the pod at the height it
// asks for.
int roomBelowThePage(WiFiPodViewController& p) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // rows of an earlier list
  p.show();
  QApplication::processEvents();  // the layouts hear of the change
  constexpr int kWidth = 460;
  p.resize(kWidth, p.hasHeightForWidth() ? p.heightForWidth(kWidth) : p.sizeHint().height());
  QApplication::processEvents();
  auto* container = p.findChild<QWidget*>(QStringLiteral("containerView"));
  QWidget* page = nullptr;
  for (const char* name : {"wifiView", "loadingView"})
    if (auto* each = p.findChild<QWidget*>(QString::fromLatin1(name)); each && each->isVisibleTo(&p)) page = each;
  if (!container || !page) return -1;
  int bottom = 0;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->isVisibleTo(page)) bottom = std::max(bottom, w->mapTo(container, QPoint(0, w->height())).y());
  return container->height() - bottom;
}

// The pod is as high as the state it shows: neither the loading page nor the height a longer list
// had leaves an empty strip under the buttons.
TEST_F(WifiPodTest, NoEmptyStripStaysUnderWhatThePodShows) {
  window.resize(500, 800);
  window.show();
  {
    SCOPED_TRACE("sign-in needed");
    setDevice({.kinexa = true});
    OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    auto p = pod();
    clock.pass(0.01);
    ASSERT_EQ(p->state(), State::SignInNeeded);
    ASSERT_TRUE(p->signInButton()->isVisibleTo(p.get()));
    EXPECT_LE(roomBelowThePage(*p), 1);
  }
  {
    SCOPED_TRACE("a read that finds no networks after a list");
    setDevice({});
    auto p = pod();
    answerRead(response({network("a"), network("b"), network("c")}));
    ASSERT_EQ(p->state(), State::List);
    EXPECT_LE(roomBelowThePage(*p), 1);
    fake.fire([&](IPCClientListener& l) { l.deviceConnected(*ActiveItem::sharedInstance().device()); });
    clock.pass(0.01);
    ASSERT_EQ(p->state(), State::Loading);
    answerRead(response({}));
    ASSERT_EQ(p->state(), State::NoNetworks);
    EXPECT_LE(roomBelowThePage(*p), 1);
  }
}

}  // namespace
