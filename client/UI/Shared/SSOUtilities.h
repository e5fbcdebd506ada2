#pragma once
// The ready-made ways to ask for a device's fitness-service account from anywhere in the
// program: the sign-in prompt (at most one open in the whole program: a second caller while it
// is open shares its outcome) and the alert that the account's authorisation is missing (the
// navigation bar keeps the wrong-clock alert). The prompt opens the fitness-account sign-in sheet of
// the page factory (kKinexaSignInWindow) as a sheet on the given window.
//
// The outcome: 1 when the sheet ended with 1, else the error VastelErrorDomain 202.

#include "client/UI/Shared/SSOConfig.h"
#include "core/operation/wifi/WifiSettings.h"
#include "platform/Error.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

class SSOUtilities {
 public:
  using Settled = std::function<void(const std::optional<int>& signedIn, const std::optional<Error>& error)>;

  static void promptForOAuth(QWidget* window, std::shared_ptr<SSOConfig> config, Settled settled,
                             std::optional<QList<AccessPoint>> accessPoints = std::nullopt);
  // The alert, then the prompt with the create-account link (state 4); nothing is shown while a
  // prompt is open, whose outcome the caller then shares.
  static void showMissingOAuthAlert(QWidget* window, Settled settled);
  static bool isPromptPending();
};
