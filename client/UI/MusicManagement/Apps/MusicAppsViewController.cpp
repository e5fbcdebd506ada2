#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/BannerBar.h"
#include "client/UI/Colors.h"
#include "client/UI/Dashboard/RefreshSpinner.h"
#include "client/UI/NavigationController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Store/StoreImages.h"
#include "client/UI/Store/Zantrio/StorageViewController.h"
#include "client/UI/Store/Zantrio/ZantrioAppActions.h"
#include "client/UI/Update/ConnectDeviceWindowController.h"
#include "client/UI/Update/Interrogator/CoveragePreviewLoader.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/AppPermissions.h"
#include "client/Util/UpdateUtilities.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString text(const char* key) { return localizedString(QLatin1String(key)); }

constexpr qint32 kMusic = kZantrioAppTypeAudioContentProvider;

bool isMusic(const std::optional<AppItem>& item) { return item && item->appType() == kMusic; }

}  // namespace

MusicAppsViewController::MusicAppsViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                                 OAuthUtil& oauthUtil, NavigationController* navigationController,
                                                 BannerBar* notificationCenter, QWidget* parent)
    : QWidget(parent),
      mDevice(std::move(device)),
      mIpcClient(client),
      mOAuthUtil(oauthUtil),
      mNavController(navigationController),
      mNotificationCenter(notificationCenter),
      mIconLoader(new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings(), this)) {
  setObjectName(QString::fromLatin1(kName));
  registerStoreImages();
  if (mDevice) mStoreURL = zantrio_actions::storeURL(*mDevice);
  connect(mIconLoader, &CoveragePreviewLoader::previewLoaded, this, [this](int key, const QImage& image) {
    if (key >= 0 && key < mIconRows.size() && mIconRows.at(key)) mIconRows.at(key)->setImage(QPixmap::fromImage(image));
  });
  buildViews();
}

MusicAppsViewController::~MusicAppsViewController() {
  if (mListener) mIpcClient.unregisterListener(mListener.get());
  if (mStoreRequest) mStoreRequest->cancel();
}

void MusicAppsViewController::registerPage() {
  PageFactory::registerPage(QString::fromLatin1(kName), [](const PageContext& context, const QVariantMap& arguments) {
    std::shared_ptr<const ClientDevice> device;
    const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
    if (IPCServiceProtocol* service = ServiceClient::shared().service(); service && unit != 0)
      if (auto found = service->getManagedDeviceWithID(unit)) device = std::make_shared<const ClientDevice>(*found);
    if (!device) device = ActiveItem::sharedInstance().device();
    if (!device) {
      DLOG_WARN("MusicAppsViewController - there is no device for the music apps");
      return PageFactory::standInPage(QString::fromLatin1(kName), arguments);
    }
    return static_cast<QWidget*>(new MusicAppsViewController(device, ServiceClient::shared(),
                                                             OAuthUtil::sharedInstance(), context.navigationController,
                                                             context.notificationCenter));
  });
  AppPermissionsWindowController::registerWindow();
}

// ---- Set-up

