// The pages between a found device and its dashboard, over the fake service: the ANT pairing
// page (its view per pairing status, the stick going and coming, the activity tracker's help
// panel and its retries), the re-pair sheet, the first-sync pages (the 2-second minimum, failures
// that count, the failure page's buttons), the nickname page and the replacement page.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/FirstSyncViewController.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/AddDevice/PairDeviceViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/FakeWebInstallAgent.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "core/operation/OperationTypes.h"
#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace adddevicetest;

namespace {

constexpr quint32 kUnit = 3300001;

const Traits kWatch{
    .unit = kUnit, .model = QStringLiteral("Forelan 945"), .segment = kMarketSegmentFitness, .mountType = 3};
const Traits kTracker{
    .unit = kUnit, .model = QStringLiteral("Trunnel Move"), .segment = kMarketSegmentTrunnelmove, .mountType = 3};

Traits withStatus(Traits t, qint32 status) {
  t.pairingStatus = status;
  return t;
}

const Error kPairingFailed = testsupport::testError(QStringLiteral("DeviceErrorDomain"));

class PairingTest : public Fixture {
 protected:
  PairDeviceViewController* pairing(const Traits& traits, WebInstallAgent* agent = nullptr) {
    stack.setRootViewController(new QWidget, false);
    auto* page = new PairDeviceViewController(info(traits), fake, stack, banners, agent);
    show(page);
    return page;
  }
  int authentications() const { return fake.count("authenticateDevice:"); }
  void answer(const std::optional<ClientDeviceInfo>& device, const std::optional<Error>& error) {
    fire([&](IPCClientListener& l) { l.deviceAuthenticationComplete(device.value_or(ClientDeviceInfo()), error); });
  }
};

// ---- The pairing page

TEST_F(PairingTest, TheViewFollowsThePairingStatus) {
  using View = PairDeviceViewController::View;
  antStick(2);
  struct Case {
    const char* name;
    Traits traits;
    View view;
    int requests;
  } cases[] = {
      {"pairing off on the device", withStatus(kWatch, 0), View::Enable, 0},
      {"asks its user to confirm", withStatus(kWatch, 1), View::Confirm, 1},
      {"no pairing step", withStatus(kWatch, 2), View::Wait, 1},
      {"another status counts as confirm", withStatus(kWatch, 7), View::Confirm, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    PairDeviceViewController* page = pairing(c.traits);
    EXPECT_EQ(page->shownView(), c.view);
    EXPECT_EQ(authentications(), c.requests);
    EXPECT_TRUE(page->hideNavBar());
  }
  // Continue on the enable view asks for confirmation (the status is not read again).
  fake.clearCalls();
  PairDeviceViewController* page = pairing(withStatus(kWatch, 0));
  page->continueButtonPressed();
  EXPECT_EQ(page->shownView(), View::Confirm);
  EXPECT_EQ(authentications(), 1);
}

TEST_F(PairingTest, TheStickGoesAndComesBack) {
  using View = PairDeviceViewController::View;
  antStick(0);
  PairDeviceViewController* page = pairing(kWatch);
  EXPECT_EQ(page->shownView(), View::PlugAnt);
  EXPECT_EQ(authentications(), 0) << "nothing is sent without a stick";
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(page->shownView(), View::Confirm);
  EXPECT_EQ(authentications(), 1);
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(false); });
  EXPECT_EQ(page->shownView(), View::PlugAnt);
  // A failure while no stick is there changes nothing.
  answer(std::nullopt, kPairingFailed);
  EXPECT_EQ(page->shownView(), View::PlugAnt);
}

TEST_F(PairingTest, AFailureShowsTheTimeOutAndTryAgainAsksAgain) {
  using View = PairDeviceViewController::View;
  antStick(2);
  PairDeviceViewController* page = pairing(withStatus(kWatch, 2));
  answer(std::nullopt, kPairingFailed);
  EXPECT_EQ(page->shownView(), View::Timeout);
  EXPECT_EQ(page->timeoutBodyField()->text(), pairing_texts::timeoutBody(false));
  page->retry();
  EXPECT_EQ(page->shownView(), View::Wait);
  EXPECT_EQ(authentications(), 2);
  // A Wi-Fi scale's time-out text has no bold "Yes".
  PairDeviceViewController* scale = pairing({.unit = kUnit, .segment = kMarketSegmentWiFiScale, .mountType = 3});
  EXPECT_EQ(scale->timeoutBodyField()->text(), text("TimeoutBodyGeneric"));
  EXPECT_FALSE(pairing_texts::timeoutBody(false).isEmpty());
  EXPECT_TRUE(pairing_texts::timeoutBody(false).contains(QStringLiteral("<b>") + text("Yes") + QStringLiteral("</b>")));
}

