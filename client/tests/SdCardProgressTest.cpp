// The update wizard's progress page of an updatable map SD card over the recording fake service,
// on the card's dashboard: the card's progress, its figures before the page shows, the minimum
// display, the card removed during and after the update, and the end on the dashboard with its
// banner. Drawn with the sample card for the reviewer.

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/tests/SdCardFixture.h"
#include "client/UI/Update/UpdatableSdCardMapProgressViewController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "tests/support/TestEnv.h"

#include <QLabel>
#include <QProgressBar>

using namespace sd_card_test;

namespace {

class SdCardProgressTest : public SdCardTest {
 protected:
  void SetUp() override {
    SdCardTest::SetUp();
    ActiveItem::sharedInstance().setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(card()));
    delegate.step = 1;
    delegate.total = 3;
  }
  UpdatableSdCardMapProgressViewController* page(QList<OperationToken> tokens,
                                                 std::shared_ptr<OperationQueueProxy> queue = nullptr) {
    if (!queue) queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
    this->queue = queue;
    board = new DashboardViewController(fake, main, banners, nullptr, ActiveItem::sharedInstance(), 0,
                                        HubSdCard::fromRecord(card()));
    auto* p = new UpdatableSdCardMapProgressViewController(&delegate, queue, std::move(tokens), fake, banners, main,
                                                           std::nullopt, &env.telemetry());
    main.setViewControllers({root, board, p}, false);
    return p;
  }
  void feed(const DeviceOpProgress& p, const QString& id = kCard) {
    fake.fire([&](IPCClientListener& l) { l.updateProgress(p, id); });
    QCoreApplication::processEvents();
  }
  QString cardBanner() {
    banners.setFilterUpdatableSdCardID(kCard);
    return banners.currentNotification() ? banners.currentNotification()->displayText() : QString();
  }
  static DeviceOpProgress at(const OperationToken& token, qint32 phase, double fraction, double rate = 0,
                             double left = 0) {
    MutableDeviceOpProgress p(token);
    p.setPhase(phase);
    p.setPercentComplete(fraction);
    p.setCurrentTransferRate(rate);
    p.setTimeRemaining(left);
    return p;
  }

  FakeWizardDelegate delegate;
  std::shared_ptr<OperationQueueProxy> queue;
  QPointer<QWidget> board;
  const OperationToken first{QStringLiteral("sd1"), kOperationTypeUpdatableSdCardMapUpdate};
  const OperationToken second{QStringLiteral("sd2"), kOperationTypeUpdatableSdCardMapUpdate};
};

TEST_F(SdCardProgressTest, ThePageShowsTheCardsProgressAndEndsInTheBannerOnceAllSucceeded) {
  auto* p = page({first, second});
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"2", "3", text("DownloadingMaps")}));
  struct Case {
    const char* name;
    double fraction, rate, left, shown, kilobytes;
    bool timeShown;
    QString time;  // shown
  } cases[] = {
      {"half way", 0.5, 2048.0, 120.0, 50.0, 2.0, true,
       fillText(QStringLiteral("TimeRemaining"), {UpdateUtilities::stringForTimeInterval(120, false)})},
      {"exactly a kilobyte a second", 0.6, 1024.0, 0.0, 60.0, 1.0, false, {}},
      {"below a kilobyte a second", 0.7, 512.0, -3.0, 70.0, 0.5, false, {}},
      // Seconds left are less than a minute, not "About 1 minute".
      {"a fraction above 1 is shown as it comes", 1.2, 0.0, 5.0, 120.0, 0.0, true, text("LessThanAMinuteLeft")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed(at(second, kPhaseDownloading, c.fraction, c.rate, c.left));
    EXPECT_NEAR(p->currentProgress(), c.shown, 1e-9);
    EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(c.shown));
    EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(c.kilobytes));
    EXPECT_EQ(!p->timeField()->isHidden(), c.timeShown);
    if (c.timeShown) {
      EXPECT_EQ(p->timeField()->text(), c.time);
    }
    if (c.time == text("LessThanAMinuteLeft")) {
      p->resize(700, 400);
      ostrel::uitest::saveSnapshot(p, QStringLiteral("UpdatableSdCardMapProgressViewController-seconds-left"));
    }
  }
  feed(at(first, kPhaseDownloading, 0.1), QStringLiteral("SIMCARD-OTHER-0002"));
  EXPECT_NEAR(p->currentProgress(), 120.0, 1e-9) << "another card's progress";
  feed(at(first, kPhaseSucceeded, 1.0));
  EXPECT_FALSE(p->isPageComplete()) << "the second operation is still running";
  EXPECT_EQ(cardBanner(), QString());
  feed(at(second, kPhaseSucceeded, 1.0));
  EXPECT_TRUE(p->isPageComplete());
  EXPECT_EQ(cardBanner(), text("UpdatesComplete"));
  EXPECT_EQ(main.topViewController(), board.data()) << "back on the card's dashboard";
  EXPECT_EQ(delegate.navigations + delegate.cancels, 0);
}

// The wizard makes its pages before it has counted its steps: the title counts them once shown.
TEST_F(SdCardProgressTest, TheTitleCountsTheWizardsStepsOnceThePageShows) {
  delegate.total = 0;
  queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
  auto* p = new UpdatableSdCardMapProgressViewController(&delegate, queue, {first}, fake, banners, main, std::nullopt,
                                                         &env.telemetry());
  delegate.total = 3;
  main.setViewControllers({root, p}, false);
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"2", "3", text("DownloadingMaps")}));
}

