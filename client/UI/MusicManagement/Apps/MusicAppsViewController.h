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
// Opened through its door (doors::MusicAppsPage, with the unit id); the music page shows
// it as its second tab.

#include "client/UI/Shared/ZantrioAppListPage.h"

#include <memory>

class LinkButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class RefreshSpinner;

class MusicAppsViewController : public ZantrioAppListPage {
  Q_OBJECT

 public:
  static constexpr char kName[] = "MusicAppsViewController";
  enum class State { Loading, Empty, Populated };

  MusicAppsViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client, OAuthUtil& oauthUtil,
                          NavigationController* navigationController, BannerBar* notificationCenter,
                          QWidget* parent = nullptr);
  ~MusicAppsViewController() override;

  State state() const { return mState; }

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
  QScrollArea* tableView() const { return mTableView; }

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

  // StoreItemDelegate
  void settingsClicked(StoreItemViewController* row) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  // ZantrioAppListPage
  void showLoading(bool again) override;
  AppItemsById shownStoreApps(const AppItemsById& items) const override;
  void loadItemVCsForAppItems(const AppItemsById& items) override;
  void rowsChanged() override;

 private:
  void buildViews();
  void reloadTable();

  State mState = State::Loading;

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
  QVBoxLayout* mTableLayout = nullptr;
};
