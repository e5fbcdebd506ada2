#include "client/UI/Widgets/PageFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace page_focus {

namespace {

// The view of a page stack (PageStackController) is named so.
constexpr char kPageStackView[] = "PageStackView";

// The nearest page the widget is on, or null.
QWidget* pageOf(const QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (parent && parent->objectName() == QLatin1String(kPageStackView)) return w;
  }
  return nullptr;
}

class Keeper : public QObject {
 public:
  explicit Keeper(QApplication* app) : QObject(app) {
    // Disabled already: Qt moves the focus on from a control as it disables it, before it tells
    // the control of the change.
    connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
      if (old && !old->isEnabled()) mHandingOn = old;
    });
  }

  // Sees every event of the program, of objects of every kind (the web engine's own are made
  // without run-time type information): the receiver is only compared with the controls it
  // follows, never asked what it is.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::EnabledChange || !watched) return false;
    QWidget* widget = nullptr;
    if (mHandingOn && watched == mHandingOn.data()) widget = mHandingOn;
    else if (mReturnTo && watched == mReturnTo.data()) widget = mReturnTo;
    if (!widget) return false;
    if (!widget->isEnabled() && widget == mHandingOn) {
      mHandingOn = nullptr;
      keepOnPage(widget);
    } else if (widget->isEnabled() && widget == mReturnTo) {
      mReturnTo = nullptr;
      if (mPage && QApplication::focusWidget() == mPage && widget->isVisible()) widget->setFocus(Qt::OtherFocusReason);
    }
    return false;
  }

 private:
  void keepOnPage(QWidget* control) {
    QWidget* page = pageOf(control);
    if (!page || !page->isEnabled() || !page->isVisible()) return;
    const QWidget* now = QApplication::focusWidget();
    // Another field of the page is where typing would go on anyway.
    if (now && now != page && page->isAncestorOf(now) && !qobject_cast<const QAbstractButton*>(now)) return;
    page->setFocus(Qt::OtherFocusReason);
    mReturnTo = control;
    mPage = page;
  }

  QPointer<QWidget> mHandingOn;
  QPointer<QWidget> mReturnTo;
  QPointer<QWidget> mPage;
};

Keeper* gKeeper = nullptr;

}  // namespace

void install() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (gKeeper || !app) return;
  gKeeper = new Keeper(app);
  app->installEventFilter(gKeeper);
}

}  // namespace page_focus
