#include "client/UI/Hub/DeviceHubViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Hub/DeviceHubView.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PrivacyPolicyUtilities.h"
#include "client/UI/Shared/RevokeConsentWindows.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/FlowLayout.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/consent/ConsentRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"

#include <QDateTime>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qint32 kAntHostReady = 2;
// The grid's offsets in its scroll area; a right-to-left layout takes its own horizontal ones
// once the hub has appeared.
constexpr int kGridLeft = 30, kGridRight = 10, kGridVertical = 30, kGridRightToLeftRight = 10;
constexpr int kRevokePrimary = 0, kRevokeOptIn = 1, kRevokeOptOut = 2, kRevokeSecondary = 3;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
bool flag(const char* key) { return defaults().boolForKey(QString::fromLatin1(key)); }
void setFlag(const char* key) {
  if (!flag(key)) defaults().setBool(true, QString::fromLatin1(key));
}

ChartsForCustomerRequest chartsRequest(const Account& account) {
  return ChartsForCustomerRequest(account.customerGuid(),
                                  account.selectedCountry() ? account.selectedCountry()->locale : QString(), true);
}

}  // namespace

DeviceHubViewController::DeviceHubViewController(ServiceClient& client, NavigationController& navigationController,
                                                 BannerBar& notificationCenter, OAuthUtil& oauthUtil,
                                                 ActiveItem& activeItem, PendingItem& pendingItem, Options options,
                                                 QWidget* parent)
    : QWidget(parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mNavigationController(navigationController),
      mNotificationCenter(notificationCenter),
      mOAuthUtil(oauthUtil),
      mActiveItem(activeItem),
      mPendingItem(pendingItem),
      mOptions(std::move(options)) {
  DLOG_INFO("DeviceHubViewController - init");
  registerHubImages();
  setObjectName(QStringLiteral("DeviceHubViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mScrollArea = new QScrollArea(this);
  mScrollArea->setObjectName(QStringLiteral("hubScrollArea"));
  mScrollArea->setWidgetResizable(true);
  mScrollArea->setFrameShape(QFrame::NoFrame);
  // Tab goes to the tiles, never to the area around them; the area follows the tile with the
  // focus.
  mScrollArea->setFocusPolicy(Qt::NoFocus);
  mGrid = new QWidget;
  mGrid->setObjectName(QStringLiteral("hubGrid"));
  QPalette palette = mGrid->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().background);
  mGrid->setPalette(palette);
  mGrid->setAutoFillBackground(true);
  mFlow = new FlowLayout(mGrid, 16);
  mFlow->setContentsMargins(kGridLeft, kGridVertical, kGridRight, kGridVertical);
  mScrollArea->setWidget(mGrid);
  // With no device yet, the lone Add a Device tile says what comes first.
  mEmptyHint = new QLabel(localizedString(QStringLiteral("HubNoDevicesHint")), this);
  mEmptyHint->setObjectName(QStringLiteral("emptyHubHint"));
  mEmptyHint->setTextFormat(Qt::PlainText);
  mEmptyHint->setWordWrap(true);
  mEmptyHint->setContentsMargins(kGridLeft, kGridVertical, kGridRight, 0);
  mEmptyHint->setAutoFillBackground(true);
  mEmptyHint->setPalette(palette);
  mEmptyHint->hide();
  layout->addWidget(mEmptyHint);
  layout->addWidget(mScrollArea);

  mListening.start();

  // The devices attached but not yet added.
  if (IPCServiceProtocol* service = mClient.service()) {
    const QList<ClientDeviceInfo> newDevices = service->getNewDevices();
    if (!newDevices.isEmpty()) {
      QPointer<DeviceHubViewController> self(this);
      // Once the hub is on its stack.
      QTimer::singleShot(0, this, [self, newDevices] {
        if (self) self->showAddDeviceNotification(newDevices);
      });
    }
  }
}

DeviceHubViewController::~DeviceHubViewController() = default;

void DeviceHubViewController::later(std::function<void(DeviceHubViewController&)> work) {
  QPointer<DeviceHubViewController> self(this);
  QTimer::singleShot(0, this, [self, work = std::move(work)] {
    if (self) work(*self);
  });
}

// ---- Page life

void DeviceHubViewController::viewWillAppear(bool) {
  DLOG_INFO("DeviceHubViewController - will appear");
  mHasRcdStarted = false;
  loadHubItems();
  mActiveItem.reset();
  mActiveItem.setUpdatableSdCard(nullptr);
  mPendingItem.reset();
}

namespace {

// What a tile stands for, the same for the tile made anew when the hub reads its items again.
QString tileKey(const DeviceHubItem* item) {
  if (!item) return {};
  QString record;
  if (item->device()) record = QString::number(item->device()->unitID());
  else if (item->account()) record = item->account()->customerGuid();
  else if (item->updatableSdCard()) record = item->updatableSdCard()->uniqueCardId;
  return QStringLiteral("%1:%2").arg(item->itemType()).arg(record);
}

}  // namespace

void DeviceHubViewController::viewDidAppear(bool) {
  // Back from the page a tile opened: a keyboard user goes on at that tile (the hub made its
  // tiles anew as it came), not at the first one; a focus the user put elsewhere (the window's
  // bar) stays.
  const QWidget* focus = window()->focusWidget();
  const bool focusHere = !focus || !focus->isVisible() || isAncestorOf(focus);
  if (!mChosenTile.isEmpty() && focusHere) {
    for (DeviceHubView* view : std::as_const(mViews)) {
      if (tileKey(view->item()) != mChosenTile || !view->isVisible()) continue;
      view->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  showOneTimeBannerIfNeeded();
  if (layoutDirection() == Qt::RightToLeft)
    mFlow->setContentsMargins(0, kGridVertical, kGridRightToLeftRight, kGridVertical);
}

void DeviceHubViewController::viewWillDisappear(bool) {
  mNotificationCenter.dismissAllGlobalNotifications();
  if (mEditNameNotification) {
    mNotificationCenter.dismissNotification(mEditNameNotification);
    mEditNameNotification.reset();
  }
}

// ---- Items

DeviceHubItem* DeviceHubViewController::makeDeviceItem(const ClientDevice& device) {
  auto* item = new DeviceHubItem(std::make_shared<const ClientDevice>(device), this);
  // A badge the device got before its item was made (a sync that ended before the hub loaded).
  const qint32 badge = mSavedBadges.value(device.unitID(), HubBadgeIconTypeNone);
  item->setItemBadgeIconType(badge);
  // The count too, under any badge: a finished sync's check gives way to the updates pending.
  item->setUpdatesCount(mSavedUpdatesCount.value(device.unitID(), 0));
  return item;
}

void DeviceHubViewController::loadHubItems() {
  IPCServiceProtocol* service = mClient.service();
  // The add item leads to the device search.
  QList<DeviceHubItem*> items{DeviceHubItem::addItem(this)};
  QList<quint32> units;
  if (service) {
    for (const ClientDevice& device : service->getDevices()) {
      const quint32 unit = device.unitID();
      DeviceHubItem* item = makeDeviceItem(device);
      item->setConnected(isDeviceConnected(unit));
      if (mOptions.contentInstallBadge) {
        if (const auto installBadge = mOptions.contentInstallBadge(unit)) {
          item->setItemBadgeIconType(*installBadge);
          mSavedBadges.insert(unit, *installBadge);
        }
      }
      items << item;
      units << unit;
    }
    for (const HubSdCard& card : HubSdCard::fromRecords(service->getUpdatableSdCards())) {
      auto* item = new DeviceHubItem(card, this);
      item->setConnected(true);
      items << item;
    }
  }
  const QList<DeviceHubItem*> old = mHubItems;
  mHubItems.clear();
  for (DeviceHubItem* item : old) item->deleteLater();
  for (DeviceHubItem* item : items) mHubItems << item;
  rebuildGrid();
  if (!service) return;
  for (quint32 unit : units)
    if (const std::optional<UpdateGroup> group = service->updatesForDevice(unit)) updatesAvailable(*group);
  service->getAllAccounts(GetAllAccountsRequest{true});
}

QList<DeviceHubItem*> DeviceHubViewController::sortedItems() const {
  QList<DeviceHubItem*> sorted = mHubItems;
  std::stable_sort(sorted.begin(), sorted.end(), &DeviceHubItem::lessThan);
  return sorted;
}

DeviceHubView* DeviceHubViewController::viewForItem(const DeviceHubItem* item) const {
  return mViews.value(const_cast<DeviceHubItem*>(item));
}

void DeviceHubViewController::rebuildGrid() {
  while (QLayoutItem* entry = mFlow->takeAt(0)) delete entry;
  for (auto it = mViews.begin(); it != mViews.end();) {
    if (!mHubItems.contains(it.key())) {
      // Hidden at once: a tile on its way out takes no focus.
      it.value()->hide();
      it.value()->deleteLater();
      it = mViews.erase(it);
    } else {
      ++it;
    }
  }
  // Tab goes through the tiles in the order they are shown.
  QWidget* previous = nullptr;
  for (DeviceHubItem* item : sortedItems()) {
    DeviceHubView*& view = mViews[item];
    if (!view) view = new DeviceHubView(item, this, mGrid);
    view->refresh();
    mFlow->addWidget(view);
    view->show();
    if (previous) QWidget::setTabOrder(previous, view);
    previous = view;
  }
  const QList<DeviceHubItem*> shown = sortedItems();
  mEmptyHint->setVisible(std::all_of(shown.cbegin(), shown.cend(),
                                     [](const DeviceHubItem* item) { return item->itemType() == HubItemTypeAdd; }));
  mGrid->updateGeometry();
  mFlow->invalidate();
}

void DeviceHubViewController::insertHubItem(DeviceHubItem* item, int index) {
  mHubItems.insert(std::clamp<qsizetype>(index, 0, mHubItems.size()), item);
  rebuildGrid();
}

void DeviceHubViewController::replaceHubItem(int index, DeviceHubItem* item) {
  if (index < 0 || index >= mHubItems.size()) return;
  DeviceHubItem* old = mHubItems.at(index);
  mHubItems[index] = item;
  if (old != item) old->deleteLater();
  rebuildGrid();
}

void DeviceHubViewController::removeHubItem(int index) {
  if (index < 0 || index >= mHubItems.size()) return;
  mHubItems.takeAt(index)->deleteLater();
  rebuildGrid();
}

int DeviceHubViewController::locateDeviceInItems(quint32 unitId) const {
  if (unitId == 0xFFFFFFFF) return -1;
  for (int i = 0; i < mHubItems.size(); ++i)
    if (mHubItems[i]->itemType() == HubItemTypeDevice && mHubItems[i]->device() &&
        mHubItems[i]->device()->unitID() == unitId)
      return i;
  return -1;
}

int DeviceHubViewController::locateAccountInItems(const QString& customerGuid) const {
  if (customerGuid.isEmpty()) return -1;
  for (int i = 0; i < mHubItems.size(); ++i)
    if (mHubItems[i]->itemType() == HubItemTypeAccount && mHubItems[i]->account() &&
        mHubItems[i]->account()->customerGuid() == customerGuid)
      return i;
  return -1;
}

int DeviceHubViewController::locateUpdatableSdCardInItems(const QString& cardId) const {
  if (cardId.isEmpty()) return -1;
  for (int i = 0; i < mHubItems.size(); ++i)
    if (mHubItems[i]->itemType() == HubItemTypeSdCard && mHubItems[i]->updatableSdCard() &&
        mHubItems[i]->updatableSdCard()->uniqueCardId == cardId)
      return i;
  return -1;
}

int DeviceHubViewController::locateModelInItems(const QString& model) const {
  if (model.isEmpty()) return -1;
  for (int i = 0; i < mHubItems.size(); ++i)
    if (mHubItems[i]->itemType() == HubItemTypeDevice && mHubItems[i]->device() &&
        mHubItems[i]->device()->model().compare(model, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

DeviceHubItem* DeviceHubViewController::hubItemForUnitID(quint32 unitId) const {
  if (unitId == 0) return nullptr;
  const int index = locateDeviceInItems(unitId);
  return index < 0 ? nullptr : mHubItems.at(index);
}

DeviceHubItem* DeviceHubViewController::hubItemForCustomerGuid(const QString& customerGuid) const {
  const int index = locateAccountInItems(customerGuid);
  return index < 0 ? nullptr : mHubItems.at(index);
}

DeviceHubItem* DeviceHubViewController::hubItemForUpdatableSdUniqueID(const QString& cardId) const {
  const int index = locateUpdatableSdCardInItems(cardId);
  return index < 0 ? nullptr : mHubItems.at(index);
}

bool DeviceHubViewController::isDeviceConnected(quint32 unitId) {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return false;
  const std::optional<ClientDevice> device = service->getManagedDeviceWithID(unitId);
  if (!device) return false;
  if (isAntMountType(device->mountType())) return service->antHostStatus() == kAntHostReady;
  return device->connected();
}

bool DeviceHubViewController::isExpired(quint64 seconds, const QDateTime& now) {
  return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC) < now;
}

qint64 DeviceHubViewController::updateCount(const UpdateGroup& group) {
  // One rule for the first count and every recount, so the badge does not jump after an
  // operation: rejected maps are left out, universal maps are counted.
  return qint64(group.recommendedFirmware().size()) + group.mapUpdates().size() + group.universalMapUpdates().size() +
         group.kinexaQueue().size() + group.zantrioAppUpdates().size() + group.safetyCameraUpdates().size() +
         group.dlcUpdates().size() - group.rejectedMaps().size();
}

std::optional<qint64> DeviceHubViewController::savedUpdatesCount(quint32 unitId) const {
  if (!mSavedUpdatesCount.contains(unitId)) return std::nullopt;
  return mSavedUpdatesCount.value(unitId);
}

// ---- Counts and badges

void DeviceHubViewController::setBadge(quint32 unitId, qint32 badge) {
  // Kept also while the device has no item: the item made for it later shows it.
  mSavedBadges.insert(unitId, badge);
  if (DeviceHubItem* item = hubItemForUnitID(unitId)) item->setItemBadgeIconType(badge);
}

void DeviceHubViewController::applyUpdateCount(quint32 unitId, qint64 count) {
  DeviceHubItem* item = hubItemForUnitID(unitId);
  if (count <= 0) {
    mSavedUpdatesCount.remove(unitId);
    mSavedBadges.remove(unitId);
    if (!item) return;
    item->setUpdatesCount(0);
    if (item->itemBadgeIconType() == HubBadgeIconTypeUpdatesAvailable) item->setItemBadgeIconType(HubBadgeIconTypeNone);
    return;
  }
  mSavedUpdatesCount.insert(unitId, count);
  mSavedBadges.insert(unitId, HubBadgeIconTypeUpdatesAvailable);
  if (!item) return;
  // The item keeps the count under a sync's or install's badge too: once that one has finished,
  // the tile shows the count (a sync that ends after its device's updates came reads as pending).
  item->setUpdatesCount(count);
  const qint32 badge = item->itemBadgeIconType();
  if (badge == HubBadgeIconTypeNone || badge == HubBadgeIconTypeUpdatesAvailable)
    item->setItemBadgeIconType(HubBadgeIconTypeUpdatesAvailable);
}

void DeviceHubViewController::updatesAvailable(const UpdateGroup& group) {
  const quint32 unit = group.deviceId();
  const qint64 count = updateCount(group);
  if (count <= 0) return;
  // Kept even while the device has no item yet (its connection is still on its way to the hub):
  // the item made for it shows the count.
  later([unit, count](DeviceHubViewController& hub) { hub.applyUpdateCount(unit, count); });
}

void DeviceHubViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitId) {
  if (!hubItemForUnitID(unitId) || !progress.isComplete()) return;
  const std::optional<qint32> installBadge =
      mOptions.contentInstallBadge ? mOptions.contentInstallBadge(unitId) : std::nullopt;
  later([unitId, installBadge](DeviceHubViewController& hub) {
    if (installBadge) return hub.setBadge(unitId, *installBadge);
    IPCServiceProtocol* service = hub.mClient.service();
    const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unitId) : std::nullopt;
    hub.applyUpdateCount(unitId, group ? updateCount(*group) : 0);
  });
}

void DeviceHubViewController::syncStarted(quint32 unitId) {
  later([unitId](DeviceHubViewController& hub) { hub.setBadge(unitId, HubBadgeIconTypeSyncing); });
}

void DeviceHubViewController::kinexaSyncCompleteForDevice(quint32 unitId) {
  later([unitId](DeviceHubViewController& hub) { hub.setBadge(unitId, HubBadgeIconTypeSyncComplete); });
}

void DeviceHubViewController::kinexaSyncFailedForDevice(quint32 unitId, const std::optional<Error>& error) {
  const qint64 code = error ? error->code() : 0;
  const bool partial = code == kVastelPartialSyncUploadError || code == kVastelTrueUpFailedError ||
                       code == kVastelPartialSyncUnauthorizedError;
  later([unitId, partial](DeviceHubViewController& hub) {
    hub.setBadge(unitId, partial ? HubBadgeIconTypeSyncPartialFailure : HubBadgeIconTypeSyncFailed);
  });
}

// ---- Devices and cards coming and going

void DeviceHubViewController::deviceConnected(const ClientDevice& device) {
  // A device the service knows now is new no more: its new-device banner would tell otherwise.
  if (const PageNotificationPtr banner = mNotificationsForDevices.take(device.unitID()))
    mNotificationCenter.dismissNotification(banner);
  later([device](DeviceHubViewController& hub) {
    DeviceHubItem* item = hub.hubItemForUnitID(device.unitID());
    if (item) {
      item->setDevice(std::make_shared<const ClientDevice>(device));
    } else {
      item = hub.makeDeviceItem(device);
      hub.insertHubItem(item, int(hub.mHubItems.size()));
      // Its updates may have been found before the hub heard of it (or before the hub was there).
      IPCServiceProtocol* service = hub.mClient.service();
      const std::optional<UpdateGroup> group = service ? service->updatesForDevice(device.unitID()) : std::nullopt;
      if (group && updateCount(*group) > 0) hub.applyUpdateCount(device.unitID(), updateCount(*group));
    }
    item->setConnected(true);
    hub.rebuildGrid();
  });
}

// Each device report takes its turn after those before it, as a connection's does: a record that
// comes right behind an earlier one (a name given just after the device was added) is the one
// the item keeps, and a device gone is not brought back by a connection still on its way.
void DeviceHubViewController::deviceDisconnected(const ClientDevice& device) {
  later([device](DeviceHubViewController& hub) {
    const quint32 unit = device.unitID();
    if (DeviceHubItem* item = hub.hubItemForUnitID(unit)) {
      item->setConnected(false);
      if (item->syncInProgress()) {
        if (hub.mSavedUpdatesCount.contains(unit)) {
          item->setUpdatesCount(hub.mSavedUpdatesCount.value(unit));
          item->setItemBadgeIconType(HubBadgeIconTypeUpdatesAvailable);
        } else {
          item->setItemBadgeIconType(HubBadgeIconTypeNone);
        }
      }
    }
    hub.takeRecord(device);
  });
}

void DeviceHubViewController::deviceUpdated(const ClientDevice& device) {
  later([device](DeviceHubViewController& hub) { hub.takeRecord(device); });
}

void DeviceHubViewController::takeRecord(const ClientDevice& device) {
  const int index = locateDeviceInItems(device.unitID());
  if (index < 0) return;
  DeviceHubItem* item = mHubItems.at(index);
  item->setDevice(std::make_shared<const ClientDevice>(device));
  replaceHubItem(index, item);
}

void DeviceHubViewController::deviceDeleted(const ClientDevice& device) {
  later([unit = device.unitID()](DeviceHubViewController& hub) { hub.removeHubItem(hub.locateDeviceInItems(unit)); });
}

void DeviceHubViewController::antStickConnectionChanged(bool connected) {
  later([connected](DeviceHubViewController& hub) {
    for (DeviceHubItem* item : hub.mHubItems)
      if (item->itemType() == HubItemTypeDevice && item->isAntDevice()) item->setConnected(connected);
  });
}

void DeviceHubViewController::newDeviceConnected(const ClientDeviceInfo& device) {
  showAddDeviceNotification({device});
}

void DeviceHubViewController::newDeviceDisconnected(const ClientDeviceInfo& device) {
  const PageNotificationPtr banner = mNotificationsForDevices.take(device.unitID());
  if (banner) mNotificationCenter.dismissNotification(banner);
}

void DeviceHubViewController::updatableSdCardConnected(const DodozeUpdatableSdCard& record) {
  const std::optional<HubSdCard> card = HubSdCard::fromRecord(record);
  if (!card) return;
  later([card = *card](DeviceHubViewController& hub) {
    DeviceHubItem* item = hub.hubItemForUpdatableSdUniqueID(card.uniqueCardId);
    if (item) {
      item->setUpdatableSdCard(card);
    } else {
      item = new DeviceHubItem(card, &hub);
      hub.insertHubItem(item, int(hub.mHubItems.size()));
    }
    item->setConnected(true);
    hub.rebuildGrid();
  });
}

void DeviceHubViewController::updatableSdCardDisconnected(const DodozeUpdatableSdCard& record) {
  const std::optional<HubSdCard> card = HubSdCard::fromRecord(record);
  if (!card) return;
  DLOG_INFO("updatableSdCardDisconnected called: {}", card->uniqueCardId);
  later([id = card->uniqueCardId](DeviceHubViewController& hub) {
    hub.removeHubItem(hub.locateUpdatableSdCardInItems(id));
  });
}

// ---- Accounts

void DeviceHubViewController::getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& response) {
  if (!response || mIsRetrievingAccountAfterSSO) return;
  later([accounts = response->accounts](DeviceHubViewController& hub) {
    for (const Account& account : accounts) {
      auto* item = new DeviceHubItem(std::make_shared<const Account>(account), &hub);
      Error error;
      const bool signedIn = hub.mOAuthUtil.retrieveInfoForKey(account.customerGuid(), &error).has_value();
      if (signedIn) {
        item->setItemBadgeIconType(HubBadgeIconTypeNone);
        DLOG_INFO("Account is signed in");
      } else {
        item->setIsSignedOut(true);
        item->setItemBadgeIconType(HubBadgeIconTypeSignIn);
        if (!error.domain().isEmpty())
          DLOG_WARN("Could not retrieve account info from keychain: {}", error.localizedDescription());
        else DLOG_INFO("Account is signed out");
      }
      const int index = hub.locateAccountInItems(account.customerGuid());
      if (index >= 0) hub.replaceHubItem(index, item);
      else hub.insertHubItem(item, int(hub.mHubItems.size()));
      if (IPCServiceProtocol* service = hub.mClient.service()) {
        service->getCharts(chartsRequest(account));
        // The account's sign-in data stays in the store; the service reads it there.
        service->getChartSubscriptions(signedIn ? std::optional(account.customerGuid()) : std::nullopt, account);
      }
    }
    if (hub.mLoadHubItemsCompletionBlock) {
      auto block = std::move(hub.mLoadHubItemsCompletionBlock);
      hub.mLoadHubItemsCompletionBlock = nullptr;
      block();
    }
  });
}

void DeviceHubViewController::addAccountComplete(const std::optional<AddAccountResponse>& response) {
  if (!response) return;
  later([account = response->account](DeviceHubViewController& hub) {
    auto* item = new DeviceHubItem(std::make_shared<const Account>(account), &hub);
    const int index = hub.locateAccountInItems(account.customerGuid());
    if (index < 0) return hub.insertHubItem(item, int(hub.mHubItems.size()));
    const DeviceHubItem* old = hub.mHubItems.at(index);
    if (old->updatesCount() > 0) {
      item->setUpdatesCount(old->updatesCount());
      item->setItemBadgeIconType(old->itemBadgeIconType());
    }
    hub.replaceHubItem(index, item);
  });
}

void DeviceHubViewController::removeAccountComplete(const std::optional<RemoveAccountResponse>& response) {
  if (!response) return;
  later([guid = response->customerGuid](DeviceHubViewController& hub) {
    hub.removeHubItem(hub.locateAccountInItems(guid));
  });
}

void DeviceHubViewController::addChartCount(const QString& customerGuid, qint64 count) {
  DeviceHubItem* item = hubItemForCustomerGuid(customerGuid);
  if (!item || item->isSignedOut() || count <= 0) return;
  item->setUpdatesCount(item->updatesCount() + count);
  item->setItemBadgeIconType(HubBadgeIconTypeUpdatesAvailable);
}

void DeviceHubViewController::getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                                                const QString& customerGuid) {
  if (!response) return;
  qint64 count = 0;
  for (const Chart& chart : response->charts())
    if (chart.update()) ++count;
  addChartCount(customerGuid, count);
}

void DeviceHubViewController::getChartSubscriptionsComplete(
    const std::optional<GetChartSubscriptionsResponse>& response, const QString& customerGuid) {
  if (!response) return;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  qint64 count = 0;
  for (const ChartSubscription& subscription : response->chartSubscriptions())
    if (!isExpired(subscription.subscriptionExpirationDate().seconds(), now)) ++count;
  addChartCount(customerGuid, count);
}

// ---- Dashboard delegate

void DeviceHubViewController::dismissBadgeIconTypeForDevice(quint32 unitId) {
  const DeviceHubItem* item = hubItemForUnitID(unitId);
  const qint32 badge = item ? item->itemBadgeIconType() : HubBadgeIconTypeNone;
  if (badge == HubBadgeIconTypeSyncing || badge == HubBadgeIconTypeInstalling ||
      badge == HubBadgeIconTypeUpdatesAvailable)
    return;
  mSavedBadges.remove(unitId);
  if (mSavedUpdatesCount.contains(unitId)) mSavedBadges.insert(unitId, HubBadgeIconTypeUpdatesAvailable);
}

namespace {
bool isFinishedBadge(const DeviceHubItem* item) {
  if (!item) return false;
  switch (item->itemBadgeIconType()) {
    case HubBadgeIconTypeSyncComplete:
    case HubBadgeIconTypeSyncPartialFailure:
    case HubBadgeIconTypeSyncFailed:
    case HubBadgeIconTypeInstallationComplete:
    case HubBadgeIconTypeInstallationFailed: return true;
    default: return false;
  }
}
}  // namespace

bool DeviceHubViewController::shouldForceShowNotificationForDevice(quint32 unitId) {
  return isFinishedBadge(hubItemForUnitID(unitId));
}

bool DeviceHubViewController::shouldForceShowNotificationForDodozeSdDevice(const QString& cardId) {
  return isFinishedBadge(hubItemForUpdatableSdUniqueID(cardId));
}

// ---- Item actions

void DeviceHubViewController::editNicknamePressed(DeviceHubItem* item) {
  if (!item || !item->device()) return;
  const quint32 unit = item->device()->unitID();
  QDialog* sheet = doors::open<doors::EditNicknameWindow>(window(), {.unitId = unit});
  QPointer<DeviceHubViewController> self(this);
  safeBeginSheet(sheet, this, [self, unit](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self || code != 1001) return;
    self->mNotificationCenter.postNotification(PageNotification::notificationForDevice(
        unit, localizedString(QStringLiteral("ErrorSavingChanges")), 3, kBannerDisplayError));
  });
}

void DeviceHubViewController::editVesselNamePressed(DeviceHubItem* item) {
  if (!item || !item->account()) return;
  QDialog* sheet = doors::open<doors::EditVesselNameWindow>(
      window(), {.customerGuid = item->account()->customerGuid(), .account = *item->account()});
  QPointer<DeviceHubViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self || code != 1002) return;
    self->mEditNameNotification = PageNotification::notificationWithDisplayText(
        localizedString(QStringLiteral("ErrorSavingChanges")), 3, kBannerDisplayError);
    self->mNotificationCenter.postNotification(self->mEditNameNotification);
  });
}

