#include "client/UI/Dashboard/DashboardViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Dashboard/ActionPodContainerViewController.h"
#include "client/UI/Dashboard/FlyDodozePodViewController.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Dashboard/Updates/BrindleAnswer.h"
#include "client/UI/Dashboard/Updates/BrindleUpdatesPodViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "platform/Format.h"
#include "platform/Log.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr double kRowAnimationSeconds = 0.15;
constexpr int kBannerTypeInstallResult = 3;
// The reasons of a device update that change which pods the device gets: its market segment and
// capabilities, and whether the fitness service supports it.
constexpr qint32 kReasonMarketSegment = 9;
constexpr qint32 kReasonSupportedByKinexa = 18;
constexpr qint32 kReasonCapabilities = 23;

bool supportsUpdates(const ClientDevicePtr& device) {
  return device && (!device->capabilities() || device->capabilities()->supportsUpdates());
}

}  // namespace

DashboardViewController::DashboardViewController(ServiceClient& client, NavigationController& navigationController,
                                                 BannerBar& notificationCenter,
                                                 DashboardViewControllerDelegate* delegate, ActiveItem& activeItem,
                                                 quint32 marineDeviceRegistrationStatus, std::optional<HubSdCard> card,
                                                 QWidget* parent)
    : QWidget(parent),
      mClient(client),
      mNavigationController(navigationController),
      mNotificationCenter(notificationCenter),
      mDelegate(delegate),
      mActiveItem(activeItem),
      mMarineDeviceRegistrationStatus(marineDeviceRegistrationStatus),
      mCard(std::move(card)),
      mListening(client, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("DashboardViewController"));
  registerHubImages();
  mDevice = mCard ? nullptr : activeItem.device();
  mAccount = mCard ? nullptr : activeItem.account();
  mHasUpdateCheckHelper = !(mDevice && mDevice->capabilities() && mDevice->capabilities()->isWifiScale());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mScrollArea = new QScrollArea(this);
  mScrollArea->setObjectName(QStringLiteral("tableContainer"));
  mScrollArea->setWidgetResizable(true);
  mScrollArea->setFrameShape(QFrame::NoFrame);
  // Tab goes to the pods' tiles and buttons, never to the area around them (an unnamed stop);
  // the area follows the tile with the focus.
  mScrollArea->setFocusPolicy(Qt::NoFocus);
  mTable = new QWidget;
  mTable->setObjectName(QStringLiteral("tableView"));
  QPalette palette = mTable->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().background);
  mTable->setPalette(palette);
  mTable->setAutoFillBackground(true);
  mTableLayout = new QVBoxLayout(mTable);
  mTableLayout->setContentsMargins(margin_set::kBoard);
  mTableLayout->setSpacing(16);
  mTableLayout->addStretch(1);
  mScrollArea->setWidget(mTable);
  layout->addWidget(mScrollArea);

  initializePods();

  QPointer<DashboardViewController> self(this);
  mAttachObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kNavigateToAttachDeviceNotification), [self](const platform::Notification&) {
        if (self)
          QTimer::singleShot(0, self, [self] {
            if (self) self->navigateToAttachDevice();
          });
      });
  // The pods chosen while there was no service (the page came back as its operation ended with
  // the service) are chosen again from the new service's record of the device.
  mFoundAgainObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kDeviceFoundAgainNotification), [self](const platform::Notification& found) {
        if (!self || !self->mDevice || found.object.value<quint32>() != self->mDevice->unitID()) return;
        IPCServiceProtocol* service = self->mClient.service();
        if (!service) return;
        if (const std::optional<ClientDevice> record = service->getManagedDeviceWithID(self->mDevice->unitID()))
          if (self) self->rebuildPodsFor(*record);
      });
}

DashboardViewController::~DashboardViewController() {
  mAttachObserver.remove();
  mFoundAgainObserver.remove();
  mListening.stop();
}

