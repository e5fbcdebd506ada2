#pragma once
// Asks whether the device just added becomes the user's preferred activity tracker at the
// fitness service. Run modally: 1 for Yes, 0 for No (or closed). Learn More opens the help page
// in the browser and leaves the dialog open.

#include <QDialog>

class LinkButton;
class QLabel;
class QPushButton;

class PrimaryActivityTrackerWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit PrimaryActivityTrackerWindowController(QWidget* parent = nullptr);

  // The help page: relative to the fitness service's website.
  static QUrl learnMoreURL();

  QLabel* headerText() const { return mHeaderText; }
  QLabel* bodyText() const { return mBodyText; }
  LinkButton* learnMoreLinkButton() const { return mLearnMoreLinkButton; }
  QPushButton* yesButton() const { return mYesButton; }
  QPushButton* noButton() const { return mNoButton; }

  void learnMoreClicked();

 private:
  QLabel* mHeaderText = nullptr;
  QLabel* mBodyText = nullptr;
  LinkButton* mLearnMoreLinkButton = nullptr;
  QPushButton* mYesButton = nullptr;
  QPushButton* mNoButton = nullptr;
};
