#include "client/UI/Widgets/ButtonKeys.h"

#include "client/Util/Texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

namespace button_keys {

namespace {

constexpr char kOperationCancel[] = "ostrelCancelsOperation";
constexpr char kEscapeAnswer[] = "ostrelEscapeAnswer";

// The one shown, enabled button of the window titled as Cancel is, or marked as an operation's
// Cancel or as a page's answer to Escape; null when there is none or more than one.
QAbstractButton* cancelButtonOf(QWidget* window) {
  const QString cancel = text("Cancel");
  QAbstractButton* found = nullptr;
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (!button->isVisible() || !button->isEnabled() ||
        (withoutMnemonics(button->text()) != cancel && !cancelsOperation(button) &&
         !button->property(kEscapeAnswer).toBool()))
      continue;
    if (found) return nullptr;
    found = button;
  }
  return found;
}

class ReturnPresses : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape that came up to the main window untaken (no control, no dialog wanted it).
    if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier) && watched->isWidgetType() &&
        qobject_cast<QMainWindow*>(watched) && !QApplication::activePopupWidget()) {
      QAbstractButton* cancel = cancelButtonOf(static_cast<QWidget*>(watched));
      if (!cancel) return false;
      if (!key->isAutoRepeat()) cancel->click();
      return true;
    }
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
      return false;
    // Once, for the control the key was sent to (the application sees it again on its way up).
    if (watched != QApplication::focusWidget()) return false;
    QAbstractButton* button = nullptr;
    if (auto* push = qobject_cast<QPushButton*>(watched); push && !push->autoDefault()) button = push;
    else if (auto* tool = qobject_cast<QToolButton*>(watched)) button = tool;
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    if (!key->isAutoRepeat()) button->click();
    return true;
  }
};

}  // namespace

void install() {
  static ReturnPresses* installed = nullptr;
  if (installed || !qApp) return;
  installed = new ReturnPresses(qApp);
  qApp->installEventFilter(installed);
}

void markOperationCancel(QAbstractButton* cancel, QLabel* text) {
  if (!cancel || !text) return;
  cancel->setProperty(kOperationCancel, true);
  if (auto* push = qobject_cast<QPushButton*>(cancel)) {
    push->setAutoDefault(false);
    push->setDefault(false);
  }
  text->setFocusPolicy(Qt::StrongFocus);
  QWidget::setTabOrder(text, cancel);
}

bool cancelsOperation(const QWidget* widget) { return widget && widget->property(kOperationCancel).toBool(); }

void markEscapeAnswer(QAbstractButton* button) {
  if (button) button->setProperty(kEscapeAnswer, true);
}

}  // namespace button_keys
