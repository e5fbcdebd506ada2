#include "client/external/PageStackController/PageStackController.h"

#include "client/UI/Util/UsageTelemetry.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace {
PageStackViewController* pageProtocol(QWidget* page) { return dynamic_cast<PageStackViewController*>(page); }
}  // namespace

PageStackController::PageStackController(const QRect& frame, QWidget* rootViewController, UsageTelemetry& telemetry)
    : mTelemetry(telemetry) {
  mView = new QWidget();
  mView->setObjectName(QStringLiteral("PageStackView"));
  mView->setGeometry(frame);
  mView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  QWidget* root = rootViewController;
  if (!root) {
    root = new QWidget();
    root->setObjectName(QStringLiteral("PageStackPlaceholder"));
  }
  adopt(root);
  mPages = {root};
  setAndPinSubview(mView, root);
  if (auto* page = pageProtocol(root)) page->viewWillAppear(false);
}

PageStackController::~PageStackController() {
  if (mAnimation) mAnimation->stop();
  // A view nobody else took along owns the pages.
  if (mView && !mView->parentWidget()) delete mView;
}

QString PageStackController::pageName(const QWidget* page) {
  if (!page) return {};
  if (const auto* named = dynamic_cast<const NamedPage*>(page)) {
    const QString name = named->recordedName();
    if (!name.isEmpty()) return name;
  }
  return QString::fromLatin1(page->metaObject()->className());
}

void PageStackController::adopt(QWidget* page) {
  if (page->parentWidget() != mView) {
    page->setParent(mView);
    page->hide();
  }
}

void PageStackController::setViewControllerToBeDisplayed(QWidget* page) {
  mToBeDisplayed = page;
  emit viewControllerToBeDisplayedChanged(page);
}

bool PageStackController::isAnimating() const {
  return mAnimation && mAnimation->state() == QAbstractAnimation::Running;
}

void PageStackController::finishAnimation() {
  if (!mAnimation) return;
  QParallelAnimationGroup* group = mAnimation;
  group->setCurrentTime(group->duration());  // lands at the end; finished() does the rest
  if (group->state() != QAbstractAnimation::Stopped) group->stop();
}

void PageStackController::postPopped(const QList<QWidget*>& removedTopDown) {
  for (QWidget* page : removedTopDown) {
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kPagePoppedNotification),
                                                       QVariant::fromValue(static_cast<QObject*>(page)));
  }
}

void PageStackController::releaseLater(const QList<QWidget*>& removed) {
  for (QWidget* page : removed) {
    if (!page || mPages.contains(page)) continue;
    mOpeners.remove(page);
    page->hide();
    page->deleteLater();
  }
}

namespace {

// The focus to the control that opened the page above, where it can take the focus again.
bool focusOpener(QWidget* page, QWidget* opener) {
  if (!page->isVisible() || !opener || !page->isAncestorOf(opener) || !opener->isVisible() || !opener->isEnabled() ||
      !(opener->focusPolicy() & Qt::TabFocus))
    return false;
  opener->setFocus(Qt::OtherFocusReason);
  return true;
}

// An opener hidden for a moment as its page shows again (its pod between two of its views while
// it checks): the focus, put on the page's first control meanwhile, goes to the opener once it is
// shown, unless the user has moved it on or the page went.
class FocusOpenerWhenShown : public QObject {
 public:
  FocusOpenerWhenShown(QWidget* page, QWidget* opener) : QObject(opener), mPage(page), mOpener(opener) {
    mPlaced = page->window()->focusWidget();
    opener->installEventFilter(this);
    page->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now && now != mPlaced) deleteLater();
    });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == mPage && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy)) deleteLater();
    if (watched == mOpener && event->type() == QEvent::Show) {
      // After the show, as the opener's own view settles.
      QTimer::singleShot(0, this, [this] {
        if (mPage && mPage->window()->focusWidget() == mPlaced) focusOpener(mPage, mOpener);
        deleteLater();
      });
    }
    return false;
  }

 private:
  QPointer<QWidget> mPage;
  QWidget* mOpener;
  QPointer<QWidget> mPlaced;
};

