// The banner bar: which banner wins (type order, scopes, priorities, a banner with nothing new
// to tell, filters), suspension, banners of display type 4 as a modal window, posts from other
// threads, and the view that follows the choice (text, link, image and colour per display type).
// Each display type is drawn for the reviewer.

#include "client/UI/Notifications/NotificationAlertWindowController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/Util/Colors.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/notifications/DodozeNotification.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using ostrel::uitest::saveSnapshot;

namespace {

constexpr quint32 kUnitA = 3001, kUnitB = 3002;
const QString kCard = QStringLiteral("card-1");

PageNotificationPtr global(const char* text, int type, quint32 priority = 0) {
  return PageNotification::notificationWithDisplayText(QString::fromLatin1(text), type, kBannerDisplayInformation,
                                                       priority);
}
PageNotificationPtr device(quint32 unit, const char* text, int type) {
  return PageNotification::notificationForDevice(unit, QString::fromLatin1(text), type, kBannerDisplayWarning);
}
PageNotificationPtr card(const char* text, int type) {
  return PageNotification::notificationForUpdatableSdCard(kCard, QString::fromLatin1(text), type,
                                                          kBannerDisplaySuccess);
}

class BannerBarTest : public ::testing::Test {
 protected:
  QString shown() const {
    const auto banner = bar.currentNotification();
    return banner ? banner->displayText() : QString();
  }
  // Waits until the view shows the current banner (or is out of view without one).
  void settle() {
    ASSERT_TRUE(waitUntil([&] {
      return bar.displayedNotification() == bar.currentNotification() &&
             bar.topOffset() == (bar.currentNotification() ? 0 : -bar.contentHeight());
    }));
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  NotificationViewController bar;
};

TEST_F(BannerBarTest, TypeOrderAndScopesDecideTheBannerShown) {
  struct Case {
    const char* name;
    std::function<void(NotificationViewController&)> post;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"type 1 before 2 before 3 before 0",
       [](auto& b) {
         b.postNotification(global("zero", 0));
         b.postNotification(global("three", 3));
         b.postNotification(global("two", 2));
       },
       "two"},
      {"a device banner is kept but not shown without a filter",
       [](auto& b) { b.postNotification(device(kUnitA, "device", 1)); }, ""},
      {"the filtered device's type 1 beats a global type 3",
       [](auto& b) {
         b.setFilterUnitID(kUnitA);
         b.postNotification(global("global", 3));
         b.postNotification(device(kUnitA, "device", 1));
       },
       "device"},
      {"a global banner beats the device's banner of the same type",
       [](auto& b) {
         b.setFilterUnitID(kUnitA);
         b.postNotification(device(kUnitA, "device", 2));
         b.postNotification(global("global", 2));
       },
       "global"},
      {"every global or device banner beats a card banner",
       [](auto& b) {
         b.setFilterUpdatableSdCardID(kCard);
         b.postNotification(card("card", 1));
         b.postNotification(global("global", 0));
       },
       "global"},
      {"a card banner shows under its filter",
       [](auto& b) {
         b.setFilterUpdatableSdCardID(kCard);
         b.postNotification(card("card", 3));
       },
       "card"},
      {"a banner with a unit id and a card id is a card banner",
       [](auto& b) {
         b.setFilterUnitID(kUnitA);
         b.postNotification(std::make_shared<PageNotification>(PageNotification::Fields{
             .displayText = QStringLiteral("both"), .type = 1, .unitID = kUnitA, .sdUniqueID = kCard}));
       },
       ""},
      {"the other device's banners are not shown",
       [](auto& b) {
         b.setFilterUnitID(kUnitA);
         b.postNotification(device(kUnitB, "other", 1));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationViewController fresh;
    c.post(fresh);
    const auto banner = fresh.currentNotification();
    EXPECT_EQ(banner ? banner->displayText() : QString(), QString::fromLatin1(c.expected));
  }
}

TEST_F(BannerBarTest, GlobalPriorityDropsLowerAndEqualReplaces) {
  bar.postNotification(global("first", 2, 1));
  bar.postNotification(global("lower", 2, 0));
  EXPECT_EQ(shown(), "first") << "a lower priority is dropped";
  bar.postNotification(global("equal", 2, 1));
  EXPECT_EQ(shown(), "equal");
  // Device banners replace whatever their priority.
  bar.setFilterUnitID(kUnitA);
  bar.dismissAllGlobalNotifications();
  bar.postNotification(PageNotification::notificationForDevice(kUnitA, QStringLiteral("high"), 1, 1));
  bar.postNotification(device(kUnitA, "low", 1));
  EXPECT_EQ(shown(), "low");
}

// A banner that tells nothing new (a sync's end that sent and installed nothing) does not take
// the place of one that tells what happened (an install's result); it takes the place of none
// or of another with nothing new, and any banner that tells something takes its place.
TEST_F(BannerBarTest, ABannerWithNothingNewLeavesTheOneThatTellsWhatHappened) {
  const auto nothingNew = [](const char* text) {
    return std::make_shared<PageNotification>(PageNotification::Fields{.displayText = QString::fromLatin1(text),
                                                                       .type = 3,
                                                                       .displayType = kBannerDisplaySuccess,
                                                                       .unitID = kUnitA,
                                                                       .tellsNothingNew = true});
  };
  const struct {
    const char* name;
    PageNotificationPtr stored;  // none: the slot is empty
    PageNotificationPtr posted;
    const char* shown;
  } cases[] = {
      {"nothing new over what happened", device(kUnitA, "installed", 3), nothingNew("nothing new"), "installed"},
      {"nothing new into an empty slot", nullptr, nothingNew("nothing new"), "nothing new"},
      {"nothing new over nothing new", nothingNew("nothing new"), nothingNew("nothing new again"), "nothing new again"},
      {"what happened over nothing new", nothingNew("nothing new"), device(kUnitA, "installed", 3), "installed"},
      {"nothing new of another type", device(kUnitA, "installed", 0), nothingNew("nothing new"), "nothing new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationViewController fresh;
    fresh.setFilterUnitID(kUnitA);
    if (c.stored) fresh.postNotification(c.stored);
    fresh.postNotification(c.posted);
    const auto banner = fresh.currentNotification();
    EXPECT_EQ(banner ? banner->displayText() : QString(), QString::fromLatin1(c.shown));
  }
}

TEST_F(BannerBarTest, DismissRemovesOnlyTheSameBanner) {
  const auto first = global("first", 3);
  bar.postNotification(first);
  const auto second = global("second", 3);
  bar.postNotification(second);
  bar.dismissNotification(first);
  EXPECT_EQ(shown(), "second") << "the replacement stays";
  bar.dismissNotification(second);
  EXPECT_EQ(shown(), "");
}

TEST_F(BannerBarTest, FilterMovesDismissTheOldDevicesAndCardsBanners) {
  bar.setFilterUnitID(kUnitA);
  bar.postNotification(device(kUnitA, "a", 1));
  bar.postNotification(device(kUnitB, "b", 1));
  EXPECT_EQ(shown(), "a");
  bar.setFilterUnitID(kUnitA);
  EXPECT_TRUE(bar.hasNotificationOfType(1, kUnitA)) << "the same filter changes nothing";
  bar.setFilterUnitID(kUnitB);
  EXPECT_FALSE(bar.hasNotificationOfType(1, kUnitA));
  EXPECT_EQ(shown(), "b");
  bar.clearFilterUnitID();
  EXPECT_FALSE(bar.hasNotificationOfType(1, kUnitB));
  EXPECT_EQ(shown(), "");

  bar.setFilterUnitID(kUnitA);
  bar.setFilterUpdatableSdCardID(kCard);
  bar.postNotification(card("card", 2));
  EXPECT_TRUE(bar.hasNotificationOfTypeForUpdatableSdCard(2, kCard));
  bar.clearFilterUpdatableSdCardID();
  EXPECT_FALSE(bar.hasNotificationOfTypeForUpdatableSdCard(2, kCard));
  EXPECT_EQ(bar.filterUnitID(), kUnitA) << "the device filter stays";
}

// A global banner posted while they are suspended (the service's maintenance notice over the
// welcome page) waits with the others and comes when they are awakened.
TEST_F(BannerBarTest, SuspendHoldsBackBannersPostedMeanwhile) {
  bar.postNotification(global("kept", 3));
  bar.suspendGlobalNotifications();
  EXPECT_EQ(shown(), "");
  bar.postNotification(global("meanwhile", 2));
  EXPECT_EQ(shown(), "");
  bar.awakenSuspendedGlobalNotifications();
  const QString first = shown();
  ASSERT_TRUE(first == "kept" || first == "meanwhile") << first.toStdString();
  bar.dismissGlobalNotificationOfType(first == "kept" ? 3 : 2);
  EXPECT_EQ(shown(), first == "kept" ? "meanwhile" : "kept");
}

TEST_F(BannerBarTest, AlertBannerRunsAsModalWindowAndIsDismissedWhenItCloses) {
  int actions = 0;
  auto alert =
      std::make_shared<PageNotification>(PageNotification::Fields{.displayText = QStringLiteral("Service down tonight"),
                                                                  .title = QStringLiteral("Maintenance"),
                                                                  .type = 1,
                                                                  .displayType = kBannerDisplayAlert,
                                                                  .actionTitle = QStringLiteral("Details"),
                                                                  .action = [&] { ++actions; }});
  QString linkText;
  bool linkHidden = true;
  dialogs.setOnModal([&](QDialog& dialog) {
    auto& window = static_cast<NotificationAlertWindowController&>(dialog);
    linkText = window.linkButton()->text();
    linkHidden = window.linkButton()->isHidden();
    window.linkButton()->click();
    EXPECT_FALSE(window.isHidden() && window.result() != 0) << "the link leaves the window open";
    saveSnapshot(&window, QStringLiteral("banner-alert-window"));
  });
  bar.postNotification(alert);
  EXPECT_EQ(bar.currentNotification(), alert);
  ASSERT_TRUE(waitUntil([&] { return dialogs.modalNames().size() == 1; }));
  EXPECT_EQ(dialogs.modalNames().at(0), "NotificationAlertWindowController");
  EXPECT_EQ(linkText, "Details");
  EXPECT_FALSE(linkHidden);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(bar.currentNotification(), nullptr) << "dismissed when the window closed";
  EXPECT_EQ(bar.displayedNotification(), nullptr) << "the bar itself never shows it";
}

TEST_F(BannerBarTest, ServerNotificationsBecomeBannersByLevel) {
  struct Case {
    qint32 level;
    int displayType;
  };
  for (const Case& c : {Case{DodozeNotification::kLevelCritical, kBannerDisplayAlert},
                        Case{DodozeNotification::kLevelImportant, kBannerDisplayWarning},
                        Case{DodozeNotification::kLevelInfo, kBannerDisplayInformation},
                        Case{DodozeNotification::kLevelUnspecified, kBannerDisplayInformation}}) {
    DodozeNotification notice;
    notice.title = QStringLiteral("T");
    notice.message = QStringLiteral("M");
    notice.level = c.level;
    notice.unitId = kUnitA;
    notice.link = Hyperlink(QStringLiteral("More"), QStringLiteral("https://example.invalid/x"));
    const auto banner = PageNotification::notificationWithDodozeNotification(notice);
    EXPECT_EQ(banner->displayType(), c.displayType);
    EXPECT_EQ(banner->type(), 1);
    EXPECT_EQ(banner->unitID(), kUnitA);
    EXPECT_EQ(banner->actionTitle(), "More");
    EXPECT_EQ(banner->shownText(), "T: M");
  }
}

TEST(WebAddressTest, OnlyHttpAddressesAreOpened) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "", "https://"})
    EXPECT_FALSE(openWebAddress(QString::fromLatin1(address))) << address;
}

TEST_F(BannerBarTest, PostsFromOtherThreadsArriveInOrder) {
  QThread* worker = QThread::create([&] {
    bar.postNotification(global("first", 2, 5));
    bar.dismissGlobalNotificationOfType(2);
    bar.postNotification(global("second", 2));
  });
  worker->start();
  worker->wait();
  delete worker;
  ASSERT_TRUE(waitUntil([&] { return shown() == "second"; }));
}

TEST_F(BannerBarTest, ViewFollowsTheBannerAfterTheDelay) {
  bar.resize(900, 40);
  int actions = 0;
  // With an action title: the link runs the action; the banner button stays hidden.
  bar.postNotification(PageNotification::notificationWithDisplayText(
      QStringLiteral("Maps <b>ready</b>"), 3, kBannerDisplaySuccess, QStringLiteral("Install"), [&] { ++actions; }));
  EXPECT_EQ(bar.displayedNotification(), nullptr) << "the view changes 0.25 seconds later";
  settle();
  EXPECT_TRUE(bar.bannerButton()->isHidden());
  EXPECT_TRUE(bar.textField()->text().contains("Maps &lt;b&gt;ready&lt;/b&gt;")) << "server text stays plain";
  EXPECT_TRUE(bar.textFieldOpenURL(QString::fromLatin1(NotificationViewController::kCustomUrl)));
  EXPECT_FALSE(bar.textFieldOpenURL(QStringLiteral("https://example.invalid/")));
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(bar.imageName(), "Ostrel_Notification_Icon_Check");
  EXPECT_EQ(bar.fillColor(), Colors::sharedInstance().green);
  EXPECT_TRUE(bar.dismissible());

  // Without an action title: the banner button runs the action and closes a close-on-click banner.
  bar.postNotification(PageNotification::notificationWithDisplayTextClosingOnClick(
      QStringLiteral("Click me"), 3, kBannerDisplayShop, QString(), true, [&] { ++actions; }));
  settle();
  EXPECT_FALSE(bar.bannerButton()->isHidden());
  EXPECT_EQ(bar.bannerButton()->accessibleName(), "Click me") << "a screen reader reads what it does";
  EXPECT_FALSE(bar.dismissible());
  bar.bannerButton()->click();
  EXPECT_EQ(actions, 2);
  EXPECT_EQ(bar.currentNotification(), nullptr);
  settle();
  EXPECT_EQ(bar.height(), 0) << "slid out of view";
}

TEST_F(BannerBarTest, ABannerSlidOutOfViewIsNoLongerShown) {
  // The bar on screen: a banner that went is not left shown, with its text, in a strip of no height.
  bar.resize(900, 40);
  bar.show();
  bar.postNotification(global("Access to this account is limited.", 3));
  settle();
  EXPECT_TRUE(bar.textField()->isVisible());
  bar.dismissAllGlobalNotifications();
  settle();
  EXPECT_EQ(bar.height(), 0);
  EXPECT_FALSE(bar.textField()->isVisible()) << "the banner's text stays on screen, out of sight";
  bar.postNotification(global("Back again", 3));
  settle();
  EXPECT_TRUE(bar.textField()->isVisible());
  EXPECT_EQ(bar.textField()->text(), QStringLiteral("Back again"));
}

TEST_F(BannerBarTest, EachDisplayTypeIsDrawn) {
  struct Case {
    int displayType;
    const char* image;
    QColor fill;
    const char* snapshot;
  };
  const Colors& colors = Colors::sharedInstance();
  const std::vector<Case> cases = {
      {kBannerDisplayError, "Ostrel_Hub_Icon_Error_White", colors.red, "banner-error"},
      {kBannerDisplayInformation, "Ostrel_Notification_Icon_Info", colors.lightBlue, "banner-information"},
      {kBannerDisplaySuccess, "Ostrel_Notification_Icon_Check", colors.green, "banner-success"},
      {kBannerDisplayWarning, "Ostrel_Hub_Icon_Warning_White", colors.orange, "banner-warning"},
      {kBannerDisplayShop, "Ostrel_Notification_Icon_Cart", colors.lightBlue, "banner-shop"},
      {kBannerDisplayPlain, "", colors.lightBlue, "banner-plain"},
      {17, "", colors.lightBlue, ""},  // unknown: the previous look stays
  };
  bar.resize(900, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displayType);
    bar.postNotification(PageNotification::notificationWithDisplayText(
        QStringLiteral("Your device has 3 updates available."), 3, c.displayType,
        c.displayType == kBannerDisplayShop ? QStringLiteral("View") : QString(),
        c.displayType == kBannerDisplayShop ? [] {} : PageNotification::Action()));
    settle();
    EXPECT_EQ(bar.imageName(), QString::fromLatin1(c.image));
    EXPECT_EQ(bar.fillColor(), c.fill);
    // The box is filled from its palette (where a reader of the page finds its colour) and the
    // text stands out on it.
    const auto* box = bar.findChild<QWidget*>(QStringLiteral("box"));
    const auto* text = bar.findChild<QLabel*>(QStringLiteral("textField"));
    ASSERT_TRUE(box && text);
    EXPECT_TRUE(box->autoFillBackground());
    EXPECT_EQ(box->palette().color(QPalette::Window), c.fill);
    EXPECT_GE(page_inspector::contrast(text->palette().color(QPalette::WindowText), c.fill), 3.0);
    if (*c.snapshot) {
      EXPECT_FALSE(saveSnapshot(&bar, QString::fromLatin1(c.snapshot)).isEmpty());
    }
  }
}

}  // namespace
