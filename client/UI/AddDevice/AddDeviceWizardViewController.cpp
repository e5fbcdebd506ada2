#include "client/UI/AddDevice/AddDeviceWizardViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/KNAccountViewController.h"
#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"
#include "client/UI/AddDevice/WellnessSyncAlert.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WebInstallAgent.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationToken.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kRegistrationPage = doors::nameOf<doors::RegistrationStep>();
const QString kProfilePage = doors::nameOf<doors::ProfileStep>();
const QString kWifiPage = doors::nameOf<doors::WifiStep>();
const QString kSettingsStep = QStringLiteral("Add_Device_Settings");
const QString kProfileStep = QStringLiteral("Add_Kinexa_Profile");
const QString kNicknameStep = QStringLiteral("Add_Nickname");
constexpr int kLeaveButton = 1;  // the second button of the question before leaving

// What the set-up help needs once the wizard has gone: it runs after the dashboard has opened.
struct SetupHelp {
  Capabilities capabilities;
  QString model;
  QString email;
  quint32 unitID = 0;
  std::optional<OAuthInfo> oauth;
};

void showSetupInstructions(const QString& applicationKey, const SetupHelp& help) {
  if (!AddDeviceWizardViewController::deviceHasInstructions(applicationKey)) return;
  SetupInstructionsHelper helper(applicationKey, help.model, help.email);
  // The wizard is gone by now: the help belongs to the program.
  std::unique_ptr<SetupInstructionsWindowController> window = helper.getSetupInstructionsFromDeviceType();
  if (window) DialogRunner::shared().open(window.release(), nullptr);
}

void showSetupHelp(const SetupHelp& help) {
  if (help.capabilities.isAntActivityTracker() && help.model.toLower() != QLatin1String("trunnelfit 4")) {
    DialogRunner::shared().open(new WellnessSyncAlert(help.model, help.email, help.capabilities.isTrunnelfit()),
                                nullptr);
    return;
  }
  if (!help.oauth) return;
  performTypedRequest(std::make_shared<GetKinexaDeviceInfoDelegate>(help.unitID, *help.oauth),
                      [help](const std::optional<QString>& key, const std::optional<Error>& error) {
                        if (error || !key) {
                          DLOG_ERROR("Error getting Kinexa Device information: {}",
                                     error ? error->localizedDescription() : QString());
                          return;
                        }
                        showSetupInstructions(*key, help);
                      });
}

}  // namespace

AddDeviceWizardViewController::AddDeviceWizardViewController(NavigationController& mainNavigation,
                                                             ClientDeviceInfo device, ServiceClient& ipcClient,
                                                             BannerBar& notificationCenter, OAuthUtil& oauthUtil,
                                                             PendingItem& pendingItem, std::optional<QVariant> update,
                                                             WebInstallAgent* webInstallAgent, QWidget* parent)
    : QWidget(parent),
      mMainNavigation(mainNavigation),
      mDeviceInfo(std::move(device)),
      mClient(ipcClient),
      mNotificationCenter(notificationCenter),
      mOAuthUtil(oauthUtil),
      mPendingItem(pendingItem),
      mUpdate(std::move(update)),
      mWebInstallAgent(webInstallAgent),
      mDeviceData(new AddDeviceData(this)),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("AddDeviceWizardViewController"));
  const wizard_frame::Frame frame = wizard_frame::layOutFrame(this);
  mRun.stepBar = frame.stepBar;
  mRun.content = frame.content;
  // The spinner while the device's record is fetched; the wizard's own stack takes its place.
  auto* loading = new QWidget(mRun.content);
  loading->setObjectName(QStringLiteral("loadingView"));
  mLoadingSpinner = busySpinner(loading, "loadingSpinner");
  mLoadingSpinner->setFixedWidth(160);
  auto* centred = new QVBoxLayout(loading);
  centred->addWidget(mLoadingSpinner, 0, Qt::AlignCenter);
  auto* content = new QVBoxLayout(mRun.content);
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(loading);
  mLoadingSpinner->hide();
  // Escape leaves the wizard (asking first, as Home does), from whichever step: no step page has
  // a Cancel of its own, and none is moved on by it.
  button_keys::setEscapeLeaves(this, [this] {
    shouldLeavePage([self = QPointer<AddDeviceWizardViewController>(this)](bool leave) {
      if (self && leave) self->cancelWizard();
    });
  });
}

