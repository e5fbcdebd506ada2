#pragma once
// OAuth 1.0 request signing (RFC 5849) with HMAC-SHA1: the signature base string from the
// method, the base string URI and the normalised parameters (query, form body and the
// protocol parameters), and the "Authorization: OAuth ..." header that carries the result.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace oauth1 {

// Client credentials of the system: the consumer.
struct Consumer {
  QString key;
  QString secret;
};

// Token credentials: the access token of a device's link to the fitness service.
struct Token {
  QString key;
  QString secret;
};

using Parameters = QList<QPair<QString, QString>>;

// RFC 3986 percent-encoding of the UTF-8 bytes, leaving only ALPHA DIGIT - . _ ~ as they are.
QByteArray percentEncode(const QString& text);

// The base string URI: scheme and host in lower case, the port only when it is not the
// scheme's default, the path (at least "/"), no query or fragment.
QByteArray baseStringUri(const QUrl& url);

// Decodes an application/x-www-form-urlencoded body ("+" is a blank) into name/value pairs.
Parameters decodeForm(const QByteArray& body);

// The signature base string. `parameters` holds every parameter that takes part: the query's,
// the form body's and the protocol parameters (without oauth_signature and realm).
QByteArray signatureBaseString(const QByteArray& method, const QUrl& url, const Parameters& parameters);

// The HMAC-SHA1 signature of a base string, Base64-encoded.
QByteArray hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret, const QString& tokenSecret);

struct SignInput {
  QByteArray method;
  QUrl url;
  QByteArray contentType;  // the body takes part only when it is a form
  QByteArray body;
  Consumer consumer;
  Token token;            // empty key: no oauth_token parameter
  QString nonce;          // empty: a random one
  qint64 timestamp = -1;  // negative: the current time
  QString realm;          // empty: no realm in the header
};

// The value of the "Authorization" header for the request: "OAuth " and the protocol
// parameters with the signature, each as name="percent-encoded value".
QByteArray authorizationHeader(const SignInput& input);

}  // namespace oauth1