void DeviceHubViewController::ejectDevicePressed(DeviceHubItem* item) {
  if (!item || !item->device()) return;
  const quint32 unit = item->device()->unitID();
  later([unit](DeviceHubViewController& hub) {
    if (IPCServiceProtocol* service = hub.mClient.service()) service->eject(unit);
  });
  if (item->itemBadgeIconType() != HubBadgeIconTypeUpdatesAvailable) {
    item->setItemBadgeIconType(HubBadgeIconTypeNone);
    mSavedBadges.remove(unit);
  }
}

void DeviceHubViewController::deletePressed(DeviceHubItem* item) {
  if (!item) return;
  if (item->itemType() == HubItemTypeDevice && item->device()) {
    const ClientDevicePtr device = item->device();
    const quint32 unit = device->unitID();
    const bool hasProfile = mOAuthUtil.retrieveInfoForDevice(unit, nullptr).has_value();
    const bool backups = device->capabilities() && device->capabilities()->supportsBackupAndTransfer(*device);
    auto* warning = new DeleteDeviceWarningWindowController(backups, hasProfile, window());
    QPointer<DeviceHubViewController> self(this);
    safeBeginSheet(warning, this, [self, device, warning](QDialog*, int code) {
      warning->deleteLater();
      if (!self || code != 1) return;
      removeConfirmedDevice(self->mClient, &self->mNotificationCenter, *device, warning->removeBackups());
    });
    return;
  }
  if (item->itemType() == HubItemTypeAccount && item->account()) {
    AlertSpec alert{QStringLiteral("RemoveFromOstrel"),
                    QStringLiteral("RemoveVesselBody"),
                    {QStringLiteral("Remove"), QStringLiteral("Cancel")}};
    alert.destroysData = true;
    const QString guid = item->account()->customerGuid();
    DialogRunner::shared().ask(alert, this, [this, guid](int answer) {
      if (answer != 0) return;
      if (IPCServiceProtocol* service = mClient.service()) {
        service->removeAccount(RemoveAccountRequest{guid});
        service->clearCache(ClearCacheRequest(guid));
      }
    });
  }
}

