#pragma once
// Short pages the update wizards insert when the run needs the user's word or cannot go on:
//   - ComputerDiskFullViewController: the computer has no room for the downloads (try again
//     rebuilds the wizard's steps; cancel ends the run);
//   - ComputerOnlyViewController: the maps go to the computer only, with a link to the maker's
//     map-planning program.

#include "client/UI/Notifications/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QPointer>
#include <QWidget>

class BannerBar;
class QLabel;
class WizardDelegate;

// A byte count in decimal units (1,000 bytes to the kilobyte) as the system writes sizes:
// "512 bytes", "12 KB", "1.5 MB", "2.5 GB", "1.25 TB" (trailing zeros dropped).
QString decimalByteCount(quint64 bytes);

class ComputerDiskFullViewController : public QWidget, public PageStackViewController {
  Q_OBJECT
  Q_PROPERTY(bool disableHomeButton READ disableHomeButton NOTIFY disableHomeButtonChanged)

 public:
  ComputerDiskFullViewController(WizardDelegate* delegate, BannerBar* notificationCenter, quint64 totalUpdateSize,
                                 ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  bool disableHomeButton() const { return true; }
  void viewDidAppear(bool animated) override;
  void tryAgainButtonPressed();
  void cancelButtonPressed();
  QLabel* subtitleField() const { return mSubtitleField; }

 signals:
  void disableHomeButtonChanged(bool disabled);

 private:
  QPointer<QObject> mDelegateObject;
  BannerBar* mNotificationCenter = nullptr;
  quint64 mTotalUpdateSize = 0;
  ClientDevicePtr mDevice;
  PageNotificationPtr mNotification;
  QLabel* mSubtitleField = nullptr;
};

class ComputerOnlyViewController : public QWidget {
  Q_OBJECT

 public:
  explicit ComputerOnlyViewController(WizardDelegate* delegate, QWidget* parent = nullptr);
  void continueRun();
  void cancel();
  void quarrowClicked();

 private:
  QPointer<QObject> mDelegateObject;
};
