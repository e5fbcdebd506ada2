#pragma once
// The preparing step of the update wizards. It starts nothing: it follows operations the client
// operation queue has started, shows the step title and a spinner, and waits until none of them
// is still preparing or one asks the user for input (barrier 16). Then it decides once what
// comes next: the next step; a page that collects the user's choice (golf courses, storage,
// region, language, memory card, deleting activities); a page that explains why nothing can be
// installed; or the end of the wizard. Input that needs no page it answers itself (a map
// update's internal storage, the required-software operation's pending golf courses).
//
// While a followed operation has no progress yet the page looks again every 2.0 seconds, up to
// the "prepare_progress_timeout" setting (seconds); then the run has failed: error banner and
// the wizard ends.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/updates/map/MapInstallRequests.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class IPCClientListener;

class PrepareUpdateViewController : public HomeLockedPage,
                                    public ipc::DeviceCallbacks,
                                    public ipc::OperationCallbacks,
                                    public ServiceConnectionListener,
                                    public SpinnerPageFields,
                                    public update_pages::StepPageBase {
  Q_OBJECT

 public:
  static constexpr quint64 kInputBarrier = 16;
  static constexpr double kPollInterval = 2.0;
  static constexpr double kDefaultProgressTimeout = 60.0;
  // The required-software operation's questions under "progress_required_sw_status".
  static constexpr quint64 kStatusDeleteActivities = 1;
  static constexpr quint64 kStatusPendingGolfMaps = 2;
  static constexpr quint64 kStatusChooseGolfCourses = 3;
  // The market segment of the automotive head units whose card errors get their own page.
  static constexpr qint32 kOemCardSegment = 9;

  // `delegate` must be a QObject offering WizardDelegate (the wizard). `device` null: the
  // active item's device. `forUpdatableSdCard`: the run installs to an updatable SD card and
  // the page passes on at once.
  PrepareUpdateViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy, QString title,
                              QList<OperationToken> tokens, ServiceClient& ipcClient, BannerBar& notificationCenter,
                              NavigationController& navigationController, UpdateRequest updateRequest,
                              ClientDevicePtr device = nullptr, bool forUpdatableSdCard = false,
                              QWidget* parent = nullptr);
  ~PrepareUpdateViewController() override;

  // The wizard's failure hook: true means it has dealt with the failure.
  void setUpdateWizardCompletionBlock(std::function<bool()> block) { mCompletionBlock = std::move(block); }

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The service's callbacks.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;
  // The followed operations end with the service: the run fails as for a failed operation rather
  // than wait for progress that never comes.
  void serviceConnectionLost() override;
  // The decision, once.
  void continueToNextStep(const DeviceOpProgress& progress);

  bool isPageComplete() const { return mPageComplete; }
  // The rounds the page has looked for progress in vain, in seconds.
  double waitedSeconds() const { return mWaitedSeconds; }
  const QString& title() const { return mTitle; }
  WizardDelegate* wizardDelegate() const { return delegate(); }
  const QList<OperationToken>& tokens() const { return mTokens; }

  // Followed tokens whose operation type has all its bits inside the mask, or not.
  QList<OperationToken> tokensOfType(quint64 mask) const;

 private:
  void processRunningOperations();
  void pollRunningOperations();
  void handleFailure(const DeviceOpProgress& progress);
  // Logs, posts the failure banner and leaves the wizard.
  void failRun(const char* logText, const QString& bannerText);
  void routeInputRequest(const DeviceOpProgress& progress);
  QWidget* mapUpdatePage(const DeviceOpProgress& progress);
  void sendPendingGolfCourses(const DeviceOpProgress& progress);
  void verifyDeviceConnection();
  void show(QWidget* page);
  // The page behind the door, reporting to this page's wizard.
  template <typename Door>
  QWidget* page(typename Door::Args args = {});
  // What an install-option page answering the waiting operation is made from.
  InstallPageInputs inputsFor(const DeviceOpProgress& progress, const QList<Prerequisite>& prerequisites) const;

  QString mTitle;
  QList<OperationToken> mTokens;
  NavigationController& mNavigationController;
  UpdateRequest mUpdateRequest;
  bool mForUpdatableSdCard = false;
  std::function<bool()> mCompletionBlock;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  double mWaitedSeconds = 0.0;  // of the first look's 2.0 s rounds
  bool mPageComplete = false;
  Question mConnectDeviceWindow;
};
