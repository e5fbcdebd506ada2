#include "client/UI/Shared/SignInSheets.h"

#include "client/UI/Shared/Doors/SSODoors.h"

namespace doors {

std::shared_ptr<SSOConfig> signInConfigOf(const SignInArgs& args) {
  if (args.config && args.config->config) return args.config->config;
  if (args.lockedEmail && !args.lockedEmail->isEmpty()) return SSOConfig::lockedConfig(*args.lockedEmail);
  const std::optional<int> state = args.state ? args.state : args.ssoState;
  auto config = std::make_shared<SSOConfig>(state ? quint64(*state) : quint64(kSsoStateCreateAccountShown),
                                            qint64(args.ticketCount.value_or(1)));
  config->setShowKinexaLegalTerms(args.showKinexaLegalTerms.value_or(false));
  return config;
}

}  // namespace doors

std::shared_ptr<SSOConfig> signInConfigFromArguments(const QVariantMap& arguments) {
  return doors::signInConfigOf(doors::argumentsOf<doors::KinexaSignInWindow>(arguments));
}
