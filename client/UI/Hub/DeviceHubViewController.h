#pragma once
// The device hub: the root page of the main window's page stack. A grid of items, one per
// device the service knows, per updatable map SD card, per shop (vessel) account, and the add
// item last. It keeps connection, update counts and badges current from the service's
// callbacks, carries the item actions (rename, eject, remove, sign in and out), chooses items
// (the consent-revocation sheets for devices linked to the fitness service, the sign-in sheet for
// signed-out accounts) and opens their dashboards, and shows the one-time welcome and privacy
// banners and the new-device banner. Everything runs on the main thread.

#include "client/IPC/ChartAnswerCallbacks.h"
#include "client/UI/Hub/DeviceHubItem.h"
#include "client/UI/Shared/DashboardDelegate.h"
#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarPeers.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCAccountCallbacks.h"
#include "core/IPC/IPCConsentCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/IPC/IPCSyncCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/consent/ConsentRecords.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class BannerBar;
class ClientDeviceInfo;
class DeviceHubView;
class DeviceOpProgress;
class Error;
class FlowLayout;
class IPCClientListener;
class NavigationController;
class OAuthUtil;
class QLabel;
class QScrollArea;
class ServiceClient;
class UpdateGroup;

inline constexpr char kHubWelcomeShownKey[] = "Welcome_Shown";
inline constexpr char kWelcomeBannerShownKey[] = "Welcome_Banner_Shown";
inline constexpr char kPrivacyBannerShownKey[] = "Privacy_Banner_Shown";