AddDeviceWizardViewController::~AddDeviceWizardViewController() { mRun.deleteUnshownPages(); }

Capabilities AddDeviceWizardViewController::capabilities() const {
  if (mDevice && mDevice->capabilities()) return *mDevice->capabilities();
  return mDeviceInfo.capabilities().value_or(Capabilities());
}

QStringList AddDeviceWizardViewController::stepKeys() const {
  QStringList keys;
  for (const auto& step : mRun.steps) keys << step.stepKey;
  return keys;
}

bool AddDeviceWizardViewController::deviceHasInstructions(const QString& applicationKey) {
  static const QStringList kKeys{QStringLiteral("trunnelsmart3"), QStringLiteral("trunnelsport"),
                                 QStringLiteral("trunnelactive3"), QStringLiteral("trunnelmoveHR"),
                                 QStringLiteral("trunnelfit4")};
  return kKeys.contains(applicationKey);
}

// ---- Showing

void AddDeviceWizardViewController::viewDidAppear(bool) {
  if (mShown) return;
  mShown = true;
  mListening.start();
  mLoadingSpinner->show();
  // The record is fetched once the page is on screen, so the spinner shows meanwhile.
  QPointer<AddDeviceWizardViewController> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->showWizard();
  });
}

void AddDeviceWizardViewController::showWizard() {
  IPCServiceProtocol* service = mClient.service();
  std::optional<ClientDevice> full = service ? service->getFullDevice(mDeviceInfo.unitID()) : std::nullopt;
  mLoadingSpinner->hide();
  mPendingItem.setDevice(full ? std::make_shared<const ClientDevice>(*full) : nullptr);
  if (!full) {
    DLOG_ERROR("AddDeviceWizardVC: Failed to get full device");
    cancelWizard();
    return;
  }
  mDevice = std::move(full);
  navBarWishChanged(NavBarPart::kHidden);
  setupWizardSteps();
  mRun.descriptors = wizard_frame::stepDescriptors(mRun.steps, this);
  mRun.indicator = new StepIndicatorViewController(mRun.descriptors);
  mWizardNavigation =
      std::make_unique<NavigationController>(QRect(0, 0, mRun.content->width(), mRun.content->height()));
  if (!mRun.steps.isEmpty()) mWizardNavigation->setRootViewController(mRun.steps[0].pages.value(0), false);
  connect(mWizardNavigation.get(), &PageStackController::viewControllerToBeDisplayedChanged, this,
          [this] { announceHomeButton(); });
  announceHomeButton();
  setAndPinSubview(mRun.content, mWizardNavigation->view());
  setAndPinSubview(mRun.stepBar, mRun.indicator);
  mRun.indicator->begin();
}

template <typename Door>
QWidget* AddDeviceWizardViewController::stepPage(typename Door::Args arguments) {
  arguments.wizardDelegate = this;
  arguments.addDeviceData = mDeviceData;
  arguments.clientDevice = mDevice;
  arguments.device = mDeviceInfo;
  QWidget* page = doors::open<Door>(PageContext{&mMainNavigation, &mNotificationCenter}, arguments);
  if (!page)
    DLOG_WARN("AddDeviceWizardViewController - no {} in this program: its step is left out", doors::nameOf<Door>());
  return page;
}

