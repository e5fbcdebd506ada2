#include "client/UI/Store/Garage/GarageViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/StoreListViews.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kVehicle = QStringLiteral("Vehicle");
const QString kVoices = QStringLiteral("Voices");

// What a filter entry keeps.
bool matchesFilter(const GarageItem& item, int filter) {
  switch (filter) {
    case GarageViewController::kFilterBundles: return item.isCollection();
    case GarageViewController::kFilterVehicles: return item.contentType() == kVehicle;
    case GarageViewController::kFilterVoices: return item.contentType() == kVoices;
    default: return true;
  }
}

const GarageItem* garageItemOf(const StoreItemViewController* row) { return row ? row->garageItem() : nullptr; }

}  // namespace

GarageViewController::GarageViewController(NavigationController* navigationController, BannerBar* notificationCenter,
                                           QWidget* parent)
    : GarageViewController(ServiceClient::shared(), navigationController, notificationCenter,
                           ActiveItem::sharedInstance().device(), parent) {}

GarageViewController::GarageViewController(ServiceClient& client, NavigationController* navigationController,
                                           BannerBar* notificationCenter, std::shared_ptr<const ClientDevice> device,
                                           QWidget* parent)
    : QWidget(parent),
      mIpcClient(client),
      mNavController(navigationController),
      mNotificationCenter(notificationCenter),
      mDevice(std::move(device)),
      mListening(client, std::make_shared<PageListener>(this)),
      mImageLoader(new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings(), this)) {
  setObjectName(QString::fromLatin1(kName));
  connect(mImageLoader, &CoveragePreviewLoader::previewLoaded, this, [this](int key, const QImage& image) {
    if (key >= 0 && key < mImageRows.size() && mImageRows.at(key))
      mImageRows.at(key)->setImage(QPixmap::fromImage(image));
  });
  buildPage();
}

GarageViewController::~GarageViewController() = default;

// ---- Set-up

void GarageViewController::buildPage() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mStack = new QStackedWidget(this);
  outer->addWidget(mStack);

  const store_list::LoadingView loading =
      store_list::loadingView(text("GarageTitle"), text("LoadingVehiclesVoices"), mStack);
  mLoadingView = loading.view;
  mLoadingTitle = loading.title;
  mLoadingProgress = loading.spinner;
  mLoadingText = loading.text;
  mStack->addWidget(mLoadingView);

  const store_list::ListView listView = store_list::listView(text("GarageTitle"), mStack);
  mListView = listView.view;
  QVBoxLayout* list = listView.layout;
  mListTitle = listView.title;
  mPopUpButton = listView.popUp;
  mPopUpButton->setObjectName(QStringLiteral("popUpButton"));
  const store_list::Table table = store_list::table(mListView);
  mTableView = table.view;
  mTableContent = table.content;
  mTableLayout = table.layout;
  list->addWidget(mTableView, 1);
  mStack->addWidget(mListView);

  if (deviceTakes(kVehicle) && deviceTakes(kVoices)) {
    for (const char* key : {"All", "Bundles", "Vehicles", "Voices"}) mPopUpButton->addItem(text(key));
    mPopUpButton->setCurrentIndex(kFilterAll);
  } else {
    mPopUpButton->hide();
  }
  connect(mPopUpButton, &QComboBox::activated, this, [this] { popUpButtonSelectionDidChange(); });
}

bool GarageViewController::deviceTakes(const QString& dataTypeName) const {
  return mDevice && mDevice->nameToDataTypes().contains(dataTypeName);
}

bool GarageViewController::isLoading() const { return mStack->currentWidget() == mLoadingView; }

QString GarageViewController::getTypeStringForItem(const GarageItem& item) {
  if (item.isCollection()) return text("Bundle");
  if (item.contentType() == kVehicle) return text("Vehicle");
  if (item.contentType() == kVoices) return text("Voice");
  return {};
}

StoreItemViewController* GarageViewController::rowForItem(const GarageUpdateKey& key) const {
  return mItemKeyToItemVC.value(key);
}