void DeviceHubViewController::showSSOSheetPressed(DeviceHubItem* item) {
  if (!item || !item->account()) return;
  if (item->isSignedOut()) return showSSOSheetWithEmailAddressLocked(item->account()->email());
  // Signing out is for this computer only: the service is not told.
  mOAuthUtil.deleteInfoForKey(item->account()->customerGuid(), nullptr);
  item->setItemBadgeIconType(HubBadgeIconTypeSignIn);
  item->setIsSignedOut(true);
}

// ---- Choosing and navigation

void DeviceHubViewController::selectItem(DeviceHubItem* item, bool isFromHub) {
  if (!item) {
    DLOG_INFO("DeviceHubViewController - hubItemPressed: called with nil item");
    return;
  }
  mIsFromHub = isFromHub;
  if (isFromHub) mChosenTile = tileKey(item);
  // A banner never shown (the item chosen before the hub was on screen) stays to come.
  if (mWelcomeBannerPosted) setFlag(kWelcomeBannerShownKey);
  if (mPrivacyBannerPosted) setFlag(kPrivacyBannerShownKey);
  if (item->itemType() == HubItemTypeAccount && item->isSignedOut()) {
    showSSOSheetWithEmailAddressLocked(item->account() ? item->account()->email() : QString());
    return;
  }
  mActiveItem.setDevice(item->device());
  mActiveItem.setAccount(item->account());
  mSelectedCard = item->updatableSdCard();
  mActiveItem.setUpdatableSdCard(mSelectedCard ? std::make_shared<const DodozeUpdatableSdCard>(mSelectedCard->record)
                                               : nullptr);
  if (item->itemType() == HubItemTypeSdCard) return openDashboard();
  const ClientDevicePtr device = item->device();
  const bool hasToken = device && mOAuthUtil.retrieveInfoForDevice(device->unitID(), nullptr).has_value();
  const ClientDevicePtr active = mActiveItem.device();
  if (isFromHub && hasToken && active && active->isSupportedByKinexa()) {
    if (IPCServiceProtocol* service = mClient.service()) {
      GetConsentRequest request;
      request.unitId = device->unitID();
      request.consentType = kConsentTypeKinexaUpload;
      request.cache = false;
      mAwaitingConsent = true;
      service->getConsent(request);
    }
    return;
  }
  if (item->itemType() == HubItemTypeAdd) return openAddDeviceSearch();
  openDashboard();
}

