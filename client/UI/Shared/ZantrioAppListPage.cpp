#include "client/UI/Shared/ZantrioAppListPage.h"

#include "DeviceLib/DeviceErrors.h"
#include "client/IPC/PageListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/StorageViewController.h"
#include "client/UI/Shared/StoreImages.h"
#include "client/UI/Shared/ZantrioAppActions.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"

#include <algorithm>

ZantrioAppListPage::ZantrioAppListPage(ServiceClient& client, OAuthUtil& oauthUtil,
                                       NavigationController* navigationController, BannerBar* notificationCenter,
                                       std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : QWidget(parent),
      mIpcClient(client),
      mOAuthUtil(oauthUtil),
      mNavController(navigationController),
      mNotificationCenter(notificationCenter),
      mDevice(std::move(device)),
      mListening(client, std::make_shared<PageListener>(this)),
      mIconLoader(new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings(), this)) {
  registerStoreImages();
  if (mDevice) mStoreURL = zantrio_actions::storeURL(*mDevice);
  connect(mIconLoader, &CoveragePreviewLoader::previewLoaded, this, [this](int key, const QImage& image) {
    if (key >= 0 && key < mIconRows.size() && mIconRows.at(key)) mIconRows.at(key)->setImage(QPixmap::fromImage(image));
  });
}

ZantrioAppListPage::~ZantrioAppListPage() {
  mListening.stop();
  if (mStoreRequest) mStoreRequest->cancel();
}

QStringList ZantrioAppListPage::orderedAppIds() const {
  const std::lock_guard lock(mOrderLock);
  return mOrderedAppIds;
}

QHash<OperationToken, StoreItemViewController*> ZantrioAppListPage::operationRows() const {
  const std::lock_guard lock(mTokensLock);
  QHash<OperationToken, StoreItemViewController*> rows;
  for (auto it = mOperationTokensToItemVCs.cbegin(); it != mOperationTokensToItemVCs.cend(); ++it)
    rows.insert(it.key(), it.value().data());
  return rows;
}

ClientAppModelPtr ZantrioAppListPage::modelForRow(const StoreItemViewController* row) const {
  if (!row) return nullptr;
  for (const ClientAppModelPtr& model : mAppIdToClientAppModel) {
    if (model->viewController() == row) return model;
  }
  return nullptr;
}

// ---- Listening, reading and leaving

void ZantrioAppListPage::startListening() {
  showLoading(false);
  mListening.start();
  startRead();
}

void ZantrioAppListPage::stopListening() {
  mListening.stop();
  if (mNotificationCenter && mDevice) {
    mNotificationCenter->dismissAllNotificationsForDevice(mDevice->unitID());
    mNotificationCenter->dismissAllGlobalNotifications();
  }
}

void ZantrioAppListPage::startRead() {
  IPCServiceProtocol* service = mIpcClient.service();
  // Without a token the service knows no such device: no progress comes and the page waits.
  mPrepareToken = std::nullopt;
  if (!service || !mDevice) return;
  mReadSinceTheLoss = true;
  mPrepareToken = mStarts.start([&] { return service->startReadAppSettings(mDevice->unitID()); });
  // A fast read ends while its start call waits: what ended meanwhile is handled now.
  handleEarlyEnds();
}

void ZantrioAppListPage::handleEarlyEnds() {
  // Another device's end is of no token of this page: its handling drops it.
  for (const DeviceOpProgress& end : mStarts.takeAll())
    if (mDevice) updateStateChanged(end, mDevice->unitID());
}

void ZantrioAppListPage::deviceConnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  showLoading(true);
  startRead();
}

void ZantrioAppListPage::readAgain() {
  if (mLeft || mLoadingCanceled || !mDevice) return;
  {
    const std::lock_guard lock(mTokensLock);
    mReadWhenIdle = !mOperationTokensToItemVCs.isEmpty();
    if (mReadWhenIdle) return;
  }
  showLoading(true);
  startRead();
}

