#pragma once
// The frame most small dialogs, sheets and message pages share, so that each one says only what
// is its own: the name and window title, a column of a title, a message and whatever the page
// adds, a row of buttons at its foot (each may end the dialog with its code, through endDialog:
// a dialog ends itself, a page shown in a modal window ends that window), and the busy and error
// states shown under the message while it waits for an answer or after one failed. It is built in
// MessagePages.cpp beside it, with the two message pages made on it.

#include <QBoxLayout>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

class PageFrame {
 public:
  // Names `page` (a dialog, or a page shown in one) and titles its window (a null title leaves
  // that to the page); the column's margins are the style's until margins() sets one of the
  // named sets (margin_set, client/Util/UIConstants.h).
  PageFrame(QWidget* page, const char* objectName, const QString& windowTitle);

  QWidget* page() const { return mPage; }
  QVBoxLayout* column() const { return mColumn; }
  PageFrame& margins(const QMargins& set);

  // The title (its font its level, title_level in client/Util/UIConstants.h, times the
  // page's size; a bold title sets its own weight) and the
  // message (wrapped), each added to the column as it is made. A null name leaves one unnamed.
  QLabel* title(const QString& text, const char* objectName, double level = 1.0, Qt::TextFormat format = Qt::AutoText);
  QLabel* message(const QString& text, const char* objectName, Qt::TextFormat format = Qt::AutoText);
  // The row of buttons, added at the foot of the column when it is first asked for; its buttons
  // stand at its right end unless the caller puts something before the stretch (index 0).
  QHBoxLayout* buttonRow();
  // Names `button` (a null name leaves it unnamed) and adds it to the row; with a code, a click
  // ends the dialog with it.
  QPushButton* addButton(QPushButton* button, const char* objectName, std::optional<int> endCode = std::nullopt);
  // The same for a Cancel button, which stands in one place on every page: first of the buttons
  // at the row's right end, left of those that go on, whenever it is added.
  QPushButton* addCancelButton(QPushButton* button, const char* objectName, std::optional<int> endCode = std::nullopt);

  // Busy: a spinning bar under the message and the row's buttons disabled; not busy undoes both
  // (a button disabled before stays so). A new busy state hides the last error.
  void setBusy(bool busy);
  bool isBusy() const { return mBusy; }
  // The error text under the message (hidden when empty).
  void showError(const QString& text);
  QLabel* errorLabel() const { return mError; }

 private:
  void ensureStateWidgets();

  QWidget* mPage;
  QVBoxLayout* mColumn;
  QHBoxLayout* mButtonRow = nullptr;
  QProgressBar* mSpinner = nullptr;
  QLabel* mError = nullptr;
  bool mBusy = false;
  QList<QPointer<QWidget>> mDisabledWhileBusy;
};
