#include "core/oauth/OAuth1Signer.h"

#include "platform/Crypto.h"

#include <QDateTime>
#include <algorithm>

namespace oauth1 {

QByteArray percentEncode(const QString& text) {
  // QUrl::toPercentEncoding leaves exactly the RFC 3986 unreserved characters alone.
  return QUrl::toPercentEncoding(text);
}

QByteArray baseStringUri(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  QByteArray out = scheme.toUtf8() + "://" + url.host(QUrl::FullyEncoded).toLower().toUtf8();
  const int port = url.port();
  const bool defaultPort =
      port < 0 || (scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443);
  if (!defaultPort) out += ':' + QByteArray::number(port);
  QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  if (path.isEmpty()) path = "/";
  return out + path;
}

namespace {

Parameters decodePairs(const QByteArray& encoded, bool plusIsBlank) {
  Parameters out;
  if (encoded.isEmpty()) return out;
  for (const QByteArray& piece : encoded.split('&')) {
    if (piece.isEmpty()) continue;
    const qsizetype eq = piece.indexOf('=');
    QByteArray name = eq < 0 ? piece : piece.left(eq);
    QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
    if (plusIsBlank) {
      name.replace('+', ' ');
      value.replace('+', ' ');
    }
    out.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
  }
  return out;
}

}  // namespace

Parameters decodeForm(const QByteArray& body) { return decodePairs(body, true); }

QByteArray signatureBaseString(const QByteArray& method, const QUrl& url, const Parameters& parameters) {
  // Normalisation: encode names and values, sort by name then value, join with "=" and "&".
  QList<QPair<QByteArray, QByteArray>> encoded;
  encoded.reserve(parameters.size());
  for (const auto& [name, value] : parameters) encoded.append({percentEncode(name), percentEncode(value)});
  std::sort(encoded.begin(), encoded.end());
  QByteArray normalized;
  for (const auto& [name, value] : encoded) {
    if (!normalized.isEmpty()) normalized += '&';
    normalized += name + '=' + value;
  }
  return method.toUpper() + '&' + percentEncode(QString::fromUtf8(baseStringUri(url))) + '&' +
         percentEncode(QString::fromLatin1(normalized));
}

QByteArray hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret, const QString& tokenSecret) {
  const QByteArray key = percentEncode(consumerSecret) + '&' + percentEncode(tokenSecret);
  return platform::hmacSha1(key, baseString).toBase64();
}

QByteArray authorizationHeader(const SignInput& input) {
  Parameters protocol;
  protocol.append({QStringLiteral("oauth_consumer_key"), input.consumer.key});
  QString nonce = input.nonce;
  if (nonce.isEmpty()) nonce = platform::toHex(platform::randomBytes(16));
  protocol.append({QStringLiteral("oauth_nonce"), nonce});
  protocol.append({QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")});
  const qint64 timestamp = input.timestamp >= 0 ? input.timestamp : QDateTime::currentSecsSinceEpoch();
  protocol.append({QStringLiteral("oauth_timestamp"), QString::number(timestamp)});
  if (!input.token.key.isEmpty()) protocol.append({QStringLiteral("oauth_token"), input.token.key});

  Parameters all = decodePairs(input.url.query(QUrl::FullyEncoded).toUtf8(), false);
  if (input.contentType.trimmed().toLower().startsWith("application/x-www-form-urlencoded"))
    all += decodeForm(input.body);
  all += protocol;

  const QByteArray signature =
      hmacSha1Signature(signatureBaseString(input.method, input.url, all), input.consumer.secret, input.token.secret);
  QByteArray header = "OAuth ";
  if (!input.realm.isEmpty()) header += "realm=\"" + percentEncode(input.realm) + "\", ";
  protocol.append({QStringLiteral("oauth_signature"), QString::fromLatin1(signature)});
  for (qsizetype i = 0; i < protocol.size(); ++i) {
    if (i) header += ", ";
    header += percentEncode(protocol[i].first) + "=\"" + percentEncode(protocol[i].second) + '"';
  }
  return header;
}

}  // namespace oauth1
