// The device media manager and its operation proxies on the fake service client, and the media
// operation progress window: window totals, per-file results, removals that take items out
// whatever the outcome, callbacks of other units and tokens ignored, a replaced proxy that hears
// nothing late, an early completion that is not lost; the window's texts, its minimum time, its
// ends after a failure, a cancel and a send. Drawn for the reviewer.

#include "client/UI/MusicManagement/Library/DeviceMediaManager.h"
#include "client/UI/MusicManagement/MediaOperationProgressWindowController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 3956781234u;
constexpr double kScale = 0.05;

MediaItem song(const QString& name, quint64 size = 100) {
  return MediaItem(name, "Artist", "Album", "Rock", 1000, 1, "/music/" + name + ".mp3", 4, QDateTime(), size);
}

DeviceOpProgress progress(const OperationToken& token, qint32 phase, const ProgressInfo& info = {},
                          double percent = 0) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  p.setInfo(info);
  return p;
}

ProgressInfo transferables(const QList<TransferableMediaItem>& outcomes) {
  return ProgressInfo{.transferableMediaItems = outcomes};
}

class MediaOperationsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSharedRecordClasses();
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      const auto type = call.selector.startsWith("startRead")              ? kOperationTypeReadMedia
                        : call.selector.startsWith("startWritePlaylists")  ? kOperationTypeWritePlaylist
                        : call.selector.startsWith("startWriteMedia")      ? kOperationTypeWriteMedia
                        : call.selector.startsWith("startRemovePlaylists") ? kOperationTypeDeletePlaylist
                                                                           : kOperationTypeDeleteMedia;
      lastToken = OperationToken(QStringLiteral("op%1").arg(++issued), type);
      fake.replyOptional(call.selector, std::optional(*lastToken));
      if (onStart) onStart(*lastToken);
    });
    setMediaProgressWindowRunner([this](quint32 unit, const OperationToken& token, qint64 total) {
      windows.append({unit, token, total});
      if (whileWindowRuns) whileWindowRuns(token);
    });
  }
  void TearDown() override { setMediaProgressWindowRunner(nullptr); }

  struct Window {
    quint32 unit;
    OperationToken token;
    qint64 total;
  };
  void complete(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}, quint32 unit = kUnit) {
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, phase, info), unit); });
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  FakeIpcClient fake;
  DeviceMediaManager manager{kUnit, fake};
  std::optional<OperationToken> lastToken;
  int issued = 0;
  std::function<void(const OperationToken&)> onStart;
  std::function<void(const OperationToken&)> whileWindowRuns;
  QList<Window> windows;
};

TEST_F(MediaOperationsClientTest, PlaylistsOfThreeAndFiveSongsGiveAWindowTotalOfTen) {
  const PlaylistMediaItem three("Three", {song("a"), song("b"), song("c")});
  const PlaylistMediaItem five("Five", {song("d"), song("e"), song("f"), song("g"), song("h")});
  manager.writeDevicePlaylists({three, five}, {});
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0].total, 10);
  EXPECT_EQ(windows[0].unit, kUnit);
  EXPECT_EQ(fake.count("startWritePlaylistsForDevice:"), 1);
}

TEST_F(MediaOperationsClientTest, APartialFailureAddsOnlyTheCopiedFilesAndOthersAreIgnored) {
  const MediaItem copied = song("copied"), full = song("full");
  std::optional<bool> succeeded;
  QList<TransferableMediaItem> heard;
  whileWindowRuns = [&](const OperationToken& token) {
    // Not complete, another unit, another token: nothing.
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, kPhaseCopying), kUnit); });
    complete(token, kPhaseSucceeded, {}, kUnit + 1);
    complete(OperationToken(QStringLiteral("other"), kOperationTypeWriteMedia), kPhaseSucceeded);
    EXPECT_FALSE(succeeded);
    complete(token, kPhaseFailed,
             transferables({TransferableMediaItem(copied, TransferableMediaItem::kTransferred, std::nullopt),
                            TransferableMediaItem(full, TransferableMediaItem::kDeviceFull, std::nullopt)}));
  };
  manager.writeDeviceMedia({copied, full}, [&](QList<TransferableMediaItem> t, bool ok, std::optional<Error> error) {
    heard = t;
    succeeded = ok;
    EXPECT_FALSE(error);
  });
  ASSERT_TRUE(succeeded);
  EXPECT_FALSE(*succeeded);
  EXPECT_EQ(heard.size(), 2);
  EXPECT_EQ(windows[0].total, 2);
  QStringList onDevice;
  for (const auto& s : manager.getSongs()) onDevice << s->name;
  EXPECT_EQ(onDevice, QStringList{"copied"});
  EXPECT_EQ(media_utilities::getAllFailedMediaItemsFromTransferables(heard), QSet<MediaItem>{full});
}

