#include "client/UI/Shared/SSOUtilities.h"

#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/VastelErrors.h"

#include <QDialog>
#include <QPointer>

namespace {

// The callers of the prompt that is open; empty when none is.
QList<SSOUtilities::Settled>& pendingPrompt() {
  static QList<SSOUtilities::Settled> callers;
  return callers;
}
bool gPromptOpen = false;

void settleAll(const std::optional<int>& signedIn, const std::optional<Error>& error) {
  const QList<SSOUtilities::Settled> callers = std::exchange(pendingPrompt(), {});
  gPromptOpen = false;
  for (const auto& settled : callers)
    if (settled) settled(signedIn, error);
}

}  // namespace

bool SSOUtilities::isPromptPending() { return gPromptOpen; }

void SSOUtilities::promptForOAuth(QWidget* window, std::shared_ptr<SSOConfig> config, Settled settled,
                                  std::optional<QList<AccessPoint>> accessPoints) {
  pendingPrompt().append(std::move(settled));
  if (gPromptOpen) return;
  gPromptOpen = true;
  QDialog* sheet = doors::open<doors::KinexaSignInWindow>(
      window, {.config = SignInConfigArgument{std::move(config)}, .accessPoints = std::move(accessPoints)});
  if (!sheet) {
    settleAll(std::nullopt, vastelError(kVastelTicketExchangeFailedError, QString()));
    return;
  }
  safeBeginSheet(sheet, window, [](QDialog* ended, int code) {
    ended->deleteLater();
    if (code == 1) {
      settleAll(1, std::nullopt);
    } else {
      settleAll(std::nullopt, vastelError(kVastelTicketExchangeFailedError, QString()));
    }
  });
}

void SSOUtilities::showMissingOAuthAlert(QWidget* window, Settled settled) {
  if (gPromptOpen) {
    pendingPrompt().append(std::move(settled));
    return;
  }
  const QPointer<QWidget> over(window);
  DialogRunner::shared().ask(
      AlertSpec{QStringLiteral("UnauthorizedTitle"), QStringLiteral("UnauthorizedBody"), {QStringLiteral("OkButton")}},
      window, [over, settled = std::move(settled)](int) {
        promptForOAuth(over, std::make_shared<SSOConfig>(kSsoStateCreateAccountShown), settled);
      });
}
