#include "client/tests/support/AccessibleTree.h"

#include "client/UI/Widgets/ErrorButton.h"
#include "client/tests/support/PageInspector.h"

#include <QAccessible>
#include <QApplication>
#include <QMetaEnum>
#include <QWidget>

namespace accessible_tree {

namespace {

constexpr int kDeepest = 60;

QString roleName(QAccessible::Role role) {
  const char* name = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
  return name ? QString::fromLatin1(name) : QString::number(int(role));
}

// The widget of the object, or the nearest one above it (a list's row, a web page's document).
QWidget* widgetOf(QAccessibleInterface* node) {
  for (QAccessibleInterface* at = node; at; at = at->parent())
    if (auto* widget = qobject_cast<QWidget*>(at->object())) return widget;
  return nullptr;
}

// The object as a fault names it: its role, its name, and where its widget sits (the nearest
// widget of an object that is none, a list's row).
QString nameOf(QAccessibleInterface* node) {
  QString out =
      roleName(node->role()) + QStringLiteral(" \"") + node->text(QAccessible::Name).left(60) + QLatin1Char('"');
  if (QWidget* widget = widgetOf(node))
    out += QStringLiteral(" at ") + page_inspector::widgetPath(widget, widget->window());
  return out;
}

// Whether a listener meets something in the object: a name, or a shown part below it that has
// one (an empty strip of no height, a folded bar, reads as nothing).
bool reads(QAccessibleInterface* node, int depth) {
  if (!node || !node->isValid() || depth > kDeepest || node->state().invisible) return false;
  if (!node->text(QAccessible::Name).trimmed().isEmpty()) return true;
  for (int i = 0; i < node->childCount(); ++i)
    if (reads(node->child(i), depth + 1)) return true;
  return false;
}

struct Walk {
  QStringList faults;
  QStringList focused;
};

// `inFocus`: an object above this one is focused (a list whose current row is the one focused:
// one focus, read as the list and its row).
void check(QAccessibleInterface* node, int depth, Walk& walk, bool inFocus = false) {
  if (!node || !node->isValid() || depth > kDeepest) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;
  if (state.focusable && !state.disabled && node->text(QAccessible::Name).trimmed().isEmpty() &&
      node->role() != QAccessible::Window && node->role() != QAccessible::Dialog)
    walk.faults << QStringLiteral("%1: the focus can land on it and it has no name").arg(nameOf(node));
  // An error mark beside a field is an alert about it: read as a push button, the user hears a
  // button that does nothing to the form.
  if (qobject_cast<const ErrorButton*>(node->object()) && node->role() != QAccessible::AlertMessage)
    walk.faults << QStringLiteral("%1: an error mark read as something other than an alert").arg(nameOf(node));
  // The web engine reads a page's document as focused whenever the page holds its own focus,
  // whether or not its view has the program's: only the view's focus is the focus then.
  const QWidget* view = widgetOf(node);
  const bool engineFocus = node->role() == QAccessible::WebDocument && view && !view->hasFocus();
  if (state.focused && !inFocus && !engineFocus) walk.focused << nameOf(node);
  if (auto* widget = qobject_cast<QWidget*>(node->object())) {
    if (!widget->isVisible()) {
      walk.faults << QStringLiteral("%1: exposed as showing, but hidden").arg(nameOf(node));
    } else if (!widget->isWindow() && widget->size().isEmpty() && reads(node, depth)) {
      // Shown in a strip of no size: read, but never seen. (A part scrolled out of its view is
      // drawn, the view shows it when scrolled to.)
      walk.faults << QStringLiteral("%1: exposed as showing, but drawn nowhere (no size)").arg(nameOf(node));
      return;
    }
  }
  for (int i = 0; i < node->childCount(); ++i) check(node->child(i), depth + 1, walk, inFocus || state.focused);
}

void describeNode(QAccessibleInterface* node, int depth, QString& out) {
  if (!node || !node->isValid() || depth > kDeepest) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;
  QStringList states;
  if (state.focused) states << QStringLiteral("focused");
  if (state.selected) states << QStringLiteral("selected");
  if (state.checked) states << QStringLiteral("checked");
  if (state.disabled) states << QStringLiteral("disabled");
  if (state.expanded) states << QStringLiteral("expanded");
  if (state.focusable) states << QStringLiteral("focusable");
  out += QString(depth * 2, QLatin1Char(' ')) +
         QStringLiteral("%1 \"%2\"").arg(roleName(node->role()), node->text(QAccessible::Name).left(80));
  const QString description = node->text(QAccessible::Description);
  if (!description.isEmpty()) out += QStringLiteral(" (%1)").arg(description.left(80));
  const QString value = node->text(QAccessible::Value);
  if (!value.isEmpty() && node->role() != QAccessible::EditableText) out += QStringLiteral(" = %1").arg(value.left(40));
  if (!states.isEmpty()) out += QStringLiteral(" [") + states.join(QLatin1Char(' ')) + QLatin1Char(']');
  out += QLatin1Char('\n');
  for (int i = 0; i < node->childCount(); ++i) describeNode(node->child(i), depth + 1, out);
}

}  // namespace

QStringList faults() {
  Walk walk;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qApp);
  if (!root) return {QStringLiteral("the program has no accessibility tree")};
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* top = root->child(i);
    if (!top || !top->isValid() || top->state().invisible) continue;
    // A window the program shows; any other (a window a part of it draws into off the screen, as
    // the web engine's) is read as a frame all the same.
    auto* window = qobject_cast<QWidget*>(top->object());
    if (!window || !window->isVisible()) {
      walk.faults << QStringLiteral("%1 \"%2\": a window exposed as showing that the program does not show")
                         .arg(roleName(top->role()), top->text(QAccessible::Name));
      continue;
    }
    check(top, 0, walk);
  }
  if (walk.focused.size() > 1)
    walk.faults << QStringLiteral("%1 objects exposed as focused at once: %2")
                       .arg(walk.focused.size())
                       .arg(walk.focused.join(QStringLiteral("; ")));
  return walk.faults;
}

QString describe(QAccessibleInterface* node) {
  QString out;
  describeNode(node, 0, out);
  return out;
}

}  // namespace accessible_tree
