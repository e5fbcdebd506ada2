#include "client/UI/Widgets/FocusRing.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QWidget>

namespace focus_ring {

namespace {

constexpr int kOutset = 3;

class FocusRing : public QWidget {
 public:
  explicit FocusRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
};

// Controls that show their focus themselves (a caret, a highlighted row or tab). A plain scroll
// area (a page's pods, the hub's tiles), which Tab reaches for its arrow keys, shows none.
bool showsOwnFocus(const QWidget* widget) {
  const bool scrollArea = qobject_cast<const QAbstractScrollArea*>(widget) && !qobject_cast<const QScrollArea*>(widget);
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) || scrollArea ||
      qobject_cast<const QTabBar*>(widget) || widget->inherits("QWebEngineView"))
    return true;
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

class Watcher : public QObject {
 public:
  using QObject::QObject;
  QPointer<FocusRing> ring;
  QPointer<QWidget> target;
  // Whether the user's last press was a key: focus that moves on its own after a click (a page
  // replacing the one clicked hands it on as if by Tab) draws no ring.
  bool lastPressByKey = true;

  void place() {
    if (!target || !ring) return;
    QWidget* parent = target->parentWidget();
    if (!parent || !target->isVisible() || target->size().isEmpty()) return ring->hide();
    if (ring->parentWidget() != parent) ring->setParent(parent);
    // Around the control, or along its edges where it fills its parent (a tile of a grid
    // without margins): all four sides show.
    ring->setGeometry(target->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset).intersected(parent->rect()));
    ring->show();
    ring->raise();
  }

  void showAround(QWidget* widget) {
    target = widget;
    QWidget* parent = widget->parentWidget();
    if (!parent || widget->isWindow()) return hide();
    if (!ring) ring = new FocusRing(parent);
    place();
  }

  void hide() {
    if (ring) ring->hide();
  }

  // Sees every event of the program, of objects of every kind (the web engine's own are made
  // without run-time type information): the receiver is only compared with widgets known to be
  // ones, never asked what it is.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        // A widget takes the focus before it is told so.
        QWidget* widget = QApplication::focusWidget();
        if (!widget || watched != widget) break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byKey = lastPressByKey && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                              reason == Qt::ShortcutFocusReason);
        const bool back = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (showsOwnFocus(widget) || (!byKey && !(back && widget == target))) {
          target = nullptr;
          hide();
        } else {
          showAround(widget);
        }
        break;
      }
      case QEvent::KeyPress: lastPressByKey = true; break;
      case QEvent::MouseButtonPress: lastPressByKey = false; break;
      case QEvent::FocusOut:
        if (watched == target) hide();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::ParentChange:
        if (watched == target && target->hasFocus()) place();
        break;
      case QEvent::Hide:
        if (watched == target) hide();
        break;
      default: break;
    }
    return false;
  }
};

Watcher* gWatcher = nullptr;

}  // namespace

void install() {
  if (gWatcher || !qApp) return;
  gWatcher = new Watcher(qApp);
  qApp->installEventFilter(gWatcher);
}

QWidget* shownRing() {
  return gWatcher && gWatcher->ring && gWatcher->ring->isVisible() ? gWatcher->ring.data() : nullptr;
}

}  // namespace focus_ring
