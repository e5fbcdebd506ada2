// The navigation bar's reactions to the service's reports about the current device: alerts,
// sheets, windows and banners, at most one alert of the bar at a time (the modal-error flag).

#include "DeviceLib/DeviceErrors.h"
#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/AntProcessUtilities.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/device/Capabilities.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/updates/DeviceStatus.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"

#include <QDialog>

namespace {

using nav_bar::ReportedError;

bool isPartialSync(qint64 code) {
  return code == qint64(ReportedError::PartialSync) || code == qint64(ReportedError::PartialSyncData) ||
         code == qint64(ReportedError::PartialSyncFiles) || code == qint64(ReportedError::PartialSyncApps);
}

constexpr char kAppsFailedNamesKey[] = "ZantrioAppsFailedNames";

// Runs `work` on the bar once `seconds` have passed by the interface's clock, if the bar still
// lives.
void after(NavBarViewController* bar, double seconds, std::function<void(NavBarViewController&)> work) {
  QPointer<NavBarViewController> self(bar);
  UIConstants::afterMinimum(bar, UIConstants::now(), seconds, [self, work = std::move(work)] {
    if (self) work(*self);
  });
}

}  // namespace

SignInPrompts& NavBarViewController::signIn() {
  if (mPeers.signIn) return *mPeers.signIn;
  if (!mDefaultSignIn) mDefaultSignIn = std::make_unique<SignInPrompts>();
  return *mDefaultSignIn;
}

// ---- Checking the device when it becomes current

void NavBarViewController::checkDeviceStatus() {
  auto* service = mClient.service();
  if (!mDevice || !service) return;
  const quint32 unitID = mDevice->unitID();
  const DeviceStatus status = service->statusOfDevice(unitID);
  if (status.state() == kDeviceStatusCheckFailed) {
    updateCheckForDevice(unitID, status.checkError());
    return;
  }
  if (const auto error = service->popLastSyncErrorForDevice(unitID)) kinexaSyncFailedForDevice(unitID, error);
}

// ---- Sync failures

void NavBarViewController::kinexaSyncFailedForDevice(quint32 unitID, const std::optional<Error>& error) {
  if (!error) return;
  const qint64 code = error->code();
  // The wizard reports these itself, and asks for the account on a step of its own.
  if (visiblePageIs("AddDeviceWizardViewController") &&
      (isPartialSync(code) || code == qint64(ReportedError::ActivityTrackerConflict) ||
       code == qint64(ReportedError::AuthorisationMissing)))
    return;
  if (!isCurrent(unitID) || mModalError) return;
  if (auto* service = mClient.service()) service->popLastSyncErrorForDevice(unitID);
  const Error report = *error;
  after(this, UIConstants::kMinimumDisplayShort, [unitID, report](NavBarViewController& bar) {
    if (!bar.isCurrent(unitID) || bar.mModalError) return;
    bar.handleSyncFailure(unitID, report);
  });
}

void NavBarViewController::handleSyncFailure(quint32 unitID, const Error& error) {
  const qint64 code = error.code();
  if (!nav_bar::handlesError(code)) return;
  if (mDevice->needsAntAuthentication() || code == qint64(ReportedError::AntPairingNeeded)) {
    showRePairSheet();
    return;
  }
  switch (ReportedError(code)) {
    case ReportedError::ActivityTrackerConflict: displayVastelActivityTrackerErrorForDevice(unitID); return;
    case ReportedError::PartialSync:
    case ReportedError::PartialSyncData:
    case ReportedError::PartialSyncFiles:
    case ReportedError::PartialSyncApps: {
      mModalError = true;
      // The files the sync left out, as the service names them in the error.
      QList<FailedFileInfo> failedFiles;
      for (const QVariant& value : error.userInfo().value(QString::fromLatin1(kFailedFileInfosKey)).toList())
        if (value.canConvert<FailedFileInfo>()) failedFiles << value.value<FailedFileInfo>();
      QDialog* window =
          doors::open<doors::PartialSyncFailureWindow>(this->window(), {.errorCode = code, .failedFiles = failedFiles});
      if (!window) return;
      mPartialSyncFailureWindow = window;
      DialogRunner::shared().open(window, this, [this](int) { mModalError = false; });
      return;
    }
    case ReportedError::AppCannotInstall: {
      const QString address =
          platform::UserDefaults::standard().stringForKey(client_settings::kAppInstallSupportURLKey);
      auto banner = PageNotification::notificationForDevice(
          unitID, localizedString(QStringLiteral("CannotInstallAppOrWidget")), 3, kBannerDisplayError,
          localizedString(QStringLiteral("Learn More")), [address] { openWebAddress(address); });
      if (auto* service = mClient.service()) service->checkUpdatesForDevice(mDevice->unitID());
      mBanners.postNotification(banner);
      return;
    }
    case ReportedError::AuthorisationMissing:
    case ReportedError::AuthorisationRefused: {
      QPointer<NavBarViewController> self(this);
      askToSignIn(code == qint64(ReportedError::AuthorisationRefused), [self, unitID](bool signedIn) {
        if (self && signedIn) self->startSync(unitID);
      });
      return;
    }
    case ReportedError::AppCountLimit:
      showAppLimitAlert(error, "ZantrioAppLimitReached", "ZantrioAppLimitBody1", "ZantrioAppLimitBody2");
      return;
    case ReportedError::AppStorageLimit:
      showAppLimitAlert(error, "ZantrioStorageLimitReached", "ZantrioStorageLimitBody1", "ZantrioStorageLimitBody2");
      return;
    case ReportedError::AntStickHeld: AntProcessUtilities::displayRunningAntApplicationAlert(); return;
    case ReportedError::IncorrectTime: displayIncorrectTimeError(); return;
    case ReportedError::AntPairingNeeded: return;
  }
}

