#include "client/UI/Widgets/AccessibleRoles.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace accessible_roles {

namespace {

constexpr char kRole[] = "ostrelAccessibleRole";
constexpr char kExpander[] = "ostrelAccessibleExpander";

QString withoutMnemonics(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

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
    if (t == QAccessible::Value && role() == QAccessible::ProgressBar)
      out = QString::number(currentValue().toDouble(), 'f', 0);
    return out;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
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

QAccessibleInterface* readingFor(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRole);
  if (!role.isValid()) return nullptr;
  return new RoleReading(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void setRole(QWidget* widget, QAccessible::Role role, bool expander) {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(readingFor); });
  widget->setProperty(kRole, int(role));
  widget->setProperty(kExpander, expander);
  // A reading made before (Qt makes one as a widget's text is first set) is dropped: the next one
  // is made with the role.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
      made && (made->role() != role || !dynamic_cast<RoleReading*>(made)))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QAccessible::Role roleOf(QWidget* widget) {
  QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(widget);
  return reading ? reading->role() : QAccessible::NoRole;
}

}  // namespace accessible_roles
