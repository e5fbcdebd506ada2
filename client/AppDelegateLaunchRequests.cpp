// The application delegate's launch requests: URLs of the program's two schemes, checked by the
// rules of LaunchRequests.h and handed to the navigation bar as in-process notifications; the
// account launch runs here.

#include "client/AppDelegate.h"
#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/LaunchRequestChannel.h"
#include "client/Util/UIConstants.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/services/marine/MarineMessages.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

using namespace launch_requests;

namespace {

// Web-purchase fields of ExternallyLaunchedOrderNotification's object.
constexpr char kPurchaseLoginTokenKey[] = "loginToken";
constexpr char kPurchaseOrderIdKey[] = "orderId";
constexpr char kPurchasePartNumberKey[] = "partNumber";
constexpr char kPurchaseLocaleKey[] = "locale";
constexpr char kPurchaseServiceUrlKey[] = "serviceURL";

constexpr double kSyncRequestDelay = 0.1;

QString value(const QueryParameters& parameters, const char* key) { return parameters.value(QString::fromLatin1(key)); }

}  // namespace

void AppDelegate::setLaunchRequestServer(LaunchRequestServer* server) {
  mLaunchRequestServer = server;
  if (!server) return;
  connect(server, &LaunchRequestServer::messageReceived, this, [this](const QString& message) {
    if (message.isEmpty()) {
      bringToForeground();
      return;
    }
    getURL(message);
  });
}

void AppDelegate::getURL(const QString& text) {
  if (mMainWindowController) bringToForeground();
  DLOG_INFO("Launched from URL: {}", redactedUrl(text));
  if (mMainWindowController) {
    handleURL(text);
  } else {
    mDeferredLaunchUrl = text;
  }
}

void AppDelegate::handleURL(const QString& url) {
  const QString text = url;  // `url` may be the deferred one cleared here
  mDeferredLaunchUrl.clear();
  const Request request = parse(text);
  if (request.kind == Kind::None) {
    DLOG_WARN("Launch request refused: unknown scheme or host in {}", redactedUrl(text));
    return;
  }
  if (!request.parameters) {
    DLOG_ERROR("Invalid NSURL query: {}", redactedUrl(text));
  } else {
    DLOG_INFO("Query params: {}", describe(*request.parameters));
  }
  const QueryParameters parameters = request.parameters.value_or(QueryParameters{});
  switch (request.kind) {
    case Kind::Launch: handleOstrelLaunchRequest(parameters); break;
    case Kind::DlcPurchase: handleDlcPurchaseRequest(parameters); break;
    case Kind::ManifestUpdate: handleManifestUpdateRequest(parameters); break;
    case Kind::KinexaSync: handleKinexaSyncRequest(parameters); break;
    case Kind::None: break;
  }
}

void AppDelegate::handleOstrelLaunchRequest(const QueryParameters& parameters) {
  if (parameters.contains(QString::fromLatin1(kDeviceIdKey))) {
    const QString deviceId = value(parameters, kDeviceIdKey);
    if (!unitIdFromString(deviceId)) {
      DLOG_WARN("Launch request refused: deviceid {} is not a unit id", deviceId);
      return;
    }
    // A device the service found again as it started anew: the user stays where they were.
    if (mMainWindowController && mFoundAgain.remove(*unitIdFromString(deviceId))) {
      DLOG_INFO("The restarted service found device {} again; the shown page stays", deviceId);
      // The pages hear of it once the program is connected to that service (its request may
      // come first).
      if (client().service()) {
        tellFoundAgain(*unitIdFromString(deviceId));
      } else {
        mFoundAgainUntold.insert(*unitIdFromString(deviceId));
      }
      return;
    }
    if (isServiceAvailable()) navigateToDeviceDashboard(deviceId, false);
    return;
  }
  if (!parameters.contains(QString::fromLatin1(kLoginTokenKey)) ||
      !parameters.contains(QString::fromLatin1(kServiceKey)))
    return;
  if (mDisplayingAccountLaunchModal) {
    DLOG_INFO("Already navigating to account dashboard");
    return;
  }
  if (!isTrustedServiceUrl(QUrl(value(parameters, kServiceKey), QUrl::StrictMode))) {
    DLOG_WARN("Launch request refused: the sign-in service {} is not one of the configured web services",
              value(parameters, kServiceKey));
    return;
  }
  if (!isServiceAvailable()) return;
  // A token from outside signs the user in only when the user wants that.
  const AlertSpec confirm{QStringLiteral("AccountLaunchConfirmTitle"),
                          QStringLiteral("AccountLaunchConfirmMessage"),
                          {QStringLiteral("AccountLaunchSignIn"), QStringLiteral("Cancel")}};
  const QString loginToken = value(parameters, kLoginTokenKey);
  const QString service = value(parameters, kServiceKey);
  DialogRunner::shared().ask(confirm, this, [this, loginToken, service](int answer) {
    if (answer != 0) {
      DLOG_INFO("Account launch declined by the user");
      return;
    }
    startAccountLaunch(loginToken, service);
  });
}

