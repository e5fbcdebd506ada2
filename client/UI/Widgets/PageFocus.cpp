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
  using QObject::QObject;

  // Sees every event of the program: it looks at the event's type before its receiver, which
  // may be an object being made or taken apart (its events are none of these two).
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusOut && type != QEvent::EnabledChange) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (type) {
      case QEvent::FocusOut:
        // Disabled already: Qt moves the focus on from a control as it disables it, before it
        // tells the control of the change.
        if (!widget->isEnabled()) mHandingOn = widget;
        break;
      case QEvent::EnabledChange:
        if (!widget->isEnabled() && widget == mHandingOn) {
          mHandingOn = nullptr;
          keepOnPage(widget);
        } else if (widget->isEnabled() && widget == mReturnTo) {
          mReturnTo = nullptr;
          if (mPage && QApplication::focusWidget() == mPage && widget->isVisible())
            widget->setFocus(Qt::OtherFocusReason);
        }
        break;
      default: break;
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
  if (gKeeper || !qApp) return;
  gKeeper = new Keeper(qApp);
  qApp->installEventFilter(gKeeper);
}

}  // namespace page_focus
