#pragma once
// A list made of the program's own row widgets (a sound of the sound choice, say) worked by keys
// as a list is: Tab reaches the list once, at its current row (the selected one, else the first),
// and goes on to that row's own buttons; Up and Down, Home and End, Page Up and Page Down make
// another row the current one and select it; Space selects the current row. A click on a row makes
// it the current one. A screen reader reads the container as a list and each row as a list item
// with its name and whether it is selected. Return is left to the window (its default button).

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace keyboard_list {

// Makes `rows` (children of `list`, in their order) a list whose rows `select` selects by index;
// the last widget of the list's focus chain (its last row, or that row's last button), after
// which the window's next controls go.
QWidget* install(QWidget* list, const QList<QWidget*>& rows, std::function<void(int)> select);
// The row's name as a screen reader reads it.
void setName(QWidget* row, const QString& name);
// Whether the row reads as selected; also makes it the current row.
void setSelected(QWidget* row, bool selected);

}  // namespace keyboard_list