TEST_F(MediaOperationsClientTest, ARemovalDropsTheItemsEvenWhenTheServiceFailed) {
  const MediaItem a = song("a"), b = song("b");
  onStart = [&](const OperationToken& token) {
    if (token.operationType() == kOperationTypeReadMedia) {
      QList<DFMediaItem> items;
      for (const auto& m : {a, b}) {
        DFMediaItem df(m.name(), m.artist(), m.album(), m.genre(), m.duration(), m.trackNumber(), m.filePath(),
                       qint64(m.categoryType()), m.dateModified(), m.fileSize());
        items.append(df);
      }
      // Completes while the start call still waits: the proxy must keep it.
      complete(token, kPhaseSucceeded, ProgressInfo{.mediaItems = items});
    }
  };
  std::optional<Error> readError = Error();
  bool read = false;
  manager.readDeviceMedia([&](std::optional<Error> error) {
    read = true;
    readError = error;
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return read; })) << "an early completion is not lost";
  EXPECT_FALSE(readError);
  EXPECT_TRUE(manager.isLibraryLoaded());
  EXPECT_EQ(manager.getSongs().size(), 2);
  EXPECT_EQ(manager.deviceMediaHashSet().size(), 2);
  onStart = nullptr;
  std::optional<bool> removed;
  whileWindowRuns = [&](const OperationToken& token) { complete(token, kPhaseFailed); };
  manager.removeDeviceMedia({a}, [&](bool ok, std::optional<Error>) { removed = ok; });
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  EXPECT_EQ(manager.getSongs().size(), 1);
}

TEST_F(MediaOperationsClientTest, AReplacedProxyHearsNothingLate) {
  int firstHeard = 0, secondHeard = 0;
  manager.writeDeviceMedia({song("a")}, [&](auto, bool, auto) { ++firstHeard; });
  const OperationToken first = *lastToken;
  manager.writeDeviceMedia({song("b")}, [&](auto, bool, auto) { ++secondHeard; });
  const OperationToken second = *lastToken;
  complete(first, kPhaseSucceeded);
  EXPECT_EQ(firstHeard, 0) << "the replaced proxy no longer listens";
  complete(second, kPhaseSucceeded);
  complete(second, kPhaseSucceeded);
  EXPECT_EQ(secondHeard, 1) << "one completion per operation";
}

// ---- The window ----

// The window's minimum time on screen runs on the interface's clock, which these tests hold:
// it stands still until they move it, however long the machine takes.
class MediaProgressWindowTest : public MediaOperationsClientTest {
 protected:
  void update(MediaOperationProgressWindowController& window, const OperationToken& token, qint64 done,
              double percent) {
    window.updateProgress(progress(token, kPhaseCopying, ProgressInfo{.completedTransfers = done}, percent), kUnit);
  }
  // The window's wait for its minimum time has looked at the clock again at least once since
  // the operation ended: what the window shows now is what it shows until the clock moves.
  bool waitedForTheMinimum() { return clock.waitForReads(2); }

  ostrel::uitest::TestClock clock;
};

