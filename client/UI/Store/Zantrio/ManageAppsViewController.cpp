#include "client/UI/Store/Zantrio/ManageAppsViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/SSOUtilities.h"
#include "client/UI/Shared/StorageViewController.h"
#include "client/UI/Shared/StoreImages.h"
#include "client/UI/Shared/StoreListViews.h"
#include "client/UI/Shared/ZantrioAppActions.h"
#include "client/UI/Store/Zantrio/RearrangeAppsWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/URLRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr double kHeaderHeight = 20.0;
// Room the rearrange links leave beside the store link on one line.
constexpr int kLinksSlack = 25;

const char kAll[] = "All";
const char kOnDevice[] = "OnDevice";
const char kWatchApps[] = "ZantrioWatchApps";

struct Category {
  const char* titleKey;
  const char* identifier;
  qint32 type;  // the app type the category shows; 0 for the first two
  const char* nounKey;
};

// The popup's categories; "Widgets" and its noun become the glance texts on devices with glances.
const Category kCategoryTable[] = {
    {"All", kAll, 0, "ApplicationsLower"},
    {"OnYourDevice", kOnDevice, 0, "ApplicationsLower"},
    {"WatchFaces", "ZantrioWatchFaces", kZantrioAppTypeWatchFace, "WatchFacesLower"},
    {"Applications", kWatchApps, kZantrioAppTypeApplication, "ApplicationsLower"},
    {"Widgets", "ZantrioWidgets", kZantrioAppTypeWidget, "WidgetsLower"},
    {"DataFields", "ZantrioDataFields", kZantrioAppTypeDataField, "DataFieldsLower"},
    {"Music", "ZantrioAudioContentApps", kZantrioAppTypeAudioContentProvider, "MusicLower"},
};

const Category* categoryFor(const QString& identifier) {
  for (const Category& category : kCategoryTable) {
    if (identifier == QLatin1String(category.identifier)) return &category;
  }
  return nullptr;
}

qint32 rowType(const StoreItemViewController* row) {
  const AppItem* item = row ? row->appItem() : nullptr;
  return item ? item->appType() : kZantrioAppTypeUnknown;
}

bool isFavouriteModel(const ClientAppModel& model) {
  const auto app = model.zantrioApp();
  return app && ClientAppModel::common(*app).isFavorite();
}

// The maker's own web sites (and this computer, where the tests' store runs): the only ones the
// sign-in tokens go to or a signed-in address may lead to.
bool isMakersSite(const QUrl& url) {
  const QString host = url.host().toLower();
  const bool makers = host == QLatin1String("dodoze.com") || host.endsWith(QLatin1String(".dodoze.com")) ||
                      host == QLatin1String("dodoze.cn") || host.endsWith(QLatin1String(".dodoze.cn"));
  return CoveragePreviewLoader::isAllowed(url, makers ? QStringList{host} : QStringList{});
}

}  // namespace

ManageAppsViewController::ManageAppsViewController(NavigationController* navigationController,
                                                   BannerBar* notificationCenter, QWidget* parent)
    : ManageAppsViewController(ServiceClient::shared(), navigationController, notificationCenter,
                               ActiveItem::sharedInstance().device(), parent) {}

