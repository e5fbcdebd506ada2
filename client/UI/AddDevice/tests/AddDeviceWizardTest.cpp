// The add-device wizard over the fake service: its steps over a matrix of what devices can do,
// moving through them, the finish (one add, a retry after a refusal, the connect window, the
// 0.5-second minimum, the banner and the request to open the dashboard), the first-sync page, the
// web-install hand-over, the set-up help, the clean-up when it is left before the add, and the
// question before leaving it then. Pages of other parts of the program are stand-ins here, checked
// by name.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/CellularDataSetupViewController.h"
#include "client/UI/AddDevice/FirstSyncViewController.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/AddDevice/WellnessSyncAlert.h"
#include "client/UI/AddDevice/tests/AddDeviceWizardFixture.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeWebInstallAgent.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace adddevicetest;

namespace {

constexpr quint32 kUnit = 3200001;

using WizardTest = WizardFixture;

// ---- The steps

TEST_F(WizardTest, TheStepsFollowWhatTheDeviceCanDo) {
  const ClientDevice sameModel = device({.unit = 77, .model = QStringLiteral("FORELAN 245")});
  struct Case {
    const char* name;
    Traits traits;
    bool olderDevice;
    QStringList keys;
    QStringList pages;
  } cases[] = {
      {"no options",
       {.unit = kUnit, .segment = kMarketSegmentKidSmartwatch},
       false,
       {"Add_Nickname"},
       {"NicknameViewController"}},
      {"registration",
       {.unit = kUnit, .segment = kMarketSegmentOutdoor},
       false,
       {"Add_Register", "Add_Nickname"},
       {"AddDeviceRegistrationViewController", "NicknameViewController"}},
      {"registration and an older device of the model (letter case aside)",
       {.unit = kUnit, .segment = kMarketSegmentOutdoor},
       true,
       {"Add_Register", "Add_Nickname"},
       {"AddDeviceRegistrationViewController", "ReplacementDeviceViewController", "NicknameViewController"}},
      {"fitness service",
       {.unit = kUnit, .segment = kMarketSegmentFitness, .kinexa = true},
       true,
       {"Add_Account", "Add_Device_Settings", "Add_Nickname"},
       {"KNAccountViewController", "ReplacementDeviceViewController", "AddDeviceSettingsViewController",
        "NicknameViewController"}},
      {"fitness service with a wellness profile",
       {.unit = kUnit, .segment = kMarketSegmentWellness, .kinexa = true, .dataTypes = {"FIT_TYPE_32"}},
       false,
       {"Add_Account", "Add_Device_Settings", "Add_Kinexa_Profile", "Add_Nickname"},
       {"KNAccountViewController", "AddDeviceSettingsViewController", "AddDeviceProfileViewController",
        "NicknameViewController"}},
      {"Wi-Fi and drive logs",
       {.unit = kUnit, .segment = kMarketSegmentOutdoor, .dataTypes = {"WiFiConfiguration", "DriveLog"}},
       false,
       {"Add_Register", "Add_Nickname", "Add_WiFi", "Add_WizardFinish"},
       {"AddDeviceRegistrationViewController", "NicknameViewController", "WifiViewController",
        "DataCollectionViewController"}},
      {"a kid's watch lists Wi-Fi but is no Wi-Fi device",
       {.unit = kUnit, .segment = kMarketSegmentKidSmartwatch, .dataTypes = {"WiFiConfiguration"}},
       false,
       {"Add_Nickname"},
       {"NicknameViewController"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.replyList("getDevices", c.olderDevice ? QList<ClientDevice>{sameModel} : QList<ClientDevice>{});
    AddDeviceWizardViewController* w = wizard(c.traits);
    ASSERT_TRUE(w->device().has_value());
    EXPECT_EQ(w->stepKeys(), c.keys);
    EXPECT_EQ(pagesOf(w), c.pages);
    EXPECT_EQ(w->totalSteps(), c.keys.size());
    EXPECT_EQ(shownStep(w), c.pages.first());
    EXPECT_EQ(w->isFinalStep(), c.pages.size() == 1);
    EXPECT_EQ(PendingItem::sharedInstance().device()->unitID(), kUnit);
  }
  // A cellular data plan adds its page to the last step.
  ClientDevice::Fields cellular = device({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}).fields();
  cellular.supportsCellularData = true;
  cellular.IMEI = QStringLiteral("356938035643809");
  devices.found(ClientDevice(cellular));
  stack.setRootViewController(new QWidget, false);
  auto* w = new AddDeviceWizardViewController(stack, info({.unit = kUnit}), fake, banners, OAuthUtil::sharedInstance(),
                                              PendingItem::sharedInstance());
  show(w);
  EXPECT_EQ(w->stepKeys(), (QStringList{"Add_Nickname", "Add_WizardFinish"}));
  auto* page = qobject_cast<CellularDataSetupViewController*>(w->steps().last().pages.first());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->imei(), "356938035643809");
}

// The name is asked once: on the settings page with a sign-in, on the nickname page without one
// (which also passes over the settings and profile the fitness service keeps). The step bar tells
// what was walked: a step passed over shows as skipped, never as still to come nor as done.
TEST_F(WizardTest, TheNameIsAskedOnceAndTheStepBarShowsTheStepsPassedOverAsSkipped) {
  // The fitness service's pages stand in here (their loads are theirs to test).
  struct StandIns {
    PageFactory::Makers saved = PageFactory::makers();
    StandIns() {
      for (const char* name : {"AddDeviceSettingsViewController", "AddDeviceProfileViewController"})
        ostrel::uitest::standInPage(QString::fromLatin1(name),
                                    [name](const PageContext&, const QVariantMap&) -> QWidget* {
                                      return new ostrel::uitest::NamedTestPage(QString::fromLatin1(name));
                                    });
    }
    ~StandIns() { PageFactory::setMakers(saved); }
  } standIns;
  constexpr int Current = StepDescriptor::Current;
  constexpr int Done = StepDescriptor::Complete;
  constexpr int Skipped = StepDescriptor::Skipped;
  struct Case {
    const char* name;
    Traits traits;
    bool signedIn;  // else the user skips the account
    QStringList shown;
    QList<int> onTheLastPage;
    QList<int> atTheEnd;
  } cases[] = {
      {"signed in: the settings page names the device, the name step is passed over",
       {.unit = kUnit, .segment = kMarketSegmentWellness, .kinexa = true, .dataTypes = {"FIT_TYPE_32"}},
       true,
       {"KNAccountViewController", "AddDeviceSettingsViewController", "AddDeviceProfileViewController"},
       {Done, Done, Current, Skipped},
       {Done, Done, Done, Skipped}},
      {"a signed-in Wi-Fi watch (the ANT watch's road) goes from the settings to its Wi-Fi",
       {.unit = kUnit, .segment = kMarketSegmentFitness, .kinexa = true, .dataTypes = {"WiFiConfiguration"}},
       true,
       {"KNAccountViewController", "AddDeviceSettingsViewController", "WifiViewController"},
       {Done, Done, Skipped, Current},
       {Done, Done, Skipped, Done}},
      {"without an account the settings and profile are passed over and the name is asked",
       {.unit = kUnit, .segment = kMarketSegmentWellness, .kinexa = true, .dataTypes = {"FIT_TYPE_32"}},
       false,
       {"KNAccountViewController", "NicknameViewController"},
       {Skipped, Skipped, Skipped, Current},
       {Skipped, Skipped, Skipped, Done}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddDeviceWizardViewController* w = wizard(c.traits);
    QStringList shown{shownStep(w)};
    if (c.signedIn) {
      storeSignIn(kUnit);
      w->navigateToNextStep();
    } else {
      w->skipToNextStep();  // the account page's Skip
    }
    shown << shownStep(w);
    while (!w->isFinalStep()) {
      w->navigateToNextStep();
      shown << shownStep(w);
    }
    EXPECT_EQ(shown, c.shown);
    StepIndicatorViewController* indicator = w->stepIndicator();
    ASSERT_NE(indicator, nullptr);
    const auto states = [&] {
      QList<int> out;
      for (const StepDescriptor* step : indicator->steps()) out << step->state();
      return out;
    };
    QTRY_COMPARE(states(), c.onTheLastPage);
    const int adds = fake.count("addDevice:");
    w->navigateToNextStep();
    EXPECT_EQ(states(), c.atTheEnd);
    EXPECT_EQ(fake.count("addDevice:"), adds + 1);
    stack.setViewControllers({});
    settle();
    OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
  }
}

TEST_F(WizardTest, PagesMoveOnAndInsertPagesWithinTheirStep) {
  AddDeviceWizardViewController* w =
      wizard({.unit = kUnit, .segment = kMarketSegmentOutdoor, .dataTypes = {"WiFiConfiguration"}});
  EXPECT_EQ(w->hideNavBar(), false);
  StepIndicatorViewController* indicator = w->stepIndicator();
  ASSERT_NE(indicator, nullptr);
  settle();
  EXPECT_EQ(indicator->steps().first()->state(), StepDescriptor::Current);
  // A page of its own inside the step: the step stays.
  auto* extra = new ostrel::uitest::NamedTestPage(QStringLiteral("AddDeviceRegistrationViewController"));
  w->setCurrentBubbleTitle(QStringLiteral("Account"));
  EXPECT_EQ(indicator->steps().first()->title(), "Account");
  w->insertAndNavigateToPage(extra);
  EXPECT_EQ(w->currentStep(), 0);
  EXPECT_EQ(indicator->steps().first()->title(), text("WizardRegister")) << "the registration page renames its step";
  w->navigateToNextStep();
  EXPECT_EQ(w->currentStep(), 1);
  EXPECT_EQ(shownStep(w), "NicknameViewController");
  QTRY_COMPARE(indicator->steps().at(1)->state(), int(StepDescriptor::Current));
  EXPECT_EQ(indicator->steps().first()->state(), StepDescriptor::Complete);
  w->navigateToNextStep();
  EXPECT_EQ(shownStep(w), "WifiViewController");
  EXPECT_TRUE(w->isFinalStep());
}

// Escape on any page of the wizard asks to leave it, as Home does, and never moves it on: Stay
// keeps the page and the step, Leave leaves the wizard for the page that opened it. The account
// page's Skip and the replacement page's No are answers of their own, not Escape's.
TEST_F(WizardTest, EscapeAsksToLeaveFromEveryPageAndNeverMovesOn) {
  button_keys::install();
  fake.replyList("getDevices", QList<ClientDevice>{device({.unit = 77, .model = QStringLiteral("FORELAN 245")})});
  QMainWindow host;
  host.setCentralWidget(stack.view());
  const auto giveBack = qScopeGuard([&] {
    host.takeCentralWidget();
    stack.view()->setParent(nullptr);
  });
  host.resize(900, 600);
  host.show();
  QApplication::setActiveWindow(&host);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  dialogs.holdQuestions();
  // The wizard's way out (cancelWizard) ends the flow it is part of: the agent of a web install.
  FakeWebInstallAgent agent;
  AddDeviceWizardViewController* w =
      wizard({.unit = kUnit, .segment = kMarketSegmentFitness, .kinexa = true}, std::nullopt, &agent);
  QStringList visited;
  for (int guard = 0; guard < 8; ++guard) {
    stack.finishAnimation();
    w->wizardNavigationController()->finishAnimation();
    settle();
    const QString page = shownStep(w);
    SCOPED_TRACE(page.toStdString());
    visited << page;
    QWidget* shown = w->wizardNavigationController()->topViewController();
    if (!focusFirstControlIn(shown)) shown->setFocus(Qt::TabFocusReason);
    const int step = w->currentStep();
    const bool last = w->isFinalStep();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &host, Qt::Key_Escape);
    settle();
    ASSERT_EQ(dialogs.openAlertMessages(), QStringList{"LeaveAddingDeviceTitle"}) << "Escape did not ask";
    EXPECT_EQ(shownStep(w), page) << "Escape moved the wizard on";
    EXPECT_FALSE(w->deviceData().replacementDevice().has_value());
    ASSERT_TRUE(dialogs.answerOpen(last ? 1 : 0));  // Stay; at the last page, Leave
    settle();
    if (last) break;
    EXPECT_EQ(agent.exits, 0) << "Stay left the wizard";
    EXPECT_EQ(stack.topViewController(), w);
    EXPECT_EQ(shownStep(w), page);
    EXPECT_EQ(w->currentStep(), step);
    w->navigateToNextStep();
  }
  // The account page, the replacement page and the nickname page among them.
  for (const char* page : {"KNAccountViewController", "ReplacementDeviceViewController", "NicknameViewController"})
    EXPECT_TRUE(visited.contains(QString::fromLatin1(page))) << page;
  EXPECT_EQ(agent.exits, 1) << "Leave did not leave the wizard";
}

TEST_F(WizardTest, AMissingRecordEndsTheWizard) {
  stack.setRootViewController(new QWidget, false);
  FakeWebInstallAgent agent;
  auto* w = new AddDeviceWizardViewController(stack, info({.unit = 999}), fake, banners, OAuthUtil::sharedInstance(),
                                              PendingItem::sharedInstance(), QVariant(1), &agent);
  show(w);
  EXPECT_TRUE(w->hideNavBar());
  EXPECT_EQ(agent.exits, 1) << "cancelled";
  EXPECT_FALSE(PendingItem::sharedInstance().device());
}

// ---- The finish

TEST_F(WizardTest, TheFinishAddsOnceAndTriesAgainAfterARefusal) {
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch, .kinexa = true});
  // Kinexa-supported pages are stand-ins here; go to the end.
  toTheEnd(w);
  w->deviceData().setFriendlyName(QStringLiteral("Trail Runner"));
  w->deviceData().setRegistrationEmail(QStringLiteral("ana@example.com"));
  devices.addAnswers = {false};
  fake.clearCalls();
  w->navigateToNextStep();
  EXPECT_FALSE(w->deviceAdded());
  EXPECT_EQ(fake.count("addDevice:"), 1);
  EXPECT_EQ(fake.count("blackoutAutoSyncForDevice:timeout:"), 1);
  EXPECT_EQ(fake.count("removeAutoSyncBlackoutForDevice:"), 1);
  EXPECT_EQ(fake.count("setRemountDodozeModeToMassStorage:"), 1);
  EXPECT_TRUE(sentTexts("setFriendlyName:forDevice:").isEmpty());
  EXPECT_TRUE(w->isFinalStep()) << "the wizard stays on its last page";
  // Again: added, the name and e-mail go once; a third press adds nothing.
  w->navigateToNextStep();
  EXPECT_TRUE(w->deviceAdded());
  EXPECT_EQ(fake.count("addDevice:"), 2);
  w->navigateToNextStep();
  QTRY_COMPARE(navigations.posted.size(), 1);
  EXPECT_EQ(fake.count("addDevice:"), 2);
  EXPECT_EQ(sentTexts("setFriendlyName:forDevice:"), (QList<QPair<QString, quint32>>{{"Trail Runner", kUnit}}));
  EXPECT_EQ(sentTexts("setDeviceRegistrationEmail:forDevice:"),
            (QList<QPair<QString, quint32>>{{"ana@example.com", kUnit}}));
}

