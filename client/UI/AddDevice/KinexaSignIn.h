#pragma once
// The fitness-account sign-in sheet as the add-device steps open it for the device being added:
// over the page's window, with the fitness service's legal terms. A sheet that ends with 0
// (cancelled or failed) forgets the device's token; one that ends with 1 hands on what the
// sign-in learned. Nothing happens once the page is gone.

#include "client/UI/Shared/SignInSheets.h"

#include <QtGlobal>
#include <functional>

class OAuthUtil;
class QWidget;

namespace add_device {

// The sign-in state: 1 (sign in) or 4 (with the create-account link), plus 2 for the
// create-account page.
quint64 signInState(bool createAccountLink, bool createAccountPage);
void beginKinexaSignIn(QWidget* page, quint32 unitId, OAuthUtil& oauthUtil, bool createAccountLink,
                       bool createAccountPage, std::function<void(const KinexaSignInResults&)> signedIn);

}  // namespace add_device
