#pragma once
// One entry of the device hub: a device, a shop (vessel) account, an updatable map SD card or
// the add item. It holds the state the hub keeps current (badge, update count, connection,
// sign-in) and derives every value its view shows. Each value is a property whose change is
// announced, also for the derived values when what they depend on changes. Main thread only.

#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Util/ActiveItem.h"

#include <QObject>
#include <QPixmap>

enum HubItemType : qint32 {
  HubItemTypeDevice = 0,
  HubItemTypeAccount = 1,
  HubItemTypeAdd = 2,
  HubItemTypeSdCard = 3,
};

enum HubBadgeIconType : qint32 {
  HubBadgeIconTypeNone = 0,
  HubBadgeIconTypeUpdatesAvailable = 1,
  HubBadgeIconTypeSyncComplete = 2,
  HubBadgeIconTypeSyncPartialFailure = 3,
  HubBadgeIconTypeSyncFailed = 4,
  HubBadgeIconTypeSyncing = 5,
  HubBadgeIconTypeInstallationComplete = 6,
  HubBadgeIconTypeInstallationFailed = 7,
  HubBadgeIconTypeInstalling = 8,
  HubBadgeIconTypeSignIn = 9,
};

// The image name and tooltip key of a badge; empty for None and unknown values.
QString badgeImageName(qint32 badge);
QString badgeTooltipKey(qint32 badge);
// Whether the mount type is one of the ANT mount types (2 and 3).
bool isAntMountType(qint32 mountType);

class DeviceHubItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint32 itemType READ itemType CONSTANT)
  Q_PROPERTY(qint32 itemBadgeIconType READ itemBadgeIconType WRITE setItemBadgeIconType NOTIFY itemBadgeIconTypeChanged)
  Q_PROPERTY(qint64 updatesCount READ updatesCount WRITE setUpdatesCount NOTIFY updatesCountChanged)
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
  Q_PROPERTY(bool isSignedOut READ isSignedOut WRITE setIsSignedOut NOTIFY isSignedOutChanged)
  Q_PROPERTY(bool deleteHidden READ deleteHidden CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QPixmap image READ image NOTIFY imageChanged)
  Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
  Q_PROPERTY(QString updatesCountString READ updatesCountString NOTIFY updatesCountStringChanged)
  Q_PROPERTY(
      bool updatesCountTextFieldHidden READ updatesCountTextFieldHidden NOTIFY updatesCountTextFieldHiddenChanged)
  Q_PROPERTY(bool badgeIconHidden READ badgeIconHidden NOTIFY badgeIconHiddenChanged)
  Q_PROPERTY(QString badgeIconImageName READ badgeIconImageName NOTIFY badgeIconImageChanged)
  Q_PROPERTY(QString badgeIconTooltip READ badgeIconTooltip NOTIFY badgeIconTooltipChanged)
  Q_PROPERTY(bool syncInProgress READ syncInProgress NOTIFY syncInProgressChanged)
  Q_PROPERTY(QString connectionImageName READ connectionImageName NOTIFY connectionImageChanged)
  Q_PROPERTY(QString connectedTooltip READ connectedTooltip NOTIFY connectedTooltipChanged)

 public:
  explicit DeviceHubItem(ClientDevicePtr device, QObject* parent = nullptr);
  explicit DeviceHubItem(AccountPtr account, QObject* parent = nullptr);
  explicit DeviceHubItem(HubSdCard card, QObject* parent = nullptr);
  static DeviceHubItem* addItem(QObject* parent = nullptr);

  qint32 itemType() const { return mType; }
  qint32 itemBadgeIconType() const { return mBadge; }
  void setItemBadgeIconType(qint32 badge);
  qint64 updatesCount() const { return mUpdatesCount; }
  void setUpdatesCount(qint64 count);
  bool connected() const { return mConnected; }
  void setConnected(bool connected);
  bool isSignedOut() const { return mSignedOut; }
  void setIsSignedOut(bool signedOut);
  bool deleteHidden() const { return mType == HubItemTypeAdd; }
  QString subtitle() const;
  QPixmap image() const;

  ClientDevicePtr device() const { return mDevice; }
  void setDevice(ClientDevicePtr device);
  AccountPtr account() const { return mAccount; }
  void setAccount(AccountPtr account);
  const std::optional<HubSdCard>& updatableSdCard() const { return mCard; }
  void setUpdatableSdCard(HubSdCard card);

  QString displayName() const;
  QString updatesCountString() const;
  bool updatesCountTextFieldHidden() const;
  bool badgeIconHidden() const;
  // The badge's image name; empty while the badge is hidden or has no image.
  QString badgeIconImageName() const;
  QString badgeIconTooltip() const;
  bool syncInProgress() const;
  // "Ostrel_Connected_Green_Circle" or "Ostrel_Disconnected_Gray_Circle" for devices and cards.
  QString connectionImageName() const;
  QString connectedTooltip() const;
  bool isAntDevice() const { return mDevice && isAntMountType(mDevice->mountType()); }

  // The hub's order: the add item last, the others by display name (case-sensitive).
  static bool lessThan(const DeviceHubItem* a, const DeviceHubItem* b);

 signals:
  void itemBadgeIconTypeChanged();
  void updatesCountChanged();
  void connectedChanged();
  void isSignedOutChanged();
  void imageChanged();
  void displayNameChanged();
  void updatesCountStringChanged();
  void updatesCountTextFieldHiddenChanged();
  void badgeIconHiddenChanged();
  void badgeIconImageChanged();
  void badgeIconTooltipChanged();
  void syncInProgressChanged();
  void connectionImageChanged();
  void connectedTooltipChanged();
  // The record of the device, account or card was replaced.
  void recordChanged();

 private:
  DeviceHubItem(qint32 type, QObject* parent);
  bool deviceRefusesUpdates() const;
  // The badge the tile draws: a finished sync or install of a device with updates pending shows
  // the updates.
  qint32 shownBadge() const;
  void announceBadge();

  qint32 mType;
  qint32 mBadge = HubBadgeIconTypeNone;
  qint64 mUpdatesCount = 0;
  bool mConnected = false;
  bool mSignedOut = false;
  ClientDevicePtr mDevice;
  AccountPtr mAccount;
  std::optional<HubSdCard> mCard;
};