TEST_F(WizardTest, TheResultComesNoEarlierThanHalfASecondAfterTheFinishBegan) {
  UIConstants::setTimeScale(0.2);
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
  w->deviceData().setRegistrationEmail(QStringLiteral("ana@example.com"));
  QElapsedTimer clock;
  clock.start();
  w->navigateToNextStep();
  EXPECT_TRUE(w->deviceAdded());
  EXPECT_TRUE(navigations.posted.isEmpty());
  QTRY_COMPARE(navigations.posted.size(), 1);
  EXPECT_GE(clock.elapsed(), qint64(AddDeviceWizardViewController::kMinimumFinishSeconds * 0.2 * 1000));
  const QVariantMap request = navigations.posted.first().object.toMap();
  EXPECT_EQ(request.value(QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey)).toUInt(), kUnit);
  EXPECT_EQ(request.value(QString::fromLatin1(kNavigateToDeviceNotificationSyncKey)), QVariant(false));
  EXPECT_EQ(request.value(QString::fromLatin1(kNavigateToDeviceNotificationForceKey)), QVariant(true));
  ASSERT_TRUE(banners.hasNotificationOfType(AddDeviceWizardViewController::kCompletionBannerType, kUnit));
}

TEST_F(WizardTest, TheCompletionBannerSaysWhereTheDeviceIsRegistered) {
  struct Case {
    const char* name;
    Traits traits;
    QString email;
    bool syncFailed;
    QString banner;  // empty: none
  } cases[] = {
      {"plain", {.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}, {}, false, text("SetupComplete")},
      {"registered",
       {.unit = kUnit, .segment = kMarketSegmentKidSmartwatch},
       QStringLiteral("ana@example.com"),
       false,
       fillPlaceholders(text("SetupCompleteRegistered"), {"ana@example.com"})},
      {"first sync failed", {.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}, {}, true, {}},
      {"fitness band", {.unit = kUnit, .segment = kMarketSegmentSmartband}, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    banners.dismissAllNotificationsForDevice(kUnit);
    navigations.posted.clear();
    AddDeviceWizardViewController* w = wizard(c.traits);
    toTheEnd(w);
    w->deviceData().setRegistrationEmail(c.email);
    w->deviceData().setFirstSyncFailed(c.syncFailed);
    w->navigateToNextStep();
    QTRY_COMPARE(navigations.posted.size(), 1);
    banners.setFilterUnitID(kUnit);
    settle();
    if (c.banner.isEmpty()) {
      EXPECT_FALSE(banners.hasNotificationOfType(AddDeviceWizardViewController::kCompletionBannerType, kUnit));
    } else {
      ASSERT_TRUE(banners.currentNotification());
      EXPECT_EQ(banners.currentNotification()->displayText(), c.banner);
      EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplaySuccess);
    }
  }
}