void NavBarViewController::showRePairSheet() {
  QDialog* sheet = doors::open<doors::RePairDeviceWindow>(window(), {.unitId = mDevice->unitID()});
  if (!sheet) return;
  mModalError = true;
  QPointer<NavBarViewController> self(this);
  QPointer<QDialog> guard(sheet);
  DialogRunner::shared().beginSheet(sheet, this, [self, guard](int code) {
    if (guard) guard->deleteLater();
    if (!self) return;
    if (code == 1 && self->mDevice) self->startSync(self->mDevice->unitID());
    self->mModalError = false;
  });
}

void NavBarViewController::showAppLimitAlert(const Error& error, const char* titleKey, const char* body1Key,
                                             const char* body2Key) {
  mModalError = true;
  QString text = fillText(QString::fromLatin1(body1Key), {mDevice->model()});
  text += QStringLiteral("\n\n");
  for (const QString& name : error.userInfo().value(QString::fromLatin1(kAppsFailedNamesKey)).toStringList())
    text += QStringLiteral("\u2022 %1\n").arg(name);
  text += QStringLiteral("\n") + localizedString(QString::fromLatin1(body2Key));
  AlertSpec alert{QString::fromLatin1(titleKey), QString(), {QStringLiteral("OkButton")}};
  alert.informativeText = text;
  DialogRunner::shared().ask(alert, this, [this](int) { mModalError = false; });
}

// ---- The activity-tracker alert and the primary-tracker warning

void NavBarViewController::showActivityTrackingErrorOnUploadSucceededForDevice(quint32 unitID) {
  if (!mModalError) displayVastelActivityTrackerErrorForDevice(unitID);
}

void NavBarViewController::displayVastelActivityTrackerErrorForDevice(quint32 unitID) {
  mModalError = true;
  DLOG_INFO("Showing Change Activity Tracker notification");
  const bool dual = mDevice && mDevice->isDualFitnessWellness();
  AlertSpec alert{dual ? QStringLiteral("SyncErrorTitle") : QStringLiteral("StepDataNoteTitle"),
                  dual ? QStringLiteral("NotActivityTrackerErrorBody") : QStringLiteral("StepDataNoteBody"),
                  {QStringLiteral("OkButton"), QStringLiteral("ChangeActivityTracker")}};
  // The second button stands for the link to the fitness web service's device settings.
  DialogRunner::shared().ask(alert, this, [this, dual, unitID](int answer) {
    if (answer == 1) openKinexaOverallDevicesPage();
    mModalError = false;
    if (dual)
      if (auto* service = mClient.service()) service->setHasSeenActivityTrackerError(true, unitID);
  });
}

void NavBarViewController::openKinexaOverallDevicesPage() {
  openWebAddress(ServerUtil::kinexaWebsiteURL().toString() + QStringLiteral("modern"));
}

void NavBarViewController::displayPrimaryTrackerWarning() {
  if (!mDevice) return;
  mBanners.postNotification(PageNotification::notificationForDevice(
      mDevice->unitID(), localizedString(QStringLiteral("PreferredActivityTrackerErrorBanner")), 3,
      kBannerDisplayWarning));
}

void NavBarViewController::displayIncorrectTimeError() {
  if (mModalError) return;
  mModalError = true;
  QPointer<NavBarViewController> self(this);
  signIn().displayIncorrectTimeError(window(), [self] {
    if (self) self->mModalError = false;
  });
}

// ---- Update-check failures

void NavBarViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) {
  if (!error || !isCurrent(unitID) || mModalError) return;
  const Error report = *error;
  after(this, UIConstants::kMinimumDisplayShort, [unitID, report](NavBarViewController& bar) {
    if (!bar.isCurrent(unitID) || bar.mModalError) return;
    bar.handleUpdateCheckFailure(unitID, report);
  });
}

void NavBarViewController::handleUpdateCheckFailure(quint32, const Error& error) {
  if (error.code() == qint64(ReportedError::AuthorisationMissing)) {
    QPointer<NavBarViewController> self(this);
    askToSignIn(false, [self](bool signedIn) {
      if (self && signedIn && self->mDevice)
        if (auto* service = self->mClient.service()) service->checkUpdatesForDevice(self->mDevice->unitID());
    });
  } else if (error.code() == qint64(ReportedError::IncorrectTime)) {
    displayIncorrectTimeError();
  }
}

// ---- The device's account settings

void NavBarViewController::verifyCredentials() {
  if (!mDevice || !mDevice->connected() || !displayedPageIsDashboard()) return;
  auto* service = mClient.service();
  if (!service) return;
  if (mDevice->nameToDataTypes().contains(QStringLiteral("KinexaConfig"))) {
    service->startReadOauthSettings(mDevice->unitID());
  } else if (mDevice->nameToDataTypes().contains(QStringLiteral("WiFiConfiguration")) &&
             !mDevice->hasIgnoredWifiNoKinexaAccountPrompt() && !Capabilities(0, false, mDevice->mountType()).isAnt()) {
    service->startReadWifiSettings(mDevice->unitID());
  }
}

void NavBarViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!isCurrent(unitID) || !progress.isComplete()) return;
  const ProgressInfo& info = progress.info();
  switch (progress.token().operationType()) {
    case kOperationTypeReadOauth:
      if (const auto* oauth = info.responseAs<ReadOauthSettingsResponse>(); oauth && oauth->needsCredentials())
        displayOAuthKinexaAccountAlert();
      return;
    case kOperationTypeWifiRead: {
      const auto* wifi = info.responseAs<ReadWifiSettingsResponse>();
      if (Capabilities(0, false, mDevice->mountType()).isAnt() || !wifi) return;
      if (!wifi->needsCredentials()) return;
      // A device the fitness service does not take only asks while it knows no access point.
      if (!mDevice->isSupportedByKinexa() && !wifi->storedAccessPoints().isEmpty()) return;
      displayWifiKinexaAccountAlert();
      return;
    }
    default: return;
  }
}

void NavBarViewController::unknownConsentsDetected(quint32 unitID, const QVariantList& consentTypes) {
  if (!isCurrent(unitID)) return;
  const Capabilities capabilities = mDevice->capabilities().value_or(Capabilities());
  if (mPeers.consents) {
    mPeers.consents->checkForConsents(capabilities, unitID, mDevice->isSupportedByKinexa(),
                                      capabilities.supportsDriveLogs(*mDevice), false, consentTypes);
    return;
  }
  // The consent manager asks the user; the bar does not wait for the outcome.
  CheckConsentsRequest request;
  request.capabilities = capabilities;
  request.unitId = unitID;
  request.supportsKinexa = mDevice->isSupportedByKinexa();
  request.supportsDriveLogs = capabilities.supportsDriveLogs(*mDevice);
  request.cache = false;
  for (const QVariant& type : consentTypes) request.consentTypes << type.toULongLong();
  ConsentManager::forClient(mClient).checkForConsents(request, {});
}

void NavBarViewController::runAccountAlert(AlertSpec alert, std::function<void(IPCServiceProtocol&)> ignore,
                                           std::function<void(int)> answered) {
  mModalError = true;
  alert.suppressionKey = QStringLiteral("WifiNoKinexaCheckbox");
  alert.firstButtonWithoutDefault = true;
  DialogRunner::shared().askFor(
      alert, this, [this, ignore = std::move(ignore), answered = std::move(answered)](const Answer& answer) {
        if (answer.suppressed)
          if (auto* service = mClient.service()) ignore(*service);
        answered(answer.button);
        mModalError = false;
      });
}