void MusicAppsViewController::buildViews() {
  const Colors& colors = Colors::sharedInstance();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  outer->addWidget(mContainerView);

  mLoadingStateView = new QWidget(mContainerView);
  mLoadingStateView->setObjectName(QStringLiteral("loadingStateView"));
  auto* loading = new QVBoxLayout(mLoadingStateView);
  loading->addStretch(1);
  mLoadingProgress = new RefreshSpinner(mLoadingStateView);
  mLoadingProgress->setObjectName(QStringLiteral("loadingProgress"));
  loading->addWidget(mLoadingProgress, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  mContainerView->addWidget(mLoadingStateView);

  const auto storeLink = [this](const char* key, QWidget* parent) {
    auto* link = new LinkButton(text(key), parent);
    link->setIsExternal(true);
    connect(link, &QPushButton::clicked, this, [this] { getMusicAppsClicked(); });
    return link;
  };

  mEmptyStateView = new QWidget(mContainerView);
  mEmptyStateView->setObjectName(QStringLiteral("emptyStateView"));
  auto* empty = new QVBoxLayout(mEmptyStateView);
  empty->setSpacing(8);
  empty->addStretch(1);
  mEmptyStateMessageTop = new QLabel(
      UpdateUtilities::formatText(text("NoMusicApps"), {mDevice ? mDevice->model() : QString()}), mEmptyStateView);
  mEmptyStateMessageTop->setObjectName(QStringLiteral("emptyStateMessageTop"));
  QFont heading = mEmptyStateMessageTop->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  mEmptyStateMessageTop->setFont(heading);
  mEmptyStateMessageBottom = new QLabel(text("VisitStoreForMusicApps"), mEmptyStateView);
  mEmptyStateMessageBottom->setObjectName(QStringLiteral("emptyStateMessageBottom"));
  for (QLabel* label : {mEmptyStateMessageTop, mEmptyStateMessageBottom}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    empty->addWidget(label);
  }
  mEmptyStateLinkButton = storeLink("GetMusicApps", mEmptyStateView);
  mEmptyStateLinkButton->setObjectName(QStringLiteral("emptyStateLinkButton"));
  empty->addWidget(mEmptyStateLinkButton, 0, Qt::AlignHCenter);
  empty->addStretch(2);
  mContainerView->addWidget(mEmptyStateView);

  mPopulatedStateView = new QWidget(mContainerView);
  mPopulatedStateView->setObjectName(QStringLiteral("populatedStateView"));
  auto* populated = new QVBoxLayout(mPopulatedStateView);
  populated->setContentsMargins(0, 8, 0, 0);
  populated->setSpacing(8);
  mStorageContainerView = new QWidget(mPopulatedStateView);
  mStorageContainerView->setObjectName(QStringLiteral("storageContainerView"));
  auto* storage = new QVBoxLayout(mStorageContainerView);
  storage->setContentsMargins(0, 0, 0, 0);
  mStorageVC = new StorageViewController(mDevice, colors.customMediumGrey, mStorageContainerView);
  storage->addWidget(mStorageVC);
  populated->addWidget(mStorageContainerView);
  mTableView = new QScrollArea(mPopulatedStateView);
  mTableView->setObjectName(QStringLiteral("tableView"));
  mTableView->setWidgetResizable(true);
  mTableView->setFrameShape(QFrame::StyledPanel);
  mTableContent = new QWidget(mTableView);
  mTableContent->setAutoFillBackground(true);
  QPalette background = mTableContent->palette();
  background.setColor(QPalette::Window, colors.background);
  mTableContent->setPalette(background);
  mTableLayout = new QVBoxLayout(mTableContent);
  mTableLayout->setContentsMargins(0, 0, 0, 0);
  mTableLayout->setSpacing(0);
  mTableView->setWidget(mTableContent);
  populated->addWidget(mTableView, 1);
  mPopulatedStateLinkButton = storeLink("ZantrioStore", mPopulatedStateView);
  mPopulatedStateLinkButton->setObjectName(QStringLiteral("populatedStateLinkButton"));
  populated->addWidget(mPopulatedStateLinkButton, 0, Qt::AlignRight);
  mContainerView->addWidget(mPopulatedStateView);
}

QStringList MusicAppsViewController::orderedAppIds() const {
  const std::lock_guard lock(mOrderLock);
  return mOrderedAppIds;
}

QHash<OperationToken, StoreItemViewController*> MusicAppsViewController::operationRows() const {
  const std::lock_guard lock(mTokensLock);
  QHash<OperationToken, StoreItemViewController*> rows;
  for (auto it = mOperationTokensToItemsVC.cbegin(); it != mOperationTokensToItemsVC.cend(); ++it)
    rows.insert(it.key(), it.value().data());
  return rows;
}

ClientAppModelPtr MusicAppsViewController::modelForRow(const StoreItemViewController* row) const {
  if (!row) return nullptr;
  for (const ClientAppModelPtr& model : mAppIdToClientAppModel) {
    if (model->viewController() == row) return model;
  }
  return nullptr;
}

// ---- Appearing, loading and leaving

void MusicAppsViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) viewWillAppear();
}

void MusicAppsViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) viewWillDisappear();
}

