#pragma once
// The dashboard: the page the hub opens for one device, shop account or updatable map SD card.
// A column of pods in a scroll area, chosen by the item's kind and the device's capabilities;
// the last is always the action pod container. While on screen it listens to the service: it
// adds, shows or removes the purchase pod as update information arrives, leaves when its SD
// card goes, and rebuilds its pods when its device is attached again.
//
// Pods built elsewhere come from DashboardPodFactory under these names: "QueuePodViewController",
// "PurchasePodViewController", "MarineQueuePodViewController",
// "UpdatableSdCardQueuePodViewController", "UpdatableSdCardPurchasePodViewController" and
// "UpdatableSdCardPodViewController".

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/DashboardDelegate.h"
#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCBrindleCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/services/brindle/BrindleRecords.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QScrollArea;
class QVBoxLayout;
class ServiceClient;

inline constexpr char kQueuePodName[] = "QueuePodViewController";
inline constexpr char kPurchasePodName[] = "PurchasePodViewController";
inline constexpr char kMarineQueuePodName[] = "MarineQueuePodViewController";
inline constexpr char kSdCardQueuePodName[] = "UpdatableSdCardQueuePodViewController";
inline constexpr char kSdCardPurchasePodName[] = "UpdatableSdCardPurchasePodViewController";
inline constexpr char kSdCardPodName[] = "UpdatableSdCardPodViewController";

class DashboardViewController : public QWidget,
                                public PageStackViewController,
                                public DLCInstallCompletionTarget,
                                public ipc::BrindleCallbacks,
                                public ipc::DeviceCallbacks,
                                public ipc::SdCardCallbacks,
                                public ipc::UpdateCallbacks {
  Q_OBJECT

 public:
  // The item comes from `activeItem` (device or account) or from `card`; one of them must be set.
  DashboardViewController(ServiceClient& client, NavigationController& navigationController,
                          BannerBar& notificationCenter, DashboardViewControllerDelegate* delegate,
                          ActiveItem& activeItem, quint32 marineDeviceRegistrationStatus = 0,
                          std::optional<HubSdCard> card = std::nullopt, QWidget* parent = nullptr);
  ~DashboardViewController() override;

  // Pods re-measure: the column takes the pods' new heights within 0.15 seconds.
  void updateTableCells();
  void removePod(DashboardPodController* pod);
  void hideSdCardPurchasePod();
  void setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) override;
  // A sync with the fitness service the user asked for, through the queue pod.
  void startManualSync();
  const DLCInstallCompletionBlock& dlcInstallCompletionBlock() const { return mDLCInstallCompletionBlock; }

  const QList<DashboardPodController*>& pods() const { return mPods; }
  DashboardPodController* itemForRow(int row) const { return row >= 0 && row < mPods.size() ? mPods.at(row) : nullptr; }
  DashboardPodController* queuePod() const { return mQueuePod; }
  DashboardPodController* sdCardQueuePod() const { return mSdCardQueuePod; }
  bool hasUpdateCheckHelper() const { return mHasUpdateCheckHelper; }
  ClientDevicePtr device() const { return mDevice; }
  AccountPtr account() const { return mAccount; }
  const std::optional<HubSdCard>& updatableSdCard() const { return mCard; }
  quint32 marineDeviceRegistrationStatus() const { return mMarineDeviceRegistrationStatus; }
  DashboardViewControllerDelegate* delegate() const { return mDelegate; }
  bool isOnScreen() const { return mIsOnScreen; }
  ServiceClient& client() const { return mClient; }
  NavigationController& navigationController() const { return mNavigationController; }
  BannerBar& notificationCenter() const { return mNotificationCenter; }
  ActiveItem& activeItem() const { return mActiveItem; }
  int tableUpdateCount() const { return mTableUpdates; }
  UpdateCheckHelper& updateCheckHelper() { return mUpdateCheckHelper; }

  // Page life.
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // The service's callbacks.
  void updatesAvailable(const UpdateGroup& group) override;
  void deviceConnected(const ClientDevice& device) override;
  // The device's kind and its fitness-service support come from the web service after the
  // device: the pods that follow from them are chosen again when they arrive.
  void deviceUpdated(const ClientDevice& device, qint32 reason) override;
  void getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response, quint32 unitId);
  void getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response, quint32 unitId,
                                 const std::optional<Error>&) override {
    getBrindleUpdatesComplete(response, unitId);
  }
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;
  void updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) override;

 private:
  void initializePods();
  void initializeDevicePods();
  void refreshPods();
  void reloadTable();
  DashboardPodContext podContext() const;
  DashboardPodController* purchasePod() const;
  void reconcilePurchasePod(const UpdateGroup& group);
  void insertPod(DashboardPodController* pod, int index);
  void navigateToAttachDevice();
  // Takes the service's new record of the device shown and builds its pods again.
  void rebuildPodsFor(const ClientDevice& device);

  ServiceClient& mClient;
  NavigationController& mNavigationController;
  BannerBar& mNotificationCenter;
  DashboardViewControllerDelegate* mDelegate;
  ActiveItem& mActiveItem;
  quint32 mMarineDeviceRegistrationStatus;
  ClientDevicePtr mDevice;
  AccountPtr mAccount;
  std::optional<HubSdCard> mCard;
  bool mHasUpdateCheckHelper = true;
  bool mIsOnScreen = false;
  bool mRebuildPending = false;
  DLCInstallCompletionBlock mDLCInstallCompletionBlock;
  QList<DashboardPodController*> mPods;
  QPointer<DashboardPodController> mQueuePod;
  QPointer<DashboardPodController> mSdCardQueuePod;
  ListenerRegistration mListening;
  platform::NotificationObserver mAttachObserver;
  platform::NotificationObserver mFoundAgainObserver;
  QScrollArea* mScrollArea = nullptr;
  QWidget* mTable = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
  int mTableUpdates = 0;
  // Shared by the queue pod and the purchase pod.
  UpdateCheckHelper mUpdateCheckHelper;
};