void AddDeviceWizardViewController::setupWizardSteps() {
  mRun.steps.clear();
  const Capabilities caps = capabilities();
  const ClientDevice& device = *mDevice;
  IPCServiceProtocol* service = mClient.service();

  QList<ClientDevice> sameModel;
  QStringList keptNames;
  if (service) {
    for (const ClientDevice& known : service->getDevices()) {
      keptNames << known.name();
      if (known.model().compare(device.model(), Qt::CaseInsensitive) == 0) sameModel << known;
    }
  }
  auto replacementPage = [&]() -> QWidget* {
    if (sameModel.isEmpty()) return nullptr;
    return stepPage<doors::ReplacementDeviceStep>({.devices = sameModel});
  };
  auto append = [this](const QString& titleKey, const QString& stepKey, const QList<QWidget*>& pages) {
    QList<QPointer<QWidget>> shown;
    for (QWidget* page : pages)
      if (page) shown << page;
    if (!shown.isEmpty()) mRun.steps.append(WizardStep{titleKey, stepKey, shown});
  };

  if (device.isSupportedByKinexa()) {
    append(QStringLiteral("WizardAccount"), QStringLiteral("Add_Account"),
           {stepPage<KNAccountStep>({.registrationRequired = !caps.isKinexaOptional()}), replacementPage()});
    append(QStringLiteral("Settings"), kSettingsStep, {stepPage<doors::SettingsStep>()});
    if (caps.supportsWellnessProfile(device))
      append(QStringLiteral("WizardProfile"), kProfileStep, {stepPage<doors::ProfileStep>()});
  } else if (caps.isRegistrationSupported()) {
    append(QStringLiteral("WizardRegister"), QStringLiteral("Add_Register"),
           {stepPage<doors::RegistrationStep>(), replacementPage()});
  }
  append(QStringLiteral("WizardNickname"), kNicknameStep, {stepPage<doors::NicknameStep>({.keptNames = keptNames})});
  if (device.isWifiDevice())
    append(QStringLiteral("WizardWiFi"), QStringLiteral("Add_WiFi"), {stepPage<doors::WifiStep>()});
  QList<QWidget*> last;
  if (caps.supportsDriveLogs(device)) last << stepPage<doors::DataCollectionStep>({.hasUpdate = mUpdate.has_value()});
  if (caps.supportsCellularDataSetup(device)) last << stepPage<doors::CellularDataSetupStep>({.IMEI = device.IMEI()});
  append(QStringLiteral("Data"), QStringLiteral("Add_WizardFinish"), last);
}

// ---- Moving on

bool AddDeviceWizardViewController::passesOver(int step) const {
  if (step < 0 || step >= mRun.steps.size()) return false;
  const QString& key = mRun.steps[step].stepKey;
  const bool signedIn = mOAuthUtil.retrieveInfoForDevice(mDeviceInfo.unitID(), nullptr).has_value();
  if (key == kSettingsStep || key == kProfileStep) return !signedIn;
  if (key != kNicknameStep || !signedIn) return false;
  return std::any_of(mRun.steps.begin(), mRun.steps.end(),
                     [](const WizardStep& s) { return s.stepKey == kSettingsStep; });
}

bool AddDeviceWizardViewController::isFinalStep() const {
  if (mRun.steps.isEmpty() || mRun.subStep < mRun.steps[mRun.step].pages.size() - 1) return mRun.steps.isEmpty();
  for (int step = mRun.step + 1; step < mRun.steps.size(); ++step)
    if (!passesOver(step)) return false;
  return true;
}

void AddDeviceWizardViewController::navigateToNextStep() {
  if (!mDevice || mFinishing) return;
  if (isFinalStep()) {
    if (mRun.indicator) {
      // The steps after this page are all passed over: the bar shows them skipped, not done.
      for (int step = mRun.step + 1; step < mRun.steps.size(); ++step)
        mRun.indicator->passOverStepWithKey(mRun.steps[step].stepKey);
      mRun.indicator->end();
    }
    finish();
    return;
  }
  bool newStep = false;
  mRun.advance(newStep);
  // A device without a sign-in skips what only the fitness service keeps; one named on the
  // settings page is not asked for its name again.
  while (newStep && passesOver(mRun.step)) {
    if (mRun.indicator) mRun.indicator->passOverStepWithKey(mRun.steps[mRun.step].stepKey);
    mRun.subStep = int(mRun.steps[mRun.step].pages.size()) - 1;
    mRun.advance(newStep);
  }
  pushNextStep();
  if (newStep) mRun.showStepOnBar();
}

