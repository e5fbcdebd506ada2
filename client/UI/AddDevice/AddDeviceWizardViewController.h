#pragma once
// The add-device wizard: takes one found device, which the service knows but does not yet
// manage, through a row of set-up steps (fitness sign-in or product registration, the older
// device it replaces, settings and profile, nickname, Wi-Fi, data collection and cellular data,
// as far as the device can do them), then adds it through the service, carries a replaced
// device's backups over, runs the first sync or installs a web install's content, and opens the
// device's dashboard with a completion banner and, for some fitness devices, set-up help.
//
// Step pages open through their doors (Doors/AddDeviceDoors.h) with the arguments wizardDelegate
// (this wizard), addDeviceData (the shared AddDeviceData), clientDevice (the full device record,
// a ClientDevice) and the page's own ones; a page this program is built without leaves its step
// out. The wizard never goes back: pages move on or insert extra pages.
//
// Every wait (the finish's 0.5 seconds, the set-up help's 0.5 seconds) runs on the user
// interface's time scale.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/oauth/OAuthInfo.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

class AddDeviceData;
class BannerBar;
class IPCClientListener;
class NavigationController;
class OAuthUtil;
class PendingItem;
class QProgressBar;
class ServiceClient;
class StepDescriptor;
class StepIndicatorViewController;
class WebInstallAgent;

class AddDeviceWizardViewController : public QWidget,
                                      public WizardDelegate,
                                      public PageStackViewController,
                                      public LeaveGuard,
                                      public ipc::UpdateCallbacks,
                                      public ServiceConnectionListener,
                                      public HidesNavBar,
                                      public DisablesHomeButton,
                                      public AnnouncesNavBarWishes {
  Q_OBJECT
  Q_INTERFACES(WizardDelegate)

 public:
  static constexpr double kAutoSyncBlackoutSeconds = 20.0;
  static constexpr double kMinimumFinishSeconds = 0.5;
  static constexpr double kSetupHelpDelaySeconds = 0.5;
  static constexpr int kCompletionBannerType = 3;

  // `update` and `webInstallAgent`: the content a web-install flow installs once the device is added.
  AddDeviceWizardViewController(NavigationController& mainNavigation, ClientDeviceInfo device, ServiceClient& ipcClient,
                                BannerBar& notificationCenter, OAuthUtil& oauthUtil, PendingItem& pendingItem,
                                std::optional<QVariant> update = std::nullopt,
                                WebInstallAgent* webInstallAgent = nullptr, QWidget* parent = nullptr);
  ~AddDeviceWizardViewController() override;

  // WizardDelegate
  Q_INVOKABLE void navigateToNextStep() override;
  void skipToNextStep() override;
  Q_INVOKABLE void insertAndNavigateToPage(QWidget* page) override;
  Q_INVOKABLE void cancelWizard() override;
  bool isFinalStep() const override;
  Q_INVOKABLE int currentStep() const override { return mRun.step; }
  Q_INVOKABLE int totalSteps() const override { return int(mRun.steps.size()); }
  Q_INVOKABLE void setCurrentBubbleTitle(const QString& title) override;

  // The navigation bar's questions.
  bool hideNavBar() const override { return !mDevice; }
  bool disableHomeButton() const override;

  // Leaving (Home, Alt+Home, the bar's Back) before the device was added asks first: what the
  // steps did is given up with it. The question closes unanswered once the device is added or
  // the wizard goes.
  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;

  // PageStackViewController
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The service's answers in a web-install flow.
  void updatesAvailable(const UpdateGroup& group) override;
  // An end asked for while the service was gone goes on with the service started again.
  void serviceConnectionRestored() override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;

  // Whether the fitness service's application key has set-up instructions.
  static bool deviceHasInstructions(const QString& applicationKey);

  const ClientDeviceInfo& deviceInfo() const { return mDeviceInfo; }
  const std::optional<ClientDevice>& device() const { return mDevice; }
  AddDeviceData& deviceData() const { return *mDeviceData; }
  const QList<WizardStep>& steps() const { return mRun.steps; }
  QStringList stepKeys() const;
  int currentSubStep() const { return mRun.subStep; }
  bool deviceAdded() const { return mDeviceAdded; }
  bool hasSynced() const { return mHasSynced; }
  bool waitingForUpdates() const { return mWaitingForUpdates; }
  bool isFinishing() const { return mFinishing; }
  NavigationController* wizardNavigationController() const { return mWizardNavigation.get(); }
  StepIndicatorViewController* stepIndicator() const { return mRun.indicator; }

 private:
  void showWizard();
  void setupWizardSteps();
  // The step page behind the door, opened with the wizard, its record and the device.
  template <typename Door>
  QWidget* stepPage(typename Door::Args arguments = {});
  void pushNextStep();
  // Whether the step at that index is passed over: the fitness service's settings and profile
  // without a sign-in to it, the nickname when the settings page named the device.
  bool passesOver(int step) const;
  void announceHomeButton();
  Capabilities capabilities() const;

  void finish();
  // Adds the device once it is connected (the window that asks for it, cancelled, cancels the
  // wizard); `then` runs after the service was asked (mDeviceAdded says whether it took it).
  void addDevice(std::function<void()> then);
  void addConnectedDevice();
  // The end of finish() once the device is the service's.
  void finishAdded(double start);
  void carryOverReplacedDevice();
  void completion(const std::optional<OAuthInfo>& oauth);
  void handOverToWebInstall(const UpdateGroup& group);
  void popToFlowStart();

  NavigationController& mMainNavigation;
  ClientDeviceInfo mDeviceInfo;
  ServiceClient& mClient;
  BannerBar& mNotificationCenter;
  OAuthUtil& mOAuthUtil;
  PendingItem& mPendingItem;
  std::optional<QVariant> mUpdate;
  WebInstallAgent* mWebInstallAgent;
  std::optional<ClientDevice> mDevice;
  AddDeviceData* mDeviceData;
  // The user asked for the end while the service was gone: it comes once the service is back.
  bool mFinishOnceTheServiceIsBack = false;
  ListenerRegistration mListening;
  bool mShown = false;

  WizardStepRun mRun;
  QProgressBar* mLoadingSpinner = nullptr;
  std::unique_ptr<NavigationController> mWizardNavigation;

  bool mDeviceAdded = false;
  bool mHasSynced = false;
  bool mWaitingForUpdates = false;
  bool mFinishing = false;
  // The question before leaving, while it is open.
  Question mLeaveQuestion;
};