ManageAppsViewController::ManageAppsViewController(ServiceClient& client, NavigationController* navigationController,
                                                   BannerBar* notificationCenter,
                                                   std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : ZantrioAppListPage(client, OAuthUtil::sharedInstance(), navigationController, notificationCenter,
                         std::move(device), parent) {
  setObjectName(QString::fromLatin1(kName));
  if (mDevice) {
    mSupportsGlances = mDevice->capabilities() && mDevice->capabilities()->supportsZantrioGlances(*mDevice);
    QPointer<ManageAppsViewController> self(this);
    OAuthUtil::sharedInstance().retrieveItInfoForDevice(
        mDevice->unitID(), [self](const std::optional<ITServicesData>& data, const std::optional<Error>&) {
          // Fetched ones arrive on the request layer's queue: the page takes them on its own thread.
          QMetaObject::invokeMethod(qApp, [self, data] {
            if (!self) return;
            self->mITOAuth = data ? std::optional(data->oauthInfo()) : std::nullopt;
            emit self->itOAuthRetrieved();
          });
        });
  }
  buildPage();
}

ManageAppsViewController::~ManageAppsViewController() = default;

// ---- Set-up

void ManageAppsViewController::buildPage() {
  const Colors& colors = Colors::sharedInstance();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mStack = new QStackedWidget(this);
  outer->addWidget(mStack);
  const QString title = fillPlaceholders(QStringLiteral("%@ | %@"), {QStringLiteral("Zantrio"), text("Apps")});

  const store_list::LoadingView loading = store_list::loadingView(title, QString(), mStack);
  mLoadingView = loading.view;
  mLoadingTitle = loading.title;
  mStack->addWidget(mLoadingView);

  const store_list::ListView listView = store_list::listView(title, mStack);
  mListView = listView.view;
  QVBoxLayout* list = listView.layout;
  mListTitle = listView.title;
  mCombo = listView.popUp;

  mRearrangeLinksView = new QWidget(mListView);
  mRearrangeLinks = new QGridLayout(mRearrangeLinksView);
  mRearrangeLinks->setContentsMargins(0, 0, 0, 0);
  mRearrangeLinks->setSpacing(0);
  mRearrangeLinks->setHorizontalSpacing(6);
  const auto link = [this](const QString& caption) {
    auto* button = new QPushButton(caption, mRearrangeLinksView);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Colors::asText(Colors::sharedInstance().buttonBlue));
    button->setPalette(palette);
    return button;
  };
  mRearrangeAppsButton = link(text("RearrangeApplications"));
  mButtonSeparator = new QLabel(QStringLiteral("|"), mRearrangeLinksView);
  mRearrangeWidgetsButton = link(mSupportsGlances ? text("RearrangeGlances") : text("RearrangeWidgets"));
  mGetMoreButton = link(text("ZantrioStore") + QStringLiteral(" \u2197"));  // an arrow: it opens the browser
  // One line: apps | widgets, the store link at the end; two lines put the widgets link under
  // the apps link (fitRearrangeLinks).
  mRearrangeLinks->addWidget(mRearrangeAppsButton, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  mRearrangeLinks->addWidget(mButtonSeparator, 0, 1);
  mRearrangeLinks->addWidget(mRearrangeWidgetsButton, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
  mRearrangeLinks->setColumnStretch(3, 1);
  mRearrangeLinks->addWidget(mGetMoreButton, 0, 4, Qt::AlignRight | Qt::AlignVCenter);
  list->addWidget(mRearrangeLinksView);

  mTableContainer = new QWidget(mListView);
  auto* container = new QVBoxLayout(mTableContainer);
  container->setContentsMargins(0, 0, 0, 0);
  const store_list::Table table = store_list::table(mTableContainer);
  mTableView = table.view;
  mTableContent = table.content;
  mTableLayout = table.layout;
  container->addWidget(mTableView);
  list->addWidget(mTableContainer, 1);
  mNoItemsField = new QLabel(mListView);
  mNoItemsField->setAlignment(Qt::AlignCenter);
  mNoItemsField->setWordWrap(true);
  mNoItemsField->hide();
  list->addWidget(mNoItemsField, 1);

  mFavoritesHeader = new QLabel(text("Favorites"), mTableContent);
  mFavoritesHeader->setFixedHeight(int(kHeaderHeight));
  constexpr QMargins kHeaderSides{12, 0, 12, 0};
  mFavoritesHeader->setContentsMargins(kHeaderSides);
  mFavoritesHeader->setAutoFillBackground(true);
  QPalette header = mFavoritesHeader->palette();
  header.setColor(QPalette::Window, colors.controlBackground);
  mFavoritesHeader->setPalette(header);
  mFavoritesSeparatorRow = new QWidget(mTableContent);
  mFavoritesSeparatorRow->setFixedHeight(int(kHeaderHeight));
  mFavoritesHeader->hide();
  mFavoritesSeparatorRow->hide();

  mStorageButton = new QPushButton(text("Capacity"), mListView);
  mStorageButton->setFlat(true);
  mStorageButton->setAutoFillBackground(true);
  // The bar opens the storage view: its title in link colours, the pointing hand over it (in the
  // text colour it read as a status line).
  mStorageButton->setCursor(Qt::PointingHandCursor);
  // It opens and closes the storage view below it: a screen reader reads it as a disclosure,
  // expanded while the view shows.
  mStorageButton->setCheckable(true);
  accessible_roles::setRole(mStorageButton, QAccessible::Button, true);
  QPalette button = mStorageButton->palette();
  button.setColor(QPalette::Button, colors.controlBackground);
  button.setColor(QPalette::ButtonText, Colors::asText(colors.buttonBlue));
  mStorageButton->setPalette(button);
  list->addWidget(mStorageButton);
  mStorageView = new QWidget(mListView);
  mStorageView->setAutoFillBackground(true);
  QPalette storage = mStorageView->palette();
  storage.setColor(QPalette::Window, colors.background);
  mStorageView->setPalette(storage);
  auto* storageLayout = new QVBoxLayout(mStorageView);
  storageLayout->setContentsMargins(0, 0, 0, 0);
  mStorageVC = new StorageViewController(mDevice, std::nullopt, mStorageView);
  storageLayout->addWidget(mStorageVC);
  mStorageView->hide();  // closed at first
  list->addWidget(mStorageView);
  mStack->addWidget(mListView);

  for (const Category& category : kCategoryTable) {
    const bool always = category.type == 0;
    if (!always && !(mDevice && mDevice->nameToDataTypes().contains(QLatin1String(category.identifier)))) continue;
    const bool widgets = category.type == kZantrioAppTypeWidget;
    mCombo->addItem(widgets && mSupportsGlances ? text("Glances") : localizedString(QLatin1String(category.titleKey)));
    mCategories << QLatin1String(category.identifier);
  }
  mCombo->setCurrentIndex(1);
  mSelectedCategoryString = mCategories.value(1);

  connect(mCombo, &QComboBox::activated, this, [this] { categoryChanged(); });
  connect(mGetMoreButton, &QPushButton::clicked, this, [this] { launchStore(); });
  connect(mRearrangeAppsButton, &QPushButton::clicked, this, [this] { rearrangeApps(); });
  connect(mRearrangeWidgetsButton, &QPushButton::clicked, this, [this] { rearrangeWidgets(); });
  connect(mStorageButton, &QPushButton::clicked, this, [this] { toggleStorageView(); });
}

// ---- Appearing, loading and leaving

void ManageAppsViewController::viewWillAppear(bool) { startListening(); }

void ManageAppsViewController::viewWillDisappear(bool) { stopListening(); }

void ManageAppsViewController::showLoading(bool) {
  mIsLoading = true;
  mStack->setCurrentWidget(mLoadingView);
}

void ManageAppsViewController::readReceived(const ReadAppSettingsResponse& read) {
  mSupportsFavorites = read.supportsFavorites();
}

QString ManageAppsViewController::typeName(qint32 type, bool watchAppWord) const {
  switch (type) {
    case kZantrioAppTypeDataField: return text("DataField");
    case kZantrioAppTypeApplication: return watchAppWord ? text("WatchApp") : text("Application");
    case kZantrioAppTypeWidget: return mSupportsGlances ? text("Glance") : text("Widget");
    case kZantrioAppTypeWatchFace: return text("WatchFace");
    case kZantrioAppTypeAudioContentProvider: return text("Music");
    default: return {};
  }
}

void ManageAppsViewController::loadItemVCsForAppItems(const AppItemsById& items) {
  const QPixmap triangle = ostrel_images::image(QStringLiteral("Ostrel_Icon_Dodoze_Triangle"));
  QList<ClientAppModelPtr> list;
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    const std::optional<ClientAppModel::DeviceApp> deviceApp = model->zantrioApp();
    if (!deviceApp) continue;
    const ZantrioApp& record = ClientAppModel::common(*deviceApp);
    if (!model->isPreloaded()) {
      const StoreApp& storeApp = std::get<StoreApp>(*deviceApp);
      const auto listed = items.constFind(model->appId());
      QString subtitle;
      std::optional<QString> size;
      QString icon;
      QPixmap image;
      if (listed != items.cend() && listed->appType() != record.appType()) {
        AppItem own = AppItem::initWithAppId(record.appId(), record.appName(), record.appType(), storeApp.size());
        own.setDeveloperName(listed->developerName());
        own.setIconUrl(listed->iconUrl());
        own.setAppSizeInBytes(listed->appSizeInBytes());
        model->setIsSideloaded(false);
        model->setAppItem(own);
      } else {
        model->setAppItem(listed != items.cend() ? std::optional<AppItem>(*listed) : std::nullopt);
      }
      std::optional<AppItem> item = model->appItem();
      if (item) {
        subtitle = zantrio_actions::developerLine(item->developerName());
        size = zantrio_actions::sizeText(model->shownSize());
        icon = item->iconUrl();
      } else {
        model->setIsSideloaded(true);
        item = AppItem::initWithAppId(record.appId(), record.appName(), record.appType(), storeApp.size());
        model->setAppItem(item);
        image = triangle;
        size = zantrio_actions::sizeText(model->shownSize());
        subtitle = fillPlaceholders(text("DevelopmentFormat"), {typeName(record.appType(), false)});
      }
      const bool duplicate = std::any_of(list.cbegin(), list.cend(), [&](const ClientAppModelPtr& other) {
        const auto otherApp = other->zantrioApp();
        return other->appId() == model->appId() && otherApp &&
               ClientAppModel::common(*otherApp).appType() == record.appType();
      });
      if (duplicate) continue;
      model->setViewController(makeRow(*item, subtitle, size, image, model->isInstalled(), record.isFavorite(),
                                       std::nullopt, item->hasSettings(), icon));
      list << model;
    } else {
      const std::optional<AppItem> item = model->appItem();
      const qint32 type = item ? item->appType() : record.appType();
      const bool installed = !(record.isDisabled() && record.fileName().isEmpty());
      model->setViewController(makeRow(item.value_or(AppItem::initWithAppId(record.appId(), record.appName(), type, 0)),
                                       zantrio_actions::developerLine(text("DodozeDisplayString")), std::nullopt,
                                       triangle, installed, record.isFavorite(),
                                       fillPlaceholders(text("BuiltInFormat"), {typeName(type, true)}), false,
                                       builtInIconAddress(record)));
      list << model;
    }
  }
  for (const AppItem& item : items) {
    const bool present = std::any_of(list.cbegin(), list.cend(), [&](const ClientAppModelPtr& model) {
      const auto own = model->appItem();
      return model->appId() == item.appId() && own && own->appType() == item.appType();
    });
    if (present) continue;
    auto model = std::make_shared<ClientAppModel>(item);
    model->setViewController(makeRow(item, zantrio_actions::developerLine(item.developerName()),
                                     zantrio_actions::sizeText(item.appSizeInBytes()), triangle, false, false,
                                     std::nullopt, item.hasSettings(), item.iconUrl()));
    list << model;
  }
  mAppIdToClientAppModel = list;
  mFilteredItemVCs = getSortedItemVCs();
  showList();
}

void ManageAppsViewController::showList() {
  mStorageVC->updateItems(mAppIdToClientAppModel, mDeviceFreeSpace);
  showCapacity();
  updateRearrangeButtons();
  mStack->setCurrentWidget(mListView);
  categoryChanged();
  mIsLoading = false;
  emit listShown();
}

void ManageAppsViewController::deviceConnected(const ClientDevice& device) {
  if (!mLoadingCanceled) ZantrioAppListPage::deviceConnected(device);
}

void ManageAppsViewController::deviceDisconnected(const ClientDevice& device) {
  const quint32 unitID = device.unitID();
  if (!mDevice || unitID != mDevice->unitID()) return;
  ZantrioAppListPage::deviceDisconnected(device);
  ConnectDeviceWindowController::showModalForDevice(unitID, mIpcClient, this, [this](int answer) {
    if (answer != ConnectDeviceWindowController::kCancelled) return;
    mLeft = true;
    emit leftPage();
    if (mNavController) mNavController->popToHome(false);
  });
}

// ---- Categories, sorting and the table

void ManageAppsViewController::categoryChanged() {
  mNumberOfFavoriteApps = 0;
  mSelectedCategoryString = mCategories.value(mCombo->currentIndex());
  const Category* category = categoryFor(mSelectedCategoryString);
  const QList<StoreItemViewController*> sorted = getSortedItemVCs();
  mFilteredItemVCs.clear();
  for (StoreItemViewController* row : sorted) {
    const bool shown =
        !category || mSelectedCategoryString == QLatin1String(kAll) ||
        (mSelectedCategoryString == QLatin1String(kOnDevice) ? row->isInstalled() : rowType(row) == category->type);
    if (shown) mFilteredItemVCs << row;
  }
  if (!mFilteredItemVCs.isEmpty()) {
    mTableContainer->show();
    mNoItemsField->hide();
  } else {
    const bool widgets = category && category->type == kZantrioAppTypeWidget;
    const QString noun = widgets && mSupportsGlances
                             ? text("GlancesLower")
                             : localizedString(QLatin1String(category ? category->nounKey : "ApplicationsLower"));
    mNoItemsField->setText(fillPlaceholders(text("ZantrioEmptyBody"), {noun}));
    mNoItemsField->show();
    mTableContainer->hide();
  }
  reloadTable();
}

QList<StoreItemViewController*> ManageAppsViewController::getSortedItemVCs() {
  const bool watchApps = mSelectedCategoryString == QLatin1String(kWatchApps);
  const QStringList order = orderedAppIds();
  QList<ClientAppModelPtr> models;
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    if (model->viewController()) models << model;
  }
  std::stable_sort(models.begin(), models.end(), [&](const ClientAppModelPtr& a, const ClientAppModelPtr& b) {
    if (watchApps) {
      const bool fa = isFavouriteModel(*a), fb = isFavouriteModel(*b);
      if (fa != fb) return fa;
    }
    return zantrio_actions::comesBefore(*a, *b, order);
  });
  QList<StoreItemViewController*> rows;
  for (const ClientAppModelPtr& model : std::as_const(models)) {
    StoreItemViewController* row = model->viewController();
    // Only favourites the watch-app category shows open the favourites block.
    if (watchApps && isFavouriteModel(*model) && rowType(row) == kZantrioAppTypeApplication) ++mNumberOfFavoriteApps;
    rows << row;
  }
  return rows;
}