TEST_F(PairingTest, AFailingActivityTrackerIsAskedAgainWithAGrowingPause) {
  using View = PairDeviceViewController::View;
  antStick(2);
  PairDeviceViewController* page = pairing(withStatus(kTracker, 2));
  QList<double> pauses;
  for (int failure = 0; failure < 7; ++failure) {
    pauses << page->nextRetryDelay();
    const int before = authentications();
    answer(std::nullopt, kPairingFailed);
    EXPECT_EQ(page->shownView(), View::Wait) << "never the time-out view";
    EXPECT_TRUE(page->retryPending());
    QTRY_COMPARE(authentications(), before + 1);
  }
  EXPECT_EQ(pauses, (QList<double>{1, 2, 4, 8, 16, 30, 30}));
  // A stick taken away ends the retries; a new start begins at 1 second again.
  answer(std::nullopt, kPairingFailed);
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(false); });
  EXPECT_FALSE(page->retryPending());
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(page->nextRetryDelay(), PairDeviceViewController::kFirstRetryDelay);
}

TEST_F(PairingTest, TheActivityTrackerHelpShowsSevenSecondsIntoTheWait) {
  antStick(2);
  PairDeviceViewController* tracker = pairing(withStatus(kTracker, 2));
  EXPECT_FALSE(tracker->showAntActivityTrackerHelp());
  QTRY_VERIFY_WITH_TIMEOUT(tracker->showAntActivityTrackerHelp(),
                           UIConstants::scaledMilliseconds(PairDeviceViewController::kActivityTrackerHelpDelay) * 20);
  EXPECT_FALSE(tracker->helpPanel()->isHidden());
  // Never for another device, nor for a tracker that asks for confirmation: a waiting tracker
  // paired after them shows its help, so their time has passed.
  PairDeviceViewController* watch = pairing(withStatus(kWatch, 2));
  const auto above = [&](const Traits& traits) {
    auto* page = new PairDeviceViewController(info(traits), fake, stack, banners);
    show(page);
    return QPointer<PairDeviceViewController>(page);
  };
  const QPointer<PairDeviceViewController> confirming = above(withStatus(kTracker, 1));
  const QPointer<PairDeviceViewController> later = above(withStatus(kTracker, 2));
  ASSERT_TRUE(watch && confirming && later);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return later && later->showAntActivityTrackerHelp(); }));
  ASSERT_TRUE(confirming);
  EXPECT_FALSE(watch->showAntActivityTrackerHelp());
  EXPECT_FALSE(confirming->showAntActivityTrackerHelp());
}

