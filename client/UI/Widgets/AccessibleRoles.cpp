#include "client/UI/Widgets/AccessibleRoles.h"

#include "client/Util/Texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace accessible_roles {

namespace {

constexpr char kRole[] = "ostrelAccessibleRole";
constexpr char kExpander[] = "ostrelAccessibleExpander";
constexpr char kSelected[] = "ostrelAccessibleSelected";
constexpr char kNamedBy[] = "ostrelAccessibleNamedBy";
constexpr char kActionOn[] = "ostrelAccessibleActionOn";

class RoleReading : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  RoleReading(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {
    if (qobject_cast<QAbstractButton*>(widget)) {
      addControllingSignal(QStringLiteral("clicked(bool)"));
      addControllingSignal(QStringLiteral("toggled(bool)"));
    }
  }

  QString text(QAccessible::Text t) const override {
    QString out = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && out.isEmpty())
      if (const auto* button = qobject_cast<const QAbstractButton*>(widget()))
        out = withoutMnemonics(button->text()).trimmed();
    const bool ownName = !widget()->accessibleName().isEmpty();
    if (t == QAccessible::Name && !ownName && widget()->parentWidget())
      if (const QVariant by = widget()->property(kNamedBy); by.isValid())
        if (const auto* label =
                widget()->parentWidget()->findChild<const QLabel*>(by.toString(), Qt::FindDirectChildrenOnly)) {
          const QString thing = label->text().trimmed();
          if (widget()->property(kActionOn).toBool()) out = ::actionOn(out, thing);
          else if (out.isEmpty()) out = thing;
        }
    if (t == QAccessible::Value && role() == QAccessible::ProgressBar)
      out = QString::number(currentValue().toDouble(), 'f', 0);
    return out;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (role() == QAccessible::ListItem) {
      s.selectable = true;
      s.selected = widget()->property(kSelected).toBool();
      return s;
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget());
    if (!button) return s;
    if (role() == QAccessible::PageTab) {
      s.selectable = true;
      s.selected = button->isChecked();
    } else if (widget()->property(kExpander).toBool()) {
      s.expandable = true;
      s.expanded = button->isChecked();
      s.collapsed = !button->isChecked();
    } else if (button->isCheckable()) {
      s.checkable = true;
      s.checked = button->isChecked();
    }
    return s;
  }

