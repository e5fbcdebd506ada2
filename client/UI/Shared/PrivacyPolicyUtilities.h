#pragma once
// The addresses of the maker's four privacy policies in the computer's language:
// "<public website>/<locale>/privacy/<policy>/policy/", the locale being the system locale's
// identifier in hyphen form (en-US), taken once when the one instance is made.

#include <QString>
#include <QUrl>

class PrivacyPolicyUtilities {
 public:
  static PrivacyPolicyUtilities& sharedInstance();
  // For a given locale identifier ("de_DE", "fr"); the program uses the shared instance.
  explicit PrivacyPolicyUtilities(const QString& localeIdentifier);

  // The origin of the policies: the maker's public website.
  static const char kPolicyOrigin[];

  const QString& locale() const { return mLocale; }
  // Each an empty URL when the address does not make a valid URL.
  QUrl globalPrivacyPolicy() const { return policy(QStringLiteral("global")); }
  QUrl kinexaPrivacyPolicy() const { return policy(QStringLiteral("kinexa")); }
  QUrl golfPrivacyPolicy() const { return policy(QStringLiteral("golf")); }
  QUrl drovasPrivacyPolicy() const { return policy(QStringLiteral("drovas")); }

 private:
  QUrl policy(const QString& name) const;

  QString mLocale;
};