TEST_F(PairingTest, TheHelpPanelFitsTheDeviceFamily) {
  antStick(2);
  struct Case {
    const char* name;
    Traits traits;
    QString body;
    bool animation;
  } cases[] = {
      {"Trunnelfit 4, any letter case",
       {.unit = kUnit, .model = QStringLiteral("TrunnelFit 4"), .segment = kMarketSegmentWellness, .mountType = 3},
       fillPlaceholders(text("SyncDescriptionTrunnelFit4"), {"TrunnelFit 4"}),
       false},
      {"another Trunnelfit",
       {.unit = kUnit, .model = QStringLiteral("Trunnelfit 2"), .segment = kMarketSegmentWellness, .mountType = 3},
       fillPlaceholders(text("TrunnelfitPairingHelp"), {"Trunnelfit 2"}),
       false},
      {"any other device", kTracker, fillPlaceholders(text("TrunnelmovePairingHelp"), {"Trunnel Move", "Trunnel Move"}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PairDeviceViewController* page = pairing(withStatus(c.traits, 2));
    EXPECT_EQ(page->antActivityTrackerHelpBody()->text(), c.body);
    EXPECT_EQ(page->antActivityTrackerHelpImage()->showsAnimation(), c.animation);
  }
}

TEST_F(PairingTest, TheAnimationLoadsAgainOnlyForAnotherPixelRatio) {
  antStick(2);
  PairDeviceViewController* page = pairing(withStatus(kTracker, 2));
  AnimatedImageView* image = page->antActivityTrackerHelpImage();
  ASSERT_TRUE(image->showsAnimation());
  const int loads = image->loadCount();
  const double ratio = image->loadedRatio();
  image->screenRatioChanged(ratio);
  EXPECT_EQ(image->loadCount(), loads);
  image->screenRatioChanged(2.0);
  EXPECT_EQ(image->loadCount(), loads + 1);
  EXPECT_TRUE(image->loadedFile().endsWith(QStringLiteral("Ostrel_Add_Help_trunnelmove_Pair_OrangeCircle@2x.gif")));
  ASSERT_NE(image->movie(), nullptr);
  EXPECT_TRUE(image->movie()->isValid());
  EXPECT_GT(image->movie()->frameCount(), 1);
  // A Trunnelfit's still picture is never replaced.
  PairDeviceViewController* fit = pairing(withStatus(
      {.unit = kUnit, .model = QStringLiteral("Trunnelfit 2"), .segment = kMarketSegmentWellness, .mountType = 3}, 2));
  fit->antActivityTrackerHelpImage()->screenRatioChanged(3.0);
  EXPECT_FALSE(fit->antActivityTrackerHelpImage()->showsAnimation());
}

TEST_F(PairingTest, ADevicePictureIsDrawnWithAsManyPixelsAsTheScreenHas) {
  // The simulator's pictures are 160 pixels high; the search page shows them 64 points high.
  const QString path =
      ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures/web/devices/forelan 245.png");
  const struct {
    qreal screen;
    int pixels;   // the picture's height in pixels
    qreal ratio;  // its device pixel ratio
  } cases[] = {{1.0, 64, 1.0}, {2.0, 128, 2.0}, {3.0, 160, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const QPixmap picture = add_device_images::devicePicture(path, 64, c.screen);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.height(), c.pixels);
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), c.ratio);
    EXPECT_DOUBLE_EQ(picture.deviceIndependentSize().height(), 64.0) << "the same size on every screen";
  }
}

// The service's default pictures, shown when a device has no picture of its own, have the
// pixels of a screen of scale 2 at every size the pages show them.
TEST_F(PairingTest, EveryDefaultPictureIsSharpAtScaleTwo) {
  const QDir folder(platform::Bundle::main().resourcePath() + QStringLiteral("/DeviceImages"));
  const QStringList files = folder.entryList({QStringLiteral("DefaultGraphics_*.png")});
  ASSERT_EQ(files.size(), 20) << folder.path().toStdString();
  const struct {
    QSize box;  // in points: the search page's height, the navigation bar's and the update pages' boxes
    qreal screen;
    int pixels;
  } cases[] = {{{1000, 64}, 2.0, 128}, {{44, 44}, 2.0, 88}, {{96, 96}, 2.0, 192}, {{44, 44}, 1.0, 44}};
  for (const QString& file : files) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1 in %2x%3 at %4")
                       .arg(file)
                       .arg(c.box.width())
                       .arg(c.box.height())
                       .arg(c.screen)
                       .toStdString());
      const QPixmap picture = c.box.width() == 1000
                                  ? add_device_images::devicePicture(folder.filePath(file), c.box.height(), c.screen)
                                  : add_device_images::devicePicture(folder.filePath(file), c.box, c.screen);
      ASSERT_FALSE(picture.isNull());
      EXPECT_EQ(picture.height(), c.pixels);
      EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), c.screen);
    }
  }
}

TEST_F(PairingTest, ADeviceThatCameBackOpensTheWizardEvenWithAnError) {
  antStick(2);
  devices.found(device(kWatch));
  PairDeviceViewController* page = pairing(kWatch);
  answer(info(kWatch), kPairingFailed);
  QTRY_COMPARE(topPage(), QStringLiteral("AddDeviceWizardViewController"));
  // Inside a web-install flow without an update: the flow ends and the stack goes to its root.
  FakeWebInstallAgent agent;
  page = pairing(kWatch, &agent);
  answer(info(kWatch), std::nullopt);
  QTRY_COMPARE(agent.exits, 1);
  stack.finishAnimation();
  EXPECT_EQ(stack.viewControllers().size(), 1);
  // Cancel ends the flow before leaving, and a late result reaches no one.
  page = pairing(kWatch, &agent);
  page->cancel();
  EXPECT_EQ(agent.exits, 2);
  answer(info(kWatch), std::nullopt);
  settle();
  EXPECT_NE(topPage(), QStringLiteral("AddDeviceWizardViewController"));
}

