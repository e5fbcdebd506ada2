#include "client/UI/Shared/KinexaTicketExchanger.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/consent/ConsentUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QTimer>
#include <utility>

namespace {

// The add-device flow's window, when it is built in; without it the device is not made the
// primary tracker.
void askPrimaryTrackerWithWindow(QObject* asker, std::function<void(int)> answered) {
  QDialog* window = doors::open<doors::PrimaryActivityTrackerWindow>(nullptr);
  if (!window) return answered(0);
  DialogRunner::shared().open(window, asker, std::move(answered));
}

KinexaTicketExchanger::PrimaryTrackerQuestion& primaryTrackerQuestion() {
  static KinexaTicketExchanger::PrimaryTrackerQuestion question = askPrimaryTrackerWithWindow;
  return question;
}

void log401(const std::optional<Error>& error) {
  if (error && error->code() == kHttpStatusUnauthorized) DLOG_INFO("401 response recieved, may need new OAuth token.");
}

}  // namespace

void KinexaTicketExchanger::setPrimaryTrackerQuestion(PrimaryTrackerQuestion question) {
  primaryTrackerQuestion() = question ? std::move(question) : askPrimaryTrackerWithWindow;
}

KinexaTicketExchanger::KinexaTicketExchanger(ServiceClient& ipcClient, SSODelegate* delegate, bool isCreatingAccount,
                                             std::optional<QList<AccessPoint>> accessPoints,
                                             std::shared_ptr<const ClientDevice> device, ConsentManager* consents)
    : mIpcClient(ipcClient),
      mConsents(consents ? *consents : ConsentManager::forClient(ipcClient)),
      mIsCreatingAccount(isCreatingAccount),
      mAccessPoints(std::move(accessPoints)),
      mDevice(std::move(device)),
      mListening(ipcClient) {
  setDelegate(delegate);
  std::weak_ptr<bool> alive = mAlive;
  auto listener = std::make_shared<FunctionListener>(nullptr);
  listener->onUpdateStateChangedForDevice = [this, alive](const DeviceOpProgress& progress, quint32 unit) {
    if (!alive.expired()) updateStateChanged(progress, unit);
  };
  mListening.listenWith(std::move(listener));
  mListening.start();
}

KinexaTicketExchanger::~KinexaTicketExchanger() {
  *mAlive = false;
  mListening.stop();
  for (const auto& request : mRequests) request->cancel();
}

void KinexaTicketExchanger::keep(std::shared_ptr<ServerRequest> request) {
  mRequests.removeIf([](const std::shared_ptr<ServerRequest>& r) { return r.use_count() == 1; });
  mRequests << std::move(request);
}

std::optional<OAuthInfo> KinexaTicketExchanger::token(Error* error) const {
  return OAuthUtil::sharedInstance().retrieveInfoForDevice(unitId(), error);
}

void KinexaTicketExchanger::startSsoTicketExchange(const QString& ticket) {
  DLOG_INFO("KinexaTicketExchanger - beginning the ticket exchange for {}", unitId());
  exchangeTicketForKinexaOAuth(ticket);
}