TEST_F(SdCardProgressTest, AnUpdateDoneBeforeThePageShowedHandsOverAfterTheMinimumDisplay) {
  UpdateRequest request = UpdateRequest::sdCardMapInstallRequest(
      QVariant::fromValue(cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10)));
  auto q = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
  fake.replyOptional("startUpdatableSdCardMapUpdate:", std::optional<OperationToken>(first));
  q->startUpdates(request);
  ASSERT_EQ(q->sdCardMapTokens(), QList<OperationToken>{first});
  q->saveProgress(at(first, kPhaseSucceeded, 1.0));
  {
    SCOPED_TRACE("shown long enough");
    delegate.reset();
    page({first}, q);
    EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.navigations > 0; }, 2000));
    EXPECT_EQ(cardBanner(), QString()) << "the wizard goes on; the page posts no banner";
  }
  {
    SCOPED_TRACE("left before its minimum display");
    delegate.reset();
    auto* p = page({first}, q);
    p->viewWillDisappear(false);
    ASSERT_TRUE(ostrel::uitest::timersDueWithin(UIConstants::kMinimumDisplayLong));
    EXPECT_EQ(delegate.navigations, 0) << "the waiting hand-over went with the page";
  }
  {
    SCOPED_TRACE("failed before the page showed");
    q->saveProgress(at(first, kPhaseFailed, 0.3));
    delegate.reset();
    page({first}, q);
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(cardBanner(), text("InstallFailed"));
  }
}

// What the queue saw before the page came up shows at once, in the figures every copying page
// shows: an update done reads 100 % on a full bar for its last moments on screen, one under
// way its percentage, rate and time left; never an empty bar.
TEST_F(SdCardProgressTest, WhatTheQueueSawBeforeThePageShowsAtOnce) {
  const struct {
    const char* name;
    qint32 phase;
    double fraction, rate, left, percent;
    bool rateShown, timeShown;
  } cases[] = {{"done", kPhaseSucceeded, 1.0, 0.0, 0.0, 100.0, false, false},
               {"under way", kPhaseDownloading, 0.4, 4096.0, 90.0, 40.0, true, true},
               {"not yet moving", kPhaseDownloading, 0.0, 0.0, 0.0, 0.0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
    fake.replyOptional("startUpdatableSdCardMapUpdate:", std::optional<OperationToken>(first));
    q->startUpdates(UpdateRequest::sdCardMapInstallRequest(
        QVariant::fromValue(cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10))));
    q->saveProgress(at(first, c.phase, c.fraction, c.rate, c.left));
    delegate.reset();
    auto* p = page({first}, q);
    EXPECT_FALSE(p->percentField()->isHidden());
    EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(c.percent));
    EXPECT_EQ(p->progressBar()->value(), int(c.percent * 10));
    EXPECT_EQ(!p->rateField()->isHidden(), c.rateShown);
    EXPECT_EQ(!p->timeField()->isHidden(), c.timeShown);
    if (c.rateShown) {
      EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(c.rate / 1024.0));
    }
    if (c.rateShown) {
      p->resize(700, 400);
      ostrel::uitest::saveSnapshot(p, QStringLiteral("UpdatableSdCardMapProgressViewController-shown-under-way"));
    }
    p->viewWillDisappear(false);
  }
}

// The card removed after the service had told how its update ended: that result stands as it
// came. A success says so on the hub (the card is gone), a failure is the failure, and neither
// says that the card was removed during the update.
TEST_F(SdCardProgressTest, ACardRemovedAfterItsUpdateEndedKeepsTheResult) {
  const struct {
    const char* name;
    qint32 phase;
    bool seenByThePage;  // the page showed when the result came, else it came before
    QString banner;
  } cases[] = {
      {"a success before the page's hand-over", kPhaseSucceeded, false, text("UpdatesComplete")},
      {"a failure", kPhaseFailed, true, text("InstallFailed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
    fake.replyOptional("startUpdatableSdCardMapUpdate:", std::optional<OperationToken>(first));
    q->startUpdates(UpdateRequest::sdCardMapInstallRequest(
        QVariant::fromValue(cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10))));
    if (!c.seenByThePage) q->saveProgress(at(first, c.phase, 1.0));
    delegate.reset();
    banners.dismissAllGlobalNotifications();
    int modals = 0;
    dialogs.setOnModal([&](QDialog&) { ++modals; });
    page({first}, q);
    if (c.seenByThePage) {
      fake.fire([&](IPCClientListener& l) { l.updateStateChanged(at(first, c.phase, 1.0), kCard); });
      QCoreApplication::processEvents();
    }
    fake.fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(card()); });
    QCoreApplication::processEvents();
    EXPECT_EQ(modals, 0) << "the card-removed message for an update that had ended";
    EXPECT_EQ(cardBanner(), c.banner);
    dialogs.setOnModal(nullptr);
  }
}

TEST_F(SdCardProgressTest, RemovingTheCardCancelsTheWizardAndGoesBackToTheHub) {
  page({first});
  QStringList shown;
  dialogs.setOnModal([&](QDialog&) { shown << QStringLiteral("%1 cancels").arg(delegate.cancels); });
  fake.fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(card(QStringLiteral("SIMCARD-OTHER-0002"))); });
  EXPECT_EQ(delegate.cancels, 0) << "another card";
  fake.fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(card()); });
  EXPECT_EQ(shown, QStringList{"1 cancels"}) << "the wizard is cancelled before the message";
  EXPECT_EQ(main.viewControllers(), QList<QWidget*>{root.data()});
  dialogs.setOnModal(nullptr);

  env.useShippedStrings();
  auto* drawn = page({first});
  feed(at(first, kPhaseDownloading, 0.42, 3.5 * 1024 * 1024, 420));
  drawn->resize(800, 600);
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(drawn, QStringLiteral("UpdatableSdCardMapProgressViewController")).isEmpty());
}

}  // namespace
