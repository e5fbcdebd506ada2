#include "client/UI/Shared/PrivacyPolicyUtilities.h"

#include "core/util/LocaleHelper.h"

#include <QLocale>

const char PrivacyPolicyUtilities::kPolicyOrigin[] = "https://www.dodoze.com";

PrivacyPolicyUtilities& PrivacyPolicyUtilities::sharedInstance() {
  static PrivacyPolicyUtilities instance(QLocale::system().name());
  return instance;
}

PrivacyPolicyUtilities::PrivacyPolicyUtilities(const QString& localeIdentifier)
    : mLocale(LocaleHelper::hyphenate(localeIdentifier).value_or(QString())) {}

QUrl PrivacyPolicyUtilities::policy(const QString& name) const {
  const QUrl url(QLatin1String(kPolicyOrigin) + QStringLiteral("/%1/privacy/%2/policy/").arg(mLocale, name),
                 QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}
