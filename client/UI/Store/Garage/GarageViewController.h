#pragma once
// The garage page of an automotive device: the maker's add-on vehicles, voices and bundles of
// both, one row each (StoreItemViewController) with its picture, kind, description and voice
// preview. A filter popup narrows the list to bundles, vehicles or voices on devices that take
// both kinds.
//
// The page takes the catalogue from the service (now, or later through garageItemsAvailable),
// asks the service which items the device holds (the preparation), and then lists the items
// of the kinds the device takes. A row's action installs its item or removes it from the device
// (a bundle: all its members); the page follows those operations and keeps the installed marks
// of bundles and their members in step. Reconnecting the device loads the list again.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/updates/Garage.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>

class BannerBar;
class CoveragePreviewLoader;
class IPCClientListener;
class NavigationController;
class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ServiceClient;

class GarageViewController : public QWidget,
                             public PageStackViewController,
                             public StoreItemDelegate,
                             public ipc::OperationCallbacks,
                             public ipc::DeviceCallbacks,
                             public ipc::UpdateCallbacks,
                             public ShowsBackButton {
  Q_OBJECT

 public:
  static constexpr char kName[] = "GarageViewController";
  // The filter popup's entries.
  enum Filter { kFilterAll = 0, kFilterBundles = 1, kFilterVehicles = 2, kFilterVoices = 3 };

  // With the shared service client and the active item's device.
  GarageViewController(NavigationController* navigationController, BannerBar* notificationCenter,
                       QWidget* parent = nullptr);
  GarageViewController(ServiceClient& client, NavigationController* navigationController, BannerBar* notificationCenter,
                       std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr);
  ~GarageViewController() override;

  bool showBackButton() const override { return true; }
  bool isLoading() const;
  bool loadingCanceled() const { return mLoadingCanceled; }
  bool hasCatalogue() const { return mGarageItems.has_value(); }
  // The subtitle of an item's row: its kind.
  static QString getTypeStringForItem(const GarageItem& item);

  // The rows shown, in order; the row of an item (null when it is not listed).
  const QList<StoreItemViewController*>& filteredRows() const { return mFilteredItemVCs; }
  StoreItemViewController* rowForItem(const GarageUpdateKey& key) const;
  // The rows of operations under way, by token.
  QHash<OperationToken, StoreItemViewController*> operationRows() const;

  // The page's controls, for the layout and tests.
  QComboBox* popUpButton() const { return mPopUpButton; }
  QWidget* loadingView() const { return mLoadingView; }
  QWidget* listView() const { return mListView; }
  QLabel* loadingTitle() const { return mLoadingTitle; }
  QLabel* listTitle() const { return mListTitle; }
  QLabel* loadingText() const { return mLoadingText; }

  // The filter popup's action.
  void popUpButtonSelectionDidChange();

  // StoreItemDelegate
  void actionClicked(StoreItemViewController* row) override;

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  // ipc::DeviceCallbacks
  void deviceConnected(const ClientDevice& device) override;
  // ipc::UpdateCallbacks
  void garageItemsAvailable(const std::optional<GarageItem::ItemsByIdentifier>& items,
                            const std::optional<Error>& error) override;

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 signals:
  // The list is shown (after each load).
  void listShown();
  // The page left the stack by itself.
  void leftPage();

 private:
  void buildPage();
  void showLoading();
  void startPreparation();
  void prepareProgressUpdated(const DeviceOpProgress& progress);
  void otherProgressUpdated(const DeviceOpProgress& progress);
  void loadItems();
  void reloadTable();
  void popPage();
  bool deviceTakes(const QString& dataTypeName) const;
  // Starts the removal of one item for the row; the token, or nothing when none was started.
  std::optional<OperationToken> deleteItem(const GarageItem& item, StoreItemViewController* row,
                                           QList<DeviceOpProgress>& earlyEnds);
  QList<StoreItemViewController*> sortedRows() const;

  ServiceClient& mIpcClient;
  QPointer<NavigationController> mNavController;
  BannerBar* mNotificationCenter;
  std::shared_ptr<const ClientDevice> mDevice;
  std::optional<GarageItem::ItemsByKey> mGarageItems;
  std::optional<OperationToken> mPrepareToken;
  // The check of mPrepareToken has not ended yet.
  bool mPreparing = false;
  GarageItem::ItemsByKey mInstalledGarageItems;
  QHash<GarageUpdateKey, StoreItemViewController*> mItemKeyToItemVC;
  QList<StoreItemViewController*> mFilteredItemVCs;
  // Guards the operation bookkeeping below; recursive, as deleteItem takes it inside the action.
  mutable std::recursive_mutex mTokensLock;
  // The ends of the check, installs and removals that came while their start call waited for its token.
  EarlyCompletions mStarts;
  QHash<OperationToken, QPointer<StoreItemViewController>> mOperatonTokensToItemVCs;
  // For each member of a bundle, the bundles it belongs to.
  QHash<GarageUpdateKey, QList<GarageUpdateKey>> mItemKeyToParentItems;
  bool mLoadingCanceled = false;
  bool mLeft = false;
  ListenerRegistration mListening;
  CoveragePreviewLoader* mImageLoader = nullptr;
  QList<QPointer<StoreItemViewController>> mImageRows;  // by picture key

  QStackedWidget* mStack = nullptr;
  QWidget* mLoadingView = nullptr;
  QWidget* mListView = nullptr;
  QLabel* mLoadingTitle = nullptr;
  QLabel* mListTitle = nullptr;
  QLabel* mLoadingText = nullptr;
  QProgressBar* mLoadingProgress = nullptr;
  QComboBox* mPopUpButton = nullptr;
  QScrollArea* mTableView = nullptr;
  QWidget* mTableContent = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
};