void DeviceHubViewController::openDashboard() {
  QWidget* dashboard = doors::open<doors::DashboardPage>(PageContext{&mNavigationController, &mNotificationCenter},
                                                         {.hubItem = true, .card = mSelectedCard});
  if (dashboard) mNavigationController.resetToRootAndPushViewController(dashboard, true);
}

void DeviceHubViewController::openAddDeviceSearch() {
  QWidget* search = doors::open<doors::DeviceSearchPage>(PageContext{&mNavigationController, &mNotificationCenter},
                                                         {.findAntDevices = true});
  mNavigationController.resetToRootAndPushViewController(search, true);
}

void DeviceHubViewController::getConsentComplete(const std::optional<GetConsentResponse>& response,
                                                 const std::optional<Error>& error) {
  const ClientDevicePtr active = mActiveItem.device();
  // Pages of the device ask for its consents too; their answers are theirs.
  if (!mAwaitingConsent || !response || response->consentType != kConsentTypeKinexaUpload) return;
  if (!active || response->unitId != active->unitID() || !mIsFromHub) return;
  mAwaitingConsent = false;
  // A consent that could not be read (the fitness service unreachable, or refusing the device's
  // sign-in) asks nothing now: the dashboard opens all the same, and its pages ask again.
  mConsentState = error ? kConsentStateFailed : response->consentState;
  startRcdFlow();
}