int ManageAppsViewController::numberOfRows() const {
  const int c = int(mFilteredItemVCs.size());
  const int n = int(std::min<qint64>(mNumberOfFavoriteApps, c));
  if (n == 0) return c;
  return c + 1 + (n < c ? 1 : 0);
}

ManageAppsViewController::RowKind ManageAppsViewController::rowKind(int row) const {
  const int c = int(mFilteredItemVCs.size());
  const int n = int(std::min<qint64>(mNumberOfFavoriteApps, c));
  if (row < 0 || row >= numberOfRows()) return RowKind::None;
  if (n == 0) return RowKind::App;
  if (row == 0) return RowKind::FavoritesHeader;
  if (row <= n) return RowKind::App;
  if (row == n + 1 && n < c) return RowKind::FavoritesSeparator;
  return RowKind::App;
}

QWidget* ManageAppsViewController::viewForRow(int row) const {
  const int c = int(mFilteredItemVCs.size());
  const int n = int(std::min<qint64>(mNumberOfFavoriteApps, c));
  switch (rowKind(row)) {
    case RowKind::FavoritesHeader: return mFavoritesHeader;
    case RowKind::FavoritesSeparator: return mFavoritesSeparatorRow;
    case RowKind::None: return nullptr;
    case RowKind::App: break;
  }
  if (n == 0) return mFilteredItemVCs.value(row);
  if (row <= n) return mFilteredItemVCs.value(row - 1);
  return mFilteredItemVCs.value(row - 2);
}