// 1. The ticket into the device's token, then the privacy consents.
void KinexaTicketExchanger::exchangeTicketForKinexaOAuth(const QString& ticket) {
  if (isCancelled() || !mDevice) return;
  std::weak_ptr<bool> alive = mAlive;
  keep(performTypedRequest(
      std::make_shared<SSOTicketToTokenDelegate>(unitId(), ticket),
      [this, alive](const std::optional<oauth1::Token>& stored, const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!stored) {
          DLOG_INFO("KinexaTicketExchanger - the ticket exchange failed (Error Code: {})",
                    error ? static_cast<long>(error->code()) : 0L);
          log401(error);
          return registerDeviceWithKinexaComplete(error);
        }
        CheckConsentsRequest request;
        request.capabilities = mDevice->capabilities();
        request.unitId = unitId();
        request.supportsKinexa = mDevice->isSupportedByKinexa();
        request.supportsDriveLogs = mDevice->capabilities() && mDevice->capabilities()->supportsDriveLogs(*mDevice);
        request.cache = false;
        request.consentTypes = {kConsentTypeKinexaPrivacy, kConsentTypeGolfPrivacy};
        mConsents.checkForConsents(
            request, [this, alive](const std::optional<quint64>& granted, const std::optional<Error>&) {
              if (alive.expired()) return;
              if (!granted) {
                DLOG_INFO("Appropriate consent was not given or obtainable for device {}", unitId());
                QTimer::singleShot(100, this, [this] { report(kSsoCompletionCancelled); });
                return;
              }
              const Capabilities capabilities = mDevice->capabilities().value_or(Capabilities());
              if (capabilities.supportsActivityTracking(*mDevice)) return checkForPrimaryTrackerAndRegisterWithKinexa();
              registerDeviceWithKinexa(kRegistrationKindPlain, false);
            });
      }));
}

// 2. Whether the account has a primary activity tracker.
void KinexaTicketExchanger::checkForPrimaryTrackerAndRegisterWithKinexa() {
  Error readError;
  const std::optional<OAuthInfo> oauth = token(&readError);
  if (!oauth) return registerDeviceWithKinexaComplete(readError);
  std::weak_ptr<bool> alive = mAlive;
  keep(performTypedRequest(
      std::make_shared<GetActiveKinexaDevicesDelegate>(*oauth),
      [this, alive](const std::optional<GetActiveKinexaDevicesResponse>& devices, const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!devices) {
          DLOG_INFO("KinexaTicketExchanger - the active devices could not be read");
          return registerDeviceWithKinexaComplete(error);
        }
        if (devices->contains(QString::number(unitId())))
          return registerDeviceWithKinexa(kRegistrationKindOverride, false);
        const bool hasPrimary = std::any_of(devices->cbegin(), devices->cend(), [](qint32 v) { return v != 0; });
        if (!hasPrimary) return registerDeviceWithKinexa(kRegistrationKindOverride, false);
        primaryTrackerQuestion()(this, [this](int answer) {
          if (answer == 1) {
            DLOG_INFO("User chose to set device as primary tracker.");
            return registerDeviceWithKinexa(kRegistrationKindOverridePrimary, false);
          }
          registerDeviceWithKinexa(kRegistrationKindOverride, false);
        });
      }));
}

// 3. The registration.
void KinexaTicketExchanger::registerDeviceWithKinexa(int kind, bool factoryReset) {
  if (isCancelled()) return;
  Error readError;
  const std::optional<OAuthInfo> oauth = token(&readError);
  if (!oauth) {
    DLOG_INFO("Failed to retrieve OAuth for ({})", unitId());
    return registerDeviceWithKinexaComplete(readError);
  }
  const qint32 override = kind == kRegistrationKindOverridePrimary ? kRegistrationKindOverride : kind;
  std::weak_ptr<bool> alive = mAlive;
  keep(performTypedRequest(
      std::make_shared<RegisterDeviceWithKinexaDelegate>(mDevice->dodozeDeviceXML(), *oauth, override),
      [this, alive, kind, factoryReset](const std::optional<KinexaRegistrationResult>& result,
                                        const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!result || error) {
          DLOG_INFO("KinexaTicketExchanger - the registration failed (Error Code: {})",
                    error ? static_cast<long>(error->code()) : 0L);
          log401(error);
          return registerDeviceWithKinexaComplete(error);
        }
        registered(kind, factoryReset, *result);
      }));
}