void AppDelegate::startAccountLaunch(const QString& loginToken, const QString& service) {
  mDisplayingAccountLaunchModal = true;
  mAccountLaunchModalDisplayTime = UIConstants::now();
  // Application-modal without a nested event loop: the service's callbacks and the main queue
  // go on meanwhile, and closeAccountLaunchModal() takes the window down.
  auto* window = new ProgressModalWindowController(mMainWindowController.get());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  mAccountLaunchWindow = window;
  window->show();
  QPointer<AppDelegate> self(this);
  startLoginTokenExchange(loginToken, service, [self](const std::optional<ServicesOAuthInfo>& oauth) {
    // The IPC client belongs to the main thread.
    platform::dispatchMain([self, oauth] {
      if (self) self->accountLaunchExchangeComplete(oauth);
    });
  });
}

ProgressModalWindowController* AppDelegate::accountLaunchWindow() const { return mAccountLaunchWindow; }

void AppDelegate::startLoginTokenExchange(const QString& loginToken, const QString& service,
                                          OAuthCompletion completion) {
  if (!completion) return;
  performTypedRequest(
      std::make_shared<ServicesAutoLoginDelegate>(loginToken, service),
      [completion](const std::optional<QString>& ticket, const std::optional<Error>&) {
        if (!ticket || ticket->isEmpty()) {
          completion(std::nullopt);
          return;
        }
        performTypedRequest(
            std::make_shared<ServicesTicketToTokenDelegate>(*ticket),
            [completion](const std::optional<ServicesOAuthInfo>& oauth, const std::optional<Error>&) {
              completion(oauth);
            },
            true);
      },
      true);
}

void AppDelegate::accountLaunchExchangeComplete(const std::optional<ServicesOAuthInfo>& oauth) {
  if (!mDisplayingAccountLaunchModal) return;
  if (!oauth) {
    DLOG_WARN("Failed to get oauth for account launch request");
    QTimer::singleShot(UIConstants::dispatchDelayLong(mAccountLaunchModalDisplayTime), this,
                       &AppDelegate::closeAccountLaunchModal);
    return;
  }
  mAccountLaunchOAuth = oauth;
  if (IPCServiceProtocol* service = client().service()) service->clearCache(ClearCacheRequest(oauth->customerId()));
  if (IPCServiceProtocol* service = client().service())
    service->getAccount(GetAccountRequest{oauth->customerId(), true});
}

void AppDelegate::getAccountComplete(const std::optional<GetAccountResponse>& response) {
  if (!mDisplayingAccountLaunchModal) return;
  const bool carriesAccount = response && !response->account.customerGuid().isEmpty();
  if (carriesAccount && (!mAccountLaunchOAuth || response->account.customerGuid() != mAccountLaunchOAuth->customerId()))
    return;
  QPointer<AppDelegate> self(this);
  QTimer::singleShot(UIConstants::dispatchDelayLong(mAccountLaunchModalDisplayTime), this,
                     [self, response, carriesAccount] {
                       if (!self) return;
                       const std::optional<ServicesOAuthInfo> oauth = self->mAccountLaunchOAuth;
                       self->closeAccountLaunchModal();
                       if (!carriesAccount) {
                         DLOG_WARN("Failed to get account for account launch request");
                         return;
                       }
                       const QString guid = response->account.customerGuid();
                       Error error;
                       if (!oauth || !OAuthUtil::sharedInstance().storeInfo(*oauth, guid, &error))
                         DLOG_INFO("Failed to update oauth for launch account.");
                       DLOG_INFO("Navigating to account {}", guid);
                       platform::NotificationCenter::defaultCenter().post(
                           QString::fromLatin1(kNavigateToAccountNotification),
                           QVariantMap{{QString::fromLatin1(kNavigateToAccountNotificationAccountKey), guid}});
                     });
}

void AppDelegate::closeAccountLaunchModal() {
  if (mAccountLaunchWindow) mAccountLaunchWindow->close();
  mAccountLaunchWindow = nullptr;
  mDisplayingAccountLaunchModal = false;
  mAccountLaunchModalDisplayTime = 0;
  mAccountLaunchOAuth.reset();
}