// ---- The re-pair sheet

TEST_F(PairingTest, TheRePairSheetEndsWithOneOnlyForAPairedDevice) {
  using View = RePairDeviceWindowController::View;
  struct Case {
    const char* name;
    std::optional<ClientDeviceInfo> device;
    std::optional<Error> error;
    int code;  // -1: still open, on the time-out view
  } cases[] = {
      {"paired", info(kWatch), std::nullopt, 1},
      {"paired with an error", info(kWatch), kPairingFailed, 1},
      {"failed", std::nullopt, kPairingFailed, -1},
      {"neither a device nor an error", std::nullopt, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RePairDeviceWindowController sheet(device(kWatch), fake);
    EXPECT_EQ(sheet.shownView(), View::Confirm);
    int code = -1;
    QObject::connect(&sheet, &QDialog::finished, [&](int result) { code = result; });
    answer(c.device, c.error);
    EXPECT_EQ(code, c.code);
    if (c.code < 0) {
      EXPECT_EQ(sheet.shownView(), View::Timeout);
      sheet.retry();
      EXPECT_EQ(sheet.shownView(), View::Confirm);
    }
  }
  // An activity tracker waits even when it would ask for confirmation; Cancel ends with 0.
  RePairDeviceWindowController tracker(device(withStatus(kTracker, 1)), fake);
  EXPECT_EQ(tracker.shownView(), View::Wait);
  EXPECT_TRUE(tracker.timeoutBodyField()->text().contains(QStringLiteral("<b> %1 </b>").arg(text("TimeoutPairWord"))));
  int code = -1;
  QObject::connect(&tracker, &QDialog::finished, [&](int result) { code = result; });
  tracker.cancel();
  EXPECT_EQ(code, 0);
  RePairDeviceWindowController off(device(withStatus(kWatch, 0)), fake);
  EXPECT_EQ(off.shownView(), View::Enable);
}

// ---- The first sync

class FirstSyncTest : public Fixture {
 protected:
  FirstSyncTest() { PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(traits))); }
  FirstSyncViewController* page() {
    auto* p = new FirstSyncViewController(&data, fake, PendingItem::sharedInstance());
    p->setDelegate(&wizard);
    stack.setRootViewController(new QWidget, false);
    show(p);
    return p;
  }
  void syncTokens(QList<OperationToken> tokens) {
    QVariantList list;
    for (const auto& t : tokens) list << QVariant::fromValue(t);
    Coder coder;
    coder.encodeArray(list);
    fake.setReply("startKinexaSync:autoUpdate:userInitated:", coder.data());
  }
  static DeviceOpProgress progress(const OperationToken& token, qint32 phase) {
    MutableDeviceOpProgress p(token);
    p.setPhase(phase);
    return p;
  }
  void knownUpdates() {
    MutableUpdateGroup group;
    group.setDeviceId(kUnit);
    fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  }

  Traits traits{
      .unit = kUnit, .model = QStringLiteral("Trunnel Move"), .segment = kMarketSegmentTrunnelmove, .mountType = 3};
  AddDeviceData data;
  FakeWizardDelegate wizard;
  const OperationToken download{QStringLiteral("download"), kOperationTypeSyncDownload};
  const OperationToken upload{QStringLiteral("upload"), kOperationTypeSyncUpload};
};

TEST_F(FirstSyncTest, TheSyncStartsOnceTheUpdatesAreKnown) {
  syncTokens({download});
  knownUpdates();
  FirstSyncViewController* known = page();
  EXPECT_TRUE(known->syncRequested());
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  EXPECT_TRUE(known->disableHomeButton());
  // Without them: a check first, whose failure starts the sync too; a second answer starts none.
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
  fake.clearCalls();
  FirstSyncViewController* waiting = page();
  EXPECT_FALSE(waiting->syncRequested());
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  fire([](IPCClientListener& l) {
    l.updateCheckForDevice(kUnit, testsupport::testError(QStringLiteral("UpdateCheck")));
  });
  EXPECT_TRUE(waiting->syncRequested());
  MutableUpdateGroup group;
  group.setDeviceId(kUnit);
  fire([&](IPCClientListener& l) { l.updatesAvailable(group.copy()); });
  EXPECT_EQ(fake.count("startKinexaSync:autoUpdate:userInitated:"), 1);
}