void DeviceHubViewController::startRcdFlow() {
  if (mHasRcdStarted) return;
  mHasRcdStarted = true;
  later([](DeviceHubViewController& hub) {
    const ClientDevicePtr active = hub.mActiveItem.device();
    quint64 state = active && active->isSupportedByKinexa() ? hub.mConsentState : kConsentStateGranted;
    if (state == kConsentStateRevokedNotDeleted) state = kConsentStateUnknown;
    if (state != kConsentStateUnknown) {
      hub.openDashboard();
      hub.mListening.start();
      return;
    }
    hub.showRevokeSheet(kRevokePrimary);
  });
}

void DeviceHubViewController::showRevokeSheet(int kind) {
  const ClientDevicePtr active = mActiveItem.device();
  QDialog* sheet = nullptr;
  switch (kind) {
    case kRevokePrimary:
      sheet = new RevokeConsentPrimaryWindowController(active, mClient, &mNavigationController, &mNotificationCenter,
                                                       window());
      break;
    case kRevokeOptIn:
    case kRevokeOptOut:
      sheet = new RevokeConsentOptInOptOutWindowController(active, mClient, kind == kRevokeOptIn,
                                                           &mNavigationController, &mNotificationCenter, window());
      break;
    default:
      sheet = new RevokeConsentSecondaryWindowController(active, mClient, &mNavigationController, &mNotificationCenter,
                                                         window());
      break;
  }
  QPointer<DeviceHubViewController> self(this);
  safeBeginSheet(sheet, this, [self, kind](QDialog* ended, int code) {
    ended->deleteLater();
    if (self) self->revokeSheetEnded(kind, code);
  });
}

