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

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/ZantrioAppListPage.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/oauth/OAuthInfo.h"

#include <memory>

class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class ManageAppsViewController : public ZantrioAppListPage, public PageStackViewController, public ShowsBackButton {
  Q_OBJECT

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

  bool showBackButton() const override { return true; }
  // The device's tokens for the maker's sign-in service, once fetched.
  const std::optional<ServicesOAuthInfo>& ITOAuth() const { return mITOAuth; }
  bool supportsFavorites() const { return mSupportsFavorites; }
  bool supportsGlances() const { return mSupportsGlances; }
  qint64 numberOfFavoriteApps() const { return mNumberOfFavoriteApps; }
  const QString& selectedCategoryString() const { return mSelectedCategoryString; }
  const QStringList& categories() const { return mCategories; }
  bool isLoading() const { return mIsLoading; }
  bool storageExpanded() const { return mStorageExpanded; }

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

  // StoreItemDelegate
  void settingsClicked(StoreItemViewController* row) override;

  // ipc::DeviceCallbacks: after a failed load the page reads nothing more.
  void deviceConnected(const ClientDevice& device) override;
  void deviceDisconnected(const ClientDevice& device) override;

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

  // ZantrioAppListPage
  void showLoading(bool again) override;
  void readReceived(const ReadAppSettingsResponse& read) override;
  void loadItemVCsForAppItems(const AppItemsById& items) override;
  void rowsChanged() override;
  bool startOwnRemoval(StoreItemViewController* row, ClientAppModel& model, IPCServiceProtocol& service,
                       QList<OperationToken>& tokens) override;
  void setRowActionsRunning(bool running) override;
  bool removesFromFavorites(const StoreItemViewController& row) const override;
  void operationSucceeded() override;

 signals:
  // The device's sign-in tokens were looked for (ITOAuth() holds them when there are some).
  void itOAuthRetrieved();

 private:
  void buildPage();
  void showList();
  // The closed storage bar's text: what the apps use of their space.
  void showCapacity();
  void reloadTable();
  void rearrange(qint32 type);
  void openStore(const std::optional<QUrl>& signedIn, const std::optional<Error>& error);
  QString typeName(qint32 type, bool watchAppWord) const;
  int tableWidth() const;

  std::optional<ServicesOAuthInfo> mITOAuth;
  bool mSupportsFavorites = false;
  bool mSupportsGlances = false;
  qint64 mNumberOfFavoriteApps = 0;
  QString mSelectedCategoryString;
  QStringList mCategories;
  bool mStorageExpanded = false;
  bool mIsLoading = false;
  QList<QPointer<QDialog>> mSheets;

  QStackedWidget* mStack = nullptr;
  QWidget* mLoadingView = nullptr;
  QWidget* mListView = nullptr;
  QLabel* mLoadingTitle = nullptr;
  QLabel* mListTitle = nullptr;
  QComboBox* mCombo = nullptr;
  QScrollArea* mTableView = nullptr;
  QWidget* mTableContainer = nullptr;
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
};