void ZantrioAppListPage::serviceConnectionLost() {
  // The operations went with the service and never report again: each ends on its row as failed
  // with the lost connection's error. The read under way is made again by the new service, which
  // tells the page of the device it has connected (deviceConnected).
  mReadSinceTheLoss = false;
  QList<OperationToken> running;
  {
    const std::lock_guard lock(mTokensLock);
    running = mOperationTokensToItemVCs.keys();
  }
  for (const OperationToken& token : std::as_const(running))
    otherProgressUpdated(OperationQueueProxy::lostWithTheService(token));
}

void ZantrioAppListPage::serviceConnectionRestored() {
  // The new service told of the device it has connected before this, and the page read it again;
  // without it, the installs that ended with the old service are told now, and the page follows
  // the device as gone.
  if (mReadSinceTheLoss || mLeft || !mDevice) return;
  tellInstallsLostWithTheService();
  deviceDisconnected(*mDevice);
}

void ZantrioAppListPage::tellInstallsLostWithTheService() {
  for (auto it = mInstallsLostWithTheService.cbegin(); it != mInstallsLostWithTheService.cend(); ++it) {
    const bool onTheDevice =
        std::any_of(mAppIdToClientAppModel.cbegin(), mAppIdToClientAppModel.cend(), [&](const ClientAppModelPtr& m) {
          return m->isInstalled() && m->appId().compare(it.key(), Qt::CaseInsensitive) == 0;
        });
    if (onTheDevice) {
      // It went on before the service stopped, or the new service's sync of the device brought it.
      DLOG_INFO("{}: {} is on the device after the service stopped", objectName(), it.value());
      if (mNotificationCenter && mDevice)
        mNotificationCenter->postNotification(PageNotification::notificationForDevice(
            mDevice->unitID(),
            fillPlaceholders(text("AppOnTheDeviceAfterTheServiceStopped"), {it.value(), mDevice->model()}), 3,
            kBannerDisplaySuccess));
      continue;
    }
    tellInstallFailed(ipc::connectionLostError(), it.value());
  }
  mInstallsLostWithTheService.clear();
}

void ZantrioAppListPage::popPage() {
  if (mLeft) return;
  mLeft = true;
  emit leftPage();
  QWidget* top = mNavController ? mNavController->topViewController() : nullptr;
  if (top && (top == this || top->isAncestorOf(this))) mNavController->popViewControllerAnimated(true);
}

void ZantrioAppListPage::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || mStarts.keep(progress)) return;
  if (mPrepareToken && progress.token() == *mPrepareToken) prepareProgressUpdated(progress);
  else otherProgressUpdated(progress);
}

void ZantrioAppListPage::prepareProgressUpdated(const DeviceOpProgress& progress) {
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (IPCServiceProtocol* service = mIpcClient.service())
      service->cancelOperation(progress.token(), mDevice->unitID());
  }
  if (!progress.isComplete() || mLoadingCanceled) return;
  const std::optional<ReadAppSettingsResponse> answer =
      zantrio_actions::readAnswer(progress, this, [this] { popPage(); });
  if (!answer) {
    // The load stops here: no store query follows a failed read; the page leaves once the user
    // has read why.
    mLoadingCanceled = true;
    return;
  }
  const ReadAppSettingsResponse& read = *answer;
  {
    const std::lock_guard lock(mOrderLock);
    mOrderedAppIds = read.orderedAppIds();
  }
  const QList<ClientAppModelPtr> models = zantrio_actions::modelsFromRead(read, mDeviceFreeSpace);
  // A new read (after a reconnection) replaces every model and row.
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    if (StoreItemViewController* old = model->viewController()) old->deleteLater();
  }
  mFilteredItemVCs.clear();
  mIconRows.clear();
  mAppIdToClientAppModel = models;
  // What the service that started again after a loss reads now is what the device has.
  tellInstallsLostWithTheService();
  readReceived(read);
  loadApps();
}

