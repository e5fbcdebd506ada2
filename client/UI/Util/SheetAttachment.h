#pragma once
// A sheet as it stands over a window, for every runner of dialogs (DialogRunner).

#include <functional>

class QDialog;
class QWidget;

// Makes the dialog a sheet of the parent's window (where a parent is given), modal to that
// window, with `ended` told its result code once it is finished. Showing it is the caller's.
void attachSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended);
