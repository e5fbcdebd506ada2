#pragma once
// The small window shown after satellite imagery was redeemed: it says so and leads to the
// maker's map-planning program, Quarrow, which takes the imagery to the device. When the program
// is installed (its desktop entry "<maker's prefix>.Quarrow.desktop" among the applications the
// system lists) the button starts it through "gio launch"; otherwise it opens the program's
// download page for the user's locale. OK is enabled once that button was used.

#include <QDialog>

class LinkButton;
class QLabel;
class QPushButton;

class OlvaneRedeemedWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit OlvaneRedeemedWindowController(QWidget* parent = nullptr);

  // Runs the window application-modal through the dialog runner.
  // The planning program's desktop entry, or the empty text when it is not installed.
  static QString getQuarrowPath();

  void openQuarrowClicked();
  void okButtonClicked();

  const QString& quarrowPath() const { return mQuarrowPath; }
  QLabel* modalTitle() const { return mModalTitle; }
  QLabel* modalDescription() const { return mModalDescription; }
  LinkButton* openQuarrowButton() const { return mOpenQuarrowButton; }
  QPushButton* okButton() const { return mOkButton; }

 private:
  QString mQuarrowPath;
  QLabel* mModalTitle = nullptr;
  QLabel* mModalDescription = nullptr;
  LinkButton* mOpenQuarrowButton = nullptr;
  QPushButton* mOkButton = nullptr;
};