void ZantrioAppListPage::loadApps() {
  if (!mDevice) return;
  QPointer<ZantrioAppListPage> self(this);
  mStoreRequest = zantrio_actions::send(
      std::make_shared<GetAppItemsDelegate>(mDevice->unitID(), mDevice->softwarePartNumber()),
      [self](const std::optional<AppItemsById>& items, const std::optional<Error>& error) {
        if (!self) return;
        if (error || !items) {
          zantrio_actions::handleStoreListError(
              error.value_or(Error(QString::fromLatin1(kURLErrorDomain), kURLErrorBadServerResponse)), self,
              [self] { self->loadApps(); }, [self] { self->popPage(); });
          return;
        }
        self->loadImagesForAppItems(self->shownStoreApps(*items));
      });
}

void ZantrioAppListPage::loadImagesForAppItems(const AppItemsById& items) {
  QPointer<ZantrioAppListPage> self(this);
  mStoreRequest = zantrio_actions::loadIcons(
      items, this, [self](const AppItemsById& withIcons) { self->loadItemVCsForAppItems(withIcons); },
      [self] { self->popPage(); });
}

// ---- Rows

QString ZantrioAppListPage::builtInIconAddress(const ZantrioApp& record) {
  const QString prefix = QString::fromLatin1(kDodozeIdentifierPrefix).chopped(1);  // without the last dot
  return query::resolve(prefix + QStringLiteral(".apps/content/images/dodozeapps/%1.png").arg(record.nativeAppId()),
                        ServerUtil::staticCdnBaseUrl())
      .toString();
}

StoreItemViewController* ZantrioAppListPage::makeRow(const AppItem& item, const QString& subtitle,
                                                     std::optional<QString> size, const QPixmap& image, bool installed,
                                                     bool favorite, std::optional<QString> builtIn, bool hasSettings,
                                                     const QString& iconAddress) {
  StoreItemViewController::Content content;
  content.update = item;
  content.subtitle = subtitle;
  content.size = std::move(size);
  content.image = image;
  content.isInstalled = installed;
  content.isFavorite = favorite;
  content.builtInString = std::move(builtIn);
  // Settings open in the web-form window; without it in the program no row offers them.
  content.hasSettings = hasSettings && doors::isAvailable<doors::AppSettingsWindow>();
  auto* row = new StoreItemViewController(std::move(content), this, mIpcClient, mDevice, mTableContent);
  row->hide();
  if (!iconAddress.isEmpty()) {
    mIconRows << row;
    mIconLoader->load(int(mIconRows.size() - 1), QUrl(iconAddress));
  }
  return row;
}

void ZantrioAppListPage::dropModel(const ClientAppModelPtr& model) {
  mAppIdToClientAppModel.removeAll(model);
  if (StoreItemViewController* row = model->viewController()) {
    row->hide();
    row->deleteLater();
  }
  model->setViewController(nullptr);
  rowsChanged();
}

// ---- The configuration and the fit check

WriteAppSettingsRequest ZantrioAppListPage::buildWriteSettingsRequest() {
  const std::lock_guard lock(mOrderLock);
  return zantrio_actions::buildWriteSettingsRequest(mAppIdToClientAppModel, mOrderedAppIds,
                                                    mDevice ? mDevice->unitID() : 0);
}

bool ZantrioAppListPage::checkIfAppFits(const AppItem& app) {
  return zantrio_actions::checkIfAppFits(mAppIdToClientAppModel, mDevice.get(), mDeviceFreeSpace, app, this);
}

// ---- Row actions

void ZantrioAppListPage::mapToken(const std::optional<OperationToken>& token, StoreItemViewController* row,
                                  QList<OperationToken>& tokens) {
  if (!token) return;
  mOperationTokensToItemVCs.insert(*token, row);
  tokens << *token;
}