double ManageAppsViewController::heightOfRow(int row) const {
  switch (rowKind(row)) {
    case RowKind::FavoritesHeader:
    case RowKind::FavoritesSeparator: return kHeaderHeight;
    case RowKind::None: return 1.0;
    case RowKind::App: return viewForRow(row)->sizeHint().height();
  }
  return 1.0;
}

void ManageAppsViewController::reloadTable() {
  while (mTableLayout->count() > 0) delete mTableLayout->takeAt(0);  // the views stay
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    if (StoreItemViewController* row = model->viewController()) row->hide();
  }
  mFavoritesHeader->hide();
  mFavoritesSeparatorRow->hide();
  for (int row = 0; row < numberOfRows(); ++row) {
    QWidget* view = viewForRow(row);
    mTableLayout->addWidget(view);
    view->show();
  }
  mTableLayout->addStretch(1);
}

void ManageAppsViewController::updateRearrangeButtons() {
  int apps = 0, widgets = 0;
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    if (!model->isInstalled()) continue;
    const qint32 type = rowType(model->viewController());
    if (type == kZantrioAppTypeApplication) ++apps;
    if (type == kZantrioAppTypeWidget) ++widgets;
  }
  mRearrangeAppsButton->setVisible(apps >= 2);
  mRearrangeWidgetsButton->setVisible(widgets >= 2);
  fitRearrangeLinks();
}