TEST_F(FirstSyncTest, NothingToSyncMovesOnAfterTheMinimumTime) {
  UIConstants::setTimeScale(0.1);
  syncTokens({});
  knownUpdates();
  QElapsedTimer clock;
  clock.start();
  page();
  EXPECT_EQ(wizard.navigations, 0);
  QTRY_COMPARE(wizard.navigations, 1);
  EXPECT_GE(clock.elapsed(), qint64(FirstSyncViewController::kMinimumDisplaySeconds * 0.1 * 1000) - 30);
  EXPECT_FALSE(data.firstSyncFailed());
  // A sync of the fitness service that fails before it starts: the same.
  syncTokens({download});
  page();
  fire(
      [](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, testsupport::testError(QStringLiteral("Sync"))); });
  QTRY_COMPARE(wizard.navigations, 2);
}

TEST_F(FirstSyncTest, OnlyFailuresOtherThanTheUploadCountForTrackersAndBands) {
  struct Case {
    const char* name;
    qint32 segment;
    qint32 mountType;
    qint32 downloadPhase;
    qint32 uploadPhase;
    bool failurePage;
  } cases[] = {
      {"all done", kMarketSegmentTrunnelmove, 3, kPhaseSucceeded, kPhaseSucceeded, false},
      {"upload failed alone", kMarketSegmentTrunnelmove, 3, kPhaseSucceeded, kPhaseFailed, false},
      {"download failed, tracker", kMarketSegmentTrunnelmove, 3, kPhaseFailed, kPhaseSucceeded, true},
      {"download failed, band", kMarketSegmentSmartband, 0, kPhaseFailed, kPhaseSucceeded, true},
      {"download failed, watch", kMarketSegmentFitness, 0, kPhaseFailed, kPhaseSucceeded, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizard.reset();
    traits.segment = c.segment;
    traits.mountType = c.mountType;
    PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(traits)));
    syncTokens({download, upload});
    knownUpdates();
    FirstSyncViewController* p = page();
    fire([&](IPCClientListener& l) {
      l.syncStarted({progress(download, kPhaseCopying), progress(upload, kPhaseCopying)}, kUnit);
    });
    ASSERT_NE(p->progressAggregator(), nullptr);
    fire([&](IPCClientListener& l) { l.updateStateChanged(progress(upload, c.uploadPhase), kUnit); });
    EXPECT_FALSE(p->pageComplete());
    fire([&](IPCClientListener& l) { l.updateStateChanged(progress(download, c.downloadPhase), kUnit); });
    EXPECT_TRUE(p->pageComplete());
    // Progress after the page decided is ignored.
    fire([&](IPCClientListener& l) { l.updateStateChanged(progress(download, kPhaseSucceeded), kUnit); });
    QTRY_COMPARE(wizard.navigations + int(wizard.inserted.size()), 1);
    EXPECT_EQ(wizard.inserted.size(), c.failurePage ? 1 : 0);
    if (c.failurePage) {
      EXPECT_EQ(PageStackController::pageName(wizard.inserted.first()), "FirstSyncFailureViewController");
    }
  }
}

TEST_F(FirstSyncTest, TheFailurePageOffersWhatTheDeviceAllows) {
  // An activity tracker: sync later only, on the right.
  FirstSyncFailureViewController tracker(&data, fake, PendingItem::sharedInstance());
  tracker.setDelegate(&wizard);
  EXPECT_TRUE(tracker.leftButton()->isHidden());
  EXPECT_EQ(tracker.rightButton()->text(), text("WizardSyncLater"));
  EXPECT_EQ(tracker.messageText()->text(), fillPlaceholders(text("WizardFirstSyncErrorCrown"), {"Trunnel Move"}));
  tracker.rightButtonClicked();
  EXPECT_TRUE(data.firstSyncFailed());
  EXPECT_EQ(wizard.navigations, 1);

  // Another device: sync later on the left, try again on the right once the device is there.
  traits.segment = kMarketSegmentSmartband;
  traits.mountType = 0;
  PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(traits)));
  wizard.reset();
  data.setFirstSyncFailed(false);
  FirstSyncFailureViewController band(&data, fake, PendingItem::sharedInstance());
  band.setDelegate(&wizard);
  band.viewWillAppear(false);
  EXPECT_EQ(band.leftButton()->text(), text("WizardSyncLater"));
  EXPECT_EQ(band.rightButton()->text(), text("TryAgain"));
  EXPECT_EQ(band.messageText()->text(), fillPlaceholders(text("WizardFirstSyncError"), {"Trunnel Move"}));
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  band.rightButtonClicked();
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 0) << "not reattached: the page stays";
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  band.rightButtonClicked();
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 1);
  fire([&](IPCClientListener& l) { l.syncStarted({progress(download, kPhaseCopying)}, kUnit); });
  ASSERT_EQ(wizard.inserted.size(), 1);
  EXPECT_EQ(PageStackController::pageName(wizard.inserted.first()), "FirstSyncViewController");
  band.leftButtonClicked();
  EXPECT_TRUE(data.firstSyncFailed());
  ConnectDeviceWindowController::setModalOverride({});
  for (const auto& inserted : wizard.inserted) delete inserted.data();
}