void ZantrioAppListPage::startedNothing(StoreItemViewController* row, ClientAppModel& model) {
  // The service started no operation (it does not know the device): nothing will report back.
  DLOG_ERROR("{}: the service started no operation for {}", objectName(), model.appId());
  model.setIsInstalling(false);
  model.setIsInstalled(row->isInstalled());
  row->installFailed();
  row->setInstalled(row->isInstalled());
  setRowActionsRunning(false);
}

void ZantrioAppListPage::actionClicked(StoreItemViewController* row) {
  const std::lock_guard lock(mTokensLock);
  setRowActionsRunning(true);
  if (mNotificationCenter && mDevice) mNotificationCenter->dismissAllNotificationsForDevice(mDevice->unitID());
  if (!rowCanAct(row)) return;
  const ClientAppModelPtr model = modelForRow(row);
  const AppItem* item = row->appItem();
  if (!row->isInstalled() && !model->isPreloaded()) {
    install(row, model, *item);
    return;
  }
  if (row->isInstalled() && !removesFromFavorites(*row)) {
    const QPointer<StoreItemViewController> target(row);
    mRemovalRow = row;
    mRemovalQuestion = confirmRemoval(*item, [this, target](bool remove) {
      if (!target) return setRowActionsRunning(false);
      if (!remove) {
        // Kept: the row offers the removal again.
        target->installDeclined();
        target->setInstalled(true);
        setRowActionsRunning(false);
        return;
      }
      startRowAction(target);
    });
    return;
  }
  startRowAction(row);
}

bool ZantrioAppListPage::rowCanAct(StoreItemViewController* row) {
  const ClientAppModelPtr model = modelForRow(row);
  if (model && row->appItem() && mIpcClient.service() && mDevice) return true;
  if (model) startedNothing(row, *model);
  else row->installFailed();
  return false;
}

void ZantrioAppListPage::startRowAction(StoreItemViewController* row) {
  const std::lock_guard lock(mTokensLock);
  // The service or the device may have gone while the user was asked.
  if (!rowCanAct(row)) return;
  const ClientAppModelPtr model = modelForRow(row);
  const AppItem* item = row->appItem();
  IPCServiceProtocol* service = mIpcClient.service();
  QList<OperationToken> tokens;
  mStarts.start([&]() -> std::optional<OperationToken> {
    if (!row->isInstalled()) {
      model->setIsInstalled(true);
      mapToken(service->startWriteAppSettings(buildWriteSettingsRequest()), row, tokens);
    } else if (!startOwnRemoval(row, *model, *service, tokens)) {
      for (const OperationToken& token : zantrio_actions::startUninstall(
               *service, *mDevice, *model, *item,
               [this, &model] {
                 const std::lock_guard order(mOrderLock);
                 mOrderedAppIds.removeAll(model->appId());
               },
               [this] { return buildWriteSettingsRequest(); }))
        mapToken(token, row, tokens);
    }
    return std::nullopt;
  });
  if (tokens.isEmpty()) {
    handleEarlyEnds();
    startedNothing(row, *model);
    return;
  }
  row->setTokens(tokens);
  handleEarlyEnds();
}

Question ZantrioAppListPage::confirmRemoval(const AppItem& item, std::function<void(bool)> decided) {
  AlertSpec alert{QStringLiteral("RemoveAppTitle"), QString(), {QStringLiteral("Remove"), QStringLiteral("Cancel")}};
  alert.informativeText =
      fillPlaceholders(text("RemoveAppBody"), {item.displayName(), mDevice ? mDevice->model() : QString()});
  alert.destroysData = true;
  return DialogRunner::shared().ask(alert, this, [decided = std::move(decided)](int answer) { decided(answer == 0); });
}

void ZantrioAppListPage::deviceDisconnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  // Nothing is removed from a device that has gone: the question about it closes, and the row
  // offers the removal again.
  if (!mRemovalQuestion.isOpen()) return;
  mRemovalQuestion.end();
  if (mRemovalRow) {
    mRemovalRow->installDeclined();
    mRemovalRow->setInstalled(true);
  }
  setRowActionsRunning(false);
}

