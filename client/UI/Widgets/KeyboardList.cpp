#include "client/UI/Widgets/KeyboardList.h"

#include "client/UI/Widgets/AccessibleRoles.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace keyboard_list {

namespace {

constexpr char kKeys[] = "ostrelKeyboardListKeys";
constexpr char kTabPolicy[] = "ostrelKeyboardListTabPolicy";
constexpr int kPageRows = 5;

class ListKeys : public QObject {
 public:
  ListKeys(QWidget* list, QList<QWidget*> rows, std::function<void(int)> select)
      : QObject(list), mList(list), mRows(std::move(rows)), mSelect(std::move(select)) {
    setObjectName(QLatin1String(kKeys));
    for (QWidget* row : std::as_const(mRows)) {
      row->installEventFilter(this);
      accessible_roles::setRole(row, QAccessible::ListItem);
      for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
        button->setProperty(kTabPolicy, int(button->focusPolicy()));
    }
    setCurrent(0);
    // The rows follow one another in the focus chain, each with its own buttons after it (Qt
    // orders only widgets that take the focus).
    QWidget* previous = nullptr;
    for (QWidget* row : std::as_const(mRows)) {
      if (previous) QWidget::setTabOrder(previous, row);
      previous = row;
      for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
        if (button->focusPolicy() == Qt::NoFocus) continue;
        QWidget::setTabOrder(previous, button);
        previous = button;
      }
    }
    mLast = previous;
  }

  QWidget* last() const { return mLast; }

  void setCurrent(int index) {
    if (index < 0 || index >= mRows.size()) return;
    mCurrent = index;
    for (int i = 0; i < mRows.size(); ++i) {
      const bool current = i == mCurrent;
      mRows[i]->setFocusPolicy(current ? Qt::StrongFocus : Qt::ClickFocus);
      // Only the current row's buttons are Tab stops: the list is one stop, not one per row.
      for (QAbstractButton* button : mRows[i]->findChildren<QAbstractButton*>()) {
        const auto own = Qt::FocusPolicy(button->property(kTabPolicy).toInt());
        if (own != Qt::NoFocus) button->setFocusPolicy(current ? own : Qt::ClickFocus);
      }
    }
  }

  void setCurrent(QWidget* row) { setCurrent(int(mRows.indexOf(row))); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* row = qobject_cast<QWidget*>(watched);
    const int index = int(mRows.indexOf(row));
    if (index < 0) return false;
    if (event->type() == QEvent::FocusIn) {
      setCurrent(index);
      for (QWidget* w = mList; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
          area->ensureWidgetVisible(row, 0, 0);
          break;
        }
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    int next = -1;
    switch (key->key()) {
      case Qt::Key_Up: next = index - 1; break;
      case Qt::Key_Down: next = index + 1; break;
      case Qt::Key_Home: next = 0; break;
      case Qt::Key_End: next = int(mRows.size()) - 1; break;
      case Qt::Key_PageUp: next = index - kPageRows; break;
      case Qt::Key_PageDown: next = index + kPageRows; break;
      case Qt::Key_Space:
        if (!key->isAutoRepeat() && mSelect) mSelect(index);
        return true;
      default: return false;
    }
    next = std::clamp(next, 0, int(mRows.size()) - 1);
    if (next != index) {
      setCurrent(next);
      mRows[next]->setFocus(Qt::TabFocusReason);
    }
    if (mSelect) mSelect(next);
    return true;
  }

 private:
  QWidget* mList;
  QList<QWidget*> mRows;
  std::function<void(int)> mSelect;
  int mCurrent = 0;
  QWidget* mLast = nullptr;
};

ListKeys* keysOf(QWidget* row) {
  for (QWidget* w = row ? row->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* keys = w->findChild<ListKeys*>(QLatin1String(kKeys), Qt::FindDirectChildrenOnly)) return keys;
  return nullptr;
}

}  // namespace

QWidget* install(QWidget* list, const QList<QWidget*>& rows, std::function<void(int)> select) {
  accessible_roles::setRole(list, QAccessible::List);
  return (new ListKeys(list, rows, std::move(select)))->last();
}

void setName(QWidget* row, const QString& name) { row->setAccessibleName(name); }

void setSelected(QWidget* row, bool selected) {
  accessible_roles::setSelected(row, selected);
  if (selected)
    if (ListKeys* keys = keysOf(row)) keys->setCurrent(row);
}

}  // namespace keyboard_list
