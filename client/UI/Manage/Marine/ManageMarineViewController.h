#pragma once
// The management page of the active marine (vessel) account: the vessel's name with an edit
// button (the rename sheet) above three tabs: the registered devices, utilities (the settings
// and removal pods) and help (the support site).
//
// Page factory name "ManageMarineViewController".

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/TabbedViewController.h"
#include "client/external/PageStackController/PageStackController.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

class BannerBar;
class DeleteAccountPodViewController;
class MarineDevicesViewController;
class MarineSettingsPodViewController;
class NavigationController;
class QLabel;
class QStackedWidget;
class QTabBar;
class ServiceClient;

// The utilities tab: the settings pod above the removal pod; the page's appearance reaches both.
class MarineUtilitiesViewController : public QWidget, public TabbedViewController {
  Q_OBJECT

 public:
  MarineUtilitiesViewController(BannerBar* banners, NavigationController& navigation, ServiceClient& client,
                                ActiveItem& activeItem, QWidget* parent = nullptr);

  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Gear_Normal"); }
  MarineSettingsPodViewController* settingsPod() const { return mSettings; }
  DeleteAccountPodViewController* removalPod() const { return mRemoval; }
  // The pods in row order; none for an index past them.
  QWidget* itemForRow(int row) const;
  int numberOfRows() const { return 2; }

  void viewWillAppear(bool animated);
  void viewWillDisappear(bool animated);

 private:
  MarineSettingsPodViewController* mSettings = nullptr;
  DeleteAccountPodViewController* mRemoval = nullptr;
};

// The help tab: one button to the maker's support site.
class MarineHelpViewController : public QWidget, public TabbedViewController {
  Q_OBJECT

 public:
  explicit MarineHelpViewController(QWidget* parent = nullptr);
  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Book_Normal"); }
  void faqLinkPressed();
};

class ManageMarineViewController : public BackButtonPage {
  Q_OBJECT

 public:
  ManageMarineViewController(BannerBar* banners, NavigationController& navigation, ServiceClient& client,
                             ActiveItem& activeItem, QWidget* parent = nullptr);
  ~ManageMarineViewController() override;

  QString vesselNameText() const;
  QStringList tabTitles() const;
  QStringList tabIdentifiers() const;
  int selectedTab() const;
  QTabBar* tabControl() const { return mTabControl; }
  MarineDevicesViewController* devicesTab() const { return mDevices; }
  MarineUtilitiesViewController* utilitiesTab() const { return mUtilities; }
  MarineHelpViewController* helpTab() const { return mHelp; }
  const PageNotificationPtr& editNameNotification() const { return mEditNameNotification; }

  void tabControlPressed(int index);
  void editName();
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void setupTabs();
  void updateAccount(const AccountPtr& account);

  BannerBar* mBanners;
  NavigationController& mNavigation;
  ServiceClient& mClient;
  ActiveItem& mActiveItem;
  AccountPtr mAccount;
  PageNotificationPtr mEditNameNotification;
  platform::NotificationObserver mAccountObserver;
  MarineDevicesViewController* mDevices = nullptr;
  MarineUtilitiesViewController* mUtilities = nullptr;
  MarineHelpViewController* mHelp = nullptr;
  QList<QWidget*> mControllers;
  QLabel* mNameLabel = nullptr;
  QTabBar* mTabControl = nullptr;
  QStackedWidget* mTabView = nullptr;
};
