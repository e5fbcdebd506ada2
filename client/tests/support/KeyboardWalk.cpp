#include "client/tests/support/KeyboardWalk.h"

#include "client/tests/support/PageInspector.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTest>
#include <QWidget>
#include <utility>

namespace keyboard_walk {

namespace {

// Tab presses without the focus moving before the walk calls it a trap; a table that walks its
// cells by Tab leaves them at its last cell.
constexpr int kTrapPresses = 200;
// Tab presses in all, for the largest window.
constexpr int kMostPresses = 2000;

bool works(const QWidget* widget, const QWidget* window) {
  return widget->isVisibleTo(window) && widget->isVisible() && widget->isEnabled();
}

QWidget* firstFocus(QWidget* window) {
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if (works(w, window) && (w->focusPolicy() & Qt::TabFocus) && w->window() == window) return w;
  return nullptr;
}

QString fault(const QWidget* widget, const QWidget* window, const QString& what) {
  return QStringLiteral("%1: %2").arg(page_inspector::widgetPath(widget, window), what);
}

// Space presses the button down (its release would click it, or tick the box).
bool spacePresses(QAbstractButton* button) {
  const QSignalBlocker blocker(button);
  QTest::keyPress(button, Qt::Key_Space);
  const bool pressed = button->isDown();
  button->setDown(false);
  return pressed;
}

bool arrowMovesCombo(QComboBox* combo) {
  if (combo->count() < 2) return true;
  const QSignalBlocker blocker(combo);
  const int before = combo->currentIndex();
  QTest::keyClick(combo, before + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
  const bool moved = combo->currentIndex() != before;
  combo->setCurrentIndex(before);
  return moved;
}

bool arrowMovesList(QAbstractItemView* view) {
  const QAbstractItemModel* model = view->model();
  if (!model || model->rowCount(view->rootIndex()) < 2) return true;
  QItemSelectionModel* selection = view->selectionModel();
  const QSignalBlocker viewBlocker(view);
  const QSignalBlocker selectionBlocker(selection);
  const QModelIndex before = selection->currentIndex();
  const QItemSelection selected = selection->selection();
  const QModelIndex first = model->index(0, 0, view->rootIndex());
  selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  QTest::keyClick(view, Qt::Key_Down);
  const bool moved = selection->currentIndex() != first;
  selection->setCurrentIndex(before, QItemSelectionModel::NoUpdate);
  selection->select(selected, QItemSelectionModel::ClearAndSelect);
  return moved;
}

template <typename Ranged>
bool arrowMovesValue(Ranged* control) {
  const QSignalBlocker blocker(control);
  const int before = control->value();
  QTest::keyClick(control, before < control->maximum() ? Qt::Key_Up : Qt::Key_Down);
  const bool moved = control->value() != before;
  control->setValue(before);
  return moved;
}

bool arrowMovesSpinBox(QAbstractSpinBox* spin) {
  const QSignalBlocker blocker(spin);
  const QString before = spin->text();
  for (const auto& [key, back] : {std::pair{Qt::Key_Up, Qt::Key_Down}, std::pair{Qt::Key_Down, Qt::Key_Up}}) {
    QTest::keyClick(spin, key);
    if (spin->text() != before) {
      QTest::keyClick(spin, back);
      return true;
    }
  }
  return false;
}

bool typingFills(QLineEdit* edit) {
  if (edit->isReadOnly()) return true;
  const QSignalBlocker blocker(edit);
  const QString before = edit->text();
  edit->end(false);
  QTest::keyClicks(edit, QStringLiteral("1a"));
  const bool typed = edit->text() != before;
  edit->setText(before);
  return typed;
}

// The fault of a control that its key does not move, or empty.
QString keyFault(QWidget* control, const QWidget* window) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    // With its signals blocked, a button with a menu does not open it.
    return spacePresses(button) ? QString() : fault(control, window, QStringLiteral("Space does not press it"));
  }
  if (auto* combo = qobject_cast<QComboBox*>(control))
    return arrowMovesCombo(combo) ? QString()
                                  : fault(control, window, QStringLiteral("the arrow keys do not change its choice"));
  if (auto* view = qobject_cast<QAbstractItemView*>(control))
    return arrowMovesList(view) ? QString()
                                : fault(control, window, QStringLiteral("the arrow keys do not move between its rows"));
  if (auto* slider = qobject_cast<QAbstractSlider*>(control))
    return arrowMovesValue(slider) ? QString()
                                   : fault(control, window, QStringLiteral("the arrow keys do not change its value"));
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
    return arrowMovesSpinBox(spin) ? QString()
                                   : fault(control, window, QStringLiteral("the arrow keys do not change its value"));
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    return typingFills(edit) ? QString() : fault(control, window, QStringLiteral("typing does not fill it"));
  return {};
}

// A radio button of an exclusive group is reached through the group: Tab goes to its checked
// button, the arrow keys to the others.
bool reachedThroughGroup(const QWidget* control, const QSet<QWidget*>& reached) {
  const auto* radio = qobject_cast<const QRadioButton*>(control);
  if (!radio || !radio->autoExclusive()) return false;
  for (QWidget* w : reached)
    if (qobject_cast<QRadioButton*>(w) && w->parentWidget() == radio->parentWidget()) return true;
  return false;
}

}  // namespace

