#include "download-manager/DownloadManager/Util/AkamaiToken.h"

#include "platform/Crypto.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QUrlQuery>

namespace AkamaiToken {

namespace {
// Reserved characters keep their meaning; everything else outside the unreserved set is escaped.
const QByteArray kKeptCharacters = QByteArrayLiteral("!#$&'()*+,/:;=?@");
}  // namespace

QString tokenKey() {
  const QString configured = platform::UserDefaults::standard().stringForKey(QString::fromLatin1(kTokenKeySetting));
  return configured.isEmpty() ? QString::fromLatin1(kDefaultTokenKey) : configured;
}

QString pathAndQuery(const QUrl& url) {
  QString text = url.path(QUrl::FullyDecoded);
  if (url.hasQuery()) text += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
  return QString::fromLatin1(QUrl::toPercentEncoding(text, kKeptCharacters));
}

std::optional<QString> authTokenWithWindow(const QUrl& url, qint64 window, const QString& salt, const QString& extract,
                                           qint64 time, const QString& param) {
  const QString path = pathAndQuery(url);
  if (window < 0 || path.isEmpty() || salt.isEmpty()) return std::nullopt;
  if (time <= 0) time = QDateTime::currentSecsSinceEpoch();
  const QString name = param.isEmpty() ? QStringLiteral("__gda__") : param;
  if (name.size() < 5 || name.size() > 12) return std::nullopt;
  const qint64 expiry = time + window;

  QByteArray inner;
  const quint32 low = quint32(expiry);
  for (int i = 0; i < 4; ++i) inner.append(char((low >> (8 * i)) & 0xFF));
  inner += path.toLatin1();
  if (!extract.isEmpty()) inner += extract.toLatin1();
  inner += salt.toLatin1();
  const QByteArray outer = platform::md5(salt.toLatin1() + platform::md5(inner));
  return QStringLiteral("%1=%2_%3").arg(name).arg(expiry).arg(platform::toHex(outer));
}

QUrl urlByAppendingAkamaiToken(const QUrl& url) {
  const auto token =
      authTokenWithWindow(url, kTokenWindowSeconds, tokenKey(), QString(), 0, QString::fromLatin1(kTokenParameterName));
  if (!token) return url;
  QString text = url.toString(QUrl::FullyEncoded);
  text += text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
  text += *token;
  return QUrl::fromEncoded(text.toLatin1());
}

QUrl urlByReplacingHost(const QUrl& url, const QUrl& base) {
  return base.resolved(QUrl::fromEncoded(pathAndQuery(url).toLatin1()));
}

QString redactedUrlString(const QUrl& url) {
  if (!url.hasQuery()) return url.toString(QUrl::RemoveUserInfo);
  QUrlQuery query(url);
  const auto items = query.queryItems(QUrl::FullyEncoded);
  QUrlQuery redacted;
  for (const auto& [key, value] : items) {
    const bool secret = key == QLatin1String(kTokenParameterName) || key == QLatin1String("__gda__");
    redacted.addQueryItem(key, secret ? QStringLiteral("REDACTED") : value);
  }
  QUrl copy = url;
  copy.setQuery(redacted);
  return copy.toString(QUrl::RemoveUserInfo);
}

}  // namespace AkamaiToken
