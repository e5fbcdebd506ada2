#pragma once
// The page that follows one universal-map operation of the service to its end, with its
// percent, time left and rate. Three kinds of run:
//   - a step of the update wizard: it follows the first of the wizard's universal-map tokens
//     and moves the wizard on after the long minimum display time;
//   - the changes chosen on My Maps (an update request): it starts them at the service, and
//     ends in the success banner and the dashboard, or in the transfer-error window for the
//     maps that failed;
//   - one map installed to the computer: it starts that, and ends in a banner and the dashboard.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Update/OperationProgressPage.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class ServiceClient;
class UsageTelemetry;
class WizardDelegate;

class UniversalMapProgressViewController : public OperationProgressPage, public ProgressPageFields {
  Q_OBJECT

 public:
  static constexpr int kTelemetryEvent = 4;
  static constexpr int kComputerInstallTelemetryEvent = 5;
  enum class Mode { Wizard, MyMaps, ComputerInstall };

  // `delegate` must be a QObject offering WizardDelegate. `device` null: the active item's
  // device; `telemetry` null: the shared client.
  UniversalMapProgressViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                                     QList<OperationToken> tokens, ServiceClient& ipcClient,
                                     BannerBar& notificationCenter, ClientDevicePtr device = nullptr,
                                     UsageTelemetry* telemetry = nullptr);
  UniversalMapProgressViewController(UniversalMapUpdateRequest request, ServiceClient& ipcClient,
                                     BannerBar& notificationCenter, NavigationController& navController,
                                     ClientDevicePtr device = nullptr, UsageTelemetry* telemetry = nullptr);
  UniversalMapProgressViewController(UniversalMapInstallToComputerRequest request, ServiceClient& ipcClient,
                                     BannerBar& notificationCenter, NavigationController& navController,
                                     ClientDevicePtr device = nullptr, UsageTelemetry* telemetry = nullptr);
  ~UniversalMapProgressViewController() override;

  // The wizard's failure hook: true means it has dealt with the failure.
  void setUpdateWizardCompletionBlock(std::function<bool()> block) { mCompletionBlock = std::move(block); }

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void progressUpdated(const DeviceOpProgress& progress, quint32 unitID) override;
  // The followed operations end with the service: the page fails as for a failed operation
  // rather than wait for progress that never comes.
  void serviceConnectionLost() override;
  // From the appearance on, once the device is there: the page listens, starts its operation
  // where it starts one and shows where the operation stands.
  void followTheOperation();

  Mode mode() const { return mMode; }
  bool isPageComplete() const { return mRules.pageComplete(); }
  const QList<OperationToken>& tokens() const { return mTokens; }
  const std::optional<UniversalMapUpdateRequest>& request() const { return mRequest; }
  double currentProgress() const { return mCurrentProgress; }
  const QString& telemetryGuid() const { return mTelemetryGuid; }

 private:
  void showStepTitle();
  UniversalMapProgressViewController(Mode mode, ServiceClient& ipcClient, BannerBar& notificationCenter,
                                     NavigationController* navController, ClientDevicePtr device,
                                     UsageTelemetry* telemetry);
  void startOperation();
  void stepFailed(const DeviceOpProgress& progress);
  // The window of the changes not applied; `reason`: why, where the service said.
  void onOperationException(const QList<UniversalMapUpdate>& failedMaps, const QString& reason);
  void doCancel();
  void doSuccess();
  void refreshDisplay(const DeviceOpProgress& progress);
  void postBanner(const char* key, int displayType);
  void postBannerText(const QString& words, int displayType);
  WizardDelegate* delegate() const;
  quint32 unitID() const;

  Mode mMode;
  QPointer<QObject> mDelegateObject;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  std::optional<UniversalMapUpdateRequest> mRequest;
  std::optional<UniversalMapInstallToComputerRequest> mComputerInstallRequest;
  QList<OperationToken> mTokens;
  ServiceClient& mClient;
  BannerBar& mNotificationCenter;
  QPointer<NavigationController> mNavController;
  ClientDevicePtr mDevice;
  UsageTelemetry& mTelemetry;
  ListenerRegistration mListening;
  std::function<bool()> mCompletionBlock;
  ProgressPageRules mRules;
  QString mTelemetryGuid;
  // Progress of the device that came while the start call had not yet told the token.
  bool mStarting = false;
  QList<DeviceOpProgress> mHeldProgress;
  double mCurrentProgress = 0.0;
};
