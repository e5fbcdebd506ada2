#include "client/UI/Widgets/DefaultButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace default_button {

namespace {

class ReturnPresses : public QObject {
 public:
  ReturnPresses(QWidget* page, QPushButton* button) : QObject(page), mPage(page) {
    setObjectName(QStringLiteral("defaultButtonKeys"));
    setButton(button);
  }
  void setButton(QPushButton* button) {
    if (mButton) mButton->removeEventFilter(this);
    mButton = button;
    // To see it enabled: a button not ready when its page was shown takes the focus then.
    mButton->installEventFilter(this);
  }

  void takeFocus() {
    if (!mPage->isVisible()) return;
    // Shown while another window was active (the licence window that led to it, closing): the
    // page takes the focus once its own window is active again, unless it gave a control the
    // focus itself. Whatever control of the page the activation lands on (the one after a
    // control of the page it replaced, Cancel say) is not the user's choice.
    if (!mPage->window()->isActiveWindow()) {
      const QWidget* given = mPage->window()->focusWidget();
      mAwaitingActivation = !(given && given->isVisible() && mPage->isAncestorOf(given));
      return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus && mPage->isAncestorOf(focus) && !mAwaitingActivation && !handedOn(focus)) return;
    mAwaitingActivation = false;
    for (QLineEdit* field : mPage->findChildren<QLineEdit*>())
      if (field->isVisible() && field->isEnabled() && !field->isReadOnly() && (field->focusPolicy() & Qt::TabFocus)) {
        field->setFocus(Qt::OtherFocusReason);
        return;
      }
    if (!mButton || !mButton->isVisible()) return;
    if (mButton->isEnabled()) {
      mButton->setFocus(Qt::OtherFocusReason);
      return;
    }
    // The default button is not ready yet (the page still checks something): the page holds the
    // focus itself, so that no other control of it (Cancel, next to the control of the page it
    // replaced) takes a Return meant for the default button; the button takes it once enabled.
    mPage->setFocus(Qt::OtherFocusReason);
  }

  // A button of the page other than its default that has the focus as the page shows got it
  // handed on as the control of the page it replaced went (the next in the focus chain: Cancel,
  // Back), unless the page gave it the focus itself before it was shown: not the user's choice,
  // and Return would press it.
  bool handedOn(QWidget* focus) const {
    auto* button = qobject_cast<QPushButton*>(focus);
    return button && button != mButton && focus != mGivenBeforeShow;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event's kind first: a button being destroyed is no QPushButton any more, and reading
    // the pointer to it as one (the comparison) is undefined then.
    if (event->type() == QEvent::EnabledChange && watched == mButton) {
      if (mButton->isEnabled() && mPage->isVisible() && QApplication::focusWidget() == mPage)
        mButton->setFocus(Qt::OtherFocusReason);
      return false;
    }
    if (watched != mPage) return false;
    // A page shown with the focus elsewhere (on the page it replaced) takes it: to its first
    // text field, else to its default button, so that typing and Return reach it; a control the
    // page gives the focus itself keeps it.
    if (event->type() == QEvent::Show) mGivenBeforeShow = mPage->focusWidget();
    if (event->type() == QEvent::Show || (event->type() == QEvent::WindowActivate && mAwaitingActivation)) {
      QTimer::singleShot(0, this, [this] { takeFocus(); });
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier) ||
        key->isAutoRepeat())
      return false;
    // A framed button with the focus is the one Return presses.
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        focused && focused != mButton && mPage->isAncestorOf(focused) && focused->isEnabled()) {
      focused->click();
      return true;
    }
    if (!mButton || !mButton->isVisible() || !mButton->isEnabled()) return false;
    mButton->click();
    return true;
  }

 private:
  QWidget* mPage;
  QPointer<QPushButton> mButton;
  QPointer<QWidget> mGivenBeforeShow;
  bool mAwaitingActivation = false;
};

}  // namespace

void set(QWidget* page, QPushButton* button) {
  button->setDefault(true);
  if (auto* keys = page->findChild<ReturnPresses*>(QStringLiteral("defaultButtonKeys"), Qt::FindDirectChildrenOnly))
    return keys->setButton(button);
  page->installEventFilter(new ReturnPresses(page, button));
}

}  // namespace default_button