void KinexaTicketExchanger::registered(int kind, bool factoryReset, const KinexaRegistrationResult& result) {
  if (result.errorType() == KinexaRegistrationResult::kDeviceHasOtherUser)
    return registerDeviceWithKinexaComplete(
        vastelError(kVastelDeviceOfOtherUserError, QStringLiteral("DeviceAssociatedWithOtherUserException")));
  if (result.deviceStatus() == QLatin1String("retired") && result.errorType() == KinexaRegistrationResult::kNoError) {
    if (isCancelled()) return;
    DLOG_INFO("The device is currently retired");
    if (const std::optional<OAuthInfo> oauth = token(nullptr)) {
      keep(performTypedRequest(std::make_shared<SetDeviceRetiredStatusDelegate>(unitId(), false, *oauth),
                               [](const std::optional<std::monostate>&, const std::optional<Error>& error) {
                                 if (error)
                                   DLOG_INFO("SetDeviceRetiredStatus Failed (Error Code: {})",
                                             static_cast<long>(error->code()));
                               }));
    }
  }
  readAccount(kind, factoryReset, result);
}

void KinexaTicketExchanger::readAccount(int kind, bool factoryReset, const KinexaRegistrationResult& result) {
  if (isCancelled()) return;
  const std::optional<OAuthInfo> oauth = token(nullptr);
  if (!oauth) return registerDeviceWithKinexaComplete(std::nullopt);
  std::weak_ptr<bool> alive = mAlive;
  keep(performTypedRequest(
      std::make_shared<KinexaAccountDelegate>(unitId(), *oauth),
      [this, alive, kind, factoryReset, result, oauth](const std::optional<DodozeAccount>& account,
                                                       const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!account) {
          DLOG_INFO("KinexaTicketExchanger - the account could not be read");
          log401(error);
          return registerDeviceWithKinexaComplete(error);
        }
        if (isCancelled()) return;
        ConsentUtil::writeToAccountDictionary(account->userId(), unitId());
        if (kind == kRegistrationKindOverridePrimary) setDeviceAsPrimaryTrackerWithOAuth(*oauth);
        const Capabilities capabilities = mDevice->capabilities().value_or(Capabilities());
        if (!capabilities.supportsKinexaProfile() && !capabilities.supportsActivityTracking(*mDevice)) {
          if (IPCServiceProtocol* service = mIpcClient.service())
            service->setIsDualFitnessWellness(result.isDualFitnessWellness(), unitId());
          return registerDeviceWithKinexaComplete(*account, std::nullopt, result.oauthWifi(),
                                                  result.deviceFriendlyName(), result.shortName(), std::nullopt);
        }
        if (factoryReset) {
          DLOG_INFO("Factory resetting device: {}", unitId());
          if (IPCServiceProtocol* service = mIpcClient.service()) service->factoryResetDevice(unitId());
        }
        DLOG_INFO("Getting wellness info from server");
        // The settings are the account's: a token kept without a user name asks for its user.
        const OAuthInfo wellnessOAuth(
            oauth->authKey(), oauth->secret(),
            oauth->username().value_or(QString()).isEmpty() ? account->userId() : *oauth->username());
        keep(performTypedRequest(std::make_shared<GetWellnessDataDelegate>(unitId(), wellnessOAuth),
                                 [this, alive, account, result](const std::optional<WellnessData>& wellness,
                                                                const std::optional<Error>& wellnessError) {
                                   if (alive.expired()) return;
                                   registerDeviceWithKinexaComplete(*account, wellness, result.oauthWifi(),
                                                                    result.deviceFriendlyName(), result.shortName(),
                                                                    wellnessError);
                                 }));
      }));
}

// 4. The primary tracker, without holding up the exchange.
void KinexaTicketExchanger::setDeviceAsPrimaryTrackerWithOAuth(const OAuthInfo& oauth) {
  keep(performTypedRequest(std::make_shared<SetDeviceAsPrimaryTrackerDelegate>(unitId(), oauth),
                           [](const std::optional<QByteArray>&, const std::optional<Error>& error) {
                             if (!error) return;
                             DLOG_INFO("Failed to set device as primary tracker.");
                             platform::NotificationCenter::defaultCenter().post(
                                 QString::fromLatin1(kFailedToSetDeviceAsPrimaryTrackerNotification));
                           }));
}

