#include "client/LaunchRequests.h"

#include "core/Shared/Query/ServerUtil.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace launch_requests {

namespace {

QString decode(const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

bool isLoginTokenKey(const QString& part) { return decode(part).toLower() == QLatin1String(kLoginTokenKey); }

QList<QUrl> configuredBaseUrls() {
  return {ServerUtil::serverURL(),         ServerUtil::kinexaURL(),       ServerUtil::kinexaWebsiteURL(),
          ServerUtil::ormeskReceiptURL(),  ServerUtil::servicesURL(),     ServerUtil::ssoURL(),
          ServerUtil::ssoEmbedURL(),       ServerUtil::myDodozeBaseUrl(), ServerUtil::whiteLabelCheckoutBaseUrl(),
          ServerUtil::zantrioWebsiteUrl(), ServerUtil::geolocationUrl(),  ServerUtil::staticCdnBaseUrl(),
          ServerUtil::dodozeBaseUrl(),     ServerUtil::ravikApiUrl()};
}

bool isLoopbackHost(const QString& host) {
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

QString rawScheme(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : text.left(colon);
}

std::optional<QueryParameters> queryParameters(const QString& encodedQuery) {
  if (encodedQuery.isEmpty()) return std::nullopt;
  static const QRegularExpression separators(QStringLiteral("[=&]"));
  const QStringList parts = encodedQuery.split(separators);
  if (parts.size() % 2 != 0) return std::nullopt;
  QueryParameters map;
  for (qsizetype i = 0; i < parts.size(); i += 2) map.insert(decode(parts.at(i)).toLower(), decode(parts.at(i + 1)));
  return map;
}

Request parse(const QString& text) {
  Request request;
  const QString scheme = rawScheme(text);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return request;
  if (scheme == QLatin1String(kKinexaScheme)) {
    request.kind = Kind::KinexaSync;
  } else if (scheme == QLatin1String(kOstrelScheme)) {
    const QString host = url.host().toLower();
    if (host == QLatin1String(kLaunchHost)) request.kind = Kind::Launch;
    else if (host == QLatin1String(kDlcPurchaseHost)) request.kind = Kind::DlcPurchase;
    else if (host == QLatin1String(kManifestUpdateHost)) request.kind = Kind::ManifestUpdate;
  }
  if (request.kind != Kind::None) request.parameters = queryParameters(url.query(QUrl::FullyEncoded));
  return request;
}

std::optional<quint32> unitIdFromString(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const qulonglong value = text.toULongLong();
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return quint32(value);
}

QString redactedUrl(const QString& text) {
  const qsizetype start = text.indexOf(QLatin1Char('?'));
  if (start < 0) return text;
  qsizetype end = text.indexOf(QLatin1Char('#'), start);
  if (end < 0) end = text.size();
  // Any part that follows a "logintoken" part is hidden, whatever its place, so a query that
  // does not split into pairs cannot show the token either.
  QString out = text.left(start + 1);
  bool hideNext = false;
  qsizetype from = start + 1;
  while (from <= end) {
    qsizetype to = from;
    while (to < end && text.at(to) != QLatin1Char('=') && text.at(to) != QLatin1Char('&')) ++to;
    const QString part = text.mid(from, to - from);
    out += hideNext ? QStringLiteral("<hidden>") : part;
    hideNext = isLoginTokenKey(part);
    if (to < end) out += text.at(to);
    from = to + 1;
  }
  return out + text.mid(end);
}

QString describe(const QueryParameters& parameters) {
  QStringList pairs;
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
    pairs << it.key() + QStringLiteral(" = ") +
                 (it.key() == QLatin1String(kLoginTokenKey) ? QStringLiteral("<hidden>") : it.value());
  return QStringLiteral("{") + pairs.join(QStringLiteral(", ")) + QStringLiteral("}");
}

bool isTrustedServiceUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme();
  const QString host = url.host().toLower();
  for (const QUrl& base : configuredBaseUrls()) {
    if (!base.isValid() || base.host().toLower() != host) continue;
    if (scheme == QLatin1String("https") && !isLoopbackHost(host)) return true;
    // A loopback host only as the overrides give it: same scheme, host and port.
    if (isLoopbackHost(host) && scheme == base.scheme() && url.port(-1) == base.port(-1)) return true;
  }
  return false;
}

}  // namespace launch_requests