// A transfer of seconds says so, not "About 1 minute left".
TEST_F(MediaProgressWindowTest, TheTimeLeftOfAShortSendIsLessThanAMinute) {
  const OperationToken token(QStringLiteral("w"), kOperationTypeWriteMedia);
  MediaOperationProgressWindowController window(fake, kUnit, token, 1);
  for (const auto& [seconds, shown] :
       {std::pair{2.0, localizedString(QStringLiteral("LessThanAMinuteLeft"))},
        {600.0, fillText(QStringLiteral("TimeRemaining"), {UpdateUtilities::stringForTimeInterval(600, false)})}}) {
    MutableDeviceOpProgress p(token);
    p.setPhase(kPhaseCopying);
    p.setPercentComplete(0.5);
    p.setTimeRemaining(seconds);
    window.updateProgress(p, kUnit);
    EXPECT_EQ(window.timeRemainingField()->text(), shown) << seconds;
  }
}

TEST_F(MediaProgressWindowTest, ASendOfSeveralFilesCountsThemAndWaitsForOk) {
  const OperationToken token(QStringLiteral("w"), kOperationTypeWriteMedia);
  MediaOperationProgressWindowController window(fake, kUnit, token, 3);
  EXPECT_TRUE(window.isWriteOpType());
  window.show();
  update(window, token, 1, 0.33);
  EXPECT_TRUE(window.filesCompletedTextField()->isVisible());
  EXPECT_TRUE(window.filesCompletedTextField()->text().contains(QLatin1String("1")));
  EXPECT_TRUE(window.filesCompletedTextField()->text().contains(QLatin1String("3")));
  EXPECT_NEAR(window.currentProgress(), 33.0, 0.01);
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("MediaOperationProgressWindow-sending"));
  window.updateStateChanged(progress(token, kPhaseSucceeded, {}, 1.0), kUnit);
  EXPECT_TRUE(waitedForTheMinimum());
  EXPECT_FALSE(window.successImage()->isVisible()) << "not before the minimum time";
  clock.advance(2.0);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return window.successImage()->isVisible(); }));
  EXPECT_TRUE(window.isVisible()) << "a successful send waits for OK";
  EXPECT_EQ(window.cancelButton()->text(), localizedString(QStringLiteral("OkButton")));
  EXPECT_FALSE(window.timeRemainingField()->isVisible());
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("MediaOperationProgressWindow-done"));
  window.cancelButton()->click();
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1) << "the button always sends a cancel";
}

TEST_F(MediaProgressWindowTest, OneFileIsTheSingularTextAndAFailureClosesAfterTheMinimumTime) {
  const OperationToken token(QStringLiteral("r"), kOperationTypeDeleteMedia);
  MediaOperationProgressWindowController window(fake, kUnit, token, 1);
  EXPECT_FALSE(window.isWriteOpType());
  bool closed = false;
  window.show();
  update(window, token, 0, 0.1);
  EXPECT_EQ(window.filesCompletedTextField()->text(), localizedString(QStringLiteral("RemovingFile")));
  window.updateStateChanged(progress(token, kPhaseFailed, {}, 1.0), kUnit);
  EXPECT_TRUE(waitedForTheMinimum());
  EXPECT_TRUE(window.isVisible()) << "at least the minimum time";
  clock.advance(2.0);
  closed = ostrel::uitest::closesByItself(window);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window.cancelButton()->isEnabled());
  EXPECT_FALSE(window.successImage()->isVisible());
}

// A send that completes at once shows its success mark no sooner than 2 seconds after the window
// was made, by the program's clock: a timer that fires early waits on.
TEST_F(MediaProgressWindowTest, TheSuccessMarkOfAnInstantSendWaitsTwoSecondsOfTheClock) {
  ostrel::uitest::TestClock clock;
  const OperationToken token(QStringLiteral("w"), kOperationTypeWriteMedia);
  MediaOperationProgressWindowController window(fake, kUnit, token, 1);
  window.updateStateChanged(progress(token, kPhaseSucceeded, {}, 1.0), kUnit);
  clock.advance(1.9);
  ASSERT_TRUE(clock.waitForReads(2));
  EXPECT_FALSE(window.successImage()->isVisibleTo(&window)) << "1.9 s after the window was made";
  clock.advance(0.15);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return window.successImage()->isVisibleTo(&window); }));
  EXPECT_EQ(window.cancelButton()->text(), localizedString(QStringLiteral("OkButton")));
}