void AppDelegate::handleDlcPurchaseRequest(const QueryParameters& parameters) {
  const QString partNumber = value(parameters, kPartNumberKey);
  const QString locale = value(parameters, kLocaleKey);
  const QString loginToken = value(parameters, kLoginTokenKey);
  const QString orderId = value(parameters, kOrderIdKey);
  const QUrl service(value(parameters, kServiceKey), QUrl::StrictMode);
  const bool complete = !partNumber.isEmpty() && !locale.isEmpty() && !loginToken.isEmpty() && !orderId.isEmpty();
  if (complete && !service.isEmpty() && isTrustedServiceUrl(service)) {
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kExternallyLaunchedOrderNotification),
        QVariantMap{{QString::fromLatin1(kPurchaseLoginTokenKey), loginToken},
                    {QString::fromLatin1(kPurchaseOrderIdKey), orderId},
                    {QString::fromLatin1(kPurchasePartNumberKey), partNumber},
                    {QString::fromLatin1(kPurchaseLocaleKey), locale},
                    {QString::fromLatin1(kPurchaseServiceUrlKey), service}});
    return;
  }
  if (complete && !service.isEmpty())
    DLOG_WARN("Launch request refused: the purchase service {} is not one of the configured web services",
              service.toString());
  DLOG_WARN("dlcPurchase launch uri is invalid");
  DialogRunner::shared().ask(
      {QStringLiteral("CouldNotCompleteYourRequest"), QStringLiteral("PleaseTryAgain"), {QStringLiteral("OkButton")}},
      this);
}

void AppDelegate::handleManifestUpdateRequest(const QueryParameters& parameters) {
  if (!parameters.contains(QString::fromLatin1(kManifestUrlKey))) return;
  const QUrl manifest(value(parameters, kManifestUrlKey), QUrl::StrictMode);
  if (!manifest.isValid() || manifest.isEmpty()) return;
  if (!isTrustedServiceUrl(manifest)) {
    DLOG_WARN("Launch request refused: the manifest {} is not on one of the configured web services",
              manifest.toString());
    return;
  }
  DLOG_INFO("Manifest url: {}", manifest.toString());
  mMPCMapURL = manifest;
  if (isServiceAvailable()) navigateToDeviceMapUpdateWithURL(manifest);
}

void AppDelegate::handleKinexaSyncRequest(const QueryParameters& parameters) {
  if (!parameters.contains(QString::fromLatin1(kDeviceIdKey))) return;
  const QString deviceId = value(parameters, kDeviceIdKey);
  if (!unitIdFromString(deviceId)) {
    DLOG_WARN("Launch request refused: deviceid {} is not a unit id", deviceId);
    return;
  }
  mSyncDeviceId = deviceId;
  if (!isServiceAvailable()) return;
  // Repeated sync URLs for one device within the delay lead to one navigation.
  QPointer<QTimer>& timer = mSyncTimers[deviceId];
  if (!timer) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    QPointer<AppDelegate> self(this);
    connect(timer, &QTimer::timeout, this, [self, deviceId] {
      if (!self) return;
      if (QTimer* t = self->mSyncTimers.take(deviceId)) t->deleteLater();
      if (!self->mSyncDeviceId.isEmpty()) self->navigateToDeviceDashboardWithSync(self->mSyncDeviceId);
    });
  }
  timer->start(UIConstants::scaledMilliseconds(kSyncRequestDelay));
}

void AppDelegate::navigateToDeviceDashboard(const QString& unitId, bool withSync) {
  if (withSync) mMPCMapURL.clear();
  if (!mMainWindowController) {
    closeSplashScreenAndStart();
    return;
  }
  const std::optional<quint32> unit = unitIdFromString(unitId);
  if (!unit) return;
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(kNavigateToDeviceNotification),
      QVariantMap{{QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey), *unit},
                  {QString::fromLatin1(kNavigateToDeviceNotificationSyncKey), withSync}});
  if (withSync) mSyncDeviceId.clear();
}

void AppDelegate::navigateToDeviceMapUpdateWithURL(const QUrl& url) {
  mSyncDeviceId.clear();
  if (!mMainWindowController) {
    closeSplashScreenAndStart();
    return;
  }
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kExternallyLaunchedUpdaterNotification), url);
  mMPCMapURL.clear();
}

void AppDelegate::takePendingLaunchRequests() {
  if (!mDeferredLaunchUrl.isEmpty()) handleURL(mDeferredLaunchUrl);
  if (!mSyncDeviceId.isEmpty()) {
    handleKinexaSyncRequest({{QString::fromLatin1(kDeviceIdKey), mSyncDeviceId}});
  } else if (!mMPCMapURL.isEmpty()) {
    navigateToDeviceMapUpdateWithURL(mMPCMapURL);
  }
}
