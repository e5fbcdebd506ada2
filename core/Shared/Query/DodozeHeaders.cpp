#include "core/Shared/Query/DodozeHeaders.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/WebCredentials.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QSysInfo>

namespace {

struct HeaderValues {
  QString clientVersion;
  QString platformVersion;
  QString platformRevision;
};

const HeaderValues& headerValues() {
  static const HeaderValues values = [] {
    HeaderValues v;
    v.clientVersion = platform::Bundle::main().shortVersionString();
    const QStringList parts = QSysInfo::productVersion().split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    const int patch = parts.value(2).toInt();
    v.platformVersion = QStringLiteral("%1.%2").arg(major).arg(minor);
    v.platformRevision = QString::number(patch);
    return v;
  }();
  return values;
}

QString sessionId() {
  if (platform::UserDefaults::standardDomain().isEmpty()) return {};
  return platform::UserDefaults::standard().stringForKey(QStringLiteral("session_uuid"));
}

}  // namespace

const QString& DodozeHeaders::clientVersion() { return headerValues().clientVersion; }
const QString& DodozeHeaders::platformVersion() { return headerValues().platformVersion; }
const QString& DodozeHeaders::platformRevision() { return headerValues().platformRevision; }

void DodozeHeaders::fillDodozeHeaders(URLRequest& request) {
  request.setValue(QStringLiteral("ostrel"), QStringLiteral("Dodoze-Client-Name"));
  request.setValue(clientVersion(), QStringLiteral("Dodoze-Client-Version"));
  request.setValue(QStringLiteral("Mac"), QStringLiteral("Dodoze-Client-Platform"));
  request.setValue(platformVersion(), QStringLiteral("Dodoze-Client-Platform-Version"));
  request.setValue(platformRevision(), QStringLiteral("Dodoze-Client-Platform-Version-Revision"));
  request.setValue(WebCredentials::appId(), QStringLiteral("appId"));
  request.setValue(QStringLiteral("OSTREL"), QStringLiteral("X-dodoze-client-id"));
  request.setValue(QStringLiteral("Dodoze Ostrel Mac - %1").arg(clientVersion()), QStringLiteral("User-Agent"));
}

void DodozeHeaders::fillDodozeHeadersWithSessionId(URLRequest& request) {
  fillDodozeHeaders(request);
  const QString session = sessionId();
  if (session.isEmpty()) return;
  const QString server = ServerUtil::serverURL().toString(QUrl::FullyEncoded);
  if (request.url().toString(QUrl::FullyEncoded).startsWith(server))
    request.setValue(session, QStringLiteral("Dodoze-Client-SessionId"));
}

URLRequest DodozeHeaders::dodozeRequestWithURL(const QUrl& url, URLRequest::CachePolicy cachePolicy,
                                               double timeoutInterval, bool sendSessionId) {
  URLRequest request(url, cachePolicy, timeoutInterval);
  if (sendSessionId) fillDodozeHeadersWithSessionId(request);
  else fillDodozeHeaders(request);
  return request;
}

URLRequest DodozeHeaders::dodozeRequestWithURL(const QUrl& url) {
  return dodozeRequestWithURL(url, URLRequest::CachePolicy::UseProtocolCachePolicy, 60.0, true);
}

URLRequest DodozeHeaders::dodozeRequestWithURL(const QUrl& url, bool sendSessionId) {
  return dodozeRequestWithURL(url, URLRequest::CachePolicy::UseProtocolCachePolicy, 60.0, sendSessionId);
}

URLRequest DodozeHeaders::dodozeRequestWithURL(const QUrl& url, URLRequest::CachePolicy cachePolicy,
                                               double timeoutInterval) {
  return dodozeRequestWithURL(url, cachePolicy, timeoutInterval, true);
}

URLRequest DodozeHeaders::dodozeRequestWithURL(const QUrl& url, const oauth1::Consumer& consumer,
                                               const oauth1::Token& token) {
  URLRequest request = dodozeRequestWithURL(url);
  request.setOAuth1(consumer, token);
  return request;
}
