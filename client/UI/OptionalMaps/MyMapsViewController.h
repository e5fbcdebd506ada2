#pragma once
// The My Maps page: which optional maps the device keeps on each of its storage volumes. A tab
// per volume the view model offers, the table of map categories, the rows of the selected
// category, the storage bar, the apply button, a loading overlay, and on the memory-card tab
// without a card a view that asks for one. Every decision is the view model's; the page shows
// its observables and hands the user's actions to it.

#include "client/UI/OptionalMaps/MyMapsViewModel.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

class BannerBar;
class CoveragePreviewLoader;
class MapItemViewController;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabBar;
class QVBoxLayout;
class ServiceClient;
class SuperBarViewController;

class MyMapsViewController : public BackButtonPage, public LeaveGuard {
  Q_OBJECT

 public:
  static constexpr int kCategoryRowHeight = 25;

  // `client` is the one the view model listens on; `loader` null: the rows' windows read their
  // pictures with loaders of their own.
  MyMapsViewController(std::shared_ptr<MyMapsViewModel> viewModel, ServiceClient& client, BannerBar* banners,
                       CoveragePreviewLoader* loader = nullptr, QWidget* parent = nullptr);
  ~MyMapsViewController() override;

  // Asks before leaving with marked maps; false keeps the page.
  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;
  void viewWillDisappear(bool animated) override;

  const std::shared_ptr<MyMapsViewModel>& viewModel() const { return mViewModel; }
  QWidget* loadingView() const { return mLoadingView; }
  QProgressBar* loadingSpinner() const { return mLoadingSpinner; }
  QTabBar* tabControl() const { return mTabControl; }
  QListWidget* categoryTableView() const { return mCategoryTableView; }
  QPushButton* applyChangesButton() const { return mApplyChangesButton; }
  QWidget* mapListView() const { return mMapListView; }
  QWidget* insertSDView() const { return mInsertSDView; }
  SuperBarViewController* superBarViewController() const { return mSuperBarViewController; }
  // The rows in the map stack, top to bottom.
  QList<MapItemViewController*> shownRows() const;

  void tabControlClicked(int index);
  void applyChangesClicked();
  void showRemovableStorageHelp();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void bindToViewModel();
  void isLoadingChanged();
  void isInsertSDShown();
  void filteredMapsChanged();
  void categoriesChanged();
  void updateCategoryCounts();
  void setupTabs();
  MapItemViewController* rowFor(const MapRowPtr& row);

  std::shared_ptr<MyMapsViewModel> mViewModel;
  ServiceClient& mClient;
  BannerBar* mBanners;
  CoveragePreviewLoader* mLoader;
  QHash<const MapItemViewModel*, MapItemViewController*> mRows;

  QWidget* mLoadingView = nullptr;
  QProgressBar* mLoadingSpinner = nullptr;
  QTabBar* mTabControl = nullptr;
  QVBoxLayout* mMapListStackView = nullptr;
  QListWidget* mCategoryTableView = nullptr;
  QWidget* mApplyChangesView = nullptr;
  QPushButton* mApplyChangesButton = nullptr;
  QWidget* mMapListView = nullptr;
  QWidget* mInsertSDView = nullptr;
  SuperBarViewController* mSuperBarViewController = nullptr;
};
