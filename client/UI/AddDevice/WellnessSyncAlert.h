#pragma once
// The alert that ends adding an activity tracker: set-up complete, the device registered to
// the e-mail, and the three steps of a sync from the device, with the pairing picture for the
// trackers that are no Trunnelfit. One OK button.

#include <QDialog>

class QLabel;

class WellnessSyncAlert : public QDialog {
  Q_OBJECT

 public:
  WellnessSyncAlert(const QString& model, const QString& email, bool isTrunnelfit, QWidget* parent = nullptr);

  QString messageText() const;
  QString informativeText() const;
  QString stepText(int step) const;  // 1 to 3
  bool showsPicture() const;

 private:
  QLabel* mMessage = nullptr;
  QLabel* mInformative = nullptr;
  QList<QLabel*> mSteps;
  QLabel* mPicture = nullptr;
};