// ---- Nickname and replacement

TEST_F(FirstSyncTest, TheNicknameKeepsToItsLengthAndGoesToTheNavigationBar) {
  PostedNotifications nicknames(kNavBarNicknameNotification);
  struct Case {
    const char* name;
    bool kinexa;
    QString entered;
    bool accepted;
  } cases[] = {
      {"fitness service, 20 characters", true, QString(20, QLatin1Char('a')), true},
      {"fitness service, 21 characters", true, QString(21, QLatin1Char('a')), false},
      {"no fitness service, 40 characters", false, QString(40, QLatin1Char('b')), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    traits.kinexa = c.kinexa;
    PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(traits)));
    wizard.reset();
    data.setFriendlyName(QString());
    NicknameViewController page(&data, PendingItem::sharedInstance());
    page.setDelegate(&wizard);
    EXPECT_EQ(page.nicknameEntryWidget()->defaultName(), "Trunnel Move");
    // The field limits what is typed; a longer name set in it is refused on save.
    page.nicknameEntryWidget()->nameField()->setText(c.entered);
    page.next();
    QTRY_VERIFY(!page.isQueryRunning());
    EXPECT_EQ(wizard.navigations, c.accepted ? 1 : 0);
    EXPECT_EQ(data.friendlyName(), c.accepted ? c.entered : QString());
  }
  ASSERT_EQ(nicknames.posted.size(), 2);
  EXPECT_EQ(nicknames.posted.last().object.toString(), QString(40, QLatin1Char('b')));
  // A name already in the wizard's data is the default.
  data.setFriendlyName(QStringLiteral("Old Runner"));
  NicknameViewController named(&data, PendingItem::sharedInstance());
  EXPECT_EQ(named.nicknameEntryWidget()->defaultName(), "Old Runner");
}

// The page says where the name shows: on the fitness service too only where the name goes there,
// once the user signed in on the account step; with that step skipped it shows in this program.
// The page is made with the wizard's steps, before the account step: it reads the sign-in as it shows.
TEST_F(FirstSyncTest, TheNicknamePageSaysWhereTheNameShows) {
  const struct {
    const char* name;
    bool kinexa;
    bool signedIn;
    const char* body;
  } cases[] = {
      {"fitness service, signed in", true, true, "NicknameBodyKN"},
      {"fitness service, the account step skipped", true, false, "NicknameBodyNonKN"},
      {"no fitness service", false, false, "NicknameBodyNonKN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    traits.kinexa = c.kinexa;
    const ClientDevice added = device(traits);
    PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(added));
    OAuthUtil::sharedInstance().deleteInfoForDevice(added.unitID(), nullptr);
    NicknameViewController page(&data, PendingItem::sharedInstance());
    if (c.signedIn) {
      ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
          OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")), added.unitID(), nullptr));
    }
    page.show();
    EXPECT_EQ(page.bodyText()->text(), text(c.body));
    OAuthUtil::sharedInstance().deleteInfoForDevice(added.unitID(), nullptr);
  }
}