TEST_F(WizardTest, ADeviceNotConnectedAsksForItAndACancelEndsTheWizard) {
  FakeWebInstallAgent agent;
  AddDeviceWizardViewController* w =
      wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}, QVariant(QStringLiteral("map")), &agent);
  devices.unmanaged.remove(kUnit);
  dialogs.answerModals({ConnectDeviceWindowController::kCancelled});
  w->navigateToNextStep();
  EXPECT_EQ(dialogs.modalNames().size(), 1);
  EXPECT_EQ(fake.count("addDevice:"), 0);
  EXPECT_EQ(agent.exits, 1) << "cancelled";
  // Plugged in meanwhile: the add goes on.
  dialogs.answerModals({ConnectDeviceWindowController::kConnected});
  w->navigateToNextStep();
  EXPECT_EQ(fake.count("addDevice:"), 1);
}

TEST_F(WizardTest, ASignInStoredBeforeTheAddIsForgottenWhenTheWizardIsLeft) {
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
  storeSignIn(kUnit);
  fake.clearCalls();
  stack.popViewControllerAnimated(false);
  settle();
  EXPECT_FALSE(OAuthUtil::sharedInstance().deviceHasKinexaAccount(kUnit));
  EXPECT_FALSE(PendingItem::sharedInstance().device());
  EXPECT_EQ(fake.count("setRemountDodozeModeToMassStorage:"), 1);
  // Once added, the sign-in stays.
  w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
  storeSignIn(kUnit);
  w->navigateToNextStep();
  ASSERT_TRUE(w->deviceAdded());
  QTRY_COMPARE(shownStep(w), QStringLiteral("FirstSyncViewController"));
  w->navigateToNextStep();
  QTRY_COMPARE(navigations.posted.size(), 1);
  stack.popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(OAuthUtil::sharedInstance().deviceHasKinexaAccount(kUnit));
}

