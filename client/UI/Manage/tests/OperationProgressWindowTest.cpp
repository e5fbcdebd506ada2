// The operation progress window: it stays up for the minimum time (on the interface's clock)
// while its operations finish, then closes and posts the outcome
// banner; a window whose queue finished before it ran closes by itself; a window without a
// banner bar posts nothing; the preparing phase starts the bar's animation. Drawn for the
// reviewer.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"

#include <QProgressBar>
#include <gtest/gtest.h>

using namespace update_fixtures;

namespace {

constexpr quint32 kUnit = 5150;
constexpr double kScale = 0.05;

DeviceOpProgress progress(const OperationToken& token, qint32 phase, double percent = 0.0) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  return p;
}

class OperationProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestClasses();
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    bar.setFilterUnitID(kUnit);
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector == "startSoftwareUpdate:")
        fake.replyOptional(call.selector, std::optional(OperationToken(QStringLiteral("op%1").arg(++issued),
                                                                       kOperationTypeSoftwareUpdate)));
    });
  }
  void TearDown() override { OAuthUtil::sharedInstance().setKeychain(nullptr); }

  std::shared_ptr<OperationQueueProxy> queueOfTwo() {
    auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit);
    UpdateRequest r;
    r.setOtherSoftware({firmware("A"), firmware("B")});
    queue->startUpdates(r);
    return queue;
  }
  QString banner() const {
    const auto current = bar.currentNotification();
    return current ? current->displayText() : QString();
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  // The minimum time on screen runs on the interface's clock, held here: it stands still until
  // a case moves it.
  ostrel::uitest::TestClock clock;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  int issued = 0;
};

TEST_F(OperationProgressWindowTest, StaysUpTheMinimumTimeThenReportsTheFailure) {
  auto queue = queueOfTwo();
  const auto tokens = queue->allTokens();
  OperationProgressWindowController window(
      fake, {QStringLiteral("Saving settings"), QStringLiteral("Saving your settings"), QStringLiteral("Saved"),
             QStringLiteral("Not saved"), std::nullopt, queue, &bar, kUnit, std::nullopt});
  QString bannerWhileOpen;
  bool closed = false;
  window.start();
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(tokens.at(0), kPhaseFailed), kUnit); });
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("OperationProgressWindow"));
  EXPECT_TRUE(window.isVisible()) << "one operation still runs";
  fake.fire([&](IPCClientListener& l) {
    l.updateProgress(progress(tokens.at(1), kPhaseCopying, 0.5), kUnit + 1);  // another device
    l.updateStateChanged(progress(tokens.at(1), kPhaseSucceeded, 1.0), kUnit);
  });
  bannerWhileOpen = banner();
  // Both ended; the window stays until the minimum time has passed on its clock.
  EXPECT_TRUE(clock.waitForReads(2));
  EXPECT_TRUE(window.isVisible()) << "at least the minimum time on screen";
  clock.advance(2.0);
  closed = ostrel::uitest::closesByItself(window);
  EXPECT_TRUE(closed);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(window.currentProgress(), 100.0);
  EXPECT_EQ(banner(), QStringLiteral("Not saved"));
  EXPECT_EQ(bar.currentNotification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(bar.currentNotification()->unitID(), kUnit);
  EXPECT_EQ(fake.listenerCount(), 1) << "only the queue still listens";
}

TEST_F(OperationProgressWindowTest, AQueueFinishedBeforeTheWindowRunsClosesAfterTheMinimumTime) {
  auto queue = queueOfTwo();
  for (const auto& token : queue->allTokens())
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, kPhaseSucceeded, 1.0), kUnit); });
  ASSERT_TRUE(queue->isComplete());
  OperationProgressWindowController window(
      fake, {QStringLiteral("Saving"), QString(), QStringLiteral("Saved"), QStringLiteral("Not saved"), std::nullopt,
             queue, &bar, kUnit, std::nullopt});
  bool closed = false;
  // Its end comes from the event loop once it has started.
  window.start();
  EXPECT_TRUE(clock.waitForReads(2));
  EXPECT_TRUE(window.isVisible()) << "at least the minimum time on screen";
  clock.advance(2.0);
  closed = ostrel::uitest::closesByItself(window);
  EXPECT_TRUE(closed);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_EQ(banner(), QStringLiteral("Saved"));
}

TEST_F(OperationProgressWindowTest, OneTokenWithoutBannerBarAndThePreparingAnimation) {
  const OperationToken token(QStringLiteral("backup"), kOperationTypeBackup);
  OperationProgressWindowController window(fake, {QStringLiteral("Backing up"), QStringLiteral("Wait"), QString(),
                                                  QString(), token, nullptr, nullptr, kUnit, std::nullopt});
  window.start();
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, kPhasePreparing, 0.0), kUnit); });
  EXPECT_TRUE(window.isAnimating());
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, kPhaseCopying, 0.5), kUnit); });
  EXPECT_TRUE(window.isAnimating()) << "later progress does not stop the animation";
  EXPECT_DOUBLE_EQ(window.currentProgress(), 50.0);
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, kPhaseSucceeded, 1.0), kUnit); });
  clock.advance(2.0);
  EXPECT_TRUE(ostrel::uitest::closesByItself(window));
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(bar.currentNotification()) << "no banner bar, no banner";
}

}  // namespace

// The service stops while the window follows its operation (a restore the service's end cut
// short): the operation counts as failed, and the window closes with the failure banner instead
// of waiting for an end the new service will never report.
TEST_F(OperationProgressWindowTest, TheServiceStoppingEndsTheOperationItFollowsAsFailed) {
  const OperationToken token(QStringLiteral("Restore-1"), kOperationTypeRestore);
  OperationProgressWindowController window(
      fake, {QStringLiteral("Restore from Backup"), QStringLiteral("Restoring"), QStringLiteral("Restored"),
             QStringLiteral("Not restored"), token, nullptr, &bar, kUnit, std::nullopt});
  bool closed = false;
  window.start();
  fake.fire([&](IPCClientListener& l) { l.updateProgress(progress(token, kPhaseCopying, 0.4), kUnit); });
  EXPECT_TRUE(window.isVisible());
  fake.loseConnection();
  EXPECT_TRUE(clock.waitForReads(1));
  clock.advance(2.0);
  closed = ostrel::uitest::closesByItself(window);
  EXPECT_TRUE(closed);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  ASSERT_TRUE(window.progressAggregator().firstFailure());
  EXPECT_TRUE(OperationQueueProxy::isLostWithTheService(*window.progressAggregator().firstFailure()));
  // The words say why: the service stopped.
  EXPECT_EQ(banner(), QStringLiteral("Not restored ") + text("OperationEndedWithService"));
  EXPECT_EQ(bar.currentNotification()->displayType(), kBannerDisplayError);
}