// The focus to the page's first control that Tab reaches, unless the page or a control of it has
// it already (the page gave it as it appeared: its default button, or itself while its controls
// are on their way). The Cancel of a running operation is never that control: one Return too many
// would end the operation (such a page's text takes the focus). A page with no such control leaves
// the focus where it is.
void focusFirstControlOf(QWidget* page) {
  if (!page->isVisible()) return;
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == page || page->isAncestorOf(focus)) && focus->isVisible()) return;
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
        w->focusProxy() || button_keys::cancelsOperation(w))
      continue;
    w->setFocus(Qt::TabFocusReason);
    return;
  }
}

}  // namespace

void PageStackController::transition(QWidget* from, QWidget* to, bool animated, bool push) {
  // Pages that left the stack with this change; they live until its completion step has run.
  QList<QPointer<QWidget>> leaving;
  for (QObject* child : mView->children()) {
    auto* page = qobject_cast<QWidget*>(child);
    if (page && !mPages.contains(page)) leaving << page;
  }
  adopt(to);
  mTelemetry.trackPageView(pageName(to));
  if (mDelegate) mDelegate->willShowViewController(*this, to, animated);
  if (auto* page = pageProtocol(to)) page->viewWillAppear(animated);
  if (auto* page = pageProtocol(from)) page->viewWillDisappear(animated);

  QPointer<QWidget> fromPage(from);
  QPointer<QWidget> toPage(to);
  QPointer<PageStackController> self(this);
  // A keyboard user whose focus was on the page that goes (or nowhere: a shortcut took them here)
  // goes on from the page that comes; a focus elsewhere (the navigation bar's button that was
  // pressed) stays.
  QWidget* focus = QApplication::focusWidget();
  const bool focusFollows = !focus || focus->isWindow() || (from && (from == focus || from->isAncestorOf(focus))) ||
                            focus == mView || (mView && mView->isAncestorOf(focus) && !to->isAncestorOf(focus));
  // The page covered keeps the control that opened the one above; the page shown again gives it
  // the focus back (a keyboard user goes on where they left), else its first control.
  // That control is the covered page's focus also while a window in front holds the keyboard
  // (the licence window the Install button opened, which pushed the page as it closed).
  QWidget* held = from ? from->window()->focusWidget() : nullptr;
  if (push && from && from != to && held && from->isAncestorOf(held)) mOpeners.insert(from, held);
  const QPointer<QWidget> opener = push ? nullptr : mOpeners.take(to);
  auto completion = [self, fromPage, toPage, leaving, focusFollows, opener](bool wasAnimated) {
    if (!self) return;
    if (self->mDelegate && toPage) self->mDelegate->didShowViewController(*self, toPage, wasAnimated);
    if (auto* page = pageProtocol(toPage)) page->viewDidAppear(wasAnimated);
    if (focusFollows && toPage && !focusOpener(toPage, opener)) {
      focusFirstControlOf(toPage);
      if (opener && toPage->isAncestorOf(opener)) new FocusOpenerWhenShown(toPage, opener);
    }
    if (auto* page = pageProtocol(fromPage)) page->viewDidDisappear(wasAnimated);
    QList<QWidget*> release;
    for (const auto& page : leaving) release << page.data();
    self->releaseLater(release);
  };

  finishAnimation();
  const int duration = UIConstants::scaledMilliseconds(kSlideMilliseconds / 1000.0);
  if (animated && duration > 0 && from && from != to && mView->width() > 0) {
    const int width = mView->width();
    to->setGeometry(QRect(QPoint(push ? width : -width, 0), mView->size()));
    to->show();
    to->raise();
    auto* group = new QParallelAnimationGroup(this);
    auto* in = new QPropertyAnimation(to, "pos", group);
    in->setDuration(duration);
    in->setEndValue(QPoint(0, 0));
    auto* out = new QPropertyAnimation(from, "pos", group);
    out->setDuration(duration);
    out->setEndValue(QPoint(push ? -width : width, 0));
    group->addAnimation(in);
    group->addAnimation(out);
    mAnimation = group;
    connect(group, &QAbstractAnimation::finished, this, [this, group, fromPage, toPage, completion] {
      if (toPage) setAndPinSubview(mView, toPage);
      if (fromPage && fromPage != toPage) {
        fromPage->hide();
        fromPage->move(0, 0);
      }
      group->deleteLater();
      QTimer::singleShot(0, this, [completion] { completion(true); });
    });
    group->start();
    return;
  }
  setAndPinSubview(mView, to);
  if (from && from != to) from->hide();
  completion(false);
}