DashboardPodContext DashboardViewController::podContext() const {
  DashboardPodContext context;
  context.dashboard = const_cast<DashboardViewController*>(this);
  context.client = &mClient;
  context.navigationController = &mNavigationController;
  context.notificationCenter = &mNotificationCenter;
  context.activeItem = &mActiveItem;
  context.updatableSdCard = mCard;
  context.marineDeviceRegistrationStatus = mMarineDeviceRegistrationStatus;
  context.updateCheckHelper = const_cast<UpdateCheckHelper*>(&mUpdateCheckHelper);
  return context;
}

// ---- Building the pods

void DashboardViewController::initializePods() {
  for (DashboardPodController* pod : mPods) {
    mTableLayout->removeWidget(pod);
    if (pod != mQueuePod && pod != mSdCardQueuePod) pod->deleteLater();
  }
  mPods.clear();
  DashboardPodContext context = podContext();
  if (mAccount) {
    mPods << DashboardPodFactory::createPod(QString::fromLatin1(kMarineQueuePodName), kPodTypeUpdate, context);
  } else if (mCard) {
    if (!mSdCardQueuePod) {
      context.forceShowNotification =
          mDelegate && mDelegate->shouldForceShowNotificationForDodozeSdDevice(mCard->uniqueCardId);
      mSdCardQueuePod =
          DashboardPodFactory::createPod(QString::fromLatin1(kSdCardQueuePodName), kPodTypeUpdate, context);
    }
    mPods << mSdCardQueuePod;
  } else if (mDevice && mDevice->capabilities() && mDevice->capabilities()->isBrindle()) {
    mPods << new BrindleUpdatesPodViewController(this, mClient, mNavigationController, mNotificationCenter,
                                                 mActiveItem);
  } else {
    initializeDevicePods();
  }
  mPods << new ActionPodContainerViewController(this, mClient, mNavigationController, mNotificationCenter, mActiveItem);
  mPods.removeAll(nullptr);  // pods the program is built without
  reloadTable();
}

void DashboardViewController::initializeDevicePods() {
  if (!mDevice) return;
  const quint32 unit = mDevice->unitID();
  IPCServiceProtocol* service = mClient.service();
  if (supportsUpdates(mDevice)) {
    if (!mQueuePod) {
      DashboardPodContext context = podContext();
      context.forceShowNotification = mDelegate && mDelegate->shouldForceShowNotificationForDevice(unit);
      mQueuePod = DashboardPodFactory::createPod(QString::fromLatin1(kQueuePodName), kPodTypeUpdate, context);
    }
    if (mQueuePod) {
      mQueuePod->setDLCInstallCompletionBlock(mDLCInstallCompletionBlock);
      mPods << mQueuePod;
    }
    const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unit) : std::nullopt;
    if (group && !group->mapsForSale().isEmpty()) {
      DashboardPodContext context = podContext();
      context.updateGroup = group;
      mPods << DashboardPodFactory::createPod(QString::fromLatin1(kPurchasePodName), kPodTypePurchase, context);
    }
  }
  if (service) {
    if (const std::optional<HubSdCard> card = HubSdCard::fromRecord(service->getUpdatableSdCardWithParentId(unit))) {
      DashboardPodContext context = podContext();
      context.updatableSdCard = card;
      mPods << DashboardPodFactory::createPod(QString::fromLatin1(kSdCardPodName), kPodTypeSdCard, context);
    }
  }
  const Capabilities* caps = mDevice->capabilities() ? &*mDevice->capabilities() : nullptr;
  if (caps && caps->supportsAviationDatabaseUpdates() &&
      (mDevice->nameToDataTypes().contains(QStringLiteral("Vehicle")) ||
       mDevice->nameToDataTypes().contains(QStringLiteral("Voices")) || mDevice->isSupportedByKinexa()))
    mPods << new FlyDodozePodViewController(this, mActiveItem);
}

void DashboardViewController::reloadTable() {
  // The column shows the list's pods in order, the stretch last.
  // The layout items are ours once taken out (the pods are not: they are put back below).
  while (mTableLayout->count() > 1) delete mTableLayout->takeAt(0);
  for (int i = 0; i < mPods.size(); ++i) {
    DashboardPodController* pod = mPods.at(i);
    pod->setParent(mTable);
    mTableLayout->insertWidget(i, pod);
    pod->setMaximumHeight(QWIDGETSIZE_MAX);
    if (!pod->property("hiddenByDashboard").toBool()) pod->show();
  }
}

