#include "client/UI/SSO/KinexaSsoWindowController.h"

#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace {
std::shared_ptr<const ClientDevice> deviceOf(ActiveItem& activeItem, PendingItem& pendingItem) {
  if (auto pending = pendingItem.device()) return pending;
  return activeItem.device();
}
}  // namespace

KinexaSsoWindowController::KinexaSsoWindowController(std::shared_ptr<SSOConfig> config, ServiceClient& ipcClient,
                                                     std::optional<QList<AccessPoint>> accessPoints,
                                                     ActiveItem& activeItem, PendingItem& pendingItem, QWidget* parent)
    : SSOWindowController(std::move(config), parent), mDevice(deviceOf(activeItem, pendingItem)) {
  setObjectName(QStringLiteral("KinexaSsoWindowController"));
  mExchanger = std::make_unique<KinexaTicketExchanger>(
      ipcClient, this, this->config()->ssoState() == kSsoStateOpenCreateAccount, std::move(accessPoints), mDevice);
}

void KinexaSsoWindowController::completedWithStatus(int status, const std::optional<Error>& error) {
  const quint32 unit = mDevice ? mDevice->unitID() : 0;
  switch (status) {
    case kSsoCompletionSuccess:
      mResults = mExchanger->results();
      platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kKinexaAccountActiveNotification));
      endDialog(this, 1);
      return;
    case kSsoCompletionCancelled: endDialog(this, 0); return;
    case kSsoCompletionKeychainFailed: ssoViewController()->displayKeychainErrorAlert(unit, error); return;
    case kSsoCompletionFailedWithRetry: ssoViewController()->displayRetryAlert(unit, error); return;
    default:
      DLOG_INFO("KinexaSsoWindowController - completed with unknown status");
      OAuthUtil::sharedInstance().deleteInfoForDevice(unit, nullptr);
      endDialog(this, 0);
      return;
  }
}
