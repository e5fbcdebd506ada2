#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/MusicDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/StorageViewController.h"
#include "client/UI/Shared/StoreImages.h"
#include "client/UI/Shared/StoreListViews.h"
#include "client/UI/Shared/ZantrioAppActions.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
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

constexpr qint32 kMusic = kZantrioAppTypeAudioContentProvider;

bool isMusic(const std::optional<AppItem>& item) { return item && item->appType() == kMusic; }

}  // namespace

MusicAppsViewController::MusicAppsViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                                 OAuthUtil& oauthUtil, NavigationController* navigationController,
                                                 BannerBar* notificationCenter, QWidget* parent)
    : ZantrioAppListPage(client, oauthUtil, navigationController, notificationCenter, std::move(device), parent) {
  setObjectName(QString::fromLatin1(kName));
  buildViews();
}

MusicAppsViewController::~MusicAppsViewController() = default;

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
  mEmptyStateMessageTop =
      new QLabel(fillPlaceholders(text("NoMusicApps"), {mDevice ? mDevice->model() : QString()}), mEmptyStateView);
  mEmptyStateMessageTop->setObjectName(QStringLiteral("emptyStateMessageTop"));
  setBoldFont(mEmptyStateMessageTop, title_level::kSection);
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
  populated->setContentsMargins(margin_set::kGapAbove);
  populated->setSpacing(8);
  mStorageContainerView = new QWidget(mPopulatedStateView);
  mStorageContainerView->setObjectName(QStringLiteral("storageContainerView"));
  auto* storage = new QVBoxLayout(mStorageContainerView);
  storage->setContentsMargins(0, 0, 0, 0);
  mStorageVC = new StorageViewController(mDevice, colors.customMediumGrey, mStorageContainerView);
  storage->addWidget(mStorageVC);
  populated->addWidget(mStorageContainerView);
  const store_list::Table table = store_list::table(mPopulatedStateView);
  mTableView = table.view;
  mTableView->setObjectName(QStringLiteral("tableView"));
  mTableContent = table.content;
  mTableLayout = table.layout;
  // The list and the store link keep the side margins of the storage figures above them.
  auto* list = new QVBoxLayout;
  const QMargins figures = mStorageVC->layout()->contentsMargins();
  list->setContentsMargins(figures.left(), 0, figures.right(), 0);
  list->setSpacing(populated->spacing());
  list->addWidget(mTableView, 1);
  mPopulatedStateLinkButton = storeLink("ZantrioStore", mPopulatedStateView);
  mPopulatedStateLinkButton->setObjectName(QStringLiteral("populatedStateLinkButton"));
  list->addWidget(mPopulatedStateLinkButton, 0, Qt::AlignRight);
  populated->addLayout(list, 1);
  mContainerView->addWidget(mPopulatedStateView);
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

void MusicAppsViewController::viewWillAppear() { startListening(); }

void MusicAppsViewController::viewWillDisappear() { stopListening(); }

void MusicAppsViewController::showLoading(bool again) {
  // The spinner turns only for the first read.
  const bool spinner = !again;
  mState = State::Loading;
  mContainerView->setCurrentWidget(mLoadingStateView);
  mLoadingProgress->setVisible(spinner);
  if (spinner) mLoadingProgress->startAnimation();
  else mLoadingProgress->stopAnimation();
}

void MusicAppsViewController::getMusicAppsClicked() {
  if (!mStoreURL.isEmpty()) web_links::openWebLink(mStoreURL);
}

AppItemsById MusicAppsViewController::shownStoreApps(const AppItemsById& items) const {
  AppItemsById music;
  for (auto it = items.cbegin(); it != items.cend(); ++it) {
    if (it->appType() == kMusic) music.insert(it.key(), *it);
  }
  return music;
}

void MusicAppsViewController::loadItemVCsForAppItems(const AppItemsById& items) {
  const QString music = text("Music");
  // The triangle until the icon arrives (and when it does not).
  const QPixmap triangle = ostrel_images::image(QStringLiteral("Ostrel_Icon_Dodoze_Triangle"));
  const auto musicRow = [this, &triangle](const AppItem& item, const QString& subtitle, std::optional<QString> size,
                                          bool installed, std::optional<QString> builtIn, bool hasSettings,
                                          const QString& iconAddress) {
    return makeRow(item, subtitle, std::move(size), triangle, installed, false, std::move(builtIn), hasSettings,
                   iconAddress);
  };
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
      row = musicRow(*item, zantrio_actions::developerLine(text("DodozeDisplayString")), std::nullopt, installed,
                     fillPlaceholders(text("BuiltInFormat"), {music}), false, builtInIconAddress(record));
    } else {
      const quint64 size = std::get<StoreApp>(*deviceApp).size();
      const auto listed = items.constFind(model->appId());
      if (listed != items.cend()) {
        model->setAppItem(*listed);
        if (withRow.contains(model->appId())) continue;
        row = musicRow(*listed, zantrio_actions::developerLine(listed->developerName()),
                       zantrio_actions::sizeText(model->shownSize()), model->isInstalled(), std::nullopt,
                       listed->hasSettings(), listed->iconUrl());
      } else {
        // Not in the store's list of music apps: an app of another kind (kept for its size) or a
        // music app put on from a file.
        const AppItem own = AppItem::initWithAppId(record.appId(), record.appName(), record.appType(), size);
        model->setAppItem(own);
        if (record.appType() != kMusic || withRow.contains(model->appId())) continue;
        model->setIsSideloaded(true);
        row = musicRow(own, fillPlaceholders(text("DevelopmentFormat"), {music}),
                       zantrio_actions::sizeText(model->shownSize()), model->isInstalled(), std::nullopt,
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
    model->setViewController(musicRow(item, zantrio_actions::developerLine(item.developerName()),
                                      zantrio_actions::sizeText(model->shownSize()), false, std::nullopt,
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

// ---- Row actions

void MusicAppsViewController::settingsClicked(StoreItemViewController* row) {
  if (!mDevice) return;
  const QPointer<StoreItemViewController> target(row);
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mIpcClient, this, [this, target](int answer) {
    if (answer != ConnectDeviceWindowController::kConnected || !target) return;
    const std::lock_guard lock(mTokensLock);
    if (const ClientAppModelPtr model = modelForRow(target))
      zantrio_actions::openSettings(*model, target, this, mNotificationCenter);
  });
}

void MusicAppsViewController::rowsChanged() {
  mFilteredItemVCs = getSortedItemVCs();
  reloadTable();
}