void ZantrioAppListPage::install(StoreItemViewController* row, const ClientAppModelPtr& model, const AppItem& item) {
  // An install that does not start gives the page's other actions back.
  if (!checkIfAppFits(item)) {
    row->installFailed();
    setRowActionsRunning(false);
    return;
  }
  model->setIsInstalling(true);
  if (!item.permisionsChanged()) return installAllowed(row, model, item);
  const QPointer<StoreItemViewController> target(row);
  askPermissions(item, this, [this, target, model, item](bool allowed) {
    if (target && allowed) return installAllowed(target, model, item);
    model->setIsInstalling(false);
    if (target) target->installDeclined();
    setRowActionsRunning(false);
  });
}

void ZantrioAppListPage::installAllowed(StoreItemViewController* row, const ClientAppModelPtr& model,
                                        const AppItem& item) {
  QPointer<ZantrioAppListPage> self(this);
  QPointer<StoreItemViewController> target(row);
  const quint32 unitId = mDevice->unitID();
  mStoreRequest =
      zantrio_actions::installFromStore(mOAuthUtil, unitId, model, item, this, row, [self, target, model, unitId] {
        IPCServiceProtocol* service = self->mIpcClient.service();
        const std::lock_guard lock(self->mTokensLock);
        // A download that fails at once reports its end while its start call waits: kept, and
        // handled once its token is mapped to the row.
        const std::optional<OperationToken> token = service ? self->mStarts.start([&] {
          return service->startSyncDownloadForAppID(model->appId(), unitId, std::nullopt);
        })
                                                            : std::nullopt;
        if (!token) {
          self->handleEarlyEnds();
          self->startedNothing(target, *model);
          return;
        }
        self->mOperationTokensToItemVCs.insert(*token, target);
        self->mInstalls.insert(*token, {model->appId(), target ? target->displayName() : model->appId()});
        target->setTokens({*token});
        self->handleEarlyEnds();
      });
}

void ZantrioAppListPage::installEnded(const DeviceOpProgress& progress, const StartedInstall& install,
                                      bool cancelledForTheDevice) {
  // Ended with the lost service: the app may have reached the device before, or come with the
  // new service's sync; told once the new service has read the device.
  if (OperationQueueProxy::isLostWithTheService(progress)) {
    mInstallsLostWithTheService.insert(install.appId, install.name);
    return;
  }
  tellInstallFailed(cancelledForTheDevice
                        ? Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                                 QStringLiteral("The device was disconnected."))
                        : progress.info().error.value_or(Error()),
                    install.name);
}

void ZantrioAppListPage::tellInstallFailed(const Error& error, const QString& name) {
  DLOG_WARN("{}: {} was not installed: {}", objectName(), name, error.localizedDescription());
  // Told once the report is handled: the alert waits for the user, the report does not.
  QPointer<ZantrioAppListPage> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, alert = zantrio_actions::installFailedAlert(error, name, mDevice.get())] {
        if (self && !self->mLeft) DialogRunner::shared().ask(alert, self);
      },
      Qt::QueuedConnection);
}

void ZantrioAppListPage::removeClicked(StoreItemViewController* row) {
  const ClientAppModelPtr model = modelForRow(row);
  if (!model || !mDevice) {
    row->installFailed();
    return;
  }
  QPointer<ZantrioAppListPage> self(this);
  mStoreRequest = zantrio_actions::removeFromStoreList(mDevice->unitID(), model->appId(), this, row,
                                                       [self, model] { self->dropModel(model); });
}

// ---- Progress

void ZantrioAppListPage::updateProgress(const DeviceOpProgress& progress, quint32) {
  const std::lock_guard lock(mTokensLock);
  if (StoreItemViewController* row = mOperationTokensToItemVCs.value(progress.token()).data())
    row->updateProgress(progress, false);
}

