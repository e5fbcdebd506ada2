#pragma once
// The music page's second tab: the music apps of one device. The apps that came with the device,
// those installed from the watch-app store, those put on from a file, and the store apps the
// user chose for the device that are not on it yet, one row each; the device's app storage above
// them and a link to the store.
//
// Each time the tab is shown (and each time the device comes back) the service reads the
// device's apps and their order, the store gives the user's list and its icons, and the tab
// builds one model per app of the device and one row per music app. Row actions install (the
// store's install, then the download) or remove an app (its deletion with the configuration, or
// only the configuration for a built-in app), open its settings, or take it off the store list.
// The configuration written is always the device's complete list in its order, with only the
// music app concerned changed; the fit check counts every installed app that did not come with
// the device.
//
// Through the page factory ("MusicAppsViewController"), argument "unitId"; the music page shows
// it as its second tab.

#include "client/IPC/IPCClientListener.h"
#include "client/UI/Store/StoreItemViewController.h"
#include "client/UI/Store/Zantrio/ClientAppModel.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/Shared/Query/Zantrio/ZantrioStoreQueries.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <mutex>

class BannerBar;
class CoveragePreviewLoader;
class LinkButton;
class NavigationController;
class OAuthUtil;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class RefreshSpinner;
class ServiceClient;
class StorageViewController;

class MusicAppsViewController : public QWidget,
                                public StoreItemDelegate,
                                public ipc::OperationCallbacks,
                                public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  static constexpr char kName[] = "MusicAppsViewController";
  enum class State { Loading, Empty, Populated };

  MusicAppsViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client, OAuthUtil& oauthUtil,
                          NavigationController* navigationController, BannerBar* notificationCenter,
                          QWidget* parent = nullptr);
  ~MusicAppsViewController() override;

  // Offers the tab to the page factory.
  static void registerPage();

  State state() const { return mState; }
  bool loadingCanceled() const { return mLoadingCanceled; }
  quint64 deviceFreeSpace() const { return mDeviceFreeSpace; }
  QStringList orderedAppIds() const;
  // One per app of the device and per store app not on it; only music apps have rows.
  QList<ClientAppModelPtr> models() const { return mAppIdToClientAppModel; }
  const QList<StoreItemViewController*>& filteredRows() const { return mFilteredItemVCs; }
  ClientAppModelPtr modelForRow(const StoreItemViewController* row) const;
  QHash<OperationToken, StoreItemViewController*> operationRows() const;
  const QUrl& storeURL() const { return mStoreURL; }

  // The tab's views, for the layout and tests.
  QStackedWidget* containerView() const { return mContainerView; }
  QWidget* loadingStateView() const { return mLoadingStateView; }
  QWidget* emptyStateView() const { return mEmptyStateView; }
  QWidget* populatedStateView() const { return mPopulatedStateView; }
  RefreshSpinner* loadingProgress() const { return mLoadingProgress; }
  QLabel* emptyStateMessageTop() const { return mEmptyStateMessageTop; }
  QLabel* emptyStateMessageBottom() const { return mEmptyStateMessageBottom; }
  LinkButton* emptyStateLinkButton() const { return mEmptyStateLinkButton; }
  LinkButton* populatedStateLinkButton() const { return mPopulatedStateLinkButton; }
  StorageViewController* storageViewController() const { return mStorageVC; }

  // The table: one row per shown app, never selected.
  int numberOfRows() const { return int(mFilteredItemVCs.size()); }
  QWidget* viewForRow(int row) const;
  double heightOfRow(int row) const;

  // Shown and hidden as a tab (the show and hide events call them).
  void viewWillAppear();
  void viewWillDisappear();
  // The store links: the store's page for the device in the browser.
  void getMusicAppsClicked();

  // The music rows, installed first, then built-in ones in the device's order, then by size.
  QList<StoreItemViewController*> getSortedItemVCs() const;
  WriteAppSettingsRequest buildWriteSettingsRequest();
  bool checkIfAppFits(const AppItem& app);

  // StoreItemDelegate
  void actionClicked(StoreItemViewController* row) override;
  void settingsClicked(StoreItemViewController* row) override;
  void removeClicked(StoreItemViewController* row) override;

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  // ipc::DeviceCallbacks
  void deviceConnected(const ClientDevice& device) override;

 signals:
  // A load ended in the empty or the populated state.
  void listShown();
  // The tab left the music page.
  void leftPage();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildViews();
  void startRead();
  void showLoading(bool spinner);
  void prepareProgressUpdated(const DeviceOpProgress& progress);
  void otherProgressUpdated(const DeviceOpProgress& progress);
  void loadApps();
  void loadImagesForAppItems(const AppItemsById& items);
  void loadItemVCsForAppItems(const AppItemsById& items);
  QUrl imageForPreloadedApp(const ZantrioApp& app) const;
  StoreItemViewController* makeRow(const AppItem& item, const QString& subtitle, std::optional<QString> size,
                                   bool installed, std::optional<QString> builtIn, bool hasSettings,
                                   const QString& iconAddress);
  void install(StoreItemViewController* row, const ClientAppModelPtr& model, const AppItem& item);
  void mapToken(const std::optional<OperationToken>& token, StoreItemViewController* row,
                QList<OperationToken>& tokens);
  void startedNothing(StoreItemViewController* row, ClientAppModel& model);
  void dropModel(const ClientAppModelPtr& model);
  void reloadTable();
  void popPage();

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mIpcClient;
  OAuthUtil& mOAuthUtil;
  QPointer<NavigationController> mNavController;
  BannerBar* mNotificationCenter;
  QUrl mStoreURL;
  State mState = State::Loading;
  std::optional<OperationToken> mPrepareToken;
  bool mLoadingCanceled = false;
  bool mLeft = false;
  quint64 mDeviceFreeSpace = 0;
  mutable std::mutex mOrderLock;  // guards mOrderedAppIds; taken after mTokensLock
  QStringList mOrderedAppIds;
  QList<ClientAppModelPtr> mAppIdToClientAppModel;
  QList<StoreItemViewController*> mFilteredItemVCs;
  mutable std::recursive_mutex mTokensLock;  // guards mOperationTokensToItemsVC
  QHash<OperationToken, QPointer<StoreItemViewController>> mOperationTokensToItemsVC;
  std::shared_ptr<IPCClientListener> mListener;
  std::shared_ptr<ServerRequest> mStoreRequest;
  CoveragePreviewLoader* mIconLoader = nullptr;
  QList<QPointer<StoreItemViewController>> mIconRows;  // by icon key

  QStackedWidget* mContainerView = nullptr;
  QWidget* mLoadingStateView = nullptr;
  QWidget* mEmptyStateView = nullptr;
  QWidget* mPopulatedStateView = nullptr;
  QWidget* mStorageContainerView = nullptr;
  RefreshSpinner* mLoadingProgress = nullptr;
  QLabel* mEmptyStateMessageTop = nullptr;
  QLabel* mEmptyStateMessageBottom = nullptr;
  LinkButton* mEmptyStateLinkButton = nullptr;
  LinkButton* mPopulatedStateLinkButton = nullptr;
  QScrollArea* mTableView = nullptr;
  QWidget* mTableContent = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
  StorageViewController* mStorageVC = nullptr;
};
