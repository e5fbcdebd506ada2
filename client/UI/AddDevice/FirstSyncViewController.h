#pragma once
// The first sync of a device just added, inside the add-device wizard:
//   - FirstSyncViewController starts the device's sync with the fitness service (once the
//     service's update check for the device is known), follows the progress of the sync's
//     operations, and once all are complete moves the wizard on, or shows the failure page for an
//     activity tracker or fitness band whose sync failed. It stays on screen at least 2 seconds;
//     a failed upload of activities alone does not count as a failed sync.
//   - FirstSyncFailureViewController says the first sync failed and offers to sync later or,
//     except for activity trackers, to try again: once the retried sync has started, a new
//     first-sync page follows it.
// The outcome is left in the wizard's AddDeviceData (firstSyncFailed).

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCSyncCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Error.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AddDeviceData;
class IPCClientListener;
class PendingItem;
class QLabel;
class QProgressBar;
class QPushButton;
class ServiceClient;
class SimpleProgressAggregator;
class WizardDelegate;

// What both pages are: a step page of the wizard for the device being added, listening to the
// service while it is shown.
class FirstSyncPage : public QWidget, public PageStackViewController {
 public:
  // The wizard (a QObject offering WizardDelegate).
  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  QObject* delegate() const { return mDelegate; }
  const ClientDevicePtr& device() const { return mDevice; }

  void viewWillDisappear(bool animated) override;

 protected:
  FirstSyncPage(const char* name, AddDeviceData* data, ServiceClient& ipcClient, PendingItem& pendingItem,
                QWidget* parent);
  ~FirstSyncPage() override;
  // The page's relay of the service's callbacks, made once the page is.
  void setListener(std::shared_ptr<IPCClientListener> listener) { mListening.listenWith(std::move(listener)); }
  void startListening();
  bool isOurs(quint32 unitID) const { return mDevice && mDevice->unitID() == unitID; }
  WizardDelegate* wizard() const;

  ClientDevicePtr mDevice;
  ServiceClient& mIpcClient;
  QPointer<AddDeviceData> mDeviceData;
  PendingItem& mPendingItem;
  QPointer<QObject> mDelegate;

 private:
  ListenerRegistration mListening;
};

class FirstSyncViewController : public FirstSyncPage,
                                public ipc::OperationCallbacks,
                                public ipc::SyncCallbacks,
                                public ipc::UpdateCallbacks,
                                public DisablesHomeButton {
  Q_OBJECT

 public:
  static constexpr double kMinimumDisplaySeconds = 2.0;

  FirstSyncViewController(AddDeviceData* data, ServiceClient& ipcClient, PendingItem& pendingItem,
                          QWidget* parent = nullptr);
  ~FirstSyncViewController() override;

  bool disableHomeButton() const override { return true; }

  void viewWillAppear(bool animated) override;

  // The service's callbacks, each for the page's device only.
  void updatesAvailable(const UpdateGroup& group) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;
  void syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) override;
  void syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID) override;
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  void kinexaSyncFailedForDevice(quint32 unitID, const std::optional<Error>& error) override;

  bool syncRequested() const { return mSyncRequested; }
  bool pageComplete() const { return mPageComplete; }
  SimpleProgressAggregator* progressAggregator() const { return mProgressAggregator.get(); }

 private:
  void startSync();
  void noSync();
  void onSyncComplete();
  void afterMinimumTime(std::function<void()> work);
  void moveOn(bool failed);

  bool mStarted = false;
  bool mSyncRequested = false;
  bool mPageComplete = false;
  double mStartTime = 0.0;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  QLabel* mMessageText = nullptr;
  QProgressBar* mProgress = nullptr;
};

class FirstSyncFailureViewController : public FirstSyncPage, public ipc::SyncCallbacks, public DisablesHomeButton {
  Q_OBJECT

 public:
  FirstSyncFailureViewController(AddDeviceData* data, ServiceClient& ipcClient, PendingItem& pendingItem,
                                 QWidget* parent = nullptr);

  bool disableHomeButton() const override { return false; }

  void viewWillAppear(bool animated) override;

  void leftButtonClicked();
  void rightButtonClicked();
  void syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) override;

  QLabel* titleText() const { return mTitleText; }
  QLabel* messageText() const { return mMessageText; }
  QPushButton* leftButton() const { return mLeftButton; }
  QPushButton* rightButton() const { return mRightButton; }
  bool waitingForRetry() const { return mWaitingForRetry; }

 private:
  bool isActivityTracker() const;
  void syncLater();

  bool mWaitingForRetry = false;
  QLabel* mTitleText = nullptr;
  QLabel* mMessageText = nullptr;
  QPushButton* mLeftButton = nullptr;
  QPushButton* mRightButton = nullptr;
};