void MusicAppsViewController::viewWillAppear() {
  showLoading(true);
  if (!mListener) {
    mListener = std::make_shared<PageListener>(this);
    mIpcClient.registerListener(mListener);
  }
  startRead();
}

void MusicAppsViewController::viewWillDisappear() {
  if (mListener) {
    mIpcClient.unregisterListener(mListener.get());
    mListener.reset();
  }
  if (mNotificationCenter && mDevice) {
    mNotificationCenter->dismissAllNotificationsForDevice(mDevice->unitID());
    mNotificationCenter->dismissAllGlobalNotifications();
  }
}

void MusicAppsViewController::showLoading(bool spinner) {
  mState = State::Loading;
  mContainerView->setCurrentWidget(mLoadingStateView);
  mLoadingProgress->setVisible(spinner);
  if (spinner) mLoadingProgress->startAnimation();
  else mLoadingProgress->stopAnimation();
}

void MusicAppsViewController::startRead() {
  IPCServiceProtocol* service = mIpcClient.service();
  // Without a token the service knows no such device: no progress comes and the tab waits.
  mPrepareToken = service && mDevice ? service->startReadAppSettings(mDevice->unitID()) : std::nullopt;
}

void MusicAppsViewController::getMusicAppsClicked() {
  if (!mStoreURL.isEmpty()) web_links::openWebLink(mStoreURL);
}

void MusicAppsViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  if (mPrepareToken && progress.token() == *mPrepareToken) prepareProgressUpdated(progress);
  else otherProgressUpdated(progress);
}

void MusicAppsViewController::deviceConnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  showLoading(false);
  startRead();
}

