#pragma once
// The doors of the sign-in sheets (Door.h): the fitness account's ("SignInWindowController") and
// the store account's ("ITServicesSsoWindowController"), both made from the same arguments. The
// opener casts the window it got to the sheet's interface (SignInSheets.h) to read what it
// learned.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"

#include <QList>
#include <QString>
#include <optional>

namespace doors {

// What a sign-in sheet is opened with: a configuration, else a sign-in locked to an account's
// address, else the sign-in state and ticket count, and whether the fitness account's legal
// terms are shown. The fitness sheet also takes the device's Wi-Fi networks.
struct SignInArgs {
  std::optional<SignInConfigArgument> config{};
  std::optional<QString> lockedEmail{};
  std::optional<int> state{};
  // The state as the dashboard pods and the marine sign-in name it.
  std::optional<int> ssoState{};
  std::optional<int> ticketCount{};
  std::optional<bool> showKinexaLegalTerms{};
  std::optional<QList<AccessPoint>> accessPoints{};

  static constexpr auto fields() {
    return std::tuple{field("config", &SignInArgs::config),
                      field("lockedEmail", &SignInArgs::lockedEmail),
                      field("state", &SignInArgs::state),
                      field("ssoState", &SignInArgs::ssoState),
                      field("ticketCount", &SignInArgs::ticketCount),
                      field("showKinexaLegalTerms", &SignInArgs::showKinexaLegalTerms),
                      field("accessPoints", &SignInArgs::accessPoints)};
  }
};

struct KinexaSignInWindow : WindowDoor {
  static constexpr const char* kName = kKinexaSignInWindow;
  using Args = SignInArgs;
};

struct StoreSignInWindow : WindowDoor {
  static constexpr const char* kName = kStoreSignInWindow;
  using Args = SignInArgs;
};

// The configuration a sign-in sheet's arguments ask for: the one given, else a sign-in locked to
// the address, else one of the state (the create-account state by default) and ticket count
// (one by default).
std::shared_ptr<SSOConfig> signInConfigOf(const SignInArgs& args);

}  // namespace doors