int ManageAppsViewController::tableWidth() const {
  // The table fills the list view inside its margins, also while the empty text replaces it.
  return mListView->layout()->contentsRect().isValid() ? mListView->layout()->contentsRect().width()
                                                       : mTableContainer->width();
}

void ManageAppsViewController::fitRearrangeLinks() {
  // The list's layout may not have run since the list view was shown or resized (its request is
  // a posted event): its geometry first, so the table's width is the one on screen.
  if (QLayout* layout = mListView->layout()) layout->activate();
  const bool apps = !mRearrangeAppsButton->isHidden();
  const bool widgets = !mRearrangeWidgetsButton->isHidden();
  const int needed = mRearrangeAppsButton->sizeHint().width() + mRearrangeWidgetsButton->sizeHint().width() +
                     mGetMoreButton->sizeHint().width() + kLinksSlack;
  mLinksFitOnOneLine = tableWidth() >= needed;
  const bool twoLines = !mLinksFitOnOneLine && apps && widgets;
  mRearrangeLinks->removeWidget(mRearrangeWidgetsButton);
  if (twoLines) mRearrangeLinks->addWidget(mRearrangeWidgetsButton, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
  else mRearrangeLinks->addWidget(mRearrangeWidgetsButton, 0, apps ? 2 : 0, Qt::AlignLeft | Qt::AlignVCenter);
  mButtonSeparator->setVisible(apps && widgets && !twoLines);
  mRearrangeLinksView->setFixedHeight(mRearrangeWidgetsButton->sizeHint().height() * (twoLines ? 2 : 1));
}

int ManageAppsViewController::rearrangeLinkLines() const {
  const int line = mRearrangeWidgetsButton->sizeHint().height();
  return line > 0 ? mRearrangeLinksView->height() / line : 0;
}

void ManageAppsViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The table's width changed with the page's: the links may fit on one line now, or no longer.
  if (mListView->layout()) fitRearrangeLinks();
}