TEST_F(WizardTest, ASignedInDeviceSyncsOnceBeforeTheDashboard) {
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
  storeSignIn(kUnit);
  w->navigateToNextStep();
  QTRY_COMPARE(shownStep(w), QStringLiteral("FirstSyncViewController"));
  EXPECT_TRUE(w->hasSynced());
  EXPECT_TRUE(navigations.posted.isEmpty());
  // The first-sync page ends: the finish runs again, adds nothing and completes.
  w->deviceData().setFirstSyncFailed(false);
  w->navigateToNextStep();
  QTRY_COMPARE(navigations.posted.size(), 1);
  EXPECT_EQ(fake.count("addDevice:"), 1);
}

// ---- Web install

TEST_F(WizardTest, AWebInstallHandsTheUpdateToItsAgentOnceTheDeviceIsAdded) {
  FakeWebInstallAgent agent;
  const QVariant update(QStringLiteral("trail map"));
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}, update, &agent);
  storeSignIn(kUnit);  // a web install syncs later
  w->navigateToNextStep();
  QTRY_VERIFY(w->waitingForUpdates());
  EXPECT_TRUE(navigations.posted.isEmpty());
  EXPECT_GE(fake.count("checkUpdatesForDevice:"), 1);
  MutableUpdateGroup other;
  other.setDeviceId(kUnit + 1);
  fire([&](IPCClientListener& l) { l.updatesAvailable(other.copy()); });
  EXPECT_TRUE(agent.handOvers.isEmpty());
  MutableUpdateGroup ours;
  ours.setDeviceId(kUnit);
  fire([&](IPCClientListener& l) { l.updatesAvailable(ours.copy()); });
  ASSERT_EQ(agent.handOvers.size(), 1);
  EXPECT_EQ(agent.handOvers.first().updates, QVariantList{update});
  EXPECT_EQ(agent.handOvers.first().device, kUnit);
  EXPECT_FALSE(w->waitingForUpdates());

  // The service holds the device's updates already: handed over at once. A failed check alerts.
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(ours.copy()));
  AddDeviceWizardViewController* again =
      wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}, update, &agent);
  again->navigateToNextStep();
  QTRY_COMPARE(agent.handOvers.size(), 2);
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
  AddDeviceWizardViewController* failing =
      wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch}, update, &agent);
  failing->navigateToNextStep();
  QTRY_VERIFY(failing->waitingForUpdates());
  fire([](IPCClientListener& l) {
    l.updateCheckForDevice(kUnit, testsupport::testError(QStringLiteral("UpdateCheck")));
  });
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"ServerError"});
  EXPECT_FALSE(failing->waitingForUpdates());
}