void DeviceHubViewController::revokeSheetEnded(int kind, int code) {
  if (kind == kRevokePrimary) mListening.start();
  if (code != 0 && code != kRevokeGoOnCode) return;
  const bool goOn = code == kRevokeGoOnCode;
  switch (kind) {
    case kRevokePrimary: return showRevokeSheet(goOn ? kRevokeOptOut : kRevokeOptIn);
    case kRevokeOptIn:
      if (goOn) return openDashboard();
      mHasRcdStarted = false;
      return startRcdFlow();
    case kRevokeOptOut:
      if (goOn) return showRevokeSheet(kRevokeSecondary);
      mHasRcdStarted = false;
      return;
    default:
      if (goOn) return openDashboard();
      mHasRcdStarted = false;
      return;
  }
}

void DeviceHubViewController::showSSOSheetWithEmailAddressLocked(const QString& email) {
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(window(), {.lockedEmail = email});
  QPointer<DeviceHubViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    const std::optional<ITServicesData> signIn = storeSignInOf(ended);
    const QString customerId = signIn ? store_sign_in::customerGuid(*signIn) : QString();
    ended->deleteLater();
    if (!self || code != 1 || customerId.isEmpty()) return;
    self->later([customerId](DeviceHubViewController& hub) {
      hub.mIsRetrievingAccountAfterSSO = true;
      if (IPCServiceProtocol* service = hub.mClient.service()) service->getAccount(GetAccountRequest{customerId, true});
    });
  });
}

