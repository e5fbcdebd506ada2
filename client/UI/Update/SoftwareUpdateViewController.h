#pragma once
// The software step of an update wizard. It starts nothing: it follows the operations the
// client operation queue started (software, required software, transfers, content), shows one
// aggregated progress bar with a status line and the time left, and ends by moving to the next
// step, by handing over to a restart, or on a failure by an error page or the end of the
// wizard. Every planned move waits until the page has been on screen for the long minimum
// display time; error pages are shown at once. Cancel Update is the page's way out at every
// moment: it ends the wizard and the run (a copy under way runs to its end; what it wrote is on
// record as on the device).

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Update/OperationProgressPage.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "core/IPC/IPCDeviceCallbacks.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class IPCClientListener;
class QPushButton;
class UsageTelemetry;

class SoftwareUpdateViewController : public OperationProgressPage,
                                     public ipc::DeviceCallbacks,
                                     public ProgressPageFields,
                                     public update_pages::StepPageBase,
                                     public PageWithOwnCancel {
  Q_OBJECT

 public:
  static constexpr quint64 kRestartBarrier = 32;
  static constexpr int kTelemetryEvent = 3;

  // `delegate` must be a QObject offering WizardDelegate (the wizard). `device` null: the
  // active item's device.
  SoftwareUpdateViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                               QList<OperationToken> tokens, ServiceClient& ipcClient, BannerBar& notificationCenter,
                               NavigationController& navigationController, UpdateRequest updateRequest,
                               ClientDevicePtr device = nullptr, UsageTelemetry* telemetry = nullptr,
                               QWidget* parent = nullptr);
  ~SoftwareUpdateViewController() override;

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void progressUpdated(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;
  // The followed operations end with the service: the page fails as for a failed operation
  // rather than wait for progress that never comes.
  void serviceConnectionLost() override;
  bool hasMapUpdate() const;
  void cancelButtonClicked();

  bool isPageComplete() const { return mPageComplete; }
  double currentProgress() const { return mCurrentProgress; }
  const QString& toolTipText() const { return mToolTipText; }
  const PageNotificationPtr& notification() const { return mNotification; }
  QPushButton* cancelButton() const override { return mCancelButton; }

 private:
  void verifyDeviceConnection();
  void handleRequiresRestart(const DeviceOpProgress& progress);
  void handleFailure(const DeviceOpProgress& progress);
  void updateDisplay(double currentTransferRate);
  void setTitle();
  void postBanner();
  // Runs `action` once the page has been shown for the long minimum display time.
  void afterMinimumDisplay(std::function<void(WizardDelegate&)> action);
  bool follows(const OperationToken& token) const;

  QList<OperationToken> mTokens;
  NavigationController& mNavigationController;
  UpdateRequest mUpdateRequest;
  UsageTelemetry& mTelemetry;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  double mStartTime = 0.0;
  double mCurrentProgress = 0.0;
  QString mToolTipText;
  QString mTelemetryGuid;
  bool mPageComplete = false;
  Question mConnectDeviceWindow;
  Question mLeaveQuestion;  // Cancel Update's "leave the update?"
  bool mRestartHandled = false;
  PageNotificationPtr mNotification;
  QPushButton* mCancelButton = nullptr;
};
