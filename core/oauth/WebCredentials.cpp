#include "core/oauth/WebCredentials.h"

#include "platform/UserDefaults.h"

const QString WebCredentials::kConsumerKeyKey = QStringLiteral("OAuthConsumerKey");
const QString WebCredentials::kConsumerSecretKey = QStringLiteral("OAuthConsumerSecret");
const QString WebCredentials::kClientIdKey = QStringLiteral("ServicesOAuthClientId");
const QString WebCredentials::kAppIdKey = QStringLiteral("ServicesAppId");

QString WebCredentials::setting(const QString& key, const QString& builtIn) {
  if (platform::UserDefaults::standardDomain().isEmpty()) return builtIn;
  const QString stored = platform::UserDefaults::standard().stringForKey(key);
  return stored.isEmpty() ? builtIn : stored;
}

QString WebCredentials::consumerKey() {
  return setting(kConsumerKeyKey, QStringLiteral("4f1c2a7e-93b6-4d58-a0e2-6c7d8b9e1f30"));
}

QString WebCredentials::consumerSecret() {
  return setting(kConsumerSecretKey, QStringLiteral("Kq7Zr2Lm9Xv4Tn6Bw1Hc8Jd3Fs5Gp0Ye7Ua"));
}

QString WebCredentials::clientId() { return setting(kClientIdKey, QStringLiteral("WBVZGA_HBHOOP")); }

QString WebCredentials::appId() { return setting(kAppIdKey, QStringLiteral("Wbvzga_Hbhoop")); }