void MusicAppsViewController::prepareProgressUpdated(const DeviceOpProgress& progress) {
  if (progress.barriers() & kBarrierDeviceNotMounted) {
    if (IPCServiceProtocol* service = mIpcClient.service())
      service->cancelOperation(progress.token(), mDevice->unitID());
  }
  if (!progress.isComplete() || mLoadingCanceled) return;
  const std::optional<ReadAppSettingsResponse> answer = zantrio_actions::readAnswer(progress, this);
  if (!answer) {
    // The load stops here: no store query follows a failed read.
    mLoadingCanceled = true;
    popPage();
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
  loadApps();
}

void MusicAppsViewController::loadApps() {
  if (!mDevice) return;
  QPointer<MusicAppsViewController> self(this);
  mStoreRequest = performTypedRequest(
      std::make_shared<GetAppItemsDelegate>(mDevice->unitID(), mDevice->softwarePartNumber()),
      [self](const std::optional<AppItemsById>& items, const std::optional<Error>& error) {
        if (!self) return;
        if (error || !items) {
          zantrio_actions::handleStoreListError(
              error.value_or(Error(QString::fromLatin1(kURLErrorDomain), kURLErrorBadServerResponse)), self,
              [self] { self->loadApps(); }, [self] { self->popPage(); });
          return;
        }
        AppItemsById music;
        for (auto it = items->cbegin(); it != items->cend(); ++it) {
          if (it->appType() == kMusic) music.insert(it.key(), *it);
        }
        self->loadImagesForAppItems(music);
      });
}

void MusicAppsViewController::loadImagesForAppItems(const AppItemsById& items) {
  QPointer<MusicAppsViewController> self(this);
  mStoreRequest = zantrio_actions::loadIcons(
      items, this, [self](const AppItemsById& withIcons) { self->loadItemVCsForAppItems(withIcons); },
      [self] { self->popPage(); });
}

QUrl MusicAppsViewController::imageForPreloadedApp(const ZantrioApp& app) const {
  const QString prefix = QString::fromLatin1(kDodozeIdentifierPrefix).chopped(1);  // without the last dot
  return query::resolve(prefix + QStringLiteral(".apps/content/images/dodozeapps/%1.png").arg(app.nativeAppId()),
                        ServerUtil::staticCdnBaseUrl());
}

StoreItemViewController* MusicAppsViewController::makeRow(const AppItem& item, const QString& subtitle,
                                                          std::optional<QString> size, bool installed,
                                                          std::optional<QString> builtIn, bool hasSettings,
                                                          const QString& iconAddress) {
  StoreItemViewController::Content content;
  content.update = item;
  content.subtitle = subtitle;
  content.size = std::move(size);
  // The triangle until the icon arrives (and when it does not).
  content.image = ostrel_images::image(QStringLiteral("Ostrel_Icon_Dodoze_Triangle"));
  content.isInstalled = installed;
  content.builtInString = std::move(builtIn);
  // Settings open in the web-form window; without it in the program no row offers them.
  content.hasSettings = hasSettings && PageFactory::isWindowAvailable(QStringLiteral("AppSettingsWindowController"));
  auto* row = new StoreItemViewController(std::move(content), this, mIpcClient, mDevice, mTableContent);
  row->hide();
  if (!iconAddress.isEmpty()) {
    mIconRows << row;
    mIconLoader->load(int(mIconRows.size() - 1), QUrl(iconAddress));
  }
  return row;
}

void MusicAppsViewController::loadItemVCsForAppItems(const AppItemsById& items) {
  const auto byFormat = [](const QString& name) { return UpdateUtilities::formatText(text("ByFormat"), {name}); };
  const QString music = text("Music");
  // Pass 1: the device's apps. Every model stays (the configuration and the fit check need
  // them all); only music apps get a row, one per app.
  QSet<QString> withRow;
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    const std::optional<ClientAppModel::DeviceApp> deviceApp = model->zantrioApp();
    if (!deviceApp) continue;
    const ZantrioApp& record = ClientAppModel::common(*deviceApp);
    StoreItemViewController* row = nullptr;
    if (model->isPreloaded()) {
      const std::optional<AppItem> item = model->appItem();
      if (!isMusic(item) || withRow.contains(model->appId())) continue;
      const bool installed = !record.isDisabled() || !record.fileName().isEmpty();
      row = makeRow(*item, byFormat(text("DodozeDisplayString")), std::nullopt, installed,
                    UpdateUtilities::formatText(text("BuiltInFormat"), {music}), false,
                    imageForPreloadedApp(record).toString());
    } else {
      const quint64 size = std::get<StoreApp>(*deviceApp).size();
      const auto listed = items.constFind(model->appId());
      if (listed != items.cend()) {
        model->setAppItem(*listed);
        if (withRow.contains(model->appId())) continue;
        row = makeRow(*listed, byFormat(listed->developerName()),
                      UpdateUtilities::getFriendlyUpdateSize(listed->appSizeInBytes()), model->isInstalled(),
                      std::nullopt, listed->hasSettings(), listed->iconUrl());
      } else {
        // Not in the store's list of music apps: an app of another kind (kept for its size) or a
        // music app put on from a file.
        const AppItem own = AppItem::initWithAppId(record.appId(), record.appName(), record.appType(), size);
        model->setAppItem(own);
        if (record.appType() != kMusic || withRow.contains(model->appId())) continue;
        model->setIsSideloaded(true);
        row = makeRow(own, UpdateUtilities::formatText(text("DevelopmentFormat"), {music}),
                      UpdateUtilities::getFriendlyUpdateSize(size), model->isInstalled(), std::nullopt,
                      own.hasSettings(), QString());
      }
    }
    model->setViewController(row);
    withRow.insert(model->appId());
  }
  // Pass 2: the store's music apps that are not on the device.
  for (const AppItem& item : items) {
    const bool known = std::any_of(mAppIdToClientAppModel.cbegin(), mAppIdToClientAppModel.cend(),
                                   [&item](const ClientAppModelPtr& model) { return model->appId() == item.appId(); });
    if (known) continue;
    auto model = std::make_shared<ClientAppModel>(item);
    model->setViewController(makeRow(item, byFormat(item.developerName()),
                                     UpdateUtilities::getFriendlyUpdateSize(item.appSizeInBytes()), false, std::nullopt,
                                     item.hasSettings(), item.iconUrl()));
    mAppIdToClientAppModel << model;
  }
  mFilteredItemVCs = getSortedItemVCs();
  if (!mFilteredItemVCs.isEmpty()) {
    mStorageVC->updateItems(mAppIdToClientAppModel, mDeviceFreeSpace);
    reloadTable();
    mState = State::Populated;
    mContainerView->setCurrentWidget(mPopulatedStateView);
  } else {
    mState = State::Empty;
    mContainerView->setCurrentWidget(mEmptyStateView);
  }
  mLoadingProgress->stopAnimation();
  emit listShown();
}