void DashboardViewController::refreshPods() {
  for (DashboardPodController* pod : mPods) {
    pod->viewWillAppear(false);
    pod->viewDidAppear(false);
  }
  reloadTable();
}

void DashboardViewController::updateTableCells() {
  ++mTableUpdates;
  QPointer<DashboardViewController> self(this);
  QTimer::singleShot(UIConstants::scaledMilliseconds(kRowAnimationSeconds), this, [self] {
    if (!self) return;
    for (DashboardPodController* pod : self->mPods) pod->updateGeometry();
    self->mTableLayout->invalidate();
    self->mTable->adjustSize();
  });
}

void DashboardViewController::insertPod(DashboardPodController* pod, int index) {
  if (!pod) return;
  mPods.insert(std::clamp<qsizetype>(index, 0, mPods.size()), pod);
  reloadTable();
  pod->viewWillAppear(false);
}

void DashboardViewController::removePod(DashboardPodController* pod) {
  if (!pod) return;
  pod->viewWillDisappear(false);
  mPods.removeOne(pod);
  const int row = mTableLayout->indexOf(pod);
  const int rows = mTableLayout->count() - 1;
  if (row < 0 || row >= rows) {
    DLOG_ERROR("removePod: index ({}) outside bounds (0 - {}), skipping", row, rows);
    return;
  }
  // The row slides up, then goes.
  auto* animation = new QPropertyAnimation(pod, "maximumHeight", pod);
  animation->setDuration(UIConstants::scaledMilliseconds(kRowAnimationSeconds));
  animation->setStartValue(pod->height());
  animation->setEndValue(0);
  QPointer<DashboardViewController> self(this);
  QPointer<DashboardPodController> guard(pod);
  connect(animation, &QPropertyAnimation::finished, this, [self, guard] {
    if (!self || !guard) return;
    self->mTableLayout->removeWidget(guard);
    guard->hide();
    guard->viewDidDisappear(false);
    if (guard != self->mQueuePod && guard != self->mSdCardQueuePod) guard->deleteLater();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DashboardViewController::hideSdCardPurchasePod() {
  if (DashboardPodController* pod = purchasePod()) pod->setPodVisibilityWithIsHidden(true);
}

void DashboardViewController::startManualSync() {
  auto* hosted = qobject_cast<HostedDashboardPod*>(mQueuePod.data());
  if (auto* pod = hosted ? qobject_cast<QueuePodViewController*>(hosted->content()) : nullptr) pod->startManualSync();
}

void DashboardViewController::setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) {
  mDLCInstallCompletionBlock = std::move(block);
  if (mQueuePod) mQueuePod->setDLCInstallCompletionBlock(mDLCInstallCompletionBlock);
}

void DashboardViewController::navigateToAttachDevice() {
  QWidget* search = doors::open<doors::DeviceSearchPage>(PageContext{&mNavigationController, &mNotificationCenter},
                                                         {.marineOnly = true});
  mNavigationController.pushViewController(search, true);
}

// ---- Page life

void DashboardViewController::viewWillAppear(bool animated) {
  IPCServiceProtocol* service = mClient.service();
  if (service && !mCard && !mAccount) {
    if (std::optional<ClientDevice> fresh = service->getManagedDeviceWithID(mDevice ? mDevice->unitID() : 0))
      mDevice = std::make_shared<const ClientDevice>(*fresh);
  }
  if (service && mCard) {
    if (std::optional<HubSdCard> fresh =
            HubSdCard::fromRecord(service->getUpdatableSdCardWithUniqueCardId(mCard->uniqueCardId)))
      mCard = fresh;
    if (mNotificationCenter.hasNotificationOfTypeForUpdatableSdCard(kBannerTypeInstallResult, mCard->uniqueCardId)) {
      initializePods();
      refreshPods();
    }
  }
  mListening.start();
  for (DashboardPodController* pod : mPods) pod->viewWillAppear(animated);
  if (service && mDevice)
    if (const std::optional<UpdateGroup> group = service->updatesForDevice(mDevice->unitID())) updatesAvailable(*group);
}

void DashboardViewController::viewDidAppear(bool animated) {
  mIsOnScreen = true;
  for (DashboardPodController* pod : mPods) pod->viewDidAppear(animated);
  if (mDelegate && mDevice) mDelegate->dismissBadgeIconTypeForDevice(mDevice->unitID());
}

void DashboardViewController::viewWillDisappear(bool animated) {
  mIsOnScreen = false;
  mListening.stop();
  if (mDevice) mNotificationCenter.dismissAllNotificationsForDevice(mDevice->unitID());
  mNotificationCenter.dismissAllGlobalNotifications();
  for (DashboardPodController* pod : mPods) pod->viewWillDisappear(animated);
}

void DashboardViewController::viewDidDisappear(bool animated) {
  for (DashboardPodController* pod : mPods) pod->viewDidDisappear(animated);
}

// ---- The service's callbacks

DashboardPodController* DashboardViewController::purchasePod() const {
  for (DashboardPodController* pod : mPods)
    if (pod->type() == kPodTypePurchase) return pod;
  return nullptr;
}

void DashboardViewController::reconcilePurchasePod(const UpdateGroup& group) {
  DashboardPodController* existing = purchasePod();
  if (group.mapsForSale().isEmpty()) {
    if (existing) removePod(existing);
    return;
  }
  if (existing) return;  // it follows later groups itself
  DashboardPodContext context = podContext();
  context.updateGroup = group;
  insertPod(DashboardPodFactory::createPod(QString::fromLatin1(kPurchasePodName), kPodTypePurchase, context), 1);
}

void DashboardViewController::updatesAvailable(const UpdateGroup& group) {
  if (!mDevice || group.deviceId() != mDevice->unitID() || !supportsUpdates(mDevice)) return;
  reconcilePurchasePod(group);
}

void DashboardViewController::getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response,
                                                        quint32 unitId) {
  if (!mDevice || unitId != mDevice->unitID()) return;
  reconcilePurchasePod(BrindleUpdatesAnswer::updateGroup(BrindleUpdatesAnswer::fromResponse(response), unitId));
}

void DashboardViewController::dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) {
  // Only the answer for this dashboard's card.
  if (!mCard || response.uniqueCardId() != mCard->uniqueCardId) return;
  if (!response.maps() || response.maps()->isEmpty()) return;
  const QString partNumber = response.maps()->first().purchasableUpdate().partNumber();
  DashboardPodController* existing = purchasePod();
  if (partNumber.isEmpty()) {
    if (existing) removePod(existing);
    return;
  }
  if (existing) return existing->setPodVisibilityWithIsHidden(false);
  DashboardPodContext context = podContext();
  context.forceShowNotification =
      mDelegate && mDelegate->shouldForceShowNotificationForDodozeSdDevice(mCard->uniqueCardId);
  insertPod(DashboardPodFactory::createPod(QString::fromLatin1(kSdCardPurchasePodName), kPodTypePurchase, context), 1);
}