// The name field shows the name the device gets when it is left empty: the model, with the number
// that a kept device of that name makes it take, or the wizard's name (an older device's).
TEST_F(FirstSyncTest, TheNameFieldShowsTheNameTheDeviceGets) {
  PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(traits)));
  const struct {
    const char* name;
    QStringList kept;
    QString wizardName;
    QString shown;
  } cases[] = {
      {"no device of its name", {"Forelan 945"}, {}, "Trunnel Move"},
      {"one of its name", {"Trunnel Move"}, {}, "Trunnel Move - 1"},
      {"two of its name", {"Trunnel Move", "Trunnel Move - 1"}, {}, "Trunnel Move - 2"},
      {"the older device's name", {"Trunnel Move"}, "Trunnel Move", "Trunnel Move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data.setFriendlyName(c.wizardName);
    NicknameViewController page(&data, PendingItem::sharedInstance());
    page.setKeptNames(c.kept);
    page.show();
    EXPECT_EQ(page.nicknameEntryWidget()->nameField()->placeholderText(), c.shown);
    EXPECT_EQ(page.nicknameEntryWidget()->defaultName(), c.shown) << "the name saved when the field is left empty";
  }
  data.setFriendlyName(QString());
}

TEST_F(FirstSyncTest, TheReplacementPageAsksAboutOneOrChoosesAmongSeveral) {
  const ClientDevice old = device({.unit = 11, .name = QStringLiteral("Old Runner")});
  ReplacementDeviceViewController one({old}, &data, &wizard, PendingItem::sharedInstance());
  EXPECT_EQ(one.titleText()->text(), text("SimilarDeviceFoundHeader"));
  EXPECT_EQ(one.yesButton()->text(), text("Yes"));
  EXPECT_EQ(one.noButton()->text(), text("No"));
  EXPECT_TRUE(one.radioButtons().isEmpty());
  EXPECT_TRUE(one.noButton()->isDefault());
  EXPECT_FALSE(one.yesButton()->isDefault());
  one.noClicked();
  EXPECT_FALSE(data.replacementDevice().has_value());
  EXPECT_TRUE(data.friendlyName().isEmpty());
  EXPECT_EQ(wizard.navigations, 1);
  one.yesClicked();
  ASSERT_TRUE(data.replacementDevice().has_value());
  EXPECT_EQ(data.replacementDevice()->unitID(), 11u);
  EXPECT_EQ(data.friendlyName(), "Old Runner");

  data.setReplacementDevice(std::nullopt);
  ReplacementDeviceViewController three({old, device({.unit = 12, .name = QStringLiteral("Spare")}),
                                         device({.unit = 13, .name = QStringLiteral("Trail")})},
                                        &data, &wizard, PendingItem::sharedInstance());
  EXPECT_EQ(three.yesButton()->text(), text("Replace"));
  EXPECT_EQ(three.noButton()->text(), text("DoNotReplace"));
  ASSERT_EQ(three.radioButtons().size(), 3);
  // Nothing chosen for the user, and keeping every device is what Return does.
  for (const QRadioButton* radio : three.radioButtons()) EXPECT_FALSE(radio->isChecked());
  EXPECT_FALSE(three.oldDevice().has_value());
  EXPECT_FALSE(three.yesButton()->isEnabled());
  EXPECT_TRUE(three.noButton()->isDefault());
  EXPECT_FALSE(three.yesButton()->isDefault());
  three.resize(900, 560);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&three, QStringLiteral("add-device-replacement-three")).isEmpty());
  three.yesClicked();
  EXPECT_FALSE(data.replacementDevice().has_value());
  EXPECT_EQ(wizard.navigations, 2);
  three.radioButtons().at(2)->click();
  EXPECT_TRUE(three.yesButton()->isEnabled());
  EXPECT_EQ(three.oldDevice()->unitID(), 13u);
  three.yesClicked();
  EXPECT_EQ(data.replacementDevice()->unitID(), 13u);
  EXPECT_EQ(data.friendlyName(), "Trail");
  // Every row names its device's serial number: names alone tell two of one name apart by
  // nothing, and a row without it among rows with it leaves the user to guess.
  const auto withSerial = [&](const char* name, const char* serial) {
    return QLatin1String(name) + " (" + fillPlaceholders(text("SerialNumberFormat"), {QLatin1String(serial)}) + ")";
  };
  EXPECT_EQ(three.radioButtons().at(0)->text(), withSerial("Old Runner", "5QA004711"));

  // Names that differ in case only, or by the number the service gives a name another device has,
  // are told apart alike.
  const struct {
    const char* names[3];
    QString shown[3];
  } lists[] = {
      {{"Forelan 245 (2019)", "forelan 245 (2019)", "Spare"},
       {withSerial("Forelan 245 (2019)", "5QA000021"), withSerial("forelan 245 (2019)", "5QA000022"),
        withSerial("Spare", "5QA000023")}},
      {{"Forelan 245", "Forelan 245 - 1", "Track - 2024"},
       {withSerial("Forelan 245", "5QA000021"), withSerial("Forelan 245 - 1", "5QA000022"),
        withSerial("Track - 2024", "5QA000023")}},
  };
  for (const auto& list : lists) {
    QList<ClientDevice> devices;
    for (quint32 i = 0; i < 3; ++i)
      devices << device(
          {.unit = 21 + i, .name = QLatin1String(list.names[i]), .serial = QStringLiteral("5QA0000%1").arg(21 + i)});
    ReplacementDeviceViewController page(devices, &data, &wizard, PendingItem::sharedInstance());
    ASSERT_EQ(page.radioButtons().size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.radioButtons().at(i)->text(), list.shown[i]) << list.names[i];
  }
}

