#pragma once
// One HTTP request as the query objects build it and ServerRequest sends it: URL, method,
// header fields in the order they were set (names compared without regard to case, a new
// value replaces the old one), body, time-out and cache policy. A request may carry OAuth 1.0
// credentials; prepare() then signs it, after method, headers and body are final.
//
// Header values holding CR or LF are refused: the header is not set and the request remembers
// the refusal, so ServerRequest fails it instead of sending a request an outside value could
// split.

#include "core/oauth/OAuth1Signer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

class URLRequest {
 public:
  enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData, ReturnCacheDataElseLoad };

  URLRequest() = default;
  explicit URLRequest(const QUrl& url, CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy,
                      double timeoutInterval = 60.0);

  const QUrl& url() const { return mUrl; }
  void setUrl(const QUrl& url) { mUrl = url; }
  const QByteArray& httpMethod() const { return mMethod; }
  void setHttpMethod(const QByteArray& method) { mMethod = method; }
  CachePolicy cachePolicy() const { return mCachePolicy; }
  void setCachePolicy(CachePolicy policy) { mCachePolicy = policy; }
  double timeoutInterval() const { return mTimeoutInterval; }
  void setTimeoutInterval(double seconds) { mTimeoutInterval = seconds; }

  // The body; absent means none was set.
  const std::optional<QByteArray>& httpBody() const { return mBody; }
  void setHttpBody(const QByteArray& body) {
    mBody = body;
    mBodyFile.clear();
  }
  void clearHttpBody() {
    mBody.reset();
    mBodyFile.clear();
  }
  // A body sent from a file as it goes out, in pieces, never read whole into memory (the upload
  // of a file); it takes the place of httpBody. Its length is the file's size when the request
  // is sent: a file that is shorter by the time its bytes go fails the request.
  const QString& httpBodyFile() const { return mBodyFile; }
  void setHttpBodyFile(const QString& path) {
    mBody.reset();
    mBodyFile = path;
  }
  // The bytes the body takes: the body's, or the size of its file (0 when there is none).
  qint64 httpBodyLength() const;

  // Sets (replacing) a header; false, and nothing set, when the value holds CR or LF.
  bool setValue(const QByteArray& value, const QByteArray& field);
  bool setValue(const QString& value, const QString& field) { return setValue(value.toUtf8(), field.toLatin1()); }
  void removeValue(const QByteArray& field);
  // The value of a header, or nothing.
  std::optional<QByteArray> valueForHeader(const QByteArray& field) const;
  const QList<QPair<QByteArray, QByteArray>>& allHeaderFields() const { return mHeaders; }

  // The name of the first header that was refused, or empty.
  const QByteArray& refusedHeader() const { return mRefusedHeader; }

  // OAuth 1.0: the consumer and token this request is signed with by prepare().
  void setOAuth1(const oauth1::Consumer& consumer, const oauth1::Token& token);
  bool isOAuth1() const { return mOAuthConsumer.has_value(); }
  // Signs the request: sets "Authorization". Does nothing for a request without OAuth 1.0.
  void prepare();

 private:
  QUrl mUrl;
  QByteArray mMethod = "GET";
  CachePolicy mCachePolicy = CachePolicy::UseProtocolCachePolicy;
  double mTimeoutInterval = 60.0;
  std::optional<QByteArray> mBody;
  QString mBodyFile;
  QList<QPair<QByteArray, QByteArray>> mHeaders;
  QByteArray mRefusedHeader;
  std::optional<oauth1::Consumer> mOAuthConsumer;
  oauth1::Token mOAuthToken;
};

// Percent-encoding of one value for a path segment, a query item or a form body: everything
// but the RFC 3986 unreserved characters is escaped, so "+", "&", "=", "%" and "/" in a value
// cannot change what the receiver reads.
QString encodeComponent(const QString& value);
// "name=value&..." with every name and value encoded by encodeComponent().
QByteArray formEncode(const QList<QPair<QString, QString>>& items);