void NavBarViewController::displayWifiKinexaAccountAlert() {
  if (!mDevice || !mDevice->isWifiDevice() || mModalError || !displayedPageIsDashboard() ||
      mDevice->hasIgnoredWifiNoKinexaAccountPrompt())
    return;
  const bool supported = mDevice->isSupportedByKinexa();
  const quint32 unit = mDevice->unitID();
  runAccountAlert(
      AlertSpec{supported ? QStringLiteral("WifiNoKinexaTitle") : QStringLiteral("WifiNoKinexaSupportTitle"),
                supported ? QStringLiteral("WifiNoKinexaBody") : QStringLiteral("WifiNoKinexaSupportBody"),
                {QStringLiteral("WifiSetupButton"), QStringLiteral("NoThanks")}},
      [unit](IPCServiceProtocol& service) {
        DLOG_INFO("NavBarVC: WIFI alerts set to ignored");
        service.setHasIgnoredWifiNoKinexaAccountPrompt(true, unit);
      },
      [this](int answer) {
        if (answer != 0) {
          DLOG_INFO("NavBarVC: WIFI setup has been skipped");
          return;
        }
        DLOG_INFO("NavBarVC: navigating to utilites for WIFI setup");
        QWidget* page = doors::open<doors::ManageDevicePage>(
            PageContext{&mNavigationController, &mBanners}, {.selectedTab = QStringLiteral("UtilitiesViewController")});
        mNavigationController.pushViewController(page, false);
      });
}

void NavBarViewController::displayOAuthKinexaAccountAlert() {
  if (!mDevice || mModalError || !displayedPageIsDashboard() || mDevice->hasIgnoredOAuthNoKinexaAccountPrompt()) return;
  const quint32 unit = mDevice->unitID();
  runAccountAlert(
      AlertSpec{QStringLiteral("LteNeedCredentialsHeader"),
                QStringLiteral("LteNeedCredentialsBody"),
                {QStringLiteral("SignIn"), QStringLiteral("NoThanks")}},
      [unit](IPCServiceProtocol& service) {
        DLOG_INFO("NavBarVC: OAUTH alerts set to ignored");
        service.setHasIgnoredOAuthNoKinexaAccountPrompt(true, unit);
      },
      [this](int answer) {
        if (answer != 0) {
          DLOG_INFO("NavBarVC: OAUTH setup has been skipped");
          return;
        }
        DLOG_INFO("NavBarVC: navigating to utilites for OAUTH setup");
        signIn().promptForOAuth(window());
      });
}

void NavBarViewController::askToSignIn(bool refused, std::function<void(bool)> settled) {
  if (!mDevice) return;
  const quint32 unitID = mDevice->unitID();
  if (!refused && mSignInPutOff.contains(unitID)) return;
  mModalError = true;
  QPointer<NavBarViewController> self(this);
  signIn().showMissingOAuthAlert(window(), mDevice->model(), refused,
                                 [self, unitID, refused, settled = std::move(settled)](bool signedIn) {
                                   if (!self) return;
                                   if (!signedIn && !refused) self->mSignInPutOff.insert(unitID);
                                   if (signedIn) self->mSignInPutOff.remove(unitID);
                                   self->mModalError = false;
                                   if (settled) settled(signedIn);
                                 });
}

// ---- The default sign-in prompts

void SignInPrompts::showMissingOAuthAlert(QWidget* window, const QString& model, bool refused,
                                          std::function<void(bool)> settled) {
  AlertSpec alert{
      refused ? QStringLiteral("KinexaAuthorizationMissingTitle") : QStringLiteral("KinexaSignInNeededTitle"),
      refused ? QStringLiteral("KinexaAuthorizationMissingBody") : QStringLiteral("KinexaSignInNeededBody"),
      {QStringLiteral("SignIn"), QStringLiteral("NotNow")}};
  if (!refused) alert.informativeText = fillText(alert.informativeKey, {model});
  const QPointer<QWidget> over(window);
  DialogRunner::shared().ask(alert, window, [over, settled = std::move(settled)](int answer) {
    QDialog* sheet = answer == 0 ? doors::open<doors::KinexaSignInWindow>(over) : nullptr;
    if (!sheet) {
      if (settled) settled(false);
      return;
    }
    QPointer<QDialog> guard(sheet);
    DialogRunner::shared().beginSheet(sheet, over, [guard, settled](int code) {
      if (guard) guard->deleteLater();
      if (settled) settled(code == 1);
    });
  });
}

void SignInPrompts::promptForOAuth(QWidget* window) {
  QDialog* sheet = doors::open<doors::KinexaSignInWindow>(window, {.state = 4});
  QPointer<QDialog> guard(sheet);
  DialogRunner::shared().beginSheet(sheet, window, [guard](int) {
    if (guard) guard->deleteLater();
  });
}

void SignInPrompts::displayIncorrectTimeError(QWidget* window, std::function<void()> told) {
  DialogRunner::shared().ask(
      AlertSpec{
          QStringLiteral("IncorrectTimeTitle"), QStringLiteral("IncorrectTimeBody"), {QStringLiteral("OkButton")}},
      window, [told = std::move(told)](int) {
        if (told) told();
      });
}