// ---- For the reviewer

TEST_F(PairingTest, Snapshots) {
  window()->show();
  antStick(0);
  pairing(kWatch);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-pairing-plug-stick")).isEmpty());
  antStick(2);
  pairing(withStatus(kWatch, 0));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-pairing-enable")).isEmpty());
  pairing(withStatus(kWatch, 1));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-pairing-confirm")).isEmpty());
  PairDeviceViewController* tracker = pairing(withStatus(kTracker, 2));
  QTRY_VERIFY_WITH_TIMEOUT(tracker->showAntActivityTrackerHelp(), 5000);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-pairing-wait-help")).isEmpty());
  pairing(withStatus(kWatch, 2));
  answer(std::nullopt, kPairingFailed);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-pairing-timeout")).isEmpty());
  RePairDeviceWindowController sheet(device(withStatus(kTracker, 1)), fake);
  answer(std::nullopt, kPairingFailed);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&sheet, QStringLiteral("add-device-repair-timeout")).isEmpty());
}

TEST_F(FirstSyncTest, Snapshots) {
  window()->show();
  syncTokens({download});
  knownUpdates();
  page();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-first-sync")).isEmpty());
  traits.segment = kMarketSegmentSmartband;
  traits.mountType = 0;
  PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(traits)));
  show(new FirstSyncFailureViewController(&data, fake, PendingItem::sharedInstance()));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-first-sync-failure")).isEmpty());
  show(new ReplacementDeviceViewController({device({.unit = 11, .name = QStringLiteral("Old Runner")})}, &data, &wizard,
                                           PendingItem::sharedInstance()));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-replacement-one")).isEmpty());
  show(new ReplacementDeviceViewController(
      {device({.unit = 11, .name = QStringLiteral("Forelan 245"), .serial = QStringLiteral("5QA004711")}),
       device({.unit = 12, .name = QStringLiteral("Forelan 245 - 1"), .serial = QStringLiteral("5QA007350")})},
      &data, &wizard, PendingItem::sharedInstance()));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-replacement-two-of-one-name")).isEmpty());
}

// Escape on the replacement page is no answer of its own: wherever the focus is on it, with one
// old device and with a choice among several, it neither keeps nor replaces the old device and
// the page stays; the wizard around the page takes it (it asks to leave, AddDeviceWizardTest).
TEST_F(FirstSyncTest, EscapeOnTheReplacementPageAnswersNothing) {
  button_keys::install();
  const ClientDevice old = device({.unit = 11, .name = QStringLiteral("Old Runner")});
  const ClientDevice spare = device({.unit = 12, .name = QStringLiteral("Spare")});
  const struct {
    const char* what;
    QList<ClientDevice> devices;
    int chosen;  // the row chosen before Escape, -1 for none
  } cases[] = {
      {"one old device", {old}, -1},
      {"two, none chosen", {old, spare}, -1},
      {"two, the second chosen", {old, spare}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wizard.reset();
    data.setReplacementDevice(std::nullopt);
    QMainWindow window;
    auto* page = new ReplacementDeviceViewController(c.devices, &data, &wizard, PendingItem::sharedInstance());
    window.setCentralWidget(page);
    window.resize(900, 560);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = page->noButton();
    if (c.chosen >= 0) {
      page->radioButtons().at(c.chosen)->click();
      focus = page->radioButtons().at(c.chosen);
    }
    focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(wizard.navigations, 0) << "Escape moved the wizard on";
    EXPECT_FALSE(data.replacementDevice().has_value()) << "Escape replaced the old device";
  }
}

}  // namespace
