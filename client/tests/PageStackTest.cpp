// The page stack: what it tells pages, the telemetry and the observers on every kind of change,
// its guards, the slide direction, kind pops and the release of pages that left it.

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Update/ChooseDeviceViewController.h"
#include "client/tests/support/UiTestSupport.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>

using ostrel::uitest::UiTestEnvironment;

namespace {

std::vector<std::string> gLog;

class ProbePage : public QWidget, public PageStackViewController, public NamedPage {
  Q_OBJECT
 public:
  explicit ProbePage(const char* name) : mName(QString::fromLatin1(name)) {}
  QString recordedName() const override { return mName; }
  void viewWillAppear(bool a) override { note("willAppear", a); }
  void viewDidAppear(bool a) override { note("didAppear", a); }
  void viewWillDisappear(bool a) override { note("willDisappear", a); }
  void viewDidDisappear(bool a) override { note("didDisappear", a); }

 private:
  void note(const char* what, bool animated) {
    gLog.push_back(std::string(what) + " " + mName.toStdString() + (animated ? " animated" : ""));
  }
  QString mName;
};

class SpecialPage : public ProbePage {
  Q_OBJECT
 public:
  using ProbePage::ProbePage;
};

class OtherPage : public ProbePage {
  Q_OBJECT
 public:
  using ProbePage::ProbePage;
};

// A page that gives a control of its own the focus as it appears.
class FocusingPage : public ProbePage {
  Q_OBJECT
 public:
  using ProbePage::ProbePage;
  QWidget* focusOnAppear = nullptr;
  void viewDidAppear(bool animated) override {
    ProbePage::viewDidAppear(animated);
    if (focusOnAppear) focusOnAppear->setFocus(Qt::OtherFocusReason);
  }
};

class PageStackTest : public ::testing::Test {
 public:
  void SetUp() override {
    gLog.clear();
    stack = std::make_unique<NavigationController>(QRect(0, 0, 400, 300), env.telemetry());
    stack->view()->resize(400, 300);
    root = new ProbePage("Root");
    stack->setRootViewController(root, false);
    QObject::connect(stack.get(), &PageStackController::viewControllerToBeDisplayedChanged,
                     [this](QWidget* page) { announced << PageStackController::pageName(page); });
    popped = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kPagePoppedNotification), [this](const platform::Notification& n) {
          poppedNames << PageStackController::pageName(qobject_cast<QWidget*>(n.object.value<QObject*>()));
        });
    gLog.clear();
    env.telemetry().pageViews.clear();
  }

  QStringList names(const QList<QWidget*>& pages) const {
    QStringList out;
    for (QWidget* p : pages) out << PageStackController::pageName(p);
    return out;
  }
  QStringList stackNames() const { return names(stack->viewControllers()); }
  // Pushes pages A, B, C ... above the root without animation and forgets what that told.
  QList<ProbePage*> pushPages(std::initializer_list<const char*> pageNames) {
    QList<ProbePage*> pages;
    for (const char* name : pageNames) {
      pages << new ProbePage(name);
      stack->pushViewController(pages.last(), false);
    }
    gLog.clear();
    announced.clear();
    env.telemetry().pageViews.clear();
    return pages;
  }

  UiTestEnvironment env;
  std::unique_ptr<NavigationController> stack;
  ProbePage* root = nullptr;
  QStringList announced;
  QStringList poppedNames;
  platform::NotificationObserver popped;
};

TEST_F(PageStackTest, PushTellsBothPagesTelemetryAndObserversInOrder) {
  auto* page = new ProbePage("A");
  stack->pushViewController(page, false);
  EXPECT_EQ(gLog, (std::vector<std::string>{"willAppear A", "willDisappear Root", "didAppear A", "didDisappear Root"}));
  EXPECT_EQ(env.telemetry().pageViews, QStringList{"A"});
  EXPECT_EQ(announced, QStringList{"A"});
  EXPECT_EQ(stack->topViewController(), page);
  EXPECT_TRUE(page->isVisibleTo(stack->view()));
  EXPECT_FALSE(root->isVisibleTo(stack->view()));
}

