#include "client/UI/SSO/SignInSheets.h"

std::shared_ptr<SSOConfig> signInConfigFromArguments(const QVariantMap& arguments) {
  const QVariant given = arguments.value(QStringLiteral("config"));
  if (given.canConvert<SignInConfigArgument>())
    if (auto config = given.value<SignInConfigArgument>().config) return config;
  const QString locked = arguments.value(QStringLiteral("lockedEmail")).toString();
  if (!locked.isEmpty()) return SSOConfig::lockedConfig(locked);
  return std::make_shared<SSOConfig>(
      arguments.value(QStringLiteral("state"), kSsoStateCreateAccountShown).toULongLong(),
      arguments.value(QStringLiteral("ticketCount"), 1).toLongLong());
}
