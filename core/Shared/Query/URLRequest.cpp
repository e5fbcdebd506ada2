#include "core/Shared/Query/URLRequest.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <algorithm>

URLRequest::URLRequest(const QUrl& url, CachePolicy cachePolicy, double timeoutInterval)
    : mUrl(url), mCachePolicy(cachePolicy), mTimeoutInterval(timeoutInterval) {}

bool URLRequest::setValue(const QByteArray& value, const QByteArray& field) {
  if (value.contains('\r') || value.contains('\n') || field.contains('\r') || field.contains('\n') ||
      field.contains(':')) {
    DLOG_WARN("URLRequest: refused a line break in the value of header {}", field.simplified());
    if (mRefusedHeader.isEmpty()) mRefusedHeader = field.simplified();
    return false;
  }
  for (auto& [name, existing] : mHeaders) {
    if (name.compare(field, Qt::CaseInsensitive) == 0) {
      existing = value;
      return true;
    }
  }
  mHeaders.append({field, value});
  return true;
}

void URLRequest::removeValue(const QByteArray& field) {
  mHeaders.removeIf([&](const auto& pair) { return pair.first.compare(field, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> URLRequest::valueForHeader(const QByteArray& field) const {
  for (const auto& [name, value] : mHeaders) {
    if (name.compare(field, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

qint64 URLRequest::httpBodyLength() const {
  if (!mBodyFile.isEmpty()) return std::max<qint64>(0, QFileInfo(mBodyFile).size());
  return mBody ? mBody->size() : 0;
}

void URLRequest::setOAuth1(const oauth1::Consumer& consumer, const oauth1::Token& token) {
  mOAuthConsumer = consumer;
  mOAuthToken = token;
}

void URLRequest::prepare() {
  if (!mOAuthConsumer) return;
  oauth1::SignInput input;
  input.method = mMethod;
  input.url = mUrl;
  input.contentType = valueForHeader("Content-Type").value_or(QByteArray());
  input.body = mBody.value_or(QByteArray());
  input.consumer = *mOAuthConsumer;
  input.token = mOAuthToken;
  setValue(oauth1::authorizationHeader(input), "Authorization");
}

QString encodeComponent(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QByteArray formEncode(const QList<QPair<QString, QString>>& items) {
  QByteArray out;
  for (const auto& [name, value] : items) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}
