#pragma once
// The page of a device's watch apps: the apps on it (built in, from the store, or put on from a
// file) and the store apps the user chose for it, by category, with a favourites block, links to
// rearrange apps and widgets, a storage view that opens and closes, and a link to the store.
//
// The page reads the device's app configuration through the service, asks the store which apps
// belong to the device and their icons, and keeps one model and one row per app. Row actions
// become store queries and service operations (install through the download, removal with the
// configuration write and the settings file's deletion, re-enabling a built-in app, taking an app
// out of the favourites, deleting a store app from the device's list); the page follows their
// progress and passes it to the rows. Each configuration written is the complete list of apps the
// device keeps, in its order.

#include "client/IPC/IPCClientListener.h"
#include "client/UI/Store/StoreItemViewController.h"
#include "client/UI/Store/Zantrio/ClientAppModel.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/Shared/Query/Zantrio/ZantrioStoreQueries.h"
#include "core/oauth/OAuthInfo.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>

class BannerBar;
class CoveragePreviewLoader;
class NavigationController;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ServiceClient;
class StorageViewController;

class ManageAppsViewController : public QWidget,
                                 public PageStackViewController,
                                 public StoreItemDelegate,
                                 public ipc::OperationCallbacks,
                                 public ipc::DeviceCallbacks {
  Q_OBJECT
  Q_PROPERTY(bool showBackButton READ showBackButton CONSTANT)

 public:
  static constexpr char kName[] = "ManageAppsViewController";
  // What a table row shows.
  enum class RowKind { App, FavoritesHeader, FavoritesSeparator, None };

  // With the shared service client and the active item's device.
  ManageAppsViewController(NavigationController* navigationController, BannerBar* notificationCenter,
                           QWidget* parent = nullptr);
  ManageAppsViewController(ServiceClient& client, NavigationController* navigationController,
                           BannerBar* notificationCenter, std::shared_ptr<const ClientDevice> device,
                           QWidget* parent = nullptr);
  ~ManageAppsViewController() override;

  // Offers the page to the page factory.
  static void registerPage();

  bool showBackButton() const { return true; }
  const QUrl& storeURL() const { return mStoreURL; }
  // The device's tokens for the maker's sign-in service, once fetched.
  const std::optional<ServicesOAuthInfo>& ITOAuth() const { return mITOAuth; }
  bool supportsFavorites() const { return mSupportsFavorites; }
  bool supportsGlances() const { return mSupportsGlances; }
  qint64 numberOfFavoriteApps() const { return mNumberOfFavoriteApps; }
  const QString& selectedCategoryString() const { return mSelectedCategoryString; }
  const QStringList& categories() const { return mCategories; }
  QList<ClientAppModelPtr> models() const { return mAppIdToClientAppModel; }
  const QList<StoreItemViewController*>& filteredRows() const { return mFilteredItemVCs; }
  QStringList orderedAppIds() const;
  quint64 deviceFreeSpace() const { return mDeviceFreeSpace; }
  bool isLoading() const { return mIsLoading; }
  bool loadingCanceled() const { return mLoadingCanceled; }
  bool storageExpanded() const { return mStorageExpanded; }
  // The model of a row: the first with the row's app id and app type.
  ClientAppModelPtr modelForRow(const StoreItemViewController* row) const;
  // The rows of operations under way, by token.
  QHash<OperationToken, StoreItemViewController*> operationRows() const;

  // The page's controls, for the layout and tests.
  QComboBox* combo() const { return mCombo; }
  QLabel* listTitle() const { return mListTitle; }
  QLabel* noItemsField() const { return mNoItemsField; }
  QWidget* tableViewContainer() const { return mTableContainer; }
  QPushButton* rearrangeAppsButton() const { return mRearrangeAppsButton; }
  QPushButton* rearrangeWidgetsButton() const { return mRearrangeWidgetsButton; }
  QWidget* buttonSeparator() const { return mButtonSeparator; }
  // The strip of the rearrange links and the store link; its lines (1, or 2 when the two
  // rearrange links do not fit beside the store link).
  QWidget* rearrangeLinksView() const { return mRearrangeLinksView; }
  int rearrangeLinkLines() const;
  bool linksFitOnOneLine() const { return mLinksFitOnOneLine; }
  QPushButton* getMoreButton() const { return mGetMoreButton; }
  QPushButton* storageButton() const { return mStorageButton; }
  StorageViewController* storageViewController() const { return mStorageVC; }
  QWidget* loadingView() const { return mLoadingView; }
  QWidget* listView() const { return mListView; }

  // The table.
  int numberOfRows() const;
  RowKind rowKind(int row) const;
  QWidget* viewForRow(int row) const;
  double heightOfRow(int row) const;

  // The interface's actions.
  void categoryChanged();
  void launchStore();
  void rearrangeApps();
  void rearrangeWidgets();
  void toggleStorageView();

  // Rows sorted by the page's rules for the selected category; counts the favourites.
  QList<StoreItemViewController*> getSortedItemVCs();
  void updateRearrangeButtons();
  // Lays the links out on one line or two for the table's width.
  void fitRearrangeLinks();
  // The complete configuration to write, in the device's order.
  WriteAppSettingsRequest buildWriteSettingsRequest();
  // Whether the app may be installed; tells the user why not.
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
  void deviceDisconnected(const ClientDevice& device) override;

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 signals:
  // The list is shown (after each load).
  void listShown();
  // The device's sign-in tokens were looked for (ITOAuth() holds them when there are some).
  void itOAuthRetrieved();
  // The page left the stack by itself.
  void leftPage();

 private:
  void buildPage();
  void startRead();
  void showLoading(bool reloading);
  void prepareProgressUpdated(const DeviceOpProgress& progress);
  void otherProgressUpdated(const DeviceOpProgress& progress);
  void loadApps();
  void loadImagesForAppItems(const AppItemsById& items);
  void loadItemVCsForAppItems(const AppItemsById& items);
  void showList();
  void handleStoreError(const Error& error);
  void popPage();
  void mapToken(const std::optional<OperationToken>& token, StoreItemViewController* row,
                QList<OperationToken>& tokens);
  void startedNothing(StoreItemViewController* row, ClientAppModel& model);
  void install(StoreItemViewController* row, const ClientAppModelPtr& model, const AppItem& item);
  void reloadTable();
  void rearrange(qint32 type);
  void openStore(const std::optional<QUrl>& signedIn, const std::optional<Error>& error);
  QString typeName(qint32 type, bool watchAppWord) const;
  StoreItemViewController* makeRow(const AppItem& item, const QString& subtitle, std::optional<QString> size,
                                   const QPixmap& image, bool installed, bool favorite, std::optional<QString> builtIn,
                                   bool hasSettings);
  bool settingsWindowAvailable() const;
  int tableWidth() const;

  ServiceClient& mIpcClient;
  QPointer<NavigationController> mNavController;
  BannerBar* mNotificationCenter;
  std::shared_ptr<const ClientDevice> mDevice;
  QUrl mStoreURL;
  std::optional<ServicesOAuthInfo> mITOAuth;
  bool mSupportsFavorites = false;
  bool mSupportsGlances = false;
  qint64 mNumberOfFavoriteApps = 0;
  QString mSelectedCategoryString;
  QStringList mCategories;
  std::optional<OperationToken> mPrepareToken;
  QList<ClientAppModelPtr> mAppIdToClientAppModel;
  QList<StoreItemViewController*> mFilteredItemVCs;
  mutable std::recursive_mutex mTokensLock;  // guards mOperatonTokensToItemVCs; taken before mOrderLock
  QHash<OperationToken, QPointer<StoreItemViewController>> mOperatonTokensToItemVCs;
  mutable std::mutex mOrderLock;  // guards mOrderedAppIds
  QStringList mOrderedAppIds;
  bool mStorageExpanded = false;
  bool mLoadingCanceled = false;
  bool mIsLoading = false;
  bool mLeft = false;
  quint64 mDeviceFreeSpace = 0;
  std::shared_ptr<IPCClientListener> mListener;
  std::shared_ptr<ServerRequest> mStoreRequest;
  CoveragePreviewLoader* mIconLoader = nullptr;
  QList<QPointer<StoreItemViewController>> mIconRows;  // by icon key
  QList<QPointer<QDialog>> mSheets;

  QStackedWidget* mStack = nullptr;
  QWidget* mLoadingView = nullptr;
  QWidget* mListView = nullptr;
  QLabel* mLoadingTitle = nullptr;
  QLabel* mListTitle = nullptr;
  QComboBox* mCombo = nullptr;
  QScrollArea* mTableView = nullptr;
  QWidget* mTableContainer = nullptr;
  QWidget* mTableContent = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
  QLabel* mNoItemsField = nullptr;
  QWidget* mFavoritesHeader = nullptr;
  QWidget* mFavoritesSeparatorRow = nullptr;
  QPushButton* mRearrangeAppsButton = nullptr;
  QPushButton* mRearrangeWidgetsButton = nullptr;
  QWidget* mButtonSeparator = nullptr;
  QWidget* mRearrangeLinksView = nullptr;
  QGridLayout* mRearrangeLinks = nullptr;
  bool mLinksFitOnOneLine = true;
  QPushButton* mGetMoreButton = nullptr;
  QPushButton* mStorageButton = nullptr;
  QWidget* mStorageView = nullptr;
  StorageViewController* mStorageVC = nullptr;
};