TEST_F(MediaProgressWindowTest, ACanceledSendClosesWithoutTheSuccessMark) {
  const OperationToken token(QStringLiteral("w"), kOperationTypeWritePlaylist);
  MediaOperationProgressWindowController window(fake, kUnit, token, 2);
  bool closed = false;
  window.show();
  window.updateStateChanged(progress(token, kPhaseCanceled), kUnit);
  clock.advance(2.0);
  closed = ostrel::uitest::closesByItself(window);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window.successImage()->isVisible());
}

TEST_F(MediaProgressWindowTest, ASuccessfulRemovalClosesByItselfAndOtherDevicesAreIgnored) {
  const OperationToken token(QStringLiteral("r"), kOperationTypeDeletePlaylist);
  MediaOperationProgressWindowController window(fake, kUnit, token, 2);
  bool closed = false;
  window.show();
  window.updateStateChanged(progress(token, kPhaseSucceeded), kUnit + 1);
  EXPECT_DOUBLE_EQ(window.currentProgress(), 0.0);
  window.updateStateChanged(progress(token, kPhaseSucceeded, {}, 1.0), kUnit);
  clock.advance(2.0);
  closed = ostrel::uitest::closesByItself(window);
  EXPECT_TRUE(closed);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 0);
}

// A send that goes with the service ends as failed for the page (nothing counts as sent) and
// its window closes; a send whose end came before the service went keeps that end: the success
// mark waits for OK.
TEST_F(MediaProgressWindowTest, TheServiceLostEndsARunningSendAndLeavesAnEndedOneAsItEnded) {
  for (const bool endedFirst : {false, true}) {
    SCOPED_TRACE(endedFirst ? "ended before the loss" : "running at the loss");
    setMediaProgressWindowRunner(nullptr);  // the real window
    std::optional<bool> sent;
    manager.writeDeviceMedia({song("a")},
                             [&](QList<TransferableMediaItem>, bool ok, std::optional<Error>) { sent = ok; });
    ASSERT_TRUE(lastToken);
    QPointer<MediaOperationProgressWindowController> window;  // a closed window goes
    ASSERT_TRUE(ostrel::test::waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<MediaOperationProgressWindowController*>(top); shown && shown->isVisible())
          window = shown;
      return window != nullptr;
    })) << "no progress window";
    if (endedFirst) complete(*lastToken, kPhaseSucceeded);
    fake.fire([](IPCClientListener& l) { l.serviceConnectionLost(); });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return sent.has_value(); })) << "the page never heard the send's end";
    EXPECT_EQ(*sent, endedFirst);
    EXPECT_TRUE(waitedForTheMinimum());
    clock.advance(2.0);
    if (endedFirst) {
      EXPECT_TRUE(ostrel::test::waitUntil([&] { return window && window->successImage()->isVisible(); }));
      ASSERT_TRUE(window && window->isVisible()) << "a sent file's window waits for OK";
      window->close();
      window->deleteLater();
    } else {
      EXPECT_FALSE(window->successImage()->isVisible());
      EXPECT_TRUE(ostrel::uitest::closesByItself(*window)) << "the window waited for the lost service";
    }
  }
}

// An end the service sends while the start call still waits (the real client can deliver it
// there, before the window is made) reaches the window too: a removal's window closes by itself
// after its minimum time instead of waiting for an end it never hears.
TEST_F(MediaProgressWindowTest, AnEndHeardWhileTheStartCallWaitsStillClosesTheWindow) {
  setMediaProgressWindowRunner(nullptr);  // the real window
  onStart = [&](const OperationToken& token) { complete(token, kPhaseSucceeded); };
  std::optional<bool> removed;
  manager.removeDeviceMedia({song("a")}, [&](bool ok, std::optional<Error>) { removed = ok; });
  // The window opens without waiting for its end; the end heard before it was made reaches it.
  MediaOperationProgressWindowController* window = nullptr;
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<MediaOperationProgressWindowController*>(top); shown && shown->isVisible())
        window = shown;
    return window != nullptr;
  })) << "no progress window";
  EXPECT_TRUE(waitedForTheMinimum());
  clock.advance(2.0);
  EXPECT_TRUE(ostrel::uitest::closesByItself(*window)) << "the window waited for an end it had not heard";
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return removed.has_value(); })) << "the removal's end was lost";
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
}

}  // namespace