class DeviceHubViewController : public QWidget,
                                public PageStackViewController,
                                public DeviceHubNavigation,
                                public DashboardViewControllerDelegate,
                                public DashboardHub,
                                public ipc::AccountCallbacks,
                                public ipc::ConsentCallbacks,
                                public ipc::DeviceCallbacks,
                                public ChartAnswerCallbacks,
                                public ipc::OperationCallbacks,
                                public ipc::SdCardCallbacks,
                                public ipc::SyncCallbacks,
                                public ipc::UpdateCallbacks,
                                public HidesNavBar {
  Q_OBJECT

 public:
  struct Options {
    // The content-install badge of a device whose content-install record has a queue proxy
    // (Installing, InstallationFailed or InstallationComplete); none otherwise. Null: never.
    std::function<std::optional<qint32>(quint32 unitId)> contentInstallBadge;
    // Opens the help window. Null: the page factory's "HelpWindowController".
    std::function<void()> showHelp;
  };

  DeviceHubViewController(ServiceClient& client, NavigationController& navigationController,
                          BannerBar& notificationCenter, OAuthUtil& oauthUtil, ActiveItem& activeItem,
                          PendingItem& pendingItem, Options options = {}, QWidget* parent = nullptr);
  ~DeviceHubViewController() override;

  bool hideNavBar() const override { return true; }

  // Page life.
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Items.
  void loadHubItems();
  const QList<DeviceHubItem*>& hubItems() const { return mHubItems; }
  // The items in the grid's order.
  QList<DeviceHubItem*> sortedItems() const;
  DeviceHubView* viewForItem(const DeviceHubItem* item) const;
  void insertHubItem(DeviceHubItem* item, int index);
  void replaceHubItem(int index, DeviceHubItem* item);
  void removeHubItem(int index);
  int locateDeviceInItems(quint32 unitId) const;
  int locateAccountInItems(const QString& customerGuid) const;
  int locateUpdatableSdCardInItems(const QString& cardId) const;
  int locateModelInItems(const QString& model) const;
  DeviceHubItem* hubItemForUnitID(quint32 unitId) const;
  DeviceHubItem* hubItemForCustomerGuid(const QString& customerGuid) const;
  DeviceHubItem* hubItemForUpdatableSdUniqueID(const QString& cardId) const;
  bool isDeviceConnected(quint32 unitId);
  // Whether a chart subscription ending at `seconds` (since 1970) is over at `now`.
  static bool isExpired(quint64 seconds, const QDateTime& now);
  // The number of updates of a group: every kind that counts, rejected maps subtracted.
  static qint64 updateCount(const UpdateGroup& group);

  // Choosing and navigation.
  void selectItem(DeviceHubItem* item, bool isFromHub);
  void navigateToDevice(quint32 unitId);
  void navigateToDevice(const ClientDevice& device) override { navigateToDevice(device.unitID()); }
  void navigateToAccount(const QString& customerGuid, quint32 marineDeviceRegistrationStatus) override;
  void startRcdFlow();
  void showSSOSheetWithEmailAddressLocked(const QString& email);
  void showOneTimeBannerIfNeeded();
  void showAddDeviceNotification(const QList<ClientDeviceInfo>& devices);

  // Item actions.
  void editNicknamePressed(DeviceHubItem* item);
  void ejectDevicePressed(DeviceHubItem* item);
  void deletePressed(DeviceHubItem* item);
  void editVesselNamePressed(DeviceHubItem* item);
  void showSSOSheetPressed(DeviceHubItem* item);

  // DashboardViewControllerDelegate
  void dismissBadgeIconTypeForDevice(quint32 unitId) override;
  bool shouldForceShowNotificationForDevice(quint32 unitId) override;
  bool shouldForceShowNotificationForDodozeSdDevice(const QString& cardId) override;

  // The service's callbacks.
  void updatesAvailable(const UpdateGroup& group) override;
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitId) override;
  void syncStarted(quint32 unitId);
  void syncStarted(const QList<DeviceOpProgress>&, quint32 unit) override { syncStarted(unit); }
  void kinexaSyncCompleteForDevice(quint32 unitId) override;
  void kinexaSyncFailedForDevice(quint32 unitId, const std::optional<Error>& error) override;
  void deviceConnected(const ClientDevice& device) override;
  void deviceDisconnected(const ClientDevice& device) override;
  void deviceUpdated(const ClientDevice& device);
  void deviceUpdated(const ClientDevice& device, qint32) override { deviceUpdated(device); }
  void deviceDeleted(const ClientDevice& device) override;
  void antStickConnectionChanged(bool connected) override;
  void newDeviceConnected(const ClientDeviceInfo& device) override;
  void newDeviceDisconnected(const ClientDeviceInfo& device) override;
  void updatableSdCardConnected(const DodozeUpdatableSdCard& card) override;
  void updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) override;
  void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& response) override;
  void addAccountComplete(const std::optional<AddAccountResponse>& response) override;
  void removeAccountComplete(const std::optional<RemoveAccountResponse>& response) override;
  void getAccountComplete(const std::optional<GetAccountResponse>& response) override;
  void getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                         const QString& customerGuid) override;
  void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& response,
                                     const QString& customerGuid) override;
  void getConsentComplete(const std::optional<GetConsentResponse>& response,
                          const std::optional<Error>& error) override;

  // State, for tests.
  qint32 savedBadge(quint32 unitId) const { return mSavedBadges.value(unitId, HubBadgeIconTypeNone); }
  bool hasSavedBadge(quint32 unitId) const { return mSavedBadges.contains(unitId); }
  std::optional<qint64> savedUpdatesCount(quint32 unitId) const;
  bool hasRcdStarted() const { return mHasRcdStarted; }
  bool hasNewDeviceBanner(quint32 unitId) const { return mNotificationsForDevices.contains(unitId); }
  quint32 marineDeviceRegistrationStatus() const override { return mMarineDeviceRegistrationStatus; }
  // What the dashboards the hub opens work with.
  ServiceClient& client() const override { return mClient; }
  ActiveItem& activeItem() const override { return mActiveItem; }

 private:
  void openDashboard();
  void openAddDeviceSearch();
  void later(std::function<void(DeviceHubViewController&)> work);
  void takeRecord(const ClientDevice& device);
  void setBadge(quint32 unitId, qint32 badge);
  void applyUpdateCount(quint32 unitId, qint64 count);
  void addChartCount(const QString& customerGuid, qint64 count);
  void rebuildGrid();
  void showRevokeSheet(int kind);
  void revokeSheetEnded(int kind, int code);
  DeviceHubItem* makeDeviceItem(const ClientDevice& device);

  ServiceClient& mClient;
  ListenerRegistration mListening;
  NavigationController& mNavigationController;
  BannerBar& mNotificationCenter;
  OAuthUtil& mOAuthUtil;
  ActiveItem& mActiveItem;
  PendingItem& mPendingItem;
  Options mOptions;

  QList<DeviceHubItem*> mHubItems;
  QHash<DeviceHubItem*, DeviceHubView*> mViews;
  QHash<quint32, qint32> mSavedBadges;
  QHash<quint32, qint64> mSavedUpdatesCount;
  QHash<quint32, PageNotificationPtr> mNotificationsForDevices;
  PageNotificationPtr mEditNameNotification;
  quint64 mConsentState = 0;
  bool mHasRcdStarted = false;
  bool mIsFromHub = false;
  // The tile the user last chose (its item's kind and record): the page it opened goes back to it,
  // made anew as the hub reads its items again (tileKey).
  QString mChosenTile;
  // The one-time banners this hub posted: choosing an item ends only those.
  bool mWelcomeBannerPosted = false;
  bool mPrivacyBannerPosted = false;
  // The hub asked for the upload consent of the device opened: only that answer starts its flow.
  bool mAwaitingConsent = false;
  bool mIsRetrievingAccountAfterSSO = false;
  quint32 mMarineDeviceRegistrationStatus = 0;
  std::function<void()> mLoadHubItemsCompletionBlock;
  std::optional<HubSdCard> mSelectedCard;

  QLabel* mEmptyHint = nullptr;
  QScrollArea* mScrollArea = nullptr;
  QWidget* mGrid = nullptr;
  FlowLayout* mFlow = nullptr;
};