// 5. The results.
void KinexaTicketExchanger::registerDeviceWithKinexaComplete(const DodozeAccount& account,
                                                             const std::optional<WellnessData>& wellness,
                                                             const std::optional<OAuthInfoWifi>& oauthWifi,
                                                             const QString& kinexaName, const QString& shortName,
                                                             const std::optional<Error>& error) {
  if (error) return registerDeviceWithKinexaComplete(error);
  const Capabilities capabilities = mDevice->capabilities().value_or(Capabilities());
  if (mIsCreatingAccount || capabilities.isWifiScale()) {
    if (const std::optional<OAuthInfo> oauth = token(nullptr)) {
      const quint32 unit = unitId();
      keep(performTypedRequest(std::make_shared<SetTimezoneDelegate>(unit, *oauth),
                               [unit](const std::optional<QJsonDocument>&, const std::optional<Error>& timezoneError) {
                                 if (timezoneError)
                                   DLOG_INFO("Failed to set timezone for {} ({})", unit,
                                             timezoneError->localizedDescription());
                               }));
    } else {
      DLOG_INFO("No sign-in for {}: the time zone is not updated", unitId());
    }
  }
  setIsWaitingOnTicketExchange(false);
  DLOG_INFO("Registration completed successfully for {}", unitId());
  mResults.dodozeAccount = account;
  mResults.wellnessData = wellness;
  mResults.oauthInfoWifi = oauthWifi;
  mResults.kinexaName = kinexaName;
  mResults.shortName = shortName;
  const auto& types = mDevice->nameToDataTypes();
  const bool takesCredentials =
      types.contains(QStringLiteral("WiFiConfiguration")) || types.contains(QStringLiteral("KinexaConfig"));
  if (takesCredentials && oauthWifi && oauthWifi->isValid()) {
    updateDeviceOAuthInfo(*oauthWifi);
  } else {
    report(kSsoCompletionSuccess);
  }
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(kDodozeIdentifierPrefix) +
      QString::fromLatin1(kRegisterDeviceWithKinexaCompleteNotification));
}

// 6. A failure.
void KinexaTicketExchanger::registerDeviceWithKinexaComplete(const std::optional<Error>& error) {
  setIsWaitingOnTicketExchange(false);
  const QString vastel = QString::fromLatin1(kVastelErrorDomain);
  if (error && error->is(vastel, kVastelDeviceOfOtherUserError)) return displayAccountConflictAlert();
  if (error && error->is(vastel, kVastelAccountMigratedError)) {
    displayAccountMigratedAlert();
    ServerUtil::updateGeolocationCountryCode({}, true);
    return;
  }
  if (error && error->is(vastel, kVastelAccountMigratingError)) {
    displayAccountMigrationInProgressAlert();
    ServerUtil::updateGeolocationCountryCode({}, true);
    return;
  }
  if (error && error->domain() == QLatin1String(kKeychainErrorDomain))
    return report(kSsoCompletionKeychainFailed, error);
  report(kSsoCompletionFailedWithRetry, error);
}

void KinexaTicketExchanger::displayAccountConflictAlert() {
  if (isCancelled()) return;
  AlertSpec alert{QStringLiteral("AlreadyLinkedTitle"),
                  QStringLiteral("AlreadyLinkedBody"),
                  {QStringLiteral("Continue"), QStringLiteral("Cancel")}};
  alert.informativeText = fillText(QStringLiteral("AlreadyLinkedBody"), {mDevice->model()});
  DialogRunner::shared().ask(alert, this, [this](int answer) {
    if (answer == 0) {
      DLOG_INFO("Registering and resetting device");
      registerDeviceWithKinexa(kRegistrationKindOverride, true);
      return;
    }
    DLOG_INFO("Reset cancelled, exiting");
    report(kSsoCompletionCancelled);
  });
}

