#include "client/UI/AddDevice/KinexaSignIn.h"

#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOConfig.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace add_device {

quint64 signInState(bool createAccountLink, bool createAccountPage) {
  return (createAccountLink ? 4u : 1u) + (createAccountPage ? 2u : 0u);
}

void beginKinexaSignIn(QWidget* page, quint32 unitId, OAuthUtil& oauthUtil, bool createAccountLink,
                       bool createAccountPage, std::function<void(const KinexaSignInResults&)> signedIn) {
  auto config = std::make_shared<SSOConfig>(signInState(createAccountLink, createAccountPage));
  config->setShowKinexaLegalTerms(true);
  QDialog* sheet = doors::open<doors::KinexaSignInWindow>(page->window(), {.config = SignInConfigArgument{config}});
  QPointer<QWidget> alive(page);
  safeBeginSheet(sheet, page, [alive, unitId, &oauthUtil, signedIn](QDialog* ended, int code) {
    ended->deleteLater();
    if (!alive) return;
    if (code == 0) {
      oauthUtil.deleteInfoForDevice(unitId, nullptr);
      return;
    }
    if (code != 1) return;
    const auto* sheet = dynamic_cast<const KinexaSignInSheet*>(ended);
    if (signedIn) signedIn(sheet ? sheet->results() : KinexaSignInResults{});
  });
}

}  // namespace add_device
