#pragma once
// Short pages the update wizards insert when the run needs the user's word or cannot go on:
//   - ComputerDiskFullViewController: the computer has no room for the downloads (try again
//     rebuilds the wizard's steps; cancel ends the run);
//   - ComputerOnlyViewController: the maps go to the computer only, with a link to the maker's
//     map-planning program;
//   - ConfirmDeleteActivitiesViewController: the device needs room for its software and the user
//     agrees to delete activities from it;
//   - NotEnoughSpaceViewController: downloadable content does not fit on the device or its card.

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/operation/OperationToken.h"

#include <QPointer>
#include <QWidget>

class BannerBar;
class QLabel;
class QPushButton;
class ServiceClient;
class WizardDelegate;

// A byte count in decimal units (1,000 bytes to the kilobyte) as the system writes sizes:
// "512 bytes", "12 KB", "1.5 MB", "2.5 GB", "1.25 TB" (trailing zeros dropped).
QString decimalByteCount(quint64 bytes);

class ComputerDiskFullViewController : public HomeLockedPage, public PageWithOwnCancel {
  Q_OBJECT

 public:
  ComputerDiskFullViewController(WizardDelegate* delegate, BannerBar* notificationCenter, quint64 totalUpdateSize,
                                 ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  void viewDidAppear(bool animated) override;
  void tryAgainButtonPressed();
  void cancelButtonPressed();
  QLabel* subtitleField() const { return mSubtitleField; }
  QPushButton* cancelButton() const override { return mCancelButton; }

 private:
  QPointer<QObject> mDelegateObject;
  BannerBar* mNotificationCenter = nullptr;
  quint64 mTotalUpdateSize = 0;
  ClientDevicePtr mDevice;
  PageNotificationPtr mNotification;
  QLabel* mSubtitleField = nullptr;
  QPushButton* mCancelButton = nullptr;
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

class ConfirmDeleteActivitiesViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // `token`: the required-software operation that waits for the answer.
  ConfirmDeleteActivitiesViewController(WizardDelegate* delegate, ServiceClient& ipcClient, OperationToken token,
                                        BannerBar* notificationCenter, ClientDevicePtr device = nullptr,
                                        QWidget* parent = nullptr);
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void continueRun();
  void cancel();
  const OperationToken& opToken() const { return mToken; }

 private:
  QPointer<QObject> mDelegateObject;
  ServiceClient& mClient;
  OperationToken mToken;
  BannerBar* mNotificationCenter = nullptr;
  ClientDevicePtr mDevice;
  PageNotificationPtr mNotification;
};

class NotEnoughSpaceViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // `sourceUrlDisplayString`: where the content came from, as shown to the user (may be empty).
  NotEnoughSpaceViewController(ClientDevicePtr device, BannerBar* notificationCenter, WizardDelegate* delegate,
                               QString contentDisplayName, QString sourceUrlDisplayString = {},
                               QWidget* parent = nullptr);
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void okButtonClick();
  const PageNotificationPtr& notification() const { return mNotification; }
  QLabel* bodyField1() const { return mBody1; }
  QLabel* bodyField2() const { return mBody2; }
  QLabel* noteField() const { return mNote; }

 private:
  ClientDevicePtr mDevice;
  BannerBar* mNotificationCenter = nullptr;
  QPointer<QObject> mDelegateObject;
  PageNotificationPtr mNotification;
  QLabel* mBody1 = nullptr;
  QLabel* mBody2 = nullptr;
  QLabel* mNote = nullptr;
};
