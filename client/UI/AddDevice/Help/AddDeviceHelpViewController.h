#pragma once
// The help page of one device family, opened from the no-devices page: it shows one help
// content with Back and Search Again. For a family paired over ANT it waits for the ANT stick:
// a spinner line while the stick is missing, the family's own content once a stick is connected
// (in place of the stick prompt), and after 60 seconds still without a stick a banner that says
// so. An internal link of the content shown swaps in the content it names.

#include "client/UI/AddDevice/Help/AddDeviceHelpTemplateViewController.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;
class ServiceClient;

class AddDeviceHelpViewController : public QWidget,
                                    public PageStackViewController,
                                    public ipc::DeviceCallbacks,
                                    public HidesNavBar {
  Q_OBJECT

 public:
  static constexpr double kAntStickBannerDelay = 60.0;
  static constexpr int kAntStickBannerType = 3;

  AddDeviceHelpViewController(NavigationController& navController, BannerBar& notificationCenter,
                              HelpPagePtr destinationViewController, bool isANTDevice, ServiceClient& ipcClient,
                              QString helpItemName, QWidget* parent = nullptr);
  ~AddDeviceHelpViewController() override;

  bool hideNavBar() const override { return true; }
  void viewWillDisappear(bool animated) override;

  void backPressed();
  void tryAgainPressed();
  void displayContent(const HelpPagePtr& page);
  void displayAntStickNotConnectedBanner();
  void antStickConnectionChanged(bool connected) override;

  const HelpPagePtr& destinationViewController() const { return mDestinationViewController; }
  // The content shown now.
  const HelpPagePtr& shownContent() const { return mShownContent; }
  bool spinnerShown() const;
  bool bannerCheckPending() const;
  const PageNotificationPtr& notification() const { return mNotification; }
  QPushButton* backButton() const { return mBack; }
  QPushButton* tryAgainButton() const { return mTryAgain; }

 private:
  void stopWatching();
  void dismissBanner();

  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  HelpPagePtr mDestinationViewController;
  HelpPagePtr mShownContent;
  bool mIsANTDevice;
  ServiceClient& mIpcClient;
  QString mHelpItemName;
  PageNotificationPtr mNotification;
  ListenerRegistration mListening;
  platform::NotificationObserver mDynamicObserver;
  QTimer* mBannerTimer = nullptr;
  QWidget* mContainerStackView = nullptr;
  QVBoxLayout* mContainerLayout = nullptr;
  QWidget* mSpinnerStackView = nullptr;
  QProgressBar* mSpinner = nullptr;
  QLabel* mSpinnerText = nullptr;
  QPushButton* mBack = nullptr;
  QPushButton* mTryAgain = nullptr;
};
