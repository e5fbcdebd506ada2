#pragma once
// A request as the caller builds it (the library changes nothing in it), and an HTTP answer.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

namespace dodozenetworking {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct URLRequest {
  QUrl url;
  QByteArray httpMethod = "GET";
  HeaderList headers;
  QByteArray httpBody;
  // Seconds without any transfer before the request gives up.
  double timeoutInterval = 60;

  URLRequest() = default;
  explicit URLRequest(QUrl u, QByteArray method = "GET", QByteArray body = {})
      : url(std::move(u)), httpMethod(std::move(method)), httpBody(std::move(body)) {}

  void setValue(const QByteArray& value, const QByteArray& header) { headers.append({header, value}); }
  // The request for Qt Network, with Qt's own HTTP cache kept out.
  QNetworkRequest networkRequest() const;
};

struct HTTPURLResponse {
  QUrl url;
  int statusCode = 0;
  HeaderList headerFields;
};

}  // namespace dodozenetworking