QHash<OperationToken, StoreItemViewController*> GarageViewController::operationRows() const {
  const std::lock_guard lock(mTokensLock);
  QHash<OperationToken, StoreItemViewController*> rows;
  for (auto it = mOperatonTokensToItemVCs.cbegin(); it != mOperatonTokensToItemVCs.cend(); ++it)
    rows.insert(it.key(), it.value().data());
  return rows;
}

// ---- Appearing, loading and leaving

void GarageViewController::viewWillAppear(bool) {
  showLoading();
  mListening.start();
}

void GarageViewController::viewDidAppear(bool) {
  if (mGarageItems || mLeft) return;
  IPCServiceProtocol* service = mIpcClient.service();
  const std::optional<GarageItem::ItemsByIdentifier> kept =
      service ? service->getGarageItemsForceCheck(false) : std::nullopt;
  // Nothing kept: the service fetches the catalogue and delivers it through garageItemsAvailable.
  if (!kept) return;
  garageItemsAvailable(kept, std::nullopt);
}

void GarageViewController::viewWillDisappear(bool) {
  mListening.stop();
  if (mNotificationCenter && mDevice) {
    mNotificationCenter->dismissAllNotificationsForDevice(mDevice->unitID());
    mNotificationCenter->dismissAllGlobalNotifications();
  }
}

void GarageViewController::showLoading() {
  mStack->setCurrentWidget(mLoadingView);
  mLoadingProgress->setRange(0, 0);
}

void GarageViewController::garageItemsAvailable(const std::optional<GarageItem::ItemsByIdentifier>& items,
                                                const std::optional<Error>& error) {
  if (mGarageItems || mLeft) return;  // a later delivery changes nothing
  if (error) {
    DLOG_ERROR("Failed to load garage items: {}", error->localizedDescription());
    // The page goes once the user has read why.
    DialogRunner::shared().ask({QStringLiteral("ServerError"), QString(), {QStringLiteral("OkButton")}}, this,
                               [this](int) { popPage(); });
    return;
  }
  mGarageItems = GarageItem::byKey(items.value_or(GarageItem::ItemsByIdentifier()));
  startPreparation();
}

void GarageViewController::startPreparation() {
  if (!mGarageItems || !mDevice) return;
  IPCServiceProtocol* service = mIpcClient.service();
  // A quick check can end while its start call waits for the token: its end is kept and handled here.
  const PrepareGarageRequest request(mDevice->unitID(), mGarageItems->values());
  mPrepareToken = service ? mStarts.start([&] { return service->startPrepareGarage(request); }) : std::nullopt;
  mPreparing = mPrepareToken.has_value();
  if (mPrepareToken) {
    for (const DeviceOpProgress& end : mStarts.takeAll()) {
      if (end.token() == *mPrepareToken) prepareProgressUpdated(end);
      else otherProgressUpdated(end);
    }
    return;
  }
  // The service knows no such device: no preparation will report back.
  DLOG_ERROR("GarageViewController: the service started no preparation for {}", mDevice->unitID());
  mLoadingCanceled = true;
  DialogRunner::shared().ask(
      {QStringLiteral("GenericErrorTitle"), QStringLiteral("GenericErrorMessage"), {QStringLiteral("OkButton")}}, this,
      [this](int) { popPage(); });
}

void GarageViewController::deviceConnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID() || mLoadingCanceled || mLeft) return;
  // A check still running serves: the service refuses a second one of the same token.
  if (mPreparing) return;
  showLoading();
  startPreparation();
}

void GarageViewController::popPage() {
  if (mLeft) return;
  mLeft = true;
  emit leftPage();
  if (mNavController && mNavController->topViewController() == this) mNavController->popViewControllerAnimated(true);
}

void GarageViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  if (mPrepareToken && progress.token() == *mPrepareToken) prepareProgressUpdated(progress);
  else if (!mStarts.keep(progress)) otherProgressUpdated(progress);
}

void GarageViewController::updateProgress(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  const std::lock_guard lock(mTokensLock);
  if (StoreItemViewController* row = mOperatonTokensToItemVCs.value(progress.token()).data())
    row->updateProgress(progress, false);
}

