#pragma once
// The set-up tips window: the first screen (set-up complete and two sub-entries), then one page
// per tip. Next shows the following screen; on the next-to-last it turns into "Got it" and Close
// goes; on the last it closes the window, as Close does anywhere. Closing ends the modal run.

#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsHelper.h"

#include <QDialog>
#include <QList>

class AnimatedImageView;
class QLabel;
class QPushButton;
class QStackedWidget;

class SetupTipViewController : public QWidget {
  Q_OBJECT

 public:
  // An image address, else an image name ("name.gif" an animation, any other a still).
  SetupTipViewController(QString headerText, std::optional<QUrl> imageURL, QString imageString, QString bodyText,
                         QWidget* parent = nullptr);

  QLabel* tipHeaderText() const { return mHeader; }
  QLabel* tipBodyText() const { return mBody; }
  AnimatedImageView* tipImageView() const { return mImage; }

 private:
  QLabel* mHeader = nullptr;
  QLabel* mBody = nullptr;
  AnimatedImageView* mImage = nullptr;
};

class SetupInstructionsWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit SetupInstructionsWindowController(QList<SetupTip> setupTips, QWidget* parent = nullptr);

  const QList<SetupTip>& setupTips() const { return mSetupTips; }
  int currentTip() const { return mCurrentTipNumber; }
  int totalTips() const { return int(mSetupTips.size()); }
  bool isFinalTip() const { return mCurrentTipNumber == totalTips() - 1; }
  bool nextIsFinalTip() const { return mCurrentTipNumber == totalTips() - 2; }
  QPushButton* nextButton() const { return mNextButton; }
  QPushButton* closeButton() const { return mCloseButton; }
  QWidget* shownScreen() const;
  QWidget* setupCompleteView() const { return mSetupCompleteView; }
  const QList<SetupTipViewController*>& tipVcs() const { return mTipVcs; }

  void onNextClicked();
  void onCloseClicked();
  void navigateToNextTip();

 private:
  void setupTipViews();
  void pushNextTip();

  QList<SetupTip> mSetupTips;
  QList<SetupTipViewController*> mTipVcs;
  int mCurrentTipNumber = 0;
  QStackedWidget* mContainer = nullptr;
  QWidget* mSetupCompleteView = nullptr;
  QPushButton* mNextButton = nullptr;
  QPushButton* mCloseButton = nullptr;
};
