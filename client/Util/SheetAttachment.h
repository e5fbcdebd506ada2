#pragma once
// A sheet as it stands over a window, for every runner of dialogs (DialogRunner).

#include <functional>

class QDialog;
class QWidget;

// Makes the dialog a sheet of the parent's window (where a parent is given), modal to that
// window, with `ended` told its result code once it is finished. Showing it is the caller's.
void attachSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended);

// The program's main window: the shell names it as it makes it (a test names the window that plays
// it); it is forgotten when it goes.
void setProgramWindow(QWidget* window);
// The program's main window where it is shown, else the active window (null without either).
QWidget* programWindow();
// Makes a dialog opened without an owner a dialog of the program's window (where one is shown):
// shown over the middle of it and without a taskbar entry of its own.
void ownByProgramWindow(QDialog* dialog);
