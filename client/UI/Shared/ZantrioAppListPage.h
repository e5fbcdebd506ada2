#pragma once
// A page that lists a device's watch apps (the watch-app page, the music page's apps tab): what
// such a page holds and does alike. It keeps one model per app of the device's read and per store
// app of the user's list, with a row for those the page shows; it reads the device's apps through
// the service while it listens, asks the store for the user's list and its icons, and turns row
// actions into service operations and store queries, whose progress it passes to the rows.
//
// A page built on it makes its own views and rows (loadItemVCsForAppItems), lays its table out
// (rowsChanged) and shows its loading state (showLoading); the hooks below give it its say in the
// rest.
//
// The page shows the apps as the device has them: it reads them again when the device comes back
// (after its row actions have ended, when some run), when a sync that copied files to the device
// ends (it brings the apps the store queued for it), and from the service that started again after
// a loss. The
// operations of its rows end with a lost service as failed; an install ended so is told once the
// new service has read the device and the app is not on it.

#include "client/IPC/IPCClientListener.h"
#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Shared/ClientAppModel.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>

class BannerBar;
class CoveragePreviewLoader;
class IPCServiceProtocol;
class NavigationController;
class OAuthUtil;
class ServiceClient;
class StorageViewController;

class ZantrioAppListPage : public QWidget,
                           public StoreItemDelegate,
                           public ipc::OperationCallbacks,
                           public ipc::DeviceCallbacks,
                           public ServiceConnectionListener {
  Q_OBJECT

 public:
  ~ZantrioAppListPage() override;

  const QUrl& storeURL() const { return mStoreURL; }
  QStringList orderedAppIds() const;
  quint64 deviceFreeSpace() const { return mDeviceFreeSpace; }
  bool loadingCanceled() const { return mLoadingCanceled; }
  // One per app of the device and per store app not on it.
  QList<ClientAppModelPtr> models() const { return mAppIdToClientAppModel; }
  const QList<StoreItemViewController*>& filteredRows() const { return mFilteredItemVCs; }
  // The model a row shows.
  ClientAppModelPtr modelForRow(const StoreItemViewController* row) const;
  // The rows of operations under way, by token.
  QHash<OperationToken, StoreItemViewController*> operationRows() const;
  StorageViewController* storageViewController() const { return mStorageVC; }

  // The complete configuration to write, in the device's order.
  WriteAppSettingsRequest buildWriteSettingsRequest();
  // Whether the app may be installed; tells the user why not.
  bool checkIfAppFits(const AppItem& app);

  // StoreItemDelegate
  void actionClicked(StoreItemViewController* row) override;
  void removeClicked(StoreItemViewController* row) override;

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  // ipc::DeviceCallbacks: the device came back, its apps are read again.
  void deviceConnected(const ClientDevice& device) override;
  // The device went: a question about removing an app from it closes.
  void deviceDisconnected(const ClientDevice& device) override;
  // ServiceConnectionListener: the rows' operations end as failed with the lost service; once the
  // new service is there without the device, the installs it ended are told.
  void serviceConnectionLost() override;
  void serviceConnectionRestored() override;

 signals:
  // A load ended with the list shown.
  void listShown();
  // The page left by itself.
  void leftPage();

 protected:
  ZantrioAppListPage(ServiceClient& client, OAuthUtil& oauthUtil, NavigationController* navigationController,
                     BannerBar* notificationCenter, std::shared_ptr<const ClientDevice> device,
                     QWidget* parent = nullptr);

  // ---- What each page does its own way
  // The page waits for the read; `again` after a reconnection.
  virtual void showLoading(bool again) = 0;
  // The device's read is in (before the store is asked).
  virtual void readReceived(const ReadAppSettingsResponse&) {}
  // The store apps of the user's list the page shows.
  virtual AppItemsById shownStoreApps(const AppItemsById& items) const { return items; }
  // Makes the models' rows from the store's list (with their icon addresses) and shows the list.
  virtual void loadItemVCsForAppItems(const AppItemsById& items) = 0;
  // A model and its row went, or the rows' order or filter changed: the table is laid out again.
  virtual void rowsChanged() = 0;
  // An installed app's row action the page answers itself (with the operations it started in
  // `tokens`); false for the removal from the device.
  virtual bool startOwnRemoval(StoreItemViewController*, ClientAppModel&, IPCServiceProtocol&, QList<OperationToken>&) {
    return false;
  }
  // Row operations begin (true) or none is left (false).
  virtual void setRowActionsRunning(bool) {}
  // Whether a finished operation of this row took its app out of the favourites.
  virtual bool removesFromFavorites(const StoreItemViewController&) const { return false; }
  // A row's operation succeeded (the storage view is up to date).
  virtual void operationSucceeded() {}

  // ---- What they share
  // Listens to the service (from each show to each hide) and reads the device's apps.
  void startListening();
  void stopListening();
  void startRead();
  // Leaves the navigation stack (once).
  void popPage();
  // A row of the table, hidden until laid out; its icon comes from `iconAddress` when one is given.
  StoreItemViewController* makeRow(const AppItem& item, const QString& subtitle, std::optional<QString> size,
                                   const QPixmap& image, bool installed, bool favorite, std::optional<QString> builtIn,
                                   bool hasSettings, const QString& iconAddress);
  // The maker's icon of a built-in app.
  static QString builtInIconAddress(const ZantrioApp& record);
  // Drops a model with its row.
  void dropModel(const ClientAppModelPtr& model);
  void mapToken(const std::optional<OperationToken>& token, StoreItemViewController* row,
                QList<OperationToken>& tokens);

  ServiceClient& mIpcClient;
  OAuthUtil& mOAuthUtil;
  QPointer<NavigationController> mNavController;
  BannerBar* mNotificationCenter;
  std::shared_ptr<const ClientDevice> mDevice;
  QUrl mStoreURL;
  std::optional<OperationToken> mPrepareToken;
  // Ends that came while a start call (the read, a row's operations) waited.
  EarlyCompletions mStarts;
  bool mLoadingCanceled = false;
  bool mLeft = false;
  // The question before an app leaves the device, while it is open, and its row.
  Question mRemovalQuestion;
  QPointer<StoreItemViewController> mRemovalRow;
  quint64 mDeviceFreeSpace = 0;
  mutable std::mutex mOrderLock;  // guards mOrderedAppIds; taken after mTokensLock
  QStringList mOrderedAppIds;
  QList<ClientAppModelPtr> mAppIdToClientAppModel;
  QList<StoreItemViewController*> mFilteredItemVCs;
  mutable std::recursive_mutex mTokensLock;  // guards mOperationTokensToItemVCs
  QHash<OperationToken, QPointer<StoreItemViewController>> mOperationTokensToItemVCs;
  // The app installs the page cancelled because their device left: their end is told as a failed
  // install (guarded by mTokensLock).
  QSet<OperationToken> mCancelledForTheDevice;
  // The app of each install the page started: its end is told also once its row has gone (the
  // list read again when the device came back).
  struct StartedInstall {
    QString appId;
    QString name;
  };
  QHash<OperationToken, StartedInstall> mInstalls;
  // The installs that ended with the lost service, by app id with their names: told once the new
  // service has read the device (or is there without it).
  QHash<QString, QString> mInstallsLostWithTheService;
  // Whether a read started since the service was lost (the new service has the device connected).
  bool mReadSinceTheLoss = true;
  // The device's apps are to be read again once the rows' operations have ended.
  bool mReadWhenIdle = false;
  // The syncs of the device that are copying files to it (the apps the store queued among them).
  QSet<OperationToken> mSyncsThatCopy;
  ListenerRegistration mListening;
  std::shared_ptr<ServerRequest> mStoreRequest;
  // The rows' parent, set by the page before it makes rows.
  QWidget* mTableContent = nullptr;
  StorageViewController* mStorageVC = nullptr;

 private:
  void prepareProgressUpdated(const DeviceOpProgress& progress);
  void otherProgressUpdated(const DeviceOpProgress& progress);
  void loadApps();
  void loadImagesForAppItems(const AppItemsById& items);
  void install(StoreItemViewController* row, const ClientAppModelPtr& model, const AppItem& item);
  void startedNothing(StoreItemViewController* row, ClientAppModel& model);
  // Whether the row's action can start (its model and app, the service and the device are there);
  // the row is told when not.
  bool rowCanAct(StoreItemViewController* row);
  // Asks before an installed app leaves the device: `decided` gets true to remove it.
  Question confirmRemoval(const AppItem& item, std::function<void(bool)> decided);
  // The row's action on an installed app (its removal) or a built-in one, once it may go on.
  void startRowAction(StoreItemViewController* row);
  // The install once the app's permissions are allowed (or unchanged).
  void installAllowed(StoreItemViewController* row, const ClientAppModelPtr& model, const AppItem& item);
  // An app's download onto the device failed: the user is told why (the row offers it again).
  void tellInstallFailed(const Error& error, const QString& name);
  // The end of an install the page started that failed, or that it cancelled as its device left.
  void installEnded(const DeviceOpProgress& progress, const StartedInstall& install, bool cancelledForTheDevice);
  // The installs ended with the lost service whose app the device does not have: told.
  void tellInstallsLostWithTheService();
  // Reads the device's apps again, now or, while row operations run, once they have ended.
  void readAgain();
  // The ends that came while a start call waited for its token, handled now that it is known.
  void handleEarlyEnds();

  CoveragePreviewLoader* mIconLoader = nullptr;
  QList<QPointer<StoreItemViewController>> mIconRows;  // by icon key
};