void ManageAppsViewController::toggleStorageView() {
  const Colors& colors = Colors::sharedInstance();
  QPalette palette = mStorageButton->palette();
  palette.setColor(QPalette::Button, mStorageExpanded ? colors.controlBackground : colors.background);
  mStorageButton->setPalette(palette);
  mStorageView->setVisible(!mStorageExpanded);
  mStorageExpanded = !mStorageExpanded;
  mStorageButton->setChecked(mStorageExpanded);
}

void ManageAppsViewController::launchStore() {
  std::optional<OAuthInfo> record;
  if (mDevice) record = OAuthUtil::sharedInstance().retrieveInfoForDevice(mDevice->unitID(), nullptr);
  const bool signedIn = record && record->authKey() && mITOAuth && !mITOAuth->customerId().isEmpty();
  if (!signedIn || !isMakersSite(mStoreURL)) {
    web_links::openWebLink(mStoreURL);
    return;
  }
  QPointer<ManageAppsViewController> self(this);
  zantrio_actions::send(
      GetAuthenticatedSSOURLDelegate::withKinexaOAuth(*record->authKey(), mStoreURL.toString(), mITOAuth->customerId()),
      [self](const std::optional<QUrl>& address, const std::optional<Error>& error) {
        if (self) self->openStore(address, error);
      },
      std::make_shared<const ServicesOAuthInfo>(*mITOAuth));
}

