#pragma once
// What a screen reader calls the program's own widgets that Qt has no reading for: a tile the user
// opens as a whole is a button, a link is a link, a gauge a progress bar, a tab button a page tab,
// a disclosure button an expander, a row of the program's own lists a list item. The widget keeps its class; its
// reading is its role, its name (its accessible name, else a button's title) and, for a button, the press action (a
// tile is pressed as Space presses it). Only widgets of the program's own classes take a role: Qt reads its own classes
// itself.

#include <QAccessible>

class QAbstractItemView;
class QWidget;

namespace accessible_roles {

// Puts the program's readings in place before the first widget is read (once): those of the
// widgets given a role below, and the program's reading of Qt's tab bars, whose tabs are focused
// only while the bar has the focus.
void install();

// The list's current row is read as focused only while the list has the focus (it is kept aside
// meanwhile, its selection untouched): for a page of several lists, of which Qt would read every
// current row as focused at once.
void currentRowFollowsFocus(QAbstractItemView* view);

// Gives `widget` its role; before the first reading of it (a screen reader's, or a test's).
// A button with the role Button and the `expander` flag reads as expandable, expanded while it
// is checked; a page tab reads as selected while it is checked. A progress bar reads its value
// from the widget's "value", "minimum" and "maximum" properties (0 to 100 when it has none).
void setRole(QWidget* widget, QAccessible::Role role, bool expander = false);

// Whether a widget with the role ListItem reads as selected (it reads as selectable either way);
// a screen reader is told of the change.
void setSelected(QWidget* widget, bool selected);

// Gives `widget` the role `role` and, while it has no accessible name of its own, the text of its
// sibling label `labelName` (the objectName of a QLabel of its parent) as its name: a progress bar
// named by the title above it, which changes as the work goes on. With `actionOn`, a button's name
// is its title with that text (actionOn of Texts.h): one of several buttons of one title, each
// beside the heading of what it acts on.
void setRoleNamedBy(QWidget* widget, QAccessible::Role role, const QString& labelName, bool actionOn = false);

// The role a screen reader reads for the widget (Qt's own reading for Qt's classes).
QAccessible::Role roleOf(QWidget* widget);

}  // namespace accessible_roles