void AddDeviceWizardViewController::skipToNextStep() {
  if (mRun.indicator && mRun.step >= 0 && mRun.step < mRun.steps.size())
    mRun.indicator->skipStepWithKey(mRun.steps[mRun.step].stepKey);
  navigateToNextStep();
}

void AddDeviceWizardViewController::pushNextStep() {
  QWidget* page = mRun.steps[mRun.step].pages.value(mRun.subStep);
  if (!page) return;
  const QString name = PageStackController::pageName(page);
  const quint32 unit = mDeviceInfo.unitID();
  if ((name == kProfilePage || name == kWifiPage) &&
      mNotificationCenter.hasNotificationOfType(kCompletionBannerType, unit))
    mNotificationCenter.dismissNotificationOfType(kCompletionBannerType, unit);
  mWizardNavigation->pushViewController(page, true);
  announceHomeButton();
}

void AddDeviceWizardViewController::insertAndNavigateToPage(QWidget* page) {
  if (!page || !mWizardNavigation) return;
  mWizardNavigation->pushViewController(page, true);
  if (PageStackController::pageName(page) == kRegistrationPage)
    setCurrentBubbleTitle(localizedString(QStringLiteral("WizardRegister")));
  announceHomeButton();
}

void AddDeviceWizardViewController::setCurrentBubbleTitle(const QString& title) {
  if (mRun.step < mRun.descriptors.size()) mRun.descriptors[mRun.step]->setTitle(title);
}

void AddDeviceWizardViewController::announceHomeButton() { navBarWishChanged(NavBarPart::kHomeDisabled); }

bool AddDeviceWizardViewController::disableHomeButton() const {
  return wizard_frame::visiblePageDisablesHome(mWizardNavigation.get());
}

void AddDeviceWizardViewController::popToFlowStart() {
  mMainNavigation.priorityPopToKindsNamed(add_device::flowStartPages(), true);
}

void AddDeviceWizardViewController::cancelWizard() {
  if (mWebInstallAgent) mWebInstallAgent->exitFlow();
  popToFlowStart();
}

// ---- Finishing

void AddDeviceWizardViewController::finish() {
  const double start = UIConstants::now();
  IPCServiceProtocol* service = mClient.service();
  const quint32 unit = mDeviceInfo.unitID();
  // No service (it stopped and starts again): the end waits for it, rather than do nothing.
  mFinishOnceTheServiceIsBack = !service;
  if (!service) return;
  mFinishing = true;
  if (mDeviceAdded) return finishAdded(start);
  if (mDevice->isSupportedByKinexa()) {
    service->blackoutAutoSyncForDevice(unit, kAutoSyncBlackoutSeconds);
    service->checkUpdatesForDevice(unit);
  }
  addDevice([this, start, unit] {
    IPCServiceProtocol* now = mClient.service();
    if (!mDeviceAdded) {
      if (now) {
        now->setRemountDodozeModeToMassStorage(false);
        now->removeAutoSyncBlackoutForDevice(unit);
      }
      // The wizard stays on its last page; its next press tries again.
      mFinishing = false;
      return;
    }
    if (mDeviceData->replacementDevice()) carryOverReplacedDevice();
    finishAdded(start);
  });
}

void AddDeviceWizardViewController::serviceConnectionRestored() {
  if (!mFinishOnceTheServiceIsBack || mFinishing) return;
  DLOG_INFO("AddDeviceWizardViewController - the service is back: the wizard ends with it");
  finish();
}

