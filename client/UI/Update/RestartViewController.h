#pragma once
// The wizard's restart step: it tells the user how to restart or reconnect the device, follows
// the operation waiting for the restart (barrier 32), and once that barrier is gone hands over
// to another software page, the finalizing page, the map steps, or a fresh wizard built from a
// new update check. Cancel is always offered. The update check's answers count only for this
// page's device. A device that went away and comes back with the software it had did not take
// the update: the page says so and ends the wizard (a vehicle's memory card is waited for again).
// A lost service takes the wait for the restart with it: the page then follows the device as the
// service that starts again sees it, and the new software it reports ends the wait. A page made
// after the loss (the software page moved on just before it) knows it from the run's queue.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Error.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class IPCClientListener;
class QLabel;
class QPushButton;

class RestartViewController : public HomeLockedPage,
                              public PageWithOwnCancel,
                              public ipc::DeviceCallbacks,
                              public ipc::OperationCallbacks,
                              public ipc::UpdateCallbacks,
                              public ServiceConnectionListener,
                              public update_pages::StepPageBase {
  Q_OBJECT

 public:
  static constexpr quint64 kRestartBarrier = 32;
  static constexpr int kAutomaticRestartTimeoutSeconds = 120;
  enum class StepsView { General, Automotive, Aoem, AutomaticRestart, AutomaticRestartTimeout };

  RestartViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy, OperationToken token,
                        ServiceClient& ipcClient, BannerBar& notificationCenter,
                        NavigationController& navigationController, UpdateRequest updateRequest,
                        ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  ~RestartViewController() override;

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The service's callbacks.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceConnected(const ClientDevice& device) override;
  void deviceDisconnected(const ClientDevice& device) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;
  void updatesAvailable(const UpdateGroup& group) override;
  void devicesLoaded() override;
  // The operation waiting for the restart ends with the service; the device decides from here,
  // as the service started again has it.
  void serviceConnectionLost() override;
  void serviceConnectionRestored() override;

  void progressUpdated(const DeviceOpProgress& progress);
  void cancelButtonClicked();

  StepsView stepsView() const { return mStepsView; }
  bool isPageComplete() const { return mPageComplete; }
  QLabel* titleField() const { return mTitleField; }
  QPushButton* cancelButton() const override { return mCancelButton; }
  // The keys the new wizard after the restart keeps: those the request queued.
  static QList<AnyUpdateKey> keysToRemove(const UpdateGroup& group, const UpdateRequest& request);

 private:
  void showStepsView(StepsView view);
  void showTitle();
  void showUpdateError();
  void endNotApplied();
  // After a lost service: the device reports software other than it had, so it took the update.
  void followTheDevice(const ClientDevice& device);
  // The same with the record the service has of the device now, when it is connected.
  void followTheDeviceAsTheServiceSeesIt();
  void moveOnAfterTheRestart();
  void checkAfterTheRestart();

  OperationToken mToken;
  NavigationController& mNavigationController;
  UpdateRequest mUpdateRequest;
  QString mOriginalSoftwareVersion;
  QString mTitleWord;
  ListenerRegistration mListening;
  PageNotificationPtr mNotification;
  bool mPageComplete = false;
  bool mAwaitingCheck = false;
  // Set once the page has seen its device away (gone, or not connected when the page appeared).
  bool mDeviceWentAway = false;
  // Set once the service was lost: the restart's operation never reports again.
  bool mServiceLost = false;
  StepsView mStepsView = StepsView::General;
  QLabel* mTitleField = nullptr;
  QLabel* mMessageField = nullptr;
  QLabel* mStepsField = nullptr;
  QPushButton* mCancelButton = nullptr;
};
