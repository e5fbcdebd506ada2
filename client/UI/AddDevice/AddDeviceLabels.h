#pragma once
// What the add-device wizard's step pages share: wrapped plain text (texts of the strings table
// or of a web service are never read as markup), the page's larger header, the view with a busy
// spinner, and the server retry alert.

#include <QList>
#include <QString>
#include <Qt>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace add_device {

QLabel* stepText(const QString& text, const char* name, QWidget* parent);
QLabel* stepHeader(const QString& text, const char* name, QWidget* parent);
// The page's column with the step pages' margins.
QVBoxLayout* stepLayout(QWidget* page);
// The stack of the page's views ("containerView"), filling the column.
QStackedWidget* stepStack(QWidget* page, QVBoxLayout* layout);
// The primary Next button ("nextButton") at the right of a row below the rest.
QPushButton* nextButtonRow(QWidget* page, QVBoxLayout* layout);
// A view with a spinner in its middle (`spinner` gets it; it spins once given a range 0 to 0).
QWidget* spinnerView(const char* name, const char* spinnerName, QWidget* parent, QProgressBar** spinner = nullptr);
// A form row's title names its controls for a screen reader: the first text field or pop-up
// among the widgets (or inside them) is the title's buddy, the others take its text as their name.
void nameRowControls(QLabel* title, const QList<QWidget*>& widgets);
// Adds a form row at `row` of the grid and moves `row` on: the title in the first column (with
// `titleAlignment`), the widgets side by side from the left of the second, named as above; the
// title and the widgets are added to `group` when one is given (a row shown or hidden together).
void addFormRow(QGridLayout* grid, int& row, QLabel* title, const QList<QWidget*>& widgets, QList<QWidget*>* group,
                Qt::Alignment titleAlignment = {});
// The "ServerErrorTitle" alert with Try Again and Cancel: `decided` gets true for Try Again (while
// `asker` lives).
void runServerRetryAlert(QWidget* asker, std::function<void(bool again)> decided);

}  // namespace add_device
