#include "client/UI/Shared/SignInSheets.h"

std::shared_ptr<SSOConfig> signInConfigFromArguments(const QVariantMap& arguments) {
  const QVariant given = arguments.value(QStringLiteral("config"));
  if (given.canConvert<SignInConfigArgument>())
    if (auto config = given.value<SignInConfigArgument>().config) return config;
  const QString locked = arguments.value(QStringLiteral("lockedEmail")).toString();
  if (!locked.isEmpty()) return SSOConfig::lockedConfig(locked);
  // "ssoState" is the dashboard pods' name of the state.
  const QVariant state = arguments.value(QStringLiteral("state"), arguments.value(QStringLiteral("ssoState")));
  auto config =
      std::make_shared<SSOConfig>(state.isValid() ? state.toULongLong() : quint64(kSsoStateCreateAccountShown),
                                  arguments.value(QStringLiteral("ticketCount"), 1).toLongLong());
  config->setShowKinexaLegalTerms(arguments.value(QStringLiteral("showKinexaLegalTerms")).toBool());
  return config;
}