void DashboardViewController::updatableSdCardDisconnected(const DodozeUpdatableSdCard& record) {
  const std::optional<HubSdCard> card = HubSdCard::fromRecord(record);
  if (card && mCard && card->uniqueCardId == mCard->uniqueCardId)
    mNavigationController.popToRootViewControllerAnimated(true);
}

void DashboardViewController::deviceConnected(const ClientDevice& device) { rebuildPodsFor(device); }

void DashboardViewController::deviceUpdated(const ClientDevice& device, qint32 reason) {
  if (reason == kReasonMarketSegment || reason == kReasonSupportedByKinexa || reason == kReasonCapabilities)
    rebuildPodsFor(device);
}

void DashboardViewController::rebuildPodsFor(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  mDevice = std::make_shared<const ClientDevice>(device);
  // Several records in a row (the web service's answer comes as a burst of updates) make one
  // rebuild, with the last of them.
  if (mRebuildPending) return;
  mRebuildPending = true;
  QPointer<DashboardViewController> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->mRebuildPending = false;
    if (self->mIsOnScreen) {
      for (DashboardPodController* pod : self->mPods) {
        pod->viewWillDisappear(false);
        pod->viewDidDisappear(false);
      }
    }
    self->initializePods();
    self->refreshPods();
  });
}