void KinexaTicketExchanger::displayAccountMigratedAlert() {
  DialogRunner::shared().ask(
      AlertSpec{QStringLiteral("MigratedUserHeader"), QStringLiteral("MigratedUserMac"), {QStringLiteral("OkButton")}},
      this, [this](int) { report(kSsoCompletionCancelled); });
}

void KinexaTicketExchanger::displayAccountMigrationInProgressAlert() {
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("TemporarilyUnavailable"),
                                       QStringLiteral("MigrationInProgress"),
                                       {QStringLiteral("OkButton")}},
                             this, [this](int) { report(kSsoCompletionCancelled); });
}

// 7. The device's credentials or Wi-Fi networks, through the service, naming the unit.
void KinexaTicketExchanger::updateDeviceOAuthInfo(const OAuthInfoWifi&) {
  IPCServiceProtocol* service = mIpcClient.service();
  if (!service) return report(kSsoCompletionSuccess);
  Error error;
  if (mDevice->nameToDataTypes().contains(QStringLiteral("KinexaConfig"))) {
    startOperation(
        [&] { return service->startWriteOauthSettings(WriteOauthSettingsRequest(OAuthInfoWifi(), unitId()), &error); });
  } else {
    service->cancelOperationsOfType(kOperationTypeWifiRead, unitId());
    service->cancelOperationsOfType(kOperationTypeWifiWrite, unitId());
    if (!mAccessPoints) {
      startOperation([&] { return service->startReadWifiSettings(unitId(), &error); });
    } else {
      WriteWifiSettingsRequest request(unitId());
      request.setAccessPoints(*mAccessPoints);
      startOperation([&] { return service->startWriteWifiSettings(request, &error); });
    }
  }
  // A write the service did not take: the sign-in is done all the same.
  if (!mOpToken) {
    DLOG_INFO("KinexaTicketExchanger - the device's settings were not written: {}", error.localizedDescription());
    report(kSsoCompletionSuccess);
    return;
  }
  matchEndsHeardWhileStarting();
}

void KinexaTicketExchanger::startOperation(const std::function<std::optional<OperationToken>()>& start) {
  mEndsWhileStarting.clear();
  mStartingOp = true;
  mOpToken = start();
  mStartingOp = false;
  if (!mOpToken) mEndsWhileStarting.clear();
}

void KinexaTicketExchanger::matchEndsHeardWhileStarting() {
  const QList<DeviceOpProgress> ends = std::exchange(mEndsWhileStarting, {});
  for (const DeviceOpProgress& end : ends) updateStateChanged(end, unitId());
}

// 8. The end of the device operation.
void KinexaTicketExchanger::updateStateChanged(const DeviceOpProgress& progress, quint32 unit) {
  if (unit != unitId() || !progress.isComplete()) return;
  // The service can deliver the end while the start call still waits: kept until its token is known.
  if (mStartingOp) {
    mEndsWhileStarting.append(progress);
    return;
  }
  if (!mOpToken || progress.token() != *mOpToken) return;
  const bool failed = progress.phase() == kPhaseFailed || progress.phase() == kPhaseCanceled;
  const auto* response = progress.info().responseAs<ReadWifiSettingsResponse>();
  if (!failed && mOpToken->operationType() == kOperationTypeWifiRead && response) {
    mResults.wifiResponse = *response;
    WriteWifiSettingsRequest request(unitId());
    request.setAccessPoints(mResults.wifiResponse->storedAccessPoints());
    Error error;
    if (IPCServiceProtocol* service = mIpcClient.service())
      startOperation([&] { return service->startWriteWifiSettings(request, &error); });
    else mOpToken.reset();
    if (mOpToken) {
      matchEndsHeardWhileStarting();
      return;
    }
    DLOG_INFO("KinexaTicketExchanger - the Wi-Fi networks were not written: {}", error.localizedDescription());
  }
  mOpToken.reset();
  report(kSsoCompletionSuccess);
}
