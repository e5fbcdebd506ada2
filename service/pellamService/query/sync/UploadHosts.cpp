#include "service/pellamService/query/sync/UploadHosts.h"

#include "core/Shared/Query/ServerUtil.h"
#include "platform/UserDefaults.h"

#include <QHostAddress>

namespace upload_hosts {

QStringList allowedHosts() {
  QStringList hosts;
  const QVariant setting = platform::UserDefaults::standard().objectForKey(kKinexaUploadHostsKey);
  if (setting.isValid()) {
    const QStringList named = setting.typeId() == QMetaType::QString
                                  ? setting.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)
                                  : setting.toStringList();
    for (const QString& host : named) {
      if (!host.trimmed().isEmpty()) hosts.append(host.trimmed().toLower());
    }
    return hosts;
  }
  for (const QUrl& base : {ServerUtil::kinexaURL(), ServerUtil::kinexaWebsiteURL()}) {
    const QString host = base.host().toLower();
    if (!host.isEmpty() && !hosts.contains(host)) hosts.append(host);
  }
  return hosts;
}

bool isAllowed(const QUrl& url) {
  if (!url.isValid() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  const QString host = url.host().toLower();
  if (host.isEmpty() || !allowedHosts().contains(host)) return false;
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QString refusalMessage(const QUrl& url) {
  return QStringLiteral("The upload address %1://%2 is not one of the fitness service's addresses.")
      .arg(url.scheme(), url.host());
}

}  // namespace upload_hosts