void ManageAppsViewController::openStore(const std::optional<QUrl>& signedIn, const std::optional<Error>& error) {
  // The signed-in address carries a login token: it is opened, never logged or shown (a message
  // that no browser took it names the store's plain address).
  if (signedIn && !error && isMakersSite(*signedIn)) {
    web_links::openWebLink(*signedIn, mStoreURL);
    return;
  }
  DLOG_ERROR("ManageAppsViewController - Failed to get authenticated, opening un-authenticated URL.");
  if (error) DLOG_ERROR("ManageAppsViewController - Error: {}", error->localizedDescription());
  web_links::openWebLink(mStoreURL);
}

void ManageAppsViewController::rearrangeApps() { rearrange(kZantrioAppTypeApplication); }

void ManageAppsViewController::rearrangeWidgets() { rearrange(kZantrioAppTypeWidget); }

void ManageAppsViewController::rearrange(qint32 type) {
  QHash<QString, ClientAppModelPtr> items;
  for (const ClientAppModelPtr& model : std::as_const(mAppIdToClientAppModel)) {
    if (rowType(model->viewController()) == type) items.insert(model->appId(), model);
  }
  auto* window = new RearrangeAppsWindowController(items, mIpcClient, type, orderedAppIds(), mDevice,
                                                   type == kZantrioAppTypeApplication && mSupportsFavorites, this);
  DialogRunner::shared().open(window, this, [this, window](int code) {
    if (code != RearrangeAppsWindowController::kSaved) return;
    {
      const std::lock_guard lock(mOrderLock);
      mOrderedAppIds = window->orderedAppIds();
    }
    categoryChanged();
  });
}

// ---- Row actions

void ManageAppsViewController::setRowActionsRunning(bool running) {
  mRearrangeAppsButton->setEnabled(!running);
  mRearrangeWidgetsButton->setEnabled(!running);
}

bool ManageAppsViewController::startOwnRemoval(StoreItemViewController* row, ClientAppModel& model,
                                               IPCServiceProtocol& service, QList<OperationToken>& tokens) {
  // In the watch-app category a favourite's action takes it out of the favourites.
  std::optional<ClientAppModel::DeviceApp> deviceApp = model.zantrioApp();
  if (mSelectedCategoryString != QLatin1String(kWatchApps) || !deviceApp ||
      !ClientAppModel::common(*deviceApp).isFavorite())
    return false;
  ClientAppModel::setFavorite(*deviceApp, false);
  model.setZantrioApp(deviceApp);
  mapToken(service.startWriteAppSettings(buildWriteSettingsRequest()), row, tokens);
  return true;
}

bool ManageAppsViewController::removesFromFavorites(const StoreItemViewController& row) const {
  return row.isFavorite() && mSelectedCategoryString == QLatin1String(kWatchApps);
}

void ManageAppsViewController::showCapacity() {
  // The closed bar says how much of the apps' space is used.
  mStorageButton->setText(
      fillPlaceholders(text("CapacityUsedOf"), {StorageViewController::getSizeString(mStorageVC->usedSize()),
                                                StorageViewController::getSizeString(mStorageVC->totalSize())}));
}

void ManageAppsViewController::operationSucceeded() {
  // An app installed or removed changes what the apps use.
  showCapacity();
  updateRearrangeButtons();
}

void ManageAppsViewController::rowsChanged() { categoryChanged(); }

void ManageAppsViewController::settingsClicked(StoreItemViewController* row) {
  const std::lock_guard lock(mTokensLock);
  const ClientAppModelPtr model = modelForRow(row);
  if (!model) return;
  if (QDialog* sheet = zantrio_actions::openSettings(*model, row, this, mNotificationCenter)) mSheets << sheet;
}