QList<QWidget*> tabOrder(QWidget* window) {
  QList<QWidget*> order;
  QApplication::processEvents();
  QWidget* start = window->focusWidget();
  // A page that holds the focus itself (its default button not ready yet) is left by Tab, as the
  // user does; the walk starts where that lands.
  if (start && works(start, window) && !(start->focusPolicy() & Qt::TabFocus)) {
    QTest::keyClick(start, Qt::Key_Tab);
    start = window->focusWidget();
  }
  if (!start || !works(start, window) || !(start->focusPolicy() & Qt::TabFocus)) {
    start = firstFocus(window);
    if (!start) return order;
    start->setFocus(Qt::TabFocusReason);
  }
  QWidget* current = window->focusWidget();
  int still = 0;
  for (int presses = 0; current && presses < kMostPresses; ++presses) {
    if (!order.contains(current)) order << current;
    QTest::keyClick(current, Qt::Key_Tab);
    QWidget* next = window->focusWidget();
    if (next == current) {
      if (++still >= kTrapPresses) break;
      continue;
    }
    still = 0;
    if (next == order.first()) break;
    current = next;
  }
  return order;
}

bool tabTo(QWidget* window, QWidget* target) {
  QApplication::processEvents();
  for (int presses = 0; presses < kMostPresses && window->focusWidget() != target; ++presses) {
    QWidget* from = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(from, Qt::Key_Tab);
  }
  return window->focusWidget() == target;
}

QStringList faults(QWidget* window) {
  QStringList out;
  const QList<QWidget*> order = tabOrder(window);
  const QSet<QWidget*> reached(order.cbegin(), order.cend());
  if (!order.isEmpty() && window->focusWidget() == order.last() && order.size() > 1)
    out << fault(order.last(), window, QStringLiteral("Tab does not leave it (a keyboard trap)"));
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (!page_inspector::controlKind(control) || !works(control, window)) continue;
    // A control whose focus goes to another (its proxy) is reached with it.
    QWidget* focus = control->focusProxy() ? control->focusProxy() : control;
    if (!reached.contains(focus) && !reachedThroughGroup(control, reached)) {
      out << fault(control, window,
                   QStringLiteral("Tab never reaches it; fix: give it Qt::StrongFocus (or Qt::TabFocus) and a place "
                                  "in the window's tab order"));
      continue;
    }
    const QString key = keyFault(control, window);
    if (!key.isEmpty()) out << key;
  }
  // Last, as it ends the window: a dialog closes on Escape.
  if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    QApplication::processEvents();
    if (dialog->isVisible())
      out << fault(window, window,
                   QStringLiteral("Escape does not close it; fix: let Escape reject the window (its Cancel or Close)"));
  }
  return out;
}

}  // namespace keyboard_walk
