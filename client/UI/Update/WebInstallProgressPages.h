#pragma once
// The last two steps of the web-install wizard.
//
// PrepareWebInstallViewController waits (a spinner) until none of the run's operations is still
// preparing (or has ended with a lost service, which ends the wizard with the words for it) or the content install asks
// where its content goes (barrier 16), and then decides once: the card-detected or install-location page, the
// add-SD-card page, the answer itself when the device's own memory is the only place, or the installing step. Failures
// the user can act on open their page (not enough room on the device, no place to install, the computer's disk full);
// any other failure ends the wizard.
//
// InstallingWebContentViewController follows the run's content installs (percent, time left,
// rate, and whether content is downloaded, built or copied) and hands over to the wizard's end
// once all are complete, after the long minimum display time. While it waits a banner says this
// is the last step. A device that goes away, other than while content is copied, brings up the
// connect window.
//
// On both pages a failed fitness sync of the same queue is no failure of the install.

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/OperationProgressPage.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/updates/map/MapInstallRequests.h"

#include <QWidget>
#include <memory>

class IPCClientListener;

namespace web_install {
// The code a failed install's error is sorted by: the code of an error of the system's own
// domain, 0 for any other.
qint64 failureCode(const DeviceOpProgress& progress);
// Fitness syncs beside the install, whose failure does not stop it.
bool isFitnessSync(const OperationToken& token);
}  // namespace web_install

class PrepareWebInstallViewController : public HomeLockedPage,
                                        public ipc::DeviceCallbacks,
                                        public ipc::OperationCallbacks,
                                        public ServiceConnectionListener,
                                        public SpinnerPageFields,
                                        public update_pages::StepPageBase {
  Q_OBJECT

 public:
  static constexpr double kRecheckDelay = 2.0;

  // `delegate` must be a QObject offering WizardDelegate. `device` null: the active item's.
  PrepareWebInstallViewController(ServiceClient& ipcClient, std::shared_ptr<OperationQueueProxy> queueProxy,
                                  WizardDelegate* delegate, BannerBar& notificationCenter,
                                  NavigationController& navController, UpdateRequest request, QString contentName,
                                  ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  ~PrepareWebInstallViewController() override;

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;
  // The run's operations end with the service: the page fails as for a failed preparation.
  void serviceConnectionLost() override;
  void continueToNextStep(const DeviceOpProgress& progress);
  void handlePrerequisitesWithProgress(const DeviceOpProgress& progress);

  bool isPageComplete() const { return mRules.pageComplete(); }
  const QList<Prerequisite>& prerequisites() const { return mPrerequisites; }

 private:
  void recheckSavedProgress();

  NavigationController& mNavController;
  UpdateRequest mRequest;
  QString mContentName;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  ProgressPageRules mRules;
  QList<Prerequisite> mPrerequisites;
};

class InstallingWebContentViewController : public OperationProgressPage,
                                           public ipc::DeviceCallbacks,
                                           public ProgressPageFields,
                                           public update_pages::StepPageBase {
  Q_OBJECT

 public:
  static constexpr double kMaxProgress = 100.0;

  // `delegate` must be a QObject offering WizardDelegate. `device` null: the active item's.
  InstallingWebContentViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                                     ServiceClient& ipcClient, BannerBar& notificationCenter, UpdateRequest request,
                                     QString contentName, ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  ~InstallingWebContentViewController() override;

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void progressUpdated(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;
  // The followed installs end with the service: the page fails as for a failed install.
  void serviceConnectionLost() override;

  bool isPageComplete() const { return mRules.pageComplete(); }
  double currentProgress() const { return mCurrentProgress; }
  bool inPhaseCopying() const { return mInPhaseCopying; }
  bool inPhaseBuilding() const { return mInPhaseBuilding; }
  const PageNotificationPtr& notification() const { return mNotification; }

 private:
  void stepFailed(const DeviceOpProgress& progress);
  void continueToNextPage();
  // The content installs of the run.
  QList<OperationToken> installTokens() const;
  // Asks for the device unless it is there; `connected` once it is, or once the installs ended.
  void verifyDeviceConnection(std::function<void()> connected = {});
  // From the appearance on, once the device is there: the page follows the content's installs.
  void followTheInstalls();
  void refreshDisplay(const DeviceOpProgress& progress);

  UpdateRequest mRequest;
  QString mContentName;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  ProgressPageRules mRules;
  PageNotificationPtr mNotification;
  // The bar, for as long as it lives: the page may go after the window's bar (the window closing).
  HeldBannerBar mHeldBanners;
  double mCurrentProgress = 0.0;
  bool mInPhaseCopying = false;
  bool mInPhaseBuilding = false;
};
