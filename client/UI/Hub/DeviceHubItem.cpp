#include "client/UI/Hub/DeviceHubItem.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Format.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPixmapCache>

QString badgeImageName(qint32 badge) {
  switch (badge) {
    case HubBadgeIconTypeUpdatesAvailable: return QStringLiteral("Ostrel_Hub_Icon_Number");
    case HubBadgeIconTypeSyncComplete:
    case HubBadgeIconTypeInstallationComplete: return QStringLiteral("Ostrel_Hub_Icon_Check");
    case HubBadgeIconTypeSyncPartialFailure: return QStringLiteral("Ostrel_Hub_Icon_Warning");
    case HubBadgeIconTypeSyncFailed:
    case HubBadgeIconTypeInstallationFailed: return QStringLiteral("Ostrel_Hub_Icon_Error");
    case HubBadgeIconTypeSyncing:
    case HubBadgeIconTypeInstalling: return QStringLiteral("Ostrel_Hub_Icon_Refresh.gif");
    case HubBadgeIconTypeSignIn: return QStringLiteral("Ostrel_Hub_Icon_Lock");
    default: return {};
  }
}

QString badgeTooltipKey(qint32 badge) {
  switch (badge) {
    case HubBadgeIconTypeUpdatesAvailable: return QStringLiteral("UpdatesAvailableHeader");
    case HubBadgeIconTypeSyncComplete: return QStringLiteral("SyncComplete");
    case HubBadgeIconTypeSyncPartialFailure: return QStringLiteral("SyncPartialFailure");
    case HubBadgeIconTypeSyncFailed: return QStringLiteral("SyncFailed");
    case HubBadgeIconTypeSyncing: return QStringLiteral("Syncing");
    case HubBadgeIconTypeInstallationComplete: return QStringLiteral("InstallationComplete");
    case HubBadgeIconTypeInstallationFailed: return QStringLiteral("InstallationFailed");
    case HubBadgeIconTypeInstalling: return QStringLiteral("Installing");
    case HubBadgeIconTypeSignIn: return QStringLiteral("SignIn");
    default: return {};
  }
}

bool isAntMountType(qint32 mountType) { return mountType == kMountTypeAntFS || mountType == kMountTypeDodozeModeANT; }

DeviceHubItem::DeviceHubItem(qint32 type, QObject* parent) : QObject(parent), mType(type) {}

DeviceHubItem::DeviceHubItem(ClientDevicePtr device, QObject* parent) : DeviceHubItem(HubItemTypeDevice, parent) {
  mDevice = std::move(device);
  DLOG_INFO("DeviceHubItem - init with device {}", mDevice ? mDevice->unitID() : 0u);
}

DeviceHubItem::DeviceHubItem(AccountPtr account, QObject* parent) : DeviceHubItem(HubItemTypeAccount, parent) {
  mAccount = std::move(account);
  DLOG_INFO("DeviceHubItem - init with account {}", mAccount ? mAccount->customerGuid() : QString());
}

DeviceHubItem::DeviceHubItem(HubSdCard card, QObject* parent) : DeviceHubItem(HubItemTypeSdCard, parent) {
  DLOG_INFO("DeviceHubItem - init with device {}", card.uniqueCardId);
  mCard = std::move(card);
}

DeviceHubItem* DeviceHubItem::addItem(QObject* parent) { return new DeviceHubItem(HubItemTypeAdd, parent); }

void DeviceHubItem::announceBadge() {
  emit updatesCountTextFieldHiddenChanged();
  emit badgeIconImageChanged();
  emit syncInProgressChanged();
  emit badgeIconTooltipChanged();
  emit badgeIconHiddenChanged();
}

void DeviceHubItem::setItemBadgeIconType(qint32 badge) {
  if (mBadge == badge) return;
  mBadge = badge;
  emit itemBadgeIconTypeChanged();
  announceBadge();
}

void DeviceHubItem::setUpdatesCount(qint64 count) {
  if (mUpdatesCount == count) return;
  mUpdatesCount = count;
  emit updatesCountChanged();
  emit updatesCountStringChanged();
  emit updatesCountTextFieldHiddenChanged();
  // The number badge shows only with a count (and stands for a finished sync's check).
  emit badgeIconHiddenChanged();
  emit badgeIconImageChanged();
  emit badgeIconTooltipChanged();
}

void DeviceHubItem::setConnected(bool connected) {
  if (mConnected == connected) return;
  mConnected = connected;
  emit connectedChanged();
  emit connectionImageChanged();
  emit connectedTooltipChanged();
}

void DeviceHubItem::setIsSignedOut(bool signedOut) {
  if (mSignedOut == signedOut) return;
  mSignedOut = signedOut;
  emit isSignedOutChanged();
  announceBadge();
}

void DeviceHubItem::setDevice(ClientDevicePtr device) {
  mDevice = std::move(device);
  emit displayNameChanged();
  emit imageChanged();
  emit recordChanged();
}