void PageStackController::pushViewController(QWidget* page, bool animated) {
  if (!page) return;
  if (page == topViewController()) {
    DLOG_INFO("PageStackController - {} is already on top, not pushed", pageName(page));
    return;
  }
  DLOG_INFO("PageStackController - push {}", pageName(page));
  setViewControllerToBeDisplayed(page);
  QWidget* from = topViewController();
  mPages.append(page);
  transition(from, page, animated, true);
}

QWidget* PageStackController::popViewControllerAnimated(bool animated) {
  if (mPages.size() <= 1) return nullptr;
  QWidget* removed = mPages.takeLast();
  DLOG_INFO("PageStackController - pop {}", pageName(removed));
  postPopped({removed});
  setViewControllerToBeDisplayed(topViewController());
  transition(removed, topViewController(), animated, false);
  return removed;
}

QList<QWidget*> PageStackController::popToRootViewControllerAnimated(bool animated) {
  if (mPages.size() <= 1) return {};
  QWidget* root = mPages.first();
  QWidget* from = topViewController();
  QList<QWidget*> removed;
  for (QWidget* page : mPages)
    if (page != root) removed << page;
  mPages = {root};
  DLOG_INFO("PageStackController - pop to root {}", pageName(root));
  QList<QWidget*> topDown(removed.crbegin(), removed.crend());
  postPopped(topDown);
  setViewControllerToBeDisplayed(root);
  transition(from, root, animated, false);
  return removed;
}

QList<QWidget*> PageStackController::popToViewController(QWidget* page, bool animated) {
  if (!page || page == topViewController() || !mPages.contains(page)) return {};
  QWidget* from = topViewController();
  const qsizetype at = mPages.lastIndexOf(page);
  const QList<QWidget*> removed = mPages.mid(at + 1);
  mPages.resize(at + 1);
  DLOG_INFO("PageStackController - pop to {}", pageName(page));
  postPopped(QList<QWidget*>(removed.crbegin(), removed.crend()));
  setViewControllerToBeDisplayed(page);
  transition(from, page, animated, false);
  return removed;
}

void PageStackController::resetToRootAndPushViewController(QWidget* page, bool animated) {
  if (!page) return;
  DLOG_INFO("PageStackController - reset to root and push {}", pageName(page));
  setViewControllerToBeDisplayed(page);
  QWidget* visible = topViewController();
  QWidget* root = mPages.first();
  QList<QWidget*> removed;
  for (QWidget* p : mPages)
    if (p != root) removed << p;
  mPages = {root, page};
  postPopped(QList<QWidget*>(removed.crbegin(), removed.crend()));
  transition(visible, page, animated, true);
}

void PageStackController::setViewControllers(const QList<QWidget*>& pages, bool animated) {
  if (pages.isEmpty()) return;
  QWidget* visible = topViewController();
  QWidget* newTop = pages.last();
  const qsizetype oldIndex = mPages.indexOf(newTop);
  const bool push = oldIndex < 0 || oldIndex == mPages.size() - 1;
  mPages = pages;
  for (QWidget* page : mPages) adopt(page);
  transition(visible, newTop, animated, push);
}
