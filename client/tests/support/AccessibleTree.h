#pragma once
// The accessibility tree of the program as a screen reader reads it (Qt's accessible interfaces,
// which the AT-SPI bridge hands on), checked for what a listener would meet that is not so. Each
// fault names the object by its role, its name and its widget's path:
//   - an object the focus can land on that has no name (a list, a field, a filler Tab stops at);
//   - an object exposed as showing that the window does not show: its widget is hidden, or, when
//     it reads as something (a name, a named part shown), it has no size;
//   - more than one object exposed as focused at a time (a list's current row while the list
//     has no focus reads as focused; a focused list and its focused row are one focus; a web
//     page's document, which the engine reads as focused whenever the page holds its own focus,
//     counts only while its view has the program's focus);
//   - a window exposed as showing that is none of the program's shown windows;
//   - an error mark beside a field read as anything but an alert (a push button).
// The tree is read from the application's root down, through every window shown.

#include <QString>
#include <QStringList>

class QAccessibleInterface;

namespace accessible_tree {

// The faults of the whole tree, as it stands now.
QStringList faults();

// The tree below one object (a window), one line per object: its role, its name, its
// description where it has one, and its states; hidden objects are left out.
QString describe(QAccessibleInterface* node);

}  // namespace accessible_tree