void GarageViewController::prepareProgressUpdated(const DeviceOpProgress& progress) {
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (IPCServiceProtocol* service = mIpcClient.service())
      service->cancelOperation(progress.token(), mDevice->unitID());
  }
  if (!progress.isComplete() || mLoadingCanceled) return;
  mPreparing = false;
  if (progress.phase() != kPhaseSucceeded) {
    mLoadingCanceled = true;
    DialogRunner::shared().ask(
        {QStringLiteral("GenericErrorTitle"), QStringLiteral("GenericErrorMessage"), {QStringLiteral("OkButton")}},
        this, [this](int) { popPage(); });
    return;
  }
  mInstalledGarageItems.clear();
  if (const auto* reply = progress.info().responseAs<PrepareGarageResponse>()) {
    for (const GarageItem& item : reply->installedGarageItems()) mInstalledGarageItems.insert(item.updateKey(), item);
  }
  loadItems();
  reloadTable();
  mStack->setCurrentWidget(mListView);
  emit listShown();
}

// ---- The rows

void GarageViewController::loadItems() {
  // A new preparation (after a reconnection) replaces every row.
  for (StoreItemViewController* old : std::as_const(mItemKeyToItemVC)) old->deleteLater();
  mItemKeyToItemVC.clear();
  mItemKeyToParentItems.clear();
  mFilteredItemVCs.clear();
  mImageRows.clear();
  if (!mGarageItems) return;
  for (const GarageItem& item : std::as_const(*mGarageItems)) {
    const bool bundle = item.isCollection();
    if (!deviceTakes(item.contentType()) && !bundle) {
      DLOG_INFO("Garage content type {} not supported by this device", item.contentType());
      continue;
    }
    if (bundle && !(deviceTakes(kVoices) && deviceTakes(kVehicle))) {
      DLOG_INFO("Bundles not supported by this device since it doesn't support both vehicles and voices");
      continue;
    }
    StoreItemViewController::Content content;
    content.update = item;
    content.subtitle = getTypeStringForItem(item);
    if (!item.previewPaths().isEmpty()) content.previewUrl = item.previewPaths().constFirst();
    content.isInstalled = mInstalledGarageItems.contains(item.updateKey());
    if (!item.displayDescription().isEmpty()) content.description = item.displayDescription().constFirst();
    auto* row = new StoreItemViewController(std::move(content), this, mIpcClient, mDevice, mTableContent);
    row->hide();
    if (item.imageURL()) {
      mImageRows << row;
      mImageLoader->load(int(mImageRows.size() - 1), *item.imageURL());
    }
    mItemKeyToItemVC.insert(item.updateKey(), row);
    if (bundle) {
      for (const GarageUpdateKey& member : item.collectionItems().keys())
        mItemKeyToParentItems[member] << item.updateKey();
    }
  }
  mFilteredItemVCs = sortedRows();
  // Every row is listed again: the popup says so.
  mPopUpButton->setCurrentIndex(kFilterAll);
}

QList<StoreItemViewController*> GarageViewController::sortedRows() const {
  QList<StoreItemViewController*> rows = mItemKeyToItemVC.values();
  std::stable_sort(rows.begin(), rows.end(), [](const StoreItemViewController* a, const StoreItemViewController* b) {
    const int order = a->displayName().compare(b->displayName());
    if (order != 0) return order < 0;
    return garageItemOf(a)->updateKey().identifier() < garageItemOf(b)->updateKey().identifier();
  });
  return rows;
}

void GarageViewController::popUpButtonSelectionDidChange() {
  const int filter = mPopUpButton->currentIndex();
  mFilteredItemVCs.clear();
  for (StoreItemViewController* row : sortedRows()) {
    if (matchesFilter(*garageItemOf(row), filter)) mFilteredItemVCs << row;
  }
  reloadTable();
}

void GarageViewController::reloadTable() {
  while (mTableLayout->count() > 0) delete mTableLayout->takeAt(0);  // the views stay
  for (StoreItemViewController* row : std::as_const(mItemKeyToItemVC)) row->hide();
  for (StoreItemViewController* row : std::as_const(mFilteredItemVCs)) {
    mTableLayout->addWidget(row);
    row->show();
  }
  mTableLayout->addStretch(1);
}

// ---- Installing and removing