  bool pressable() const {
    const QAccessible::Role r = role();
    return r == QAccessible::Button || r == QAccessible::Link || r == QAccessible::PageTab;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (pressable() && widget()->isEnabled()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name != pressAction() || !pressable() || !widget()->isEnabled()) return QAccessibleWidget::doAction(name);
    if (auto* button = qobject_cast<QAbstractButton*>(widget())) return button->click();
    // A tile opens as Space opens it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(widget(), &press);
    QCoreApplication::sendEvent(widget(), &release);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // A gauge is read, not set.
  QVariant currentValue() const override { return bounded("value", 0); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return bounded("maximum", 100); }
  QVariant minimumValue() const override { return bounded("minimum", 0); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  QVariant bounded(const char* name, double fallback) const {
    const QVariant v = widget()->property(name);
    return v.isValid() ? v.toDouble() : fallback;
  }
};

// A tab bar's tabs as a screen reader reads them. Qt's own reading has the current tab focused
// whether or not the bar has the focus, so a page's tab read as focused while the focus was on a
// control of the page; here a tab is focused only while the bar has the focus and it is current.
class TabReading : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabReading(QTabBar* bar, int index) : mBar(bar), mIndex(index) {}

  bool isValid() const override { return mBar && mIndex < mBar->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(mBar.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name: {
        const QString name = mBar->accessibleTabName(mIndex);
        return name.isEmpty() ? withoutMnemonics(mBar->tabText(mIndex)) : name;
      }
      case QAccessible::Description: return mBar->tabToolTip(mIndex);
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = mBar->tabRect(mIndex);
    return QRect(mBar->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.focusable = mBar->focusPolicy() != Qt::NoFocus;
    s.selected = mIndex == mBar->currentIndex();
    s.focused = s.selected && mBar->hasFocus();
    s.disabled = !mBar->isTabEnabled(mIndex) || !mBar->isEnabled();
    s.invisible = !mBar->isVisible() || !mBar->isTabVisible(mIndex);
    s.offscreen = s.invisible || !mBar->rect().intersects(mBar->tabRect(mIndex));
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) mBar->setCurrentIndex(mIndex);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> mBar;
  int mIndex;
};

class TabBarReading : public QAccessibleWidget {
 public:
  explicit TabBarReading(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~TabBarReading() override {
    for (const QAccessible::Id id : std::as_const(mTabs)) QAccessible::deleteAccessibleInterface(id);
  }

  QTabBar* bar() const { return static_cast<QTabBar*>(object()); }
  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= bar()->count()) return nullptr;
    if (const auto it = mTabs.constFind(index); it != mTabs.cend()) return QAccessible::accessibleInterface(*it);
    auto* tab = new TabReading(bar(), index);
    mTabs.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = mTabs.cbegin(); it != mTabs.cend(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = bar()->mapFromGlobal(QPoint(x, y));
    const int index = bar()->tabAt(at);
    return index >= 0 ? child(index) : nullptr;
  }

 private:
  mutable QHash<int, QAccessible::Id> mTabs;
};

// A list's current row as a screen reader reads it. Qt reads the current row of every list as
// focused, whether or not the list has the focus, so that a page of four lists read four rows as
// focused at once: a list of such a page keeps its current row aside while it has no focus (set
// while it had the focus, or by the page) and takes it back with the focus. The selection, which
// the page reads, stays; the list is told nothing of either change (its signals are held), as
// nothing changed for the user.
class CurrentRowFollowsFocus : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut && type != QEvent::Show) return false;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view || !view->selectionModel()) return false;
    follow(view);
    if (type == QEvent::FocusIn) takeBack(view);
    else if (!view->hasFocus()) putAside(view);
    return false;
  }

 private:
  static constexpr char kKeptRow[] = "ostrelKeptCurrentRow";
  static constexpr char kFollowed[] = "ostrelFollowedSelection";

  // A current row the page sets while the list has no focus goes aside too, once the page's own
  // work of the moment is done.
  void follow(QAbstractItemView* view) {
    QItemSelectionModel* selection = view->selectionModel();
    if (view->property(kFollowed).value<QObject*>() == selection) return;
    view->setProperty(kFollowed, QVariant::fromValue<QObject*>(selection));
    const QPointer<QAbstractItemView> guard(view);
    connect(
        selection, &QItemSelectionModel::currentChanged, this,
        [guard, selection] {
          if (guard && guard->selectionModel() == selection && !guard->hasFocus()) putAside(guard);
        },
        Qt::QueuedConnection);
  }

  static void putAside(QAbstractItemView* view) {
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection->currentIndex().isValid()) return;
    const QSignalBlocker quiet(selection);
    view->setProperty(kKeptRow, QVariant::fromValue(QPersistentModelIndex(selection->currentIndex())));
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }

  static void takeBack(QAbstractItemView* view) {
    QItemSelectionModel* selection = view->selectionModel();
    const QVariant kept = view->property(kKeptRow);
    view->setProperty(kKeptRow, QVariant());
    if (selection->currentIndex().isValid() || !kept.isValid()) return;
    const QPersistentModelIndex row = kept.value<QPersistentModelIndex>();
    if (!row.isValid() || row.model() != view->model()) return;
    const QSignalBlocker quiet(selection);
    selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
  }
};

// Qt asks the factory for objects of every kind, the web engine's own among them, which are made
// without run-time type information: the undefined-behaviour checker cannot check a call on them,
// and the question is answered from Qt's own data, not from the object's type.
__attribute__((no_sanitize("vptr"))) bool isWidget(const QObject* object) { return object->isWidgetType(); }

QAccessibleInterface* readingFor(const QString&, QObject* object) {
  if (!object || !isWidget(object)) return nullptr;
  if (auto* bar = qobject_cast<QTabBar*>(object)) return new TabBarReading(bar);
  const QVariant role = object->property(kRole);
  if (!role.isValid()) return nullptr;
  return new RoleReading(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void install() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(readingFor); });
}

void currentRowFollowsFocus(QAbstractItemView* view) {
  if (!view) return;
  // From its showing on (the page sets its current rows before).
  view->installEventFilter(new CurrentRowFollowsFocus(view));
}

void setRole(QWidget* widget, QAccessible::Role role, bool expander) {
  install();
  widget->setProperty(kRole, int(role));
  widget->setProperty(kExpander, expander);
  // A reading made before (Qt makes one as a widget's text is first set) is dropped: the next one
  // is made with the role.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
      made && (made->role() != role || !dynamic_cast<RoleReading*>(made)))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setSelected(QWidget* widget, bool selected) {
  if (widget->property(kSelected).toBool() == selected) return;
  widget->setProperty(kSelected, selected);
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

void setRoleNamedBy(QWidget* widget, QAccessible::Role role, const QString& labelName, bool actionOn) {
  widget->setProperty(kNamedBy, labelName);
  widget->setProperty(kActionOn, actionOn);
  setRole(widget, role);
}

QAccessible::Role roleOf(QWidget* widget) {
  QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(widget);
  return reading ? reading->role() : QAccessible::NoRole;
}

}  // namespace accessible_roles