void MusicAppsViewController::popPage() {
  if (mLeft) return;
  mLeft = true;
  emit leftPage();
  QWidget* top = mNavController ? mNavController->topViewController() : nullptr;
  if (top && (top == this || top->isAncestorOf(this))) mNavController->popViewControllerAnimated(true);
}

// ---- The table

QList<StoreItemViewController*> MusicAppsViewController::getSortedItemVCs() const {
  const QStringList order = orderedAppIds();
  QList<ClientAppModelPtr> models;
  for (const ClientAppModelPtr& model : mAppIdToClientAppModel) {
    if (model->viewController() && isMusic(model->appItem())) models << model;
  }
  std::stable_sort(models.begin(), models.end(), [&order](const ClientAppModelPtr& a, const ClientAppModelPtr& b) {
    return zantrio_actions::comesBefore(*a, *b, order);
  });
  QList<StoreItemViewController*> rows;
  for (const ClientAppModelPtr& model : std::as_const(models)) rows << model->viewController();
  return rows;
}

QWidget* MusicAppsViewController::viewForRow(int row) const { return mFilteredItemVCs.value(row); }

double MusicAppsViewController::heightOfRow(int row) const {
  const QWidget* view = viewForRow(row);
  return view ? view->sizeHint().height() : 1.0;
}

void MusicAppsViewController::reloadTable() {
  while (mTableLayout->count() > 0) delete mTableLayout->takeAt(0);  // the views stay
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    if (StoreItemViewController* row = model->viewController()) row->hide();
  }
  for (StoreItemViewController* row : std::as_const(mFilteredItemVCs)) {
    mTableLayout->addWidget(row);
    row->show();
  }
  mTableLayout->addStretch(1);
}

// ---- The configuration and the fit check

WriteAppSettingsRequest MusicAppsViewController::buildWriteSettingsRequest() {
  const std::lock_guard lock(mOrderLock);
  return zantrio_actions::buildWriteSettingsRequest(mAppIdToClientAppModel, mOrderedAppIds,
                                                    mDevice ? mDevice->unitID() : 0);
}

bool MusicAppsViewController::checkIfAppFits(const AppItem& app) {
  return zantrio_actions::checkIfAppFits(mAppIdToClientAppModel, mDevice.get(), mDeviceFreeSpace, app, this);
}

// ---- Row actions

void MusicAppsViewController::mapToken(const std::optional<OperationToken>& token, StoreItemViewController* row,
                                       QList<OperationToken>& tokens) {
  if (!token) return;
  mOperationTokensToItemsVC.insert(*token, row);
  tokens << *token;
}

void MusicAppsViewController::startedNothing(StoreItemViewController* row, ClientAppModel& model) {
  // The service started no operation (it does not know the device): nothing will report back.
  DLOG_ERROR("MusicAppsViewController: the service started no operation for {}", model.appId());
  model.setIsInstalling(false);
  model.setIsInstalled(row->isInstalled());
  row->installFailed();
}

void MusicAppsViewController::actionClicked(StoreItemViewController* row) {
  const std::lock_guard lock(mTokensLock);
  if (mNotificationCenter && mDevice) mNotificationCenter->dismissAllNotificationsForDevice(mDevice->unitID());
  const ClientAppModelPtr model = modelForRow(row);
  const std::optional<AppItem> item = model ? model->appItem() : std::nullopt;
  IPCServiceProtocol* service = mIpcClient.service();
  if (!model || !item || !service || !mDevice) {
    if (model) startedNothing(row, *model);
    else row->installFailed();
    return;
  }
  QList<OperationToken> tokens;
  if (row->isInstalled()) {
    for (const OperationToken& token : zantrio_actions::startUninstall(
             *service, *mDevice, *model, *item,
             [this, &model] {
               const std::lock_guard order(mOrderLock);
               mOrderedAppIds.removeAll(model->appId());
             },
             [this] { return buildWriteSettingsRequest(); }))
      mapToken(token, row, tokens);
  } else if (model->isPreloaded()) {
    model->setIsInstalled(true);
    mapToken(service->startWriteAppSettings(QVariant::fromValue(buildWriteSettingsRequest())), row, tokens);
  } else {
    install(row, model, *item);
    return;
  }
  if (tokens.isEmpty()) {
    startedNothing(row, *model);
    return;
  }
  row->setTokens(tokens);
}