std::optional<OperationToken> GarageViewController::deleteItem(const GarageItem& item, StoreItemViewController* row,
                                                               QList<DeviceOpProgress>& earlyEnds) {
  IPCServiceProtocol* service = mIpcClient.service();
  if (!service || !mDevice) return std::nullopt;
  // The service finds the item's file on the device; an item it finds none for starts nothing.
  const std::optional<OperationToken> token =
      mStarts.start([&] { return service->startDeleteGarageItem(item, mDevice->unitID()); });
  earlyEnds << mStarts.takeAll();
  if (!token) return std::nullopt;
  const std::lock_guard lock(mTokensLock);
  mOperatonTokensToItemVCs.insert(*token, row);
  return token;
}

void GarageViewController::actionClicked(StoreItemViewController* row) {
  const std::lock_guard lock(mTokensLock);
  const GarageItem* item = garageItemOf(row);
  IPCServiceProtocol* service = mIpcClient.service();
  QList<OperationToken> tokens;
  // A fast operation can end while its start call waits: its end is handed to the row once the
  // row follows the tokens.
  QList<DeviceOpProgress> earlyEnds;
  if (item && service && mDevice) {
    if (!row->isInstalled()) {
      const auto token = mStarts.start([&] { return service->startGarageUpdate(*item, mDevice->unitID()); });
      earlyEnds << mStarts.takeAll();
      if (token) {
        mOperatonTokensToItemVCs.insert(*token, row);
        tokens << *token;
      }
    } else if (!item->isCollection()) {
      if (const auto token = deleteItem(*item, row, earlyEnds)) tokens << *token;
    } else {
      for (const GarageItem& member : item->collectionItems()) {
        if (const auto token = deleteItem(member, row, earlyEnds)) tokens << *token;
      }
    }
  }
  if (tokens.isEmpty()) {
    // No operation was started, so none will report back: the row fails at once.
    DLOG_ERROR("GarageViewController: no operation started for {}", row->displayName());
    row->installFailed();
    row->setInstalled(row->isInstalled());
  } else {
    row->setTokens(tokens);
  }
  // Other rows' operations may have ended meanwhile too.
  for (const DeviceOpProgress& end : std::as_const(earlyEnds)) otherProgressUpdated(end);
}

void GarageViewController::otherProgressUpdated(const DeviceOpProgress& progress) {
  const std::lock_guard lock(mTokensLock);
  const auto found = mOperatonTokensToItemVCs.constFind(progress.token());
  if (found == mOperatonTokensToItemVCs.constEnd()) return;
  StoreItemViewController* row = found->data();
  if (!row) {
    if (progress.isComplete()) mOperatonTokensToItemVCs.remove(progress.token());
    return;
  }
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (IPCServiceProtocol* service = mIpcClient.service())
      service->cancelOperation(progress.token(), mDevice->unitID());
  }
  row->updateProgress(progress, false);
  SimpleProgressAggregator* aggregator = row->progressAggregator();
  const GarageItem* item = garageItemOf(row);
  if (item && aggregator && aggregator->isComplete() && aggregator->allInPhase(kPhaseSucceeded)) {
    const bool installed = progress.token().operationType() == kOperationTypeGarageUpdate;
    if (item->isCollection()) {
      for (const GarageUpdateKey& member : item->collectionItems().keys()) {
        if (StoreItemViewController* memberRow = mItemKeyToItemVC.value(member)) memberRow->setInstalled(installed);
      }
    } else {
      for (const GarageUpdateKey& parent : mItemKeyToParentItems.value(item->updateKey())) {
        StoreItemViewController* bundleRow = mItemKeyToItemVC.value(parent);
        if (!bundleRow) continue;
        if (progress.token().operationType() == kOperationTypeFileDelete) {
          bundleRow->setInstalled(false);
          continue;
        }
        const GarageItem* bundle = garageItemOf(bundleRow);
        const auto members = bundle->collectionItems().keys();
        const bool complete = std::all_of(members.cbegin(), members.cend(), [this](const GarageUpdateKey& member) {
          const StoreItemViewController* memberRow = mItemKeyToItemVC.value(member);
          return memberRow && memberRow->isInstalled();
        });
        if (complete) bundleRow->setInstalled(true);
      }
    }
  }
  if (progress.isComplete()) mOperatonTokensToItemVCs.remove(progress.token());
}