void DeviceHubViewController::getAccountComplete(const std::optional<GetAccountResponse>& response) {
  if (!mIsRetrievingAccountAfterSSO) return;
  DLOG_INFO("DeviceHubViewController - GetAccountResponse: {}",
            response ? response->account.customerGuid() : QString());
  mIsRetrievingAccountAfterSSO = false;
  if (!response) return;
  mActiveItem.setAccount(std::make_shared<const Account>(response->account));
  navigateToAccount(response->account.customerGuid(), 0);
}

void DeviceHubViewController::navigateToDevice(quint32 unitId) {
  if (DeviceHubItem* item = hubItemForUnitID(unitId)) return selectItem(item, false);
  IPCServiceProtocol* service = mClient.service();
  const std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unitId) : std::nullopt;
  if (!device) {
    DLOG_ERROR("DeviceHubViewController - no device with unit id {} to navigate to", unitId);
    return;
  }
  DeviceHubItem* item = makeDeviceItem(*device);
  item->setConnected(true);
  insertHubItem(item, int(mHubItems.size()));
  selectItem(item, false);
}

void DeviceHubViewController::navigateToAccount(const QString& customerGuid, quint32 marineDeviceRegistrationStatus) {
  DeviceHubItem* item = hubItemForCustomerGuid(customerGuid);
  if (!item) {
    QPointer<DeviceHubViewController> self(this);
    mLoadHubItemsCompletionBlock = [self, customerGuid, marineDeviceRegistrationStatus] {
      if (self && self->hubItemForCustomerGuid(customerGuid))
        self->navigateToAccount(customerGuid, marineDeviceRegistrationStatus);
    };
    loadHubItems();
    return;
  }
  if (mOAuthUtil.retrieveInfoForKey(customerGuid, nullptr)) {
    item->setIsSignedOut(false);
    item->setItemBadgeIconType(HubBadgeIconTypeNone);
  }
  mMarineDeviceRegistrationStatus = marineDeviceRegistrationStatus;
  selectItem(item, false);
}

