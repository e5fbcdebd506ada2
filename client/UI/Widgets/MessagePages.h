#pragma once
// A message in the program's own modal window (ModalWindowController): a title, a message and
// one button, or a primary and a secondary button. A button posts "CloseCustomModalWindow" with
// its code: 0 for the single and the primary button, 2 for the secondary one. The texts come
// already localised from the caller.

#include <QWidget>

class QLabel;
class QPushButton;

class SingleOptionMessageViewController : public QWidget {
  Q_OBJECT

 public:
  SingleOptionMessageViewController(const QString& titleText, const QString& messageText,
                                    const QString& buttonTitleText, QWidget* parent = nullptr);
  QPushButton* button() const { return mButton; }
  void buttonClicked();

 private:
  QPushButton* mButton = nullptr;
};

class MultiOptionMessageViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPrimaryCode = 0;
  static constexpr int kSecondaryCode = 2;

  MultiOptionMessageViewController(const QString& titleText, const QString& messageText,
                                   const QString& primaryButtonTitleText, const QString& secondaryButtonTitleText,
                                   QWidget* parent = nullptr);
  QPushButton* primaryButton() const { return mPrimaryButton; }
  QPushButton* secondaryButton() const { return mSecondaryButton; }
  void primaryButtonClicked();
  void secondaryButtonClicked();

 private:
  QPushButton* mPrimaryButton = nullptr;
  QPushButton* mSecondaryButton = nullptr;
};
