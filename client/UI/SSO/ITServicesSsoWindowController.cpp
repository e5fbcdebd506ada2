#include "client/UI/SSO/ITServicesSsoWindowController.h"

#include "client/UI/Shared/SSOViewController.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

ITServicesSsoWindowController::ITServicesSsoWindowController(std::shared_ptr<SSOConfig> config, QWidget* parent)
    : SSOWindowController(std::move(config), parent), mExchanger(std::make_unique<ITServicesTicketExchanger>(this)) {
  setObjectName(QStringLiteral("ITServicesSsoWindowController"));
}

void ITServicesSsoWindowController::completedWithStatus(int status, const std::optional<Error>& error) {
  switch (status) {
    case kSsoCompletionSuccess: {
      DLOG_INFO("ITServicesSsoWindowController - completed successfully");
      const QString extra = ssoViewController()->extraTicket();
      if (!extra.isEmpty()) addMarineRoleToKinexa(extra);
      mResult = mExchanger->result();
      endDialog(this, 1);
      return;
    }
    case kSsoCompletionCancelled:
      DLOG_INFO("ITServicesSsoWindowController - cancelled");
      endDialog(this, 0);
      return;
    case kSsoCompletionKeychainFailed:
      DLOG_INFO("ITServicesSsoWindowController - keychain failed");
      ssoViewController()->displayKeychainErrorAlert(0, error);
      return;
    case kSsoCompletionFailedWithRetry:
      DLOG_INFO("ITServicesSsoWindowController - failed with retry");
      ssoViewController()->displayRetryAlert(0, error);
      return;
    default:
      DLOG_INFO("ITServicesSsoWindowController - completed with unknown status");
      endDialog(this, 0);
      return;
  }
}