void MusicAppsViewController::install(StoreItemViewController* row, const ClientAppModelPtr& model,
                                      const AppItem& item) {
  if (!checkIfAppFits(item)) {
    row->installFailed();
    return;
  }
  model->setIsInstalling(true);
  if (item.permisionsChanged() && !showPermissionsModal(item, this)) {
    model->setIsInstalling(false);
    row->installDeclined();
    return;
  }
  QPointer<MusicAppsViewController> self(this);
  QPointer<StoreItemViewController> target(row);
  mStoreRequest = zantrio_actions::installFromStore(mIpcClient, mOAuthUtil, mDevice->unitID(), model, item, this, row,
                                                    [self, target, model](const std::optional<OperationToken>& token) {
                                                      if (!token) {
                                                        self->startedNothing(target, *model);
                                                        return;
                                                      }
                                                      const std::lock_guard lock(self->mTokensLock);
                                                      self->mOperationTokensToItemsVC.insert(*token, target);
                                                      target->setTokens({*token});
                                                    });
}

void MusicAppsViewController::settingsClicked(StoreItemViewController* row) {
  if (!mDevice || ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mIpcClient) !=
                      ConnectDeviceWindowController::kConnected)
    return;
  const std::lock_guard lock(mTokensLock);
  if (const ClientAppModelPtr model = modelForRow(row))
    zantrio_actions::openSettings(*model, row, this, mNotificationCenter);
}

void MusicAppsViewController::removeClicked(StoreItemViewController* row) {
  const ClientAppModelPtr model = modelForRow(row);
  if (!model || !mDevice) {
    row->installFailed();
    return;
  }
  QPointer<MusicAppsViewController> self(this);
  mStoreRequest = zantrio_actions::removeFromStoreList(mDevice->unitID(), model->appId(), this, row,
                                                       [self, model] { self->dropModel(model); });
}

void MusicAppsViewController::dropModel(const ClientAppModelPtr& model) {
  mAppIdToClientAppModel.removeAll(model);
  if (StoreItemViewController* row = model->viewController()) {
    row->hide();
    row->deleteLater();
  }
  model->setViewController(nullptr);
  mFilteredItemVCs = getSortedItemVCs();
  reloadTable();
}

void MusicAppsViewController::updateProgress(const DeviceOpProgress& progress, quint32) {
  const std::lock_guard lock(mTokensLock);
  if (StoreItemViewController* row = mOperationTokensToItemsVC.value(progress.token()).data())
    row->updateProgress(progress, false);
}

void MusicAppsViewController::otherProgressUpdated(const DeviceOpProgress& progress) {
  const std::lock_guard lock(mTokensLock);
  StoreItemViewController* row = mOperationTokensToItemsVC.value(progress.token()).data();
  if (!row) return;
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (IPCServiceProtocol* service = mIpcClient.service())
      service->cancelOperation(progress.token(), mDevice->unitID());
  }
  row->updateProgress(progress, false);
  if (!progress.isComplete()) return;
  mOperationTokensToItemsVC.remove(progress.token());
  const ClientAppModelPtr model = modelForRow(row);
  if (!model) return;
  model->setIsInstalled(row->isInstalled());
  model->setIsInstalling(false);
  if (progress.phase() != kPhaseSucceeded) return;
  mStorageVC->updateItems(mAppIdToClientAppModel, mDeviceFreeSpace);
  bool leaves = false;
  {
    const std::lock_guard order(mOrderLock);
    leaves = zantrio_actions::applySucceededOperation(*model, progress, mOrderedAppIds);
  }
  // An app that came with a file or from a file is gone from the device: so is its row.
  if (leaves) dropModel(model);
}