void ZantrioAppListPage::otherProgressUpdated(const DeviceOpProgress& progress) {
  const std::lock_guard lock(mTokensLock);
  StoreItemViewController* row = mOperationTokensToItemVCs.value(progress.token()).data();
  if (!row) {
    // A sync of the device that copies files to it may bring it the apps the store queued for it
    // (an install cut short among them): the page shows the apps as the device has them after it.
    const bool sync = progress.token().operationType() == kOperationTypeSyncDownload;
    if (sync && progress.phase() == kPhaseCopying) mSyncsThatCopy.insert(progress.token());
    // The row went with the list read again as the device came back: the install's end is still
    // told, and what it wrote is read.
    if (!progress.isComplete()) return;
    const bool ours = mOperationTokensToItemVCs.remove(progress.token()) > 0;
    const std::optional<StartedInstall> install =
        mInstalls.contains(progress.token()) ? std::optional(mInstalls.take(progress.token())) : std::nullopt;
    const bool cancelledForTheDevice = mCancelledForTheDevice.remove(progress.token());
    if (install && (progress.phase() == kPhaseFailed || (progress.phase() == kPhaseCanceled && cancelledForTheDevice)))
      installEnded(progress, *install, cancelledForTheDevice);
    const bool copied = sync && mSyncsThatCopy.remove(progress.token());
    if ((progress.phase() == kPhaseSucceeded && ours) || copied || (ours && mReadWhenIdle)) readAgain();
    if (ours && mOperationTokensToItemVCs.isEmpty()) setRowActionsRunning(false);
    return;
  }
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (IPCServiceProtocol* service = mIpcClient.service()) {
      if (progress.token().operationType() == kOperationTypeSyncDownloadApp)
        mCancelledForTheDevice.insert(progress.token());
      service->cancelOperation(progress.token(), mDevice->unitID());
    }
  }
  const ClientAppModelPtr model = modelForRow(row);
  const bool fromFavorites = removesFromFavorites(*row);
  row->updateProgress(progress, fromFavorites);
  if (!progress.isComplete()) return;
  mOperationTokensToItemVCs.remove(progress.token());
  // An install that failed, or that the page cancelled as its device left, is told: the row
  // offers the install again, and the user knows why the app is not on the device.
  const bool cancelledForTheDevice = mCancelledForTheDevice.remove(progress.token());
  const StartedInstall install = mInstalls.take(progress.token());
  if (progress.token().operationType() == kOperationTypeSyncDownloadApp &&
      (progress.phase() == kPhaseFailed || (progress.phase() == kPhaseCanceled && cancelledForTheDevice)))
    installEnded(progress, {model ? model->appId() : install.appId, row->displayName()}, cancelledForTheDevice);
  if (model) {
    model->setIsInstalled(row->isInstalled());
    model->setIsInstalling(false);
  }
  if (progress.phase() == kPhaseSucceeded && model) {
    bool leaves = false;
    {
      const std::lock_guard order(mOrderLock);
      leaves = zantrio_actions::applySucceededOperation(*model, progress, mOrderedAppIds);
    }
    // An app that came with a file or from a file is gone from the device: so is its row.
    if (leaves) dropModel(model);
    // An installed app is as large as the file the device got.
    else if (progress.token().operationType() == kOperationTypeSyncDownloadApp)
      row->setSize(zantrio_actions::sizeText(model->shownSize()));
    // The storage figures of the apps as the operation left them.
    mStorageVC->updateItems(mAppIdToClientAppModel, mDeviceFreeSpace);
    operationSucceeded();
  }
  if (fromFavorites) rowsChanged();
  const bool allComplete =
      std::all_of(mOperationTokensToItemVCs.cbegin(), mOperationTokensToItemVCs.cend(),
                  [](const QPointer<StoreItemViewController>& busy) {
                    return !busy || !busy->progressAggregator() || busy->progressAggregator()->isComplete();
                  });
  if (!allComplete) return;
  setRowActionsRunning(false);
  if (mReadWhenIdle) readAgain();
}
