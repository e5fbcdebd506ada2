#pragma once
// The device management page of one device: a tab bar over its tabs (information, utilities,
// purchased content where the device can buy content, privacy). Besides hosting them it posts
// the device's banners: a partially suspended fitness account, a missing or expired consent
// (once per page; clicking it opens the privacy tab) and the outcome of its device's fitness
// syncs (a finished one says what it did, as the dashboard does). It asks the utilities tab
// whether the user may leave.
//
// Opened through its door (doors::ManageDevicePage): selectedTab (a tab's kind),
// partNumberNewItem and partNumberToInstall (the page then opens on the purchased
// content tab every time it shows, for a device that has it).

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/device/ClientDevice.h"

#include <QWidget>
#include <memory>
#include <optional>

class EulaAgent;
class GeneralInfoViewController;
class FunctionListener;
class QStackedWidget;
class QTabBar;
class ServerRequest;
class UtilitiesViewController;

inline constexpr char kManageDevicePage[] = "ManageDeviceViewController";
inline constexpr char kPurchasedContentTab[] = "PurchasedDLCViewController";

// What the purchase flows pass: the product just bought and a product to install.
struct ManagePageArguments {
  std::optional<QString> partNumberNewItem;
  std::optional<QString> partNumberToInstall;
  bool shouldStartAtPurchaseTab = false;
};

class ManageDeviceViewController : public BackButtonPage, public LeaveGuard {
  Q_OBJECT

 public:
  using Arguments = ManagePageArguments;

  explicit ManageDeviceViewController(DeviceTabParts parts, Arguments arguments = ManagePageArguments(),
                                      QWidget* parent = nullptr);
  ~ManageDeviceViewController() override;

  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;

  // The tabs' kinds ("GeneralInfoViewController", "UtilitiesViewController",
  // "PurchasedDLCViewController", "PrivacyViewController") and titles, in order.
  QStringList tabKinds() const;
  QStringList tabTitles() const;
  QString selectedTab() const;
  QWidget* tab(const QString& kind) const;
  QTabBar* tabControl() const { return mTabControl; }
  UtilitiesViewController* utilitiesController() const { return mUtilities; }
  GeneralInfoViewController* generalInfoController() const { return mGeneralInfo; }
  const PageNotificationPtr& privacyNotification() const { return mPrivacyNotification; }

  // Selects the first tab of that kind; nothing when there is none.
  void setSelectedTab(const QString& kind);
  void tabControlPressed(int index);

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  struct Tab {
    QString kind;
    QString title;
    QString image;
    QWidget* widget = nullptr;
  };
  void addTab(const QString& kind, const QString& title, const QString& image, QWidget* widget);
  void setupTabs();
  void consentArrived(const std::optional<GetConsentResponse>& response, const std::optional<Error>& error);
  void postDeviceBanner(const char* key, int displayType);
  void postDeviceBannerText(const QString& shown, int displayType);
  // The end of a sync of the page's device; `news` when it sent a file or installed software.
  void postSyncResult(PageNotificationPtr banner, bool news);

  DeviceTabParts mParts;
  Arguments mArguments;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::shared_ptr<ServerRequest> mRequest;
  QList<Tab> mTabs;
  GeneralInfoViewController* mGeneralInfo = nullptr;
  UtilitiesViewController* mUtilities = nullptr;
  PageNotificationPtr mPrivacyNotification;
  PageNotificationPtr mSyncResult;
  bool mSyncResultTellsNews = false;
  QTabBar* mTabControl = nullptr;
  QStackedWidget* mTabView = nullptr;
};