void DeviceHubItem::setAccount(AccountPtr account) {
  mAccount = std::move(account);
  emit recordChanged();
}

void DeviceHubItem::setUpdatableSdCard(HubSdCard card) {
  mCard = std::move(card);
  emit recordChanged();
}

QString DeviceHubItem::subtitle() const {
  return mType == HubItemTypeAccount && mAccount ? mAccount->email() : QString();
}

QPixmap DeviceHubItem::image() const {
  switch (mType) {
    case HubItemTypeDevice: {
      if (mDevice) {
        // Devices of a model share their picture file: it is read once (again when it changes).
        const QFileInfo file(mDevice->imagePath());
        if (file.exists()) {
          const QString key = QStringLiteral("DeviceHubItem:%1:%2")
                                  .arg(file.absoluteFilePath())
                                  .arg(file.lastModified().toMSecsSinceEpoch());
          QPixmap picture;
          if (QPixmapCache::find(key, &picture)) return picture;
          if (picture.load(file.absoluteFilePath())) {
            QPixmapCache::insert(key, picture);
            return picture;
          }
        }
      }
      return ostrel_images::image(QStringLiteral("Ostrel_Hub_Device_Generic"));
    }
    case HubItemTypeSdCard: return ostrel_images::image(QStringLiteral("Ostrel_Icon_SD_Card"), QSize(96, 96));
    case HubItemTypeAccount: return ostrel_images::image(QStringLiteral("Ostrel_MyBoat_Blue"));
    default: return ostrel_images::image(QStringLiteral("Ostrel_Pod_Icon_Add_Normal"));
  }
}

QString DeviceHubItem::displayName() const {
  switch (mType) {
    case HubItemTypeDevice: return mDevice ? mDevice->name() : QString();
    case HubItemTypeAccount: return mAccount ? mAccount->vesselName().value_or(QString()) : QString();
    case HubItemTypeSdCard: return mCard ? mCard->displayName : QString();
    default: return localizedString(QStringLiteral("AddADevice"));
  }
}

QString DeviceHubItem::updatesCountString() const {
  return mUpdatesCount == 0 ? QString() : QString::number(mUpdatesCount);
}

bool DeviceHubItem::deviceRefusesUpdates() const {
  return mDevice && mDevice->capabilities() && !mDevice->capabilities()->supportsUpdates();
}

qint32 DeviceHubItem::shownBadge() const {
  // The check of a finished sync or install reads as "up to date": while updates are pending the
  // tile shows their count instead (the badge itself stays, for the dashboard to dismiss).
  const bool finished = mBadge == HubBadgeIconTypeSyncComplete || mBadge == HubBadgeIconTypeInstallationComplete;
  if (finished && !deviceRefusesUpdates() && mUpdatesCount > 0) return HubBadgeIconTypeUpdatesAvailable;
  return mBadge;
}

bool DeviceHubItem::updatesCountTextFieldHidden() const {
  return deviceRefusesUpdates() || mUpdatesCount < 1 || shownBadge() != HubBadgeIconTypeUpdatesAvailable;
}

bool DeviceHubItem::badgeIconHidden() const {
  if (shownBadge() != HubBadgeIconTypeUpdatesAvailable) return false;
  return deviceRefusesUpdates() || mUpdatesCount < 1;
}

QString DeviceHubItem::badgeIconImageName() const {
  return badgeIconHidden() ? QString() : badgeImageName(shownBadge());
}

QString DeviceHubItem::badgeIconTooltip() const {
  const QString key = badgeTooltipKey(shownBadge());
  return key.isEmpty() ? QString() : localizedString(key);
}

bool DeviceHubItem::syncInProgress() const {
  return mBadge == HubBadgeIconTypeSyncing || mBadge == HubBadgeIconTypeInstalling;
}

QString DeviceHubItem::connectionImageName() const {
  if (mType != HubItemTypeDevice && mType != HubItemTypeSdCard) return {};
  return mConnected ? QStringLiteral("Ostrel_Connected_Green_Circle")
                    : QStringLiteral("Ostrel_Disconnected_Gray_Circle");
}

QString DeviceHubItem::connectedTooltip() const {
  if (isAntDevice())
    return localizedString(mConnected ? QStringLiteral("AntStickConnected") : QStringLiteral("AntStickDisconnected"));
  return localizedString(mConnected ? QStringLiteral("UsbConnected") : QStringLiteral("UsbDisconnected"));
}

bool DeviceHubItem::lessThan(const DeviceHubItem* a, const DeviceHubItem* b) {
  if (a->itemType() == HubItemTypeAdd) return false;
  if (b->itemType() == HubItemTypeAdd) return true;
  return QString::compare(a->displayName(), b->displayName(), Qt::CaseSensitive) < 0;
}
