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

// The way out that Escape takes of a page shown without a Cancel (a child of the page).
class EscapeLeaves : public QObject {
 public:
  static constexpr char kName[] = "ostrelEscapeLeaves";
  EscapeLeaves(QWidget* page, std::function<void()> leave) : QObject(page), mPage(page), mLeave(std::move(leave)) {
    setObjectName(QString::fromLatin1(kName));
  }
  QWidget* page() const { return mPage; }
  void leave() const {
    if (mLeave) mLeave();
  }

 private:
  QWidget* mPage;
  std::function<void()> mLeave;
};

// The one shown, enabled button of the window titled as Cancel is, or marked as an operation's
// Cancel; null when there is none or more than one (`several` tells which).
QAbstractButton* cancelButtonOf(QWidget* window, bool& several) {
  const QString cancel = text("Cancel");
  QAbstractButton* found = nullptr;
  several = false;
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (!button->isVisible() || !button->isEnabled() ||
        (withoutMnemonics(button->text()) != cancel && !cancelsOperation(button)))
      continue;
    if (found) {
      several = true;
      return nullptr;
    }
    found = button;
  }
  return found;
}

// The way out of the one shown page that has one; null with none (or several).
const EscapeLeaves* wayOutOf(QWidget* window) {
  const EscapeLeaves* found = nullptr;
  // Found by name: the class has no meta-object of its own to find it by.
  for (const QObject* child : window->findChildren<QObject*>(QString::fromLatin1(EscapeLeaves::kName))) {
    const auto* way = dynamic_cast<const EscapeLeaves*>(child);
    if (!way || !way->page()->isVisible()) continue;
    if (found) return nullptr;
    found = way;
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
      auto* window = static_cast<QWidget*>(watched);
      bool several = false;
      QAbstractButton* cancel = cancelButtonOf(window, several);
      if (cancel) {
        if (!key->isAutoRepeat()) cancel->click();
        return true;
      }
      const EscapeLeaves* way = several ? nullptr : wayOutOf(window);
      if (!way) return false;
      if (!key->isAutoRepeat()) way->leave();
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

void setEscapeLeaves(QWidget* page, std::function<void()> leave) {
  if (page) new EscapeLeaves(page, std::move(leave));
}

}  // namespace button_keys
