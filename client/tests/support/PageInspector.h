#pragma once
// The drawn-page inspector: what a window draws, read from its widgets (never from pixels), as a
// careful reviewer would look at it. The snapshots of the UI tests and the grabs of the driven
// demo run it on every window they draw; each finding names the widget, what is wrong and the
// fix:
//   - a text that does not fit its widget (cut, or a line box lower than the font's line height);
//   - visible siblings that overlap;
//   - a web view that failed to load, finished with an empty page, or whose load nobody watches;
//   - a date before 1990 (the epoch among them);
//   - a number of a billion or more shown as a version, a size or a count;
//   - a count whose word does not agree with it ("1 songs", "3 file");
//   - a button that shows only an icon or a glyph without a tooltip and an accessible name;
//   - a flat button whose title is drawn as plain text (the text colour or a grey, no frame, no
//     underline, no icon): it reads as a label;
//   - a control (button, check box, text field, combo box, spin box, list, slider) that a screen
//     reader could name by nothing: no accessible name, no text of its own, no label as its buddy;
//   - a widget a screen reader reads as what it is not: a tile the user opens (it shows the
//     pointing hand) that is not a button (an error mark: an alert) with a name Tab reaches, a
//     link that is not a link, a gauge that is not a progress bar, a tab, a disclosure or a
//     toggle button read as a check box;
//   - buttons of one window that a screen reader reads by one name (a row's "Delete" down a
//     list): each must say what it acts on;
//   - a dialog without a title, or titled only with the program's name (an alert, titled so, without
//     a message);
//   - a text whose colour stands out from its background by a contrast under 3 (both from the
//     palettes: labels and Qt's own buttons);
//   - a class name or a text key (shown_texts).
// The few findings the program means stand in the exceptions list of PageInspector.cpp, each with
// its reason; the findings it lets through are kept apart (inspector-excepted.txt beside the
// findings file).

#include "client/tests/support/ShownTexts.h"

#include <QString>
#include <QStringList>

class QColor;
class QWidget;

namespace page_inspector {

// The findings of the shown widgets of the window, one line each, the listed exceptions left out
// (and added to `excepted`, when given).
QStringList inspect(const QWidget* window, shown_texts::Checks checks = shown_texts::kKeys,
                    QStringList* excepted = nullptr);

// What kind of control the widget is, for the controls a user works and a screen reader names
// ("button", "check box", "text field", "combo box", "spin box", "list", "slider"); null for any
// other widget and for Qt's own parts of a widget (a combo box's text field...).
const char* controlKind(const QWidget* widget);

// The widget's path below the root, as findings name it: Class#objectName/Class#objectName...
QString widgetPath(const QWidget* widget, const QWidget* root);

// The contrast of two colours as the accessibility guidelines count it: 1 (the same) to 21.
double contrast(const QColor& a, const QColor& b);

// The findings of one text, as shown by any widget (dates, large numbers, counts); exposed for
// the inspector's own test.
QStringList textFaults(const QString& text);

// Appends the findings to the run's findings file (one line each, after `where: `); the file is
// made, empty, when there is none. The first call of a program drops the lines an earlier run of
// the same program (`program`) left there, so a clean run leaves none.
void record(const QString& file, const QString& program, const QString& where, const QStringList& findings);

}  // namespace page_inspector
