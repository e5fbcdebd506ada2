#pragma once
// The pages of one content area as a stack: the root page at the bottom, the visible page on
// top. Besides swapping the visible widget (a 0.15-second slide when animated) the stack
//   - records a page view with the usage-telemetry client every time a page is shown,
//   - tells the page shown and the page hidden before and after the change (PageStackViewController),
//   - posts "PagePoppedNotification" on the default notification centre for every page it takes
//     off, with the page (a QObject*) as the notification's object,
//   - announces the page about to be shown through viewControllerToBeDisplayedChanged().
//
// Pages are widgets; the stack's view is the parent of every page on it. A page that leaves the
// stack is deleted once its transition has finished, unless it is on the stack again by then.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QPropertyAnimation;
class QParallelAnimationGroup;
class QWidget;
class UsageTelemetry;

inline constexpr char kPagePoppedNotification[] = "PagePoppedNotification";

// What a page may want to hear; every call carries the change's `animated` flag.
class PageStackViewController {
 public:
  virtual ~PageStackViewController() = default;
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
};

// A page recorded under a name of its own rather than its class's (a stand-in for a page the
// program lacks, a pod made under a name): pageName() gives that name when it is not empty.
class NamedPage {
 public:
  virtual ~NamedPage() = default;
  virtual QString recordedName() const = 0;
};

class PageStackController;

class PageStackControllerDelegate {
 public:
  virtual ~PageStackControllerDelegate() = default;
  virtual void willShowViewController(PageStackController& /*stack*/, QWidget* /*page*/, bool /*animated*/) {}
  virtual void didShowViewController(PageStackController& /*stack*/, QWidget* /*page*/, bool /*animated*/) {}
};

class PageStackController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSlideMilliseconds = 150;

  // Without a root page an empty placeholder page is the root. The root gets viewWillAppear
  // (not animated) and nothing else; no page view is recorded for it until it is shown again.
  PageStackController(const QRect& frame, QWidget* rootViewController, UsageTelemetry& telemetry);
  ~PageStackController() override;

  // The stack's view: its only visible child is the top page, filling it.
  QWidget* view() const { return mView; }

  QWidget* topViewController() const { return mPages.isEmpty() ? nullptr : mPages.last(); }
  QWidget* visibleViewController() const { return topViewController(); }
  QList<QWidget*> viewControllers() const { return mPages; }
  QWidget* viewControllerToBeDisplayed() const { return mToBeDisplayed; }
  PageStackControllerDelegate* delegate() const { return mDelegate; }
  void setDelegate(PageStackControllerDelegate* delegate) { mDelegate = delegate; }

  // The name a page view is recorded under: a NamedPage's name when it has one, else the page's
  // class name.
  static QString pageName(const QWidget* page);

  // Refused (logged, nothing else) when the page is the top page already.
  void pushViewController(QWidget* page, bool animated);
  // The page removed, or null when only the root is left.
  QWidget* popViewControllerAnimated(bool animated);
  // The pages removed, lowest first; empty when only the root is left.
  QList<QWidget*> popToRootViewControllerAnimated(bool animated);
  // The pages above `page`, lowest first; empty when it is visible or not on the stack.
  QList<QWidget*> popToViewController(QWidget* page, bool animated);
  // The stack becomes the root and `page`; the page slides in as for a push.
  void resetToRootAndPushViewController(QWidget* page, bool animated);
  // Replaces the whole list; announces nothing and posts no page-popped notification.
  void setViewControllers(const QList<QWidget*>& pages, bool animated = false);

  // True while a slide runs.
  bool isAnimating() const;
  // Ends a running slide at once (its completion step still comes from the event loop).
  void finishAnimation();

 signals:
  void viewControllerToBeDisplayedChanged(QWidget* page);

 protected:
  void setViewControllerToBeDisplayed(QWidget* page);

 private:
  void transition(QWidget* from, QWidget* to, bool animated, bool push);
  void postPopped(const QList<QWidget*>& removedTopDown);
  void releaseLater(const QList<QWidget*>& removed);
  void adopt(QWidget* page);

  QPointer<QWidget> mView;  // null once its owner deleted it
  QList<QWidget*> mPages;
  QPointer<QWidget> mToBeDisplayed;
  UsageTelemetry& mTelemetry;
  PageStackControllerDelegate* mDelegate = nullptr;
  QPointer<QParallelAnimationGroup> mAnimation;
  // Per page covered by a push, the control of it that had the focus (the one that opened the
  // page above): it takes the focus again when the page shows again.
  QHash<const QWidget*, QPointer<QWidget>> mOpeners;
};