// ---- Banners

void DeviceHubViewController::showOneTimeBannerIfNeeded() {
  if (!(flag(kHubWelcomeShownKey) && flag(kWelcomeBannerShownKey))) setFlag(kPrivacyBannerShownKey);
  if (flag(kHubWelcomeShownKey) && !flag(kWelcomeBannerShownKey)) {
    mWelcomeBannerPosted = true;
    QPointer<DeviceHubViewController> self(this);
    mNotificationCenter.postNotification(PageNotification::notificationWithDisplayText(
        localizedString(QStringLiteral("WelcomeBanner")), 0, kBannerDisplayInformation,
        localizedString(QStringLiteral("WelcomeBannerLink")), [self] {
          if (!self) return;
          if (self->mOptions.showHelp) return self->mOptions.showHelp();
          if (QDialog* help = doors::open<doors::HelpWindow>(nullptr)) help->show();
        }));
  }
  if (!flag(kPrivacyBannerShownKey)) {
    mPrivacyBannerPosted = true;
    mNotificationCenter.postNotification(PageNotification::notificationWithDisplayText(
        localizedString(QStringLiteral("PrivacyUpdated")), 0, kBannerDisplayInformation,
        localizedString(QStringLiteral("DataCollectionPopupLink")),
        [] { web_links::openWebLink(PrivacyPolicyUtilities::sharedInstance().globalPrivacyPolicy()); }));
  }
}

void DeviceHubViewController::showAddDeviceNotification(const QList<ClientDeviceInfo>& devices) {
  if (std::all_of(devices.begin(), devices.end(),
                  [this](const ClientDeviceInfo& d) { return mNotificationsForDevices.contains(d.unitID()); }))
    return;
  if (mNavigationController.visibleViewController() != this) return;
  QPointer<DeviceHubViewController> self(this);
  PageNotification::Fields fields;
  fields.type = 2;
  fields.displayType = kBannerDisplayInformation;
  fields.displayText = localizedString(QStringLiteral("NewDeviceFoundBannerText"));
  fields.action = [self] {
    if (self) self->openAddDeviceSearch();
  };
  auto banner = std::make_shared<const PageNotification>(fields);
  mNotificationCenter.postNotification(banner);
  for (const ClientDeviceInfo& device : devices) mNotificationsForDevices.insert(device.unitID(), banner);
}
