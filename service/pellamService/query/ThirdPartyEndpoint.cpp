#include "service/pellamService/query/ThirdPartyEndpoint.h"

#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QHostAddress>

namespace {

bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

void addHost(QStringList& hosts, const QString& host) {
  const QString lower = host.toLower();
  if (!lower.isEmpty() && !hosts.contains(lower)) hosts.append(lower);
}

}  // namespace

QStringList ThirdPartyEndpoint::baseUrlHosts() {
  QStringList hosts;
  for (const QUrl& url : {ServerUtil::serverURL(), ServerUtil::kinexaURL(), ServerUtil::servicesURL(),
                          ServerUtil::ssoURL(), ServerUtil::myDodozeBaseUrl(), ServerUtil::staticCdnBaseUrl(),
                          ServerUtil::dodozeBaseUrl(), ServerUtil::ravikApiUrl()})
    addHost(hosts, url.host());
  return hosts;
}

QStringList ThirdPartyEndpoint::allowedHosts() {
  QStringList hosts;
  if (!platform::UserDefaults::standardDomain().isEmpty()) {
    const QVariant value = platform::UserDefaults::standard().objectForKey(QString::fromLatin1(kAllowedHostsKey));
    const QStringList stored = value.typeId() == QMetaType::QString
                                   ? value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)
                                   : value.toStringList();
    for (const QString& host : stored) addHost(hosts, host.trimmed());
  }
  return hosts.isEmpty() ? baseUrlHosts() : hosts;
}

bool ThirdPartyEndpoint::isAllowed(const QUrl& url, const char* purpose) {
  // Logged without any user name or password the address may carry.
  const QString shown = url.toString(QUrl::RemoveUserInfo);
  const QString scheme = url.scheme().toLower();
  const QString host = url.host().toLower();
  const bool secure = scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(host));
  if (!url.isValid() || host.isEmpty() || !secure) {
    DLOG_WARN("Refusing the {} at {}: only https (or http to this computer) is used", purpose, shown);
    return false;
  }
  if (!allowedHosts().contains(host)) {
    DLOG_WARN("Refusing the {} at {}: the host is not in {}", purpose, shown, kAllowedHostsKey);
    return false;
  }
  return true;
}

bool ThirdPartyEndpoint::isBaseUrlHost(const QUrl& url) { return baseUrlHosts().contains(url.host().toLower()); }