TEST_F(PageStackTest, PushingTheTopPageAgainChangesNothing) {
  const auto pages = pushPages({"A"});
  stack->pushViewController(pages.at(0), true);
  EXPECT_TRUE(gLog.empty());
  EXPECT_TRUE(env.telemetry().pageViews.isEmpty());
  EXPECT_TRUE(announced.isEmpty());
  EXPECT_EQ(stackNames(), (QStringList{"Root", "A"}));
}

TEST_F(PageStackTest, PushingAPageThatIsDeeperPutsItOnTheStackTwice) {
  const auto pages = pushPages({"A", "B"});
  stack->pushViewController(pages.at(0), false);
  EXPECT_EQ(stackNames(), (QStringList{"Root", "A", "B", "A"}));
  EXPECT_EQ(stack->popViewControllerAnimated(false), pages.at(0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(stackNames(), (QStringList{"Root", "A", "B"}));  // still on the stack, so not deleted
}

TEST_F(PageStackTest, PopsRemoveAnnounceAndReturnPages) {
  struct Case {
    const char* name;
    int pagesAbove;
    std::function<QStringList(PageStackTest&, QList<ProbePage*>&)> op;
    QStringList returned, poppedTopDown, stackAfter, announcedAfter;
  };
  const std::vector<Case> cases = {
      {"pop with only the root",
       0,
       [](PageStackTest& t, auto&) {
         QWidget* p = t.stack->popViewControllerAnimated(false);
         return p ? QStringList{"?"} : QStringList{};
       },
       {},
       {},
       {"Root"},
       {}},
      {"pop",
       2,
       [](PageStackTest& t, auto&) {
         return QStringList{PageStackController::pageName(t.stack->popViewControllerAnimated(false))};
       },
       {"B"},
       {"B"},
       {"Root", "A"},
       {"A"}},
      {"pop to root from three",
       3,
       [](PageStackTest& t, auto&) { return t.names(t.stack->popToRootViewControllerAnimated(false)); },
       {"A", "B", "C"},
       {"C", "B", "A"},
       {"Root"},
       {"Root"}},
      {"pop to root with only the root",
       0,
       [](PageStackTest& t, auto&) { return t.names(t.stack->popToRootViewControllerAnimated(false)); },
       {},
       {},
       {"Root"},
       {}},
      {"pop to a page",
       3,
       [](PageStackTest& t, auto& p) { return t.names(t.stack->popToViewController(p.at(0), false)); },
       {"B", "C"},
       {"C", "B"},
       {"Root", "A"},
       {"A"}},
      {"pop to the visible page",
       2,
       [](PageStackTest& t, auto& p) { return t.names(t.stack->popToViewController(p.at(1), false)); },
       {},
       {},
       {"Root", "A", "B"},
       {}},
      {"pop to a page not on the stack",
       1,
       [](PageStackTest& t, auto&) {
         ProbePage stranger("X");
         return t.names(t.stack->popToViewController(&stranger, false));
       },
       {},
       {},
       {"Root", "A"},
       {}},
      {"reset to root and push",
       2,
       [](PageStackTest& t, auto&) {
         t.stack->resetToRootAndPushViewController(new ProbePage("N"), false);
         return QStringList{};
       },
       {},
       {"B", "A"},
       {"Root", "N"},
       {"N"}},
      {"reset with only the root",
       0,
       [](PageStackTest& t, auto&) {
         t.stack->resetToRootAndPushViewController(new ProbePage("N"), false);
         return QStringList{};
       },
       {},
       {},
       {"Root", "N"},
       {"N"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack->popToRootViewControllerAnimated(false);
    QList<ProbePage*> pages;
    const char* all[] = {"A", "B", "C"};
    for (int i = 0; i < c.pagesAbove; ++i) {
      pages << new ProbePage(all[i]);
      stack->pushViewController(pages.last(), false);
    }
    announced.clear();
    poppedNames.clear();
    EXPECT_EQ(c.op(*this, pages), c.returned);
    EXPECT_EQ(poppedNames, c.poppedTopDown);
    EXPECT_EQ(stackNames(), c.stackAfter);
    EXPECT_EQ(announced, c.announcedAfter);
    EXPECT_TRUE(stack->topViewController()->isVisibleTo(stack->view()));
  }
}

TEST_F(PageStackTest, EveryShowingRecordsAPageViewAgain) {
  pushPages({"A", "B"});
  stack->popViewControllerAnimated(false);
  stack->popViewControllerAnimated(false);
  EXPECT_EQ(env.telemetry().pageViews, (QStringList{"A", "Root"}));
}

TEST_F(PageStackTest, RootGetsWillAppearAtConstructionOnly) {
  gLog.clear();
  ostrel::uitest::RecordingTelemetry telemetry;
  auto* first = new ProbePage("First");
  PageStackController fresh(QRect(0, 0, 100, 100), first, telemetry);
  EXPECT_EQ(gLog, (std::vector<std::string>{"willAppear First"}));
  EXPECT_TRUE(telemetry.pageViews.isEmpty());
}

TEST_F(PageStackTest, SettingANewRootAnnouncesNothingAndPostsNothing) {
  pushPages({"A"});
  poppedNames.clear();
  stack->setRootViewController(new ProbePage("NewRoot"), false);
  EXPECT_TRUE(announced.isEmpty());
  EXPECT_TRUE(poppedNames.isEmpty());
  EXPECT_EQ(stackNames(), QStringList{"NewRoot"});
}

TEST_F(PageStackTest, SlideDirectionFollowsTheChange) {
  stack->view()->show();
  const auto pages = pushPages({"A", "B"});
  struct Case {
    const char* name;
    std::function<void()> change;
    bool fromTheRight;
  };
  const std::vector<Case> cases = {
      {"push", [&] { stack->pushViewController(new ProbePage("C"), true); }, true},
      {"pop", [&] { stack->popViewControllerAnimated(true); }, false},
      {"list whose top lies below the old top",
       [&] {
         stack->setViewControllers({root, pages.at(0)}, true);
       },
       false},
      {"list with a new top",
       [&] {
         stack->setViewControllers({root, pages.at(0), new ProbePage("D")}, true);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    ASSERT_TRUE(stack->isAnimating());
    QWidget* top = stack->topViewController();
    EXPECT_EQ(top->pos().x() > 0, c.fromTheRight) << top->pos().x();
    stack->finishAnimation();
    EXPECT_EQ(top->pos(), QPoint(0, 0));
    QCoreApplication::processEvents();
  }
}

TEST_F(PageStackTest, AnimatedChangeSendsTheDidCallsAfterTheSlide) {
  stack->view()->show();
  stack->pushViewController(new ProbePage("A"), true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"willAppear A animated", "willDisappear Root animated"}));
  ASSERT_TRUE(ostrel::test::waitUntil([] { return gLog.size() == 4; }, std::chrono::seconds(3)));
  EXPECT_EQ(gLog.at(2), "didAppear A animated");
  EXPECT_EQ(gLog.at(3), "didDisappear Root animated");
}

TEST_F(PageStackTest, KindPopsMatchSubclassesAndFollowThePriorityList) {
  auto* special = new SpecialPage("Special");
  auto* other = new OtherPage("Other");
  stack->pushViewController(special, false);
  stack->pushViewController(other, false);
  stack->pushViewController(new ProbePage("Top"), false);
  EXPECT_TRUE(stack->priorityPopToKindOfViewController({&QLabel::staticMetaObject}, false).isEmpty());
  // The first kind of the list has no page here: the second decides.
  EXPECT_EQ(
      names(stack->priorityPopToKindOfViewController({&QLabel::staticMetaObject, &OtherPage::staticMetaObject}, false)),
      QStringList{"Top"});
  // ProbePage matches its subclasses; the lowest match wins (the root).
  stack->pushViewController(new ProbePage("Again"), false);
  EXPECT_EQ(names(stack->popToKindOfViewController(SpecialPage::staticMetaObject, false)),
            (QStringList{"Other", "Again"}));
  EXPECT_EQ(names(stack->popToKindOfViewController(ProbePage::staticMetaObject, false)), QStringList{"Special"});
}

TEST_F(PageStackTest, KindsNamedByClassPopLikeTheirMetaObjects) {
  auto* special = new SpecialPage("Special");
  stack->pushViewController(special, false);
  stack->pushViewController(new OtherPage("Other"), false);
  stack->pushViewController(new ProbePage("Top"), false);
  EXPECT_TRUE(stack->popToKindOfViewController("QLabel", false).isEmpty());
  EXPECT_TRUE(stack->priorityPopToKindsNamed({"QLabel", "NoSuchPage"}, false).isEmpty());
  EXPECT_EQ(names(stack->priorityPopToKindsNamed({"QLabel", "OtherPage"}, false)), QStringList{"Top"});
  // A name matches the subclasses of its class; the lowest match wins (the root).
  EXPECT_EQ(names(stack->popToKindOfViewController("ProbePage", false)), (QStringList{"Special", "Other"}));
  EXPECT_EQ(stack->viewControllers().size(), 1);
}

TEST_F(PageStackTest, TheWayHomeIsAPopToTheDashboardsKindAndPopsNothingWithoutOne) {
  stack->pushViewController(new SpecialPage("Special"), false);
  stack->pushViewController(new OtherPage("Other"), false);
  const qsizetype pages = stack->viewControllers().size();
  EXPECT_TRUE(stack->popToHome(false).isEmpty()) << "no dashboard on the stack";
  EXPECT_EQ(stack->viewControllers().size(), pages);
  EXPECT_EQ(PageStackController::pageName(stack->topViewController()), "Other");
}

// Each kind that pages of other parts go back to names the class of its page.
TEST(PageKindsTest, EachKindNamesItsPageClass) {
  const std::pair<const char*, const QMetaObject*> kinds[] = {
      {kDashboardPageKind, &DashboardViewController::staticMetaObject},
      {kDeviceHubPageKind, &DeviceHubViewController::staticMetaObject},
      {kChartsPageKind, &ChartsViewController::staticMetaObject},
      {kManageDevicePageKind, &ManageDeviceViewController::staticMetaObject},
      {kChooseDevicePageKind, &ChooseDeviceViewController::staticMetaObject},
  };
  for (const auto& [name, kind] : kinds) EXPECT_STREQ(name, kind->className());
}

TEST_F(PageStackTest, PagesThatLeftAreDeletedAfterTheirTransition) {
  const auto pages = pushPages({"A", "B"});
  QPointer<QWidget> b(pages.at(1));
  stack->popViewControllerAnimated(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
  // Setting a list whose top is the visible page keeps that page shown.
  stack->setViewControllers({root, pages.at(0)}, false);
  EXPECT_TRUE(pages.at(0)->isVisibleTo(stack->view()));
}

// A keyboard user's focus goes on with the page shown: to its first control when the focus was on
// the page that went (or nowhere, a shortcut took the user there); a control the page gave the
// focus itself, or the page holding it, keeps it; a focus outside the stack stays.
TEST_F(PageStackTest, TheFocusGoesOnToTheShownPagesFirstControl) {
  enum class Start { OnTheGoingPage, Nowhere, OutsideTheStack };
  const struct {
    const char* what;
    Start start;
    bool pageFocusesItself;
    const char* focusedAfter;  // the objectName of the widget with the focus afterwards
  } cases[] = {
      {"from the page that went", Start::OnTheGoingPage, false, "firstOfNext"},
      {"from nowhere", Start::Nowhere, false, "firstOfNext"},
      {"from outside the stack", Start::OutsideTheStack, false, "outside"},
      {"the page keeps the focus it took", Start::OnTheGoingPage, true, "secondOfNext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outside = new QPushButton(QStringLiteral("Back"), &window);
    outside->setObjectName(QStringLiteral("outside"));
    layout->addWidget(outside);
    stack->view()->setParent(&window);
    layout->addWidget(stack->view());
    auto* first = new ProbePage("First");
    auto* firstButton = new QPushButton(QStringLiteral("Sync"), first);
    stack->pushViewController(first, false);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (c.start == Start::OnTheGoingPage) firstButton->setFocus(Qt::TabFocusReason);
    else if (c.start == Start::OutsideTheStack) outside->setFocus(Qt::TabFocusReason);
    else if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    auto* next = new FocusingPage("Next");
    auto* label = new QLabel(QStringLiteral("Title"), next);
    auto* one = new QPushButton(QStringLiteral("Install"), next);
    one->setObjectName(QStringLiteral("firstOfNext"));
    auto* two = new QPushButton(QStringLiteral("View Details"), next);
    two->setObjectName(QStringLiteral("secondOfNext"));
    auto* column = new QVBoxLayout(next);
    column->addWidget(label);
    column->addWidget(one);
    column->addWidget(two);
    if (c.pageFocusesItself) next->focusOnAppear = two;
    stack->pushViewController(next, false);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focusedAfter));
    stack->view()->setParent(nullptr);
  }
}

// The control that opened a page gets the focus back when the page goes: also when a window it
// opened first (a licence to accept) pushed the page, while that window is in front or once it has
// closed; and, hidden for a moment as its page comes back (a pod between two of its views), once
// it shows, unless the user has moved the focus on meanwhile (the page's first control holds it).
TEST_F(PageStackTest, TheFocusGoesBackToTheControlThatOpenedThePage) {
  enum class Licence { None, InFront, ClosedFirst };
  const struct {
    const char* what;
    Licence licence;
    bool openerHiddenMeanwhile;
    bool userMovesOn;
    const char* focusedAfter;
  } cases[] = {
      {"the page pushed while a window is in front", Licence::InFront, false, false, "install"},
      {"the page pushed after the window closed", Licence::ClosedFirst, false, false, "install"},
      {"the opener hidden as the page comes back", Licence::None, true, false, "install"},
      {"the user moved on meanwhile", Licence::None, true, true, "kinexa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    stack->view()->setParent(&window);
    layout->addWidget(stack->view());
    auto* dashboard = new ProbePage("Dashboard");
    auto* column = new QVBoxLayout(dashboard);
    auto* pod = new QWidget(dashboard);
    auto* install = new QPushButton(QStringLiteral("Install"), pod);
    install->setObjectName(QStringLiteral("install"));
    (new QVBoxLayout(pod))->addWidget(install);
    auto* tools = new QPushButton(QStringLiteral("Tools & Content"), dashboard);
    auto* kinexa = new QPushButton(QStringLiteral("Dodoze Kinexa"), dashboard);
    kinexa->setObjectName(QStringLiteral("kinexa"));
    column->addWidget(pod);
    column->addWidget(tools);
    column->addWidget(kinexa);
    stack->pushViewController(dashboard, false);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    install->setFocus(Qt::TabFocusReason);
    QWidget licence;
    if (c.licence != Licence::None) {
      auto* accept = new QPushButton(QStringLiteral("Accept"), &licence);
      licence.show();
      QApplication::setActiveWindow(&licence);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&licence));
      accept->setFocus(Qt::TabFocusReason);
      if (c.licence == Licence::ClosedFirst) licence.hide();
    }
    auto* ready = new ProbePage("Ready");
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), ready);
    (new QVBoxLayout(ready))->addWidget(cancel);
    stack->pushViewController(ready, false);
    licence.hide();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    cancel->setFocus(Qt::TabFocusReason);
    if (c.openerHiddenMeanwhile) pod->hide();
    stack->popViewControllerAnimated(false);
    if (c.openerHiddenMeanwhile) {
      EXPECT_EQ(QApplication::focusWidget(), tools) << "the page's first control holds the focus meanwhile";
      if (c.userMovesOn) kinexa->setFocus(Qt::TabFocusReason);
      pod->show();
      QCoreApplication::processEvents();
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focusedAfter));
    stack->view()->setParent(nullptr);
  }
}

}  // namespace

#include "PageStackTest.moc"