// ---- Set-up help

TEST_F(WizardTest, AnActivityTrackerEndsWithItsSyncStepsExceptTheTrunnelfit4) {
  QList<QStringList> shown;
  dialogs.setOnModal([&](QDialog& dialog) {
    auto* alert = qobject_cast<WellnessSyncAlert*>(&dialog);
    if (alert)
      shown << QStringList{alert->messageText(), alert->informativeText(), alert->stepText(3),
                           alert->showsPicture() ? QStringLiteral("picture") : QString()};
  });
  const Traits move{.unit = kUnit,
                    .model = QStringLiteral("Trunnel Move"),
                    .segment = kMarketSegmentTrunnelmove,
                    .mountType = 3,
                    .kinexa = true};
  AddDeviceWizardViewController* w = wizard(move);
  toTheEnd(w);
  w->deviceData().setRegistrationEmail(QStringLiteral("ana@example.com"));
  w->navigateToNextStep();
  QTRY_COMPARE(shown.size(), 1);
  EXPECT_EQ(shown.first().at(0), text("SetupComplete"));
  EXPECT_EQ(shown.first().at(1), fillPlaceholders(text("DeviceRegistered"), {"Trunnel Move", "ana@example.com"}) +
                                     QStringLiteral("\n\n") + text("SetupCompleteWellnessKinexaMessage"));
  EXPECT_EQ(shown.first().at(2), fillPlaceholders(text("SetupCompleteTrunnelmoveStep3"), {"Trunnel Move"}));
  EXPECT_EQ(shown.first().at(3), "picture");
  EXPECT_FALSE(banners.hasNotificationOfType(AddDeviceWizardViewController::kCompletionBannerType, kUnit));

  // A Trunnelfit 4 asks the fitness service for its instructions instead (no sign-in here: none).
  shown.clear();
  AddDeviceWizardViewController* fit = wizard({.unit = kUnit,
                                               .model = QStringLiteral("TrunnelFit 4"),
                                               .segment = kMarketSegmentWellness,
                                               .mountType = 3,
                                               .kinexa = true});
  toTheEnd(fit);
  fit->navigateToNextStep();
  QTRY_COMPARE(navigations.posted.size(), 2);
  settle();
  EXPECT_TRUE(shown.isEmpty());
}

TEST(AddDeviceWizardRules, InstructionsExistForFiveApplicationKeys) {
  for (const char* key : {"trunnelsmart3", "trunnelsport", "trunnelactive3", "trunnelmoveHR", "trunnelfit4"})
    EXPECT_TRUE(AddDeviceWizardViewController::deviceHasInstructions(QString::fromLatin1(key))) << key;
  for (const char* key : {"trunnelfit", "Trunnelfit4", "trunnelmove", ""})
    EXPECT_FALSE(AddDeviceWizardViewController::deviceHasInstructions(QString::fromLatin1(key))) << key;
}

// ---- For the reviewer

TEST_F(WizardTest, Snapshots) {
  fake.replyList("getDevices", QList<ClientDevice>{device({.unit = 77, .name = QStringLiteral("Old Forelan")}),
                                                   device({.unit = 78, .name = QStringLiteral("Spare Forelan")})});
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentOutdoor});
  window()->show();
  w->navigateToNextStep();  // past the stand-in of the registration page
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-wizard-replacement")).isEmpty());
  w->navigateToNextStep();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-wizard-nickname")).isEmpty());
}

}  // namespace
