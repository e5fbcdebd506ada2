#pragma once
// The map step of the update wizards. It follows one or two map operations of the service to
// their end (a device map update, a map install to the computer, or the pair of both the queue
// formed for one map), shows one progress bar with the stage (downloading, building, installing),
// percentage, rate and time left, watches that the device stays attached while it is needed,
// and once every followed operation has finished moves to the next step, after the page has been
// on screen for the long minimum display time. A failure ends the wizard, except that a full
// computer disk opens the computer-disk-full page.
//
// Page types: 0 the run's only map step, 1 one of several, 2 golf-course maps (the page follows
// the queue's map tokens when it appears), 3 a regional-section map (no connection check).

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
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
class UsageTelemetry;

class MapUpdateViewController : public OperationProgressPage,
                                public ipc::DeviceCallbacks,
                                public ProgressPageFields,
                                public update_pages::StepPageBase {
  Q_OBJECT

 public:
  static constexpr int kTelemetryEvent = 4;
  enum PageType { kOnlyMapStep = 0, kOneOfSeveral = 1, kGolfCourses = 2, kRegionalSection = 3 };

  // `delegate` must be a QObject offering WizardDelegate (the wizard). `device` null: the
  // active item's device; `telemetry` null: the shared client.
  MapUpdateViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                          QList<OperationToken> tokens, ServiceClient& ipcClient, BannerBar& notificationCenter,
                          int type, ClientDevicePtr device = nullptr, UsageTelemetry* telemetry = nullptr,
                          QWidget* parent = nullptr);
  ~MapUpdateViewController() override;

  // The wizard's failure hook: true means it has dealt with the failure.
  void setUpdateWizardCompletionBlock(std::function<bool()> block) { mCompletionBlock = std::move(block); }

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void progressUpdated(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;
  // The followed operations end with the service: the page fails as for a failed operation
  // rather than wait for progress that never comes.
  void serviceConnectionLost() override;

  bool isPageComplete() const { return mPageComplete; }
  const QList<OperationToken>& tokens() const { return mTokens; }
  double currentProgress() const { return mCurrentProgress; }
  bool inPhaseCopying() const { return mInPhaseCopying; }
  bool inPhaseBuilding() const { return mInPhaseBuilding; }
  const QString& telemetryGuid() const { return mTelemetryGuid; }
  const PageNotificationPtr& notification() const { return mNotification; }

 private:
  void setTitle();
  void postBanner();
  void stepFailed(const DeviceOpProgress& progress);
  void continueToNextPage();
  // The stage (downloading, building, installing) the followed operations have reached.
  void followStage();
  void refreshDisplay(double kilobytesPerSecond);
  void sendFinishedDetails(const QList<DeviceOpProgress>& known);
  void verifyDeviceConnection();
  std::optional<MapUpdate> getMapUpdate() const;
  QVariant getComputerUpdate() const;

  QList<OperationToken> mTokens;
  int mType = kOnlyMapStep;
  UsageTelemetry& mTelemetry;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  std::function<bool()> mCompletionBlock;
  PageNotificationPtr mNotification;
  QString mTelemetryGuid;
  double mCurrentProgress = 0.0;
  double mFirstDisplayTime = 0.0;
  bool mInPhaseCopying = false;
  bool mInPhaseBuilding = false;
  Question mConnectDeviceWindow;
  bool mPageComplete = false;
  bool mHandOverScheduled = false;
};