void AddDeviceWizardViewController::finishAdded(double start) {
  IPCServiceProtocol* service = mClient.service();
  const quint32 unit = mDeviceInfo.unitID();
  if (!service) {
    mFinishing = false;
    return;
  }
  if (std::optional<ClientDevice> managed = service->getManagedDeviceWithID(unit)) mDevice = std::move(managed);
  std::optional<OAuthInfo> oauth = mOAuthUtil.retrieveInfoForDevice(unit, nullptr);
  QPointer<AddDeviceWizardViewController> self(this);
  QTimer::singleShot(UIConstants::dispatchDelayShort(start), this, [self, oauth] {
    if (!self) return;
    self->mFinishing = false;
    self->completion(oauth);
  });
}

void AddDeviceWizardViewController::addDevice(std::function<void()> then) {
  DLOG_INFO("AddDeviceWizardViewController - addDevice");
  IPCServiceProtocol* service = mClient.service();
  const quint32 unit = mDeviceInfo.unitID();
  const std::optional<ClientDeviceInfo> unmanaged = service ? service->getUnmanagedDeviceWithID(unit) : std::nullopt;
  if (unmanaged && unmanaged->connected()) {
    addConnectedDevice();
    return then();
  }
  DialogRunner::shared().open(new ConnectDeviceWindowController(*mDevice, mClient), this,
                              [this, then = std::move(then)](int code) {
                                if (code == ConnectDeviceWindowController::kCancelled) {
                                  mFinishing = false;
                                  cancelWizard();
                                  return;
                                }
                                addConnectedDevice();
                                then();
                              });
}

void AddDeviceWizardViewController::addConnectedDevice() {
  IPCServiceProtocol* service = mClient.service();
  const quint32 unit = mDeviceInfo.unitID();
  if (!service || !service->addDevice(unit)) {
    DLOG_ERROR("AddDeviceWizardViewController - Device could not be added unitId: {}", unit);
    return;
  }
  mDeviceAdded = true;
  // Nothing is given up by leaving now.
  mLeaveQuestion.end();
  if (!mDeviceData->friendlyName().isEmpty()) service->setFriendlyName(mDeviceData->friendlyName(), unit);
  if (!mDeviceData->registrationEmail().isEmpty())
    service->setDeviceRegistrationEmail(mDeviceData->registrationEmail(), unit);
}

void AddDeviceWizardViewController::carryOverReplacedDevice() {
  IPCServiceProtocol* service = mClient.service();
  const ClientDevice old = *mDeviceData->replacementDevice();
  const quint32 unit = mDeviceInfo.unitID();
  const QString oldFolder = NonVol::deviceBackupPath(old.unitID());
  const QString newFolder = NonVol::deviceBackupPath(unit);
  QDir().mkdir(newFolder);
  bool allMoved = true;
  for (const QString& entry : QDir(oldFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (QDir().rename(QDir(oldFolder).filePath(entry), QDir(newFolder).filePath(entry))) continue;
    DLOG_WARN("AddDeviceWizardViewController - could not move the backup {} of device {} to device {}", entry,
              old.unitID(), unit);
    allMoved = false;
  }
  // The old device goes with its backups (and the service drops its sign-in tokens) only once
  // none of them is left behind.
  if (allMoved) {
    service->deleteDevice(old.unitID(), true);
  } else {
    DLOG_ERROR("AddDeviceWizardViewController - device {} and the backups not moved are kept", old.unitID());
  }
  service->setFriendlyName(mDeviceData->friendlyName(), unit);
  QList<ImmutableBackup> backups = service->backupsForDevice(unit);
  std::sort(backups.begin(), backups.end(),
            [](const ImmutableBackup& a, const ImmutableBackup& b) { return a.date() > b.date(); });
  if (!backups.isEmpty()) service->startRestoreForDevice(unit, backups.first(), false);
}

void AddDeviceWizardViewController::completion(const std::optional<OAuthInfo>& oauth) {
  using namespace add_device;
  if (oauth && !mHasSynced && !mUpdate) {
    if (QWidget* sync = stepPage<doors::FirstSyncStep>()) {
      insertAndNavigateToPage(sync);
      mHasSynced = true;
      return;
    }
  }
  const quint32 unit = mDeviceInfo.unitID();
  IPCServiceProtocol* service = mClient.service();
  if (mUpdate) {
    const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unit) : std::nullopt;
    if (group) {
      handOverToWebInstall(*group);
    } else {
      mWaitingForUpdates = true;
      if (service) service->checkUpdatesForDevice(unit);
    }
    return;
  }
  const Capabilities caps = capabilities();
  const bool failed = mDeviceData->firstSyncFailed();
  const QString email = mDeviceData->registrationEmail();
  if (!(caps.isTrunnelsmart() || caps.isAntActivityTracker()) && !failed) {
    const QString text = email.isEmpty() ? localizedString(QStringLiteral("SetupComplete"))
                                         : fillText(QStringLiteral("SetupCompleteRegistered"), {email});
    mNotificationCenter.postNotification(
        PageNotification::notificationForDevice(unit, text, kCompletionBannerType, kBannerDisplaySuccess));
  }
  const SetupHelp help{caps, mDevice->model(), email, unit, oauth};
  const bool helpWanted = !failed && mDevice->isSupportedByKinexa();
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(kNavigateToDeviceNotification),
      QVariantMap{{QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey), unit},
                  {QString::fromLatin1(kNavigateToDeviceNotificationSyncKey), false},
                  {QString::fromLatin1(kNavigateToDeviceNotificationForceKey), true}});
  // The help outlives the wizard, which the dashboard replaces.
  if (helpWanted)
    QTimer::singleShot(UIConstants::scaledMilliseconds(kSetupHelpDelaySeconds), qApp, [help] { showSetupHelp(help); });
}

void AddDeviceWizardViewController::handOverToWebInstall(const UpdateGroup& group) {
  if (mWebInstallAgent && mUpdate) mWebInstallAgent->navigateAndInstallUpdates({*mUpdate}, group, *mDevice);
}

// ---- The web-install flow's update check

void AddDeviceWizardViewController::updatesAvailable(const UpdateGroup& group) {
  if (!mWaitingForUpdates || group.deviceId() != mDeviceInfo.unitID()) return;
  mWaitingForUpdates = false;
  handOverToWebInstall(group);
}

void AddDeviceWizardViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) {
  if (!error || !mWaitingForUpdates || unitID != mDeviceInfo.unitID()) return;
  mWaitingForUpdates = false;
  // The wizard leaves once the user has read why.
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerError"), QString(), {}}, this,
                             [this](int) { popToFlowStart(); });
}

// ---- Leaving

bool AddDeviceWizardViewController::mayLeavePage() { return !mDevice || mDeviceAdded; }

void AddDeviceWizardViewController::shouldLeavePage(std::function<void(bool)> decided) {
  if (mayLeavePage()) return decided(true);
  mLeaveQuestion.end();
  mLeaveQuestion =
      DialogRunner::shared().ask(AlertSpec{QStringLiteral("LeaveAddingDeviceTitle"),
                                           QStringLiteral("LeaveAddingDeviceBody"),
                                           {QStringLiteral("LeavePageCancel"), QStringLiteral("Leave")}},
                                 this, [decided = std::move(decided)](int answer) { decided(answer == kLeaveButton); });
}

void AddDeviceWizardViewController::viewWillDisappear(bool animated) {
  mLeaveQuestion.end();
  wizard_frame::passDisappearance(mWizardNavigation.get(), false, animated);
  const quint32 unit = mDeviceInfo.unitID();
  // A sign-in step may have stored the device's fitness sign-in; a device not added keeps none.
  if (!mDeviceAdded) mOAuthUtil.deleteInfoForDevice(unit, nullptr);
  mPendingItem.reset();
  if (IPCServiceProtocol* service = mClient.service()) service->setRemountDodozeModeToMassStorage(false);
  mListening.stop();
}
